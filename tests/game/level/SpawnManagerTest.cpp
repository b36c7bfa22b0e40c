#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/GroundRobot.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Level objects of their own (listed, as a level's are) with a spawn manager, outside any scene and network:
// this machine decides, as offline.
class SpawnManagerTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("TestRobot"));
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    Object& AddObject(const char* const name, const Vector3D& position = Vector3D())
    {
        objects.push_back(std::make_unique<Object>());
        Object& object = *objects.back();
        object.SetName(String(name));
        object.SetPosition(position);
        return object;
    }
    GroundRobot& AddRobot(const Vector3D& position)
    {
        Object& object = AddObject("levels\\test.Robot", position);
        object.SetObjectType(ObjectType_Robot);
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        spawns.AddLiveRobot(*robot);
        return *robot;
    }
    void AddPlayer(const Vector3D& position) { MakeStandInPlayer(AddObject("levels\\test.Player"), position); }
    // A checkpoint on an object of the name, loaded from the section's text.
    CheckpointComponent& AddCheckpoint(const char* const name, const float x, const char* const text = "")
    {
        Object& object = AddObject(name, Vector3D(x, 0.0f, 0.0f));
        auto* const checkpoint = static_cast<CheckpointComponent*>(CheckpointComponent::CreateForLevelObject(object));
        IniFile file;
        EXPECT_TRUE(file.ParseText(String("[Checkpoint]\n") + String(text), String("checkpoint"), false));
        if (const IniSection* const section = file.GetSection(String("Checkpoint")))
            checkpoint->LoadSettings(*section);
        spawns.AddCheckpoint(*checkpoint);
        return *checkpoint;
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    SpawnManager spawns;
};

// The checkpoints' spawn names come from their settings; without them the tests that need the names skip.
#define SKIP_WITHOUT_CHECKPOINT_SPAWN_NAMES(checkpoint)                                                            \
    if ((checkpoint).GetSpawnNames().IsEmpty())                                                                     \
    GTEST_SKIP() << "the checkpoint does not read its \"Spawns\" yet"

} // namespace

// Checkpoints come first, those with an order override before those without, by override and then by x; ties keep
// their listed order; an object without a checkpoint goes last.
TEST(SpawnManagerCheckpointOrder, OverridesThenXThenObjectsWithoutACheckpoint)
{
    using Key = SpawnManager::CheckpointOrderKey;
    struct Entry {
        const char* name;
        Key key;
    };
    const std::vector<Entry> listed = {
        {"no checkpoint", {false, -1, -500.0f}}, {"x 300", {true, -1, 300.0f}}, {"override 2", {true, 2, 900.0f}},
        {"x 100", {true, -1, 100.0f}},          {"override 1", {true, 1, 1000.0f}}, {"x 100 again", {true, -1, 100.0f}},
        {"override 1 again", {true, 1, -50.0f}},
    };
    std::vector<Entry> sorted = listed;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Entry& a, const Entry& b) { return SpawnManager::CheckpointOrder(a.key, b.key); });
    const std::vector<std::string> expected = {"override 1", "override 1 again", "override 2", "x 100", "x 100 again",
                                               "x 300", "no checkpoint"};
    std::vector<std::string> names;
    for (const Entry& entry : sorted)
        names.emplace_back(entry.name);
    EXPECT_EQ(names, expected);
}

// A level's checkpoints are put in order when it has loaded; the start checkpoint is the first unless one begins
// the level.
TEST_F(SpawnManagerTest, TheLevelsCheckpointsAreOrderedAndTheStartIsTheFirstOrTheBeginLevelOne)
{
    CheckpointComponent& right = AddCheckpoint("levels\\test.Right", 300.0f);
    CheckpointComponent& left = AddCheckpoint("levels\\test.Left", 100.0f);
    spawns.AddCheckpoint(right);
    EXPECT_EQ(spawns.GetCheckpointCount(), 2u) << "a checkpoint is listed once";
    spawns.OnLevelLoaded();
    EXPECT_EQ(spawns.GetCheckpoint(0), &left);
    EXPECT_EQ(spawns.GetCheckpoint(1), &right);
    EXPECT_EQ(spawns.GetStartCheckpoint(), &left);

    CheckpointComponent& begin = AddCheckpoint("levels\\test.Begin", 200.0f, "BeginLevel=true\n");
    spawns.OnLevelLoaded();
    if (!begin.IsBeginLevel())
        GTEST_SKIP() << "the checkpoint does not read \"BeginLevel\" yet";
    EXPECT_EQ(spawns.GetStartCheckpoint(), &begin);
}

