#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/player/Player.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/components/OnlineComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Blimp = RobotBehaviorBlimp;

constexpr float BlimpTestPi = 3.1415927f;

// A blimp at (0, 0, 500) facing +x, on an object of its own with an online component, offline (this machine
// decides), cruising 400 units either side of its spawn x. Its guns are weapons without settings on objects of their
// own 40 units under the hull.
class BlimpTest : public PhysicsWorldFixture {
protected:
    // A step that adds up exactly.
    static constexpr float Step = 1.0f / 32.0f;

    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        ASSERT_TRUE(GameEventManager::Create());
        SetOnlineServices(&onlineServices);
        CombatRules::SetFallback(CombatState());
        GlobalRandom::Seed(1);
        settings.SetName(String("Blimp"));
        settings.aggroRadius = 1000.0f;
        settings.deaggroRadius = 1500.0f;
        settings.maxAggroSpeed = 120.0f;
        settings.airAcceleration = 240.0f;
        BlimpRobotSettings& blimp = settings.blimp;
        blimp.aimTime = 0.25f;
        blimp.gunSpoolUpTime = 0.25f;
        blimp.gunSpoolDownTime = 0.25f;
        blimp.fireTime = 0.5f;
        blimp.introDuration = 0.5f;
        blimp.movementRangeFromSpawn = Vector2D(-400.0f, 400.0f);
        blimp.meleeEnabled = false;
        for (int gun = 0; gun < 6; ++gun)
            blimp.maxAimDelta.PushBack(BlimpTestPi);
    }
    void TearDown() override
    {
        Player::DestroyAll();
        SetOnlineServices(nullptr);
        PhysicsWorldFixture::TearDown();
        GameEventManager::Destroy();
    }

    Blimp& AddBlimp(const int guns = 2, const Vector3D& position = Vector3D(0.0f, 0.0f, 500.0f))
    {
        Object& object = MakeObject();
        PrepareRobotObject(object, "BlimpUnderTest", position, 1500);
        robot = new (MemoryBudgets::Game) AerialPatrolRobot();
        object.SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        robot->SetFacingDirection(true);
        weapons.clear();
        for (int gun = 0; gun < guns; ++gun) {
            weapons.push_back(
                GiveWeapon(*robot, MakeObject(), position + Vector3D(gun % 2 == 0 ? -40.0f : 40.0f, 0.0f, -40.0f)));
            EXPECT_NE(weapons.back(), nullptr);
        }
        behavior = new (MemoryBudgets::Game) Blimp(*robot);
        robot->SetBehavior(behavior);
        robot->RegisterReplicatedVariables();
        behavior->InitializeAnimationControlParameters();
        return *behavior;
    }
    StandInPlayer& AddPlayer(const Vector3D& position)
    {
        Object& object = MakeObject();
        return MakeStandInPlayer(object, position);
    }
    void Update(const int steps = 1)
    {
        for (int step = 0; step < steps; ++step)
            behavior->Tick(Step);
    }
    void MoveBlimpTo(const Vector3D& position) { robot->GetOwner()->SetPosition(position); }
    // Updates until the attack machine is in the state, at most the bound; false when it never got there.
    bool UpdateUntilAttack(const std::int32_t state, const int bound = 400)
    {
        for (int step = 0; step < bound; ++step) {
            if (behavior->GetAttackState() == state)
                return true;
            Update();
        }
        return behavior->GetAttackState() == state;
    }

    RecordingOnlineServices onlineServices;
    RobotSettings settings;
    AerialPatrolRobot* robot = nullptr;
    Blimp* behavior = nullptr;
    std::vector<Weapon*> weapons;
};

// The debug text names the four machines of the word given; a value past a table reads as unknown.
TEST_F(BlimpTest, TheDebugTextNamesEveryMachineOfTheWord)
{
    Blimp& blimp = AddBlimp();
    EXPECT_STREQ(blimp.GetDebugStateText().CStr(), Blimp::DescribeState(blimp.GetState()).CStr());
    struct Case {
        std::int32_t word;
        const char* text;
    };
    const Case cases[] = {
        {0x413, "\nMovement State: Move To Position\nAttack State: Long Range Spinup\nMelee State: Melee None\n"
                "Spawn State: Spawn Robot\n"},
        {0x6, "\nMovement State: Unknown Movement State\nAttack State: Aim\nMelee State: Melee None\n"
              "Spawn State: Spawn None\n"},
        {0xFFF, "\nMovement State: Unknown Movement State\nAttack State: Unknown Attack State\n"
                "Melee State: Unknown Melee State\nSpawn State: Unknown Robot Spawn State\n"},
        {0x25, "\nMovement State: Retreat\nAttack State: Overheat\nMelee State: Melee None\nSpawn State: Spawn None\n"},
    };
    for (const Case& test : cases)
        EXPECT_STREQ(Blimp::DescribeState(test.word).CStr(), test.text) << std::hex << test.word;
}

