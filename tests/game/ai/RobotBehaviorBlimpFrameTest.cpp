#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the flyer range. The player keeps 400 units short of the blimp (first
// of its spawner, then of the blimp itself), close enough to wake the spawner and within its guns' reach; the
// range's other robots are taken away as they come.
class BlimpFrameTest : public SampleGameTest {
protected:
    BlimpFrameTest() : SampleGameTest("blimp-frame", "mission Adventure3 4\n") {}

    // Takes every robot but the cruising blimp away; that blimp when there is one. The range's other blimp, woken
    // too, spawns a frame apart from it.
    static Robot* KeepOnlyTheBlimp()
    {
        Robot* blimp = nullptr;
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (!robot || robot->IsDead())
                continue;
            const Object* const spawner = robot->GetSpawner();
            if (robot->GetRobotTypeName() == String("Blimp") && spawner &&
                std::string(spawner->GetName().CStr()).find("Spawn_BlimpCruiser_1") != std::string::npos)
                blimp = robot;
            else
                robot->DestroyWithoutDeathEffects();
        }
        return blimp;
    }
    // The player on the floor 400 units toward -x of the point.
    static void KeepPlayerNear(Player& player, const float x)
    {
        const Vector3D at = player.GetPosition();
        if (std::fabs(at.x - (x - 400.0f)) > 5.0f)
            player.TeleportToPosition(Vector3D(x - 400.0f, at.y, at.z), true, false);
    }
};

// Through the game's frame: the blimp spawns, plays its intro, cruises, aims both guns at the player, spins up,
// fires volleys (the aimed gun at the player, the patterned gun its sweep), spins down and, after a volley, stays
// in turret mode at some point; every change is logged.
TEST_F(BlimpFrameTest, TheBlimpArrivesCruisesAndFiresVolleysAtThePlayer)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    testing::internal::CaptureStderr();
    Robot* robot = nullptr;
    for (int frame = 0; frame < 600 && !robot; ++frame) {
        KeepPlayerNear(*player, 3600.0f);
        RunFrames(1);
        robot = KeepOnlyTheBlimp();
    }
    ASSERT_NE(robot, nullptr) << testing::internal::GetCapturedStderr();
    auto* const blimp = dynamic_cast<RobotBehaviorBlimp*>(robot->GetBehavior());
    ASSERT_NE(blimp, nullptr) << "the sample blimp's \"Behavior\"";
    EXPECT_EQ(robot->GetWeaponCount(), 2u) << "the sample blimp's two guns";
    EXPECT_EQ(blimp->GetGunCount(), 2u);
    EXPECT_GE(blimp->GetAimBone(0), 0) << "the sample rig's gun mounts";
    EXPECT_GE(blimp->GetAimBone(1), 0);
    EXPECT_NE(blimp->GetAimParameterId(1), Character::InvalidAnimationId);
    EXPECT_NE(blimp->GetParameterId(RobotBehaviorBlimp::Param_CarryingPayload), Character::InvalidAnimationId);
    EXPECT_EQ(blimp->GetAllowedAngleCount(0), 3u);
    EXPECT_EQ(blimp->GetAllowedAngleCount(1), 0u);

    bool fired = false;
    bool turret = false;
    for (int frame = 0; frame < 6000 && !(fired && turret); ++frame) {
        KeepPlayerNear(*player, robot->GetPosition().x);
        RunFrames(1);
        KeepOnlyTheBlimp();
        fired = fired || blimp->GetAttackState() == RobotBehaviorBlimp::LongRangeSpindown;
        turret = turret || blimp->GetMovementState() == RobotBehaviorBlimp::Turret;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(fired) << log;
    EXPECT_TRUE(turret) << log;
    EXPECT_GT(blimp->GetShotsRequested(0), 0u) << "the aimed gun";
    EXPECT_GT(blimp->GetShotsRequested(1), 0u) << "the patterned gun";
    EXPECT_GT(robot->GetWeaponComponent(0)->GetRoundsFired(), 0u) << "the sample gun fires its rounds";
    const std::string name = "Robots: \"" + std::string(robot->GetOwner()->GetName().CStr()) + "\" blimp movement";
    // Some logged change of the blimp holds the text.
    const auto logged = [&](const char* const text) {
        for (std::size_t at = log.find(name); at != std::string::npos; at = log.find(name, at + 1)) {
            const std::string line = log.substr(at, log.find('\n', at) - at);
            if (line.find(text) != std::string::npos)
                return true;
        }
        return false;
    };
    for (const char* const text :
         {" movement \"Intro\" attack \"Aim\"", " movement \"Move To Position\" attack \"Aim\"",
          " attack \"Long Range Spinup\"", " attack \"Long Range\" ", " attack \"Long Range Spindown\"",
          " movement \"Turret\" attack \"Aim\""})
        EXPECT_TRUE(logged(text)) << text << "\n" << log;
}

} // namespace
} // namespace Kestrum::Test
