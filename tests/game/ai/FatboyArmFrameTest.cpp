#include "core/objects/Object.h"
#include "game/ai/FatboyLimbControls.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the boss level (mission 5 of "Adventure3"): the player walks up to the
// fatboy's spawner, and the sample fatboy, set up by its first update, attacks with its right arm.
class FatboyArmFrameTest : public SampleGameTest {
protected:
    FatboyArmFrameTest() : SampleGameTest("fatboy-arm-frame", "mission Adventure3 5\n") {}

    static Robot* FindFatboy()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot->GetRobotTypeName() == String("Fatboy") && !robot->IsDead())
                return robot;
        }
        return nullptr;
    }

    void PrepareFatboy()
    {
        player = Player::GetPlayer(0);
        ASSERT_NE(player, nullptr);
        player->TeleportToPosition(Vector3D(900.0f, player->GetPosition().y, player->GetPosition().z), true, false);
        ASSERT_TRUE(RunFramesUntil(600, [this] {
            fatboy = FindFatboy();
            behavior = fatboy ? dynamic_cast<RobotBehaviorFatboy*>(fatboy->GetBehavior()) : nullptr;
            return behavior && behavior->GetRightArm().GetHandBoneIndex() >= 0 &&
                   behavior->GetAIState() == RobotBehaviorFatboy::Idle;
        })) << "the sample fatboy spawns, sets its arms up and idles";
    }

    Robot* fatboy = nullptr;
    RobotBehaviorFatboy* behavior = nullptr;
    Player* player = nullptr;
};

// Through the game's frame: a right-arm swipe raises the arm, sweeps the hand, catches the player standing in its
// box and holds him on the hand bone; the hold shakes him at once and again after "PlayerShakeTimeInterval".
TEST_F(FatboyArmFrameTest, TheFatboySwipesGrabsAndShakesThePlayer)
{
    PrepareFatboy();
    if (HasFatalFailure())
        return;
    FatboyLimbControls& arm = behavior->GetRightArm();
    ASSERT_TRUE(arm.RefreshHandPosition());
    const Vector3D hand = arm.GetHandPosition();
    player->TeleportToPosition(Vector3D(hand.x, player->GetPosition().y, player->GetPosition().z), true, false);
    RunFrames(1);

    testing::internal::CaptureStderr();
    behavior->SetAIState(RobotBehaviorFatboy::RightArm_Swipe);
    EXPECT_EQ(arm.GetState(), static_cast<std::uint32_t>(FatboyLimbControls::Track_Swipe));
    const bool held = RunFramesUntil(600, [&] { return player->GetAttachedTo() == fatboy->GetOwner()->GetHandle(); });
    std::string log;
    const bool shaken = held && RunFramesUntil(600, [&] {
        log += testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        std::size_t shakes = 0;
        for (std::size_t at = log.find(" shakes player "); at != std::string::npos; at = log.find(" shakes player ", at + 1))
            ++shakes;
        return shakes >= 2;
    });
    log += testing::internal::GetCapturedStderr();
    ASSERT_TRUE(held) << log;
    EXPECT_TRUE(shaken) << log;
    const std::string name = "Robots: \"" + std::string(fatboy->GetOwner()->GetName().CStr()) + "\"";
    EXPECT_NE(log.find(name + " arm \"Right\" \"Idle\" -> \"Track_Swipe\""), std::string::npos) << log;
    EXPECT_NE(log.find(name + " arm \"Right\" \"Track_Swipe\" -> \"Swipe\""), std::string::npos) << log;
    EXPECT_NE(log.find(name + " arm \"Right\" grabs player"), std::string::npos) << log;
    EXPECT_NE(log.find(name + " arm \"Right\" \"Swipe\" -> \"Hold\""), std::string::npos) << log;
    EXPECT_EQ(behavior->GetPhase(), static_cast<std::uint32_t>(RobotBehaviorFatboy::Phase_HoldPlayer));
    EXPECT_LT(player->GetHealth(), player->GetMaxHealth()) << "the shakes hurt";
}

// Through the game's frame: the player shoots the right arm to pieces while it holds him. The arm goes Disabled,
// lets him go, turns its damage volume off, throws the pieces of the sample's destroyed-arm file, and the robot
// takes the destroyed arm's damage.
TEST_F(FatboyArmFrameTest, ADestroyedArmLetsGoTurnsItsVolumeOffAndBreaks)
{
    PrepareFatboy();
    if (HasFatalFailure())
        return;
    FatboyLimbControls& arm = behavior->GetRightArm();
    ASSERT_TRUE(arm.RefreshHandPosition());
    player->TeleportToPosition(Vector3D(arm.GetHandPosition().x, player->GetPosition().y, player->GetPosition().z),
                               true, false);
    RunFrames(1);
    behavior->SetAIState(RobotBehaviorFatboy::RightArm_Swipe);
    ASSERT_TRUE(RunFramesUntil(600, [&] { return arm.GetState() == FatboyLimbControls::Hold; }));
    ASSERT_TRUE(arm.IsHoldingPlayer());

    testing::internal::CaptureStderr();
    const float robotHealth = fatboy->GetHealth();
    DamageInfo shot;
    shot.Source = player;
    shot.SourceObject = player->GetOwner();
    shot.Amount = arm.GetMaxHealth();
    shot.Type = DamageType_Projectile;
    shot.HitParts.PushBack(String("RightArmVolume"));
    fatboy->TakeDamage(shot);
    const bool broken = RunFramesUntil(300, [&] { return !arm.GetDestroyedPieces().IsEmpty(); });
    RunFrames(2);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(broken) << log;
    EXPECT_EQ(arm.GetState(), static_cast<std::uint32_t>(FatboyLimbControls::Disabled));
    EXPECT_FALSE(arm.IsHoldingPlayer());
    EXPECT_FALSE(player->GetAttachedTo().IsValid());
    EXPECT_FALSE(arm.AreDamageVolumesEnabled());
    EXPECT_FLOAT_EQ(fatboy->GetHealth(), robotHealth - arm.GetDestroyedDamage()) << log;
    const std::string name = "Robots: \"" + std::string(fatboy->GetOwner()->GetName().CStr()) + "\"";
    EXPECT_NE(log.find(name + " arm \"Right\" destroyed"), std::string::npos) << log;
    EXPECT_NE(log.find(name + " arm \"Right\" damage volumes off (1)"), std::string::npos) << log;
    EXPECT_NE(log.find(name + " arm \"Right\" \"Hold\" -> \"Disabled\""), std::string::npos) << log;
    EXPECT_NE(behavior->GetLeftArm().GetState(), static_cast<std::uint32_t>(FatboyLimbControls::Disabled));
}

} // namespace
} // namespace Kestrum::Test
