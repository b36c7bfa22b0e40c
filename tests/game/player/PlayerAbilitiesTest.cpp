/*
 * Steps the player's ability states by hand and compares the accelerations, timers and counters
 * they report with numbers worked out from the tuning. The first fixture has a player without a
 * level object, so the tests feed in ground contact and velocity themselves. The second gives the
 * player an object and a mover in a physics scene with a floor, static boxes for robots, and
 * projectiles. In both, a test enters a state, advances it through the state manager or the melee
 * timers, then reads the result back. A case that changes the tuning must do so before it calls
 * Reset or ResetPlayer, which apply it to the player.
 */
#include "game/player/AbilityMovementStates.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/player/PlayerCollision.h"
#include "game/player/PlayerMoveFlags.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/ProjectileSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Projectile.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using State = MovementStateType;

// The ground normal that Land reports: flat floor, pointing straight up.
const Vector3D AbilityUp(0.0f, 0.0f, 1.0f);
// One frame. The tuned durations are chosen around this step, and the states answer with
// accelerations, so an expected change of velocity is divided by it: from 600 to 400 in one frame
// is -2000.
constexpr float AbilityDt = 0.1f;

// Compares each axis by itself, so a failure shows which component is off and in which case. A
// tolerance of 0 demands exact equality.
void ExpectNearVector(const Vector3D& actual, const Vector3D& expected, float tolerance, const std::string& name)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << name;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << name;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << name;
}

// The tuning every case starts from; the physics-less cases fall with gravity -666.
PlayerSettings MakeSettings()
{
    // Round values that make the expected results easy to work out by hand. With a slide of 1 s
    // from 1000 down to 200, each frame of 0.1 s takes 80 off the speed.
    PlayerSettings settings;
    settings.slideDashTime = 1.0f;
    settings.minSlideDashGroundSpeed = 200.0f;
    settings.maxSlideDashGroundSpeed = 1000.0f;
    // Caps the slide's speed in the air, below its maximum on the ground, so that a fast slide
    // leaving an edge has something to lose.
    settings.maxSlideDashLaunchSpeed = 500.0f;
    // A half height: the world tests find the mover's z extent at 40 and its centre 40 above the
    // feet, so the sliding box is 80 tall.
    settings.slideDashCollisionHeight = 40.0f;
    settings.slideDashCooldownTime = 0.5f;
    settings.slideDashDamage = 30.0f;
    settings.slideDashStunVelocity = Vector3D(-300.0f, 0.0f, 400.0f);
    settings.hangTimeMaxSpeed = 100.0f;
    // The falloff time is part of this duration, not added to it: 2.0 s with 0.5 s of falloff
    // leaves 1.5 s for the main descent.
    settings.hangTimeDuration = 2.0f;
    settings.hangTimeFalloffTime = 0.5f;
    settings.hangTimeDecendDistance = 30.0f;
    settings.hangTimeFalloffDecendDistance = 100.0f;
    settings.hangTimeExtendDuration = 0.25f;
    settings.hangTimeExtendedMaxCount = 1;
    settings.hangTimeUpwardBumpVelocity = 250.0f;
    settings.hangTimeExtraBumpDistance = 40.0f;
    settings.hangTimeCoolDownTime = 1.5f;
    settings.defaultStunDuration = 0.8f;
    settings.knockedOutOfSlideStunDuration = 0.3f;
    settings.postTeleportStunDuration = 1.2f;
    settings.bodySlamHangDuration = 0.2f;
    settings.bodySlamStunDuration = 0.3f;
    settings.bodySlamEnergyCost = 40.0f;
    settings.bodySlamDownwardAcceleration = Vector3D(0.0f, 0.0f, -3000.0f);
    settings.meleeEnergyMax = 100.0f;
    settings.meleeChainTime = 0.6f;
    settings.meleeCooldown = 1.0f;
    settings.meleeEnergyRegenDelay = 0.5f;
    settings.meleeEnergyRegenRate = 10.0f;
    // Three swings with damage 10, 20 and 30, so the damage dealt tells which swing landed. Each
    // costs 20 energy, so a full chain takes 100 down to 40.
    for (int index = 0; index < 3; ++index) {
        auto* const state = new (MemoryBudgets::Game) PlayerMeleeState();
        state->duration = 0.5f;
        // The part of the swing, counted back from its end, during which the hit box has its full
        // height. The box grows over the 0.3 s before that.
        state->durationAtFullExtent = 0.2f;
        state->damage = 10.0f * static_cast<float>(index + 1);
        state->energyCost = 20.0f;
        state->extents = Vector3D(40.0f, 30.0f, 50.0f);
        state->offset = Vector3D(60.0f, 0.0f, 0.0f);
        state->knockBack = Vector3D(400.0f, 0.0f, 200.0f);
        settings.meleeStates.PushBack(state);
    }
    return settings;
}

// One local player of an offline game (the host) without a level object: the states' own arithmetic.
class PlayerAbilitiesTest : public testing::Test {
protected:
    void SetUp() override { Reset(); }
    void TearDown() override { Player::DestroyAll(); }

    // Builds a new player from the current settings. References to state objects taken before this
    // call belong to the destroyed player and must be fetched again. A failed assertion here
    // returns from this helper only, not from the calling test.
    void Reset()
    {
        Player::DestroyAll();
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        player->ApplySettings(settings, PlayerSetupContext());
    }
    MovementStateManager& Manager() { return *player->GetMovementStateManager(); }
    // The cast is unchecked, so the class named must be the one that implements the state passed
    // in.
    template <typename StateClass>
    StateClass& StateObject(State state)
    {
        return *static_cast<StateClass*>(Manager().GetStateObject(state));
    }
    // Land and Fly change only what the ground probe reports. They neither move the player nor run
    // an update, so a state notices the change on its next one.
    void Land() { player->SetGroundProbe(true, AbilityUp); }
    void Fly() { player->SetGroundProbe(false, Vector3D()); }

    // The test framework builds a new fixture for each test, so changes made here last for one
    // test but carry over between the cases inside it.
    PlayerSettings settings = MakeSettings();
    Player* player = nullptr;
};

