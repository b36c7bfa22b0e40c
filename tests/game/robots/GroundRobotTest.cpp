#include "core/objects/Object.h"
#include "game/player/CorvaneMovementComponent.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotSettings.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Kestrum::Test {
namespace {

constexpr float GroundStep = 1.0f / 30.0f;
constexpr float SceneGravity = -981.0f;

// What every walking behaviour does with the body: integrates its gravity and walks at a speed along X on the
// ground (stopping there when asked for 0), and hears of ledges.
class WalkingBehavior : public RobotBehavior {
public:
    WalkingBehavior(Robot& robot, const std::int32_t type) : RobotBehavior(robot, type) {}
    void ComputeVelocity(Vector3D& acceleration, const float dt) override
    {
        auto& body = static_cast<GroundRobot&>(GetRobot());
        acceleration += body.GetGravity();
        if (body.IsOnGround() && !body.IsJumpImpulsePending())
            acceleration.x += (speed - body.GetVelocity().x) / dt;
    }
    void OnPathBlocked() override { ++pathBlocked; }
    float speed = 0.0f;
    int pathBlocked = 0;
};

// A floor whose top is at z 0 from x -2000 to 600 (a drop of 500 beyond), and a walking robot whose box of half
// extents (20, 20, 40) stands on it at x 0, on the host.
class GroundRobotTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        StaticBox(Vector3D(-700.0f, 0.0f, -10.0f), Vector3D(1300.0f, 1000.0f, 10.0f), MakeObject().GetHandle());
        StaticBox(Vector3D(0.0f, 0.0f, -510.0f), Vector3D(5000.0f, 1000.0f, 10.0f), MakeObject().GetHandle());
        settings.SetName(String("TestWalker"));
        settings.maxStepHeight = 30.0f;
        settings.ledgeHeight = 60.0f;
        settings.jumpPrepTime = 0.2f;
        settings.jumpCooldown = 1.0f;
        settings.damage.jugglePhysicsMinGravity = 0.5f;
        settings.damage.jugglePhysicsMaxGravity = 1.5f;
        settings.damage.jugglePhysicsHighSpeed = 600.0f;
        robot = AddRobot(Vector3D(0.0f, 0.0f, 41.0f), RobotBehaviorType_Shooter);
        Settle(*robot);
    }

    GroundRobot* AddRobot(const Vector3D& position, const std::int32_t behaviorType)
    {
        Object& object = MakeObject();
        MovementComponent* const movement =
            CorvaneMovementComponent::Create(*scene, position, Vector3D(20.0f, 20.0f, 40.0f));
        object.SetMovementComponent(movement);
        auto* const made = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(made);
        made->SetSettings(&settings);
        made->SetMaxHealth(100.0f);
        made->SetHealth(100.0f);
        movement->SetStepHeight(settings.maxStepHeight);
        auto* const walking = new (MemoryBudgets::Game) WalkingBehavior(*made, behaviorType);
        made->SetBehavior(walking);
        if (made == robot || !robot)
            behavior = walking;
        return made;
    }
    static void Frame(GroundRobot& which, const float dt = GroundStep)
    {
        which.UpdateState(dt);
        which.UpdatePostState(dt);
    }
    static void Settle(GroundRobot& which)
    {
        for (int frame = 0; frame < 10; ++frame)
            Frame(which);
        ASSERT_TRUE(which.IsOnGround());
    }
    WalkingBehavior& BehaviorOf(GroundRobot& which) { return static_cast<WalkingBehavior&>(*which.GetBehavior()); }

    RobotSettings settings;
    GroundRobot* robot = nullptr;
    WalkingBehavior* behavior = nullptr;
};

} // namespace

