#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorGorilla.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the robot fight level, whose spawner makes one gorilla on the walking
// robots' body and network (it grabs with "HandR"). The level's other robots are taken away so that no blast or
// charge of theirs stuns the gorilla; it faces the open floor on the left.
class GorillaFrameTest : public SampleGameTest {
protected:
    GorillaFrameTest() : SampleGameTest("gorilla-frame", "mission Adventure3 1\n") {}

    static Robot* FindGorilla()
    {
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot->GetRobotTypeName() == String("Gorilla") && !robot->IsDead())
                return robot;
        }
        return nullptr;
    }

    // The level's gorilla, alone, with a record that always charges and reaches far.
    void PrepareGorilla()
    {
        for (int frame = 0; frame < 300 && !(gorilla = FindGorilla()); ++frame)
            RunFrames(1);
        ASSERT_NE(gorilla, nullptr);
        for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
            auto* const robot = dynamic_cast<Robot*>(object->GetGameComponent());
            if (robot && robot != gorilla && !robot->IsDead())
                robot->DestroyWithoutDeathEffects();
        }
        RunFrames(1);
        behavior = dynamic_cast<RobotBehaviorGorilla*>(gorilla->GetBehavior());
        ASSERT_NE(behavior, nullptr) << "the sample gorilla's \"Behavior\"";
        EXPECT_NE(gorilla->GetShield(), nullptr) << "the sample gorilla's shield plate";
        player = Player::GetPlayer(0);
        ASSERT_NE(player, nullptr);
        tuning = *gorilla->GetSettings();
        tuning.gorilla.longRangeShootProb = 0.0f;
        tuning.gorilla.mediumRangeShootProb = 0.0f;
        tuning.gorilla.shortRangeShootProb = 0.0f;
        tuning.gorilla.aggroZDistToAlwaysShoot = 10000.0f;
        tuning.gorilla.meleeGrabDistanceZ = 2000.0f;
        tuning.gorilla.playerBoneGrabDist = 400.0f;
        tuning.gorilla.meleeSwipeDistanceX = 1.0f;
        gorilla->SetSettings(&tuning);
        gorilla->GetOwner()->SetRelevant(true);
        // Toward the open floor on the left: the ledge on the right would stop a throw.
        gorilla->SetFacingDirection(false);
        gorilla->InitializeAnimationControlParameters();
        ASSERT_GE(behavior->GetMeleeBone(), 0);
        gorilla->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    }

    // The bone the player's robot attachment hangs on; empty when there is none.
    std::string HeldAtBone() const
    {
        const auto* const attachment = static_cast<const AttachmentComponent*>(player->GetOwner()->GetAttachmentComponent());
        if (!attachment)
            return std::string();
        for (std::uint32_t index = 0; index < attachment->GetPointCount(); ++index) {
            if (attachment->GetPointName(index) == String("PlayerRobotAttachment"))
                return attachment->GetPoint(index).targetBone.CStr();
        }
        return std::string();
    }

    RobotSettings tuning;
    Robot* gorilla = nullptr;
    RobotBehaviorGorilla* behavior = nullptr;
    Player* player = nullptr;
};

