/*
 * Drives one local player by hand, setting its ground and wall probes, stick and buttons directly,
 * and checks what its state machine, jump decisions and launch accelerations make of them. The
 * fixture builds the player and its settings, small helpers put it on the ground, in the air or
 * through one jump press, and the tests read back the state, the action flags or the acceleration.
 * The two tables with callbacks rebuild the player for each row, so cooldowns and spent jumps
 * don't carry over. The player reads the fixture's settings object itself, so a value changed
 * after setup still takes effect.
 */
#include "game/player/MovementStates.h"
#include "game/player/Player.h"
#include "game/player/PlayerMoveFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using State = MovementStateType;

// x runs sideways and z upwards. y is the depth, which stays 0 in the normals and velocities used
// here.
const Vector3D Up(0.0f, 0.0f, 1.0f);
// Side walls as the probes see them: the normal points away from the wall.
const Vector3D WallOnRight(-1.0f, 0.0f, 0.0f);
const Vector3D WallOnLeft(1.0f, 0.0f, 0.0f);

// One local player in an offline game (the host), without a level object.
class PlayerMovementTest : public testing::Test {
public:
    void SetUp() override
    {
        // The jump cases are timed against this value: a step of 1.0 s gets past the cooldown, a
        // step of 0.01 s does not.
        settings.jumpCooldown = 0.2f;
        // A stick at -1.0 is past this limit, so the row with the stick down does ask for a drop
        // and gets a jump because nothing can be dropped through.
        settings.jumpDownDeflection = -0.5f;
        settings.slideDashTime = 1.0f;
        settings.maxHorizontalSpeed = 600.0f;
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        // The player goes on reading this settings object after the call, so it has to live as
        // long as the player does. It is a fixture member, and TearDown destroys the players
        // before the members go.
        player->ApplySettings(settings, PlayerSetupContext());
    }
    void TearDown() override { Player::DestroyAll(); }

    MovementStateManager& Manager() { return *player->GetMovementStateManager(); }
    PlayerInput& Input() { return player->GetInputForUpdate(); }
    void Land() { player->SetGroundProbe(true, Up); }
    void Fly() { player->SetGroundProbe(false, Vector3D()); }
    // One press of the jump button with the stick at x; the actions it took.
    std::uint32_t PressJump(float stickX = 0.0f, float stickY = 0.0f)
    {
        // Flags from earlier actions would otherwise be part of the returned value.
        player->ClearMoveActionFlags();
        Input().m_bJump = true;
        Input().m_fMoveX = stickX;
        Input().m_fMoveY = stickY;
        player->UpdateJumpInput(0.5f);
        // The button goes up again so that a later UpdateJumpInput can let the cooldown run
        // without counting as another press.
        Input().m_bJump = false;
        return player->GetMoveActionFlags();
    }

    PlayerSettings settings;
    Player* player = nullptr;
};