// The preparation runs "JumpPrepTime", then one impulse takes the robot up at the asked speed; the cooldown
// starts with the jump, counts down only on the ground, and the landing makes the next jump possible.
TEST_F(GroundRobotTest, AJumpPreparesLeavesTheGroundOnceAndCoolsDownOnTheGround)
{
    const float standing = robot->GetPosition().z;
    robot->SetJumpAllowed(true);
    EXPECT_EQ(robot->GetJumpPrepTimer(), -2.0f);
    robot->RequestJump(600.0f, 0.0f);
    EXPECT_EQ(robot->GetJumpPrepTimer(), 0.0f);
    int preparing = 0;
    while (robot->GetJumpPrepTimer() >= 0.0f && preparing < 30) {
        Frame(*robot);
        ++preparing;
    }
    EXPECT_EQ(preparing, 7) << "0.2 s at 30 frames a second, then the start";
    EXPECT_EQ(robot->GetJumpPrepTimer(), -1.0f);
    EXPECT_TRUE(robot->IsJumping());
    EXPECT_FLOAT_EQ(robot->GetJumpCooldown(), 1.0f);
    EXPECT_FALSE(robot->IsOnGround());
    EXPECT_NEAR(robot->GetVelocity().z, 600.0f, 1.0f) << "the impulse replaces the vertical speed";
    EXPECT_EQ(robot->GetVelocity().x, 0.0f) << "a horizontal speed of 0 leaves X alone";

    float top = standing;
    int airborne = 0;
    while (!robot->IsOnGround() && airborne < 200) {
        Frame(*robot);
        top = std::max(top, robot->GetPosition().z);
        ++airborne;
        if (!robot->IsOnGround()) {
            EXPECT_FLOAT_EQ(robot->GetJumpCooldown(), 1.0f) << "no cooldown in the air, frame " << airborne;
        }
    }
    // v^2 / 2g above where it stood, less the step-wise integration's share.
    EXPECT_NEAR(top - standing, 600.0f * 600.0f / (2.0f * 981.0f), 20.0f);
    EXPECT_EQ(robot->GetJumpPrepTimer(), -2.0f) << "landed";
    Frame(*robot);
    EXPECT_FALSE(robot->IsJumping());
    EXPECT_LT(robot->GetJumpCooldown(), 1.0f);

    // A request during the cooldown waits for it before preparing.
    robot->RequestJump(600.0f, 0.0f);
    Frame(*robot);
    EXPECT_EQ(robot->GetJumpPrepTimer(), 0.0f);
    EXPECT_TRUE(robot->IsOnGround());
}

// Without JumpAllowed the preparation plays out and nothing jumps; the timer waits for a landing, so a second
// request only replaces the speeds.
TEST_F(GroundRobotTest, AJumpThatIsNotAllowedPreparesAndIsDropped)
{
    robot->RequestJump(600.0f, 0.0f);
    for (int frame = 0; frame < 10; ++frame)
        Frame(*robot);
    EXPECT_EQ(robot->GetJumpPrepTimer(), -1.0f);
    EXPECT_TRUE(robot->IsOnGround());
    EXPECT_FALSE(robot->IsJumping());
    EXPECT_EQ(robot->GetJumpCooldown(), 0.0f);
    robot->SetJumpAllowed(true);
    robot->RequestJump(600.0f, 0.0f);
    EXPECT_EQ(robot->GetJumpPrepTimer(), -1.0f);
    for (int frame = 0; frame < 10; ++frame)
        Frame(*robot);
    EXPECT_TRUE(robot->IsOnGround()) << "dropped until a landing";
}

