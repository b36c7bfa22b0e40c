/*
 * Takes a player through being grabbed, thrown, freed, teleported and seated, and checks its
 * movement state, position, health and attachment on the way. AttachToRobot starts a hold and
 * remembers the robot and the position before it; a throw or breaking free ends it in the
 * ThrownByRobot state. Sitting on an object is a separate attachment with its own state, which
 * ends in Normal. One test calls the input filters directly, with no hold in place.
 */
#include "core/objects/Object.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/AttachmentComponent.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// One local player of an offline game (the host) with an attachment component, and a robot beside it.
class PlayerHoldTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        settings.health = 100.0f;
        player = Player::Create(0, true);
        player->ApplySettings(settings, PlayerSetupContext());
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetAttachmentComponent(new AttachmentComponent());
        object.SetGameComponent(player);
        mover = new CorvaneMovementComponent(*scene, Vector3D(25.0f, 25.0f, 90.0f));
        object.SetMovementComponent(mover);
        // This is the place the hold has to remember: x 100 and depth y 0, which the throw test
        // expects back.
        mover->SetPositionFromBase(Vector3D(100.0f, 0.0f, 0.0f));
        robotObject = &MakeObject();
        robotObject->SetObjectType(ObjectType_Robot);
        robotObject->SetPosition(Vector3D(200.0f, 0.0f, 0.0f));
        robotObject->SetGameComponent(new GroundRobot());
    }
    void TearDown() override
    {
        // The players go before the base teardown, since the mover was built on the base fixture's
        // scene.
        Player::DestroyAll();
        PhysicsWorldFixture::TearDown();
    }

    PlayerSettings settings;
    Player* player = nullptr;
    CorvaneMovementComponent* mover = nullptr;
    Object* robotObject = nullptr;
};

TEST_F(PlayerHoldTest, AThrowRestoresTheDepthAndDealsNoDamage)
{
    player->AttachToRobot(*robotObject, String(), Vector3D(0.0f, 0.0f, 50.0f), Vector3D(0.0f, 0.0f, 90.0f));
    EXPECT_EQ(player->GetMovementState(), MovementStateType::HeldByRobot);
    EXPECT_EQ(player->GetAttachedTo(), robotObject->GetHandle());
    EXPECT_NEAR(player->GetPositionBeforeHold().x, 100.0f, 0.01f);
    auto* const attachment = static_cast<AttachmentComponent*>(player->GetOwner()->GetAttachmentComponent());
    EXPECT_EQ(attachment->GetParentHandle(), robotObject->GetHandle());

    // Carried out of the plane of play, then thrown.
    player->GetOwner()->SetPosition(Vector3D(260.0f, 40.0f, 120.0f));
    // The player was carried to y 40 and the throw names y 55, yet neither is kept: y returns to
    // the 0 from before the grab, while x 300 and z 150 are taken as given.
    player->DetachFromRobot(Vector3D(300.0f, 55.0f, 150.0f), Vector3D(400.0f, 80.0f, 250.0f));
    EXPECT_EQ(player->GetMovementState(), MovementStateType::ThrownByRobot);
    EXPECT_FALSE(player->GetAttachedTo().IsValid());
    const Vector3D position = player->GetPosition();
    EXPECT_NEAR(position.x, 300.0f, 0.01f);
    EXPECT_NEAR(position.y, 0.0f, 0.01f) << "back on the depth it had when grabbed";
    EXPECT_NEAR(position.z, 150.0f, 0.01f);
    EXPECT_EQ(player->GetHealth(), 100.0f) << "a throw hurts nobody";

    // Breaking free of a new hold lets go where the player is.
    player->AttachToRobot(*robotObject, String(), Vector3D(), Vector3D());
    player->BreakFreeFromRobot();
    // Breaking free shares the end state of a throw, though it is given no position or velocity.
    EXPECT_EQ(player->GetMovementState(), MovementStateType::ThrownByRobot);
    EXPECT_EQ(player->GetHealth(), 100.0f);
}

