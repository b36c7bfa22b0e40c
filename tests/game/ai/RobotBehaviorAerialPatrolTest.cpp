#include "core/events/GameEventManager.h"
#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorAerialPatrol.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Patrol = RobotBehaviorAerialPatrol;

// The aerial body as the Part's frame runs it, on an object outside any scene: the robot's update, its target
// choice, the patrol's turn and shots, then the flight step without gravity; turning around flips the facing at once.
class PatrolBody : public AerialPatrolRobot {
public:
    void TurnAround() override
    {
        ++turnArounds;
        SetFacingDirection(GetFacing() == 1 ? 0 : 1, 0.0f);
    }
    void ResetVerticalVelocity() override {}
    void UpdateState(const float dt) override
    {
        Robot::UpdateState(dt);
        UpdateAggroTarget();
        if (GetBehavior() && !IsDead())
            GetBehavior()->UpdateTurnAndFire(dt);
        Vector3D displacement;
        ComputeMovement(displacement, dt, false);
        MoveBy(displacement);
    }
    int turnArounds = 0;
};

// A straight path (order 2) through the points, built as the level does.
void MakePath(NurbsCurve& curve, const std::vector<Vector3D>& points, const bool looping)
{
    curve.SetOrder(2);
    curve.SetLooping(looping);
    curve.SetControlPointCount(static_cast<std::int32_t>(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        curve.SetControlPoint(static_cast<std::int32_t>(i), Vector4D(points[i], 1.0f));
    std::vector<float> knots = {0.0f, 0.0f};
    for (std::size_t i = 1; i + 1 < points.size(); ++i)
        knots.push_back(static_cast<float>(i));
    knots.push_back(static_cast<float>(points.size() - 1));
    knots.push_back(static_cast<float>(points.size() - 1));
    curve.SetKnotCount(static_cast<std::int32_t>(knots.size()));
    for (std::size_t i = 0; i < knots.size(); ++i)
        curve.SetKnot(static_cast<std::int32_t>(i), knots[i]);
    curve.Build(Matrix4D::Identity, false);
}

// A flyer and, when asked, players, on objects of their own outside any scene; offline, so this machine decides.
// Times add up exactly in steps of 1/32 s.
class AerialPatrolTest : public testing::Test {
protected:
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        settings.SetName(String("Flyer"));
        settings.aggroRadius = 2000.0f;
        settings.deaggroRadius = 2000.0f;
        settings.maxAirSpeed = 200.0f;
        settings.minAirSpeed = 0.0f;
        settings.airDecelDistance = 100.0f;
        settings.airAcceleration = 1.0e6f;
        settings.curveDecelPercent = 0.25f;
        settings.maxSplineAttackDist = 20.0f;
        settings.turnAroundDuration = 0.25f;
        settings.aimDuration = 0.5f;
        settings.attackDuration = 0.25f;
        settings.numBurstFireShots = 1;
        settings.secondsBetweenBursts = 0.125f;
        settings.secondsPreparingForBurst = 0.25f;
        settings.flyerAttackCooldown = 0.5f;
        settings.aerialCollideSpeedMultiplier = 0.5f;
        settings.aerialCollideDamage = 15.0f;
    }
    void TearDown() override
    {
        objects.clear();
        SetOnlineServices(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    Patrol& AddFlyer(const Vector3D& position, const bool facingRight = true, const bool withHome = true)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(position);
        object.SetName(String("FlyerUnderTest"));
        auto* const online = new OnlineComponent();
        object.SetOnlineComponent(online);
        online->SetReplicationId(1401);
        robot = new (MemoryBudgets::Game) PatrolBody();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        auto* const behavior = new (MemoryBudgets::Game) Patrol(*robot);
        robot->SetBehavior(behavior);
        if (withHome)
            behavior->SetHomePosition(position);
        robot->RegisterReplicatedVariables();
        robot->SetFacingDirection(facingRight ? 1 : 0, 0.0f);
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        return MakeStandInPlayer(object, position);
    }
    Object& AddWall()
    {
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetObjectType(ObjectType_WorldGeometry);
        objects.back()->SetName(String("Wall"));
        return *objects.back();
    }
    void Update(const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            robot->UpdateState(Step);
    }
    Vector3D Position() const { return robot->GetOwner()->GetPosition(); }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    PatrolBody* robot = nullptr;
};

// Speed along a path in units a second: full in the middle, slowing to 10 within "CurveDecelPercent" of either end
// of a path that does not loop; a looping path, a robot not on the path yet and a share of 0 or less keep the full
// speed (no 0/0).
TEST(AerialPatrolPathSpeed, FullInTheMiddleAndTenAtTheEndsOfAnOpenPath)
{
    struct Case {
        float decel;
        bool looping;
        float fraction;
        float expected;
    };
    const Case cases[] = {
        {0.0f, false, 0.0f, 200.0f},    {0.0f, false, 0.5f, 200.0f},    {0.0f, false, 1.0f, 200.0f},
        {-0.5f, false, 0.0f, 200.0f},   {0.25f, false, 0.5f, 200.0f},   {0.25f, false, 0.75f, 200.0f},
        {0.25f, false, 0.0f, 10.0f},    {0.25f, false, 1.0f, 10.0f},    {0.25f, false, 0.125f, 105.0f},
        {0.25f, false, 0.875f, 105.0f}, {0.5f, false, 0.5f, 200.0f},    {0.5f, false, 0.25f, 105.0f},
        {0.5f, false, 1.0f, 10.0f},     {0.25f, true, 0.0f, 200.0f},    {0.5f, true, 1.0f, 200.0f},
        {0.25f, false, -1.0f, 200.0f},
    };
    for (const Case& c : cases) {
        const float speed = Patrol::GetPathUnitsPerSecond(200.0f, c.fraction, c.looping, c.decel);
        EXPECT_TRUE(std::isfinite(speed));
        EXPECT_NEAR(speed, c.expected, 1.0e-3f) << c.decel << " " << c.looping << " " << c.fraction;
    }
}

// Through the behaviour: the fraction a second is the speed over the path's length, 0 for a path without length;
// the path's direction follows its ends; the nearest fraction and the position at a fraction read the samples.
TEST_F(AerialPatrolTest, PathSpeedIsAFractionOfTheLengthAndThePathKnowsItsDirection)
{
    NurbsCurve rightward;
    MakePath(rightward, {Vector3D(0.0f, 0.0f, 300.0f), Vector3D(1000.0f, 0.0f, 300.0f)}, false);
    NurbsCurve leftward;
    MakePath(leftward, {Vector3D(800.0f, 0.0f, 300.0f), Vector3D(400.0f, 0.0f, 500.0f), Vector3D(0.0f, 0.0f, 300.0f)},
             false);
    NurbsCurve point;
    MakePath(point, {Vector3D(5.0f, 0.0f, 5.0f), Vector3D(5.0f, 0.0f, 5.0f)}, false);
    Patrol& patrol = AddFlyer(Vector3D(500.0f, 0.0f, 300.0f));

    patrol.SetSpawnPath(&rightward);
    EXPECT_EQ(patrol.GetPathDirection(), 1.0f);
    patrol.SetPathFraction(0.5f);
    EXPECT_FLOAT_EQ(patrol.GetPathSpeed(), 0.2f);
    patrol.SetPathFraction(0.0f);
    EXPECT_FLOAT_EQ(patrol.GetPathSpeed(), 0.01f);
    EXPECT_FLOAT_EQ(Patrol::GetFractionNearestX(rightward, 250.0f), 0.25f);
    EXPECT_TRUE(Patrol::GetPositionAtFraction(rightward, 0.25f).Equals(Vector3D(250.0f, 0.0f, 300.0f), 1.0e-3f));

    patrol.SetSpawnPath(&leftward);
    EXPECT_EQ(patrol.GetPathDirection(), -1.0f) << "its first point lies right of its last";
    EXPECT_TRUE(Patrol::GetPositionAtFraction(leftward, 0.5f).Equals(Vector3D(400.0f, 0.0f, 500.0f), 1.0e-3f));
    EXPECT_FLOAT_EQ(Patrol::GetFractionNearestX(leftward, 200.0f), 0.75f);

    patrol.SetSpawnPath(&point);
    patrol.SetPathFraction(0.5f);
    EXPECT_EQ(patrol.GetPathSpeed(), 0.0f);
    const Vector3D before = Position();
    Update(8);
    EXPECT_TRUE(Position().Equals(before, 1.0e-4f)) << "a path without length steers nowhere";
    EXPECT_TRUE(std::isfinite(patrol.GetPathFraction()));
}

// Steering toward a destination with "MinAirSpeed" 0: full speed outside "AirDecelDistance", slower inside it, the
// rest of the way within one step when that is nearer than a step's flight, and no velocity (not NaN) at the
// destination itself. A step of no time steers nowhere; "AirDecelDistance" 0 means no slowing down.
TEST_F(AerialPatrolTest, SteeringArrivesWithoutOvershootOrNaN)
{
    Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f));
    struct Case {
        float decelDistance;
        float distance;
        float expectedSpeed;
    };
    const Case cases[] = {
        {100.0f, 400.0f, 200.0f}, {100.0f, 50.0f, 100.0f}, {100.0f, 2.0f, 4.0f},
        {100.0f, 0.0f, 0.0f},     {100.0f, 1.0e-9f, 0.0f}, {0.0f, 50.0f, 200.0f},
        {-5.0f, 50.0f, 200.0f},   {0.0f, 2.0f, 64.0f},
    };
    for (const Case& c : cases) {
        settings.airDecelDistance = c.decelDistance;
        patrol.SetDesiredPosition(Position() + Vector3D(c.distance, 0.0f, 0.0f));
        const Vector3D desired = patrol.GetDesiredVelocity(Step);
        ASSERT_TRUE(desired.IsFinite()) << c.distance;
        EXPECT_NEAR(desired.x, c.expectedSpeed, 1.0e-2f) << c.decelDistance << " " << c.distance;
        EXPECT_EQ(desired.z, 0.0f);
    }
    // The last row: nearer than a step's flight, the rest of the way in one step (2 / (1/32) = 64).
    for (const float decelDistance : {0.0f, -5.0f}) {
        settings.airDecelDistance = decelDistance;
        patrol.SetDesiredPosition(Position());
        EXPECT_EQ(patrol.GetArrivalSpeed(), 200.0f) << "no slowing down at all, even at the destination";
    }
    settings.airDecelDistance = 100.0f;
    settings.airAcceleration = 500.0f;
    const Vector3D capped = patrol.Steer(Vector3D(), Vector3D(200.0f, 0.0f, 0.0f), Step);
    EXPECT_NEAR(capped.Length(), 500.0f, 1.0e-2f) << "no harder than \"AirAcceleration\"";
    for (const float dt : {0.0f, 1.0e-8f, 1.1920929e-7f}) {
        const Vector3D none = patrol.Steer(Vector3D(50.0f, 0.0f, 0.0f), Vector3D(), dt);
        EXPECT_EQ(none.LengthSquared(), 0.0f) << dt;
        Vector3D acceleration(1.0f, 2.0f, 3.0f);
        patrol.ComputeVelocity(acceleration, dt);
        EXPECT_TRUE(acceleration.IsFinite()) << dt;
    }

    // Flown through the frame, the hovering robot comes to rest on its home point and stays there.
    settings.airAcceleration = 1.0e6f;
    robot->GetOwner()->SetPosition(Vector3D(60.0f, 0.0f, 330.0f));
    Update(160);
    EXPECT_TRUE(Position().Equals(Vector3D(0.0f, 0.0f, 300.0f), 0.6f));
    EXPECT_TRUE(robot->GetVelocity().IsFinite());
    EXPECT_EQ(patrol.GetState(), Patrol::Patrolling);
}