// The horizontal speed replaces the X speed only when above 0; a quick jump starts 0.3 s into its preparation.
TEST_F(GroundRobotTest, AJumpSetsTheHorizontalSpeedOnlyWhenAboveZero)
{
    settings.jumpPrepTime = 0.3f;
    const struct {
        float horizontal;
        float walking;
        float expectedX;
    } cases[] = {{300.0f, 0.0f, 300.0f}, {0.0f, 120.0f, 120.0f}, {-200.0f, -90.0f, -90.0f}};
    float x = -1500.0f;
    for (const auto& each : cases) {
        GroundRobot& jumper = *AddRobot(Vector3D(x, 0.0f, 41.0f), RobotBehaviorType_Shooter);
        x += 400.0f;
        Settle(jumper);
        BehaviorOf(jumper).speed = each.walking;
        Frame(jumper);
        jumper.SetJumpAllowed(true);
        jumper.RequestQuickJump(500.0f, each.horizontal);
        Frame(jumper);
        EXPECT_TRUE(jumper.IsJumping()) << each.horizontal;
        EXPECT_NEAR(jumper.GetVelocity().x, each.expectedX, 1.0f) << each.horizontal;
        EXPECT_GT(jumper.GetVelocity().z, 400.0f) << each.horizontal;
    }
}

// A scaled step of no time cannot reach a velocity: the impulse waits for a step that can, and no division by the
// step happens.
TEST_F(GroundRobotTest, AStepOfNoScaledTimeKeepsTheImpulseForTheNextStep)
{
    settings.jumpPrepTime = 0.0f;
    robot->SetJumpAllowed(true);
    robot->RequestJump(600.0f, 300.0f);
    robot->UpdateState(GroundStep);
    ASSERT_TRUE(robot->IsJumpImpulsePending());
    for (const float dt : {0.0f, 1.0e-9f}) {
        Vector3D acceleration;
        robot->ApplyPendingAcceleration(acceleration, dt);
        EXPECT_TRUE(acceleration.IsFinite()) << dt;
        EXPECT_LT(std::fabs(acceleration.z), 1.0e4f) << dt;
        EXPECT_TRUE(robot->IsJumpImpulsePending()) << dt;
    }
    robot->SetTimeScale(0.0f);
    Vector3D acceleration;
    robot->ApplyPendingAcceleration(acceleration, GroundStep);
    EXPECT_TRUE(robot->IsJumpImpulsePending()) << "a frozen robot";
    robot->SetTimeScale(1.0f);
    robot->UpdatePostState(GroundStep);
    EXPECT_FALSE(robot->IsJumpImpulsePending());
    EXPECT_NEAR(robot->GetVelocity().z, 600.0f, 1.0f);
    EXPECT_NEAR(robot->GetVelocity().x, 300.0f, 1.0f);
}

// Juggle gravity is weakest at the top of the arc and strongest at "JugglePhysicsHighSpeed"; standing, outside
// the mode or without a high speed the scene's gravity is plain.
TEST_F(GroundRobotTest, JuggleGravityFollowsTheVerticalSpeed)
{
    const struct {
        bool onGround;
        bool juggled;
        float highSpeed;
        float velocityZ;
        float factor;
    } cases[] = {
        {false, true, 600.0f, 0.0f, 0.5f},     {false, true, 600.0f, 300.0f, 1.0f},  {false, true, 600.0f, -300.0f, 1.0f},
        {false, true, 600.0f, 600.0f, 1.5f},   {false, true, 600.0f, -2000.0f, 1.5f}, {false, true, 0.0f, 0.0f, 1.0f},
        {false, true, -5.0f, 100.0f, 1.0f},    {false, false, 600.0f, 0.0f, 1.0f},   {true, true, 600.0f, 0.0f, 1.0f},
    };
    for (const auto& each : cases) {
        settings.damage.jugglePhysicsHighSpeed = each.highSpeed;
        robot->SetGroundProbe(each.onGround, Vector3D(0.0f, 0.0f, 1.0f));
        robot->SetJugglePhysicsMode(each.juggled);
        robot->SetVelocity(Vector3D(0.0f, 0.0f, each.velocityZ));
        const Vector3D gravity = robot->GetGravity();
        EXPECT_NEAR(gravity.z, SceneGravity * each.factor, 0.01f)
            << each.onGround << " " << each.juggled << " " << each.highSpeed << " " << each.velocityZ;
        EXPECT_EQ(gravity.x, 0.0f);
    }
}

