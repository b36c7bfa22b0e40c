#include "core/containers/Vector.h"
#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/math/MathFunctions.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/RobotGunnery.h"
#include "game/robots/StationaryRobot.h"
#include "game/settings/RobotFiringSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float GunneryHalfPi = 0.5f * Pi;
constexpr float GunneryTwoPi = 2.0f * Pi;

// The allowed angle nearest the angle, the difference taken the short way round in either direction.
TEST(RobotGunneryTest, SnapTakesTheNearestAllowedAngleTheShortWayRound)
{
    struct Case {
        float angle;
        std::vector<float> allowed;
        float expected;
    };
    const Case cases[] = {
        {5.5f, {0.0f, GunneryHalfPi}, 0.0f},               // 0.78 past 2 pi, not 2.36 back to pi/2
        {Pi, {0.0f, GunneryHalfPi}, GunneryHalfPi},
        {6.2f, {0.1f, 3.0f}, 0.1f},                         // upward across 2 pi
        {0.05f, {1.0f, 6.2f}, 6.2f},                        // downward across 0
        {GunneryHalfPi, {0.0f, Pi}, 0.0f},                  // equally far: the first
        {0.3f, {GunneryTwoPi + 0.3f, 1.0f}, 0.3f},          // an allowed angle past 2 pi is taken once round
        {4.0f, {}, 4.0f},                                    // no list: any angle
        {1.5f * Pi, {GunneryHalfPi, Pi + 0.2f}, Pi + 0.2f},
    };
    for (const Case& c : cases) {
        const float snapped =
            RobotGunnery::SnapToAllowedAngle(c.angle, c.allowed.data(), static_cast<std::uint32_t>(c.allowed.size()));
        EXPECT_NEAR(snapped, c.expected, 1.0e-5f) << c.angle;
    }
    EXPECT_NEAR(RobotGunnery::WrapDifference(0.1f, 6.2f), 0.1f + GunneryTwoPi - 6.2f, 1.0e-5f);
    EXPECT_NEAR(RobotGunnery::WrapDifference(6.2f, 0.1f), 6.2f - GunneryTwoPi - 0.1f, 1.0e-5f);
    EXPECT_NEAR(RobotGunnery::WrapDifference(20.0f, 0.0f), 20.0f - 3.0f * GunneryTwoPi, 1.0e-4f);
}

