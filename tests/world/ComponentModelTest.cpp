/*
 * Fixes the conventions that components and their owners follow: the names printed for type
 * numbers, the defaults and cloning of game components, and what happens when objects are
 * destroyed. Whoever owns an object decides when it goes: the scene holds it until its update,
 * while an owner without frames deletes at once. Two tests build one of these owners to show the
 * difference. The final test covers the helpers that split and join dotted names.
 */
#include "core/settings/IniSection.h"
#include "tests/world/WorldTestSupport.h"
#include "world/components/GameComponent.h"
#include "world/scene/DottedNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

TEST(ComponentModelTest, TypeIndicesPrintTheirTableNames)
{
    struct Case {
        std::int32_t type;
        const char* name;
    };
    // Numbers without a type, such as 9 and 30, and the negative -1 all give the same fallback
    // name.
    const Case cases[] = {
        {0, "AnimationComponent"}, {2, "GameComponent"},       {3, "Light"},
        {9, "UnknownComponent"},   {15, "Event"},              {20, "LightEventComponent"},
        {25, "UnknownComponent"},  {28, "UnknownComponent"},   {29, "NetworkAnimSyncComponent"},
        {30, "UnknownComponent"},  {-1, "UnknownComponent"},   {ComponentTypes::TouchTrigger, "TouchTrigger"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ComponentTypeToString(c.type), String(c.name)) << c.type;
}

class Hazard : public GameComponent {
public:
    // Clone goes through this method, so a component type has to override it to be cloneable. The
    // copy is a fresh object and does not take over the counter.
    GameComponent* CloneGameComponent() const override { return new Hazard(); }
    void Deactivate() override { ++deactivations; }
    int deactivations = 0;
};

TEST(ComponentModelTest, GameComponentsCloneThroughCloneGameComponentAndReceiveDeactivate)
{
    GameComponent plain;
    EXPECT_EQ(plain.GetType(), ComponentTypes::Game);
    EXPECT_EQ(plain.GetName(), String("Unknown GameComponent"));
    EXPECT_EQ(plain.GetTypeName(), HString("Unknown GameComponent"));
    // The base class has nothing to copy itself with, so cloning it gives null.
    EXPECT_EQ(plain.Clone(), nullptr);
    EXPECT_FALSE(plain.NeedsTick());
    EXPECT_EQ(plain.GetUpdatePriority(), 150);
    EXPECT_FLOAT_EQ(plain.GetReplicationInterval(), 0.1f);
    EXPECT_FALSE(plain.OnPlayerInteract(ObjectHandle()));

    Object object;
    object.SetName(String("Room1.Door"));
    Hazard* const hazard = new Hazard();
    // The object takes the component over, so the test does not delete it, unlike the clone below,
    // which has no owner.
    object.SetGameComponent(hazard);
    object.Deactivate();
    // Deactivating the object reaches its game component exactly once.
    EXPECT_EQ(hazard->deactivations, 1);
    Component* const copy = hazard->Clone();
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetType(), ComponentTypes::Game);
    delete copy;

    // Loading renames the component after its section; the full name joins the owner's full name.
    IniSection section{String("Hinge")};
    hazard->LoadSettings(section);
    EXPECT_EQ(hazard->GetName(), String("Hinge"));
    // Dots separate the parts of the object's own name, whereas the component is joined on with a
    // backslash.
    EXPECT_EQ(hazard->GetFullName(), String("Room1.Door\\Hinge"));
}

TEST(ComponentModelTest, AComponentAttachedToAnObjectQueuedForDestructionIsShutDownAtOnce)
{
    // The handle table has to exist before the scene and outlast it, which is why the scene lives
    // in a block of its own.
    HandleTable::Create();
    {
        RecordingSceneManager scene;
        Object* object = scene.CreateObject(String("Doomed"));
        // DestroyObject clears the pointer it is given, so a second copy is needed to reach the
        // object, which stays alive until the scene's update.
        Object* const kept = object;
        scene.DestroyObject(object);
        GameComponent* const late = new GameComponent();
        kept->AddComponent(late);
        // This has to be read before the update, which carries out the queued destruction.
        EXPECT_TRUE(late->IsShuttingDown());
        scene.Update(false);
    }
    HandleTable::Destroy();
}

// An owner that keeps no frame: only the callbacks an owner must give.
class ImmediateOwner : public IObjectOwner {
public:
    void OnObjectFlagsChanged(Object&, std::int32_t, std::int32_t) override {}
    void OnObjectComponentMaskChanged(Object&, std::uint32_t, std::uint32_t) override {}
    // With no frame to wait for, later means now.
    void DestroyComponentLater(Component* component) override { delete component; }
};

TEST(ComponentModelTest, AnOwnerWithoutAFrameDestroysObjectsAtOnceAndOnlyOnce)
{
    std::vector<std::string> log;
    int destroyed = 0;
    ImmediateOwner owner;
    Object* object = new Object();
    object->SetOwner(&owner);
    object->AddComponent(new LoggingComponent(log, "c", 150, ComponentTypes::Unknown, &destroyed));
    // The count covers all live objects, so the test compares against a value taken after this
    // object was made.
    const std::uint32_t live = Object::GetLiveObjectCount();
    owner.DestroyObject(object);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Object::GetLiveObjectCount(), live - 1);
    // The first call set the pointer to null, and a call with null does nothing.
    owner.DestroyObject(object);
}

TEST(DottedNamesTest, SplitAndJoin)
{
    struct Case {
        const char* name;
        const char* before;
        const char* after;
        const char* secondLast;
    };
    // The split is at the last dot. A name that ends in its only dot is not split and comes back
    // whole as the last part. The second-last part needs two dots: with fewer the whole name is
    // returned, and in A..B the text between them is empty.
    const Case cases[] = {
        {"Level.Room.Door", "Level.Room", "Door", "Room"},
        {".Door", "", "Door", ".Door"},
        {"Door.", "", "Door.", "Door."},
        {"Door", "", "Door", "Door"},
        {"Room.Door", "Room", "Door", "Room.Door"},
        {"A..B", "A.", "B", ""},
    };
    for (const Case& c : cases) {
        const String name(c.name);
        EXPECT_EQ(GetTextBeforeLastDot(name), String(c.before)) << c.name;
        EXPECT_EQ(GetTextAfterLastDot(name), String(c.after)) << c.name;
        EXPECT_EQ(GetSecondLastDottedPart(name), String(c.secondLast)) << c.name;
    }
    // An empty first part adds no dot.
    EXPECT_EQ(JoinDottedName(String(), String("Door")), String("Door"));
    EXPECT_EQ(JoinDottedName(String("Room"), String("Door")), String("Room.Door"));
}

} // namespace
} // namespace Kestrum::WorldTest