// The slide starts at the maximum ground speed and slows linearly to the minimum, along the ground to the
// side the player faces; a speed against that direction counts as none.
TEST_F(PlayerAbilitiesTest, SlideSpeedFallsFromMaximumToMinimumOverItsDuration)
{
    struct Case {
        const char* name;
        bool facingRight;
        Vector3D velocity;
        int frames;
        float expectedTarget;
    };
    // The target speed is 1000 - 800 * t, with t the time slid out of 1 s: one frame gives 920,
    // three give 760, five give 600 and nine give 280. Nine is the last whole frame before the
    // slide ends.
    const Case cases[] = {
        {"first frame from rest", true, Vector3D(), 1, 920.0f},
        {"half way", true, Vector3D(600.0f, 0.0f, 0.0f), 5, 600.0f},
        {"last frame before the end", true, Vector3D(300.0f, 0.0f, 0.0f), 9, 280.0f},
        {"facing left", false, Vector3D(-500.0f, 0.0f, 0.0f), 5, 600.0f},
        {"moving against the slide counts as rest", true, Vector3D(-250.0f, 0.0f, 0.0f), 3, 760.0f},
    };
    const float gravity = player->GetSceneGravity().z;
    for (const Case& test : cases) {
        Reset();
        // The ground must be reported before the updates, because a slide that finds itself in the
        // air ends.
        Land();
        player->SetFacingDirection(test.facingRight);
        ASSERT_TRUE(Manager().SetState(State::Slide)) << test.name;
        Vector3D acceleration;
        for (int frame = 0; frame < test.frames; ++frame) {
            // The velocity is put back before each update, so the state sees a steady speed and
            // the last acceleration depends only on that speed and the time slid.
            player->SetVelocity(test.velocity);
            acceleration = Manager().Update(AbilityDt);
        }
        const float sign = test.facingRight ? 1.0f : -1.0f;
        const Vector3D& v = test.velocity;
        // Speed along the slide, or none when moving against it. Facing left at -500 after five
        // frames, it is 500 against a target of 600, so the expected x acceleration is -(600 -
        // 500) / 0.1 = -1000. At -250 while facing right it counts as 0, and the whole 760 has to
        // be gained.
        const float s = v.x * sign < 0.0f ? 0.0f : v.Length();
        ExpectNearVector(acceleration, Vector3D(sign * (test.expectedTarget - s) / AbilityDt, 0.0f, gravity), 0.05f, test.name);
        EXPECT_EQ(Manager().GetState(), State::Slide) << test.name;
    }

    // In the air the slide caps the speed at once, or falls with plain gravity below the cap.
    Reset();
    Land();
    ASSERT_TRUE(Manager().SetState(State::Slide));
    Manager().Update(AbilityDt);
    Fly();
    player->SetVelocity(Vector3D(800.0f, 0.0f, 600.0f));
    Slide& slide = StateObject<Slide>(State::Slide);
    // Asks the slide state directly: going through the manager would end the slide as soon as the
    // ground is gone, before its air speed could be read.
    const Vector3D capped = slide.Update(AbilityDt, false);
    // The speed of (800, 0, 600) is 1000, twice the cap of 500, so both components are halved to
    // 400 and 300 and the direction is kept. Gravity comes on top of that change.
    ExpectNearVector(capped, Vector3D((400.0f - 800.0f) / AbilityDt, 0.0f, (300.0f - 600.0f) / AbilityDt + gravity), 0.05f, "capped");
    player->SetVelocity(Vector3D(300.0f, 0.0f, 0.0f));
    // At 300, under the cap of 500, the state neither brakes nor speeds up the player.
    ExpectNearVector(slide.Update(AbilityDt, false), Vector3D(0.0f, 0.0f, gravity), 0.001f, "below the cap");
}

TEST_F(PlayerAbilitiesTest, SlideEndsByTimeOrLeavingTheGroundAndStartsItsCooldown)
{
    Land();
    ASSERT_TRUE(Manager().SetState(State::Slide));
    EXPECT_EQ(player->GetRequestedCollisionHeight(), settings.slideDashCollisionHeight);
    // Nine frames use 0.9 s of the slide's 1 s, so it must still be running.
    for (int frame = 0; frame < 9; ++frame)
        Manager().Update(AbilityDt);
    EXPECT_EQ(Manager().GetState(), State::Slide);
    // Slightly longer than a frame, so that rounding in the sum of ten steps cannot leave a sliver
    // of time on the timer.
    Manager().Update(AbilityDt + 0.001f);
    EXPECT_EQ(Manager().GetState(), State::Normal);
    EXPECT_FLOAT_EQ(player->GetSlideCooldown(), settings.slideDashCooldownTime);
    // Leaving the slide asks for the standing height again. This is only the request; the mover
    // takes it at its next movement step, which the world tests check.
    EXPECT_EQ(player->GetRequestedCollisionHeight(), player->GetBaseCollisionSize().z);

    Reset();
    Land();
    ASSERT_TRUE(Manager().SetState(State::Slide));
    Manager().Update(AbilityDt);
    Fly();
    // The first update without ground is enough to end the slide, with 0.8 s still on its timer.
    Manager().Update(AbilityDt);
    EXPECT_EQ(Manager().GetState(), State::Normal) << "leaving the ground ends the slide";

    // The camera edge ends it too; a bounce knocks the player out of it backwards.
    Reset();
    Land();
    ASSERT_TRUE(Manager().SetState(State::Slide));
    // Takes effect at once, inside the call, without waiting for an update.
    Manager().GetCurrentState()->OnBlockedByCameraEdge();
    EXPECT_EQ(Manager().GetState(), State::Normal);
}

// Walls met head-on stop the slide; walkable slopes, walls behind and zero normals do not.
TEST_F(PlayerAbilitiesTest, SlideBouncesOffWallsMetHeadOnIntoStunnedSlide)
{
    struct Case {
        const char* name;
        bool facingRight;
        Vector3D normal;
        bool bounces;
    };
    // The normal points away from the surface, so a wall ahead of a player facing right has a
    // negative x. A z of 0.866 is a slope of 30 degrees, which the slide runs up; 0.436 is about
    // 64 degrees, which stops it like a wall.
    const Case cases[] = {
        {"wall ahead", true, Vector3D(-1.0f, 0.0f, 0.0f), true},
        {"wall ahead facing left", false, Vector3D(1.0f, 0.0f, 0.0f), true},
        {"wall behind", true, Vector3D(1.0f, 0.0f, 0.0f), false},
        {"walkable slope ahead", true, Vector3D(-0.5f, 0.0f, 0.866f), false},
        {"steep slope ahead", true, Vector3D(-0.9f, 0.0f, 0.436f), true},
        {"depth only", true, Vector3D(0.0f, 1.0f, 0.0f), false},
    };
    for (const Case& test : cases) {
        // A bounce leaves the player in StunnedSlide, so each case needs a new one.
        Reset();
        Land();
        player->SetFacingDirection(test.facingRight);
        ASSERT_TRUE(Manager().SetState(State::Slide));
        Manager().Update(AbilityDt);
        // No object is passed, so the outcome rests on the normal and the side the player faces.
        Manager().GetCurrentState()->OnContact(nullptr, "", "", 8, test.normal, Vector3D(), Vector3D());
        EXPECT_EQ(Manager().GetState(), test.bounces ? State::StunnedSlide : State::Slide) << test.name;
    }

    // StunnedSlide throws the player back on its first frame, even on the ground, and ends on the next
    // frame that finds it on the ground, giving back the hang time.
    Reset();
    Land();
    ASSERT_TRUE(Manager().SetState(State::StunnedSlide));
    // Entering the stun takes the hang time away, which keeps the player from hovering out of it;
    // landing gives it back.
    EXPECT_EQ(player->GetHangTimesLeft(), 0);
    EXPECT_TRUE(player->IsLandingPending());
    player->SetVelocity(Vector3D(500.0f, 0.0f, 0.0f));
    // The first update replaces the velocity with the tuned stun velocity instead of adding to it:
    // from 500 to -300 takes -8000, and from 0 to 400 upwards takes 4000. Gravity has no part in
    // this frame.
    ExpectNearVector(Manager().Update(AbilityDt), Vector3D((-300.0f - 500.0f) / AbilityDt, 0.0f, 400.0f / AbilityDt), 0.05f, "thrown back");
    // Still stunned although the ground was reported during that update: the throw comes first,
    // and ground ends the stun from the next update on.
    EXPECT_EQ(Manager().GetState(), State::StunnedSlide);
    Fly();
    EXPECT_LT(Manager().Update(AbilityDt).z, 0.0f) << "falls in the air";
    Land();
    Manager().Update(AbilityDt);
    EXPECT_EQ(Manager().GetState(), State::Normal);
    EXPECT_EQ(player->GetHangTimesLeft(), 1);
}