// A flyer whose maker gave it no home hovers where it first patrols, not at the origin.
TEST_F(AerialPatrolTest, AFlyerWithoutAHomeHoversWhereItStarted)
{
    Patrol& patrol = AddFlyer(Vector3D(250.0f, 0.0f, 400.0f), true, false);
    Update(32);
    EXPECT_TRUE(Position().Equals(Vector3D(250.0f, 0.0f, 400.0f), 1.0e-3f));
    EXPECT_TRUE(patrol.GetHomePosition().Equals(Vector3D(250.0f, 0.0f, 400.0f), 1.0e-3f));
}

// A path flyer joins the path at the point nearest its X, flies along it in its facing, slows near the end, stops
// at the last usable fraction and, once within "MaxSplineAttackDist" of the end point, finishes its leg: it turns
// (logged) and flies back the other way.
TEST_F(AerialPatrolTest, APathFlyerFliesToTheEndTurnsAndComesBack)
{
    NurbsCurve path;
    MakePath(path, {Vector3D(0.0f, 0.0f, 300.0f), Vector3D(600.0f, 0.0f, 300.0f)}, false);
    Patrol& patrol = AddFlyer(Vector3D(300.0f, 0.0f, 200.0f));
    patrol.SetSpawnPath(&path);
    testing::internal::CaptureStderr();
    Update();
    EXPECT_NEAR(patrol.GetPathFraction(), 0.5f, 1.0e-3f) << "the path point nearest its X";
    float slowest = 1.0e9f;
    int steps = 0;
    while (patrol.GetState() == Patrol::Patrolling && steps < 32 * 30) {
        Update();
        ++steps;
        if (Position().x > 560.0f)
            slowest = std::fmin(slowest, std::fabs(robot->GetVelocity().x));
    }
    ASSERT_EQ(patrol.GetState(), Patrol::Turning);
    EXPECT_NEAR(patrol.GetPathFraction(), 0.9999999f, 1.0e-6f);
    EXPECT_NEAR(Position().x, 600.0f, settings.maxSplineAttackDist);
    EXPECT_NEAR(Position().z, 300.0f, 1.0f);
    EXPECT_LT(slowest, 100.0f) << "it slows near the end";
    EXPECT_EQ(robot->turnArounds, 1);
    EXPECT_FALSE(robot->IsFacingRight());
    Update(64);
    EXPECT_EQ(patrol.GetState(), Patrol::Patrolling);
    EXPECT_LT(patrol.GetPathFraction(), 0.95f) << "back along the path";
    EXPECT_LT(Position().x, 580.0f);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* const line : {"\"FlyerUnderTest\" patrol reached the end of its path",
                                   "\"FlyerUnderTest\" patrol state \"Patrolling\" -> \"Turning\"",
                                   "\"FlyerUnderTest\" patrol state \"Turning\" -> \"Patrolling\""})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// Around a looping path the fraction wraps instead of stopping; each wrap after the looping timer ran out finishes a