// The blimp has arrived within 10 units of its move target in x and in z, whatever the depth: 9.9 counts, 10.0
// does not.
TEST_F(BlimpTest, ArrivalIsWithinTenUnitsInXAndZ)
{
    Blimp& blimp = AddBlimp();
    const Vector3D target(100.0f, 0.0f, 500.0f);
    blimp.SetAnchorPoint(target);
    struct Case {
        Vector3D offset;
        bool arrived;
    };
    const Case cases[] = {
        {Vector3D(9.9f, 0.0f, 9.9f), true},     {Vector3D(-9.9f, 300.0f, -9.9f), true},
        {Vector3D(10.0f, 0.0f, 0.0f), false},   {Vector3D(0.0f, 0.0f, -10.0f), false},
        {Vector3D(0.0f, 0.0f, 0.0f), true},
    };
    for (const Case& test : cases) {
        MoveBlimpTo(target + test.offset);
        EXPECT_EQ(blimp.HasArrived(), test.arrived) << test.offset.x << " " << test.offset.y << " " << test.offset.z;
    }
}

// On each arrival the next cruise point lies in the other half of the range around the spawn x (-400 to 400), at the
// target's height; the blimp cruises in every movement state.
TEST_F(BlimpTest, CruisePointsAlternateBetweenTheHalvesOfTheRange)
{
    Blimp& blimp = AddBlimp();
    EXPECT_EQ(blimp.GetMovementBounds().x, -400.0f);
    EXPECT_EQ(blimp.GetMovementBounds().y, 400.0f);
    blimp.SetAnchorPoint(Vector3D(0.0f, 0.0f, 500.0f));
    bool wasUpper = false;
    for (int arrival = 0; arrival < 12; ++arrival) {
        MoveBlimpTo(blimp.GetMoveTarget());
        const float before = blimp.GetMoveTarget().x;
        Update();
        const Vector3D next = blimp.GetMoveTarget();
        ASSERT_NE(next.x, before) << arrival;
        EXPECT_EQ(next.z, 500.0f);
        EXPECT_GE(next.x, -400.0f);
        EXPECT_LE(next.x, 400.0f);
        if (arrival > 0) {
            EXPECT_NE(next.x > 0.0f, wasUpper) << "arrival " << arrival << ": the other half";
        }
        wasUpper = next.x > 0.0f;
    }
    EXPECT_FALSE(blimp.UsesPathPoint());
}

// The retreat point takes effect only at the next arrival; the blimp then flies to it and, once there, is taken out
// of play without death effects.
TEST_F(BlimpTest, ARetreatTakesEffectAtTheNextArrivalAndEndsWithoutDeathEffects)
{
    Blimp& blimp = AddBlimp();
    blimp.SetAnchorPoint(Vector3D(300.0f, 0.0f, 500.0f));
    Update(20);
    ASSERT_EQ(blimp.GetMovementState(), Blimp::MoveToPosition);
    const Vector3D exit(2000.0f, 0.0f, 900.0f);
    blimp.SetRetreatTarget(exit);
    Update(5);
    EXPECT_EQ(blimp.GetMovementState(), Blimp::MoveToPosition) << "not arrived yet";
    EXPECT_EQ(blimp.GetMoveTarget().x, 300.0f);
    MoveBlimpTo(Vector3D(295.0f, 0.0f, 505.0f));
    Update();
    EXPECT_EQ(blimp.GetMovementState(), Blimp::Retreat);
    EXPECT_EQ(blimp.GetMoveTarget().x, exit.x);
    EXPECT_EQ(blimp.GetMoveTarget().z, exit.z);
    testing::internal::CaptureStderr();
    Update(5);
    MoveBlimpTo(exit + Vector3D(9.0f, 0.0f, -9.0f));
    Update();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"BlimpUnderTest\" blimp left by its retreat point"), std::string::npos) << log;
    EXPECT_EQ(log.find("left by its retreat point"), log.rfind("left by its retreat point")) << "once";
    EXPECT_FALSE(robot->IsDead());
    EXPECT_FALSE(robot->HasExploded());
}