// A slide knocks a standing robot up: it stays in juggle physics through the frame it was hit on the ground, flies
// through players, and leaves the mode and the juggle on landing; a hit without a knock ends the mode one frame
// after, on the ground.
TEST_F(GroundRobotTest, AJuggledRobotFliesAndLeavesTheModeOnTheGround)
{
    robot->OnSlideHit();
    robot->BeginJuggle();
    robot->ApplyDamageAcceleration(Vector3D(200.0f, 0.0f, 700.0f));
    ASSERT_TRUE(robot->IsInJugglePhysicsMode());
    robot->UpdateState(GroundStep);
    EXPECT_TRUE(robot->IsInJugglePhysicsMode()) << "not in the frame the mode came on";
    EXPECT_EQ(robot->GetCollisionGroup(), 11u);
    robot->UpdatePostState(GroundStep);
    EXPECT_FALSE(robot->IsOnGround());
    EXPECT_EQ(robot->GetMovementCollisionMask() & 0x20u, 0u);

    int airborne = 0;
    while (!robot->IsOnGround() && airborne < 300) {
        EXPECT_TRUE(robot->IsInJugglePhysicsMode());
        EXPECT_TRUE(robot->IsBeingJuggled());
        Frame(*robot);
        ++airborne;
    }
    // Up at 700 with half the gravity at the top: longer than a plain arc of 2 x 700 / 981 s.
    EXPECT_GT(airborne, 43);
    EXPECT_TRUE(robot->IsOnGround());
    EXPECT_FALSE(robot->IsInJugglePhysicsMode());
    EXPECT_FALSE(robot->IsBeingJuggled()) << "the slide meets it again";
    EXPECT_GT(robot->GetPosition().x, 150.0f);
    Frame(*robot);
    EXPECT_EQ(robot->GetCollisionGroup(), 6u);
    EXPECT_NE(robot->GetMovementCollisionMask() & 0x20u, 0u);

    // A melee hit without a knock: on the ground one frame, off in the next.
    robot->OnMeleeHit();
    robot->UpdateState(GroundStep);
    EXPECT_TRUE(robot->IsInJugglePhysicsMode());
    robot->UpdatePostState(GroundStep);
    robot->UpdateState(GroundStep);
    EXPECT_FALSE(robot->IsInJugglePhysicsMode());
}

// A body without a behaviour (the sample robot) falls with its own gravity after a knock and stops on landing,
// instead of flying on at the knock's speed.
TEST_F(GroundRobotTest, ABodyWithoutBehaviourFallsBackAndStops)
{
    GroundRobot& bare = *AddRobot(Vector3D(-1000.0f, 0.0f, 41.0f), RobotBehaviorType_Shooter);
    bare.SetBehavior(nullptr);
    Settle(bare);
    const float standing = bare.GetPosition().z;
    bare.OnSlideHit();
    bare.BeginJuggle();
    bare.ApplyDamageAcceleration(Vector3D(300.0f, 0.0f, 600.0f));
    int frames = 0;
    do {
        Frame(bare);
    } while (bare.IsBeingJuggled() && ++frames < 300);
    EXPECT_FALSE(bare.IsBeingJuggled());
    EXPECT_TRUE(bare.IsOnGround());
    EXPECT_NEAR(bare.GetPosition().z, standing, 1.0f);
    Frame(bare);
    Frame(bare);
    const float x = bare.GetPosition().x;
    EXPECT_GT(x, -1000.0f + 200.0f);
    Frame(bare);
    EXPECT_NEAR(bare.GetPosition().x, x, 0.5f) << "standing";
}