TEST_F(PlayerMovementTest, SetStateRunsExitAndEnterAndRefusesWhatTheTableRefuses)
{
    struct Case {
        const char* name;
        State from;
        // An integer rather than the enum, so that the rows can ask for indexes that are no state.
        // Both -1 and 255 are tried because they would be the same value in a byte.
        std::int32_t to;
        bool accepted;
        State after;
    };
    const Case cases[] = {
        {"Normal to Normal", State::Normal, 0, true, State::Normal},
        {"Normal to stance", State::Normal, 1, true, State::TacticalStance},
        {"stance to Normal", State::TacticalStance, 0, true, State::Normal},
        {"slide is a table entry", State::Normal, 2, true, State::Slide},
        {"on fire comes by replication", State::Stunned, 13, true, State::OnFire},
        {"any state to incapacitated", State::HangTime, 14, true, State::Incapacitated},
        {"held: the authority refuses Normal", State::HeldByRobot, 0, false, State::HeldByRobot},
        {"held: the authority refuses melee", State::HeldByRobot, 7, false, State::HeldByRobot},
        {"held: thrown", State::HeldByRobot, 12, true, State::ThrownByRobot},
        {"held: teleported", State::HeldByRobot, 6, true, State::StunnedPostTeleport},
        {"held again restarts", State::HeldByRobot, 11, false, State::HeldByRobot},
        {"attached to Normal", State::AttachedToObject, 0, true, State::Normal},
        {"index 16", State::TacticalStance, 16, false, State::TacticalStance},
        {"index -1", State::Melee, -1, false, State::Melee},
        {"index 255", State::Normal, 255, false, State::Normal},
    };
    for (const Case& test : cases) {
        // From Normal every state can be entered.
        if (Manager().GetState() != State::Normal && !Manager().SetState(State::ThrownByRobot)) {
            ASSERT_TRUE(Manager().SetState(State::StunnedPostTeleport)) << test.name;
        }
        ASSERT_TRUE(Manager().SetState(State::Normal)) << test.name;
        ASSERT_TRUE(Manager().SetState(test.from)) << test.name;
        // The return value and the state are checked apart, because a refusal has to leave the
        // state as it was. Asking for HeldByRobot while held also returns false, although the
        // state afterwards is the one asked for.
        EXPECT_EQ(Manager().SetState(test.to), test.accepted) << test.name;
        EXPECT_EQ(Manager().GetState(), test.after) << test.name;
        EXPECT_EQ(Manager().GetCurrentStateIndex(), static_cast<std::int32_t>(test.after)) << test.name;
    }
    // The valid indexes are 0 to 15. The name lookup answers anything outside with a fixed text,
    // so a bad index can still be logged.
    EXPECT_STREQ(GetMovementStateName(16).CStr(), "Invalid");
    EXPECT_STREQ(GetMovementStateName(-1).CStr(), "Invalid");
    EXPECT_STREQ(GetMovementStateName(State::StunnedPostTeleport).CStr(), "StunnedPostTeleport");
}

TEST_F(PlayerMovementTest, TheFirstFrameFlagFollowsEnteringAStateObject)
{
    ASSERT_TRUE(Manager().SetState(State::Normal));
    EXPECT_FALSE(Manager().IsFirstFrame());
    ASSERT_TRUE(Manager().SetState(State::Incapacitated));
    EXPECT_TRUE(Manager().IsFirstFrame());
    // The flag lasts from SetState through the first Update, which clears it: it is true just
    // before this call and false after it.
    const Vector3D fall = Manager().Update(0.1f);
    EXPECT_LT(fall.z, 0.0f) << "incapacitated falls with the scene's gravity";
    EXPECT_FALSE(Manager().IsFirstFrame());
    // A refused change leaves the flag as it was; entering the same state again sets it anew.
    ASSERT_TRUE(Manager().SetState(State::HeldByRobot));
    // One update lowers the flag first. Without it, the check after the refused change could not
    // tell a flag left standing from one that was set again.
    Manager().Update(0.1f);
    EXPECT_FALSE(Manager().SetState(State::Normal));
    EXPECT_FALSE(Manager().IsFirstFrame());
    // Normal has no object of its own and no first frame.
    ASSERT_TRUE(Manager().SetState(State::ThrownByRobot));
    Manager().Update(0.1f);
    ASSERT_TRUE(Manager().SetState(State::Normal));
    // In Normal there is no current state object, so code that uses this pointer has to expect
    // null.
    EXPECT_EQ(Manager().GetCurrentState(), nullptr);
    EXPECT_FALSE(Manager().IsFirstFrame());
    // The loop starts at 1 because index 0 is Normal.
    for (std::int32_t index = 1; index < MovementStateCount; ++index)
        EXPECT_NE(Manager().GetStateObject(static_cast<State>(index)), nullptr) << GetMovementStateName(index).CStr();
}