// Path speed in fractions a second: slowing to 10 units a second over the last "CurveDecelPercent" of either end of
// an open path; a looping path, a blimp not on the path yet and a percentage of 0 or less keep full speed (no 0/0);
// a path without length gives 0.
TEST_F(BlimpTest, PathSpeedSlowsOnlyNearTheEndsOfAnOpenPath)
{
    struct Case {
        const char* name;
        float fraction;
        bool looping;
        float decel;
        float length;
        float unitsPerSecond;
    };
    const Case cases[] = {
        {"decel 0 at the end", 1.0f, false, 0.0f, 1000.0f, 120.0f},
        {"decel 0 in the middle", 0.5f, false, 0.0f, 1000.0f, 120.0f},
        {"negative decel", 0.9f, false, -0.5f, 1000.0f, 120.0f},
        {"decel 0.25 in the middle half", 0.3f, false, 0.25f, 1000.0f, 120.0f},
        {"decel 0.25 at the start", 0.0f, false, 0.25f, 1000.0f, 10.0f},
        {"decel 0.25 half way into the last quarter", 0.875f, false, 0.25f, 1000.0f, 65.0f},
        {"decel 0.5 in the middle", 0.5f, false, 0.5f, 1000.0f, 120.0f},
        {"decel 0.5 at a quarter", 0.25f, false, 0.5f, 1000.0f, 65.0f},
        {"decel 0.5 at the end", 1.0f, false, 0.5f, 1000.0f, 10.0f},
        {"looping path", 1.0f, true, 0.5f, 1000.0f, 120.0f},
        {"not on the path yet", -1.0f, false, 0.5f, 1000.0f, 120.0f},
        {"no length", 0.5f, false, 0.25f, 0.0f, 0.0f},
    };
    for (const Case& test : cases) {
        const float speed = Blimp::ComputePathSpeed(120.0f, test.fraction, test.looping, test.decel, test.length);
        ASSERT_TRUE(std::isfinite(speed)) << test.name;
        EXPECT_NEAR(speed * test.length, test.unitsPerSecond, 1.0e-3f) << test.name;
    }
}

// Along a spawner's path the blimp starts at the point nearest its x and steers to the path point; past either end
// of an open path it holds at the end and turns round when it is within "MaxSplineAttackDist" of it.
TEST_F(BlimpTest, OnAPathTheBlimpRunsToEitherEndAndTurnsRoundThere)
{
    NurbsCurve path;
    path.SetOrder(2);
    path.SetControlPointCount(2);
    ASSERT_TRUE(path.SetControlPoint(0, Vector4D(0.0f, 0.0f, 500.0f, 1.0f)));
    ASSERT_TRUE(path.SetControlPoint(1, Vector4D(1000.0f, 0.0f, 500.0f, 1.0f)));
    ASSERT_TRUE(path.SetKnotCount(4));
    for (const auto& [index, knot] : {std::pair{0, 0.0f}, std::pair{1, 0.0f}, std::pair{2, 1.0f}, std::pair{3, 1.0f}})
        ASSERT_TRUE(path.SetKnot(index, knot));
    ASSERT_TRUE(path.Build(Matrix4D::Identity, true));
    ASSERT_NEAR(path.GetLength(), 1000.0f, 1.0e-2f);
    settings.maxSplineAttackDist = 50.0f;
    struct Case {
        const char* name;
        Vector3D start;
        bool facingRight;
        bool turns;
        float end;
    };
    const Case cases[] = {
        {"the +x end, near", Vector3D(995.0f, 0.0f, 500.0f), true, true, 0.9999999f},
        {"the -x end, near", Vector3D(5.0f, 0.0f, 500.0f), false, true, 1.1920929e-7f},
        {"the +x end, far above it", Vector3D(995.0f, 0.0f, 700.0f), true, false, 0.9999999f},
    };
    for (const Case& test : cases) {
        Blimp& blimp = AddBlimp(2, test.start);
        robot->SetFacingDirection(test.facingRight);
        blimp.SetSpawnPath(&path);
        Update();
        EXPECT_TRUE(blimp.UsesPathPoint()) << test.name;
        EXPECT_NEAR(blimp.GetPathFraction(), test.start.x / 1000.0f, 1.0e-3f) << test.name;
        EXPECT_NEAR(blimp.GetPathPoint().x, test.start.x, 0.5f) << test.name;
        // 120 units a second over 1000 units: 0.00375 of the path a step.
        Update();
        EXPECT_NEAR(blimp.GetPathFraction(), test.start.x / 1000.0f + (test.facingRight ? 0.00375f : -0.00375f),
                    1.0e-4f)
            << test.name;
        Update();
        EXPECT_FLOAT_EQ(blimp.GetPathFraction(), test.end) << test.name << ": held at the end";
        EXPECT_EQ(robot->IsFacingRight(), test.turns ? !test.facingRight : test.facingRight) << test.name;
        Update();
        if (test.turns) {
            EXPECT_NEAR(std::fabs(blimp.GetPathFraction() - test.end), 0.00375f, 1.0e-4f) << test.name << ": back";
        } else {
            EXPECT_FLOAT_EQ(blimp.GetPathFraction(), test.end) << test.name;
        }
        EXPECT_TRUE(std::isfinite(blimp.GetPathPoint().x)) << test.name;
    }
}