// leg and draws a new timer between its limits. A looping path is never turned on: without a player the robot flies
// on; with one it attacks.
TEST_F(AerialPatrolTest, ALoopingPathWrapsAndFinishesLegsByItsTimer)
{
    settings.flyerLoopingSplinePatrollingTimerMin = 0.5f;
    settings.flyerLoopingSplinePatrollingTimerMax = 0.5f;
    NurbsCurve loop;
    MakePath(loop,
             {Vector3D(0.0f, 0.0f, 300.0f), Vector3D(200.0f, 0.0f, 300.0f), Vector3D(200.0f, 0.0f, 500.0f),
              Vector3D(0.0f, 0.0f, 500.0f), Vector3D(0.0f, 0.0f, 300.0f)},
             true);
    Patrol& patrol = AddFlyer(Vector3D(100.0f, 0.0f, 300.0f));
    patrol.SetSpawnPath(&loop);
    EXPECT_FALSE(patrol.CanTurn());
    float previous = -1.0f;
    bool wrapped = false;
    for (int step = 0; step < 32 * 6 && !wrapped; ++step) {
        Update();
        const float fraction = patrol.GetPathFraction();
        ASSERT_TRUE(fraction >= 0.0f && fraction <= 1.0f) << fraction;
        // Either way round, depending on which way the loop runs.
        wrapped = previous >= 0.0f && std::fabs(fraction - previous) > 0.5f;
        previous = fraction;
        ASSERT_EQ(patrol.GetState(), Patrol::Patrolling) << "never turns on a loop";
    }
    ASSERT_TRUE(wrapped);
    EXPECT_GT(patrol.GetLoopingPathTimer(), 0.0f) << "a new timer for the next leg";
    AddPlayer(Vector3D(100.0f, 0.0f, 0.0f));
    int steps = 0;
    while (patrol.GetState() == Patrol::Patrolling && steps < 32 * 6) {
        Update();
        ++steps;
    }
    EXPECT_EQ(patrol.GetState(), Patrol::Shooting) << "the next wrap finishes a leg with a player in sight";
}