// The hover glides at the maximum speed while sinking the descend distance over the main part, then the
// falloff distance over the falloff time; the begin-fall sound plays once.
TEST_F(PlayerAbilitiesTest, HangTimeFollowsItsTwoSegmentDescentCurve)
{
    const HangTime& hang = StateObject<HangTime>(State::HangTime);
    ASSERT_EQ(hang.GetCurve().GetSize(), 2u);
    // The main part sinks 30 units in 2.0 - 0.5 = 1.5 s, which is 20 a second; the falloff sinks
    // 100 units in 0.5 s, which is 200 a second. The forward speed is the same in both.
    ExpectNearVector(hang.GetCurve()[0].velocity, Vector3D(100.0f, 0.0f, -30.0f / 1.5f), 1e-4f, "main");
    ExpectNearVector(hang.GetCurve()[1].velocity, Vector3D(100.0f, 0.0f, -100.0f / 0.5f), 1e-4f, "falloff");

    struct Case {
        const char* name;
        float entryVelocityX;
        int frames;
        Vector3D target;
        std::uint32_t beginFallPlays;
    };
    // The horizontal speed must be beyond 25 to either side for the glide to keep moving, so
    // exactly 25 gives an upright descent. Fifteen frames are the 1.5 s of the main part; frames
    // 17 and 19 lie inside the falloff, and the two after them would use up the 2 s.
    const Case cases[] = {
        {"gliding right", 100.0f, 1, Vector3D(100.0f, 0.0f, -20.0f), 0},
        {"gliding left", -100.0f, 1, Vector3D(-100.0f, 0.0f, -20.0f), 0},
        {"exactly 25 does not glide", 25.0f, 1, Vector3D(0.0f, 0.0f, -20.0f), 0},
        {"exactly -25 does not glide", -25.0f, 1, Vector3D(0.0f, 0.0f, -20.0f), 0},
        {"last main frame", 100.0f, 15, Vector3D(100.0f, 0.0f, -20.0f), 0},
        {"falloff", 100.0f, 17, Vector3D(100.0f, 0.0f, -200.0f), 1},
        {"late falloff", 100.0f, 19, Vector3D(100.0f, 0.0f, -200.0f), 1},
    };
    for (const Case& test : cases) {
        Reset();
        Fly();
        ASSERT_TRUE(Manager().SetState(State::HangTime)) << test.name;
        // Set after the state is entered, so the side of the glide has to come from the velocity
        // the updates see, not from the one at entry.
        player->SetVelocity(Vector3D(test.entryVelocityX, 0.0f, 0.0f));
        Vector3D acceleration;
        Vector3D velocity = player->GetVelocity();
        // Each acceleration is fed back into the velocity, as movement would do, so the next frame
        // starts from the speed the hover asked for. The velocity before the last update is kept,
        // because adding the last acceleration to it gives the speed that frame aims at.
        for (int frame = 0; frame < test.frames; ++frame) {
            velocity = player->GetVelocity();
            acceleration = Manager().Update(AbilityDt);
            player->SetVelocity(velocity + acceleration * AbilityDt);
        }
        ExpectNearVector(velocity + acceleration * AbilityDt, test.target, 0.01f, test.name);
        EXPECT_EQ(StateObject<HangTime>(State::HangTime).GetBeginFallPlayCount(), test.beginFallPlays) << test.name;
        EXPECT_EQ(Manager().GetState(), State::HangTime) << test.name;
    }

    // Without a falloff phase (the sample's tuning) neither segment divides by zero.
    settings.hangTimeFalloffTime = 0.0f;
    // The curve is worked out from the settings, so it has to be rebuilt. A falloff of 0 leaves
    // the second segment with no length.
    Reset();
    for (const HangTimeCurvePoint& point : StateObject<HangTime>(State::HangTime).GetCurve())
        EXPECT_TRUE(std::isfinite(point.velocity.z)) << point.time;
    settings.hangTimeFalloffTime = 2.0f;
    // A falloff as long as the whole hover, 2 s of 2 s, leaves the main segment with no length
    // instead.
    Reset();
    for (const HangTimeCurvePoint& point : StateObject<HangTime>(State::HangTime).GetCurve())
        EXPECT_TRUE(std::isfinite(point.velocity.z)) << point.time;
    // Put back because the rest of this test counts on a falloff inside the duration.
    settings.hangTimeFalloffTime = 0.5f;

    // The time runs out after the duration; the exit plays the stop sound and starts the cooldown.
    Reset();
    Fly();
    ASSERT_TRUE(Manager().SetState(State::HangTime));
    // Twenty steps of 0.1001 s come to 2.002 s, just past the 2 s duration whatever the rounding.
    for (int frame = 0; frame < 20; ++frame)
        Manager().Update(AbilityDt + 1e-4f);
    EXPECT_EQ(Manager().GetState(), State::Normal);
    EXPECT_EQ(StateObject<HangTime>(State::HangTime).GetBeginFallPlayCount(), 1u);
    EXPECT_EQ(StateObject<HangTime>(State::HangTime).GetStopPlayCount(), 1u);
    EXPECT_FLOAT_EQ(player->GetHangTimeCooldown(), settings.hangTimeCoolDownTime);

    // Cut short before the falloff, the exit still plays the begin-fall sound once; a second hang time again.
    Reset();
    Fly();
    // Fetched once for both rounds, because the play counts add up in this object from one hover
    // to the next.
    HangTime& again = StateObject<HangTime>(State::HangTime);
    for (int round = 1; round <= 2; ++round) {
        ASSERT_TRUE(Manager().SetState(State::HangTime));
        Manager().Update(AbilityDt);
        ASSERT_TRUE(Manager().SetState(State::Normal));
        // One more play per round shows that entering the hover again arms the sound again.
        // Without that the second round would still read 1.
        EXPECT_EQ(again.GetBeginFallPlayCount(), static_cast<std::uint32_t>(round));
    }
}