// An aimed gun's angle snaps to the nearest allowed angle, differences wrapped either way round: a player below to
// the right (about 5.5 rad) snaps to 0, not to straight up.
TEST_F(BlimpTest, AimSnappingWrapsBothWays)
{
    SettingsNumberList allowed;
    allowed.PushBack(0.0f);
    allowed.PushBack(0.5f * BlimpTestPi);
    settings.blimp.aimAngleLimits.PushBack(allowed);
    struct Case {
        const char* name;
        float direction;
        float snapped;
    };
    const Case cases[] = {
        {"below to the right", 5.5f, 0.0f},
        {"above to the left", 2.0f, 0.5f * BlimpTestPi},
        {"just below level to the right", 6.2f, 0.0f},
    };
    for (const Case& test : cases) {
        Blimp& blimp = AddBlimp(1);
        const Vector3D gun(-40.0f, 0.0f, 460.0f);
        StandInPlayer& player =
            AddPlayer(gun + Vector3D(std::cos(test.direction), 0.0f, std::sin(test.direction)) * 400.0f);
        blimp.SetMovementState(Blimp::Turret);
        Update();
        EXPECT_EQ(blimp.GetGunTarget(0), &player) << test.name;
        EXPECT_NEAR(blimp.GetGunAngle(0), test.snapped, 1.0e-6f) << test.name;
        player.SetHealth(0.0f);
    }
}

// The flight: toward the move target in x and z only, within the flight speed and "AirAcceleration"; a step of no
// time (or one at most the float epsilon) adds nothing, never an infinity.
TEST_F(BlimpTest, TheFlightSteersWithinItsLimitsAndAStepOfNoTimeAddsNothing)
{
    Blimp& blimp = AddBlimp();
    blimp.SetAnchorPoint(Vector3D(1000.0f, 300.0f, 800.0f));
    Vector3D acceleration;
    blimp.ComputeVelocity(acceleration, Step);
    EXPECT_NEAR(acceleration.Length(), 240.0f, 1.0e-2f) << "the acceleration cap";
    EXPECT_EQ(acceleration.y, 0.0f) << "the depth stays";
    EXPECT_GT(acceleration.x, 0.0f);
    EXPECT_GT(acceleration.z, 0.0f);
    for (const float dt : {0.0f, 1.0e-8f, 1.1920929e-7f, -Step, std::numeric_limits<float>::quiet_NaN()}) {
        Vector3D none;
        blimp.ComputeVelocity(none, dt);
        EXPECT_EQ(none.x, 0.0f) << dt;
        EXPECT_EQ(none.y, 0.0f) << dt;
        EXPECT_EQ(none.z, 0.0f) << dt;
    }
}

