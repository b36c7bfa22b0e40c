#include "core/files/FilePath.h"
#include "core/objects/Object.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "tests/game/level/SpawnTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the boss level, whose room holds the scripted spawner
// "Spawn_RoomBossWave_1" at x 5000 (the players start at the origin, out of every robot's reach). The tests hand
// the spawn manager schedules of their own and run the game's frames.
class SpawnScheduleTest : public SpawnSampleGameTest {
protected:
    SpawnScheduleTest() : SpawnSampleGameTest("spawn-schedule", "mission Adventure3 5\n") {}

    FilePath AddSchedule(const char* name, const std::string& rows)
    {
        return AddScheduleText(name, "Row,RobotType,SpawnTime,SpawnerName,Comment\n" + rows);
    }
};

// Two rows of one spawner at one time spawn in the order of their rows, one a frame, once the spawner's clock
// passes their time; rows without a type, a time or a spawner are left out. The schedule is done once every row
// has spawned and its robots are dead.
TEST_F(SpawnScheduleTest, RowsSpawnInRowOrderOneAFrameAndTheScheduleIsDoneWhenTheirRobotsAreDead)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    ASSERT_NE(spawner, nullptr);
    ASSERT_EQ(spawner->GetType(), SpawnComponent::SpawnType::Scripted);
    const FilePath file = AddSchedule("RoomBoss\\TwoAtOnce.csv", "2,TestBot,0.5,Spawn_RoomBossWave_1,\n"
                                                                 "1,Turret,0.5,Spawn_RoomBossWave_1,\n"
                                                                 "3,TestBot,,Spawn_RoomBossWave_1,no time\n"
                                                                 "4,,0.5,Spawn_RoomBossWave_1,no type\n"
                                                                 "5,TestBot,0.5,,no spawner\n"
                                                                 "2001,TestBot,0.5,Spawn_RoomBossWave_1,never read\n");
    ASSERT_TRUE(GetSpawns().HasSchedule(file));
    EXPECT_TRUE(GetSpawns().IsCurrentScheduleDone()) << "no schedule is current";
    RunFrames(30);
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 0u) << "nothing is handed out before the start";

    testing::internal::CaptureStderr();
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), file);
    EXPECT_TRUE(GetSpawns().GetCurrentSchedule() == file);
    EXPECT_EQ(spawner->GetScheduledSpawnCount(), 2u);
    EXPECT_FALSE(GetSpawns().IsCurrentScheduleDone());
    const float startClock = spawner->GetScriptedClock();
    ASSERT_TRUE(RunFramesUntil(60, [&] { return spawner->GetSpawnedCount() > 0; }));
    EXPECT_GE(spawner->GetScriptedClock() - startClock, 0.5f - 1e-4f);
    EXPECT_EQ(spawner->GetSpawnedCount(), 1) << "one a frame";
    RunFrames(1);
    EXPECT_EQ(spawner->GetSpawnedCount(), 2);
    RunFrames(5);
    EXPECT_EQ(spawner->GetSpawnedCount(), 2);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::size_t turret = log.find("Robots: \"Turret\" spawned by \"levels\\sample\\bosstest.Spawn_RoomBossWave_1\"");
    const std::size_t testBot = log.find("Robots: \"TestBot\" spawned by \"levels\\sample\\bosstest.Spawn_RoomBossWave_1\"");
    ASSERT_NE(turret, std::string::npos) << log;
    ASSERT_NE(testBot, std::string::npos) << log;
    EXPECT_LT(turret, testBot) << "row 1 before row 2";

    EXPECT_FALSE(GetSpawns().IsCurrentScheduleDone()) << "its robots live";
    KillSpawnedRobots(*spawner);
    EXPECT_TRUE(GetSpawns().IsCurrentScheduleDone());
    GetSpawns().ClearCurrentSchedule();
    EXPECT_FALSE(GetSpawns().GetCurrentSchedule().IsValid());
}

// Ending the scripted fight disables every spawner, the scripted ones with rows left included, and every living
// robot dies.
TEST_F(SpawnScheduleTest, EndingTheScriptedFightDisablesEverySpawnerAndEndsEveryRobot)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_RoomBossWave_1");
    SpawnComponent* const fatboySpawner = FindSpawner("Spawn_Fatboy_1");
    ASSERT_NE(spawner, nullptr);
    ASSERT_NE(fatboySpawner, nullptr);
    const FilePath file = AddSchedule("RoomBoss\\OneNowOneLater.csv", "1,TestBot,0,Spawn_RoomBossWave_1,\n"
                                                                      "2,TestBot,30,Spawn_RoomBossWave_1,\n");
    GetSpawns().StartSchedule(FindObjectNamed("RoomBoss"), file);
    ASSERT_TRUE(RunFramesUntil(30, [&] { return spawner->GetSpawnedCount() == 1; }));
    auto* const robot = dynamic_cast<Robot*>(spawner->GetSpawnedObject(0)->GetGameComponent());
    ASSERT_NE(robot, nullptr);
    EXPECT_TRUE(spawner->CanStillSpawn());

    GetSpawns().DisableSpawnersAndKillRobots();
    EXPECT_TRUE(robot->IsDead());
    EXPECT_TRUE(spawner->IsDisabled());
    EXPECT_TRUE(fatboySpawner->IsDisabled());
    EXPECT_FALSE(spawner->CanStillSpawn());
    spawner->TickScriptedClock(31.0f);
    RunFrames(3);
    EXPECT_EQ(spawner->GetSpawnedCount(), 1) << "a disabled spawner spawns nothing more";
}

} // namespace
} // namespace Kestrum::Test