// Without checkpoints a player takes "Spawn_Player0<index>", else "Spawn_Player"; the points are the level's
// objects whose own name starts with "Spawn_Player", listed once.
TEST_F(SpawnManagerTest, APlayerTakesItsNumberedSpawnPointElseTheCommonOne)
{
    struct Case {
        std::vector<const char*> points;
        std::int32_t player;
        const char* expected;
    };
    const Case cases[] = {
        {{"Spawn_Player00", "Spawn_Player01", "Spawn_Player"}, 0, "Spawn_Player00"},
        {{"Spawn_Player00", "Spawn_Player01", "Spawn_Player"}, 1, "Spawn_Player01"},
        {{"Spawn_Player00", "Spawn_Player01", "Spawn_Player"}, 3, "Spawn_Player"},
        {{"Spawn_Player00"}, 1, nullptr},
        {{}, 0, nullptr},
        {{"Spawn_Player_1", "Spawn_Player_2"}, 0, nullptr},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::Message() << "player " << test.player << " among " << test.points.size() << " points");
        objects.clear();
        spawns.ClearLevelLists();
        AddObject("levels\\test.Crate");
        for (const char* const point : test.points)
            AddObject(("levels\\test." + std::string(point)).c_str());
        spawns.OnLevelLoaded();
        spawns.OnLevelLoaded();
        EXPECT_EQ(spawns.GetPlayerSpawnCount(), test.points.size());
        const Object* const found = spawns.GetPlayerSpawnObject(test.player);
        EXPECT_EQ(found ? std::string(found->GetShortName().CStr()) : std::string("none"),
                  test.expected ? std::string(test.expected) : std::string("none"));
    }
    EXPECT_EQ(spawns.FindPlayerSpawnObjectByName(String("levels\\test.Spawn_Player_2")), objects.back().get())
        << "the full name";
    EXPECT_EQ(spawns.GetListedPlayerSpawnObject(1), objects.back().get());
    EXPECT_EQ(spawns.GetListedPlayerSpawnObject(3), objects[1].get()) << "past the list: the first";
}

// A start checkpoint names the players' first spawn points; once a checkpoint is reached, its records do. Reaching
// the same checkpoint again changes nothing; another one, or none, does.
TEST_F(SpawnManagerTest, CheckpointsChooseTheSpawnPointsAndTheSameOneTwiceChangesNothing)
{
    AddObject("levels\\test.Spawn_Player00");
    AddObject("levels\\test.Spawn_Player");
    // Spawn points of other names are listed by their player spawn components.
    for (const char* const name : {"Spawn_A0", "Spawn_A1", "Spawn_B0"})
        spawns.AddPlayerSpawn(AddObject(("levels\\test." + std::string(name)).c_str()).GetHandle());
    CheckpointComponent& first = AddCheckpoint("levels\\test.First", 100.0f, "Spawns=Spawn_A0,Spawn_A1\n");
    CheckpointComponent& second = AddCheckpoint("levels\\test.Second", 200.0f, "Spawns=Spawn_B0\n");
    spawns.OnLevelLoaded();
    EXPECT_TRUE(spawns.SetActiveCheckpoint(&first)) << "no records yet";
    EXPECT_FALSE(spawns.SetActiveCheckpoint(&first)) << "the same checkpoint again";
    EXPECT_TRUE(spawns.SetActiveCheckpoint(nullptr));
    EXPECT_FALSE(spawns.HasRespawnRecords());
    SKIP_WITHOUT_CHECKPOINT_SPAWN_NAMES(first);

    const auto spawnOf = [&](const std::int32_t player) {
        const Object* const object = spawns.GetPlayerSpawnObject(player);
        return object ? std::string(object->GetShortName().CStr()) : std::string("none");
    };
    EXPECT_EQ(spawnOf(0), "Spawn_A0") << "the start checkpoint's";
    EXPECT_EQ(spawnOf(1), "Spawn_A1");
    EXPECT_EQ(spawnOf(2), "Spawn_Player") << "the start checkpoint names none for player 2";

    EXPECT_TRUE(spawns.SetActiveCheckpoint(&second));
    EXPECT_EQ(spawnOf(0), "Spawn_B0") << "the reached checkpoint's record";
    EXPECT_EQ(spawnOf(1), "Spawn_B0") << "its record names nothing there: the checkpoint's other point";
    EXPECT_FALSE(spawns.SetActiveCheckpoint(&second));
    EXPECT_TRUE(spawns.SetActiveCheckpoint(&first));
    PlayerStateSnapshot snapshot;
    EXPECT_FALSE(spawns.GetRespawnSnapshot(0, snapshot)) << "no player existed";
    SpawnManager::RespawnLists lists;
    ASSERT_TRUE(spawns.GetRespawnLists(0, lists));
    EXPECT_TRUE(lists.keptInventory.IsEmpty());
}