// The shots of an attack: one shot "AimDuration" after entering Shooting, plus "TurnAroundDuration" when the robot
// had to turn to its target; three shots start after "AimDuration" + "SecondsPreparingForBurst" (plus the turn) and
// follow "SecondsBetweenBursts" apart. The attack then cools down and goes on patrolling, or turns first when it
// already faced the target (a hovering robot can turn).
TEST_F(AerialPatrolTest, BurstsFireByTheirTimesWithAndWithoutTheTurn)
{
    struct Case {
        std::int32_t shots;
        bool facesTarget;
        std::vector<int> shotSteps;
        int shootingSteps;
    };
    // In steps of 1/32 s: aim 16, turn 8, preparation 8, between 4, attack 8.
    const std::vector<Case> cases = {
        {1, true, {16}, 32},
        {1, false, {24}, 32},
        {3, true, {24, 28, 32}, 32 + 20},
        {3, false, {32, 36, 40}, 32 + 20},
    };
    for (const Case& c : cases) {
        objects.clear();
        settings.numBurstFireShots = c.shots;
        Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f), c.facesTarget);
        AddPlayer(Vector3D(400.0f, 0.0f, 0.0f));
        Update();
        ASSERT_NE(robot->GetAggroTargetPlayer(), nullptr);
        patrol.SetState(Patrol::Shooting);
        EXPECT_EQ(patrol.TurnsAfterCooldown(), c.facesTarget);
        std::vector<int> fired;
        int shootingSteps = 0;
        for (int step = 1; step <= 80 && patrol.GetState() == Patrol::Shooting; ++step) {
            const std::int32_t before = patrol.GetShotsFired();
            Update();
            if (patrol.GetShotsFired() != before)
                fired.push_back(step);
            shootingSteps = step;
        }
        EXPECT_EQ(fired, c.shotSteps) << c.shots << " " << c.facesTarget;
        EXPECT_EQ(shootingSteps, c.shootingSteps) << c.shots << " " << c.facesTarget;
        EXPECT_EQ(patrol.GetState(), Patrol::ShootingCooldown);
        EXPECT_TRUE(robot->IsAiming()) << "through the cooldown";
        Update(16);
        EXPECT_EQ(patrol.GetState(), c.facesTarget ? Patrol::Turning : Patrol::Patrolling);
        EXPECT_FALSE(robot->IsAiming());
    }
}