// Through the game's frame: the gorilla takes the player standing ahead of it as its target, charges, catches
// him with its hand bone, holds him for the grab and throws him out ahead of it with the release velocity; the
// player flies on and lands on the far side of the release point.
TEST_F(GorillaFrameTest, TheGorillaGrabsHoldsAndThrowsThePlayer)
{
    PrepareGorilla();
    if (HasFatalFailure())
        return;
    const float side = gorilla->IsFacingRight() ? 1.0f : -1.0f;
    player->TeleportToPosition(gorilla->GetPosition() + Vector3D(100.0f * side, 0.0f, 0.0f), true, false);

    testing::internal::CaptureStderr();
    int frames = 0;
    for (; frames < 300 && !player->IsHeldByRobot(); ++frames)
        RunFrames(1);
    ASSERT_TRUE(player->IsHeldByRobot()) << testing::internal::GetCapturedStderr();
    EXPECT_EQ(HeldAtBone(), "HandR");
    EXPECT_EQ(player->GetAttachedTo(), gorilla->GetOwner()->GetHandle());
    EXPECT_EQ(behavior->GetHeldPlayer(), player->GetOwner()->GetHandle());
    EXPECT_EQ(behavior->GetAttackState(), RobotBehaviorGorilla::Attack_MeleeGrab);
    // The sample network carries the grab's flag.
    const std::uint16_t meleeDistance = gorilla->GetControlParameterId(String("IsMeleeDistance"));
    ASSERT_NE(meleeDistance, Character::InvalidAnimationId);
    EXPECT_EQ(gorilla->GetControlParameterFloat(meleeDistance), 1.0f);

    for (frames = 0; frames < 300 && player->IsHeldByRobot(); ++frames)
        RunFrames(1);
    EXPECT_EQ(player->GetMovementState(), MovementStateType::ThrownByRobot);
    EXPECT_FALSE(behavior->IsHoldingPlayer());
    const Vector3D release = gorilla->GetPosition() + Vector3D(tuning.gorilla.meleeThrowReleaseOffset.x * side, 0.0f,
                                                               tuning.gorilla.meleeThrowReleaseOffset.z);
    for (frames = 0; frames < 300 && player->GetMovementState() == MovementStateType::ThrownByRobot; ++frames)
        RunFrames(1);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(player->GetMovementState(), MovementStateType::ThrownByRobot) << "the thrown player lands";
    EXPECT_GT((player->GetPosition().x - release.x) * side, 50.0f)
        << "thrown ahead: " << player->GetPosition().x << " from " << release.x << "\n" << log;
    const std::string name = "Robots: gorilla " + std::to_string(gorilla->GetNetworkId());
    EXPECT_NE(log.find(name + ": Idle, AttackMeleeGrab, BlockNone"), std::string::npos) << log;
    EXPECT_NE(log.find(name + " grabs player 0 at \"HandR\""), std::string::npos) << log;
    EXPECT_NE(log.find(name + " throws player 0"), std::string::npos) << log;
}

// A gorilla stunned while it holds the player ends its grab, and with it the hold: the player is let go where he
// hangs instead of hanging on a hand that no longer means to throw him.
TEST_F(GorillaFrameTest, AStunnedGorillaLetsItsHeldPlayerGo)
{
    PrepareGorilla();
    if (HasFatalFailure())
        return;
    const float side = gorilla->IsFacingRight() ? 1.0f : -1.0f;
    player->TeleportToPosition(gorilla->GetPosition() + Vector3D(100.0f * side, 0.0f, 0.0f), true, false);
    for (int frames = 0; frames < 300 && !player->IsHeldByRobot(); ++frames)
        RunFrames(1);
    ASSERT_TRUE(player->IsHeldByRobot());
    ASSERT_EQ(behavior->GetAttackState(), RobotBehaviorGorilla::Attack_MeleeGrab);

    ASSERT_NE(gorilla->GetDamageBehavior(), nullptr);
    gorilla->GetDamageBehavior()->Stun();
    for (int frames = 0; frames < 300 && player->IsHeldByRobot(); ++frames)
        RunFrames(1);
    EXPECT_FALSE(player->IsHeldByRobot());
    EXPECT_FALSE(behavior->IsHoldingPlayer());
    EXPECT_NE(behavior->GetHeldPlayer(), player->GetOwner()->GetHandle());
    EXPECT_FALSE(player->GetAttachedTo().IsValid());
    for (int frames = 0; frames < 300 && player->GetMovementState() == MovementStateType::ThrownByRobot; ++frames)
        RunFrames(1);
    EXPECT_NE(player->GetMovementState(), MovementStateType::ThrownByRobot) << "dropped, he lands";
    EXPECT_NE(player->GetMovementState(), MovementStateType::HeldByRobot);
}