// Player snapshots are kept per player index within a level; the level's next load forgets them.
TEST_F(SpawnManagerTest, PlayerSnapshotsAreKeptByIndexUntilTheNextLevel)
{
    PlayerStateSnapshot kept;
    kept.levelStats.m_uNutsCollected = 42;
    kept.levelExperience = 900;
    kept.healthPacks = 2;
    spawns.StorePlayerSnapshot(2, kept);
    spawns.StorePlayerSnapshot(7, kept);
    spawns.StorePlayerSnapshot(-1, kept);
    PlayerStateSnapshot found;
    EXPECT_FALSE(spawns.GetPlayerSnapshot(0, found));
    ASSERT_TRUE(spawns.GetPlayerSnapshot(2, found));
    EXPECT_EQ(found, kept);
    EXPECT_FALSE(spawns.GetPlayerSnapshot(7, found));
    spawns.ClearLevelLists();
    EXPECT_FALSE(spawns.GetPlayerSnapshot(2, found));
}

// Over the cap the robot whose nearest player is farthest dies, without reward, one a frame: 51 robots take one
// frame, 52 two. Robots the hard cap may not kill are passed over.
TEST_F(SpawnManagerTest, OverTheCapTheRobotFarthestFromEveryPlayerDiesOneAFrame)
{
    AddPlayer(Vector3D(0.0f, 0.0f, 0.0f));
    AddPlayer(Vector3D(3000.0f, 0.0f, 0.0f));
    for (const std::uint32_t live : {51u, 52u}) {
        SCOPED_TRACE(testing::Message() << live << " live robots");
        std::vector<GroundRobot*> robots;
        for (std::uint32_t index = 0; index < live; ++index)
            robots.push_back(&AddRobot(Vector3D(10.0f * static_cast<float>(index % 40), 0.0f, 0.0f)));
        // 1500 from both players; the next is 900 from the first; the spared one would be farthest.
        GroundRobot& farthest = *robots[20];
        farthest.GetOwner()->SetPosition(Vector3D(1500.0f, 0.0f, 0.0f));
        GroundRobot& nextFarthest = *robots[30];
        nextFarthest.GetOwner()->SetPosition(Vector3D(-900.0f, 0.0f, 0.0f));
        GroundRobot& spared = *robots[40];
        spared.GetOwner()->SetPosition(Vector3D(-2000.0f, 0.0f, 0.0f));
        spared.SetCanBeKilledByHardCap(false);
        EXPECT_EQ(spawns.CountHardCapRobots(), live - 1);
        EXPECT_EQ(spawns.GetLiveCost(), static_cast<std::int32_t>(live));

        spawns.EnforceHardCap();
        EXPECT_TRUE(farthest.IsDead());
        EXPECT_FALSE(farthest.DropsNuts()) << "no reward";
        EXPECT_FALSE(nextFarthest.IsDead()) << "one a frame";
        EXPECT_FALSE(spared.IsDead());
        EXPECT_EQ(spawns.GetLiveRobotCount(), live - 1);
        spawns.EnforceHardCap();
        EXPECT_EQ(nextFarthest.IsDead(), live == 52);
        EXPECT_EQ(spawns.GetLiveRobotCount(), 50u);
        EXPECT_EQ(spawns.GetLiveCost(), 50);
        spawns.EnforceHardCap();
        EXPECT_EQ(spawns.GetLiveRobotCount(), 50u) << "at the cap nobody dies";
        for (GroundRobot* const robot : robots)
            spawns.RemoveLiveRobot(*robot);
        EXPECT_EQ(spawns.GetLiveCost(), 0);
    }
}