// Stuns last their duration from the previous state, scaled by the stun stat, on the ground or in the air.
TEST_F(PlayerAbilitiesTest, StunTimersRunOutAsTheirDurationsSay)
{
    struct Case {
        const char* name;
        State previous;
        State stun;
        float override;
        float duration;
    };
    // A negative override means there is none. Then a stun out of a slide takes 0.3 s and another
    // takes the default 0.8 s. A given override beats both, but the stun after a teleport keeps
    // its own 1.2 s even with an override of 0.5. A duration of -1 marks a stun that has no end of
    // its own.
    const Case cases[] = {
        {"default stun", State::Normal, State::Stunned, -1.0f, 0.8f},
        {"knocked out of a slide", State::Slide, State::Stunned, -1.0f, 0.3f},
        {"the stun's own duration", State::Slide, State::Stunned, 0.5f, 0.5f},
        {"after a teleport", State::HangTime, State::StunnedPostTeleport, 0.5f, 1.2f},
        {"on fire lasts until replaced", State::Normal, State::OnFire, -1.0f, -1.0f},
    };
    for (const Case& test : cases) {
        Reset();
        Land();
        // The state before the stun decides its duration, so it has to be entered for real. No
        // update runs in between, as a hover or a slide could end in it.
        if (test.previous != State::Normal) {
            ASSERT_TRUE(Manager().SetState(test.previous));
        }
        player->SetStunDurationOverride(test.override);
        ASSERT_TRUE(Manager().SetState(test.stun)) << test.name;
        const StunState& stun = StateObject<StunState>(test.stun);
        EXPECT_FLOAT_EQ(stun.GetDuration(), test.duration) << test.name;
        EXPECT_EQ(player->GetHangTimesLeft(), 0) << test.name;
        // The number of frames the stun fills: 0.8 s gives 8. The small amount taken off keeps a
        // quotient a hair above 3 from being rounded up to 4. The endless stun is watched for 50
        // frames, about 5 s.
        const int frames = test.duration < 0.0f ? 50 : static_cast<int>(std::ceil(test.duration / AbilityDt - 1e-3f));
        // Runs one frame fewer than the stun lasts, so the check after it sees the stun still
        // active and the longer step that follows must end it.
        for (int frame = 0; frame + 1 < frames; ++frame)
            Manager().Update(AbilityDt);
        EXPECT_EQ(Manager().GetState(), test.stun) << test.name;
        Manager().Update(AbilityDt + 0.01f);
        EXPECT_EQ(Manager().GetState(), test.duration < 0.0f ? test.stun : State::Normal) << test.name;
    }

    // In the air the timer runs and the player falls; leaving in the air gives no hang time back.
    Reset();
    Fly();
    player->SetVelocity(Vector3D(200.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Manager().SetState(State::Stunned));
    const Vector3D fall = Manager().Update(AbilityDt);
    // In the air the 200 sideways is kept; gravity is what changes the velocity.
    EXPECT_EQ(fall.x, 0.0f) << "no braking in the air";
    EXPECT_LT(fall.z, 0.0f);
    // Together with the update above, nine frames make 0.9 s, past the default stun of 0.8 s.
    for (int frame = 0; frame < 8; ++frame)
        Manager().Update(AbilityDt);
    EXPECT_EQ(Manager().GetState(), State::Normal);
    EXPECT_EQ(player->GetHangTimesLeft(), 0);
    EXPECT_FLOAT_EQ(player->GetHangTimeCooldown(), settings.hangTimeCoolDownTime);
}

TEST_F(PlayerAbilitiesTest, BodySlamRunsHangFallAndLandedInTurn)
{
    Fly();
    player->SetVelocity(Vector3D(150.0f, 0.0f, 300.0f));
    // Starts the slam directly, without the checks on input and ability that TryStartBodySlam
    // makes at the end of this test.
    player->StartBodySlam();
    EXPECT_EQ(Manager().GetState(), State::BodySlamHang);
    // The cost of 40 is taken from the full 100 at the start of the slam, not when it lands.
    EXPECT_FLOAT_EQ(player->GetMeleeEnergy(), 60.0f);
    // The first hang frame cancels the whole velocity: 150 sideways over 0.1 s is -1500, and 300
    // upwards is -3000.
    ExpectNearVector(Manager().Update(AbilityDt), Vector3D(-1500.0f, 0.0f, -3000.0f), 0.01f, "stops dead");
    player->SetVelocity(Vector3D(10.0f, 0.0f, 0.0f));
    // Later hang frames leave the velocity alone, without gravity or braking, so a push of 10 goes
    // on. This second frame also uses up the 0.2 s of hanging, which is why the fall follows.
    ExpectNearVector(Manager().Update(AbilityDt), Vector3D(), 0.0f, "hangs, drifting with a push");
    EXPECT_EQ(Manager().GetState(), State::BodySlamFall);
    // The dive uses the tuned acceleration as it stands; the scene's gravity is not added.
    ExpectNearVector(Manager().Update(AbilityDt), settings.bodySlamDownwardAcceleration, 0.0f, "dives");
    Land();
    player->SetVelocity(Vector3D(0.0f, 0.0f, -900.0f));
    // The update that finds the ground stops the fall, from -900 to 0 in 0.1 s, and changes to the
    // landed state.
    ExpectNearVector(Manager().Update(AbilityDt), Vector3D(0.0f, 0.0f, 9000.0f), 0.01f, "stops on landing");
    EXPECT_EQ(Manager().GetState(), State::BodySlamLanded);
    // The landed stun of 0.3 s starts after the landing update, so two more frames are still
    // inside it and the third ends it.
    Manager().Update(AbilityDt);
    Manager().Update(AbilityDt);
    EXPECT_EQ(Manager().GetState(), State::BodySlamLanded);
    Manager().Update(AbilityDt + 1e-3f);
    EXPECT_EQ(Manager().GetState(), State::Normal);

    // A fall entered on the ground lands on its first update.
    Reset();
    Land();
    // Skips the hang to check that the fall does not need a frame in the air before it may land.
    ASSERT_TRUE(Manager().SetState(State::BodySlamFall));
    Manager().Update(AbilityDt);
    EXPECT_EQ(Manager().GetState(), State::BodySlamLanded);

    // Pushing down in the air starts the slam only with the ability and the energy.
    struct Case {
        const char* name;
        float energyCost;
        bool expected;
    };
    // The cost of 150 is more than the 100 a full player has, so that slam can never be paid for.
    for (const Case& test : {Case{"enough energy", 40.0f, true}, Case{"too little energy", 150.0f, false}}) {
        settings.bodySlamEnergyCost = test.energyCost;
        settings.jumpDownDeflection = -0.5f;
        Reset();
        Fly();
        player->GetEquippedItems();
        // Fully down, past the threshold of -0.5 set above.
        player->GetInputForUpdate().m_fMoveY = -1.0f;
        player->TryStartBodySlam(AbilityDt);
        // Bit 0x4 stands for the body slam. The result is compared with the ability the player
        // has, so a player without it must not slam in either case.
        const bool ability = (player->GetAbilityFlags() & 0x4u) != 0;
        EXPECT_EQ(Manager().GetState() == State::BodySlamHang, test.expected && ability) << test.name;
    }
}

// Swings chain while states are left and energy lasts; the chain restarts after the cooldown.
TEST_F(PlayerAbilitiesTest, MeleeChainFollowsItsWindowsAndEnergy)
{
    // One press of the melee button: how long to wait before it, whether it starts a swing, and
    // the chain index and energy afterwards. An index of -1 means that no chain is running.
    struct Step {
        float waitBefore;
        bool expectSwing;
        std::int32_t expectedState;
        float expectedEnergy;
    };
    // A row reads as a timeline. In the last one the first swing leaves 80 energy; during the 1.8
    // s wait it regenerates for 13 whole ticks at 10 a second, and the next swing takes 20, so 80
    // + 13 - 20 = 73. In the row past the chain time, a press after 1.4 s finds the chain gone but
    // the cooldown still running, and 0.4 s later a new chain starts.
    struct Case {
        const char* name;
        float energy;
        float regenRate;
        std::vector<Step> steps;
    };
    // A swing lasts 0.5 s and the state returns to Normal on the next update; the chain holds 0.6 s after
    // that, the cooldown is 0.95 s, energy regenerates after 0.45 s without use.
    const std::vector<Case> cases = {
        {"presses after each swing chain", 100.0f, 0.0f,
         {{0.0f, true, 0, 80.0f}, {0.7f, true, 1, 60.0f}, {0.7f, true, 2, 40.0f}}},
        {"a press during the swing does nothing", 100.0f, 0.0f, {{0.0f, true, 0, 80.0f}, {0.2f, false, 0, 80.0f}}},
        {"a fourth press before the cooldown does nothing", 100.0f, 0.0f,
         {{0.0f, true, 0, 80.0f}, {0.7f, true, 1, 60.0f}, {0.7f, true, 2, 40.0f}, {0.7f, false, -1, 40.0f}}},
        {"after the cooldown the chain restarts", 100.0f, 0.0f,
         {{0.0f, true, 0, 80.0f}, {0.7f, true, 1, 60.0f}, {0.7f, true, 2, 40.0f}, {1.8f, true, 0, 20.0f}}},
        {"past the chain time but before the cooldown", 100.0f, 0.0f,
         {{0.0f, true, 0, 80.0f}, {1.4f, false, -1, 80.0f}, {0.4f, true, 0, 60.0f}}},
        {"too little energy fails", 30.0f, 0.0f, {{0.0f, true, 0, 10.0f}, {0.7f, false, 0, 10.0f}}},
        {"energy regenerates after the delay", 100.0f, 10.0f, {{0.0f, true, 0, 80.0f}, {1.8f, true, 0, 73.0f}}},
    };
    for (const Case& test : cases) {
        settings.meleeEnergyMax = test.energy;
        settings.meleeEnergyRegenRate = test.regenRate;
        // Like the cooldown of 0.95, this falls between two ticks of 0.1 s, so rounding in the
        // summed time cannot move the moment to another tick.
        settings.meleeEnergyRegenDelay = 0.45f;
        settings.meleeCooldown = 0.95f;
        Reset();
        Land();
        int index = 0;
        for (const Step& step : test.steps) {
            const std::string name = std::string(test.name) + " press " + std::to_string(index++);
            // Waits in ticks of 0.1 s. The slack of 1e-4 keeps a sum that falls a hair short of,
            // say, 0.7 from adding an eighth tick.
            for (float waited = 0.0f; waited + 1e-4f < step.waitBefore; waited += 0.1f)
                player->UpdateMeleeTimers(0.1f);
            // The flag is the sign that a swing began, so one left from an earlier press has to go
            // first.
            player->ClearMoveActionFlags();
            player->TryStartMelee(false);
            const bool swung = (player->GetMoveActionFlags() & PlayerMoveFlags::Melee) != 0;
            EXPECT_EQ(swung, step.expectSwing) << name;
            // A refused press leaves the index as it was: 0 during the first swing, -1 once the
            // chain is over.
            EXPECT_EQ(player->GetCurrentMeleeStateIndex(), step.expectedState) << name;
            EXPECT_NEAR(player->GetMeleeEnergy(), std::min(step.expectedEnergy, test.energy), 1e-3f) << name;
        }
    }
}

TEST_F(PlayerAbilitiesTest, MeleeBoxGrowsDuringTheSwingAndSpeedStatHasAFloor)
{
    Land();
    player->TryStartMelee(false);
    ASSERT_EQ(Manager().GetState(), State::Melee);
    struct Case {
        float timeLeft;
        float height;
    };
    // The height grows linearly over the first 0.3 s of the 0.5 s swing and then stays full for
    // the last 0.2 s. With 0.35 s left, 0.15 of 0.3 s has passed, which gives half of 50.
    const Case cases[] = {{0.5f, 0.0f}, {0.35f, 25.0f}, {0.2f, 50.0f}, {0.1f, 50.0f}, {0.0f, 50.0f}};
    float spent = 0.0f;
    for (const Case& test : cases) {
        // The timers take a step, not a point in time, so only the time since the previous case is
        // passed on.
        player->UpdateMeleeTimers(0.5f - test.timeLeft - spent);
        spent = 0.5f - test.timeLeft;
        Vector3D centre;
        Vector3D half;
        player->GetMeleeBox(centre, half);
        EXPECT_NEAR(half.z, test.height, 1e-3f) << test.timeLeft;
        // The centre rises as much as the half height, so the lower edge stays at the player's
        // base and the box grows upwards.
        EXPECT_NEAR(centre.z, test.height, 1e-3f) << test.timeLeft;
        EXPECT_NEAR(centre.x, 60.0f, 1e-3f) << test.timeLeft;
    }
    player->SetFacingDirection(false);
    Vector3D centre;
    Vector3D half;
    player->GetMeleeBox(centre, half);
    EXPECT_NEAR(centre.x, -60.0f, 1e-3f) << "the box goes to the side the player faces";
    // Groups that a swing must not find. The slam has its own list on the next line, and bit 0x200
    // separates the two: the swing must look for it, the slam must not.
    EXPECT_EQ(Player::GetMeleeQueryMask() & (0x1u | 0x2u | 0x100u | 0x40000000u), 0u);
    EXPECT_EQ(Player::GetBodySlamQueryMask() & (0x200u | 0x400u | 0x20000000u), 0u);
    EXPECT_NE(Player::GetMeleeQueryMask() & 0x200u, 0u);
}

// A player and robot stand-ins in a physics scene: slide exits, melee hits, deflection.
class PlayerAbilitiesWorldTest : public PhysicsWorldFixture {
protected:
    // A half extent, as the mover takes it: the standing box is 180 tall.
    static constexpr float StandingHalfHeight = 90.0f;
    // The collision group of the robots' boxes, and of the robot's round before it is deflected.
    static constexpr std::uint16_t RobotGroup = 3;

    void SetUp() override
    {
        // The base fixture comes first because the mover below is built on its scene.
        PhysicsWorldFixture::SetUp();
        player = Player::Create(0, true);
        ASSERT_NE(player, nullptr);
        PlayerSetupContext context;
        context.sceneGravityZ = -981.0f;
        player->ApplySettings(settings, context);
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        mover = new CorvaneMovementComponent(*scene, Vector3D(25.0f, 25.0f, StandingHalfHeight));
        object.SetMovementComponent(mover);
        // This is the size the player asks for again after a slide, so it must match the mover's
        // standing box.
        player->SetBaseCollisionSize(mover->GetExtents());
        // Resting on the floor a skin width above it.
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, mover->GetSkinWidth()));
        // The floor is 20 thick with its centre at -10, so its top lies at height 0, from which
        // the other heights are counted.
        Geometry(Vector3D(0.0f, 0.0f, -10.0f), Vector3D(3000.0f, 200.0f, 10.0f));
        // Ground contact is still set by hand here; the floor is there for the queries.
        player->SetGroundProbe(true, Vector3D(0.0f, 0.0f, 1.0f));
    }
    // Takes things down in the reverse order of SetUp, the player before the world its object and
    // mover were made in.
    void TearDown() override
    {
        Player::DestroyAll();
        PhysicsWorldFixture::TearDown();
    }

    // Level geometry belongs to an object of its own, as the scene's queries expect.
    Physics::Actor* Geometry(const Vector3D& centre, const Vector3D& half)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_WorldGeometry);
        return StaticBox(centre, half, object.GetHandle());
    }

    // Adds a robot with 100 health whose feet are at the given point, so lost health reads
    // directly as damage. Its box is 100 tall and 60 wide and static: it stays where it was put
    // even when the robot is juggled, so later queries still find it there.
    GroundRobot& AddRobot(const Vector3D& base)
    {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Robot);
        auto* const robot = new GroundRobot();
        object.SetGameComponent(robot);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        object.SetPosition(base);
        StaticBox(base + Vector3D(0.0f, 0.0f, 50.0f), Vector3D(30.0f, 30.0f, 50.0f), object.GetHandle(), RobotGroup);
        return *robot;
    }

    MovementStateManager& Manager() { return *player->GetMovementStateManager(); }
    // New settings take effect on a fresh state machine.
    void ResetPlayer()
    {
        // The same player, object and mover go on, unlike in the other fixture's Reset. Gravity
        // has to be given again because a new context starts from its own default.
        PlayerSetupContext context;
        context.sceneGravityZ = -981.0f;
        player->ApplySettings(settings, context);
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, mover->GetSkinWidth()));
    }

    PlayerSettings settings = MakeSettings();
    Player* player = nullptr;
    CorvaneMovementComponent* mover = nullptr;
};

