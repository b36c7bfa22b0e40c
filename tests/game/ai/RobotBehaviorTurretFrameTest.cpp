#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/ai/RobotGunnery.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gunner alley: the turret's spawner stands on the pedestal at x 800
// and wakes when a player comes within 700 units.
class TurretFrameTest : public SampleGameTest {
protected:
    TurretFrameTest() : SampleGameTest("turret-frame", "mission Adventure3 3\n") {}

    RobotBehaviorTurret* FindTurret() const
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (auto* const turret = robot && !robot->IsDead() ? dynamic_cast<RobotBehaviorTurret*>(robot->GetBehavior())
                                                                : nullptr)
                return turret;
        }
        return nullptr;
    }
};

// Through the game's frame: a player walks up to the pedestal, the turret spawns on it as a stationary robot with
// its network, sweeps its barrel toward him, fires its bursts, heats up to the cap and then costs itself whole points
// of health; every state change is logged. The room-boss controls drive the network's boss poses.
TEST_F(TurretFrameTest, TheTurretOnThePedestalSweepsTowardThePlayerAndOverheats)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->TeleportToPosition(Vector3D(300.0f, 0.0f, 60.0f), true, false);
    testing::internal::CaptureStderr();
    RobotBehaviorTurret* turret = nullptr;
    ASSERT_TRUE(RunFramesUntil(300, [&] { return (turret = FindTurret()) != nullptr; }));
    Robot& robot = turret->GetRobot();
    ASSERT_NE(turret->GetStationaryRobot(), nullptr) << "the sample turret's \"Class\"";
    const Vector3D placed = robot.GetPosition();
    EXPECT_NEAR(placed.x, 800.0f, 1.0f);
    ASSERT_EQ(robot.GetWeaponCount(), 1u) << "its \"TurretGun\"";
    const Weapon* const weapon = robot.GetCurrentWeaponComponent();
    ASSERT_NE(weapon, nullptr);
    for (const auto id : {RobotBehaviorTurret::Anim_Firing, RobotBehaviorTurret::Anim_SpinningUp,
                          RobotBehaviorTurret::Anim_AimAngle, RobotBehaviorTurret::Anim_EmergeRetract,
                          RobotBehaviorTurret::Anim_OnFireRequest, RobotBehaviorTurret::Anim_OnFireNode})
        EXPECT_NE(turret->GetAnimationId(id), Character::InvalidAnimationId) << id;
    EXPECT_GE(turret->GetAimBoneIndex(), 0) << "\"TurretAimAngleBasisBoneName\"";

    // The barrel swings round to the player on its left.
    ASSERT_TRUE(RunFramesUntil(300, [&] {
        return robot.GetAggroTargetPlayer() && std::fabs(turret->GetWeaponAngle() - turret->GetTargetAngle()) < 0.02f &&
               turret->GetAttackState() == RobotBehaviorTurret::LongRangeStationaryAim && turret->GetStationaryAimTimer() > 0.0f;
    }));
    const float towardPlayer = RobotGunnery::AngleBetween(turret->GetAimOrigin(), player->GetPosition());
    EXPECT_NEAR(turret->GetTargetAngle(), towardPlayer, 0.05f);
    EXPECT_GT(turret->GetWeaponAngle(), 0.5f * Pi) << "it turned from 0.5 toward the left";
    EXPECT_GT(weapon->GetRoundsFired(), 0u);

    // Bursts heat it to the cap; at the cap each burst costs whole points.
    ASSERT_TRUE(RunFramesUntil(1200, [&] { return turret->GetOverheatPercentage() >= 1.0f; }));
    const float healthAtCap = robot.GetHealth();
    ASSERT_TRUE(RunFramesUntil(1200, [&] { return robot.GetHealth() < healthAtCap || robot.IsDead(); }));
    EXPECT_EQ(robot.GetHealth(), std::floor(robot.GetHealth()));
    EXPECT_NEAR(turret->GetOverheatDamagePerSecond(), robot.GetMaxHealth() * 0.1f, 1.0e-3f);
    EXPECT_TRUE((robot.GetPosition() - placed).IsZero(0.5f))
        << "without \"UseGravity\" it stays on the pedestal";

    // The room-boss controls: the network's two boss poses, one at a time; an unknown name is not kept.
    for (const char* const name : {"BossPoseLeft", "BossPoseRight", "NoSuchPose"})
        turret->AddBossControlParameter(HString(name));
    EXPECT_EQ(turret->GetBossControlParameterCount(), 2u);
    const std::uint16_t left = robot.GetControlParameterId(String("BossPoseLeft"));
    const std::uint16_t right = robot.GetControlParameterId(String("BossPoseRight"));
    turret->SelectBossControlParameter(HString("BossPoseLeft"));
    EXPECT_EQ(robot.GetControlParameterFloat(left), 1.0f);
    EXPECT_EQ(robot.GetControlParameterFloat(right), 0.0f);
    turret->ClearBossControlParameters();
    EXPECT_EQ(robot.GetControlParameterFloat(left), 0.0f);

    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* const line : {"turret movement \"Idle\" attack \"Long Range Stationary Aim\"",
                                   "turret movement \"Idle\" attack \"Long Range Spinup\"",
                                   "turret movement \"Idle\" attack \"Long Range\"",
                                   "turret movement \"Idle\" attack \"Long Range Spindown\""})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

} // namespace
} // namespace Kestrum::Test
