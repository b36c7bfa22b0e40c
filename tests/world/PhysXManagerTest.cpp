/*
 * Exercises the physics manager: how it cuts a frame into substeps, runs and ends a step, delivers
 * queued contact and trigger events, instances queued collections and replaces scenes. Most tests
 * take a manager, a scene and objects from a shared fixture, put actors or events in, run a step
 * and read counts and positions back. Events left in the queues go out in BeginSimulation, while
 * collections queued during a step are instanced in EndSimulation. CreateScene ends the earlier
 * scene, so a test that goes on has to fetch the scene pointer again.
 */
#include "core/files/FileManager.h"
#include "core/files/FilePath.h"
#include "tests/core/files/FileTestSupport.h"
#include "platform/physics/Shape.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXCollection.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXOutputStream.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

// The frame time is held between 0 and 0.1 seconds and cut into pieces of at most 0.02, with at
// least one piece even for a zero or negative frame. A piece is not made shorter than 0.0025, so a
// tiny frame steps the scene for longer than the frame lasted.
TEST(PhysXManagerStepTest, FrameTimesAreSteppedInClampedSubsteps)
{
    struct Case {
        float frame;
        float seconds;
        std::uint32_t substeps;
        float substep;
    };
    // 0.25 is cut to 0.1 and gives 5 pieces of 0.02. 0.021 is only just over 0.02, yet it takes a
    // second piece, so both are 0.0105 long.
    const Case cases[] = {
        {0.25f, 0.1f, 5, 0.02f},       {0.001f, 0.001f, 1, 0.0025f}, {0.05f, 0.05f, 3, 0.0166667f},
        {0.02f, 0.02f, 1, 0.02f},      {0.0f, 0.0f, 1, 0.0025f},     {0.1f, 0.1f, 5, 0.02f},
        {-1.0f, 0.0f, 1, 0.0025f},     {0.021f, 0.021f, 2, 0.0105f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.frame);
        const PhysXManager::StepTiming timing = PhysXManager::ComputeStepTiming(c.frame);
        EXPECT_FLOAT_EQ(timing.seconds, c.seconds);
        EXPECT_EQ(timing.substeps, c.substeps);
        // The table rounds 0.05 / 3 to 0.0166667, about 3e-8 off, which is more than
        // EXPECT_FLOAT_EQ lets pass at this size.
        EXPECT_NEAR(timing.substep, c.substep, 1e-6f);
    }
}

TEST(PhysXManagerStepTest, WithoutASceneTheStepOnlyRunsAndIsWaitedFor)
{
    JobManager jobs(2);
    PhysXManager manager;
    ASSERT_TRUE(manager.Initialize());
    manager.BeginSimulation(0.02f);
    manager.EndSimulation(true);
    EXPECT_FALSE(manager.IsSimulating());
    // With no scene the counts read zero and both dispatch calls answer false, so callers need not
    // ask for a scene first.
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
    EXPECT_FALSE(manager.DispatchContactReport());
    EXPECT_FALSE(manager.DispatchTriggerReport());
    manager.Shutdown();
    EXPECT_FALSE(manager.IsInitialized());
}

TEST(PhysXManagerStepTest, ASceneNeedsTheSdkAndOnlyOneSdkExists)
{
    PhysXManager first;
    PhysXManager second;
    ASSERT_TRUE(first.Initialize());
    testing::internal::CaptureStderr();
    EXPECT_FALSE(second.Initialize());
    EXPECT_FALSE(second.CreateScene(Vector3D(), AABB(), PhysXGroupCollisionList()));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("the physics SDK could not be created"), std::string::npos);
    EXPECT_NE(messages.find("cannot be created without the physics SDK"), std::string::npos);
    EXPECT_EQ(second.GetScene(), nullptr);
    first.Shutdown();
    EXPECT_TRUE(second.Initialize());
}

TEST(PhysXOutputStreamTest, EachDistinctMessageIsWrittenOnce)
{
    PhysXOutputStream output;
    testing::internal::CaptureStderr();
    for (int i = 0; i < 3; ++i)
        output.ReportError(Physics::ErrorCode::InvalidParameter, "the same", __FILE__, __LINE__);
    output.ReportError(Physics::ErrorCode::InvalidOperation, "another", __FILE__, __LINE__);
    const std::string written = testing::internal::GetCapturedStderr();
    // The whole output is compared: a repeated text is written once though each report is counted,
    // and the file and line passed in do not appear.
    EXPECT_EQ(written, "Kestrum: physics error 1: the same\nKestrum: physics error 2: another\n");
    EXPECT_EQ(output.GetReportCount(), 4u);
    EXPECT_EQ(output.GetDistinctMessageCount(), 2u);
}