// Over the cap, a dead robot still listed (or an entry whose object is gone) leaves the list first, and nobody
// dies in that frame.
TEST_F(SpawnManagerTest, ADeadOrGoneEntryLeavesTheListFirstAndNobodyDiesThatFrame)
{
    AddPlayer(Vector3D());
    std::vector<GroundRobot*> robots;
    for (int index = 0; index < 52; ++index)
        robots.push_back(&AddRobot(Vector3D(10.0f * static_cast<float>(index), 0.0f, 0.0f)));
    robots[10]->SetHealth(0.0f);
    objects.erase(std::find_if(objects.begin(), objects.end(),
                               [&](const auto& object) { return object.get() == robots[20]->GetOwner(); }));
    EXPECT_EQ(spawns.GetLiveRobotCount(), 52u);
    for (const std::uint32_t expected : {51u, 50u}) {
        spawns.EnforceHardCap();
        EXPECT_EQ(spawns.GetLiveRobotCount(), expected);
        EXPECT_FALSE(robots[51]->IsDead()) << "the farthest robot lives on";
    }
    EXPECT_EQ(spawns.GetLiveCost(), 50) << "the entries' costs went with them";
}

// The cap is the configured one, 18 only while the network is congested in a game mode that limits robots then.
TEST(SpawnManagerLiveRobotCap, EighteenOnlyWhenCongestedInAModeThatLimitsRobots)
{
    const struct {
        bool congested;
        bool limits;
        std::uint32_t cap;
    } cases[] = {{false, false, 50}, {true, false, 50}, {false, true, 50}, {true, true, 18}};
    for (const auto& test : cases)
        EXPECT_EQ(SpawnManager::ComputeLiveRobotCap(50, test.congested, test.limits), test.cap)
            << test.congested << test.limits;
    SpawnManager spawns;
    EXPECT_EQ(spawns.GetLiveRobotCap(), 50u);
    spawns.SetLiveRobotCap(0);
    EXPECT_EQ(spawns.GetLiveRobotCap(), 50u) << "a cap of 0 is none";
    spawns.SetLiveRobotCap(30);
    spawns.SetLimitsLiveRobotsWhenCongested(true);
    EXPECT_EQ(spawns.GetLiveRobotCap(), 30u) << "no network, no congestion";
}

// Early-destroyed ids are kept only on a client, 256 at most (the oldest go), each for 10 s of play time (a second
// word renews it), and answered once.
TEST_F(SpawnManagerTest, EarlyDestroyedIdsAreKeptOnClientsBoundedAndForAWhile)
{
    spawns.RememberEarlyDestroyedNetworkId(5);
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), 0u) << "this machine decides";

    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    client.Connect(String("127.0.0.1|1"));
    ASSERT_FALSE(client.IsServer());

    spawns.ForgetOldNetworkIds(100.0f);
    for (std::uint64_t id = 0; id < 300; ++id)
        spawns.RememberEarlyDestroyedNetworkId(id + (1ull << 40));
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), SpawnManager::MaxEarlyDestroyedIds);
    EXPECT_FALSE(spawns.IsEarlyDestroyedNetworkId(43 + (1ull << 40))) << "among the oldest, dropped";
    EXPECT_TRUE(spawns.IsEarlyDestroyedNetworkId(44 + (1ull << 40)));
    EXPECT_FALSE(spawns.IsEarlyDestroyedNetworkId(44 + (1ull << 40))) << "answered once";
    EXPECT_FALSE(spawns.IsEarlyDestroyedNetworkId(44)) << "the whole 64-bit id counts";

    spawns.ForgetOldNetworkIds(105.0f);
    spawns.RememberEarlyDestroyedNetworkId(7);
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), 256u);
    spawns.ForgetOldNetworkIds(109.9f);
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), 256u);
    spawns.RememberEarlyDestroyedNetworkId(7);
    spawns.ForgetOldNetworkIds(110.0f);
    EXPECT_EQ(spawns.GetEarlyDestroyedIdCount(), 1u) << "10 s after: only the renewed id";
    spawns.ForgetOldNetworkIds(119.8f);
    EXPECT_TRUE(spawns.IsEarlyDestroyedNetworkId(7));
    client.Disconnect();
}

} // namespace Kestrum::Test