// The slide's box is 40 high; when its time is up it ends only if the standing box fits.
TEST_F(PlayerAbilitiesWorldTest, SlideEndsOnlyWhereTheStandingBoxFits)
{
    struct Case {
        const char* name;
        // The ceiling's underside above the floor; 0 for none.
        float ceiling;
        bool ends;
    };
    // Clearances measured from the feet: the standing box needs 180 and the sliding one 80.
    // Exactly 180 counts as room enough; 160 and 90 hold the player in the slide.
    const Case cases[] = {
        {"no ceiling", 0.0f, true},
        {"above the standing height", 2.0f * StandingHalfHeight + 20.0f, true},
        {"at the standing height", 2.0f * StandingHalfHeight, true},
        {"below the standing height", 2.0f * StandingHalfHeight - 20.0f, false},
        {"just above the slide's box", 2.0f * 40.0f + 10.0f, false},
    };
    for (const Case& test : cases) {
        Physics::Actor* ceiling = nullptr;
        // The ceiling is 100 thick, so its centre lies 50 above its underside. Adding the skin
        // width measures the clearance from the player's feet rather than from the floor.
        if (test.ceiling > 0.0f)
            ceiling = Geometry(Vector3D(0.0f, 0.0f, mover->GetSkinWidth() + test.ceiling + 50.0f),
                               Vector3D(300.0f, 200.0f, 50.0f));
        ASSERT_TRUE(Manager().SetState(State::Slide)) << test.name;
        // The lower box is taken at the next movement step, at once.
        player->ApplyRequestedCollisionHeight();
        EXPECT_EQ(mover->GetExtents().z, settings.slideDashCollisionHeight) << test.name;
        // The centre drops to 40 above the feet, so the box shrinks from the top and the player
        // does not hang in the air.
        EXPECT_NEAR(mover->GetPosition().z, 40.0f + mover->GetSkinWidth(), 0.01f) << test.name;
        auto& slide = *static_cast<Slide*>(Manager().GetCurrentState());
        // Run the timer out without moving.
        Manager().Update(1.2f);
        EXPECT_EQ(Manager().GetState(), test.ends ? State::Normal : State::Slide) << test.name;
        if (!test.ends) {
            // 1.0 - 1.2 + 0.01 = -0.19. The timer stays below zero after a refusal, so the next
            // update tries to stand up again.
            EXPECT_NEAR(slide.GetTimeLeft(), 1.0f - 1.2f + 0.01f, 1e-4f) << "each refusal adds 0.01 s";
            EXPECT_EQ(mover->GetExtents().z, settings.slideDashCollisionHeight) << test.name;
            // With the ceiling gone, an update of no length is enough to end the slide, since its
            // time has already run out.
            scene->GetNxScene()->ReleaseActor(*ceiling);
            Manager().Update(0.0f);
            EXPECT_EQ(Manager().GetState(), State::Normal) << test.name << ": clear once the ceiling is gone";
        }
        // The standing box comes back with the next movement step.
        player->ApplyRequestedCollisionHeight();
        EXPECT_EQ(mover->GetExtents().z, StandingHalfHeight) << test.name;
        EXPECT_NEAR(mover->GetPosition().z, StandingHalfHeight + mover->GetSkinWidth(), 0.01f)
            << test.name << ": the feet stay";
        // The ceiling of a blocked case was released above. Here the remaining ones go, so that
        // none is released twice or left over the next case.
        if (test.ends && ceiling)
            scene->GetNxScene()->ReleaseActor(*ceiling);
        player->UpdateMeleeTimers(0.0f);
        ASSERT_TRUE(Manager().SetState(State::Normal));
        player->SetVelocity(Vector3D());
    }
}

