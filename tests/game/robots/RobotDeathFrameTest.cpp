/*
 * Lets robots die in the full game in two ways: shot by a player whose input comes from a script,
 * and lying below the world bounds. The results are read from the captured log, the player's
 * counters and the pickups found among the live objects. The log is compared with the objects, so
 * the amount a robot reports and the nuts it really makes have to agree.
 */
#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/level/NutPickup.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// Each second from 1 to 20 gets one tap held for 0.3 seconds: second 3 adds "3.00 key LeftControl
// 1" and "3.30 key LeftControl 0". The aim is set once, at 0.10, before the first tap.
std::string TapFire()
{
    std::string script = "mission Adventure2 0\n0.10 axis RightX 1\n";
    for (int second = 1; second <= 20; ++second)
        script += std::to_string(second) + ".00 key LeftControl 1\n" + std::to_string(second) + ".30 key LeftControl 0\n";
    return script;
}

// The game on the packed sample content, headless, on the movement test level: the player aims right and taps
// fire at a robot standing in front of it until it dies.
class RobotDeathFrameTest : public SampleGameTest {
protected:
    RobotDeathFrameTest() : SampleGameTest("robot-death-frame", m_script.c_str()) {}

    // Half of the 30 nut points is the corpse's share. Gives null when the spawn fails, so callers
    // check it first.
    GroundRobot* SpawnRobot(const Vector3D& base)
    {
        GroundRobot* const robot = SpawnBoxRobot("RobotTarget", base, Vector3D(40.0f, 60.0f, 60.0f), 12.0f);
        if (robot) {
            robot->SetNutPoints(30.0f, 0.5f);
            robot->SetComboPoints(7);
        }
        return robot;
    }

    // Static because the constructor hands its text to the base class, which is built before any
    // ordinary member of this class would exist.
    static const std::string m_script;
};

const std::string RobotDeathFrameTest::m_script = TapFire();

TEST_F(RobotDeathFrameTest, AShotRobotDiesLogsItsKillAndDropsItsNuts)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    GroundRobot* const robot = SpawnRobot(player->GetPosition() + Vector3D(250.0f, 0.0f, 0.0f));
    ASSERT_NE(robot, nullptr);
    robot->SetExperienceReward(4);
    const std::uint32_t experience = player->GetLevelExperience();

    testing::internal::CaptureStderr();
    // At most 900 frames of 1/30 second, 30 seconds in all, which covers the script's last release
    // at 20.30.
    for (int frame = 0; frame < 900 && !robot->HasDied(); ++frame)
        m_application->Update(1.0f / 30.0f);
    m_application->Update(1.0f / 30.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(robot->HasDied()) << "health " << robot->GetHealth() << "\n" << log;

    const std::vector<std::string> lines = SplitLines(log);
    // FindLine gives a negative index when nothing matches. With hit at 0 or more, kill > hit
    // proves both that the kill line exists and that it comes later; the same goes for drop.
    const int hit = FindLine(lines, "Robots: \"RobotTarget\" takes [0-9.]+ Projectile damage, health .*");
    const int kill = FindLine(lines, "Robots: \"RobotTarget\" killed, 7 combo points");
    const int drop = FindLine(lines, "Robots: \"RobotTarget\" drops nuts worth ([0-9]+) from seed [0-9]+ \\([0-9]+ pickups\\)");
    EXPECT_GE(hit, 0) << log;
    EXPECT_GT(kill, hit) << log;
    ASSERT_GT(drop, kill) << log;
    EXPECT_EQ(player->GetNumRobotsKilled(), 1);
    EXPECT_EQ(player->GetLevelExperience(), experience + 4) << "a living player near the kill";

    // The nuts lie in the scene as pickups worth the logged amount.
    const std::string& dropLine = lines[static_cast<std::size_t>(drop)];
    // "worth " has six characters, so the text starts at the number, and stoul stops at the first
    // character that is no digit.
    const std::uint32_t worth = static_cast<std::uint32_t>(std::stoul(dropLine.substr(dropLine.find("worth ") + 6)));
    EXPECT_GE(worth, 30u);
    std::uint32_t value = 0;
    std::uint32_t nuts = 0;
    // Counts the nuts of the whole level, so the sums match only while no other nuts lie there.
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
        if (const auto* const nut = dynamic_cast<const NutPickup*>(object->GetGameComponent())) {
            EXPECT_EQ(object->GetObjectType(), ObjectType_Pickup);
            value += nut->GetValue();
            ++nuts;
        }
    }
    EXPECT_GT(nuts, 0u);
    EXPECT_EQ(value, worth);
    EXPECT_EQ(robot->GetNutPickupsMade(), nuts);
}

// A robot wholly below the game's level dies in its own update, and drops nothing.
TEST_F(RobotDeathFrameTest, ARobotBelowTheLevelDiesWithoutADrop)
{
    SceneManager* const scene = m_application->GetEngine().GetSceneManager();
    ASSERT_NE(scene, nullptr);
    const float floor = scene->GetWorldBounds().min.z;
    GroundRobot* const robot = SpawnRobot(Player::GetPlayer(0)->GetPosition() + Vector3D(0.0f, 0.0f, floor - 5000.0f));
    ASSERT_NE(robot, nullptr);
    robot->SetBehavior(new (MemoryBudgets::Game) RobotBehavior(*robot, RobotBehaviorType_Shooter));
    m_application->Update(1.0f / 30.0f);
    ASSERT_TRUE(robot->GetOwner()->IsInScene());
    ASSERT_LT(robot->GetPosition().z + 200.0f, floor);

    testing::internal::CaptureStderr();
    // Called directly instead of through a frame, so the captured log holds this robot's update
    // alone.
    robot->UpdateState(1.0f / 30.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(robot->HasDied()) << log;
    EXPECT_FALSE(robot->DropsNuts());
    EXPECT_EQ(robot->GetNutPickupsMade(), 0u);
    EXPECT_LT(FindLine(SplitLines(log), "Robots: .*drop.*"), 0) << log;
}

} // namespace
} // namespace Kestrum::Test
