#include "core/events/GameEventManager.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/progress/MissionKey.h"
#include "game/level/OilPool.h"
#include "game/robots/StationaryRobot.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Fatboy = RobotBehaviorFatboy;

// A fatboy on a stationary robot at x 1000 z 100, outside any scene and offline, so this machine decides; its pools
// come from the level above. No physics scene: the zones keep the robot's z.
class FatboyOilTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        services.level = &level;
        GameServices::Set(&services);
        settings.SetName(String("Fatboy"));
        settings.useGravity = false;
        settings.fatboy.numAttackZones = 4;
        settings.fatboy.attackZoneWidth = 800.0f;
        settings.fatboy.minOilVomitHeadAngle = 0.5f;
        settings.fatboy.maxOilVomitHeadAngle = 2.5f;
    }
    void TearDown() override
    {
        object.reset();
        level.m_pools.clear();
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    Fatboy& AddFatboy()
    {
        object = std::make_unique<Object>(true);
        object->SetObjectType(ObjectType_Robot);
        object->SetName(String("FatboyUnderTest"));
        object->SetPosition(Vector3D(1000.0f, 0.0f, 100.0f));
        robot = new (MemoryBudgets::Game) StationaryRobot();
        object->SetGameComponent(robot);
        robot->SetSettings(&settings);
        robot->SetMaxHealth(1000.0f);
        robot->SetHealth(1000.0f);
        fatboy = new (MemoryBudgets::Game) Fatboy(*robot);
        robot->SetBehavior(fatboy);
        return *fatboy;
    }
    // Zones, pools and their placing, as the fatboy's first update and the next tick do them.
    Fatboy& AddFatboyWithPools()
    {
        Fatboy& added = AddFatboy();
        added.SetUpAttackZones();
        added.TickOilPools(0.0f);
        return added;
    }
    OilPool& Pool(const std::uint32_t index) const
    {
        OilPool* const pool = fatboy->GetOilPoolComponent(index);
        EXPECT_NE(pool, nullptr) << "pool " << index;
        return *pool;
    }
    // The level's pools tick with their objects; these are in no scene.
    void TickPools(const float seconds)
    {
        for (const auto& pool : level.m_pools) {
            if (auto* const component = pool ? dynamic_cast<OilPool*>(pool->GetGameComponent()) : nullptr)
                component->Tick(seconds);
        }
    }
    // The pools' states as a text: "o" oiled, "b" burning, "-" spent, "x" missing.
    std::string States() const
    {
        std::string text;
        for (std::uint32_t index = 0; index < robot->GetOilPoolCount(); ++index) {
            const OilPool* const pool = fatboy->GetOilPoolComponent(index);
            text += !pool ? 'x' : pool->GetState() == OilPool::Oil ? 'o' : pool->GetState() == OilPool::Burning ? 'b' : '-';
        }
        return text;
    }
    std::string Marks() const
    {
        std::string text;
        for (std::uint32_t index = 0; index < robot->GetOilPoolCount(); ++index) {
            const OilPool* const pool = fatboy->GetOilPoolComponent(index);
            text += !pool ? 'x' : fatboy->IsSafeZone(index) ? 'S' : pool->IsAtSafeEdge() ? 'n' : '.';
        }
        return text;
    }

    // A play plane at y 30.
    OilPoolLevel level{30.0f};
    GameServices services;
    RobotSettings settings;
    std::unique_ptr<Object> object;
    StationaryRobot* robot = nullptr;
    Fatboy* fatboy = nullptr;
};

