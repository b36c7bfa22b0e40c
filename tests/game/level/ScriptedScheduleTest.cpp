#include "core/files/FilePath.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/ScriptedSpawnSchedule.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "tests/game/level/SpawnTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

bool LoadScheduleText(ScriptedSpawnSchedule& schedule, const char* name, const std::string& text)
{
    return schedule.LoadText(FilePath::CreateConfigFilePath(String(name)), text.c_str(),
                             static_cast<std::uint32_t>(text.size()));
}

std::vector<std::uint32_t> RowsOf(const ScriptedSpawnSchedule& schedule, const char* spawnerName)
{
    std::vector<std::uint32_t> rows;
    if (const ScriptedSpawnSchedule::SpawnerEntries* const spawner = schedule.FindSpawner(String(spawnerName))) {
        for (const ScriptedSpawnSchedule::Entry& entry : spawner->entries)
            rows.push_back(entry.row);
    }
    return rows;
}

std::int32_t GroupCostOf(const ScriptedSpawnSchedule& schedule, std::uint32_t players, const char* group)
{
    std::int32_t cost = -1;
    return schedule.GetGroupCost(players, HString(group), cost) ? cost : -1;
}

// An empty cell takes the kind of the cell before it, so every optional number here is written out.
const char* const ScheduleHeader =
    "Row,RobotType,SpawnTime,Time,SpawnerName,Group,Cost,Relevant_1_Player,Relevant_2_Player,Relevant_3_Player,"
    "Relevant_4_Player\n";

// Rows are read by their keys 1 to 2000 and kept per spawner in order of time, then of row; "Time" stands in for
// a missing "SpawnTime"; costs round half up and never go below 0; each player count sums the costs of the rows
// relevant for it, per group.
TEST(ScriptedSpawnScheduleTest, LoadingOrdersRowsRoundsCostsAndSumsGroupCostsPerPlayerCount)
{
    ScriptedSpawnSchedule schedule;
    ASSERT_TRUE(LoadScheduleText(schedule, "SpawnSchedules\\Loading.csv",
                                 std::string(ScheduleHeader) +
                                     "2,Turret,,7,Left,Wave,2.5,1,1,1,1\n"
                                     "3,TestBot,4,0,Left,Solo,-1,1,1,1,1\n"
                                     "1,TestBot,4,0,Left,Wave,2.4,1,1,0,1\n"
                                     "4,TestBot,1,0,Left\n"
                                     "5,TestBot,0.5,0,Right,Wave,1,1,1,1,0.4\n"
                                     "6,,3,0,Left,Wave,1,1,1,1,1\n"
                                     "7,TestBot,,,Left,Wave,1,1,1,1,1\n"
                                     "8,TestBot,3,0,,Wave,1,1,1,1,1\n"
                                     "2001,TestBot,0,0,Left,Wave,1,1,1,1,1\n"));
    EXPECT_EQ(schedule.GetSpawnerCount(), 2u);
    EXPECT_EQ(schedule.GetEntryCount(), 5u) << "rows without type, time or spawner, and row 2001, are left out";
    EXPECT_EQ(RowsOf(schedule, "Left"), (std::vector<std::uint32_t>{4, 1, 3, 2}));
    EXPECT_EQ(RowsOf(schedule, "Right"), (std::vector<std::uint32_t>{5}));

    const ScriptedSpawnSchedule::SpawnerEntries& left = *schedule.FindSpawner(String("Left"));
    struct Expected {
        std::uint32_t row;
        float time;
        const char* group;
        std::int32_t cost;
        bool relevantForThree;
    };
    const Expected expected[] = {
        {4, 1.0f, "DefaultRobotGroup", 1, true},
        {1, 4.0f, "Wave", 2, false},
        {3, 4.0f, "Solo", 0, true},
        {2, 7.0f, "Wave", 3, true},
    };
    for (std::uint32_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(testing::Message() << "row " << expected[index].row);
        const ScriptedSpawnSchedule::Entry& entry = left.entries[index];
        EXPECT_FLOAT_EQ(entry.time, expected[index].time);
        EXPECT_STREQ(entry.group.CStr(), expected[index].group);
        EXPECT_EQ(entry.cost, expected[index].cost);
        EXPECT_EQ(entry.IsRelevantFor(3), expected[index].relevantForThree);
        EXPECT_TRUE(entry.IsRelevantFor(1));
    }
    EXPECT_FALSE(schedule.FindSpawner(String("Right"))->entries[0].IsRelevantFor(4)) << "0.4 rounds to 0";

    // "Wave": rows 1 (2), 2 (3) and 5 (1), less row 1 for three players and row 5 for four.
    const std::int32_t waveCosts[] = {6, 6, 4, 5};
    for (std::uint32_t players = 1; players <= 4; ++players) {
        EXPECT_EQ(GroupCostOf(schedule, players, "Wave"), waveCosts[players - 1]) << players << " players";
        EXPECT_EQ(GroupCostOf(schedule, players, "Solo"), 0);
        EXPECT_EQ(GroupCostOf(schedule, players, "DefaultRobotGroup"), 1);
    }
    EXPECT_EQ(GroupCostOf(schedule, 2, "Nobody"), -1);
}