using PhysXManagerTest = PhysicsWorldFixture;

TEST_F(PhysXManagerTest, TheStepSimulatesTheSceneOnAWorker)
{
    Physics::Actor* const box = scene->CreateBoxActor(Box(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(5.0f, 5.0f, 5.0f)));
    ASSERT_NE(box, nullptr);
    Frame(0.05f);
    EXPECT_EQ(manager.GetLastStepTiming().substeps, 3u);
    EXPECT_EQ(scene->GetStatistics().lastSubstepCount, 3u);
    EXPECT_LT(box->GetGlobalPosition().z, 100.0f);
    EXPECT_FALSE(manager.IsSimulating());
}

TEST_F(PhysXManagerTest, ReportsAreDispatchedOnTheMainThreadOldestFirst)
{
    Object& a = MakeObject();
    Object& b = MakeObject();
    RecordingGameComponent& gameA = GiveGameComponent(a);
    RecordingGameComponent& gameB = GiveGameComponent(b);
    // The values are out of numeric order, so the check at the end can tell a first-in, first-out
    // queue from a sorted one.
    for (std::uint32_t events : {2u, 8u, 4u}) {
        PhysXContactEvent contact;
        contact.handleA = a.GetHandle();
        contact.nameA = "crate";
        contact.handleB = b.GetHandle();
        contact.nameB = "floor";
        contact.events = events;
        contact.normal = Vector3D(0.0f, 0.0f, 1.0f);
        contact.contactPoint = Vector3D(1.0f, 2.0f, 3.0f);
        scene->GetContactReport().Push(contact);
    }
    EXPECT_EQ(manager.GetPendingContactReportCount(), 3u);
    EXPECT_TRUE(manager.DispatchContactReport());
    ASSERT_EQ(gameA.calls.size(), 1u);
    ASSERT_EQ(gameB.calls.size(), 1u);
    // A hears of B with the names swapped and the normal turned round; B hears of A as reported.
    EXPECT_EQ(gameA.calls[0].other, &b);
    EXPECT_EQ(gameA.calls[0].otherName, "floor");
    EXPECT_EQ(gameA.calls[0].ownName, "crate");
    EXPECT_FLOAT_EQ(gameA.calls[0].normal.z, -1.0f);
    EXPECT_EQ(gameB.calls[0].other, &a);
    EXPECT_EQ(gameB.calls[0].ownName, "floor");
    EXPECT_FLOAT_EQ(gameB.calls[0].normal.z, 1.0f);
    EXPECT_FLOAT_EQ(gameB.calls[0].point.y, 2.0f);
    EXPECT_TRUE(manager.DispatchContactReport());
    // The third contact is delivered by this call although it answers false: the result tells
    // whether more are waiting, not whether one went out. The call after it finds the queue empty
    // and adds nothing.
    EXPECT_FALSE(manager.DispatchContactReport());
    EXPECT_FALSE(manager.DispatchContactReport());
    std::vector<std::uint32_t> order;
    for (const ContactCall& call : gameB.calls) {
        order.push_back(call.events);
        EXPECT_EQ(call.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(order, (std::vector<std::uint32_t>{2u, 8u, 4u}));
}

TEST_F(PhysXManagerTest, WhatIsStillQueuedIsDispatchedBeforeTheNextStep)
{
    Object& a = MakeObject();
    RecordingGameComponent& game = GiveGameComponent(a);
    std::vector<TriggerCall> log;
    a.AddComponent(new RecordingTouchTrigger(1, log));
    PhysXContactEvent contact;
    // Only side A has an object, so each contact makes one call: 50 contacts give 50 calls.
    contact.handleA = a.GetHandle();
    for (int i = 0; i < 50; ++i) {
        scene->GetContactReport().Push(contact);
        scene->GetTriggerReport().Push(PhysXTriggerEvent{a.GetHandle(), a.GetHandle(), 1});
    }
    // The step begins only after both queues are emptied, however long they are; no dispatch is
    // called by hand here.
    manager.BeginSimulation(0.02f);
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
    EXPECT_EQ(manager.GetPendingTriggerReportCount(), 0u);
    EXPECT_EQ(game.calls.size(), 50u);
    EXPECT_EQ(log.size(), 50u);
    manager.EndSimulation(false);
}

TEST_F(PhysXManagerTest, ANewSceneReplacesTheOldOne)
{
    StaticBox(Vector3D(), Vector3D(1.0f, 1.0f, 1.0f));
    EXPECT_EQ(scene->GetNxScene()->GetActorCount(), 1u);
    // There is no DestroyScene before this: CreateScene takes the old scene down itself, which the
    // SDK's count of 1 and the empty actor list show.
    ASSERT_TRUE(manager.CreateScene(Vector3D(0.0f, 0.0f, -10.0f), AABB(), PhysXGroupCollisionList()));
    ASSERT_NE(manager.GetScene(), nullptr);
    EXPECT_EQ(manager.GetScene()->GetNxScene()->GetActorCount(), 0u);
    EXPECT_EQ(manager.GetSdk()->GetSceneCount(), 1u);
    EXPECT_FLOAT_EQ(manager.GetScene()->GetGravity().z, -10.0f);
    manager.DestroyScene();
    EXPECT_EQ(manager.GetScene(), nullptr);
    EXPECT_EQ(manager.GetSdk()->GetSceneCount(), 0u);
    EXPECT_EQ(manager.GetPendingContactReportCount(), 0u);
}

// A hazard's authored collision beside its level, read from a temporary content folder.
class PhysXCollectionQueueTest : public PhysicsWorldFixture {
protected:
    // The base fixture comes first, then the file manager and the file on disk, since the
    // collection reads its file while it is constructed and must find both.
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(FileManager::Create(nullptr));
        // Blade is placed 10 above the collection's origin and has a body line; Base has neither a
        // position nor a body line. The tests count on there being two actors and on Blade's name
        // and height.
        m_folder.WriteFile("game/Data/Content/Physics/Hazard.nxa", "kcollection 1\n"
                                                                   "actor Blade\nposition 0 0 10\nbody 1\nbox 5 5 5\nend\n"
                                                                   "actor Base\nbox 20 20 2\nend\n");
        collection = std::make_unique<PhysXCollection>(FilePath::CreateContentFilePath(String("Physics\\Hazard.nxa")), false);
        ASSERT_TRUE(collection->IsLoaded());
    }

    void TearDown() override
    {
        collection.reset();
        FileManager::Destroy();
        PhysicsWorldFixture::TearDown();
    }

    // An object with a body of the group at the position.
    Object& MakeHazard(const Vector3D& position, std::uint16_t group)
    {
        Object& object = MakeObject();
        PhysXActorComponent* const body = scene->CreateActor(Box(position, Vector3D(1.0f, 1.0f, 1.0f)));
        // Kinematic, so gravity does not move the object before the collection is placed at it.
        body->MakeKinematic();
        object.SetPhysXActorComponent(body);
        body->SetCollisionGroup(group);
        return object;
    }

    // m_folder must stay above m_paths, which is built from it: members are constructed in the
    // order of declaration and destroyed in reverse.
    FileTestSupport::TemporaryFolder m_folder;
    FileTestSupport::ScopedGamePaths m_paths{m_folder};
    std::unique_ptr<PhysXCollection> collection;
};

TEST_F(PhysXCollectionQueueTest, ACollectionQueuedDuringAStepIsInstancedAfterItForItsObject)
{
    Object& hazard = MakeHazard(Vector3D(100.0f, 0.0f, 0.0f), 6);
    RecordingGameComponent& game = GiveGameComponent(hazard);
    Physics::Scene& nxScene = *scene->GetNxScene();
    EXPECT_EQ(nxScene.GetActorCount(), 1u);

    manager.BeginSimulation(0.02f);
    // While the step runs the request is only stored: the scene keeps its one actor and the game
    // component hears nothing. EndSimulation then does the work.
    manager.QueueCollectionInstance(&hazard, collection.get());
    EXPECT_EQ(manager.GetPendingCollectionInstanceCount(), 1u);
    EXPECT_EQ(nxScene.GetActorCount(), 1u);
    EXPECT_TRUE(game.instanced.empty());
    manager.EndSimulation(false);

    EXPECT_EQ(manager.GetPendingCollectionInstanceCount(), 0u);
    // The object's body is replaced by the collection's actors, placed at the object and in its group.
    ASSERT_EQ(nxScene.GetActorCount(), 2u);
    auto* const body = dynamic_cast<PhysXActorComponent*>(hazard.GetPhysXActorComponent());
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->GetActorName(), String("Blade"));
    EXPECT_EQ(body->GetOwnerHandle(), hazard.GetHandle());
    // Authored places are relative to the object: (0, 0, 10) on an object at (100, 0, 0) ends up
    // at (100, 0, 10).
    EXPECT_NEAR(body->GetPosition().x, 100.0f, 1e-3f);
    EXPECT_NEAR(body->GetPosition().z, 10.0f, 1e-3f);
    // The file names no group, so 6 can only have come from the replaced body; actors and shapes
    // hold a group each and both must have it.
    for (std::uint32_t i = 0; i < nxScene.GetActorCount(); ++i) {
        const Physics::Actor& actor = *nxScene.GetActor(i);
        SCOPED_TRACE(actor.GetName());
        EXPECT_EQ(actor.GetGroup(), 6);
        EXPECT_EQ(actor.GetShape(0)->GetGroup(), 6);
    }
    EXPECT_EQ(body->GetCollisionGroup(), 6);
    EXPECT_EQ(game.instanced, (std::vector<const PhysXCollection*>{collection.get()}));

    // The next step instances nothing again.
    Frame();
    EXPECT_EQ(nxScene.GetActorCount(), 2u);
}

