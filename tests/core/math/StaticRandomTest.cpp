/*
 * Checks a generator that walks a fixed table of the fractions 0/1001 to 1000/1001. The first test
 * reads the table itself; the second seeds generators in pairs and follows them through the table
 * and past its end.
 */
#include "core/math/StaticRandom.h"

#include <gtest/gtest.h>

#include <set>

namespace Kestrum {
namespace {

TEST(StaticRandom, TableHoldsEveryFractionOnceInTheFixedOrder)
{
    std::set<int> seen;
    for (std::uint32_t i = 0; i < StaticRandom::TableSize; ++i) {
        const float value = StaticRandom::GetTableEntry(i);
        // Adding 0.5 before the cast rounds to the nearest whole number, so a product of 556.9999
        // gives 557 and not 556.
        const int numerator = static_cast<int>(value * 1001.0f + 0.5f);
        EXPECT_FLOAT_EQ(value, static_cast<float>(numerator) / 1001.0f);
        seen.insert(numerator);
    }
    EXPECT_EQ(seen.size(), 1001u);
    EXPECT_EQ(*seen.begin(), 0);
    EXPECT_EQ(*seen.rbegin(), 1000);
    const int leading[] = {557, 419, 508, 344, 162, 4};
    for (std::uint32_t i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(StaticRandom::GetTableEntry(i), static_cast<float>(leading[i]) / 1001.0f);
}

TEST(StaticRandom, SeedsGiveRepeatableSequencesThatWrap)
{
    struct Case {
        std::uint32_t seed;
        std::uint32_t firstEntry;
    };
    // A draw moves the index before it reads the table, so seed 0 yields entry 1 and seed 1000
    // wraps to entry 0.
    const Case cases[] = {{0, 1}, {4, 5}, {1000, 0}, {1001, 1}, {2003, 2}, {0xFFFFFFFFu, 0xFFFFFFFFu % 1001 + 1}};
    for (const Case& c : cases) {
        StaticRandom a;
        StaticRandom b;
        a.Seed(c.seed);
        b.Seed(c.seed);
        EXPECT_EQ(a.GetIndex(), c.seed % 1001) << c.seed;
        EXPECT_FLOAT_EQ(a.UniformRandomFloat32(), StaticRandom::GetTableEntry(c.firstEntry % 1001)) << c.seed;
        // b catches up with a here. The 2500 draws then pass the table's end at least twice.
        b.UniformRandomFloat32();
        for (int i = 0; i < 2500; ++i) {
            const float value = a.UniformRandomFloat32();
            ASSERT_EQ(value, b.UniformRandomFloat32());
            ASSERT_GE(value, 0.0f);
            ASSERT_LT(value, 1.0f);
            ASSERT_LT(a.GetIndex(), 1001u);
        }
    }
    StaticRandom fresh;
    EXPECT_FLOAT_EQ(fresh.UniformRandomFloat32(), 419.0f / 1001.0f);
    EXPECT_FLOAT_EQ(fresh.UniformRandomFloat32(), 508.0f / 1001.0f);
}

} // namespace
} // namespace Kestrum