// Touching world geometry ahead: the robot turns (an attack it was in ends, aiming too), bounces off by
// "AerialCollideSpeedMultiplier" (also while shooting), takes "AerialCollideDamage" of World damage and leaves its path; the next flight step carries the
// bounce. A contact behind it turns nothing.
TEST_F(AerialPatrolTest, AWallAheadTurnsBouncesAndHurtsTheRobot)
{
    Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f));
    AddPlayer(Vector3D(400.0f, 0.0f, 0.0f));
    Update();
    patrol.SetState(Patrol::Shooting);
    EXPECT_TRUE(robot->IsAiming());
    patrol.SetPathFraction(0.4f);
    robot->SetVelocity(Vector3D(120.0f, 0.0f, -40.0f));
    Object& wall = AddWall();
    patrol.OnContact(&wall, "Wall", "Body", 0, Vector3D(-2.0f, 0.0f, 0.0f), Vector3D(20.0f, 0.0f, 300.0f), Vector3D());
    EXPECT_EQ(patrol.GetState(), Patrol::Turning);
    EXPECT_FALSE(robot->IsAiming()) << "the attack was cut short";
    EXPECT_EQ(patrol.GetPathFraction(), -1.0f);
    EXPECT_EQ(robot->GetHealth(), 85.0f);
    ASSERT_TRUE(patrol.IsBouncePending());
    EXPECT_TRUE(patrol.GetBounceVelocity().Equals(Vector3D(0.0f, 0.0f, -40.0f), 1.0e-3f))
        << "u - 2 (u.n) n x 0.5 with u.n = -120";
    Vector3D acceleration;
    patrol.ComputeVelocity(acceleration, Step);
    EXPECT_FALSE(patrol.IsBouncePending());
    EXPECT_TRUE(acceleration.Equals(Vector3D(-120.0f * 32.0f, 0.0f, 0.0f), 1.0e-2f));

    // Behind it (the normal points along its facing, now set to the right), on a mesh of the level file, which the
    // level leaves untyped and without a game component: a wall all the same.
    robot->SetFacingDirection(1, 0.0f);
    patrol.SetState(Patrol::Patrolling);
    objects.push_back(std::make_unique<Object>(true));
    Object& levelMesh = *objects.back();
    ASSERT_EQ(levelMesh.GetObjectType(), ObjectType_Unknown);
    patrol.OnContact(&levelMesh, "Screen", "Body", 0, Vector3D(1.0f, 0.0f, 0.0f), Vector3D(), Vector3D());
    EXPECT_EQ(patrol.GetState(), Patrol::Patrolling);
    EXPECT_EQ(robot->GetHealth(), 70.0f) << "any wall hurts";
    EXPECT_TRUE(patrol.IsBouncePending());
    patrol.ComputeVelocity(acceleration, Step);
    // A player touching it is no wall.
    const StandInPlayer& player = AddPlayer(Vector3D(10.0f, 0.0f, 300.0f));
    patrol.OnContact(player.GetOwner(), "", "Body", 0, Vector3D(1.0f, 0.0f, 0.0f), Vector3D(), Vector3D());
    EXPECT_EQ(robot->GetHealth(), 70.0f);
    EXPECT_FALSE(patrol.IsBouncePending());
}