TEST_F(PhysXCollectionQueueTest, AnInstanceWhoseObjectIsGoneOrWhoseCollectionIsWithdrawnIsDropped)
{
    Object& kept = MakeHazard(Vector3D(0.0f, 0.0f, 0.0f), 3);
    Object& gone = MakeHazard(Vector3D(50.0f, 0.0f, 0.0f), 4);
    manager.BeginSimulation(0.02f);
    manager.QueueCollectionInstance(&gone, collection.get());
    manager.QueueCollectionInstance(&kept, collection.get());
    // A null object or a null collection is turned away at once, so four calls leave two requests.
    manager.QueueCollectionInstance(nullptr, collection.get());
    manager.QueueCollectionInstance(&kept, nullptr);
    EXPECT_EQ(manager.GetPendingCollectionInstanceCount(), 2u);
    // Destroys the object while its request is queued. The reference gone is dangling from here
    // on, and EndSimulation has to notice that the object no longer exists.
    objects.erase(std::find_if(objects.begin(), objects.end(), [&gone](const auto& held) { return held.get() == &gone; }));
    manager.EndSimulation(false);
    // The kept object's body became the collection's two actors.
    EXPECT_EQ(scene->GetNxScene()->GetActorCount(), 2u);

    manager.BeginSimulation(0.02f);
    manager.QueueCollectionInstance(&kept, collection.get());
    manager.CancelCollectionInstances(collection.get());
    manager.EndSimulation(false);
    EXPECT_EQ(scene->GetNxScene()->GetActorCount(), 2u);
}