// A slide knocks a robot in front into the air and hurts it; one behind is left alone; one that cannot be
// knocked back takes the damage and bounces the player.
TEST_F(PlayerAbilitiesWorldTest, SlideJugglesAndDamagesRobotsInFront)
{
    GroundRobot& front = AddRobot(Vector3D(100.0f, 0.0f, 0.0f));
    GroundRobot& behind = AddRobot(Vector3D(-100.0f, 0.0f, 0.0f));
    GroundRobot& heavy = AddRobot(Vector3D(200.0f, 0.0f, 0.0f));
    // This robot takes damage but stands its ground, so for the slide it acts as a wall.
    heavy.SetCanBeKnockedBackFromSlide(false);
    player->SetVelocity(Vector3D(800.0f, 0.0f, 0.0f));
    ASSERT_TRUE(Manager().SetState(State::Slide));
    // The normal of a wall met head-on, used for all three robots. What differs is where each one
    // stands and whether it can be thrown.
    const Vector3D normal(-1.0f, 0.0f, 0.0f);
    // The robot behind goes unhurt despite that normal, so its position relative to the player
    // must count.
    player->OnContact(behind.GetOwner(), "Body", "", 8, normal, Vector3D(), Vector3D());
    EXPECT_FALSE(behind.IsBeingJuggled());
    EXPECT_EQ(behind.GetHealth(), 100.0f);
    player->OnContact(front.GetOwner(), "Body", "", 8, normal, Vector3D(100.0f, 0.0f, 40.0f), Vector3D());
    EXPECT_TRUE(front.IsBeingJuggled());
    // 100 less the slide's damage of 30. The slide goes on, because a robot that is thrown aside
    // does not stop the player.
    EXPECT_EQ(front.GetHealth(), 70.0f);
    EXPECT_EQ(Manager().GetState(), State::Slide);
    // Already juggled: no second hit.
    player->OnContact(front.GetOwner(), "Body", "", 8, normal, Vector3D(), Vector3D());
    EXPECT_EQ(front.GetHealth(), 70.0f);
    // Comes last on purpose: the bounce ends the slide, and later contacts would no longer meet a
    // sliding player.
    player->OnContact(heavy.GetOwner(), "Body", "", 8, normal, Vector3D(), Vector3D());
    EXPECT_FALSE(heavy.IsBeingJuggled());
    EXPECT_EQ(heavy.GetHealth(), 70.0f);
    EXPECT_EQ(Manager().GetState(), State::StunnedSlide);
}