// The movement machine: "Spawned" becomes "Intro" on the first host update, "Move To Position" after the intro;
// arriving with no next point in reach turns the blimp into "Turret", each time with new gun targets and the guns
// aiming; the intro keeps the guns from aiming or firing.
TEST_F(BlimpTest, TheIntroLeadsToCruisingAndArrivalToTurretMode)
{
    settings.blimp.movementRangeFromSpawn = Vector2D(0.0f, 0.0f);
    Blimp& blimp = AddBlimp();
    StandInPlayer& player = AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    blimp.SetAnchorPoint(Vector3D(0.0f, 0.0f, 500.0f));
    Update();
    EXPECT_EQ(blimp.GetMovementState(), Blimp::Intro);
    EXPECT_EQ(blimp.GetSpawnPosition().z, 500.0f);
    Update(15);
    EXPECT_EQ(blimp.GetMovementState(), Blimp::Intro);
    EXPECT_EQ(blimp.GetAttackState(), Blimp::Aim);
    EXPECT_EQ(blimp.GetAimTimer(), 0.0f) << "no aiming during the intro";
    Update();
    // A range of one point: every cruise point is where the blimp is, so it has arrived as it starts to move.
    EXPECT_EQ(blimp.GetMovementState(), Blimp::MoveToPosition);
    EXPECT_EQ(blimp.GetGunTarget(0), &player);
    Update();
    EXPECT_EQ(blimp.GetMovementState(), Blimp::Turret);
    EXPECT_EQ(blimp.GetGunTarget(1), &player);
}

// One gun aims and holds its angle through the volley; a pattern gun fires every point it passes, in order, and
// the volley ends after the last point and the fire time; a gun index past the weapons gets no shot.
TEST_F(BlimpTest, AVolleyFiresThePatternPointsItPassesAndEndsAfterTheLast)
{
    RobotFiringSettings pattern;
    for (const auto& [angle, time] : {std::pair{4.0f, 0.1f}, std::pair{4.5f, 0.2f}, std::pair{5.0f, 0.75f}})
        pattern.points.PushBack(RobotFiringSettings::Point{angle, time});
    RobotFiringSettings aimed;
    aimed.aimAtPlayer = true;
    settings.firingPatterns.PushBack(aimed);
    settings.firingPatterns.PushBack(pattern);
    Blimp& blimp = AddBlimp();
    AddPlayer(Vector3D(-300.0f, 0.0f, 0.0f));
    blimp.SetMovementState(Blimp::Turret);
    ASSERT_TRUE(UpdateUntilAttack(Blimp::LongRange));
    const float held = blimp.GetGunAngle(0);
    EXPECT_GT(held, BlimpTestPi) << "below the horizon toward -x";
    EXPECT_LT(held, 1.5f * BlimpTestPi);
    int updates = 0;
    std::vector<std::uint32_t> patternShots;
    while (blimp.GetAttackState() == Blimp::LongRange && updates < 100) {
        Update();
        ++updates;
        patternShots.push_back(blimp.GetShotsRequested(1));
        EXPECT_EQ(blimp.GetGunAngle(0), held) << "an aimed gun holds its angle through the volley";
    }
    // 0.75 s of pattern is 24 steps, the last of them firing the last point; the aimed gun's 0.5 s is over before.
    EXPECT_EQ(updates, 24);
    EXPECT_EQ(blimp.GetAttackState(), Blimp::LongRangeSpindown);
    ASSERT_EQ(patternShots.size(), 24u);
    EXPECT_EQ(patternShots[2], 0u);
    EXPECT_EQ(patternShots[3], 1u) << "the 0.1 s point on the update that passes it";
    EXPECT_EQ(patternShots[5], 1u);
    EXPECT_EQ(patternShots[6], 2u);
    EXPECT_EQ(patternShots.back(), 3u);
    EXPECT_EQ(blimp.GetShotsRequested(0), 16u) << "one pull a step up to the fire time";
}

// While a robot spawn is under way the guns stay in "Aim" with the aim timer held at 0; the update the spawn begins
// still steps the state it started from.
TEST_F(BlimpTest, TheGunsHoldTheirAimWhileARobotSpawnIsUnderWay)
{
    settings.blimp.spawnRampUpTime = 100.0f;
    Blimp& blimp = AddBlimp();
    AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    blimp.SetMovementState(Blimp::Turret);
    Update(3);
    EXPECT_GT(blimp.GetAimTimer(), 0.0f);
    blimp.SetSpawnState(BlimpCarrier::SpawnRampUp);
    Update(16);
    EXPECT_EQ(blimp.GetAttackState(), Blimp::Aim);
    EXPECT_EQ(blimp.GetShotsRequested(0), 0u);
    blimp.SetSpawnState(BlimpCarrier::SpawnNone);
    EXPECT_TRUE(UpdateUntilAttack(Blimp::LongRange, 40));
}