TEST_F(PhysXCollectionQueueTest, TheLevelsSkinWidthIsHowDeepCollectionShapesRestInEachOther)
{
    m_folder.WriteFile("game/Data/Content/Physics/Stack.nxa", "kcollection 1\n"
                                                              "actor Slab\nposition 0 0 -10\nbox 200 200 10\nend\n"
                                                              "actor Crate\nposition 0 0 40\nbody 1\nbox 10 10 10\nend\n");
    const PhysXCollection stack(FilePath::CreateContentFilePath(String("Physics\\Stack.nxa")), false);
    ASSERT_TRUE(stack.IsLoaded());
    for (const float skinWidth : {0.5f, 6.0f}) {
        SCOPED_TRACE(testing::Message() << "skin width " << skinWidth);
        // Each width gets a fresh scene. The temporary folder is a member and lasts through this,
        // while scene points to the new scene after SetUp.
        TearDown();
        SetUp();
        scene->SetValueA(skinWidth);
        stack.Instantiate(*scene, nullptr, 0, Matrix4D::Identity);
        Physics::Actor* crate = nullptr;
        for (std::uint32_t i = 0; i < scene->GetNxScene()->GetActorCount(); ++i) {
            if (scene->GetNxScene()->GetActor(i)->GetName() == "Crate")
                crate = scene->GetNxScene()->GetActor(i);
        }
        ASSERT_NE(crate, nullptr);
        for (int frame = 0; frame < 100; ++frame)
            Frame();
        // The slab's top is at -10 + 10 = 0 and the crate is 10 from centre to face, so bare
        // contact is at 10. The width lets it sink: 0.5 gives 9.5 and 6 gives 4.
        EXPECT_NEAR(crate->GetGlobalPosition().z, 10.0f - skinWidth, 0.1f);
    }
}

// The smallest movement box: it only moves where it is told.
class PlainMover : public MovementComponent {
public:
    explicit PlainMover(PhysXScene& scene) : MovementComponent(String("Unknown PlainMover"), scene, Vector3D(5.0f, 5.0f, 10.0f)) {}
    MovementComponent* CloneMovementComponent() const override { return nullptr; }
    bool Sweep(Vector3D&, ObjectHandle&, float&, const Vector3D&, std::uint32_t, const Vector3D&) override { return false; }
    // Adds the displacement without asking Sweep first, so nothing stands in its way.
    void Move(const Vector3D& displacement, std::uint32_t, bool) override { MoveTo(m_vPosition + displacement); }
};

