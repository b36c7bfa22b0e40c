#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the robot fight level: the player starts on the floor at x 0, the
// shooter spawns on the ledge at x 1300.
class ShooterFrameTest : public SampleGameTest {
protected:
    ShooterFrameTest() : SampleGameTest("shooter-frame", "mission Adventure3 1\n") {}

    RobotBehaviorShooter* FindShooter() const { return FindBehavior<RobotBehaviorShooter>(); }
};

// The game's frame runs the shooter: it sees the player below the ledge, gets ready, aims and fires bursts of
// "NumBurstFireShots" rounds from its gun at him, and logs each state it takes. Each shot's shell leaves
// backwards with a speed and goes at the end of its lifetime.
TEST_F(ShooterFrameTest, TheShooterOnTheLedgeSeesThePlayerAimsAndFiresBursts)
{
    testing::internal::CaptureStderr();
    RobotBehaviorShooter* shooter = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (shooter = FindShooter()) != nullptr; }));
    Robot& robot = shooter->GetRobot();
    const RobotSettings& settings = *robot.GetSettings();
    ASSERT_EQ(robot.GetWeaponCount(), 1u) << "its \"RobotBlaster\"";
    const Weapon* const weapon = robot.GetCurrentWeaponComponent();
    ASSERT_NE(weapon, nullptr);

    std::vector<std::int32_t> states{shooter->GetState()};
    const auto follow = [&] {
        if (shooter->GetState() != states.back())
            states.push_back(shooter->GetState());
    };
    ASSERT_TRUE(RunFramesUntil(
        900, [&] { return weapon->GetRoundsFired() >= 2u * static_cast<std::uint32_t>(settings.numBurstFireShots); },
        follow));
    // The next shell, seen in the frame it leaves.
    const std::uint32_t shellsBefore = shooter->GetShellsEjected();
    ASSERT_TRUE(RunFramesUntil(90, [&] { return shooter->GetShellsEjected() > shellsBefore; }, follow));
    const std::string log = testing::internal::GetCapturedStderr();

    EXPECT_TRUE(shooter->IsAggravated());
    EXPECT_EQ(shooter->GetFacingDirection(), 0) << "the player is to its left";
    EXPECT_FALSE(robot.IsFacingRight());
    EXPECT_EQ(shooter->GetAimAngle(), 180.0f) << "of the allowed angles, 180 points most toward the player";
    // Seen frame by frame: ready, then shooting, then (the burst over) walking or waiting again.
    const auto ready = std::find(states.begin(), states.end(), RobotBehaviorShooter::ReadyToShoot);
    ASSERT_NE(ready, states.end());
    ASSERT_NE(ready + 1, states.end());
    EXPECT_EQ(*(ready + 1), RobotBehaviorShooter::Shooting);
    EXPECT_EQ(std::count(states.begin(), states.end(), RobotBehaviorShooter::Shooting), 2) << "two bursts";
    for (const char* const line : {"shooter state Waiting -> Movement", "shooter state Movement -> ReadyToShoot",
                                   "shooter state ReadyToShoot -> Shooting", "shooter state Shooting -> Waiting"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_NE(log.find("Weapon: \"robotblaster\" fired a round"), std::string::npos) << log;

    // The latest shell: made behind the robot (to its right, as it faces left), flying further right, and gone
    // once its lifetime and fade have passed.
    const ObjectHandle shell = shooter->GetLastShell();
    const Object* const made = shell.GetPtr();
    ASSERT_NE(made, nullptr);
    EXPECT_GT(made->GetPosition().x, robot.GetPosition().x);
    const auto* const actor = static_cast<const PhysXActorComponent*>(made->GetPhysXActorComponent());
    ASSERT_NE(actor, nullptr) << "the shell file's actor";
    EXPECT_GT(actor->GetLinearVelocity().x, 0.0f);
    const int lifetimeFrames = static_cast<int>((settings.shellLifetime + 1.0f) * 30.0f);
    EXPECT_TRUE(RunFramesUntil(lifetimeFrames, [&] { return shell.GetPtr() == nullptr; }));
}

} // namespace
} // namespace Kestrum::Test