// With all three weights at 0 the blimp flies on after every volley with new targets; with only the keep weight it
// stays in turret mode, or idles when nobody is in reach.
TEST_F(BlimpTest, TheDecisionAfterAVolleyFollowsTheWeights)
{
    struct Case {
        const char* name;
        float retarget;
        float keep;
        float move;
        bool player;
        std::int32_t movement;
    };
    const Case cases[] = {
        {"all weights 0", 0.0f, 0.0f, 0.0f, true, Blimp::MoveToPosition},
        {"only move", 0.0f, 0.0f, 3.0f, true, Blimp::MoveToPosition},
        {"only keep", 0.0f, 1.0f, 0.0f, true, Blimp::Turret},
        {"only retarget", 2.0f, 0.0f, 0.0f, true, Blimp::Turret},
        {"keep with nobody in reach", 0.0f, 1.0f, 0.0f, false, Blimp::Idle},
    };
    for (const Case& test : cases) {
        settings.blimp.stayAndRetargetChance = test.retarget;
        settings.blimp.stayAndKeepTargetChance = test.keep;
        settings.blimp.moveChance = test.move;
        Blimp& blimp = AddBlimp();
        StandInPlayer* const player = test.player ? &AddPlayer(Vector3D(300.0f, 0.0f, 0.0f)) : nullptr;
        blimp.SetMovementState(Blimp::Turret);
        ASSERT_TRUE(UpdateUntilAttack(Blimp::LongRangeSpindown)) << test.name;
        ASSERT_TRUE(UpdateUntilAttack(Blimp::Aim)) << test.name;
        EXPECT_EQ(blimp.GetMovementState(), test.movement) << test.name;
        EXPECT_EQ(blimp.GetGunTarget(0), player) << test.name;
        if (player)
            player->SetHealth(0.0f);
    }
}

// Death mid-volley: movement "Idle", attack "Aim" and melee "Melee None" at once, and a dead blimp neither aims nor
// fires nor heats any more.
TEST_F(BlimpTest, DeathEndsTheVolleyAndStopsTheGuns)
{
    settings.blimp.overheatCap = 10.0f;
    settings.blimp.overheatDelta = 4.0f;
    Blimp& blimp = AddBlimp();
    AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    blimp.SetMovementState(Blimp::Turret);
    ASSERT_TRUE(UpdateUntilAttack(Blimp::LongRange));
    Update(4);
    const std::uint32_t shots = blimp.GetShotsRequested(0);
    const float heat = blimp.GetHeat().heat;
    ASSERT_GT(shots, 0u);
    ASSERT_GT(heat, 0.0f);
    robot->SetHealth(0.0f);
    blimp.OnRobotDied();
    EXPECT_EQ(blimp.GetMovementState(), Blimp::Idle);
    EXPECT_EQ(blimp.GetAttackState(), Blimp::Aim);
    EXPECT_EQ(blimp.GetMeleeState(), BlimpCarrier::MeleeNone);
    EXPECT_FALSE(blimp.GetCarrier().HasCarriedRobot());
    const float angle = blimp.GetGunAngle(0);
    Update(40);
    EXPECT_EQ(blimp.GetShotsRequested(0), shots);
    EXPECT_EQ(blimp.GetAttackState(), Blimp::Aim);
    EXPECT_EQ(blimp.GetGunAngle(0), angle);
    EXPECT_EQ(blimp.GetHeat().heat, heat) << "nothing runs the heat of a dead blimp";
}

// A dead blimp explodes when it touches level geometry or a robot, never on a player or a projectile; a living one
// does not explode on contact.
TEST_F(BlimpTest, ADeadBlimpExplodesOnItsFirstContactWithScenery)
{
    Blimp& blimp = AddBlimp();
    Object& player = MakeObject();
    player.SetObjectType(ObjectType_Player);
    Object& projectile = MakeObject();
    projectile.SetObjectType(ObjectType_Projectile);
    Object& wall = MakeObject();
    const Vector3D none;
    blimp.OnContact(&wall, "", "", 0, none, none, none);
    EXPECT_FALSE(robot->HasExploded()) << "alive";
    robot->SetHealth(0.0f);
    blimp.OnContact(&player, "", "", 0, none, none, none);
    blimp.OnContact(&projectile, "", "", 0, none, none, none);
    blimp.OnContact(nullptr, "", "", 0, none, none, none);
    EXPECT_FALSE(robot->HasExploded());
    blimp.OnContact(&wall, "", "", 0, none, none, none);
    EXPECT_TRUE(robot->HasExploded());
}