// Stunned, recovering or decaying, a live robot brakes toward a standstill no harder than "AirAcceleration" and
// gets no fall of its own; out of those states it flies on.
TEST_F(AerialPatrolTest, AStunnedRobotBrakesAtItsAccelerationWithoutFalling)
{
    settings.airAcceleration = 320.0f;
    Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f));
    // The damage states as the host's machine enters them.
    struct DamageStates : RobotDamageBehavior {
        using RobotDamageBehavior::RobotDamageBehavior;
        using RobotDamageBehavior::SetDamageState;
    };
    auto* const damage = new (MemoryBudgets::Game) DamageStates(*robot);
    robot->SetDamageBehavior(damage);
    for (const std::int32_t state :
         {RobotDamageBehavior::Stunned, RobotDamageBehavior::StunRecovery, RobotDamageBehavior::CorpseDecay}) {
        damage->SetDamageState(state);
        robot->SetVelocity(Vector3D(300.0f, 0.0f, -400.0f));
        Vector3D acceleration;
        patrol.ComputeVelocity(acceleration, Step);
        EXPECT_NEAR(acceleration.x, -320.0f * 0.6f, 1.0e-2f) << state;
        EXPECT_NEAR(acceleration.z, 320.0f * 0.8f, 1.0e-2f) << state << ": braking, no fall";
    }
    damage->SetDamageState(RobotDamageBehavior::NotInDamageState);
    robot->SetVelocity(Vector3D());
    robot->GetOwner()->SetPosition(Vector3D(-400.0f, 0.0f, 300.0f));
    Vector3D acceleration;
    patrol.ComputeVelocity(acceleration, Step);
    EXPECT_NEAR(acceleration.x, 320.0f, 1.0e-2f) << "toward its home point again";
}

// A dead robot explodes on touching world geometry or another robot, never on a player or a projectile.
TEST_F(AerialPatrolTest, ADeadRobotExplodesOnAnythingButPlayersAndProjectiles)
{
    struct Case {
        ObjectType type;
        bool explodes;
    };
    const Case cases[] = {{ObjectType_Player, false},
                          {ObjectType_Projectile, false},
                          {ObjectType_WorldGeometry, true},
                          {ObjectType_Robot, true}};
    for (const Case& c : cases) {
        objects.clear();
        Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f));
        robot->Died();
        ASSERT_EQ(patrol.GetState(), Patrol::Dead);
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetObjectType(c.type);
        patrol.OnContact(objects.back().get(), "", "", 0, Vector3D(0.0f, 0.0f, 1.0f), Vector3D(), Vector3D());
        EXPECT_EQ(robot->HasExploded(), c.explodes) << c.type;
        EXPECT_EQ(patrol.GetState(), Patrol::Dead);
    }
}

