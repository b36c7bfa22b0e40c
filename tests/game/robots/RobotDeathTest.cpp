/*
 * Checks the rules of a robot's death on bare objects, without running the game: which nuts an
 * amount and a seed give, how a drop is packed into one word, which death modes exclude each
 * other, how oil pools are linked and which network ids are accepted. A nut plan follows from its
 * amount, seed, origin and the nut table, which is what lets two machines build the same drop. The
 * nut table and the next seed are shared by all robots, so the fixture puts both back after each
 * test.
 */
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/CSVTable.h"
#include "game/characters/DamageInfo.h"
#include "tests/game/level/NutTableSupport.h"
#include "game/level/OilPool.h"
#include "game/progress/MissionKey.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// The low 10 bits hold the seed less 373 and the upper 22 bits the amount. Seeds 373 to 1396 are
// 1024 values and fill the 10 bits exactly: seed 800 with amount 1 gives 800 - 373 = 427 in the
// low bits and 1 << 10 above them.
TEST(RobotNutDropTest, PackedDropsCarryTheSeedOffsetAndA22BitAmount)
{
    const struct {
        std::uint16_t seed;
        std::uint32_t amount;
        std::uint32_t word;
        // Differs from the amount sent only past 22 bits, where packing clamps to the largest
        // value that fits. Without the clamp, 1 << 22 would be shifted out of the word and arrive
        // as 0.
        std::uint32_t amountBack;
    } cases[] = {
        {373, 100, 100u * 1024u, 100},
        {1396, 0, 1023u, 0},
        {800, 1, (1u << 10) | 427u, 1},
        {373, (1u << 22) - 1, 0xFFFFFC00u, (1u << 22) - 1},
        {373, 1u << 22, 0xFFFFFC00u, (1u << 22) - 1},
        {374, 0xFFFFFFFFu, 0xFFFFFC01u, (1u << 22) - 1},
    };
    for (const auto& c : cases) {
        const std::uint32_t word = Robot::PackNutDrop(c.seed, c.amount);
        EXPECT_EQ(word, c.word) << c.seed << " " << c.amount;
        std::uint16_t seed = 0;
        std::uint32_t amount = 0;
        Robot::UnpackNutDrop(word, seed, amount);
        EXPECT_EQ(seed, c.seed);
        EXPECT_EQ(amount, c.amountBack);
    }
    // Any word a peer sends unpacks to a seed in range.
    for (const std::uint32_t word : {0u, 0x3FFu, 0xFFFFFFFFu, 0x12345678u}) {
        std::uint16_t seed = 0;
        std::uint32_t amount = 0;
        Robot::UnpackNutDrop(word, seed, amount);
        // Ten bits are at most 1023, and 373 + 1023 = 1396, so unpacking can't leave the range
        // whatever the word.
        EXPECT_GE(seed, Robot::FirstNutSeed);
        EXPECT_LE(seed, Robot::LastNutSeed);
    }
}

// One robot with 100 health on an object of its own. Tests that need a second robot or a level
// build them locally.
class RobotDeathTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseSampleNutTable();
        m_object = std::make_unique<Object>();
        m_object->SetObjectType(ObjectType_Robot);
        m_object->SetPosition(Vector3D(100.0f, 0.0f, 50.0f));
        m_robot = new (MemoryBudgets::Game) GroundRobot();
        m_object->SetGameComponent(m_robot);
        m_robot->SetMaxHealth(100.0f);
        m_robot->SetHealth(100.0f);
    }
    void TearDown() override
    {
        // Tests change single denominations, multipliers or the whole table, and this state
        // outlives the fixture.
        UseSampleNutTable();
        Robot::SetNextNutSeed(Robot::FirstNutSeed);
    }

    std::unique_ptr<Object> m_object;
    GroundRobot* m_robot = nullptr;
};