// Times must be finite and within 0 to 100000 s, costs finite and at most 100000: other rows are skipped, and
// the file says so once.
TEST(ScriptedSpawnScheduleTest, RowsWithTimesOrCostsOutOfRangeAreSkippedWithOneMessage)
{
    ScriptedSpawnSchedule schedule;
    testing::internal::CaptureStderr();
    ASSERT_TRUE(LoadScheduleText(schedule, "SpawnSchedules\\Ranges.csv",
                                 std::string(ScheduleHeader) +
                                     "1,TestBot,nan,0,Left,Wave,1,1,1,1,1\n"
                                     "2,TestBot,inf,0,Left,Wave,1,1,1,1,1\n"
                                     "3,TestBot,-1,0,Left,Wave,1,1,1,1,1\n"
                                     "4,TestBot,1e30,0,Left,Wave,1,1,1,1,1\n"
                                     "5,TestBot,1,0,Left,Wave,inf,1,1,1,1\n"
                                     "6,TestBot,1,0,Left,Wave,1e12,1,1,1,1\n"
                                     "7,TestBot,1,0,Left,Wave,nan,1,1,1,1\n"
                                     "8,TestBot,2,0,Left,Wave,-1e30,1,1,1,1\n"
                                     "9,TestBot,3,0,Left,Wave,100000,1,1,1,1\n"));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(RowsOf(schedule, "Left"), (std::vector<std::uint32_t>{8, 9}));
    EXPECT_EQ(schedule.FindSpawner(String("Left"))->entries[0].cost, 0);
    EXPECT_EQ(GroupCostOf(schedule, 1, "Wave"), 100000);
    std::size_t messages = 0;
    for (std::size_t at = log.find("skips"); at != std::string::npos; at = log.find("skips", at + 1))
        ++messages;
    EXPECT_EQ(messages, 1u) << log;
    EXPECT_NE(log.find("skips 7 rows from row 1 on"), std::string::npos) << log;
}