// A suppressor shrugs off melee hits; slides and body slams juggle every walker.
TEST_F(GroundRobotTest, OnlyTheSuppressorIgnoresMeleeForJuggling)
{
    GroundRobot& suppressor = *AddRobot(Vector3D(-600.0f, 0.0f, 41.0f), RobotBehaviorType_Suppressor);
    suppressor.OnMeleeHit();
    EXPECT_FALSE(suppressor.IsInJugglePhysicsMode());
    suppressor.OnBodySlamHit();
    EXPECT_TRUE(suppressor.IsInJugglePhysicsMode());
    robot->OnMeleeHit();
    EXPECT_TRUE(robot->IsInJugglePhysicsMode());
}

// The host's collision group: dead 17 whatever else holds; passing players 11; otherwise 6, which players meet. The
// mask drops the player bit while juggled, in the air or passing players, and never keeps 0x4000000.
TEST_F(GroundRobotTest, CollisionGroupsAndMaskFollowTheRobotsState)
{
    const struct {
        bool collidesWithPlayer;
        bool juggled;
        bool passThrough;
        bool dead;
        std::uint16_t group;
    } cases[] = {
        {true, false, false, false, 6},  {false, false, false, false, 11}, {true, true, false, false, 11},
        {true, false, true, false, 11},  {true, false, false, true, 17},   {false, true, true, true, 17},
    };
    float x = -1500.0f;
    for (const auto& each : cases) {
        GroundRobot& which = *AddRobot(Vector3D(x, 0.0f, 41.0f), RobotBehaviorType_Shooter);
        x += 200.0f;
        Settle(which);
        settings.collidesWithPlayer = each.collidesWithPlayer;
        which.SetJugglePhysicsMode(each.juggled);
        which.SetPassThroughPlayers(each.passThrough);
        if (each.dead)
            which.SetHealth(0.0f);
        which.UpdateState(GroundStep);
        EXPECT_EQ(which.GetCollisionGroup(), each.group)
            << each.collidesWithPlayer << each.juggled << each.passThrough << each.dead;
        const bool meetsPlayers = !each.juggled && !each.passThrough && !each.dead;
        EXPECT_EQ((which.GetMovementCollisionMask() & 0x20u) != 0u, meetsPlayers);
        EXPECT_EQ(which.GetMovementCollisionMask() & 0x4000000u, 0u);
        settings.collidesWithPlayer = true;
    }
    robot->SetGroundProbe(false, Vector3D());
    EXPECT_EQ(robot->GetMovementCollisionMask() & 0x20u, 0u) << "in the air";
}

// A death: no more jumps or juggles, the X motion stops in the next step, group 17.
TEST_F(GroundRobotTest, ADeadRobotStopsOnceAndCannotJump)
{
    behavior->speed = 200.0f;
    Frame(*robot);
    Frame(*robot);
    ASSERT_NEAR(robot->GetVelocity().x, 200.0f, 1.0f);
    robot->SetJumpAllowed(true);
    robot->SetJugglePhysicsMode(true);
    robot->Died();
    EXPECT_FALSE(robot->IsJumpAllowed());
    EXPECT_FALSE(robot->IsInJugglePhysicsMode());
    robot->UpdateState(GroundStep);
    EXPECT_EQ(robot->GetCollisionGroup(), 17u);
    Vector3D acceleration(123.0f, 0.0f, 0.0f);
    robot->SetVelocity(Vector3D(200.0f, 0.0f, 0.0f));
    robot->ApplyPendingAcceleration(acceleration, GroundStep);
    EXPECT_NEAR(acceleration.x, -200.0f / GroundStep, 1.0f);
    acceleration = Vector3D(123.0f, 0.0f, 0.0f);
    robot->ApplyPendingAcceleration(acceleration, GroundStep);
    EXPECT_NEAR(acceleration.x, 123.0f, 1.0f) << "once";
}