// Each nut uses up one seed, and PlanNuts returns the seed after the last one used. Three nuts
// from 1396 take 1396, 373 and 374, which leaves 375.
TEST_F(RobotDeathTest, SeedsWrapFrom1396To373AndAdvanceOnlyByTheNutsMade)
{
    Vector<Robot::NutSpawn, MemoryBudgets::Game> nuts;
    EXPECT_EQ(m_robot->PlanNuts(8, 1396, Vector3D(), nuts), 375u) << "8 = 5 + 2 + 1 from 1396: 1396, 373, 374";
    EXPECT_EQ(nuts.GetSize(), 3u);
    // Nothing to drop uses no seed, and the list still holding three nuts from the call before is
    // emptied.
    EXPECT_EQ(m_robot->PlanNuts(0, 500, Vector3D(), nuts), 500u);
    EXPECT_TRUE(nuts.IsEmpty());
    // The values on both sides of the range and the extremes of the type: such a seed comes back
    // unchanged and makes no nut, rather than being wrapped into the range.
    for (const std::uint16_t outside : {0, 372, 1397, 65535}) {
        EXPECT_EQ(m_robot->PlanNuts(10, outside, Vector3D(), nuts), outside);
        EXPECT_TRUE(nuts.IsEmpty()) << outside;
        EXPECT_EQ(m_robot->DropNuts(10, outside, false), 0u) << outside;
    }

    // 31 = 20 + 10 + 1: one nut of each of three denominations, ascending.
    Robot::SetNextNutSeed(1395);
    // DropNuts also stores the following seed: 1395, 1396 and 373 are used, so 374 is next.
    EXPECT_EQ(m_robot->DropNuts(31, Robot::GetNextNutSeed(), false), 3u);
    EXPECT_EQ(Robot::GetNextNutSeed(), 374u);
}

TEST_F(RobotDeathTest, TwoPeersMakeTheSameNutsFromOnePackedWord)
{
    // The host's drop, sent as one word, rebuilt on a client's copy of the robot whatever the shared generator
    // drew in between.
    Vector<Robot::NutSpawn, MemoryBudgets::Game> host;
    const Vector3D origin(100.0f, 0.0f, 80.0f);
    const std::uint16_t seed = 1390;
    m_robot->PlanNuts(137, seed, origin, host);
    const std::uint32_t word = Robot::PackNutDrop(seed, 137);

    Vector<Robot::NutSpawn, MemoryBudgets::Game> unrelated;
    m_robot->PlanNuts(55, 700, origin, unrelated);

    // The client's robot is given no position or health, unlike the host's, so the plan must not
    // depend on either. Both sides pass the same origin.
    auto clientObject = std::make_unique<Object>();
    auto* const client = new (MemoryBudgets::Game) GroundRobot();
    clientObject->SetGameComponent(client);
    std::uint16_t clientSeed = 0;
    std::uint32_t amount = 0;
    Robot::UnpackNutDrop(word, clientSeed, amount);
    Vector<Robot::NutSpawn, MemoryBudgets::Game> copy;
    client->PlanNuts(amount, clientSeed, origin, copy);

    // The loop below indexes both lists by the host's size, so a difference has to stop the test
    // here.
    ASSERT_EQ(copy.GetSize(), host.GetSize());
    ASSERT_EQ(host.GetSize(), 5u) << "137 = 100 + 20 + 10 + 5 + 2";
    std::uint32_t total = 0;
    bool anyFlipped = false;
    for (std::uint32_t i = 0; i < host.GetSize(); ++i) {
        EXPECT_EQ(copy[i].templateName, host[i].templateName) << i;
        EXPECT_EQ(copy[i].value, host[i].value) << i;
        for (const std::uint32_t axis : {0u, 1u, 2u}) {
            // Compared exactly, not within a tolerance: the same seed has to lead to the same
            // floats on both sides.
            EXPECT_EQ(copy[i].position[axis], host[i].position[axis]) << i;
            EXPECT_EQ(copy[i].velocity[axis], host[i].velocity[axis]) << i;
        }
        EXPECT_GE(host[i].velocity.z, 0.0f);
        EXPECT_LE(host[i].velocity.z, 500.0f);
        // Five nuts are few enough that some seed could flip none of them, so another seed than
        // 1390 may fail this check although the plan is right.
        anyFlipped = anyFlipped || host[i].velocity.x < 0.0f;
        total += host[i].value;
    }
    EXPECT_EQ(total, 137u);
    EXPECT_TRUE(anyFlipped) << "about half the nuts fly to the other side";
    EXPECT_LE(host[0].value, host[host.GetSize() - 1].value) << "denominations ascend";
}