// A group other than the default one starts only when the live cost and the whole group's cost fit under
// "MaxScriptedLiveRobotCount"; once started it is current and stays ready whatever the live cost.
TEST(ScriptedSpawnScheduleTest, AGroupStartsOnlyWhenItFitsUnderTheLimitAndThenStaysReady)
{
    ScriptedSpawnSchedule schedule;
    ASSERT_TRUE(LoadScheduleText(schedule, "SpawnSchedules\\Groups.csv",
                                 std::string(ScheduleHeader) +
                                     "1,TestBot,1,0,Left,Pack,1,1,1,1,1\n"
                                     "2,TestBot,1,0,Left,Pack,2,1,1,0,1\n"
                                     "3,TestBot,2,0,Left,Other,5,1,1,1,1\n"));
    const HString pack("Pack");
    struct Case {
        const char* what;
        HString group;
        std::int32_t liveCost;
        std::int32_t limit;
        std::uint32_t players;
        bool ready;
    };
    const Case cases[] = {
        {"4 live + 3 > 6", pack, 4, 6, 1, false},
        {"no limit", pack, 40, 0, 1, true},
        {"a negative limit is none", pack, 40, -1, 1, true},
        {"the default group", HString("DefaultRobotGroup"), 40, 6, 1, true},
        {"a group without rows", HString("Unlisted"), 40, 6, 1, true},
        {"three players count row 1 only", pack, 5, 6, 3, true},
    };
    for (const Case& test : cases) {
        ScriptedSpawnSchedule copy = schedule;
        EXPECT_EQ(copy.CanSpawnGroup(test.group, test.liveCost, test.limit, test.players), test.ready) << test.what;
    }

    EXPECT_FALSE(schedule.CanSpawnGroup(pack, 4, 6, 2));
    EXPECT_STREQ(schedule.GetCurrentGroup().CStr(), "DefaultRobotGroup");
    EXPECT_TRUE(schedule.CanSpawnGroup(pack, 3, 6, 2));
    EXPECT_TRUE(schedule.GetCurrentGroup() == pack);
    EXPECT_TRUE(schedule.CanSpawnGroup(pack, 6, 6, 2)) << "the current group spawns regardless of the limit";
    EXPECT_FALSE(schedule.CanSpawnGroup(HString("Other"), 2, 6, 2));
    EXPECT_TRUE(schedule.CanSpawnGroup(HString("Other"), 1, 6, 2));
    EXPECT_FALSE(schedule.CanSpawnGroup(pack, 4, 6, 2)) << "a group is current until another starts";
}

// The step order (ascending clock, the larger handle first on equal clocks, gone spawners last) and the
// skip over dead time: the next row comes 1.5 s from now when it is further away.
TEST(ScriptedSpawnScheduleTest, SpawnersStepInClockOrderAndDeadTimeIsSkippedToOneAndAHalfSeconds)
{
    SpawnComponent spawners[3];
    using Key = SpawnManager::ScriptedSpawnerKey;
    const Key slow{&spawners[0], 2.0f, 3.0f, 10};
    const Key lowHandle{&spawners[1], 1.0f, 3.0f, 11};
    const Key highHandle{&spawners[2], 1.0f, 3.0f, 12};
    const Key gone{nullptr, 0.0f, -1.0f, 13};
    std::vector<Key> keys{gone, slow, lowHandle, highHandle};
    std::sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) { return SpawnManager::ScriptedSpawnerOrder(a, b); });
    std::vector<std::uint32_t> order;
    for (const Key& key : keys)
        order.push_back(key.handle);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{12, 11, 10, 13}));

    struct Case {
        const char* what;
        std::vector<Key> keys;
        float skip;
    };
    const Case cases[] = {
        {"next row 10 s ahead", {{&spawners[0], 5.0f, 15.0f, 1}}, 8.5f},
        {"the nearest row counts", {{&spawners[0], 0.0f, 10.0f, 1}, {&spawners[1], 2.0f, 6.0f, 2}}, 2.5f},
        {"a row 1.5 s ahead or nearer: no skip", {{&spawners[0], 0.0f, 10.0f, 1}, {&spawners[1], 2.0f, 3.5f, 2}}, 0.0f},
        {"a row already due: no skip", {{&spawners[0], 4.0f, 3.0f, 1}}, 0.0f},
        {"no next row", {{&spawners[0], 0.0f, -1.0f, 1}, {nullptr, 0.0f, 20.0f, 2}}, 0.0f},
        {"a next time of 0 counts for nothing", {{&spawners[0], 0.0f, 0.0f, 1}, {&spawners[1], 0.0f, 4.0f, 2}}, 2.5f},
    };
    for (const Case& test : cases)
        EXPECT_FLOAT_EQ(SpawnManager::ComputeScriptedSkip(test.keys.data(), static_cast<std::uint32_t>(test.keys.size())),
                        test.skip)
            << test.what;
}