// The zones are N points 2W/N apart centred on the fatboy, on the play plane; the host drops a pool on each, and the
// next tick places pool i at zone i, W/N wide when the kind scales its pools.
TEST_F(FatboyOilTest, ZonesAreSpacedAboutTheFatboyAndEachGetsAPlacedPool)
{
    const struct {
        std::uint32_t zones;
        float width;
        std::vector<float> offsets;
    } cases[] = {
        {5, 10.0f, {-8.0f, -4.0f, 0.0f, 4.0f, 8.0f}},
        {4, 10.0f, {-7.5f, -2.5f, 2.5f, 7.5f}},
        {1, 10.0f, {0.0f}},
        {2, 800.0f, {-400.0f, 400.0f}},
    };
    for (const auto& c : cases) {
        Vector<Vector3D, MemoryBudgets::Game> zones;
        Fatboy::ComputeAttackZones(nullptr, Vector3D(100.0f, 0.0f, 50.0f), 30.0f, c.zones, c.width, zones);
        ASSERT_EQ(zones.GetSize(), c.offsets.size()) << c.zones << " zones";
        for (std::uint32_t zone = 0; zone < zones.GetSize(); ++zone) {
            EXPECT_FLOAT_EQ(zones[zone].x, 100.0f + c.offsets[zone]) << c.zones << " zones, zone " << zone;
            EXPECT_FLOAT_EQ(zones[zone].y, 30.0f);
            EXPECT_FLOAT_EQ(zones[zone].z, 50.0f) << "no scene: the robot's height";
        }
    }

    settings.fatboy.scaleOilExtentsForAttackZone = true;
    Fatboy& added = AddFatboy();
    added.SetUpAttackZones();
    ASSERT_EQ(robot->GetOilPoolCount(), 4u);
    EXPECT_FALSE(added.AreOilPoolsPlaced()) << "placed by the next tick";
    added.SetUpAttackZones();
    EXPECT_EQ(robot->GetOilPoolCount(), 4u) << "a second set-up drops no more pools";
    added.TickOilPools(0.1f);
    ASSERT_TRUE(added.AreOilPoolsPlaced());
    const float xs[] = {400.0f, 800.0f, 1200.0f, 1600.0f};
    for (std::uint32_t index = 0; index < 4; ++index) {
        const Vector3D at = Pool(index).GetOwner()->GetPosition();
        EXPECT_FLOAT_EQ(at.x, xs[index]);
        EXPECT_FLOAT_EQ(at.y, 30.0f) << "the level's play plane";
        EXPECT_FLOAT_EQ(Pool(index).GetFireExtents().x, 200.0f) << "the zone's share of the width";
        EXPECT_TRUE(Pool(index).HasRobotFlag());
        EXPECT_EQ(Pool(index).GetState(), OilPool::Gone);
    }
    EXPECT_TRUE(added.AreAllOilPoolsSpent());
}

// One attack for every safe zone of N = 1, 2, 4 and 5: the marks, the pools the pause oils (all but the safe one)
// and the pools ignition lights (the ends of the oiled stretch, or from the middle when an end is spent). With two
// zones and the safe zone 1 the middle pool is the spent safe pool: the fire starts at the oiled pool 0 instead.
TEST_F(FatboyOilTest, EachSafeZoneOilsTheOthersAndIgnitesTheOiledStretch)
{
    const struct {
        std::uint32_t zones;
        std::int32_t safe;
        const char* marks;
        const char* filled;
        const char* ignited;
    } cases[] = {
        {1, 0, "S", "-", "-"},
        {2, 0, "Sn", "-o", "-b"},
        {2, 1, "nS", "o-", "b-"},
        {4, 0, "Sn..", "-ooo", "-obo"},
        {4, 1, "nSn.", "o-oo", "b-ob"},
        {4, 3, "..nS", "ooo-", "oob-"},
        {5, 0, "Sn...", "-oooo", "-oboo"},
        {5, 2, ".nSn.", "oo-oo", "bo-ob"},
        {5, 4, "...nS", "oooo-", "oobo-"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.zones << " zones, safe " << c.safe);
        settings.fatboy.numAttackZones = c.zones;
        level.m_pools.clear();
        Fatboy& added = AddFatboyWithPools();
        ASSERT_TRUE(added.AreOilPoolsPlaced());
        added.ApplyOilAttackPattern(c.safe);
        EXPECT_EQ(Marks(), c.marks);
        added.FillOilPools();
        EXPECT_EQ(States(), c.filled);
        added.IgniteOilPools();
        EXPECT_EQ(States(), c.ignited);
        added.IgniteOilPools();
        EXPECT_EQ(States(), c.ignited) << "once a pool burns, ignition waits";
    }
}