TEST_F(RobotDeathTest, RefusedDenominationsAreSkippedAndATableWithoutAnyDropsNothing)
{
    // Zero points make a denomination refused. Index 3 is the 10, after 1, 2 and 5, so the 5 is
    // taken twice instead and three seeds are used, 400 to 402.
    NutTable::SetNutPoints(3, 0);
    Vector<Robot::NutSpawn, MemoryBudgets::Game> nuts;
    EXPECT_EQ(m_robot->PlanNuts(11, 400, Vector3D(), nuts), 403u) << "no 10: 11 = 5 + 5 + 1";
    ASSERT_EQ(nuts.GetSize(), 3u);
    EXPECT_EQ(nuts[0].value, 1u);
    EXPECT_EQ(nuts[1].value, 5u);
    EXPECT_EQ(nuts[2].value, 5u);

    // A missing "nutparameters.csv": every denomination refused, a death drops nothing and divides by nothing.
    NutTable::Reset();
    EXPECT_EQ(m_robot->PlanNuts(11, 400, Vector3D(), nuts), 400u);
    EXPECT_TRUE(nuts.IsEmpty());
    m_robot->SetNutPoints(12.0f, 0.5f);
    Robot::SetNextNutSeed(1000);
    m_robot->Died();
    EXPECT_TRUE(m_robot->HasDied());
    EXPECT_EQ(m_robot->GetNutPickupsMade(), 0u);
    EXPECT_EQ(Robot::GetNextNutSeed(), 1000u);
}

// The base of 12 is multiplied by 1.5 and 1.25 to 22.5, and the corpse's share is half of that,
// 11.25. The drop rounds 22.5 up to 23; rounded down, 22 = 20 + 2 would make two nuts and end at
// seed 1002.
TEST_F(RobotDeathTest, TheRewardAndItsRoundingDecideTheDeathDrop)
{
    NutTable::SetComboMultiplier(1, 1.5f);
    NutTable::SetPlayerCountMultiplier(1, 1.25f);
    m_robot->SetNutPoints(12.0f, 0.5f);
    EXPECT_FLOAT_EQ(m_robot->GetNutReward(), 22.5f);
    EXPECT_FLOAT_EQ(m_robot->GetCorpseNutReward(), 11.25f);

    Robot::SetNextNutSeed(1000);
    m_robot->Died();
    // 23 = 20 + 2 + 1.
    EXPECT_EQ(m_robot->GetNutPickupsMade(), 3u);
    EXPECT_EQ(Robot::GetNextNutSeed(), 1003u);
    EXPECT_TRUE(m_robot->HasDied());
    // A second death changes nothing: no second drop.
    m_robot->Died();
    EXPECT_EQ(m_robot->GetNutPickupsMade(), 3u);
    EXPECT_EQ(Robot::GetNextNutSeed(), 1003u);

    auto fallenObject = std::make_unique<Object>();
    auto* const fallen = new (MemoryBudgets::Game) GroundRobot();
    fallenObject->SetGameComponent(fallen);
    fallen->SetNutPoints(12.0f, 0.5f);
    // The flag works in two places: it turns the reward into 0, and it stops DropNutsIfAllowed
    // even when that is given an amount of its own, 50 here.
    fallen->SetDropsNuts(false);
    EXPECT_EQ(fallen->GetNutReward(), 0.0f);
    fallen->Died();
    fallen->DropNutsIfAllowed(50);
    EXPECT_EQ(fallen->GetNutPickupsMade(), 0u) << "a robot that fell out of the level drops nothing";
    EXPECT_EQ(Robot::GetNextNutSeed(), 1003u);
}

