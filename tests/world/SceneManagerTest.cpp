#include "core/math/NurbsCurve.h"
#include "tests/world/WorldTestSupport.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace Kestrum::WorldTest {
namespace {

using Log = std::vector<std::string>;

class SceneManagerTest : public WorldFixture {
protected:
    // Creates an object and brings it into the scene.
    Object* AddToScene(const char* name)
    {
        Object* const object = m_scene.CreateObject(String(name));
        m_scene.Update(false);
        return object;
    }

    void RunFrame(float seconds = 0.5f)
    {
        m_scene.Update(false);
        m_scene.BeginTick(seconds);
        for (const std::uint16_t limit : {100, 200, 300, 65535})
            m_scene.TickUpTo(limit);
        m_scene.EndTick();
    }

    // Outlive the scene, which deletes what is left of the test's objects.
    Log m_ticks;
    int m_destroyed = 0;
    RecordingSceneManager m_scene;
};

TEST_F(SceneManagerTest, PriorityGroupsTickThenPostTickUpToEachLimit)
{
    Object* const first = AddToScene("First");
    Object* const second = AddToScene("Second");
    first->AddComponent(new LoggingComponent(m_ticks, "n-20", -20));
    first->AddComponent(new LoggingComponent(m_ticks, "b150", 150));
    first->AddComponent(new LoggingComponent(m_ticks, "c200", 200));
    second->AddComponent(new LoggingComponent(m_ticks, "a100", 100));
    second->AddComponent(new LoggingComponent(m_ticks, "d150", 150));
    m_scene.Update(false);

    struct Step {
        std::uint16_t limit;
        Log expected;
    };
    const Step steps[] = {
        {0, {"tick n-20", "post n-20"}},
        {99, {}},
        {150, {"tick a100", "post a100", "tick b150", "tick d150", "post b150", "post d150"}},
        {150, {}},
        {65535, {"tick c200", "post c200"}},
        {65535, {}},
    };
    m_scene.BeginTick(0.25f);
    EXPECT_EQ(m_scene.GetTickTime(), 0.25f);
    for (const Step& step : steps) {
        m_ticks.clear();
        m_scene.TickUpTo(step.limit);
        EXPECT_EQ(m_ticks, step.expected) << "limit " << step.limit;
    }
    EXPECT_EQ(m_scene.GetTickedTypes(), 1u << ComponentTypes::Unknown);
    m_scene.EndTick();
    EXPECT_EQ(m_scene.GetTickTime(), SceneManager::NoTickTime);
    EXPECT_EQ(m_scene.GetTickCursor(), SceneManager::NoTickCursor);
    m_ticks.clear();
    m_scene.TickUpTo(65535);
    EXPECT_TRUE(m_ticks.empty());
}

TEST_F(SceneManagerTest, EqualPrioritiesTickInTheObjectsVisitOrder)
{
    Object* const object = AddToScene("Robot");
    // Attached in a scrambled order; visited as slots 1, 2, 3, 4, 5, 8, 6, 7, further components, then 0.
    object->SetAnimationComponent(new LoggingComponent(m_ticks, "animation", 150, ComponentTypes::Animation));
    object->AddComponent(new LoggingComponent(m_ticks, "further1", 150));
    object->SetParticleComponent(new LoggingComponent(m_ticks, "particle", 150, ComponentTypes::Particle));
    object->SetOnlineComponent(new LoggingComponent(m_ticks, "online", 150, ComponentTypes::Online));
    object->SetGameComponent(new LoggingComponent(m_ticks, "game", 150, ComponentTypes::Game));
    object->AddComponent(new LoggingComponent(m_ticks, "further2", 150));
    object->SetAttachmentComponent(new LoggingComponent(m_ticks, "attachment", 150, ComponentTypes::Attachment));
    object->SetModelComponent(new LoggingComponent(m_ticks, "model", 150, ComponentTypes::Model));
    auto* const early = new LoggingComponent(m_ticks, "early", 10);
    object->AddComponent(early);
    auto* const idle = new LoggingComponent(m_ticks, "idle", 150);
    idle->ticking = false;
    object->AddComponent(idle);

    RunFrame();
    const Log expected = {"tick early", "post early", "tick attachment", "tick game", "tick model", "tick online",
                          "tick particle", "tick further1", "tick further2", "tick animation", "post attachment",
                          "post game", "post model", "post online", "post particle", "post further1",
                          "post further2", "post animation"};
    EXPECT_EQ(m_ticks, expected);
    EXPECT_EQ(early->lastSeconds, 0.5f);
}

TEST_F(SceneManagerTest, AShuttingDownComponentIsPostTickedButNotTicked)
{
    Object* const object = AddToScene("Door");
    auto* const closing = new LoggingComponent(m_ticks, "closing", 150);
    object->AddComponent(new LoggingComponent(m_ticks, "open", 150));
    object->AddComponent(closing);
    m_scene.Update(false);
    m_scene.BeginTick(0.1f);
    closing->BeginShutdown();
    m_scene.TickUpTo(65535);
    EXPECT_EQ(m_ticks, (Log{"tick open", "post open", "post closing"}));
    m_scene.EndTick();
}

TEST_F(SceneManagerTest, ObjectsEnterAtAFlushAndLeaveAndAreDeletedAtALaterOne)
{
    int& destroyed = m_destroyed;
    Object* kept = m_scene.CreateObject(String("Kept"));
    Object* brief = m_scene.CreateObject(String("Brief"));
    brief->AddComponent(new LoggingComponent(m_ticks, "brief", 150, ComponentTypes::Unknown, &destroyed));
    EXPECT_FALSE(kept->IsInScene());
    EXPECT_EQ(m_scene.GetPendingAdditionCount(), 2u);

    // Created and destroyed before the flush: it enters and leaves in the same flush; a second destroy
    // changes nothing.
    Object* again = brief;
    m_scene.DestroyObject(brief);
    EXPECT_EQ(brief, nullptr);
    m_scene.DestroyObject(again);
    EXPECT_EQ(m_scene.GetPendingRemovalCount(), 1u);
    EXPECT_EQ(destroyed, 0);
    m_scene.Update(false);
    EXPECT_EQ(m_scene.log, (Log{"add Brief", "add Kept", "remove Brief"}));
    EXPECT_EQ(destroyed, 1);
    EXPECT_TRUE(kept->IsInScene());
    EXPECT_TRUE(m_scene.ContainsObject(*kept));

    m_scene.log.clear();
    m_scene.DestroyObject(kept);
    EXPECT_EQ(m_scene.GetObjectCount(), 1u);
    m_scene.Update(false);
    EXPECT_EQ(m_scene.log, (Log{"remove Kept"}));
    EXPECT_EQ(m_scene.GetObjectCount(), 0u);
}

TEST_F(SceneManagerTest, ObjectsOfAnotherOwnerAreNeitherDestroyedNorSwept)
{
    Object foreign;
    Object* pointer = &foreign;
    m_scene.DestroyObject(pointer);
    EXPECT_EQ(pointer, nullptr);
    EXPECT_FALSE(foreign.IsPendingDeletion());
    m_scene.DestroyAllObjects();
    m_scene.Update(true);
    EXPECT_FALSE(foreign.IsPendingDeletion());
}

TEST_F(SceneManagerTest, ReplacedComponentsAreDeletedAtTheNextFlushNotAtOnce)
{
    int& destroyed = m_destroyed;
    Object* const object = AddToScene("Crate");
    auto* const oldModel = new LoggingComponent(m_ticks, "old", 150, ComponentTypes::Model, &destroyed);
    object->SetModelComponent(oldModel);
    object->SetModelComponent(new LoggingComponent(m_ticks, "new", 150, ComponentTypes::Model, &destroyed), true);
    EXPECT_EQ(destroyed, 0);
    EXPECT_TRUE(oldModel->IsShuttingDown());
    m_scene.Update(false);
    EXPECT_EQ(destroyed, 1);
}

TEST_F(SceneManagerTest, ChangesOfAnObjectDestroyedInTheSameFrameAreDroppedWithIt)
{
    Object* const stays = AddToScene("Stays");
    Object* doomed = AddToScene("Doomed");
    auto* const staying = new LoggingComponent(m_ticks, "s", 150);
    auto* const dooming = new LoggingComponent(m_ticks, "d", 150);
    stays->AddComponent(staying);
    doomed->AddComponent(dooming);
    m_scene.ProcessPendingChanges();
    m_scene.appliedChanges.clear();

    // Both objects stop ticking (a flag change each); then one is destroyed and flushed before the changes
    // are applied.
    staying->ticking = false;
    staying->UpdateOwnerTickState();
    dooming->ticking = false;
    dooming->UpdateOwnerTickState();
    EXPECT_EQ(m_scene.GetPendingChangeCount(), 2u);
    m_scene.DestroyObject(doomed);
    m_scene.Flush(false);
    EXPECT_EQ(m_scene.GetPendingChangeCount(), 1u);
    m_scene.ProcessPendingChanges();
    EXPECT_EQ(m_scene.appliedChanges, (Log{"flags Stays 4->0"}));

    // Queued, then destroyed: the change is not applied to an object on its way out.
    m_scene.appliedChanges.clear();
    Object* also = stays;
    staying->ticking = true;
    staying->UpdateOwnerTickState();
    m_scene.DestroyObject(also);
    m_scene.Update(false);
    EXPECT_TRUE(m_scene.appliedChanges.empty());
    EXPECT_EQ(m_scene.GetPendingChangeCount(), 0u);
}

TEST_F(SceneManagerTest, KindChangesAreReportedOnlyForObjectsInTheScene)
{
    Object* const pending = m_scene.CreateObject(String("Pending"));
    pending->AddComponent(new LoggingComponent(m_ticks, "p", 150, ComponentTypes::Lifetime));
    EXPECT_EQ(m_scene.GetPendingChangeCount(), 0u);
    m_scene.Update(false);
    pending->AddComponent(new LoggingComponent(m_ticks, "q", 150, ComponentTypes::Event));
    m_scene.ProcessPendingChanges();
    const std::uint32_t before = 1u << ComponentTypes::Lifetime;
    const std::uint32_t after = before | (1u << ComponentTypes::Event);
    EXPECT_EQ(m_scene.appliedChanges,
              (Log{"kinds Pending " + std::to_string(before) + "->" + std::to_string(after)}));
}

TEST_F(SceneManagerTest, PrototypesAreMadeOnceAndCopiedWithTheirComponents)
{
    const HString type("Crate");
    Object* const prototype = m_scene.CreatePrototype(type);
    ASSERT_NE(prototype, nullptr);
    EXPECT_EQ(prototype->GetFlags() & (Object::FlagNew | Object::FlagNotListed),
              Object::FlagNew | Object::FlagNotListed);
    EXPECT_EQ(m_scene.CreatePrototype(type), nullptr);
    EXPECT_EQ(m_scene.CreateObjectFromPrototype(HString("NoSuchType"), String("X")), nullptr);

    prototype->SetObjectType(ObjectType_Pickup);
    prototype->SetPosition(Vector3D(1.0f, 2.0f, 3.0f));
    prototype->SetBounds(AABB{{-1.0f, -1.0f, -1.0f}, {1.0f, 1.0f, 1.0f}});
    prototype->SetAlwaysDrawn(true);
    prototype->SetInView(true);
    prototype->AddComponent(new LoggingComponent(m_ticks, "spin", 150));

    Object* const copy = m_scene.CreateObjectFromPrototype(type, String("Room.Crate1"));
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->GetName(), String("Room.Crate1"));
    EXPECT_EQ(copy->GetObjectType(), ObjectType_Pickup);
    EXPECT_EQ(copy->GetPosition().y, 2.0f);
    EXPECT_EQ(copy->GetBounds().max.x, 1.0f);
    EXPECT_TRUE(copy->IsAlwaysDrawn());
    EXPECT_FALSE(copy->IsInView());
    EXPECT_FALSE(copy->IsNotListed());
    EXPECT_EQ(copy->GetAttachmentCount(), 1u);