// A teleport's target is where the player stands, as a team-mate's position is.
TEST_F(PlayerHoldTest, ATeleportFreesAHeldPlayerFirst)
{
    player->AttachToRobot(*robotObject, String(), Vector3D(0.0f, 0.0f, 50.0f), Vector3D());
    const Vector3D target(700.0f, 0.0f, 40.0f);
    player->TeleportToPosition(target, true, false);
    EXPECT_FALSE(player->GetAttachedTo().IsValid());
    // The hold is recorded twice, in the player's own handle and in the attachment component's
    // parent. Both must be cleared, or the two would disagree on whether the player is still
    // carried.
    auto* const attachment = static_cast<AttachmentComponent*>(player->GetOwner()->GetAttachmentComponent());
    EXPECT_FALSE(attachment->GetParentHandle().IsValid()) << "no longer hanging on the robot";
    EXPECT_TRUE(player->GetPosition().Equals(target, 0.01f)) << "standing on the target, not sunk by half its box: "
        << player->GetPosition().x << " " << player->GetPosition().y << " " << player->GetPosition().z;
}

TEST_F(PlayerHoldTest, AnAttachCallNamingNoRobotIsDropped)
{
    // The id 4321 stands for a robot this machine does not know. The call has to report false and
    // leave both state and handle as they were, so that no hold begins without a robot.
    EXPECT_FALSE(player->ClientAttachToRobot(4321, 0, Vector3D(), Vector3D()));
    EXPECT_EQ(player->GetMovementState(), MovementStateType::Normal);
    EXPECT_FALSE(player->GetAttachedTo().IsValid());
}

TEST_F(PlayerHoldTest, CarriedPlayersLoseTheButtonsTheirCarrierTakes)
{
    // The four flags after held say which buttons survive the filter, not which are removed.
    struct Case {
        const char* name;
        bool held;
        bool fire;
        bool melee;
        bool interact;
        bool weapons;
    };
    // The two rows are opposites: a held player keeps fire, melee and weapon cycling but loses
    // interact, while a seated one keeps interact alone. Stance, hang time, dash and jump are lost
    // in both, and the movement and aim axes pass through in both.
    const Case cases[] = {
        {"held by a robot", true, true, true, false, true},
        {"seated", false, false, false, true, false},
    };
    for (const Case& test : cases) {
        // This is a reference to the player's own record, which the filters change in place. All
        // the flags are set again in each pass, so the second case does not start with what the
        // first one cleared.
        PlayerInput& input = player->GetInputForUpdate();
        input.m_bTacticalStance = input.m_bHangTime = input.m_bDash = input.m_bJump = true;
        input.m_bInteract = input.m_bFire = input.m_bMelee = input.m_bNextWeapon = input.m_bPrevWeapon = true;
        input.m_fMoveX = 0.5f;
        input.m_fAimX = -1.0f;
        if (test.held)
            player->ClearHeldInput();
        else
            player->ClearAttachedInput();
        EXPECT_FALSE(input.m_bTacticalStance || input.m_bHangTime || input.m_bDash || input.m_bJump) << test.name;
        EXPECT_EQ(input.m_bFire, test.fire) << test.name;
        EXPECT_EQ(input.m_bMelee, test.melee) << test.name;
        EXPECT_EQ(input.m_bInteract, test.interact) << test.name;
        EXPECT_EQ(input.m_bNextWeapon && input.m_bPrevWeapon, test.weapons) << test.name;
        EXPECT_EQ(input.m_fMoveX, 0.5f) << test.name;
        EXPECT_EQ(input.m_fAimX, -1.0f) << test.name;
    }

    // Seating a held player lets the robot go first.
    player->AttachToRobot(*robotObject, String(), Vector3D(), Vector3D());
    Object& seat = MakeObject();
    player->AttachToObject(seat, String(), Vector3D(0.0f, 0.0f, 30.0f), Quaternion(), String("CaravanAttachment"));
    EXPECT_EQ(player->GetMovementState(), MovementStateType::AttachedToObject);
    // The handle stands for a robot's hold only, so it is invalid here although the player is now
    // attached to the seat.
    EXPECT_FALSE(player->GetAttachedTo().IsValid());
    player->DetachFromObject();
    // Leaving a seat is not a throw, so the player goes straight back to Normal.
    EXPECT_EQ(player->GetMovementState(), MovementStateType::Normal);
}

} // namespace
} // namespace Kestrum::Test