// A host and a client on loopback; the client's manager is the process's own, so the robot made here follows the
// host as a client's does.
class BlimpClientTest : public BlimpTest {
protected:
    void SetUp() override
    {
        BlimpTest::SetUp();
        ASSERT_TRUE(loopback.Connect());
        SetOnlineServices(&onlineServices);
    }
    void TearDown() override
    {
        loopback.Disconnect();
        BlimpTest::TearDown();
    }
    RecordingVariables& Variables() const { return RecordedVariablesOf(*robot->GetOwner()); }

    LoopbackClient loopback;
};

// A client's SetState changes nothing; its word changes only through replication, where a field outside its table
// keeps that machine's last good state and the bits past the four machines are dropped. Non-finite or out-of-range
// angles, percentages, path fractions and positions keep their last good values.
TEST_F(BlimpClientTest, AClientFollowsOnlyTheHostAndKeepsTheLastGoodValues)
{
    Blimp& blimp = AddBlimp();
    blimp.SetState(0x413);
    EXPECT_EQ(blimp.GetState(), 0);
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const angle = variables.Find<float>("AngleToAggroTarget_1");
    auto* const overheat = variables.Find<float>("OverheatPercentage");
    auto* const fraction = variables.Find<float>("CurrentCurvePercent");
    auto* const target = variables.Find<Vector3D>("TargetPosition");
    ASSERT_TRUE(state && angle && overheat && fraction && target);
    ASSERT_NE(variables.Find<bool>("UseSplineTargetLocation"), nullptr);
    ASSERT_NE(variables.Find<bool>("TurretFacingForward"), nullptr);
    const std::int32_t good = 0x413;
    *state = good;
    robot->HandleEvent(RobotBehavior::GetStateVariableName());
    EXPECT_EQ(blimp.GetState(), good);
    struct Case {
        const char* name;
        std::int32_t word;
        std::int32_t expected;
    };
    const Case cases[] = {
        {"movement 6", Blimp::WithMovement(good, 6), good},
        {"attack 7, melee follows", Blimp::WithMelee(Blimp::WithAttack(good, 7), 1), Blimp::WithMelee(good, 1)},
        {"melee 4", Blimp::WithMelee(good, 4), Blimp::WithMelee(good, 1)},
        {"spawn 5, melee follows", Blimp::WithSpawn(good, 5), good},
        {"the high bits", static_cast<std::int32_t>(0xFFFFF000u) | good, good},
    };
    for (const Case& test : cases) {
        *state = test.word;
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        EXPECT_EQ(blimp.GetState(), test.expected) << test.name;
        EXPECT_EQ(blimp.GetPreviousState(), blimp.GetState()) << test.name;
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    *angle = 1.25f;
    robot->HandleEvent(HString("AngleToAggroTarget_1"));
    *overheat = 0.5f;
    robot->HandleEvent(HString("OverheatPercentage"));
    *fraction = 0.25f;
    robot->HandleEvent(HString("CurrentCurvePercent"));
    *target = Vector3D(10.0f, 20.0f, 30.0f);
    robot->HandleEvent(HString("TargetPosition"));
    for (const float bad : {nan, inf, -inf, 100.0f}) {
        *angle = bad;
        robot->HandleEvent(HString("AngleToAggroTarget_1"));
        EXPECT_EQ(blimp.GetGunAngle(1), 1.25f) << bad;
        *overheat = bad;
        robot->HandleEvent(HString("OverheatPercentage"));
        EXPECT_EQ(blimp.GetOverheatPercentage(), 0.5f) << bad;
        *fraction = bad;
        robot->HandleEvent(HString("CurrentCurvePercent"));
        EXPECT_EQ(blimp.GetPathFraction(), 0.25f) << bad;
        if (std::isfinite(bad))
            continue;
        *target = Vector3D(0.0f, 0.0f, bad);
        robot->HandleEvent(HString("TargetPosition"));
        EXPECT_EQ(blimp.GetMoveTarget().z, 30.0f) << bad;
    }
    EXPECT_TRUE(blimp.WantsAggroTarget());
    EXPECT_EQ(blimp.GetGunTarget(0), nullptr) << "a client never chooses targets";
}

// Arbitrary 32-bit words and values through the client's path: every machine stays in its table, the high bits stay
// clear, and no angle, aim value, percentage or acceleration is ever NaN; the client fires nothing itself.
TEST_F(BlimpClientTest, ArbitraryWordsAndValuesOnAClientNeverCrashOrGiveNaN)
{
    Blimp& blimp = AddBlimp(6);
    AddPlayer(Vector3D(300.0f, 0.0f, 0.0f));
    RecordingVariables& variables = Variables();
    auto* const state = variables.Find<std::int32_t>("RobotBehavior::State");
    auto* const overheat = variables.Find<float>("OverheatPercentage");
    auto* const fraction = variables.Find<float>("CurrentCurvePercent");
    auto* const target = variables.Find<Vector3D>("TargetPosition");
    auto* const useSpline = variables.Find<bool>("UseSplineTargetLocation");
    ASSERT_TRUE(state && overheat && fraction && target && useSpline);
    float* angles[6];
    for (int gun = 0; gun < 6; ++gun) {
        angles[gun] = variables.Find<float>(("AngleToAggroTarget_" + std::to_string(gun)).c_str());
        ASSERT_NE(angles[gun], nullptr);
    }
    std::mt19937 random(51);
    const auto asFloat = [](const std::uint32_t bits) {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        return value;
    };
    testing::internal::CaptureStderr();
    for (int round = 0; round < 20000; ++round) {
        const std::uint32_t word = random();
        *state = static_cast<std::int32_t>(round % 2 == 0 ? word & 0xFFFu : word);
        robot->HandleEvent(RobotBehavior::GetStateVariableName());
        const int gun = round % 6;
        *angles[gun] = round % 3 == 0 ? asFloat(random()) : static_cast<float>(random() % 628) / 100.0f;
        robot->HandleEvent(HString(("AngleToAggroTarget_" + std::to_string(gun)).c_str()));
        *overheat = round % 4 == 0 ? asFloat(random()) : static_cast<float>(random() % 101) / 100.0f;
        robot->HandleEvent(HString("OverheatPercentage"));
        *fraction = asFloat(random());
        robot->HandleEvent(HString("CurrentCurvePercent"));
        *target = Vector3D(asFloat(random()), asFloat(random()), asFloat(random()));
        robot->HandleEvent(HString("TargetPosition"));
        *useSpline = (random() & 1u) != 0;
        blimp.PlayEffect(random());
        Update();
        Vector3D acceleration;
        blimp.ComputeVelocity(acceleration, Step);
        const std::int32_t now = blimp.GetState();
        ASSERT_LT(Blimp::MovementOf(now), Blimp::MovementStateCount) << round;
        ASSERT_LT(Blimp::AttackOf(now), Blimp::AttackStateCount) << round;
        ASSERT_LT(Blimp::MeleeOf(now), BlimpCarrier::MeleeStateCount) << round;
        ASSERT_LT(Blimp::SpawnOf(now), BlimpCarrier::SpawnStateCount) << round;
        ASSERT_EQ(now & ~0xFFF, 0) << round;
        ASSERT_EQ(blimp.GetPreviousState(), now) << round;
        for (std::uint32_t each = 0; each < 6; ++each) {
            ASSERT_TRUE(std::isfinite(blimp.GetGunAngle(each))) << round;
            ASSERT_TRUE(std::isfinite(blimp.GetAimParameterValue(each))) << round;
        }
        ASSERT_GE(blimp.GetOverheatPercentage(), 0.0f) << round;
        ASSERT_LE(blimp.GetOverheatPercentage(), 1.0f) << round;
        ASSERT_TRUE(std::isfinite(blimp.GetPathFraction())) << round;
        ASSERT_TRUE(blimp.GetMoveTarget().IsFinite()) << round;
        ASSERT_TRUE(acceleration.IsFinite()) << round;
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("\"BlimpUnderTest\" blimp follows the host: movement"), std::string::npos);
    for (std::uint32_t each = 0; each < 6; ++each)
        EXPECT_EQ(blimp.GetShotsRequested(each), 0u);
}

} // namespace
} // namespace Kestrum::Test