    // The prototype never enters the scene; the copy ticks.
    RunFrame();
    EXPECT_EQ(m_ticks, (Log{"tick spin'", "post spin'"}));
    EXPECT_EQ(m_scene.log, (Log{"add Room.Crate1"}));

    // A destroyed prototype leaves its type free for a new one.
    Object* doomed = prototype;
    m_scene.DestroyObject(doomed);
    m_scene.Update(false);
    EXPECT_EQ(m_scene.CreateObjectFromPrototype(type, String("Late")), nullptr);
    EXPECT_NE(m_scene.CreatePrototype(type), nullptr);
}

TEST_F(SceneManagerTest, ClearSceneDeletesObjectsPrototypesAndCurves)
{
    int& destroyed = m_destroyed;
    AddToScene("A")->AddComponent(new LoggingComponent(m_ticks, "a", 150, ComponentTypes::Unknown, &destroyed));
    m_scene.CreateObject(String("B"))->AddComponent(
        new LoggingComponent(m_ticks, "b", 150, ComponentTypes::Unknown, &destroyed));
    m_scene.CreatePrototype(HString("P"))
        ->AddComponent(new LoggingComponent(m_ticks, "p", 150, ComponentTypes::Unknown, &destroyed));
    m_scene.AddCurve(new NurbsCurve());
    const std::uint32_t liveBefore = Object::GetLiveObjectCount();

    m_scene.ClearScene();
    EXPECT_EQ(destroyed, 3);
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore - 3);
    EXPECT_EQ(m_scene.GetCurveCount(), 0u);
    EXPECT_EQ(m_scene.GetObjectCount(), 0u);
    EXPECT_EQ(m_scene.log.back(), "clear");
    EXPECT_NE(m_scene.CreatePrototype(HString("P")), nullptr);
}