// Whether a slide launches a robot is the robot kind's "CanBeKnockedBackFromSlide" of its damage settings; only a
// robot without them (a level stand-in without the level's records) answers with its own flag.
TEST_F(PlayerAbilitiesWorldTest, ASlideAsksTheDamageSettingsWhetherItKnocksARobotBack)
{
    struct Case {
        const char* what;
        bool hasSettings;
        bool settingsAllow;
        bool ownFlag;
        bool juggled;
    };
    // The first two cases set the robot's own flag against its settings, so a slide that asked the
    // wrong one would fail both.
    const Case cases[] = {
        {"the settings allow it, whatever the robot's flag", true, true, false, true},
        {"the settings refuse it, whatever the robot's flag", true, false, true, false},
        {"no settings: the robot's flag refuses it", false, false, false, false},
        {"no settings: the robot's flag allows it", false, false, true, true},
    };
    // The robots keep plain pointers to these records. Holding each through its own pointer keeps
    // its address fixed when the vector grows.
    std::vector<std::unique_ptr<RobotSettings>> records;
    float x = 100.0f;
    for (const Case& test : cases) {
        GroundRobot& robot = AddRobot(Vector3D(x, 0.0f, 0.0f));
        x += 100.0f;
        robot.SetCanBeKnockedBackFromSlide(test.ownFlag);
        if (test.hasSettings) {
            records.push_back(std::make_unique<RobotSettings>());
            records.back()->damage.canBeKnockedBackFromSlide = test.settingsAllow;
            robot.SetSettings(records.back().get());
            robot.SetDamageBehavior(new (MemoryBudgets::Game) RobotDamageBehavior(robot));
        }
        player->SetVelocity(Vector3D(800.0f, 0.0f, 0.0f));
        ASSERT_TRUE(Manager().SetState(State::Slide)) << test.what;
        player->OnContact(robot.GetOwner(), "Body", "", 8, Vector3D(-1.0f, 0.0f, 0.0f),
                          robot.GetOwner()->GetPosition(), Vector3D());
        EXPECT_EQ(robot.IsBeingJuggled(), test.juggled) << test.what;
        EXPECT_EQ(robot.CanBeKnockedBackFromSlide(), test.juggled) << test.what;
        // The launch is stored as an acceleration still to be applied, so it shows here without a
        // movement step for the robot.
        EXPECT_EQ(robot.HasPendingDamageAcceleration(), test.juggled) << test.what;
        EXPECT_EQ(robot.GetHealth(), 70.0f) << test.what << ": the slide hurts either way";
        EXPECT_EQ(Manager().GetState(), test.juggled ? State::Slide : State::StunnedSlide) << test.what;
        // The slide has to be left before the next case can start a new one, whether it is still
        // running or ended in a bounce.
        ASSERT_TRUE(Manager().SetState(State::Normal)) << test.what;
        // The records die with this test's scope, while the robots live until the fixture is torn
        // down, so the pointer is cleared first.
        robot.SetSettings(nullptr);
    }
}

TEST_F(PlayerAbilitiesWorldTest, MeleeSwingHitsRobotsInItsBoxThroughTheSceneQuery)
{
    // The full swing reaches from x 20 to 100 (offset 60, half extent 40) and this robot's box
    // from 50 to 110, so they overlap. The far one starts at 370.
    GroundRobot& near = AddRobot(Vector3D(80.0f, 0.0f, 0.0f));
    GroundRobot& far = AddRobot(Vector3D(400.0f, 0.0f, 0.0f));
    player->TryStartMelee(false);
    ASSERT_EQ(Manager().GetState(), State::Melee);
    // 0.8 s in all, more than the swing's 0.5 s, so both the hits and the return to Normal fall
    // into the loop.
    for (int frame = 0; frame < 8; ++frame)
        player->UpdateMeleeTimers(0.1f);
    // Every frame of the swing that finds the robot in the box hits it for the first state's 10.
    EXPECT_EQ(near.GetHealth(), 100.0f - 10.0f * static_cast<float>(near.GetMeleeHitCount()));
    EXPECT_GE(near.GetMeleeHitCount(), 1u);
    EXPECT_EQ(far.GetHealth(), 100.0f);
    EXPECT_EQ(far.GetMeleeHitCount(), 0u);
    EXPECT_EQ(Manager().GetState(), State::Normal) << "the swing ends with its timer";
}

// A melee hit deals the state's damage times the melee damage stat once, and times one plus the buff.
TEST_F(PlayerAbilitiesWorldTest, MeleeHitScalesByTheMeleeStatOnceAndByTheBuff)
{
    struct Case {
        const char* name;
        float statBonus;
        float buff;
        float expectedDamage;
    };
    // The damage is 10 * (1 + stat bonus) * (1 + buff), so both together give 10 * 2 * 1.5 = 30.
    // Counting the stat twice would give 20 more in the second case.
    const Case cases[] = {
        {"neither", 0.0f, 0.0f, 10.0f},
        {"an item adding 1 to the stat", 1.0f, 0.0f, 20.0f},
        {"a buff of 0.5", 0.0f, 0.5f, 15.0f},
        {"both", 1.0f, 0.5f, 30.0f},
    };
    for (const Case& test : cases) {
        GroundRobot& robot = AddRobot(Vector3D(80.0f, 0.0f, 0.0f));
        // Takes off the glove of the case before. The buff needs no such step, as it is set again
        // in each case, to 0 as well.
        player->GetEquippedItems().Unequip(1);
        if (test.statBonus != 0.0f) {
            RPGItem glove;
            glove.name = HString("glove");
            glove.slot = 1;
            glove.SetStatModifier(StatMeleeDamage, test.statBonus);
            ASSERT_TRUE(player->GetEquippedItems().Equip(glove)) << test.name;
        }
        player->SetBuffAmount(BuffMeleeDamage, test.buff);
        // Lands one hit directly, without a swing or a box query, so the number of frames cannot
        // change the damage.
        player->MeleeHit(robot, settings.meleeStates[0], Vector3D(80.0f, 0.0f, 40.0f));
        EXPECT_NEAR(robot.GetHealth(), 100.0f - test.expectedDamage, 1e-3f) << test.name;
    }
}