// The player's own decisions move the machine: stance, jumps, slide start, landing after a throw.
TEST_F(PlayerMovementTest, PlayerDecisionsChangeStatesAsTheTableSays)
{
    struct Case {
        const char* name;
        State from;
        // Takes the fixture by reference since the table is filled before any row runs. The
        // members it reaches must be public: the test body belongs to a derived class, which may
        // not use protected members through a reference to the base.
        std::function<void(PlayerMovementTest&)> act;
        State after;
    };
    const std::vector<Case> cases = {
        {"stance held on the ground", State::Normal,
         [](PlayerMovementTest& t) {
             t.Land();
             t.Input().m_bTacticalStance = true;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::TacticalStance},
        {"stance held in the air", State::Normal,
         [](PlayerMovementTest& t) {
             t.Fly();
             t.Input().m_bTacticalStance = true;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::Normal},
        {"stance released", State::TacticalStance,
         [](PlayerMovementTest& t) {
             t.Land();
             t.Input().m_bTacticalStance = false;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::Normal},
        {"stance left when the ground goes", State::TacticalStance,
         [](PlayerMovementTest& t) {
             // The button stays down here, so the lost ground alone ends the stance.
             t.Fly();
             t.Input().m_bTacticalStance = true;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::Normal},
        {"a fresh stance press while sliding", State::Slide,
         [](PlayerMovementTest& t) {
             t.Land();
             t.Input().m_bTacticalStance = true;
             // A press is fresh when the button is down now and was up in the previous input.
             // Sliding gives way to the stance only on such a press; the next row sets both values
             // to true and the slide goes on.
             t.Input().m_bTacticalStancePrev = false;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::TacticalStance},
        {"a held stance button while sliding", State::Slide,
         [](PlayerMovementTest& t) {
             t.Land();
             t.Input().m_bTacticalStance = true;
             t.Input().m_bTacticalStancePrev = true;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::Slide},
        {"a jump leaves the stance", State::TacticalStance,
         [](PlayerMovementTest& t) {
             t.Land();
             t.PressJump();
         },
         State::Normal},
        {"a jump in the stance blocks it this frame", State::Normal,
         [](PlayerMovementTest& t) {
             t.Land();
             // The jump and the stance input fall in the same frame, with nothing between them to
             // reset the jump mark. The order matters: the jump has to be decided before the
             // stance is looked at.
             t.PressJump();
             t.Input().m_bTacticalStance = true;
             t.player->UpdateStanceAndHangTimeInput(0.1f);
         },
         State::Normal},
        {"a slide starts on the ground", State::Normal,
         [](PlayerMovementTest& t) {
             t.Land();
             t.player->TryStartSlide();
         },
         State::Slide},
        {"no slide in the air", State::Normal,
         [](PlayerMovementTest& t) {
             t.Fly();
             t.player->TryStartSlide();
         },
         State::Normal},
        {"no slide from the stance without the setting", State::TacticalStance,
         [](PlayerMovementTest& t) {
             // The ground is there, so the refusal comes from the stance itself and not from being
             // in the air.
             t.Land();
             t.player->TryStartSlide();
         },
         State::TacticalStance},
        {"a thrown player lands", State::ThrownByRobot,
         [](PlayerMovementTest& t) {
             t.Land();
             t.player->UpdateState(0.1f);
         },
         State::Normal},
        {"a held player cannot jump free", State::HeldByRobot,
         [](PlayerMovementTest& t) {
             t.Land();
             t.PressJump();
         },
         State::HeldByRobot},
    };
    for (const Case& test : cases) {
        // DestroyAll leaves the fixture's pointer dangling until Create returns the next player in
        // slot 0.
        Player::DestroyAll();
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(settings, PlayerSetupContext());
        ASSERT_TRUE(Manager().SetState(test.from)) << test.name;
        test.act(*this);
        EXPECT_EQ(Manager().GetState(), test.after) << test.name;
    }
    // A slide start is a move action the host replays.
    Player::DestroyAll();
    player = Player::Create(0, true);
    player->ApplySettings(settings, PlayerSetupContext());
    Land();
    player->TryStartSlide();
    // Masked, so other action bits set along the way don't matter.
    EXPECT_EQ(player->GetMoveActionFlags() & PlayerMoveFlags::Slide, PlayerMoveFlags::Slide);
}

TEST_F(PlayerMovementTest, TheStanceAsksForItsCollisionHeightAndGivesItBack)
{
    player->SetBaseCollisionSize(Vector3D(25.0f, 25.0f, 90.0f));
    Land();
    // Entering the stance posts a height request and leaving it posts the base height of 90. The
    // box itself is not touched here; the request is only stored for a later step to apply.
    ASSERT_TRUE(Manager().SetState(State::TacticalStance));
    EXPECT_EQ(player->GetRequestedCollisionHeight(), 50.0f) << "an empty height list gives 50";
    ASSERT_TRUE(Manager().SetState(State::Normal));
    EXPECT_EQ(player->GetRequestedCollisionHeight(), 90.0f);

    // These entries are added after ApplySettings and still count, because the player looks the
    // list up when it is asked.
    settings.tacticalStanceCollisionHeight.PushBack(60.0f);
    settings.tacticalStanceCollisionHeight.PushBack(40.0f);
    EXPECT_EQ(player->GetTacticalStanceCollisionHeight(), 60.0f) << "no weapon: size 0 takes the first entry";
}

// The jump button's decision tree: ground jump or drop, then wall jumps (right first), then a double jump.
TEST_F(PlayerMovementTest, TheJumpButtonDecidesAsTheTreeSays)
{
    struct Case {
        const char* name;
        std::function<void(PlayerMovementTest&)> before;
        float stickX;
        float stickY;
        // The exact set of flags the press must raise; 0 means that the press does nothing.
        std::uint32_t actions;
    };
    // Uses up the double jump, then lets 1.0 s pass with the button up. That is well past the 0.2
    // s cooldown, so a refusal afterwards can only come from the spent jump.
    const auto flyAfterDoubleJump = [](PlayerMovementTest& t) {
        t.Fly();
        t.PressJump();
        t.player->UpdateJumpInput(1.0f);
    };
    // The same for a wall jump, with the wall taken away at the end. The rows built on it show
    // that a wall jump also spends the double jump, but leaves further wall jumps open.
    const auto flyAfterWallJump = [](PlayerMovementTest& t) {
        t.Fly();
        t.player->SetWallProbes(true, WallOnRight, false, Vector3D());
        t.PressJump();
        t.player->UpdateJumpInput(1.0f);
        t.player->SetWallProbes(false, Vector3D(), false, Vector3D());
    };
    // Ground counts only if it is flat enough. The normal with z 0.5 belongs to a slope of 60
    // degrees (the cosine of 60 is 0.5), which is treated like open air, so the press becomes a
    // double jump.
    const std::vector<Case> cases = {
        {"on walkable ground", [](PlayerMovementTest& t) { t.Land(); }, 0.0f, 0.0f, PlayerMoveFlags::Jump},
        {"stick down where nothing can be dropped through", [](PlayerMovementTest& t) { t.Land(); }, 0.0f, -1.0f,
         PlayerMoveFlags::Jump},
        {"in the air", [](PlayerMovementTest& t) { t.Fly(); }, 0.0f, 0.0f, PlayerMoveFlags::DoubleJump},
        {"on ground too steep to walk", [](PlayerMovementTest& t) { t.player->SetGroundProbe(true, Vector3D(0.866f, 0, 0.5f)); },
         0.0f, 0.0f, PlayerMoveFlags::DoubleJump},
        {"wall on the right, stick still",
         [](PlayerMovementTest& t) {
             t.Fly();
             t.player->SetWallProbes(true, WallOnRight, false, Vector3D());
         },
         0.0f, 0.0f, PlayerMoveFlags::WallJumpRight},
        {"pushing into the right wall with a double jump left",
         [](PlayerMovementTest& t) {
             // Steering towards the wall prefers the double jump while there is one. The next row
             // spends it first, and the same stick then gives the wall jump.
             t.Fly();
             t.player->SetWallProbes(true, WallOnRight, false, Vector3D());
         },
         1.0f, 0.0f, PlayerMoveFlags::DoubleJump},
        {"pushing into the right wall after a double jump",
         [&](PlayerMovementTest& t) {
             flyAfterDoubleJump(t);
             t.player->SetWallProbes(true, WallOnRight, false, Vector3D());
         },
         1.0f, 0.0f, PlayerMoveFlags::WallJumpRight},
        {"wall on the left, stick still",
         [](PlayerMovementTest& t) {
             t.Fly();
             t.player->SetWallProbes(false, Vector3D(), true, WallOnLeft);
         },
         0.0f, 0.0f, PlayerMoveFlags::WallJumpLeft},
        {"pushing into the left wall with a double jump left",
         [](PlayerMovementTest& t) {
             t.Fly();
             t.player->SetWallProbes(false, Vector3D(), true, WallOnLeft);
         },
         -1.0f, 0.0f, PlayerMoveFlags::DoubleJump},
        {"walls on both sides: the right one first",
         [](PlayerMovementTest& t) {
             t.Fly();
             t.player->SetWallProbes(true, WallOnRight, true, WallOnLeft);
         },
         0.0f, 0.0f, PlayerMoveFlags::WallJumpRight},
        {"a wall too flat to jump off",
         [](PlayerMovementTest& t) {
             // The normal leans up with z 0.8, about 37 degrees from vertical, which is more of a
             // slope than a wall. The press falls through to the double jump.
             t.Fly();
             t.player->SetWallProbes(true, Vector3D(-0.6f, 0, 0.8f), false, Vector3D());
         },
         0.0f, 0.0f, PlayerMoveFlags::DoubleJump},
        {"no wall jump in hang time",
         [](PlayerMovementTest& t) {
             t.Fly();
             t.Manager().SetState(State::HangTime);
             t.player->SetWallProbes(true, WallOnRight, false, Vector3D());
         },
         0.0f, 0.0f, PlayerMoveFlags::DoubleJump},
        {"a second double jump", flyAfterDoubleJump, 0.0f, 0.0f, 0u},
        {"a double jump after a wall jump", flyAfterWallJump, 0.0f, 0.0f, 0u},
        {"a wall jump after a wall jump",
         [&](PlayerMovementTest& t) {
             flyAfterWallJump(t);
             t.player->SetWallProbes(false, Vector3D(), true, WallOnLeft);
         },
         0.0f, 0.0f, PlayerMoveFlags::WallJumpLeft},
        {"within the jump cooldown",
         [](PlayerMovementTest& t) {
             t.Land();
             t.PressJump();
             // Puts the ground back under the player, so that only the cooldown can refuse the
             // next press.
             t.Land();
         },
         0.0f, 0.0f, 0u},
        {"held by a robot",
         [](PlayerMovementTest& t) {
             t.Land();
             t.Manager().SetState(State::HeldByRobot);
         },
         0.0f, 0.0f, 0u},
    };
    for (const Case& test : cases) {
        Player::DestroyAll();
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(settings, PlayerSetupContext());
        test.before(*this);
        // The setup of a row may have jumped already, and its flags must not mix with those of the
        // press under test.
        player->ClearMoveActionFlags();
        Input().m_bJump = true;
        Input().m_fMoveX = test.stickX;
        Input().m_fMoveY = test.stickY;
        // A short step, so that the cooldown row is still inside its 0.2 s: 0.01 s after the first
        // jump.
        player->UpdateJumpInput(0.01f);
        EXPECT_EQ(player->GetMoveActionFlags(), test.actions) << test.name;
        const bool jumped = test.actions != 0;
        EXPECT_EQ(player->HasJumpedThisFrame(), jumped) << test.name;
        // A jump made in the air leaves one hang time to use. Ground jumps and refused presses are
        // not held to this.
        if (test.actions & (PlayerMoveFlags::DoubleJump | PlayerMoveFlags::WallJumpLeft | PlayerMoveFlags::WallJumpRight)) {
            EXPECT_EQ(player->GetHangTimesLeft(), 1) << test.name;
        }
    }
}

// Launches reach their speed in one step: a ground jump of height h leaves at sqrt(-2 h g).
TEST_F(PlayerMovementTest, LaunchAccelerationsReachTheLaunchSpeedInOneStep)
{
    settings.jumpHeight = 200.0f;
    settings.doubleJumpHeight = 100.0f;
    settings.wallJumpHeight = 150.0f;
    settings.wallJumpVelocityX = 400.0f;
    settings.jumpVelocityX = 0.0f;
    player->SetVelocity(Vector3D(100.0f, 0.0f, -50.0f));
    const float g = player->GetGravity().z;
    // With g below zero, -2 h g is positive and the square root is defined.
    ASSERT_LT(g, 0.0f);
    const float dt = 0.05f;
    Vector3D a;
    player->GetJumpLaunchAcceleration(a, dt);
    // The launch makes up for the fall as well. If g were -100, the target would be sqrt(-2 * 200
    // * -100) = 200, and starting at -50 the acceleration would be 250 / 0.05 = 5000.
    EXPECT_NEAR(-50.0f + a.z * dt, std::sqrt(-2.0f * 200.0f * g), 0.01f);
    EXPECT_NEAR(a.x, 0.0f, 0.01f) << "without a jump speed the run keeps its speed";
    player->GetDoubleJumpLaunchAcceleration(a, dt);
    EXPECT_NEAR(-50.0f + a.z * dt, std::sqrt(-2.0f * 100.0f * g), 0.01f);
    player->GetWallJumpLaunchAcceleration(a, dt, 1);
    // The sideways speed is replaced, not added to: from 100 to -400 takes -500 / 0.05 = -10000.
    // The call leaves the velocity alone, so the next one starts from 100 again and needs 300 /
    // 0.05 = 6000.
    EXPECT_NEAR(100.0f + a.x * dt, -400.0f, 0.01f) << "side 1 launches towards -x";
    player->GetWallJumpLaunchAcceleration(a, dt, 0);
    EXPECT_NEAR(100.0f + a.x * dt, 400.0f, 0.01f);
    EXPECT_NEAR(-50.0f + a.z * dt, std::sqrt(-2.0f * 150.0f * g), 0.01f);
}

TEST_F(PlayerMovementTest, GroundDriveFollowsTheStickThresholds)
{
    // Large enough to reach any wanted speed within one step: 1.0e6 * 0.1 is far above 600, so the
    // result shows the target speed and not the ramp.
    settings.groundAcc = 1.0e6f;
    settings.minGroundMovementX = 0.1f;
    settings.minAngleFromVertical = 20.0f;
    const float dt = 0.1f;
    const float g = player->GetGravity().z;
    struct Case {
        float x;
        float y;
        float speed;
    };
    // The speed is the stick's length times 600, with the sign of x: 0.6 and 0.8 have length 1 and
    // give the full 600. An x of 0.05 is under the 0.1 minimum. The stick at 0.2, 1.0 is about 11
    // degrees from vertical, under the 20 required, and gives nothing, while 0.6, 0.8 is about 37
    // degrees away.
    const Case cases[] = {{1.0f, 0.0f, 600.0f}, {-0.5f, 0.0f, -300.0f}, {0.05f, 0.0f, 0.0f}, {0.2f, 1.0f, 0.0f},
                          {0.6f, 0.8f, 600.0f}};
    for (const Case& test : cases) {
        Vector3D a;
        player->ComputeGroundAcceleration(a, test.x, test.y, dt, 600.0f);
        EXPECT_NEAR(a.x * dt, test.speed, 0.5f) << test.x << ", " << test.y;
        EXPECT_NEAR(a.z, g, 0.01f);
    }
}

} // namespace
} // namespace Kestrum::Test