// Walking toward the end of the floor finds the drop one box width ahead: side 2 moving +X, and the behaviour
// hears of it only while the robot faces it. Probes come once per 0.1 s while moving; a robot that stood still
// catches up on the time it stored, one probe an update.
TEST_F(GroundRobotTest, TheLedgeProbeFindsTheDropAheadOncePerTenthOfASecond)
{
    for (int frame = 0; frame < 30; ++frame)
        Frame(*robot);
    EXPECT_EQ(robot->GetLedgeProbeCount(), 0u) << "standing still";
    EXPECT_GT(robot->GetLedgeTimer(), 1.0f);
    behavior->speed = 150.0f;
    Frame(*robot);
    const std::uint32_t first = robot->GetLedgeProbeCount();
    for (int frame = 0; frame < 5; ++frame)
        Frame(*robot);
    EXPECT_EQ(robot->GetLedgeProbeCount(), first + 5) << "catching up";
    EXPECT_EQ(robot->GetLedgeSide(), 0);
    for (int frame = 0; frame < 30; ++frame)
        Frame(*robot);
    const std::uint32_t steady = robot->GetLedgeProbeCount();
    for (int frame = 0; frame < 30; ++frame)
        Frame(*robot);
    EXPECT_NEAR(static_cast<float>(robot->GetLedgeProbeCount() - steady), 10.0f, 1.0f) << "one a tenth of a second";

    int frames = 0;
    while (robot->GetLedgeSide() == 0 && frames < 200) {
        Frame(*robot);
        ++frames;
    }
    EXPECT_EQ(robot->GetLedgeSide(), 2);
    EXPECT_TRUE(robot->IsAtLedge());
    EXPECT_TRUE(robot->IsOnGround());
    EXPECT_GT(robot->GetPosition().x, 600.0f - 3.0f * 20.0f - 30.0f);
    EXPECT_LT(robot->GetPosition().x, 600.0f);
    EXPECT_GE(behavior->pathBlocked, 1) << "facing the drop";

    // Backing toward a drop it does not face: the side is found, the behaviour is not told.
    GroundRobot& backing = *AddRobot(Vector3D(450.0f, 0.0f, 41.0f), RobotBehaviorType_Shooter);
    Settle(backing);
    backing.SetFacingDirection(0, 0.0f);
    BehaviorOf(backing).speed = 100.0f;
    frames = 0;
    while (backing.GetLedgeSide() == 0 && frames < 200) {
        Frame(backing);
        ++frames;
    }
    EXPECT_EQ(backing.GetLedgeSide(), 2);
    EXPECT_EQ(BehaviorOf(backing).pathBlocked, 0);
}

// The attack-hit value of "NetFXFlags" (1) is the clients' cue to replay the sound: it survives its arrival beside
// the death values, and is played once.
TEST_F(GroundRobotTest, TheAttackHitEffectFlagSurvivesItsArrivalAndIsPlayedOnce)
{
    robot->PlayAttackHitSound();
    robot->FlagNetEffect4();
    robot->HandleEvent(HString("NetFXFlags"));
    EXPECT_EQ(robot->GetNetEffectFlags(), 5u);
    robot->ApplyNetFXFlags();
    EXPECT_EQ(robot->GetNetEffectFlags(), 0u);
}

// Aim angles in degrees map onto the network's 0 (down) .. 0.5 (ahead or behind) .. 1 (up) after wrapping.
TEST(GroundRobotAimTest, AimAnglesMapOntoTheNetworksRange)
{
    const struct {
        float degrees;
        float value;
    } cases[] = {{270.0f, 0.0f},  {135.0f, 0.75f}, {90.0f, 1.0f},    {0.0f, 0.5f},   {180.0f, 0.5f}, {-90.0f, 0.0f},
                 {-135.0f, 0.25f}, {45.0f, 0.75f},  {450.0f, 1.0f},   {-180.0f, 0.5f}, {-450.0f, 0.0f}};
    for (const auto& each : cases)
        EXPECT_NEAR(GroundRobot::AimAngleParameter(each.degrees), each.value, 1e-5f) << each.degrees;
    EXPECT_EQ(GroundRobot::AimAngleParameter(std::numeric_limits<float>::quiet_NaN()), 0.5f);
}

} // namespace Kestrum::Test