// Kills during hang time extend it while extensions are left and always bump the player upwards.
TEST_F(PlayerAbilitiesWorldTest, HangTimeKillsExtendItAndBumpThePlayer)
{
    struct Case {
        const char* name;
        std::int32_t extensions;
        bool bumpToStart;
        int killsInFrame;
        float expectedTimeLeft;
        std::int32_t expectedExtensionsLeft;
        float expectedBumpHeight;
    };
    // Entered at z 2 (resting a skin width above the floor) and moved down to -50 before the kills; one frame
    // of 0.1 s passes with the kills.
    const Case cases[] = {
        {"one kill, one extension", 1, true, 1, 2.0f + 0.25f - 0.1f, 0, 42.0f},
        {"two kills, one extension", 1, true, 2, 2.0f + 0.25f - 0.1f, 0, 42.0f},
        {"two kills, three extensions", 3, true, 2, 2.0f + 0.5f - 0.1f, 1, 42.0f},
        {"no extensions left still bumps", 0, false, 1, 2.0f - 0.1f, 0, -10.0f},
    };
    // The bump aims 40 above a starting height: 2 + 40 = 42 when it counts from where the hover
    // began, -50 + 40 = -10 when it counts from where the player is now. Each extension adds 0.25
    // s, and kills beyond the extensions left add none.
    for (const Case& test : cases) {
        settings.hangTimeExtendedMaxCount = test.extensions;
        settings.hangTimeBumpToStartHeight = test.bumpToStart;
        ResetPlayer();
        player->SetGroundProbe(false, Vector3D());
        ASSERT_TRUE(Manager().SetState(State::HangTime)) << test.name;
        // Moved after the hover has begun, so the entry height and the current height differ and
        // the expected target shows which was used.
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, -50.0f));
        for (int kill = 0; kill < test.killsInFrame; ++kill)
            player->AddRobotKill();
        player->SetVelocity(Vector3D());
        const Vector3D acceleration = Manager().Update(AbilityDt);
        const HangTime& hang = *static_cast<HangTime*>(Manager().GetStateObject(State::HangTime));
        EXPECT_NEAR(hang.GetTimeLeft(), test.expectedTimeLeft, 1e-4f) << test.name;
        EXPECT_EQ(hang.GetExtensionsLeft(), test.expectedExtensionsLeft) << test.name;
        EXPECT_TRUE(hang.IsBumping()) << test.name;
        EXPECT_NEAR(hang.GetBumpTargetHeight(), test.expectedBumpHeight, 1e-4f) << test.name;
        // From rest to the bump speed of 250 in one frame, with no gravity taken off.
        EXPECT_NEAR(acceleration.z, 250.0f / AbilityDt, 0.01f) << test.name;
        // No new kills: no further extension; the bump ends at its height.
        Manager().Update(AbilityDt);
        EXPECT_NEAR(hang.GetTimeLeft(), test.expectedTimeLeft - AbilityDt, 1e-4f) << test.name;
        mover->SetPositionFromBase(Vector3D(0.0f, 0.0f, test.expectedBumpHeight));
        // The feet are now at the target height, and the next update ends the bump there.
        Manager().Update(AbilityDt);
        EXPECT_FALSE(hang.IsBumping()) << test.name;
    }
}

// A projectile flying at the player is sent straight back at its speed; one flying the way the player faces
// gets a random forward direction.
TEST_F(PlayerAbilitiesWorldTest, DeflectedProjectilesReturnAtTheirSpeed)
{
    struct Case {
        const char* name;
        bool facingRight;
        Vector3D velocity;
        bool reversed;
    };
    const Case cases[] = {
        {"head-on from the right", true, Vector3D(-300.0f, 0.0f, -100.0f), true},
        {"head-on from the left", false, Vector3D(400.0f, 0.0f, 0.0f), true},
        {"from behind", true, Vector3D(500.0f, 0.0f, 0.0f), false},
    };
    // A projectile keeps the address of its settings, and a deque does not move its earlier
    // elements when it grows.
    std::deque<ProjectileSettings> deflectable;
    for (const Case& test : cases) {
        Object& object = MakeObject();
        object.SetObjectType(ObjectType_Projectile);
        // Hides the fixture's member of the same name inside this loop.
        ProjectileSettings& settings = deflectable.emplace_back();
        settings.canBeDeflected = true;
        // Set to the incoming speed, so one length check serves both the reversed and the random
        // direction.
        settings.deflectedSpeed = test.velocity.Length();
        auto* const projectile = new Projectile(nullptr, &settings, Vector2D(), Vector2D());
        object.SetGameComponent(projectile);
        PhysXShapeDesc desc = Box(Vector3D(70.0f, 0.0f, 50.0f), Vector3D(5.0f, 5.0f, 5.0f));
        PhysXActorComponent* const body = scene->CreateActor(desc);
        ASSERT_NE(body, nullptr);
        object.SetPhysXActorComponent(body);
        body->SetLinearVelocity(test.velocity);
        player->SetFacingDirection(test.facingRight);
        player->BroadcastMeleeDeflect(*projectile);
        const Vector3D result = body->GetLinearVelocity();
        EXPECT_NEAR(result.Length(), test.velocity.Length(), 0.5f) << test.name;
        // A projectile from ahead must come back along its exact path. For one from behind the
        // direction is random, so just its side is checked.
        if (test.reversed)
            ExpectNearVector(result, -test.velocity, 0.5f, test.name);
        else
            EXPECT_GT(result.x * (test.facingRight ? 1.0f : -1.0f), 0.0f) << test.name;
        EXPECT_TRUE(projectile->IsDeflected()) << test.name;
    }
    // The player is not reset between the cases, so the count covers all three.
    EXPECT_EQ(player->GetDeflectedProjectiles(), 3);
}

// A deflected robot round becomes the player's: it collides in the player's projectile group and its
// hits are the player's (robots that ignore other robots' rounds take them).
TEST_F(PlayerAbilitiesWorldTest, DeflectedRoundsBecomeThePlayersRounds)
{
    GroundRobot& shooter = AddRobot(Vector3D(400.0f, 0.0f, 0.0f));
    Object& object = MakeObject();
    object.SetObjectType(ObjectType_Projectile);
    ProjectileSettings settings;
    settings.canBeDeflected = true;
    settings.deflectedSpeed = 300.0f;
    auto* const projectile = new Projectile(&shooter, &settings, Vector2D(5.0f, 5.0f), Vector2D());
    object.SetGameComponent(projectile);
    PhysXActorComponent* const body = scene->CreateActor(Box(Vector3D(70.0f, 0.0f, 50.0f), Vector3D(5.0f, 5.0f, 5.0f)));
    ASSERT_NE(body, nullptr);
    object.SetPhysXActorComponent(body);
    // Starts in the robots' group, so the change to the player's group can be seen afterwards.
    body->SetCollisionGroup(RobotGroup);
    body->SetLinearVelocity(Vector3D(-300.0f, 0.0f, 0.0f));
    // Entered in the shooter's list as a fired round would be, so the test can see it leave that
    // list and appear in the player's.
    shooter.AddFiredProjectile(object.GetHandle());

    player->BroadcastMeleeDeflect(*projectile);
    EXPECT_EQ(projectile->GetShooter(), player);
    EXPECT_EQ(shooter.GetFiredProjectileCount(), 0u);
    EXPECT_EQ(player->GetFiredProjectileCount(), 1u);
    EXPECT_EQ(body->GetCollisionGroup(), static_cast<std::uint16_t>(player->GetProjectileCollisionGroup(false, false)));
}

// A downed player's damage volume stops taking hits until it is revived.
TEST_F(PlayerAbilitiesWorldTest, ADownedPlayersDamageVolumeIsOffUntilRevived)
{
    Object& object = *player->GetOwner();
    SetUpPlayerCollision(object, *scene, *mover);
    // Counts how often the player's own handle turns up in a small box at its centre, looking only
    // in the damage group. The other shapes there belong to other groups and do not count.
    const auto hits = [&] {
        Vector<ObjectHandle, MemoryBudgets::Physics> found;
        scene->OverlapBox(AABB::CreateFromCenterAndHalfExtents(player->GetPosition(), Vector3D(10.0f, 10.0f, 10.0f)),
                          1u << PlayerDamageCollisionGroup, true, &found, nullptr);
        return std::count(found.begin(), found.end(), object.GetHandle());
    };
    // Checked before the player goes down, so that the 0 that follows means the volume was
    // switched off and not that it was never there.
    ASSERT_EQ(hits(), 1);
    player->SetHealth(0.0f);
    player->Died();
    EXPECT_EQ(hits(), 0) << "down";
    player->Revived(false);
    EXPECT_EQ(hits(), 1) << "revived";
}

} // namespace
} // namespace Kestrum::Test