// Inside its box the robot picks a heading and turns it by the drawn angle over "FlyerVolumeAngleChangeTime"; with
// a time of 0 or less the whole turn happens at once. Outside the box it makes for the centre. A box patroller
// never turns around at a finished leg; a hovering one does.
TEST_F(AerialPatrolTest, BoxHeadingsTurnOverTheirTimeOrAtOnce)
{
    settings.flyerVolumeMinAngleChange = DegreesToRadians(90.0f);
    settings.flyerVolumeMaxAngleChange = DegreesToRadians(90.0f);
    settings.flyerVolumeChangeDirectionTime = 2.0f;
    settings.flyerPatrollingVolumeMovementTimerMin = 100.0f;
    settings.flyerPatrollingVolumeMovementTimerMax = 100.0f;
    const AABB box = AABB::CreateFromCenterAndHalfExtents(Vector3D(0.0f, 0.0f, 300.0f), Vector3D(200.0f, 0.0f, 100.0f));
    for (const float changeTime : {0.5f, 0.0f, -1.0f}) {
        objects.clear();
        settings.flyerVolumeAngleChangeTime = changeTime;
        Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f));
        EXPECT_TRUE(patrol.CanTurn()) << "hovering";
        patrol.SetMovementVolume(box);
        patrol.ResetBoxTimers();
        EXPECT_FALSE(patrol.CanTurn());
        patrol.MoveInBox(Step);
        const Vector3D heading = patrol.GetBoxHeading();
        const float turned = std::fabs(std::atan2(heading.z, heading.x));
        const float expected = changeTime > 0.0f ? DegreesToRadians(90.0f) * Step / changeTime : DegreesToRadians(90.0f);
        EXPECT_NEAR(turned, expected, 1.0e-4f) << changeTime;
        EXPECT_FLOAT_EQ(patrol.GetBoxLegTimer(), 2.0f);
        const Vector3D desired = patrol.GetDesiredPosition();
        EXPECT_TRUE(desired.x >= box.min.x && desired.x <= box.max.x && desired.z >= box.min.z && desired.z <= box.max.z)
            << "held in the box";
    }
    robot->GetOwner()->SetPosition(Vector3D(900.0f, 0.0f, 300.0f));
    Patrol& patrol = *static_cast<Patrol*>(robot->GetBehavior());
    patrol.MoveInBox(Step);
    EXPECT_TRUE(patrol.GetDesiredPosition().Equals(Vector3D(0.0f, 0.0f, 300.0f), 1.0e-3f)) << "back to the centre";
    EXPECT_FALSE(robot->IsFacingRight());
    patrol.SetLegFinished(true);
    Update();
    EXPECT_EQ(patrol.GetState(), Patrol::Patrolling) << "a box patroller does not turn";
}

// Inside a box, a player draws the robot into the narrower aggro box over him once the retarget timer ran out, and
// it attacks once the attack timer ran out too.
TEST_F(AerialPatrolTest, APlayerInTheBoxDrawsTheRobotOverHimAndItAttacks)
{
    settings.flyerAggroVolumePct = 0.25f;
    settings.flyerAggroVolumeMovementTimerMin = 0.5f;
    settings.flyerAggroVolumeMovementTimerMax = 0.5f;
    settings.flyerPatrollingVolumeMovementTimerMin = 0.25f;
    settings.flyerPatrollingVolumeMovementTimerMax = 0.25f;
    settings.flyerVolumeChangeDirectionTime = 1.0f;
    Patrol& patrol = AddFlyer(Vector3D(0.0f, 0.0f, 300.0f));
    AddPlayer(Vector3D(1000.0f, 0.0f, 0.0f));
    patrol.SetMovementVolume(
        AABB::CreateFromCenterAndHalfExtents(Vector3D(0.0f, 0.0f, 300.0f), Vector3D(400.0f, 0.0f, 100.0f)));
    patrol.ResetBoxTimers();
    int steps = 0;
    while (patrol.GetState() == Patrol::Patrolling && steps < 32 * 3) {
        Update();
        ++steps;
    }
    EXPECT_EQ(patrol.GetState(), Patrol::Shooting);
    EXPECT_NEAR(steps, 25, 3) << "0.25 s, then 0.5 s";
    const AABB& aggro = patrol.GetAggroBox();
    EXPECT_NEAR(aggro.GetCenter().x, 300.0f, 1.0e-3f) << "the player's X held within 0.75 of the half width";
    EXPECT_NEAR(aggro.GetHalfExtents().x, 100.0f, 1.0e-3f);
    EXPECT_NEAR(aggro.GetCenter().z, 300.0f, 1.0e-3f);
}