// A ragdoll also marks the robot as exploded, which is why "RR" expects exploded with one ragdoll.
// Explode and Crumble each shut the other out, as "EC" and "CE" show, but neither stops a later
// ragdoll: "CR" ends both crumbled and exploded.
TEST_F(RobotDeathTest, EachDeathModeRunsOnceAndARagdollBlocksTheOthers)
{
    struct Step {
        char mode; // 'R'agdoll, 'E'xplode, 'C'rumble
    };
    const struct {
        const char* order;
        bool exploded, crumbled;
        std::uint32_t ragdolls;
    } cases[] = {
        {"RR", true, false, 1}, {"RE", true, false, 1}, {"RC", true, false, 1}, {"CE", false, true, 0},
        {"EC", true, false, 0}, {"CR", true, true, 1},  {"ER", true, false, 1},
    };
    for (const auto& c : cases) {
        auto object = std::make_unique<Object>();
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object->SetGameComponent(robot);
        const DamageInfo damage;
        for (const char* mode = c.order; *mode; ++mode) {
            if (*mode == 'R')
                robot->Ragdoll(true, &damage);
            else if (*mode == 'E')
                robot->Explode(true, nullptr);
            else
                robot->Crumble(true);
        }
        EXPECT_EQ(robot->HasExploded(), c.exploded) << c.order;
        EXPECT_EQ(robot->HasCrumbled(), c.crumbled) << c.order;
        EXPECT_EQ(robot->GetRagdollCount(), c.ragdolls) << c.order;
    }
}

// The robot keeps handles to its pools in the order they were dropped, and each pool knows its
// neighbours, so the middle one of three must point to the first and the third.
TEST_F(RobotDeathTest, OilPoolsAreKeptOldestFirstAndLinked)
{
    ASSERT_TRUE(HandleTable::Create());
    {
        // The level, the services and the robot live in an inner block so that they are destroyed
        // before the handle table their handles belong to.
        OilPoolLevel level;
        GameServices services;
        services.level = &level;
        GameServices::Set(&services);
        auto object = std::make_unique<Object>();
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object->SetGameComponent(robot);

        const ObjectHandle first = robot->DropOilPool(Vector3D(0.0f, 0.0f, 0.0f));
        const ObjectHandle second = robot->DropOilPool(Vector3D(100.0f, 0.0f, 0.0f));
        const ObjectHandle third = robot->DropOilPool(Vector3D(200.0f, 0.0f, 0.0f));
        // The services are a local, so the global pointer is cleared before they go. The last
        // check relies on this too: without a level, DropOilPool gives an empty handle.
        GameServices::Set(nullptr);
        ASSERT_EQ(robot->GetOilPoolCount(), 3u);
        EXPECT_EQ(robot->GetOilPool(0), first);
        EXPECT_EQ(robot->GetOilPool(2), third);
        EXPECT_FALSE(robot->GetOilPool(3).IsValid()) << "past the end";
        const auto* const middle = dynamic_cast<const OilPool*>(second.GetPtr()->GetGameComponent());
        ASSERT_NE(middle, nullptr);
        ASSERT_NE(middle->GetPreviousPool(), nullptr);
        ASSERT_NE(middle->GetNextPool(), nullptr);
        EXPECT_EQ(middle->GetPreviousPool()->GetOwner()->GetHandle(), first);
        EXPECT_EQ(middle->GetNextPool()->GetOwner()->GetHandle(), third);
        EXPECT_EQ(middle->GetState(), OilPool::Gone) << "a new pool starts spent";

        // The level holds the pool, not the robot. Once it is destroyed, the robot's stored handle
        // no longer leads to an object, and GetOilPool gives an invalid handle for it.
        level.m_pools[0].reset();
        EXPECT_FALSE(robot->GetOilPool(0).IsValid()) << "a pool that is gone";
        EXPECT_EQ(robot->DropOilPool(Vector3D()), ObjectHandle()) << "no level: no pool";
    }
    HandleTable::Destroy();
}

// Both words are compared in full width. Cut to 16 bits, 1500 with bit 40 set would equal 1500 and
// pass. 0xFFFF stands for no id, so it is refused even when both words agree.
TEST(RobotNetworkIdTest, ANewPoolOrTankTakesOnlyAFreshIdSentTwiceAlike)
{
    EXPECT_TRUE(Robot::IsFreshNetworkId(1500, 1500));
    EXPECT_FALSE(Robot::IsFreshNetworkId(1500, 1501)) << "the two words differ";
    EXPECT_FALSE(Robot::IsFreshNetworkId(1500, 1500ull | (1ull << 40))) << "a network id past 16 bits";
    EXPECT_FALSE(Robot::IsFreshNetworkId(0xFFFF, 0xFFFF)) << "no id";
}

} // namespace
} // namespace Kestrum::Test
