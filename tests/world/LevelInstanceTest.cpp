/*
 * Writes small level files and physics collections into a temporary content folder, has the scene
 * manager load or spawn them, and checks the objects, bounds and actors that come out. A test
 * builds its description from Header, Mesh and Stitch, WriteLevel stores it as level data, and Map
 * or Level turns the file name into the path that LoadLevels, AddChild or a spawn call takes.
 * Results are read back by object name and position, or from the physics scene. That scene is made
 * before the scene manager and shut down after it, and the manager must be handed it explicitly.
 */
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/jobs/JobManager.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/threads/Thread.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "render/device/D3D9Device.h"
#include "render/draw/EffectManager.h"
#include "render/draw/Renderer.h"
#include "tests/core/files/FileTestSupport.h"
#include "tests/world/LevelSceneTestSupport.h"
#include "tools/quen/LevelDataWriter.h"
#include "world/components/MovementComponent.h"
#include "world/level/LevelInstance.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/BasicSceneManager.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// The level scene with a physics scene under the scene manager.
class LevelInstanceTest : public Test::LevelSceneFixture {
protected:
    LevelInstanceTest() : LevelSceneFixture("levelinstance", "level instance test") {}

    void StartBeforeScene() override
    {
        // The base SetUp calls this just before it makes the scene manager, so the physics scene
        // exists by the time SetUp passes it on.
        ASSERT_TRUE(m_physics.Initialize());
        ASSERT_TRUE(m_physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f), SceneManager::DefaultWorldBounds,
                                          PhysXGroupCollisionList()));
    }
    void SetUp() override
    {
        // Stops here if the base set-up failed, because m_scene may then still be null and the
        // next line would dereference it.
        ASSERT_NO_FATAL_FAILURE(LevelSceneFixture::SetUp());
        m_scene->SetPhysicsScene(m_physics.GetScene());
    }
    void StopAfterScene() override { m_physics.Shutdown(); }

    // WriteFile stores its files in the same "Levels" content folder, so a test uses one bare file
    // name for writing and for loading.
    static FilePath Level(const std::string& name)
    {
        return FilePath::CreateContentFilePath(String(("Levels\\" + name).c_str()));
    }
    static SceneManager::LevelFileList Map(const std::vector<std::string>& names)
    {
        SceneManager::LevelFileList map;
        for (const std::string& name : names)
            map.PushBack(Level(name));
        return map;
    }
    // Every object the instance tree made, by name.
    static std::vector<std::string> Names(const LevelInstance& instance)
    {
        // The handles cover the whole subtree, children included. A handle whose object no longer
        // exists still yields an entry, "(gone)", so a lost object shows up in the comparison
        // instead of shortening the list.
        LevelInstance::ObjectHandleList handles;
        instance.CollectObjects(handles, true);
        std::vector<std::string> names;
        for (const ObjectHandle handle : handles)
            names.push_back(handle.GetPtr() ? handle.GetPtr()->GetName().CStr() : "(gone)");
        return names;
    }
    Object* Find(const char* name) const { return m_scene->FindObjectByPath(String(name), String()); }
    // Gives null for a null object, for an object without a physics component and for a component
    // of another type, so a test can pass the result of Find straight in.
    static Physics::Actor* ActorOf(const Object* object)
    {
        const auto* const component =
            object ? dynamic_cast<const PhysXActorComponent*>(object->GetPhysXActorComponent()) : nullptr;
        return component ? component->GetActor() : nullptr;
    }
    // Searches the physics scene itself, so it also finds actors that no object refers to. The
    // first actor with the name wins.
    Physics::Actor* FindActor(const std::string& name) const
    {
        const Physics::Scene& scene = *m_physics.GetScene()->GetNxScene();
        for (std::uint32_t i = 0; i < scene.GetActorCount(); ++i) {
            if (scene.GetActor(i)->GetName() == name)
                return scene.GetActor(i);
        }
        return nullptr;
    }

    PhysXManager m_physics;
};