// The game on the packed sample content, on the boss level, whose room holds the scripted spawner
// "Spawn_RoomBossWave_1" (the players start far from it). The tests step the spawners' clocks themselves, as the
// game's frame does, without running the scene.
class ScriptedScheduleTest : public SpawnSampleGameTest {
protected:
    ScriptedScheduleTest() : SpawnSampleGameTest("scripted-schedule", "mission Adventure3 5\n") {}

    FilePath AddSchedule(const char* name, const std::string& rows)
    {
        return AddScheduleText(name, std::string(ScheduleHeader) + rows);
    }
    // One frame of the scripted spawners: the spawner's clock, then the manager's step.
    void Step(SpawnComponent& spawner, const float seconds)
    {
        spawner.TickScriptedClock(seconds);
        GetSpawns().StepScriptedSpawners();
    }
    // Every living robot of the level dies.
    static void KillEveryRobot()
    {
        std::vector<Robot*> robots;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && !robot->IsDead())
                robots.push_back(robot);
        }
        for (Robot* const robot : robots)
            Kill(*robot);
    }
    static void Kill(Robot& robot)
    {
        robot.SetHealth(0.0f);
        robot.Died();
    }
};

// With "MaxScriptedLiveRobotCount" 6 and robots of cost 4 alive, a group of cost 3 waits, its spawner's clock
// held at the row's time less the lead time and 0.1 s; once the live cost is 3 the group starts and its rows spawn
// on time, even past the limit, two of the same time one a frame, the lower row first.
TEST_F(ScriptedScheduleTest, AGroupWaitsForRoomUnderTheLimitAndThenSpawnsOnTime)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    SpawnComponent* const filler = FindSpawner("Spawn_Fatboy_1");
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(filler, nullptr);
    KillEveryRobot();
    ASSERT_EQ(GetSpawns().GetLiveCost(), 0);
    Robot* const three = filler->SpawnRobotByName(String("TestBot"), false, 3);
    Robot* const one = filler->SpawnRobotByName(String("TestBot"), false, 1);
    ASSERT_NE(three, nullptr);
    ASSERT_NE(one, nullptr);
    ASSERT_EQ(GetSpawns().GetLiveCost(), 4);
    GetSpawns().SetMaxScriptedLiveRobotCount(6);
    spawner->SetAnimatedSpawnerLeadTime(0.5f);

    const FilePath file = AddSchedule("SpawnSchedules\\Pack.csv", "2,TestBot,3,0,Spawn_RoomBossWave_1,Pack,1,1,1,1,1\n"
                                                                 "1,Turret,3,0,Spawn_RoomBossWave_1,Pack,1,1,1,1,1\n"
                                                                 "3,TestBot,4,0,Spawn_RoomBossWave_1,Pack,1,1,1,1,1\n");
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), file);
    ASSERT_EQ(spawner->GetScheduledSpawnCount(), 3u);
    const float start = spawner->GetScriptedClock();
    EXPECT_FLOAT_EQ(spawner->GetNextScheduledTime(), start + 3.0f);
    for (int frame = 0; frame < 100; ++frame)
        Step(*spawner, 0.1f);
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 3u) << "the group waits";
    EXPECT_NEAR(spawner->GetScriptedClock(), start + 3.0f - 0.5f - 0.1f, 1e-4f);
    EXPECT_FALSE(spawner->IsAnimatedSpawnerOpen());
    EXPECT_FALSE(GetSpawns().IsScheduleFinished());

    testing::internal::CaptureStderr();
    Kill(*one);
    ASSERT_EQ(GetSpawns().GetLiveCost(), 3);
    Step(*spawner, 0.1f);
    EXPECT_NEAR(spawner->GetScriptedClock(), start + 2.5f, 1e-4f);
    EXPECT_TRUE(spawner->IsAnimatedSpawnerOpen()) << "a row is due within the lead time";
    std::vector<float> spawnClocks;
    for (int frame = 0; frame < 30 && spawner->GetScheduledSpawnCount() > 0; ++frame) {
        const std::uint32_t before = spawner->GetScheduledSpawnCount();
        Step(*spawner, 0.1f);
        if (spawner->GetScheduledSpawnCount() < before)
            spawnClocks.push_back(spawner->GetScriptedClock() - start);
        // Past the limit now: the current group goes on regardless.
        if (spawnClocks.size() == 1 && before == 3) {
            ASSERT_NE(filler->SpawnRobotByName(String("TestBot"), false, 5), nullptr);
        }
    }
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_EQ(spawnClocks.size(), 3u) << log;
    // On time: in the first frame whose clock reaches the row's time.
    EXPECT_GE(spawnClocks[0], 3.0f - 1e-4f);
    EXPECT_LT(spawnClocks[0], 3.1f - 1e-4f + 0.05f);
    EXPECT_NEAR(spawnClocks[1], spawnClocks[0] + 0.1f, 1e-4f) << "the second of the same time a frame later";
    EXPECT_GE(spawnClocks[2], 4.0f - 1e-4f);
    EXPECT_LT(spawnClocks[2], 4.1f - 1e-4f + 0.05f);
    EXPECT_EQ(GetSpawns().GetLiveCost(), 11);
    const std::size_t turret = log.find("Spawning: scripted Spawn_RoomBossWave_1 spawned Turret (group Pack)");
    const std::size_t testBot = log.find("Spawning: scripted Spawn_RoomBossWave_1 spawned TestBot (group Pack)");
    ASSERT_NE(turret, std::string::npos) << log;
    ASSERT_NE(testBot, std::string::npos) << log;
    EXPECT_LT(turret, testBot) << "row 1 before row 2";
    EXPECT_FALSE(GetSpawns().IsScheduleFinished()) << "its robots live";
    KillEveryRobot();
    EXPECT_TRUE(GetSpawns().IsScheduleFinished());
    EXPECT_TRUE(GetSpawns().IsCurrentScheduleDone());
}