// Each round kicks by its share until the volley's cap is used up; a negative cap never limits, a cap of 0 stops
// the kick at once.
TEST(RobotGunneryTest, KickStopsAtTheVolleysCap)
{
    struct Case {
        float cap;
        std::vector<float> kicks;
    };
    const Case cases[] = {
        {-1.0f, {0.1f, 0.1f, 0.1f, 0.1f, 0.1f}},
        {0.0f, {0.0f, 0.0f, 0.0f}},
        {0.25f, {0.1f, 0.1f, 0.05f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        RobotGunnery::Kick kick;
        kick.perShot = 0.1f;
        kick.cap = c.cap;
        for (int volley = 0; volley < 2; ++volley) {
            kick.BeginVolley();
            float total = 0.0f;
            for (const float expected : c.kicks) {
                const float k = kick.Next();
                EXPECT_NEAR(k, expected, 1.0e-6f) << c.cap;
                total += k;
            }
            EXPECT_NEAR(kick.total, total, 1.0e-6f) << c.cap;
        }
    }
}

// A kick lifts the aim toward straight up from either side and never across it; from below the horizon on the
// right it climbs up past 2 pi to small angles.
TEST(RobotGunneryTest, KickLiftsTowardVerticalAndWrapsPastTwoPi)
{
    constexpr float e = RobotGunnery::Epsilon;
    struct Case {
        float angle;
        float kick;
        float expected;
    };
    const Case cases[] = {
        {0.2f, 0.1f, 0.3f},
        {1.5f, 0.1f, GunneryHalfPi - e},
        {GunneryHalfPi, 0.1f, GunneryHalfPi - e},
        {2.0f, 0.1f, 1.9f},
        {1.6f, 0.1f, GunneryHalfPi + e},
        {1.5f * Pi, 0.1f, 1.5f * Pi + 0.1f},
        {6.25f, 0.1f, 6.35f - GunneryTwoPi},
        {1.0f, 0.0f, 1.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(RobotGunnery::LiftTowardVertical(c.angle, c.kick), c.expected, 2.0e-6f) << c.angle;
}

// Heat rises while firing and holds at the cap, where each second costs the robot its damage rate in whole points;
// a cap of 0 means the gun never overheats and shows 0, never NaN.
TEST(RobotGunneryTest, HeatHoldsAtTheCapAndCostsWholePoints)
{
    constexpr float dt = 1.0f / 32.0f;
    RobotGunnery::Heat heat;
    heat.cap = 10.0f;
    heat.heatPerSecond = 40.0f;
    heat.coolingPerSecond = 5.0f;
    heat.damagePerSecond = 10.0f;
    std::int32_t points = 0;
    for (int step = 0; step < 8; ++step)
        points += heat.Fire(dt);
    EXPECT_EQ(points, 0) << "a quarter second reaches the cap without passing it";
    EXPECT_FLOAT_EQ(heat.GetPercentage(), 1.0f);
    for (int step = 0; step < 64; ++step) {
        const std::int32_t now = heat.Fire(dt);
        EXPECT_TRUE(now == 0 || now == 1) << step;
        points += now;
    }
    EXPECT_EQ(points, 20) << "two seconds at the cap";
    EXPECT_FLOAT_EQ(heat.heat, 10.0f);
    for (int step = 0; step < 96; ++step)
        heat.Cool(dt);
    EXPECT_EQ(heat.heat, 0.0f) << "never below 0";

    for (const float cap : {0.0f, -5.0f}) {
        RobotGunnery::Heat uncapped;
        uncapped.cap = cap;
        uncapped.heatPerSecond = 40.0f;
        uncapped.damagePerSecond = 10.0f;
        std::int32_t taken = 0;
        for (int step = 0; step < 100; ++step)
            taken += uncapped.Fire(dt);
        EXPECT_EQ(taken, 0) << cap;
        EXPECT_EQ(uncapped.GetPercentage(), 0.0f) << cap;
    }
}

// The seed whose draw after `earlier` others is the given 15-bit value.
std::uint32_t SeedForNextDraw(const std::uint32_t value, const int earlier = 0)
{
    constexpr std::uint32_t multiplier = 214013u;
    constexpr std::uint32_t increment = 2531011u;
    std::uint32_t inverse = multiplier;
    for (int round = 0; round < 5; ++round)
        inverse *= 2u - multiplier * inverse;
    std::uint32_t state = (value & 0x7FFFu) << 16;
    for (int step = 0; step <= earlier; ++step)
        state = (state - increment) * inverse;
    return state;
}

// The generator's highest draw, 32767 / 32768, never reaches the count; the lowest gives 0.
TEST(RobotGunneryTest, RandomIndexStaysBelowTheCountAtTheTopDraw)
{
    const std::uint32_t counts[] = {1u, 2u, 3u, 7u, 1000u, 32768u, 100000u, 16777217u};
    for (const std::uint32_t count : counts) {
        GlobalRandom::Seed(SeedForNextDraw(0x7FFFu));
        const std::uint32_t top = RobotGunnery::RandomIndex(count);
        EXPECT_LT(top, count) << count;
        EXPECT_EQ(top, static_cast<std::uint32_t>(static_cast<double>(count) * (32767.0 / 32768.0))) << count;
        GlobalRandom::Seed(SeedForNextDraw(0x7FFFu));
        EXPECT_EQ(GlobalRandom::Rand(), 0x7FFF) << "the seed gives the top draw";
        GlobalRandom::Seed(SeedForNextDraw(0u));
        EXPECT_EQ(RobotGunnery::RandomIndex(count), 0u) << count;
    }
    EXPECT_EQ(RobotGunnery::RandomIndex(0), 0u);
    GlobalRandom::Seed(GlobalRandom::DefaultSeed);
}

// A robot and three players on objects of their own (two within the robot's aggro radius, one beyond it), for the
// planted gunners' target choice; offline.
class GunneryTargetTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        settings.SetName(String("Gunner"));
        settings.aggroRadius = 1000.0f;
        settings.deaggroRadius = 1000.0f;
        robot = new (MemoryBudgets::Game) StationaryRobot();
        Add(Vector3D(), ObjectType_Robot, robot);
        robot->SetSettings(&settings);
        for (const float x : {500.0f, 100.0f, 2000.0f}) {
            auto* const player = new (MemoryBudgets::Game) StandInPlayer();
            Add(Vector3D(x, 0.0f, 0.0f), ObjectType_Player, player);
            player->SetMaxHealth(100.0f);
            player->SetHealth(100.0f);
            players.push_back(player);
        }
    }
    void TearDown() override
    {
        objects.clear();
        GameEventManager::Destroy();
        HandleTable::Destroy();
        GlobalRandom::Seed(GlobalRandom::DefaultSeed);
    }
    void Add(const Vector3D& position, const ObjectType type, Component* component)
    {
        objects.push_back(std::make_unique<Object>(true));
        objects.back()->SetObjectType(type);
        objects.back()->SetPosition(position);
        objects.back()->SetGameComponent(component);
    }

    RobotSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
    StationaryRobot* robot = nullptr;
    std::vector<StandInPlayer*> players;
};

// A living target in range stays; otherwise the nearest player in range, or, when the draw falls below the chance of
// a random pick, the player-list entry a second draw names among those in range (the top draw names the last).
TEST_F(GunneryTargetTest, TheTargetStaysOrTheNearestOrARandomOneInRangeIsPicked)
{
    PlayerCharacter* const far = players[0];
    PlayerCharacter* const near = players[1];
    struct Case {
        float chance;
        std::uint32_t firstDraw;
        std::uint32_t secondDraw;
        PlayerCharacter* current;
        PlayerCharacter* expected;
    };
    const Case cases[] = {
        {0.0f, 0u, 0x7FFFu, nullptr, near},        // no random pick: the nearest
        {0.5f, 0x7FFFu, 0u, nullptr, near},         // the draw is not below the chance
        {1.0f, 0u, 0u, nullptr, far},               // the first in list order
        {1.0f, 0u, 0x7FFFu, nullptr, near},         // the top draw: the last of the two in range
        {1.0f, 0u, 0u, near, near},                 // the current target stays
        {1.0f, 0u, 0u, players[2], far},            // beyond the radius: a new pick
    };
    for (const Case& c : cases) {
        GlobalRandom::Seed(SeedForNextDraw(c.firstDraw));
        if (c.secondDraw != 0u)
            GlobalRandom::Seed(SeedForNextDraw(c.secondDraw, 1));
        EXPECT_EQ(RobotGunnery::ChooseAggroTarget(*robot, c.current, c.chance), c.expected) << c.chance;
    }
    GlobalRandom::Seed(SeedForNextDraw(0x7FFFu, 1));
    GlobalRandom::Rand();
    EXPECT_EQ(GlobalRandom::Rand(), 0x7FFF) << "the second draw is the top";
    near->SetHealth(0.0f);
    near->Died();
    GlobalRandom::Seed(SeedForNextDraw(0u));
    EXPECT_EQ(RobotGunnery::ChooseAggroTarget(*robot, near, 0.0f), far) << "a dead target is dropped";
}

// Angles between two points run from +x toward +z in [0, 2 pi); two equal points read as level toward -x.
TEST(RobotGunneryTest, AngleBetweenPointsCoversTheCircle)
{
    struct Case {
        Vector3D to;
        float expected;
    };
    const Case cases[] = {
        {Vector3D(100.0f, 0.0f, 0.0f), 0.0f},
        {Vector3D(0.0f, 0.0f, 100.0f), GunneryHalfPi},
        {Vector3D(-100.0f, 0.0f, 0.0f), Pi},
        {Vector3D(0.0f, 0.0f, -100.0f), 1.5f * Pi},
        {Vector3D(100.0f, 0.0f, 100.0f), 0.25f * Pi},
        {Vector3D(0.0f, 0.0f, 0.0f), Pi},
    };
    for (const Case& c : cases) {
        const float angle = RobotGunnery::AngleBetween(Vector3D(), c.to);
        EXPECT_NEAR(angle, c.expected, 1.0e-5f) << c.to.x << " " << c.to.z;
    }
    const float justBelow = RobotGunnery::AngleBetween(Vector3D(), Vector3D(100.0f, 0.0f, -1.0e-4f));
    EXPECT_LT(justBelow, GunneryTwoPi);
    EXPECT_GE(justBelow, 0.0f);
}

// Step patterns aim at the next point and fire each point once as the volley's clock passes it; continuous ones
// sweep between points and fire every update inside the span.
TEST(RobotGunneryTest, PatternsAimAndFireByTheVolleysClock)
{
    RobotFiringSettings pattern;
    for (const auto& [angle, time] : {std::pair{0.1f, 0.2f}, std::pair{0.2f, 0.4f}, std::pair{0.3f, 0.6f}}) {
        RobotFiringSettings::Point point;
        point.angle = angle;
        point.time = time;
        pattern.points.PushBack(point);
    }
    struct AngleCase {
        bool continuous;
        float t;
        float expected;
    };
    const AngleCase angles[] = {
        {false, 0.0f, 0.1f}, {false, 0.2f, 0.2f}, {false, 0.5f, 0.3f}, {false, 0.6f, 0.3f}, {false, 9.0f, 0.3f},
        {true, 0.1f, 0.1f},  {true, 0.3f, 0.15f}, {true, 0.6f, 0.3f},  {true, 0.7f, 0.3f},
    };
    for (const AngleCase& c : angles) {
        pattern.continuousFire = c.continuous;
        EXPECT_NEAR(RobotGunnery::GetPatternAngle(pattern, c.t), c.expected, 1.0e-6f) << c.continuous << " " << c.t;
    }
    struct ShotCase {
        bool continuous;
        float previous;
        float t;
        std::vector<float> shots;
    };
    const ShotCase shots[] = {
        {false, 0.0f, 0.1f, {}},
        {false, 0.1f, 0.45f, {0.1f, 0.2f}},
        {false, 0.2f, 0.4f, {0.2f}},
        {false, 0.6f, 0.9f, {}},
        {true, 0.25f, 0.3f, {0.15f}},
        {true, 0.0f, 0.1f, {}},
        {true, 0.6f, 0.7f, {}},
    };
    for (const ShotCase& c : shots) {
        pattern.continuousFire = c.continuous;
        Vector<float, MemoryBudgets::Game> fired;
        RobotGunnery::CollectPatternShots(pattern, c.previous, c.t, fired);
        ASSERT_EQ(fired.GetSize(), c.shots.size()) << c.continuous << " " << c.t;
        for (std::uint32_t i = 0; i < fired.GetSize(); ++i)
            EXPECT_NEAR(fired[i], c.shots[i], 1.0e-6f);
    }
    EXPECT_TRUE(RobotGunnery::IsPatternRunning(pattern, 0.59f));
    EXPECT_FALSE(RobotGunnery::IsPatternRunning(pattern, 0.6f));
    EXPECT_EQ(RobotGunnery::GetPatternAngle(RobotFiringSettings(), 0.3f), 0.0f);
}

// Every gunner's record gives its kick in degrees, a negative cap never limiting, and the overheat damage as a
// percentage of the robot's maximum health a second.
TEST(RobotGunneryTest, RecordsGiveKickInDegreesAndOverheatDamageAsAShareOfHealth)
{
    struct Record {
        float perShotKickBack;
        float perShotKickBackCap;
        float overheatCap;
        float overheatDelta;
        float cooldownRate;
        float overheatDamagePerSec;
    };
    const Record record{10.0f, -1.0f, 5.0f, 2.0f, 1.0f, 4.0f};
    RobotGunnery::Kick kick;
    RobotGunnery::ReadKick(record, kick);
    RobotGunnery::Heat heat;
    RobotGunnery::ReadHeat(record, 250.0f, heat);
    EXPECT_NEAR(kick.perShot, 10.0f * Pi / 180.0f, 1.0e-6f);
    kick.BeginVolley();
    for (int round = 0; round < 40; ++round)
        kick.Next();
    EXPECT_NEAR(kick.total, 40.0f * 10.0f * Pi / 180.0f, 1.0e-4f) << "a negative cap never limits";
    RobotGunnery::ReadKick(Record{10.0f, 15.0f, 0.0f, 0.0f, 0.0f, 0.0f}, kick);
    kick.BeginVolley();
    EXPECT_NEAR(kick.Next() + kick.Next(), 15.0f * Pi / 180.0f, 1.0e-6f);
    EXPECT_EQ(heat.cap, 5.0f);
    EXPECT_EQ(heat.heatPerSecond, 2.0f);
    EXPECT_EQ(heat.coolingPerSecond, 1.0f);
    EXPECT_FLOAT_EQ(heat.damagePerSecond, 10.0f);
}

// A volley of several guns runs on one clock: a gun without a pattern pulls its trigger until the fire time, a
// patterned gun fires each point the clock passed once (as a step even when the pattern is continuous), a gun the
// behaviour holds back sits out, and the volley runs while any gun has shots ahead.
TEST(RobotGunneryTest, SeveralGunsFireTheirVolleyByOneClock)
{
    RobotFiringSettings patterns[3];
    for (const auto& [angle, time] : {std::pair{0.1f, 0.2f}, std::pair{0.2f, 0.4f}, std::pair{0.3f, 0.6f}}) {
        RobotFiringSettings::Point point;
        point.angle = angle;
        point.time = time;
        patterns[1].points.PushBack(point);
        patterns[2].points.PushBack(point);
    }
    patterns[1].continuousFire = true;
    struct Shot {
        std::uint32_t gun;
        float angle;
        bool patternShot;
    };
    struct Case {
        float previous;
        float t;
        float fireTime;
        std::vector<Shot> shots;
        bool running;
    };
    const Case cases[] = {
        {0.0f, 0.1f, 0.5f, {{0, 0.0f, false}}, true},
        {0.1f, 0.45f, 0.5f, {{0, 0.0f, false}, {1, 0.1f, true}, {1, 0.2f, true}}, true},
        {0.45f, 0.5f, 0.5f, {{0, 0.0f, false}}, true},                  // the fire time itself still fires
        {0.5f, 0.55f, 0.5f, {}, true},                                  // the pattern has a point ahead
        {0.55f, 0.6f, 0.5f, {{1, 0.3f, true}}, false},                   // the last point ends the volley
        {0.6f, 0.9f, 0.5f, {}, false},
        {0.0f, 0.0f, 0.0f, {{0, 0.0f, false}}, true},                   // a fire time of 0 pulls once
    };
    for (const Case& c : cases) {
        std::vector<Shot> fired;
        const bool running = RobotGunnery::StepVolley(
            3, patterns, c.previous, c.t, c.fireTime, [](const std::uint32_t gun) { return gun != 2; },
            [&fired](const std::uint32_t gun, const float angle, const bool patternShot) {
                fired.push_back({gun, angle, patternShot});
            });
        EXPECT_EQ(running, c.running) << c.previous << " " << c.t;
        ASSERT_EQ(fired.size(), c.shots.size()) << c.previous << " " << c.t;
        for (std::size_t i = 0; i < fired.size(); ++i) {
            EXPECT_EQ(fired[i].gun, c.shots[i].gun);
            EXPECT_NEAR(fired[i].angle, c.shots[i].angle, 1.0e-6f);
            EXPECT_EQ(fired[i].patternShot, c.shots[i].patternShot);
        }
    }
}

// Aiming, spin-up and spin-down end once their timer reaches the phase's time (a time of 0 ends at the first
// update); a pattern's aim is its next point's angle, else the behaviour's own fallback.
TEST(RobotGunneryTest, VolleyPhasesEndAtTheirTimeAndPatternsAimAhead)
{
    struct PhaseCase {
        float duration;
        std::vector<float> steps;
        std::vector<bool> ended;
    };
    const PhaseCase phases[] = {
        {0.5f, {0.25f, 0.2f, 0.05f, 0.1f}, {false, false, true, true}},
        {0.0f, {0.0f}, {true}},
        {1.0f, {2.0f}, {true}},
    };
    for (const PhaseCase& c : phases) {
        float timer = 0.0f;
        float sum = 0.0f;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            sum += c.steps[i];
            EXPECT_EQ(RobotGunnery::AdvancePhase(timer, c.duration, c.steps[i]), c.ended[i]) << c.duration << " " << i;
            EXPECT_FLOAT_EQ(timer, sum);
        }
    }
    RobotFiringSettings pattern;
    EXPECT_EQ(RobotGunnery::NextPointAngle(pattern, 0.0f, 7.0f), 7.0f);
    for (const auto& [angle, time] : {std::pair{0.1f, 0.2f}, std::pair{0.2f, 0.4f}}) {
        RobotFiringSettings::Point point;
        point.angle = angle;
        point.time = time;
        pattern.points.PushBack(point);
    }
    EXPECT_EQ(RobotGunnery::NextPointAngle(pattern, 0.0f, 7.0f), 0.1f);
    EXPECT_EQ(RobotGunnery::NextPointAngle(pattern, 0.2f, 7.0f), 0.2f);
    EXPECT_EQ(RobotGunnery::NextPointAngle(pattern, 0.4f, 7.0f), 7.0f);
}

// The aim control value moves toward 0.5 + 0.5 sin(angle) (mirrored: 1 minus that) by at most speed / pi * dt; a
// value within the tolerance counts as settled; an angle or speed that is no number leaves the value.
TEST(RobotGunneryTest, AimValueSteersWithinItsSpeed)
{
    const float nan = std::nanf("");
    struct Case {
        float value;
        float angle;
        bool mirror;
        float speed;
        float dt;
        float expected;
        bool settled;
    };
    const Case cases[] = {
        {0.5f, GunneryHalfPi, false, Pi, 0.1f, 0.6f, false},
        {0.5f, GunneryHalfPi, false, Pi, 1.0f, 1.0f, false},
        {0.5f, GunneryHalfPi, true, Pi, 1.0f, 0.0f, false},
        {0.995f, GunneryHalfPi, false, Pi, 0.1f, 1.0f, true},
        {0.5f, Pi, false, 0.0f, 1.0f, 0.5f, true},
        {0.3f, -GunneryHalfPi, false, Pi, 0.1f, 0.2f, false},
        {0.4f, nan, false, Pi, 0.1f, 0.4f, false},
        {0.4f, 0.0f, false, std::numeric_limits<float>::infinity(), 0.1f, 0.4f, false},
    };
    for (const Case& c : cases) {
        float value = c.value;
        EXPECT_EQ(RobotGunnery::SteerAimValue(value, c.angle, c.mirror, c.speed, c.dt, 0.01f), c.settled)
            << c.value << " " << c.angle;
        EXPECT_NEAR(value, c.expected, 1.0e-5f) << c.value << " " << c.angle;
    }
}

// A gun aims at its target from its muzzle and snaps to its allowed angles; without a target it points level
// toward -x. The barrel sound flag follows the barrel: on when it moves, off once it settles.
TEST_F(GunneryTargetTest, GunsAimAtTheirTargetAndTheBarrelSoundFollowsTheBarrel)
{
    Vector<float, MemoryBudgets::Game> allowed;
    EXPECT_NEAR(RobotGunnery::AimAtTarget(Vector3D(), players[0], allowed), 0.0f, 1.0e-6f);
    EXPECT_NEAR(RobotGunnery::AimAtTarget(Vector3D(600.0f, 0.0f, 0.0f), players[0], allowed), Pi, 1.0e-5f);
    EXPECT_NEAR(RobotGunnery::AimAtTarget(Vector3D(500.0f, 0.0f, -100.0f), players[0], allowed), GunneryHalfPi,
                1.0e-5f);
    allowed.PushBack(1.0f);
    allowed.PushBack(3.0f);
    EXPECT_NEAR(RobotGunnery::AimAtTarget(Vector3D(), players[0], allowed), 1.0f, 1.0e-6f);
    EXPECT_NEAR(RobotGunnery::AimAtTarget(Vector3D(), nullptr, allowed), Pi, 1.0e-6f);

    SoundEvent sound;
    bool playing = false;
    for (const auto& [settled, expected] :
         {std::pair{true, false}, std::pair{false, true}, std::pair{false, true}, std::pair{true, false}}) {
        RobotGunnery::UpdateBarrelSound(settled, playing, sound, *robot);
        EXPECT_EQ(playing, expected);
    }
}

} // namespace
} // namespace Kestrum::Test