// A host and a client on loopback; the client's manager is the process's own.
class AerialPatrolClientTest : public AerialPatrolTest {
protected:
    void SetUp() override
    {
        AerialPatrolTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        objects.clear();
        loopback.Disconnect();
        AerialPatrolTest::TearDown();
    }
    LoopbackClient loopback;
};

// A client fed random words and fractions keeps the last good state (0..5) and fraction ([0, 1], or the host's -1),
// never crashes and never computes a NaN; a desired location that is not a number is dropped, a velocity beyond the
// top speed is held to it.
TEST_F(AerialPatrolClientTest, AClientKeepsTheLastGoodStateAndFraction)
{
    NurbsCurve path;
    MakePath(path, {Vector3D(0.0f, 0.0f, 300.0f), Vector3D(600.0f, 0.0f, 300.0f)}, false);
    Patrol& patrol = AddFlyer(Vector3D(300.0f, 0.0f, 300.0f));
    patrol.SetSpawnPath(&path);
    RecordingVariables& variables = RecordedVariablesOf(*robot->GetOwner());
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const fraction = variables.Find<float>("CurrentCurvePercent");
    ASSERT_TRUE(state && fraction);
    testing::internal::CaptureStderr();
    std::mt19937 random(51);
    std::uniform_int_distribution<std::uint32_t> words;
    const float specials[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -1.0f, 1.0000001f, -0.0f, 1.0f, 0.25f};
    for (int round = 0; round < 2000; ++round) {
        *state = static_cast<std::int32_t>(round % 7 == 0 ? round % 6 : words(random));
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        EXPECT_TRUE(Patrol::IsValidState(patrol.GetState())) << patrol.GetState();
        const std::uint32_t bits = words(random);
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        *fraction = round % 3 == 0 ? specials[round % 8] : value;
        robot->HandleEvent(HString("CurrentCurvePercent"));
        const float kept = patrol.GetPathFraction();
        EXPECT_TRUE(kept == -1.0f || (kept >= 0.0f && kept <= 1.0f)) << kept;
        Update();
        ASSERT_TRUE(Position().IsFinite()) << round;
        ASSERT_TRUE(robot->GetVelocity().IsFinite()) << round;
        ASSERT_TRUE(patrol.GetPathPoint().IsFinite()) << round;
    }
    EXPECT_GT(patrol.GetRefusedValueCount(), 0u);
    *state = Patrol::Patrolling;
    robot->HandleEvent(RobotBehavior::GetStateVariableName());
    *fraction = 0.5f;
    robot->HandleEvent(HString("CurrentCurvePercent"));
    Update();
    EXPECT_NEAR(patrol.GetPathPoint().x, 300.0f, 1.0e-2f) << "the path point at the host's fraction";

    const std::uint32_t refused = patrol.GetRefusedValueCount();
    patrol.ReceiveDesiredVolumeLocation(Vector2D(std::numeric_limits<float>::quiet_NaN(), 0.0f), Vector2D(), Vector2D());
    EXPECT_EQ(patrol.GetRefusedValueCount(), refused + 1);
    patrol.ReceiveDesiredVolumeLocation(Vector2D(100.0f, 350.0f), Vector2D(90.0f, 340.0f), Vector2D(3000.0f, 4000.0f));
    EXPECT_TRUE(patrol.GetDesiredPosition().Equals(Vector3D(100.0f, 0.0f, 350.0f), 1.0e-3f));
    EXPECT_TRUE(Position().Equals(Vector3D(90.0f, 0.0f, 340.0f), 1.0e-3f));
    EXPECT_TRUE(robot->GetVelocity().Equals(Vector3D(120.0f, 0.0f, 160.0f), 1.0e-2f)) << "held to 200 a second";
    testing::internal::GetCapturedStderr();
}

} // namespace
} // namespace Kestrum::Test