TEST_F(PhysXManagerTest, ReplacingTheSceneDetachesEveryHolderOfItsActorsWithAMessage)
{
    PhysXActorComponent* const listed = scene->CreateActor(Box(Vector3D(0.0f, 0.0f, 50.0f), Vector3D(5.0f, 5.0f, 5.0f)));
    ASSERT_NE(listed, nullptr);
    std::unique_ptr<PhysXActorComponent> clone(static_cast<PhysXActorComponent*>(listed->Clone()));
    ASSERT_NE(clone, nullptr);
    auto mover = std::make_unique<PlainMover>(*scene);
    ASSERT_NE(mover->GetActor(), nullptr);
    auto damage = std::make_unique<PhysXDamageCollisionComponent>();
    damage->AddVolume(String("Head"), scene->CreateShapeActor(Box(Vector3D(0.0f, 0.0f, 90.0f), Vector3D(2.0f, 2.0f, 2.0f))), -1);
    // One holder each for listed, its clone, the mover and the damage volume, so a clone counts on
    // its own.
    EXPECT_EQ(scene->GetActorHolderCount(), 4u);
    // A frame with them all in the scene.
    Frame();

    testing::internal::CaptureStderr();
    ASSERT_TRUE(manager.CreateScene(Vector3D(0.0f, 0.0f, -981.0f), AABB(), PhysXGroupCollisionList()));
    const std::string message = testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("replaced while it still holds 4 actors"), std::string::npos) << message;
    scene = manager.GetScene();

    // Detaching clears the links but keeps the components alive, so their getters must answer null
    // or zero instead of following the old actor.
    for (const PhysXActorComponent* const component : {listed, clone.get()}) {
        EXPECT_EQ(component->GetActor(), nullptr);
        EXPECT_EQ(component->GetScene(), nullptr);
        EXPECT_EQ(component->GetHeldScene(), nullptr);
        EXPECT_TRUE(component->GetPosition().IsZero(1e-6f));
    }
    EXPECT_EQ(mover->GetActor(), nullptr);
    EXPECT_EQ(mover->GetScene(), nullptr);
    mover->SetPosition(Vector3D(1.0f, 2.0f, 3.0f));
    mover->SetCollisionGroup(3);
    // The volume keeps its entry and only loses its actor, so index 0 stays usable and the name
    // falls back to a fixed text.
    ASSERT_EQ(damage->GetVolumeCount(), 1u);
    EXPECT_EQ(damage->GetVolumeActorName(0), String("NULL Actor"));
    damage->Tick(0.02f);
    EXPECT_EQ(scene->GetActorHolderCount(), 0u);
    Frame();

    // Replacing a scene that holds nothing says nothing; the components then go without reaching either.
    testing::internal::CaptureStderr();
    ASSERT_TRUE(manager.CreateScene(Vector3D(0.0f, 0.0f, -981.0f), AABB(), PhysXGroupCollisionList()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    scene = manager.GetScene();
    delete listed;
    clone.reset();
    mover.reset();
    damage.reset();
    EXPECT_EQ(manager.GetSdk()->GetSceneCount(), 1u);
}

TEST_F(PhysXManagerTest, AComponentGoneBeforeItsSceneLeavesTheHoldersAndADamageVolumeKeepsToOneScene)
{
    {
        PlainMover mover(*scene);
        EXPECT_EQ(scene->GetActorHolderCount(), 1u);
    }
    EXPECT_EQ(scene->GetActorHolderCount(), 0u);
    EXPECT_EQ(scene->GetNxScene()->GetActorCount(), 0u);

    // A volume from another scene than the others is refused.
    PhysXDamageCollisionComponent damage;
    damage.AddVolume(String("Arm"), scene->CreateShapeActor(Box(Vector3D(), Vector3D(1.0f, 1.0f, 1.0f))), -1);
    // Made on the SDK directly, past the manager, so this test also has to release it.
    Physics::Scene* const other = manager.GetSdk()->CreateScene(Physics::SceneDesc());
    Physics::ActorDesc desc;
    desc.shapes.push_back(Physics::ShapeDesc());
    desc.shapes.back().dimensions = Physics::Vec3{1.0f, 1.0f, 1.0f};
    testing::internal::CaptureStderr();
    damage.AddVolume(String("Leg"), other->CreateActor(desc), -1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("another physics scene"), std::string::npos);
    EXPECT_EQ(damage.GetVolumeCount(), 1u);
    manager.GetSdk()->ReleaseScene(*other);
}

} // namespace
} // namespace Kestrum::Test