// A client's copy of the host's attach call names the robot by its network id and the bone by its index in the
// robot's rig: the player hangs on the gorilla's "HandR". An index past the rig, or an id no robot has, is dropped.
TEST_F(GorillaFrameTest, AClientAttachesToTheBoneTheHostNamesByIndex)
{
    PrepareGorilla();
    if (HasFatalFailure())
        return;
    const auto* const animation = static_cast<const AnimationComponent*>(gorilla->GetOwner()->GetAnimationComponent());
    ASSERT_NE(animation, nullptr);
    std::int32_t arm = -1;
    ASSERT_TRUE(animation->FindBoneIndex(String("HandR"), arm));
    const std::uint16_t id = gorilla->GetNetworkId();
    ASSERT_TRUE(Robot::IsRobotNetworkId(id));

    testing::internal::CaptureStderr();
    EXPECT_FALSE(player->ClientAttachToRobot(id, static_cast<std::uint16_t>(animation->GetRigBoneCount()), Vector3D(),
                                             Vector3D()));
    std::uint16_t unused = static_cast<std::uint16_t>(id + 1);
    while (Robot::IsRobotNetworkId(unused) && Robot::FindRobotByNetworkId(unused))
        ++unused;
    EXPECT_FALSE(player->ClientAttachToRobot(unused, static_cast<std::uint16_t>(arm), Vector3D(), Vector3D()));
    EXPECT_FALSE(player->IsHeldByRobot());
    EXPECT_TRUE(player->ClientAttachToRobot(id, static_cast<std::uint16_t>(arm), Vector3D(0.0f, 0.0f, -40.0f),
                                            Vector3D()));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(player->IsHeldByRobot()) << log;
    EXPECT_EQ(HeldAtBone(), "HandR") << log;
    EXPECT_EQ(player->GetAttachedTo(), gorilla->GetOwner()->GetHandle());
}

// The sample rig's hand ("HandR" of Animation\GroundRobot.mor) rests ahead of the body whichever way the gorilla
// faces (on the camera's side of the play plane when it faces +x, the right hand's side); with the sample reach it
// catches a player standing ahead of it and holds him there, ahead of the body rather than behind it.
TEST_F(GorillaFrameTest, TheSampleHandCatchesAPlayerAheadAndHoldsHimAhead)
{
    PrepareGorilla();
    if (HasFatalFailure())
        return;
    const RobotSettings* const sample = m_application->GetLevelSettings().GetRobotSettings(String("Gorilla"));
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->gorilla.playerBoneGrabDist, 120.0f);
    tuning.gorilla.playerBoneGrabDist = sample->gorilla.playerBoneGrabDist;
    auto* const animation = static_cast<AnimationComponent*>(gorilla->GetOwner()->GetAnimationComponent());
    ASSERT_NE(animation, nullptr);
    // The turn is the object's rotation, which the bone's world position takes at once.
    for (const bool right : {true, false}) {
        gorilla->SetFacingDirection(right);
        const Vector3D hand = animation->GetBoneWorldPosition(behavior->GetMeleeBone()) - gorilla->GetPosition();
        EXPECT_GT(hand.x * (right ? 1.0f : -1.0f), 0.0f) << (right ? "facing right" : "facing left");
        if (right) {
            EXPECT_LT(hand.y, 0.0f) << "the camera looks along +y";
        }
    }

    const float side = gorilla->IsFacingRight() ? 1.0f : -1.0f;
    player->TeleportToPosition(gorilla->GetPosition() + Vector3D(100.0f * side, 0.0f, 0.0f), true, false);
    testing::internal::CaptureStderr();
    for (int frames = 0; frames < 300 && !player->IsHeldByRobot(); ++frames)
        RunFrames(1);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(player->IsHeldByRobot()) << log;
    RunFrames(1);
    const float facing = gorilla->IsFacingRight() ? 1.0f : -1.0f;
    const float ahead = (player->GetOwner()->GetPosition().x - gorilla->GetPosition().x) * facing;
    EXPECT_GT(ahead, 0.0f) << "held ahead of the body";
}

} // namespace
} // namespace Kestrum::Test