// A mesh (a quad whose bounds are given) at a position, with optional settings.
std::string Mesh(const std::string& name, const std::string& position, const std::string& bounds,
                 const std::string& settings = "")
{
    // The geometry is the same single small triangle whatever the arguments, while the bounds are
    // written as given. Expected world bounds in the tests therefore follow from the Bounds and
    // Position lines, not from the vertices.
    std::string text = "[Mesh]\nName = " + name + "\nPosition = " + position + "\nBounds = " + bounds + "\n";
    if (!settings.empty())
        text += "Settings = " + settings + "\n";
    return text + "Element = 0 0 2 0 0 0\nVertex = 0 0 0\nVertex = 1 0 0\nVertex = 0 1 0\n"
                  "[Group]\nType = 5\nMinVertex = 0\nVertexCount = 3\nIndices = 0 1 2\n";
}

std::string Stitch(const std::string& position, bool start)
{
    // The doubled backslash puts a backslash and an n into the description rather than a line
    // break, which keeps the whole settings text on its one Settings line. LevelStart is what
    // tells a start point from an end point.
    return "[Mesh]\nName = Stitch" + std::string(start ? "Start" : "End") + "\nPosition = " + position +
           "\nSettings = [Kestrum_LevelStitchingHelper]\\nObjectType = Kestrum_LevelStitchingHelper\\nLevelStart = " +
           (start ? "1" : "0") + "\nElement = 0 0 2 0 0 0\nVertex = 0 0 0\n";
}

// Starts each description that contains a mesh; those without one begin with a bare [Level]
// section.
const char* const Header = "[Level]\n[Material]\nName = Plain\n";

// A missing object gives (-1, -1, -1), which matches no position expected here, so the test fails
// on a comparison instead of reading through null.
Vector3D PositionOf(const Object* object) { return object ? object->GetPosition() : Vector3D(-1.0f, -1.0f, -1.0f); }