// The pure choice of the pools to ignite, over states the pools could hold.
TEST(FatboyOilIgnitionTest, TheFireStartsAtTheOiledEndsOrNearestTheMiddle)
{
    const struct {
        std::vector<std::int32_t> states;
        std::uint32_t found, first, second;
    } cases[] = {
        {{OilPool::Gone, OilPool::Oil}, 1, 1, 0},
        {{OilPool::Oil, OilPool::Gone}, 1, 0, 0},
        {{OilPool::Gone, OilPool::Gone, OilPool::Gone}, 0, 0, 0},
        {{OilPool::Oil}, 2, 0, 0},
        {{OilPool::Gone, OilPool::Oil, OilPool::Gone, OilPool::Gone, OilPool::Gone}, 1, 1, 0},
        {{OilPool::Oil, OilPool::Gone, OilPool::Oil}, 2, 0, 2},
    };
    for (const auto& c : cases) {
        std::uint32_t first = 0;
        std::uint32_t second = 0;
        const auto count = static_cast<std::uint32_t>(c.states.size());
        EXPECT_EQ(Fatboy::ChoosePoolsToIgnite(c.states.data(), count, first, second), c.found) << count << " pools";
        if (c.found > 0) {
            EXPECT_EQ(first, c.first) << count << " pools";
        }
        if (c.found > 1) {
            EXPECT_EQ(second, c.second) << count << " pools";
        }
    }
}

// "CycleFireAttacks" walks the safe zone 0, 1, ..., N - 1, 0; the random choice never repeats a zone while N is
// above 1 (so two zones alternate), and an equal draw moves to the zone before or after it by the second draw.
TEST_F(FatboyOilTest, TheSafeZoneCyclesOrIsDrawnWithoutRepeats)
{
    settings.fatboy.cycleFireAttacks = true;
    Fatboy& added = AddFatboyWithPools();
    EXPECT_EQ(added.GetOilAttackPatternIndex(), -1);
    std::vector<std::int32_t> cycled;
    for (int attack = 0; attack < 9; ++attack) {
        added.ChooseNextOilAttackPattern();
        cycled.push_back(added.GetOilAttackPatternIndex());
    }
    EXPECT_EQ(cycled, (std::vector<std::int32_t>{0, 1, 2, 3, 0, 1, 2, 3, 0}));

    GlobalRandom::Seed(7);
    for (const std::uint32_t zones : {1u, 2u, 4u, 5u}) {
        std::int32_t previous = -1;
        std::vector<int> seen(zones, 0);
        for (int attack = 0; attack < 200; ++attack) {
            const std::int32_t chosen = Fatboy::ChooseOilAttackPattern(previous, zones, false);
            ASSERT_GE(chosen, 0);
            ASSERT_LT(chosen, static_cast<std::int32_t>(zones));
            if (zones > 1) {
                ASSERT_NE(chosen, previous) << zones << " zones, attack " << attack;
            }
            if (zones == 2 && previous >= 0) {
                ASSERT_EQ(chosen, 1 - previous);
            }
            ++seen[chosen];
            previous = chosen;
        }
        for (std::uint32_t zone = 0; zone < zones; ++zone)
            EXPECT_GT(seen[zone], 0) << zones << " zones: zone " << zone << " never chosen";
    }
    EXPECT_EQ(Fatboy::ChooseOilAttackPattern(-1, 0, false), -1) << "no zones";
    EXPECT_EQ(Fatboy::ChooseOilAttackPattern(3, 0, true), -1) << "no zones";

    // The equal-draw rule against the generator itself: a second draw below one half takes the zone before.
    int before = 0;
    int after = 0;
    for (std::uint32_t seed = 1; seed < 400; ++seed) {
        GlobalRandom::Seed(seed);
        const std::int32_t draw = GlobalRandom::Rand() % 5;
        const bool takesBefore = GlobalRandom::UniformRandomFloat32() < 0.5f;
        GlobalRandom::Seed(seed);
        const std::int32_t chosen = Fatboy::ChooseRandomOilAttackPattern(draw, 5);
        EXPECT_EQ(chosen, takesBefore ? (draw + 4) % 5 : (draw + 1) % 5) << "seed " << seed << ", draw " << draw;
        ++(takesBefore ? before : after);
        GlobalRandom::Seed(seed);
        EXPECT_EQ(Fatboy::ChooseRandomOilAttackPattern((draw + 1) % 5, 5), draw) << "a different draw is taken";
    }
    EXPECT_GT(before, 0);
    EXPECT_GT(after, 0);
}