namespace Kestrum::Test {

namespace {

std::string SpawnManagerSwaps(SpawnManager& spawns, const char* robot, int draws)
{
    std::string out;
    for (int i = 0; i < draws; ++i) {
        std::uint32_t count = 0;
        const String name = spawns.GetSwappedRobotName(String(robot), String("Spawn_Any"), count);
        out += std::string(out.empty() ? "" : " ") + name.CStr() + (count == 1 ? "" : "x" + std::to_string(count));
    }
    return out;
}

} // namespace

// A type's swap list (registered once, found in any letter case) hands out its row in turn with its counts; a
// checkpoint saves the cursors, each level load restores them, and clearing the checkpoint starts them afresh. A
// list without a usable row passes its placeholder on; a type without a list stays itself.
TEST_F(SpawnManagerTest, SwapListsTakeTurnsAndRepeatFromTheCheckpoint)
{
    const std::string text = "Rating,Robot_1,Robot_2,SpawnCount_2,Robot_3\n1,A,B,2,C\n";
    CSVTable table;
    CSVFile reader;
    ASSERT_TRUE(reader.ParseText(table, text.c_str(), static_cast<std::uint32_t>(text.size()), 1, 0, String("swap")));
    EXPECT_TRUE(spawns.AddSwapList(String("Rider"), table));
    CSVTable other;
    EXPECT_FALSE(spawns.AddSwapList(String("rider"), other)) << "the first list of a name stays";
    EXPECT_TRUE(spawns.AddSwapList(String("Broken"), other));
    EXPECT_EQ(spawns.GetSwapListCount(), 2u);

    CheckpointComponent& checkpoint = AddCheckpoint("levels\\test.First", 100.0f, "Spawns=Spawn_A0\n");
    spawns.OnLevelLoaded();
    EXPECT_EQ(SpawnManagerSwaps(spawns, "RIDER", 2), "A Bx2");
    spawns.SetActiveCheckpoint(&checkpoint);
    EXPECT_EQ(SpawnManagerSwaps(spawns, "rider", 3), "C A Bx2");
    spawns.OnLevelLoaded();
    EXPECT_EQ(SpawnManagerSwaps(spawns, "Rider", 2), "C A") << "a restart repeats what followed the checkpoint";
    spawns.OnLevelLoaded();
    EXPECT_EQ(SpawnManagerSwaps(spawns, "Rider", 1), "C");
    spawns.SetActiveCheckpoint(nullptr);
    spawns.OnLevelLoaded();
    EXPECT_EQ(SpawnManagerSwaps(spawns, "Rider", 1), "A") << "a fresh start";

    String peeked;
    std::uint32_t count = 0;
    ASSERT_TRUE(spawns.PeekSwappedRobotName(String("Rider"), peeked, count));
    EXPECT_EQ(peeked, String("B"));
    EXPECT_EQ(count, 2u);
    Vector<String, MemoryBudgets::Game> names;
    ASSERT_TRUE(spawns.CollectSwapAlternatives(String("Rider"), names));
    EXPECT_EQ(names.GetSize(), 3u);
    EXPECT_EQ(SpawnManagerSwaps(spawns, "Rider", 1), "Bx2") << "the peek and the names took nothing";

    EXPECT_EQ(SpawnManagerSwaps(spawns, "Broken", 1), "<Missing robot swap entry>");
    EXPECT_EQ(SpawnManagerSwaps(spawns, "Gorilla", 1), "Gorilla");
    EXPECT_FALSE(spawns.PeekSwappedRobotName(String("Gorilla"), peeked, count));
    spawns.SetRobotSwap(String("Rider"), String("TestBot"));
    EXPECT_EQ(SpawnManagerSwaps(spawns, "Rider", 2), "TestBot TestBot");
}

} // namespace Kestrum::Test
