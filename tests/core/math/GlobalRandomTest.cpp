/*
 * Draws from one generator reached through static calls and compares the results with fixed
 * values, range limits and a replayed run. The generator state is shared by the whole process, so
 * each test seeds it before drawing; otherwise its result would depend on the tests that ran
 * earlier.
 */
#include "core/math/GlobalRandom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

TEST(GlobalRandom, SeedOneGivesTheClassicSequence)
{
    GlobalRandom::Seed(1);
    const std::int32_t expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    for (const std::int32_t value : expected)
        EXPECT_EQ(GlobalRandom::Rand(), value);

    // Seeding again must restart the sequence, not merely disturb it, so the first value returns.
    GlobalRandom::Seed(1);
    EXPECT_EQ(GlobalRandom::Rand(), 41);
}

TEST(GlobalRandom, ValuesStayInTheFifteenBitRange)
{
    GlobalRandom::Seed(0xDEADBEEFu);
    // The bounds start at the opposite ends so that the draws have to pull them apart.
    std::int32_t lowest = GlobalRandom::RandMax;
    std::int32_t highest = 0;
    // 200000 draws over 32768 possible values give about six per value, and the fixed seed makes
    // hitting both ends repeatable.
    for (int i = 0; i < 200000; ++i) {
        const std::int32_t value = GlobalRandom::Rand();
        lowest = std::min(lowest, value);
        highest = std::max(highest, value);
    }
    EXPECT_EQ(lowest, 0);
    EXPECT_EQ(highest, GlobalRandom::RandMax);
}

TEST(GlobalRandom, UniformFloatDividesByTheRangeAndNeverReachesOne)
{
    GlobalRandom::Seed(1);
    EXPECT_EQ(GlobalRandom::UniformRandomFloat32(), 41.0f / 32768.0f);
    EXPECT_EQ(GlobalRandom::UniformRandomFloat32(), 18467.0f / 32768.0f);

    // Find a seed whose first value is the largest one.
    std::uint32_t seed = 0;
    // The loop has no upper limit and relies on some seed giving RandMax as its first value.
    for (;; ++seed) {
        GlobalRandom::Seed(seed);
        if (GlobalRandom::Rand() == GlobalRandom::RandMax)
            break;
    }
    // The search already consumed that value, so the seed is set again to draw it as a float.
    GlobalRandom::Seed(seed);
    const float largest = GlobalRandom::UniformRandomFloat32();
    EXPECT_EQ(largest, 32767.0f / 32768.0f);
    EXPECT_LT(largest, 1.0f);
}

TEST(GlobalRandom, ThreadsShareOneSequenceWithoutLosingSteps)
{
    constexpr int ThreadCount = 4;
    constexpr int CallsPerThread = 20000;
    GlobalRandom::Seed(12345);
    std::vector<std::int32_t> sequential(ThreadCount * CallsPerThread);
    for (std::int32_t& value : sequential)
        value = GlobalRandom::Rand();

    GlobalRandom::Seed(12345);
    // The outer vector has its full size before any thread starts, and each thread appends only to
    // its own inner vector, so the generator is the only state they contend for.
    std::vector<std::vector<std::int32_t>> drawn(ThreadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < ThreadCount; ++t) {
        threads.emplace_back([&drawn, t] {
            drawn[t].reserve(CallsPerThread);
            for (int i = 0; i < CallsPerThread; ++i)
                drawn[t].push_back(GlobalRandom::Rand());
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<std::int32_t> concurrent;
    for (const std::vector<std::int32_t>& values : drawn)
        concurrent.insert(concurrent.end(), values.begin(), values.end());
    // Sorting removes the scheduling order. A lost step would show up as one value too many and
    // another missing.
    std::sort(concurrent.begin(), concurrent.end());
    std::sort(sequential.begin(), sequential.end());
    // Every step was taken exactly once: the same values, only interleaved differently.
    EXPECT_EQ(concurrent, sequential);
    // And the generator carries on where the sequence ended.
    const std::int32_t next = GlobalRandom::Rand();
    // Replays all 80000 steps, so the following draw must match the one made after the threads
    // finished.
    GlobalRandom::Seed(12345);
    for (int i = 0; i < ThreadCount * CallsPerThread; ++i)
        GlobalRandom::Rand();
    EXPECT_EQ(GlobalRandom::Rand(), next);
}

} // namespace
} // namespace Kestrum