TEST_F(SceneManagerTest, DeletingTheManagerDeletesWhatItStillOwns)
{
    int& destroyed = m_destroyed;
    const std::uint32_t liveBefore = Object::GetLiveObjectCount();
    {
        RecordingSceneManager scene;
        Object* const inScene = scene.CreateObject(String("In"));
        scene.Update(false);
        inScene->AddComponent(new LoggingComponent(m_ticks, "i", 150, ComponentTypes::Unknown, &destroyed));
        scene.CreateObject(String("Pending"));
        Object* queued = scene.CreateObject(String("Queued"));
        scene.DestroyObject(queued);
        scene.CreatePrototype(HString("P"));
    }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(Object::GetLiveObjectCount(), liveBefore);
}

TEST_F(SceneManagerTest, FindsObjectsAndCurvesByDottedPath)
{
    Object* const door = AddToScene("level1.room2.Door");
    EXPECT_EQ(m_scene.FindObjectByPath(String("Door"), String("level1.room2")), door);
    EXPECT_EQ(m_scene.FindObjectByPath(String("level1.room2.Door"), String()), door);
    EXPECT_EQ(m_scene.FindObjectByPath(String("Door"), String("level1")), nullptr);

    const char* const curveNames[] = {"level1.room2.Camera", "level1.Camera", "Camera", "level1.room2.Other"};
    NurbsCurve* curves[4];
    for (int i = 0; i < 4; ++i) {
        curves[i] = new NurbsCurve();
        curves[i]->SetName(String(curveNames[i]));
    }
    // Added in reverse, so the search order is by context, not by list position.
    for (int i = 3; i >= 0; --i)
        m_scene.AddCurve(curves[i]);

    struct Case {
        const char* name;
        const char* context;
        bool searchParents;
        NurbsCurve* expected;
    };
    const Case cases[] = {
        {"Camera", "level1.room2", true, curves[0]},
        {"Camera", "level1.room9", true, curves[1]},
        {"Camera", "level2.room2", true, curves[2]},
        {"Camera", "level1.room9", false, nullptr},
        {"Camera", "", false, curves[2]},
        {"Other", "level1.room2.sub", true, curves[3]},
        {"Missing", "level1.room2", true, nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_scene.FindCurve(String(c.name), String(c.context), c.searchParents), c.expected)
            << c.name << " in " << c.context;
}

} // namespace
} // namespace Kestrum::WorldTest

