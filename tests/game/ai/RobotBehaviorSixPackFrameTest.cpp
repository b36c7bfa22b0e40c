#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gunner alley. The player stands 600 units short of the six-pack's
// spawner, close enough to wake it and on its -x side; the alley's other robots are taken away as they come.
class SixPackFrameTest : public SampleGameTest {
protected:
    SixPackFrameTest() : SampleGameTest("sixpack-frame", "mission Adventure3 3\n") {}

    // Takes every robot but the six-pack away; the six-pack when there is one.
    static Robot* KeepOnlyTheSixPack()
    {
        Robot* sixPack = nullptr;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (!robot || robot->IsDead())
                continue;
            if (robot->GetRobotTypeName() == String("SixPack"))
                sixPack = robot;
            else
                robot->DestroyWithoutDeathEffects();
        }
        return sixPack;
    }
};

// Through the game's frame: the six-pack spawns, walks in, plants itself within its range from the spawn point,
// aims its -x guns at the player (the limited gun at level toward -x), leaves its +x guns without a target, fires
// volleys from the guns that have a target and from the patterned guns, and the network carries each gun's aim.
TEST_F(SixPackFrameTest, TheSixPackWalksInPlantsAimsAtThePlayerAndFiresVolleys)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    testing::internal::CaptureStderr();
    Robot* robot = nullptr;
    for (int frame = 0; frame < 600 && !robot; ++frame) {
        const Vector3D at = player->GetPosition();
        if (std::fabs(at.x - 1500.0f) > 5.0f)
            player->TeleportToPosition(Vector3D(1500.0f, at.y, at.z), true, false);
        RunFrames(1);
        robot = KeepOnlyTheSixPack();
    }
    ASSERT_NE(robot, nullptr) << testing::internal::GetCapturedStderr();
    auto* const six = dynamic_cast<RobotBehaviorSixPack*>(robot->GetBehavior());
    ASSERT_NE(six, nullptr) << "the sample six-pack's \"Behavior\"";
    const float spawnX = robot->GetPosition().x;
    EXPECT_EQ(robot->GetWeaponCount(), 6u) << "the sample six-pack's six guns";
    EXPECT_EQ(six->GetWeaponCount(), 6u);
    for (std::uint32_t gun = 0; gun < 6; ++gun)
        EXPECT_GE(six->GetAimBone(gun), 0) << "the sample rig's mount of gun " << gun;
    EXPECT_NE(six->GetAimParameterId(0), Character::InvalidAnimationId);
    EXPECT_NE(six->GetFireRequestId(5), Character::InvalidAnimationId);

    for (int frame = 0; frame < 1500 && six->GetAttackState() != RobotBehaviorSixPack::LongRange; ++frame) {
        RunFrames(1);
        KeepOnlyTheSixPack();
    }
    ASSERT_EQ(six->GetAttackState(), RobotBehaviorSixPack::LongRange) << testing::internal::GetCapturedStderr();
    EXPECT_EQ(six->GetMovementState(), RobotBehaviorSixPack::Turret);
    const float plantedX = robot->GetPosition().x;
    EXPECT_GE(plantedX, spawnX + 200.0f - 10.0f) << "within its range from the spawn point";
    EXPECT_LE(plantedX, spawnX + 400.0f + 10.0f);
    EXPECT_EQ(six->GetWeaponTarget(0), player) << "the -x guns see the player";
    EXPECT_EQ(six->GetWeaponTarget(1), player);
    EXPECT_EQ(six->GetWeaponTarget(2), nullptr) << "nobody on the +x side";
    EXPECT_EQ(six->GetWeaponTarget(3), nullptr);
    EXPECT_NEAR(six->GetAimAngle(0), 3.14159265f, 0.01f) << "gun 0 may only point up or level toward -x";
    EXPECT_GT(six->GetAimAngle(1), 0.5f * 3.14159265f) << "gun 1 aims toward -x";
    EXPECT_LT(six->GetAimAngle(1), 1.5f * 3.14159265f);

    for (int frame = 0; frame < 600 && six->GetAttackState() == RobotBehaviorSixPack::LongRange; ++frame)
        RunFrames(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(six->GetAttackState(), RobotBehaviorSixPack::LongRangeSpindown) << log;
    EXPECT_GT(six->GetShotsRequested(0), 0u);
    EXPECT_GT(six->GetShotsRequested(1), 0u);
    EXPECT_EQ(six->GetShotsRequested(2), 0u) << "a gun without target or pattern stays silent";
    EXPECT_EQ(six->GetShotsRequested(3), 0u);
    EXPECT_EQ(six->GetShotsRequested(4), 3u) << "every point of its pattern";
    EXPECT_EQ(six->GetShotsRequested(5), 4u);
    EXPECT_GT(robot->GetWeaponComponent(0)->GetRoundsFired(), 0u) << "the sample gun fires its rounds";
    const std::string name = "Robots: \"" + std::string(robot->GetOwner()->GetName().CStr()) + "\" six-pack";
    for (const char* const line : {" movement \"Intro\" attack \"Aim\"", " movement \"Move To Position\" attack \"Aim\"",
                                   " movement \"Turret\" attack \"Long Range Stationary Aim\"",
                                   " movement \"Turret\" attack \"Long Range Spinup\"",
                                   " movement \"Turret\" attack \"Long Range\" ",
                                   " movement \"Turret\" attack \"Long Range Spindown\""})
        EXPECT_NE(log.find(name + line), std::string::npos) << line << "\n" << log;
}

} // namespace
} // namespace Kestrum::Test