// When every robot is dead after one spawned, the next row 10 s ahead comes 1.5 s later instead.
TEST_F(ScriptedScheduleTest, WithEveryRobotDeadTheNextRowComesOneAndAHalfSecondsLater)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(spawner, nullptr);
    KillEveryRobot();
    const FilePath file = AddSchedule("SpawnSchedules\\DeadTime.csv", "1,TestBot,0,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n"
                                                                     "2,TestBot,10.5,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n");
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), file);
    const float start = spawner->GetScriptedClock();
    Step(*spawner, 0.5f);
    ASSERT_EQ(spawner->GetScheduledSpawnCount(), 1u);
    ASSERT_TRUE(GetSpawns().HasRobotSpawned());
    ASSERT_GT(GetSpawns().GetLiveCost(), 0);
    Step(*spawner, 0.5f);
    EXPECT_NEAR(spawner->GetScriptedClock() - start, 1.0f, 1e-4f) << "a robot lives: no skip";

    KillEveryRobot();
    ASSERT_EQ(GetSpawns().GetLiveCost(), 0);
    Step(*spawner, 0.5f);
    EXPECT_NEAR(spawner->GetScriptedClock() - start, 9.0f, 1e-4f) << "the wait is cut to 1.5 s";
    int frames = 1;
    while (spawner->GetScheduledSpawnCount() > 0 && frames < 10) {
        Step(*spawner, 0.5f);
        ++frames;
    }
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 0u);
    EXPECT_EQ(frames, 4) << "1.5 s after the robot died, in frames of 0.5 s";
}