namespace Kestrum::WorldTest {
namespace {

class SortingSceneManager : public BasicSceneManager {
public:
    using SceneManager::SortTickList;
};

TEST(TickListSortTest, SortsStablyWithFewOrManyDistinctPriorities)
{
    for (const std::int32_t distinct : {1, 5, 32, 33, 200}) {
        std::vector<LoggingComponent*> owners;
        Log unused;
        SceneManager::TickList list;
        std::uint32_t seed = 12345;
        for (std::int32_t i = 0; i < 600; ++i) {
            seed = seed * 1103515245u + 12345u;
            const std::int32_t priority = std::int32_t((seed >> 16) % std::uint32_t(distinct)) * 7 - 40;
            owners.push_back(new LoggingComponent(unused, std::to_string(i), priority));
            list.PushBack({owners.back(), priority});
        }
        SceneManager::TickList scratch;
        SortingSceneManager::SortTickList(list, scratch);
        ASSERT_EQ(list.GetSize(), 600u);
        for (std::uint32_t i = 1; i < list.GetSize(); ++i) {
            ASSERT_LE(list[i - 1].priority, list[i].priority) << distinct;
            // Equal priorities keep the order they were gathered in.
            if (list[i - 1].priority == list[i].priority) {
                ASSERT_LT(std::stoi(list[i - 1].component->GetName().CStr()),
                          std::stoi(list[i].component->GetName().CStr()));
            }
        }
        for (LoggingComponent* const owner : owners)
            delete owner;
    }
}

// SetObjectFlags ORs bits into the flag word and keeps the others, atomically: two threads setting
// different bits at once both leave theirs.
TEST_F(SceneManagerTest, SetObjectFlagsOrsBitsIntoTheFlagWord)
{
    Object* const object = m_scene.CreateObject(String("Flagged"));
    const std::int32_t before = object->GetFlags();
    ASSERT_TRUE(object->HasFlag(Object::FlagNew));
    SceneManager::SetObjectFlags(*object, Object::FlagInView | Object::FlagRelevant);
    EXPECT_EQ(object->GetFlags(), before | Object::FlagInView | Object::FlagRelevant);
    SceneManager::SetObjectFlags(*object, 0);
    EXPECT_EQ(object->GetFlags(), before | Object::FlagInView | Object::FlagRelevant);

    Object* const shared = m_scene.CreateObject(String("Shared"));
    const std::int32_t start = shared->GetFlags();
    constexpr std::int32_t High = 0x10000;
    std::thread other([shared] {
        for (int bit = 0; bit < 8; ++bit)
            SceneManager::SetObjectFlags(*shared, High << (2 * bit));
    });
    for (int bit = 0; bit < 8; ++bit)
        SceneManager::SetObjectFlags(*shared, High << (2 * bit + 1));
    other.join();
    EXPECT_EQ(static_cast<std::uint32_t>(shared->GetFlags()), static_cast<std::uint32_t>(start) | 0xFFFF0000u);
}

} // namespace
} // namespace Kestrum::WorldTest