// The head's spray direction maps onto the zones between the two angles; below the minimum is zone 0, at or past
// the maximum zone N - 1. A maximum not above the minimum maps everything to zone 0 (no division by zero).
TEST(FatboyOilHeadAngleTest, AnglesMapOntoZonesAndClampAtTheLimits)
{
    constexpr float Nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float Inf = std::numeric_limits<float>::infinity();
    const struct {
        float angle, minimum, maximum;
        std::uint32_t zones, zone;
    } cases[] = {
        {0.0f, 0.5f, 2.5f, 4, 0},   {0.5f, 0.5f, 2.5f, 4, 0},  {0.99f, 0.5f, 2.5f, 4, 0}, {1.01f, 0.5f, 2.5f, 4, 1},
        {1.6f, 0.5f, 2.5f, 4, 2},   {2.49f, 0.5f, 2.5f, 4, 3}, {2.5f, 0.5f, 2.5f, 4, 3},  {3.1f, 0.5f, 2.5f, 4, 3},
        {-7.0f, 0.5f, 2.5f, 4, 0},  {Nan, 0.5f, 2.5f, 4, 0},   {Inf, 0.5f, 2.5f, 4, 3},   {1.0f, 0.5f, 2.5f, 1, 0},
        {2.0f, 0.0f, Pi, 5, 3},     {1.0f, 1.0f, 1.0f, 4, 0},  {3.0f, 2.5f, 0.5f, 4, 0},  {1.0f, 0.5f, Nan, 4, 0},
        {1.0f, 0.5f, 2.5f, 0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Fatboy::GetZoneForHeadAngle(c.angle, c.minimum, c.maximum, c.zones), c.zone)
            << "angle " << c.angle << " in " << c.minimum << " .. " << c.maximum << " over " << c.zones;

    const struct {
        Vector3D direction;
        float angle;
    } directions[] = {
        {{-1.0f, 0.0f, 0.0f}, 0.0f},        {{0.0f, 1.0f, 0.0f}, 0.5f * Pi}, {{1.0f, 0.0f, 0.0f}, Pi},
        {{-1.0f, 0.0f, -5.0f}, 0.0f},       {{0.0f, 0.0f, -1.0f}, 0.5f * Pi}, {{-1.0f, -1.0f, 0.0f}, 0.25f * Pi},
        {{0.0f, 0.0f, 0.0f}, 0.5f * Pi},
    };
    for (const auto& d : directions) {
        const float angle = Fatboy::GetHeadAngleOfDirection(d.direction);
        EXPECT_TRUE(std::isfinite(angle));
        EXPECT_NEAR(angle, d.angle, 1.0e-5f) << d.direction.x << ", " << d.direction.y << ", " << d.direction.z;
    }
}

// Every existing pool spent makes the attack ready; a missing pool counts as spent. Pools placed burn, light their
// oiled neighbours after the spread delay and burn out; clearing spends every pool.
TEST_F(FatboyOilTest, MissingPoolsCountAsSpentAndBurningPoolsSpreadAndBurnOut)
{
    Fatboy& added = AddFatboyWithPools();
    added.ApplyOilAttackPattern(3);
    added.FillOilPools();
    EXPECT_EQ(States(), "ooo-");
    EXPECT_FALSE(added.AreAllOilPoolsSpent());
    level.m_pools[0].reset();
    level.m_pools[1].reset();
    level.m_pools[2].reset();
    EXPECT_EQ(States(), "xxx-");
    EXPECT_TRUE(added.AreAllOilPoolsSpent()) << "the missing pools";
    added.IgniteOilPools();
    added.TickOilPools(1.0f);
    TickPools(1.0f);
    EXPECT_EQ(States(), "xxx-") << "nothing to ignite or tick";

    level.m_pools.clear();
    Fatboy& again = AddFatboyWithPools();
    again.ApplyOilAttackPattern(0);
    again.FillOilPools();
    again.IgniteOilPools();
    EXPECT_EQ(States(), "-obo");
    TickPools(0.25f);
    EXPECT_EQ(States(), "-obo");
    TickPools(0.25f);
    EXPECT_EQ(States(), "-bbb") << "the fire spreads to the oiled neighbours after \"OilFireIgniteNeighborDelay\"";
    EXPECT_FALSE(again.AreAllOilPoolsSpent());
    for (int step = 0; step < 100 && !again.AreAllOilPoolsSpent(); ++step)
        TickPools(0.125f);
    EXPECT_EQ(States(), "----");
    EXPECT_TRUE(again.AreAllOilPoolsSpent());

    again.ApplyOilAttackPattern(1);
    again.FillOilPools();
    EXPECT_EQ(States(), "o-oo");
    again.ClearOilPools();
    EXPECT_EQ(States(), "----");
}

// The spray points at the zone of its head angle (here 0.5 .. 2.5 over four zones) and oils that pool unless it is
// the safe one. In VomitOil the spray waits out "OilVomitPoolActivationDelay"; without the fire bones it oils nothing.
TEST_F(FatboyOilTest, TheSprayOilsThePooledZoneItPointsAtButNotTheSafeOne)
{
    settings.fatboy.oilVomitPoolActivationDelay = 0.25f;
    Fatboy& added = AddFatboyWithPools();
    added.ApplyOilAttackPattern(1);
    const Vector3D mouth(1000.0f, 30.0f, 300.0f);
    const struct {
        Vector3D direction;
        std::int32_t zone;
        const char* states;
    } sprays[] = {
        {{-1.0f, 0.0f, -1.0f}, 0, "o---"},                       // angle 0: below the minimum
        {{-std::cos(1.2f), std::sin(1.2f), -2.0f}, 1, "o---"},   // zone 1 is safe
        {{-std::cos(1.8f), std::sin(1.8f), -2.0f}, 2, "o-o-"},
        {{1.0f, 0.0f, -0.5f}, 3, "o-oo"},                        // angle pi: past the maximum
    };
    for (const auto& spray : sprays) {
        added.SprayOilFrom(mouth, spray.direction);
        EXPECT_EQ(added.GetSprayedZone(), spray.zone);
        EXPECT_EQ(States(), spray.states) << "zone " << spray.zone;
    }

    added.ClearOilPools();
    fatboy->RobotBehavior::SetState(Fatboy::VomitOil);
    added.EnterOilState(Fatboy::VomitOil);
    EXPECT_FLOAT_EQ(added.GetSprayDelay(), 0.25f);
    EXPECT_EQ(added.GetSprayedZone(), -1);
    for (int step = 0; step < 4; ++step)
        added.UpdateOilSpray(0.125f);
    EXPECT_LE(added.GetSprayDelay(), 0.0f);
    EXPECT_EQ(States(), "----") << "no fire bones: no spray";
    EXPECT_EQ(added.GetSprayedZone(), -1);
}

// "NumAttackZones" 0: reported once at the first update; no zones, no pools, no safe zone, and every pool counts as
// spent, so the Fire phase passes. A head-angle maximum not above the minimum is reported too.
TEST_F(FatboyOilTest, NoZonesSkipsTheOilAttackAndBadHeadAnglesAreReported)
{
    settings.fatboy.numAttackZones = 0;
    settings.fatboy.maxOilVomitHeadAngle = 0.5f;
    Fatboy& added = AddFatboy();
    testing::internal::CaptureStderr();
    added.SetUpAttackZones();
    added.SetUpAttackZones();
    added.TickOilPools(0.1f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(added.HasOilAttack());
    EXPECT_TRUE(added.GetAttackZones().IsEmpty());
    EXPECT_EQ(robot->GetOilPoolCount(), 0u);
    EXPECT_FALSE(added.AreOilPoolsPlaced());
    EXPECT_TRUE(added.AreAllOilPoolsSpent());
    added.ChooseNextOilAttackPattern();
    EXPECT_EQ(added.GetOilAttackPatternIndex(), -1);
    added.EnterOilState(Fatboy::VomitOil);
    added.EnterOilState(Fatboy::PostVomitOilPause);
    added.EnterOilState(Fatboy::IgniteOil);
    added.IgniteOilPools();
    const std::string noZones = "\"FatboyUnderTest\" has no oil attack: \"NumAttackZones\" is below 1";
    const std::size_t first = log.find(noZones);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_EQ(log.find(noZones, first + 1), std::string::npos) << "reported once";
    EXPECT_NE(log.find("\"MaxOilVomitHeadAngle\" 0.5 is not above \"MinOilVomitHeadAngle\" 0.5"), std::string::npos)
        << log;
}

// A client checks the replicated safe zone before it uses it: only 0 .. N - 1 passes; marking with any other value
// marks no pool safe and leaves none oiled.
TEST_F(FatboyOilTest, OnlySafeZonesInsideTheZonesAreValid)
{
    Fatboy& added = AddFatboyWithPools();
    std::mt19937 random(52);
    std::uniform_int_distribution<std::int32_t> any(std::numeric_limits<std::int32_t>::min(),
                                                    std::numeric_limits<std::int32_t>::max());
    for (int draw = 0; draw < 2000; ++draw) {
        const std::int32_t index = draw < 8 ? draw - 3 : any(random);
        const bool inside = index >= 0 && index < 4;
        ASSERT_EQ(added.IsValidOilPatternIndex(index), inside) << index;
        added.ApplyOilAttackPattern(index);
        std::uint32_t safe = 0;
        for (std::uint32_t pool = 0; pool < 4; ++pool)
            safe += added.IsSafeZone(pool) ? 1 : 0;
        ASSERT_EQ(safe, inside ? 1u : 0u) << index;
    }
    settings.fatboy.numAttackZones = 0;
    EXPECT_FALSE(added.IsValidOilPatternIndex(0)) << "no zones, no valid index";
}

// Rays straight down from the zones find the floor of the static geometry (group 1) within 2000 units; a floor of
// another group, or one further down, leaves the robot's height.
class FatboyOilZoneRayTest : public PhysicsWorldFixture {};

TEST_F(FatboyOilZoneRayTest, ZonesDropOntoTheFloorBelowThem)
{
    // A raised floor under x -100 .. 150 (top z 40), a lower one under x 160 .. 250 (top z -20), a box of group 0
    // under x 260 .. 340 and a floor too far down under x 360 .. 440.
    StaticBox(Vector3D(25.0f, 0.0f, 30.0f), Vector3D(125.0f, 500.0f, 10.0f), ObjectHandle(), 1);
    StaticBox(Vector3D(205.0f, 0.0f, -30.0f), Vector3D(45.0f, 500.0f, 10.0f), ObjectHandle(), 1);
    StaticBox(Vector3D(300.0f, 0.0f, 0.0f), Vector3D(40.0f, 500.0f, 10.0f), ObjectHandle(), 0);
    StaticBox(Vector3D(400.0f, 0.0f, -2500.0f), Vector3D(40.0f, 500.0f, 10.0f), ObjectHandle(), 1);
    Frame();
    Vector<Vector3D, MemoryBudgets::Game> zones;
    // N = 5, W = 250: x 0, 100, 200 ... centred on 200: zones at 0, 100, 200, 300, 400.
    RobotBehaviorFatboy::ComputeAttackZones(scene, Vector3D(200.0f, 0.0f, 100.0f), 0.0f, 5, 250.0f, zones);
    ASSERT_EQ(zones.GetSize(), 5u);
    const float heights[] = {40.0f, 40.0f, -20.0f, 100.0f, 100.0f};
    const float xs[] = {0.0f, 100.0f, 200.0f, 300.0f, 400.0f};
    for (std::uint32_t zone = 0; zone < 5; ++zone) {
        EXPECT_NEAR(zones[zone].x, xs[zone], 1.0e-3f) << zone;
        EXPECT_NEAR(zones[zone].z, heights[zone], 0.01f) << zone;
    }
}

} // namespace
} // namespace Kestrum::Test