// A row naming a spawner the level does not have, or a robot type the settings do not know, is skipped with
// one message for the file; the rest of the schedule runs. Registering a path again changes nothing.
TEST_F(ScriptedScheduleTest, UnknownSpawnersAndRobotTypesAreSkippedWithOneMessagePerFile)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(spawner, nullptr);
    testing::internal::CaptureStderr();
    const FilePath file = AddSchedule("SpawnSchedules\\Unknown.csv", "1,NoSuchBot,0,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n"
                                                                    "2,AlsoNoBot,0,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n"
                                                                    "3,TestBot,0,0,Spawn_Nowhere_1,,1,1,1,1,1\n"
                                                                    "4,TestBot,0,0,Spawn_Nowhere_2,,1,1,1,1,1\n"
                                                                    "5,TestBot,0,0,Spawn_Fatboy_1,,1,1,1,1,1\n"
                                                                    "6,TestBot,0,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n");
    const std::string again = "Row,RobotType,SpawnTime,SpawnerName\n1,TestBot,0,Spawn_RoomBossWave_1\n";
    EXPECT_FALSE(GetSpawns().AddScheduledSpawnsFromText(file, again.c_str(), static_cast<std::uint32_t>(again.size())));
    GetSpawns().AddScheduledSpawns(file);
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), file);
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 1u) << "only row 6";
    GetSpawns().ClearCurrentSchedule();
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), file);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 2u) << "a second start hands the row over again";
    const SpawnManager& spawns = GetSpawns();
    ASSERT_NE(spawns.FindSchedule(file), nullptr);
    EXPECT_EQ(spawns.FindSchedule(file)->GetEntryCount(), 4u) << "the first table stays";
    const auto count = [&log](const char* text) {
        std::size_t found = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("of robot types the settings do not know (first \"NoSuchBot\")"), 1u) << log;
    EXPECT_EQ(count("names 3 spawners that are no scripted spawner here (first \"Spawn_Nowhere_1\")"), 1u) << log;
}

// A start hands a spawner only the rows relevant for the game's player count.
TEST_F(ScriptedScheduleTest, AStartHandsOverOnlyTheRowsOfThePlayerCount)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(spawner, nullptr);
    ScriptedSpawnSchedule schedule;
    ASSERT_TRUE(LoadScheduleText(schedule, "SpawnSchedules\\Players.csv",
                                 std::string(ScheduleHeader) +
                                     "1,TestBot,1,0,Spawn_RoomBossWave_1,,1,1,1,0,1\n"
                                     "2,TestBot,2,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n"));
    schedule.Start(FindObjectNamed("RoomBoss"), 3);
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 1u);
    EXPECT_EQ(schedule.GetStartedSpawnerCount(), 1u);
    EXPECT_FALSE(schedule.IsFinished());
    schedule.Start(FindObjectNamed("RoomBoss"), 4);
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 3u);
}

// A further schedule started while a spawner still holds rows merges its rows by time on the running clock.
TEST_F(ScriptedScheduleTest, AFurtherScheduleMergesItsRowsByTimeOnTheRunningClock)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(spawner, nullptr);
    const FilePath first = AddSchedule("SpawnSchedules\\First.csv", "1,TestBot,20,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n");
    const FilePath second = AddSchedule("SpawnSchedules\\Second.csv", "1,Turret,5,0,Spawn_RoomBossWave_1,,1,1,1,1,1\n");
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), first);
    const float start = spawner->GetScriptedClock();
    Step(*spawner, 2.0f);
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), second);
    ASSERT_EQ(spawner->GetScheduledSpawnCount(), 2u);
    EXPECT_NEAR(spawner->GetNextScheduledTime() - start, 7.0f, 1e-4f) << "5 s after the second start, first";
}

} // namespace
} // namespace Kestrum::Test