// A's end point at (100, 0, 0), B's start point at (5, 0, 0): B moves by 95. A level without stitch
// points between them takes A's end point only.
TEST_F(LevelInstanceTest, StitchedLevelsLineUpAndBoundTheWorld)
{
    WriteLevel("A.quen", std::string(Header) + Stitch("0 0 0", true) + Mesh("Floor", "0 0 0", "-5 -5 0 5 5 0") +
                             Stitch("100 0 0", false));
    WriteLevel("B.quen", std::string(Header) + Stitch("5 0 0", true) + Mesh("Deck", "0 0 0", "0 -5 0 10 5 0") +
                             Stitch("50 0 0", false));
    WriteLevel("N.quen", std::string(Header) + Mesh("Plain", "0 0 0", "0 0 0 1 1 1"));

    struct Case {
        std::vector<std::string> map;
        const char* object;
        Vector3D position;
    };
    // In the third case N has no stitch points and leaves A's end at 100 in force, so B still
    // moves by 100 - 5 = 95. In the fourth both copies of B make a Deck of the same name, and the
    // lookup answers with the first one, at 95.
    const Case cases[] = {
        {{"A.quen", "B.quen"}, "levels\\b.Deck", Vector3D(95.0f, 0.0f, 0.0f)},
        {{"A.quen", "N.quen"}, "levels\\n.Plain", Vector3D(100.0f, 0.0f, 0.0f)},
        {{"A.quen", "N.quen", "B.quen"}, "levels\\b.Deck", Vector3D(95.0f, 0.0f, 0.0f)},
        {{"A.quen", "B.quen", "B.quen"}, "levels\\b.Deck", Vector3D(95.0f, 0.0f, 0.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.map.size());
        m_scene->LoadLevels(Map(c.map));
        m_scene->Update(false);
        ASSERT_NE(m_scene->GetRootInstance(), nullptr);
        // Each map entry gets its own child of the root, even when a file is listed twice.
        EXPECT_EQ(m_scene->GetRootInstance()->GetChildCount(), c.map.size());
        const Vector3D position = PositionOf(Find(c.object));
        EXPECT_NEAR(position.x, c.position.x, 1e-4f);
        EXPECT_NEAR(position.y, c.position.y, 1e-4f);
        // Clears the objects before the next case, which looks up some of the same names and could
        // otherwise find a leftover.
        m_scene->ClearScene();
    }

    // The second B follows the first: 95 + 50 - 5.
    m_scene->LoadLevels(Map({"A.quen", "B.quen", "B.quen"}));
    // Children stand in map order, so index 2 below is the second B; the count is asserted first
    // because the index relies on it.
    ASSERT_EQ(m_scene->GetRootInstance()->GetChildCount(), 3u);
    EXPECT_NEAR(m_scene->GetRootInstance()->GetChild(2)->GetTransform().GetTranslation().x, 140.0f, 1e-4f);
    // Stitching meshes are gone from the data and never become objects.
    EXPECT_EQ(Names(*m_scene->GetRootInstance()->GetChild(0)), std::vector<std::string>{"levels\\a.Floor"});
    m_scene->ClearScene();

    // Floor spans x -5..5, the shifted deck 95..105: extent 110, so m = 110 and each side grows by 55.
    m_scene->ComputeWorldBounds(Map({"A.quen", "B.quen"}), 1.0f);
    // Along x the meshes reach from -5 to 105, and 55 more on each side gives -60 and 160. Along z
    // both meshes are flat at 0, are thickened to -1..1, and so end at 1 + 55 = 56.
    const AABB& bounds = m_scene->GetWorldBounds();
    EXPECT_NEAR(bounds.min.x, -60.0f, 1e-3f);
    EXPECT_NEAR(bounds.max.x, 160.0f, 1e-3f);
    EXPECT_NEAR(bounds.min.y, -60.0f, 1e-3f);
    // Meshes are at least 2 thick on every axis.
    EXPECT_NEAR(bounds.max.z, 56.0f, 1e-3f);
    // A mesh spanning 2 with margin scale 2: m = max(100, 4), 50 on every side.
    m_scene->ComputeWorldBounds(Map({"N.quen"}), 2.0f);
    // The mesh spans 0..1, is widened around its centre to -0.5..1.5, and then grows by 50 to
    // -50.5 and 51.5.
    EXPECT_NEAR(m_scene->GetWorldBounds().min.x, -50.5f, 1e-3f);
    EXPECT_NEAR(m_scene->GetWorldBounds().max.z, 51.5f, 1e-3f);
}

TEST_F(LevelInstanceTest, HalfStitchedLevelFailsAndEmptyMapsGetTheDefaultWorld)
{
    // Half has a start point without an end point and Twice has two start points. Stitch points
    // are accepted as one start and one end, or not at all, and both files are refused as a whole.
    WriteLevel("Half.quen", std::string(Header) + Stitch("0 0 0", true) + Mesh("Floor", "0 0 0", "-5 -5 0 5 5 0"));
    WriteLevel("Twice.quen", std::string(Header) + Stitch("0 0 0", true) + Stitch("9 0 0", true));
    WriteLevel("Dark.quen", "[Level]\n[Light]\nName = Lamp\nType = 2\n");
    EXPECT_EQ(m_scene->FindOrLoadAsset(Level("Half.quen")), nullptr);
    EXPECT_EQ(m_scene->FindOrLoadAsset(Level("Twice.quen")), nullptr);

    // No meshes anywhere: the default box, never an inverted one.
    for (const auto& map : {Map({"Dark.quen"}), Map({"Half.quen", "Missing.quen"}), Map({})}) {
        // Resets the bounds to the empty box first, so that a call which left them untouched would
        // fail the checks instead of passing on the result of the round before.
        m_scene->SetWorldBounds(AABB::Empty);
        m_scene->ComputeWorldBounds(map, 1.0f);
        EXPECT_TRUE(m_scene->GetWorldBounds().IsValid());
        EXPECT_EQ(m_scene->GetWorldBounds().min.x, SceneManager::DefaultWorldBounds.min.x);
        EXPECT_EQ(m_scene->GetWorldBounds().max.z, SceneManager::DefaultWorldBounds.max.z);
    }

    // An empty map deletes the tree and makes no root.
    m_scene->LoadLevels(Map({"Dark.quen"}));
    // Dark holds only a light, yet it gets a root: what decides is whether the map has entries,
    // not whether its files contain meshes.
    EXPECT_NE(m_scene->GetRootInstance(), nullptr);
    m_scene->LoadLevels(Map({}));
    EXPECT_EQ(m_scene->GetRootInstance(), nullptr);
}

// A file that places itself, directly or through another file, is placed once and the repeat skipped.
TEST_F(LevelInstanceTest, SelfPlacingFilesAreSkipped)
{
    WriteLevel("Loop.quen", std::string(Header) + "[Placement]\nKind = 3\nName = Again.L1\nFile = Levels\\Loop.quen\n" +
                                Mesh("Ring", "0 0 0", "0 0 0 1 1 1"));
    // Ping places Pong and Pong places Ping again, so the repeat only appears one level further
    // down than in Loop.
    WriteLevel("Ping.quen", std::string(Header) + "[Placement]\nKind = 3\nName = Pong.P1\nFile = Levels\\Pong.quen\n" +
                                Mesh("PingMesh", "0 0 0", "0 0 0 1 1 1"));
    WriteLevel("Pong.quen", std::string(Header) + "[Placement]\nKind = 3\nName = Ping.P2\nFile = Levels\\Ping.quen\n" +
                                Mesh("PongMesh", "10 0 0", "0 0 0 1 1 1"));

    m_scene->LoadLevels(Map({"Loop.quen"}));
    const LevelInstance& loop = *m_scene->GetRootInstance()->GetChild(0);
    // The file is already being placed as this very child, so its placement of itself adds no
    // grandchild, while its own mesh is still made.
    EXPECT_EQ(loop.GetChildCount(), 0u);
    EXPECT_EQ(Names(loop), std::vector<std::string>{"levels\\loop.Ring"});

    m_scene->LoadLevels(Map({"Ping.quen"}));
    // The load replaced the earlier tree, so the reference into the Loop instance is not used from
    // here on.
    const LevelInstance& ping = *m_scene->GetRootInstance()->GetChild(0);
    ASSERT_EQ(ping.GetChildCount(), 1u);
    EXPECT_EQ(ping.GetChild(0)->GetChildCount(), 0u);
    // A name is built from the level's name, the placement's name and the mesh's name, joined by
    // dots. An instance's own objects come before those of its children.
    EXPECT_EQ(Names(ping), (std::vector<std::string>{"levels\\ping.PingMesh", "levels\\ping.Pong.P1.PongMesh"}));

    // The bounds walk stops at the repeat as well.
    m_scene->ComputeWorldBounds(Map({"Ping.quen"}), 0.0f);
    // With margin scale 0 the minimum of 100 applies, which is 50 on every side. PingMesh is
    // widened to -0.5..1.5 and PongMesh, at 10, to 9.5..11.5, giving -50.5 and 61.5.
    EXPECT_NEAR(m_scene->GetWorldBounds().min.x, -50.5f, 1e-3f);
    EXPECT_NEAR(m_scene->GetWorldBounds().max.x, 61.5f, 1e-3f);
}

// Each kind reads the placement's name differently: as the name of one mesh to pick, as the name
// of the mesh to align on, or as a plain prefix. The meshes sit at different positions in their
// files so that a wrong offset shows.
TEST_F(LevelInstanceTest, PlacementKindsNameAndPlaceTheirObjects)
{
    WriteLevel("Barrel.quen", std::string(Header) + Mesh("Barrel01", "5 0 0", "0 0 0 1 1 1") +
                                  Mesh("Barrel01_COL", "0 0 0", "0 0 0 1 1 1") + Mesh("Crate", "0 0 0", "0 0 0 1 1 1"));
    WriteLevel("Anchor.quen", std::string(Header) + Mesh("Anchor", "10 0 0", "0 0 0 1 1 1") +
                                  Mesh("Body", "20 0 0", "0 0 0 1 1 1"));
    WriteLevel("Inner.quen", std::string(Header) + Mesh("M", "0 0 0", "0 0 0 1 1 1"));
    WriteLevel("Outer.quen", std::string(Header) + "[Placement]\nKind = 3\nName = Inner.I1\nFile = Levels\\Inner.quen\n" +
                                 Mesh("X", "0 0 0", "0 0 0 1 1 1"));

    std::unique_ptr<LevelInstance> root(LevelInstance::CreateRoot(*m_scene));
    const Matrix4D at100 = Matrix4D::CreateTranslation(100.0f, 0.0f, 0.0f);
    struct Case {
        const char* placement;
        const char* file;
        LevelInstanceKind kind;
        std::vector<std::string> names;
        // Expected x of each object, in the same order as the names.
        std::vector<float> x;
    };
    // Barrel01 stands at 5 in its file but lands on 100, so a single mesh drops its own position.
    // With the anchor at 10 and Body at 20, the anchored file shifts by 90 and Body ends at 110.
    const Case cases[] = {
        // SingleMesh: the leaf and its collision mesh, both at the placement; Crate is skipped.
        {"Props.Barrel01", "Barrel.quen", LevelInstanceKind::SingleMesh, {"Props.Barrel01", "Props.Barrel01_COL"},
         {100.0f, 100.0f}},
        // Anchored: the anchor mesh lands on the placement; its objects are the placement's siblings.
        {"Group.Anchor", "Anchor.quen", LevelInstanceKind::Anchored, {"Group.Anchor", "Group.Body"}, {100.0f, 110.0f}},
        // The root adds no prefix; a grandchild is child, grandchild, mesh.
        {"Outer", "Outer.quen", LevelInstanceKind::Whole, {"Outer.X", "Outer.Inner.I1.M"}, {100.0f, 100.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.placement);
        // All cases add to the same root, and the checks below look only at the subtree of the
        // child just added.
        LevelInstance* const child = root->AddChild(String(c.placement), Level(c.file), at100, NamedIniKey(), c.kind);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(Names(*child), c.names);
        LevelInstance::ObjectHandleList handles;
        child->CollectObjects(handles, true);
        // The size must match before the loop, which indexes the expected values by the position
        // of the handle.
        ASSERT_EQ(handles.GetSize(), c.x.size());
        for (std::uint32_t i = 0; i < handles.GetSize(); ++i)
            EXPECT_NEAR(PositionOf(handles[i].GetPtr()).x, c.x[i], 1e-4f) << c.names[i];
    }
}

// The collection beside a level: actors attach to the objects named like them (or like them without
// "_COL"); an actor named "_COL" alone or matching nothing stays unattached.
TEST_F(LevelInstanceTest, CollectionActorsAttachToNamedObjects)
{
    WriteLevel("Yard.quen", std::string(Header) + Mesh("Door", "0 0 0", "0 0 0 1 1 1") +
                                Mesh("Crate", "300 0 0", "0 0 0 1 1 1") + Mesh("Plain", "0 0 0", "0 0 0 1 1 1"));
    // The collection carries the level file's name with another extension, and is written before
    // the level is loaded because loading the level is what picks it up.
    WriteFile("Yard.nxa", "kcollection 1\n"
                          "actor Door_COL\nposition 0 0 50\nbox 50 5 100\nend\n"
                          "actor Crate\nposition 300 0 20\nbody 1\nbox 20 20 20\nend\n"
                          "actor _COL\nposition 0 500 0\nbox 1 1 1\nend\n"
                          "actor Nobody\nposition 0 900 0\nsphere 5\nend\n");
    const LevelDataReader* const data = m_scene->FindOrLoadAsset(Level("Yard.quen"));
    ASSERT_NE(data, nullptr);
    ASSERT_NE(data->GetPhysicsCollection(), nullptr);

    // Placed as a whole level shifted by (1000, 0, 0) and scaled by 2: the actors keep their size and
    // move with the level's translation.
    Matrix4D placement = Matrix4D::CreateTranslation(1000.0f, 0.0f, 0.0f) * Matrix4D::CreateScale(2.0f);
    std::unique_ptr<LevelInstance> root(LevelInstance::CreateRoot(*m_scene));
    ASSERT_NE(root->AddChild(String("Yard"), Level("Yard.quen"), placement, NamedIniKey(), LevelInstanceKind::Whole),
              nullptr);
    Object* const door = Find("Yard.Door");
    Object* const crate = Find("Yard.Crate");
    ASSERT_NE(door, nullptr);
    ASSERT_NE(crate, nullptr);
    ASSERT_NE(ActorOf(door), nullptr);
    EXPECT_EQ(ActorOf(door)->GetName(), "Door_COL");
    // An attached actor carries the handle value of its object as user data; an actor without an
    // object carries -1, as checked for the two unattached ones below.
    EXPECT_EQ(ActorOf(door)->GetUserData(), static_cast<std::int32_t>(door->GetHandle().GetValue()));
    ASSERT_NE(ActorOf(crate), nullptr);
    EXPECT_EQ(ActorOf(crate)->GetName(), "Crate");
    EXPECT_TRUE(ActorOf(crate)->IsDynamic());
    // The actor stands at 300 in the collection and ends at 300 + 1000 = 1300. If the level's
    // scale of 2 applied to its position as well, it would be at 1600.
    EXPECT_NEAR(ActorOf(crate)->GetGlobalPosition().x, 1300.0f, 1e-3f);
    EXPECT_EQ(ActorOf(Find("Yard.Plain")), nullptr);
    // Actors that attach to nothing are still created in the physics scene. Taking "_COL" off this
    // one leaves no name that could match an object.
    ASSERT_NE(FindActor("_COL"), nullptr);
    EXPECT_EQ(FindActor("_COL")->GetUserData(), -1);
    ASSERT_NE(FindActor("Nobody"), nullptr);
    EXPECT_EQ(FindActor("Nobody")->GetUserData(), -1);

    // A scaled sub-level gets no actors; a single mesh gets only the actors its meshes name.
    const std::uint32_t actorsBefore = m_physics.GetScene()->GetNxScene()->GetActorCount();
    // Same file and same scale as the whole level above, which did get its actors; for a sub-level
    // the scale turns physics off.
    LevelInstance* const sub =
        root->AddChild(String("Sub"), Level("Yard.quen"), Matrix4D::CreateScale(2.0f), NamedIniKey(), LevelInstanceKind::SubLevel);
    EXPECT_TRUE(sub->IsPhysicsDisabled());
    EXPECT_EQ(m_physics.GetScene()->GetNxScene()->GetActorCount(), actorsBefore);
    // Of the four actors in the collection only Crate matches the picked mesh, so the count goes
    // up by exactly one.
    root->AddChild(String("Props.Crate"), Level("Yard.quen"), Matrix4D::Identity, NamedIniKey(), LevelInstanceKind::SingleMesh);
    EXPECT_EQ(m_physics.GetScene()->GetNxScene()->GetActorCount(), actorsBefore + 1);
    EXPECT_NE(ActorOf(Find("Props.Crate")), nullptr);
}

TEST_F(LevelInstanceTest, SpawningCharactersAndLevelFiles)
{
    WriteLevel("Robot.quen", std::string(Header) + Mesh("Robot", "0 0 0", "0 0 0 1 1 1"));
    WriteFile("Robot.nxa", "kcollection 1\nactor Robot\nbox 10 20 30\nend\n");
    WriteLevel("Ghost.quen", "[Level]\n");

    CharacterControllerDesc controller;
    // The z of 40 differs on purpose from the 30 of the actor's box, so the extents check below
    // shows which of the two sizes the movement box.
    controller.size = Vector3D(10.0f, 10.0f, 40.0f);
    controller.collisionGroup = 3;
    ObjectHandle robot;
    ASSERT_TRUE(m_scene->SpawnController(robot, Level("Robot.quen"), Vector3D(50.0f, 0.0f, 0.0f), controller, 5));
    Object* const object = robot.GetPtr();
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->GetName().CStr(), "Controller_0.Robot");
    const auto* const movement = dynamic_cast<const MovementComponent*>(object->GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    // The one actor's box, unscaled, sizes the movement box.
    EXPECT_EQ(movement->GetExtents().z, 30.0f);
    const auto* const damage = dynamic_cast<const PhysXDamageCollisionComponent*>(
        object->GetComponentByType(ComponentTypes::PhysXDamageCollision));
    ASSERT_NE(damage, nullptr);
    // The collection's only actor serves as the damage volume here, whereas in a collection of
    // several the character's own actor is left out.
    EXPECT_EQ(damage->GetVolumeCount(), 1u);

    // A character file that makes no object gives the invalid handle.
    ObjectHandle nothing = robot;
    // The handle starts as a copy of a valid one, so finding it invalid afterwards proves that the
    // failed call overwrites it.
    EXPECT_FALSE(m_scene->SpawnController(nothing, Level("Ghost.quen"), Vector3D(), controller, 5));
    EXPECT_FALSE(nothing.IsValid());

    SceneManager::ObjectHandleList spawned;
    m_scene->SpawnLevelFile(Level("Robot.quen"), Matrix4D::CreateTranslation(0.0f, 70.0f, 0.0f), 2, spawned, true);
    ASSERT_EQ(spawned.GetSize(), 1u);
    // The number is 0 although a controller has already been spawned, so the two name prefixes
    // count separately.
    EXPECT_STREQ(spawned[0].GetPtr()->GetName().CStr(), "Dynamic_0.Robot");
    // The file's collection does hold an actor named Robot, but an object spawned with these
    // arguments gets none.
    EXPECT_EQ(ActorOf(spawned[0].GetPtr()), nullptr);
    EXPECT_NEAR(spawned[0].GetPtr()->GetPosition().y, 70.0f, 1e-4f);
}

// A character's movement box outlives the physics scene it was made in: once the scene is replaced it neither
// sweeps nor clones against the scene that went.
TEST_F(LevelInstanceTest, ACharactersMovementBoxAnswersAsSceneLessAfterTheSceneIsReplaced)
{
    WriteLevel("Robot.quen", std::string(Header) + Mesh("Robot", "0 0 0", "0 0 0 1 1 1"));
    WriteFile("Robot.nxa", "kcollection 1\nactor Robot\nbox 10 20 30\nend\n");
    ObjectHandle robot;
    ASSERT_TRUE(m_scene->SpawnController(robot, Level("Robot.quen"), Vector3D(50.0f, 0.0f, 0.0f), CharacterControllerDesc(), 5));
    auto* const movement = dynamic_cast<MovementComponent*>(robot.GetPtr()->GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    ASSERT_NE(movement->GetScene(), nullptr);

    // Takes the old scene away from the scene manager before CreateScene replaces it, so the
    // manager does not hold a scene that is gone.
    m_scene->SetPhysicsScene(nullptr);
    ASSERT_TRUE(m_physics.CreateScene(Vector3D(0.0f, 0.0f, -981.0f), SceneManager::DefaultWorldBounds, PhysXGroupCollisionList()));
    m_scene->SetPhysicsScene(m_physics.GetScene());

    EXPECT_EQ(movement->GetScene(), nullptr);
    Vector3D normal;
    ObjectHandle hit;
    // Starts at a value no real sweep would give, so that the check after the call shows a refused
    // sweep leaves its output alone.
    float distance = -1.0f;
    EXPECT_FALSE(movement->Sweep(normal, hit, distance, Vector3D(0.0f, 0.0f, -100.0f), 0xFFFFFFFFu, Vector3D()));
    EXPECT_EQ(distance, -1.0f);
    EXPECT_EQ(movement->Clone(), nullptr);
}

// A character whose collection has several actors: unscaled, every actor but its own becomes a volume;
// scaled, each box or capsule shape of the others becomes a kinematic volume of the scaled size.
TEST_F(LevelInstanceTest, CharacterDamageVolumesFollowTheControllerScale)
{
    WriteLevel("Hero.quen", std::string(Header) + Mesh("Hero", "0 0 0", "0 0 0 1 1 1"));
    // Leg has a capsule and a sphere, which tells the two ways of making volumes apart.
    WriteFile("Hero.nxa", "kcollection 1\n"
                          "actor Hero\nbox 10 10 40\nend\n"
                          "actor Arm\nposition 20 0 50\nbox 5 5 20\nend\n"
                          "actor Leg\nposition 0 0 -20\ncapsule 5 30\nsphere 3\nend\n");
    for (const float scale : {1.0f, 2.0f}) {
        SCOPED_TRACE(scale);
        CharacterControllerDesc controller;
        controller.scale = Vector3D(scale, scale, scale);
        ObjectHandle hero;
        // The scene is not cleared between the rounds; the heroes stand at y 300 and 600, clear of
        // each other.
        ASSERT_TRUE(m_scene->SpawnController(hero, Level("Hero.quen"), Vector3D(0.0f, 300.0f * scale, 0.0f), controller, 4));
        const Object& object = *hero.GetPtr();
        const auto* const movement = dynamic_cast<const MovementComponent*>(object.GetMovementComponent());
        ASSERT_NE(movement, nullptr);
        // The box numbers in the collection are half sizes, and the controller's scale multiplies
        // them: 10 and 40 at scale 1, 20 and 80 at scale 2.
        EXPECT_EQ(movement->GetExtents().x, 10.0f * scale);
        EXPECT_EQ(movement->GetExtents().z, 40.0f * scale);
        const auto* const damage = dynamic_cast<const PhysXDamageCollisionComponent*>(
            object.GetComponentByType(ComponentTypes::PhysXDamageCollision));
        ASSERT_NE(damage, nullptr);
        // Both scales give two volumes for different reasons. Unscaled, the actors Arm and Leg
        // each become one; scaled, Arm's box and Leg's capsule do, and Leg's sphere is passed
        // over.
        ASSERT_EQ(damage->GetVolumeCount(), 2u);
        EXPECT_EQ(damage->FindVolumeByActorName(String("Hero")), -1);
        const std::int32_t arm = damage->FindVolumeByActorName(String("Arm"));
        // A name without a volume gives -1, which must be ruled out before the index is cast to
        // unsigned for the bounds.
        ASSERT_GE(arm, 0);
        EXPECT_GE(damage->FindVolumeByActorName(String("Leg")), 0);
        const AABB bounds = damage->GetVolumeBounds(static_cast<std::uint32_t>(arm));
        // Arm's half sizes of 5 and 20 make a volume 10 wide and 40 high, times the scale.
        EXPECT_NEAR(bounds.max.x - bounds.min.x, 10.0f * scale, 0.5f);
        EXPECT_NEAR(bounds.max.z - bounds.min.z, 40.0f * scale, 0.5f);
    }
}

// The engine makes a new scene manager before it deletes the one it replaces: the new one takes the
// "QuenData" handling and the loaded levels over, and the old one's end leaves them in place.
TEST_F(LevelInstanceTest, ANewSceneManagerTakesTheLoadedLevelsOver)
{
    WriteLevel("Kept.quen", "[Level]\n[Light]\nName = Lamp\nType = 2\n");
    WriteLevel("Later.quen", "[Level]\n");
    const LevelDataReader* const kept = m_scene->FindOrLoadAsset(Level("Kept.quen"));
    ASSERT_NE(kept, nullptr);
    // Both managers exist from here until the assignment below. The handling moves as soon as the
    // new one is made, not when the old one is destroyed.
    auto next = std::make_unique<BasicSceneManager>();
    EXPECT_TRUE(next->HandlesLevelData());
    EXPECT_FALSE(m_scene->HandlesLevelData());
    m_scene->ClearScene();
    // The assignment destroys the old manager. The lookups after it show that this neither
    // unregisters the new one's handling nor drops the level that was handed over.
    m_scene = std::move(next);
    m_scene->SetPhysicsScene(m_physics.GetScene());
    // The same pointer as before means that the loaded data itself was passed on and not read
    // again.
    EXPECT_EQ(m_scene->FindLoadedLevel(Level("Kept.quen")), kept);
    EXPECT_NE(m_scene->FindOrLoadAsset(Level("Later.quen")), nullptr);
    EXPECT_EQ(m_scene->GetLoadedLevelCount(), 2u);
    // Unloading the content drops the table's entry.
    m_content->UnloadContent(0xFFFFFFFFu);
    EXPECT_EQ(m_scene->FindLoadedLevel(Level("Kept.quen")), nullptr);
}

// A model file shown on an existing object, with its physics on request.
TEST_F(LevelInstanceTest, AttachModelShowsTheFirstMeshAndItsPhysics)
{
    WriteLevel("Prop.quen", std::string(Header) + Mesh("Prop", "0 0 0", "0 0 0 1 1 1"));
    WriteFile("Prop.nxa", "kcollection 1\nactor Prop\nposition 0 0 10\nbody 1\nbox 5 5 5\nend\n");
    WriteLevel("Bare.quen", "[Level]\n");
    Object* const bare = m_scene->CreateObject(String("Bare"));
    // Physics is requested, but a file without a mesh leaves the object without a model, and with
    // no collection beside it there is nothing to attach.
    m_scene->AttachModel(*bare, Level("Bare.quen"), Matrix4D::Identity, 1, true);
    EXPECT_EQ(bare->GetModelComponent(), nullptr);
    EXPECT_EQ(m_scene->FindLoadedLevel(Level("Bare.quen"))->GetPhysicsCollection(), nullptr);

    Object* const prop = m_scene->CreateObject(String("Prop"));
    m_scene->AttachModel(*prop, Level("Prop.quen"), Matrix4D::CreateTranslation(0.0f, 0.0f, 500.0f), 2, true);
    EXPECT_NE(prop->GetModelComponent(), nullptr);
    ASSERT_NE(ActorOf(prop), nullptr);
    // The actor's own height of 10 is added to the 500 of the given transform.
    EXPECT_NEAR(ActorOf(prop)->GetGlobalPosition().z, 510.0f, 1e-3f);
    EXPECT_GT(m_scene->GetLoadedMeshBytes(), 0u);
}

} // namespace
} // namespace Kestrum
