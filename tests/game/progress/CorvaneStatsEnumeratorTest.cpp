/*
 * Runs CorvaneStatsEnumerator against a local CareerStats and a callback that plays the platform's
 * side. The enumerator finds the counters through functions given to it, hands the callback one
 * named number and writes back what the callback leaves in it. The tests follow both directions,
 * with and without kills of the running level.
 */
#include "game/progress/CorvaneStatsEnumerator.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

// FromFunction is given a plain function without arguments, so the test's object reaches it
// through this global; changing the pointer takes effect without building the enumerator anew.
CareerStats* g_playerStats = nullptr;
CareerStats* PlayerStats() { return g_playerStats; }

// Remembers what it saw and stores a value of its own when told.
class RecordingCallback final : public StatsEnumerator::StatsCallback {
public:
    bool OnFloatStat(const char*, float&) override { return false; }
    bool OnIntStat(const char* name, std::int32_t& value) override
    {
        // Names are appended, so a second call would show up in the comparison with a single name.
        names += name;
        seen = value;
        if (store)
            value = stored;
        return answer;
    }
    std::string names;
    std::int32_t seen = -1;
    bool store = false;
    std::int32_t stored = 0;
    bool answer = true;
};

TEST(CorvaneStatsEnumerator, ReadsAndWritesOnlyTheRobotsKilledCounter)
{
    CareerStats stats;
    stats.careerExperience = 100;
    stats.careerRobotKills = 104;
    stats.revives = 109;
    g_playerStats = &stats;
    CorvaneStatsEnumerator enumerator(CorvaneStatsEnumerator::CareerStatsSource::FromFunction(&PlayerStats));

    RecordingCallback writer;
    EXPECT_TRUE(enumerator.EnumerateStats(writer));
    EXPECT_EQ(writer.names, "stat_robots_killed");
    EXPECT_EQ(writer.seen, 104);
    EXPECT_EQ(stats.careerRobotKills, 104u);

    RecordingCallback reader;
    // The callback stores 250 but answers false: the value is written all the same, and the answer
    // is only passed on.
    reader.store = true;
    reader.stored = 250;
    reader.answer = false;
    EXPECT_FALSE(enumerator.EnumerateStats(reader)) << "the callback's answer";
    EXPECT_EQ(stats.careerRobotKills, 250u);
    EXPECT_EQ(stats.careerExperience, 100u) << "the other counters stay";
    EXPECT_EQ(stats.revives, 109u);

    g_playerStats = nullptr;
    RecordingCallback none;
    EXPECT_FALSE(enumerator.EnumerateStats(none));
    EXPECT_TRUE(none.names.empty());
    CorvaneStatsEnumerator unbound;
    EXPECT_FALSE(unbound.EnumerateStats(none));
}

std::uint32_t g_levelKills = 0;
std::uint32_t LevelKills() { return g_levelKills; }

// The kills of the level not yet in the career count at once; what the platform holds comes back less them.
TEST(CorvaneStatsEnumerator, TheLevelsUncountedKillsJoinTheStatistic)
{
    CareerStats stats;
    stats.careerRobotKills = 10;
    g_playerStats = &stats;
    g_levelKills = 3;
    CorvaneStatsEnumerator enumerator(CorvaneStatsEnumerator::CareerStatsSource::FromFunction(&PlayerStats));
    enumerator.SetLevelKillsSource(CorvaneStatsEnumerator::LevelKillsSource::FromFunction(&LevelKills));

    RecordingCallback writer;
    EXPECT_TRUE(enumerator.EnumerateStats(writer));
    EXPECT_EQ(writer.seen, 13);
    EXPECT_EQ(stats.careerRobotKills, 10u);

    RecordingCallback reader;
    reader.store = true;
    // Of the 20 that come back, 3 are the level's uncounted kills, so the career gets 17; the 1
    // stored later would give -2 and ends at 0.
    reader.stored = 20;
    EXPECT_TRUE(enumerator.EnumerateStats(reader));
    EXPECT_EQ(stats.careerRobotKills, 17u);
    reader.stored = 1;
    EXPECT_TRUE(enumerator.EnumerateStats(reader));
    EXPECT_EQ(stats.careerRobotKills, 0u) << "never below 0";
    reader.stored = -5;
    EXPECT_TRUE(enumerator.EnumerateStats(reader));
    EXPECT_EQ(stats.careerRobotKills, 0u) << "a negative statistic is no count";
    // stats ends with this test, so the global must not go on pointing to it.
    g_playerStats = nullptr;
    g_levelKills = 0;
}

} // namespace
} // namespace Kestrum
