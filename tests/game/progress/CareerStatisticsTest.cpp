/*
 * Checks career statistics from three sides: which names count as career or level statistics, how
 * a name leads to a value and its availability, and how spending and finished levels change the
 * counters. Names come in as plain text or as HString and must be judged alike. Values are read
 * back as doubles, whatever the field behind them. The limits on experience and spendable nuts are
 * tested by going past them.
 */
#include "game/progress/PlayerProfile.h"
#include "game/progress/StatisticNames.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(CareerStatisticsTest, NameListsHoldWhatTheAchievementsAccept)
{
    // The two answers are independent: a name may be in both lists, in one or in neither. Matching
    // is exact, so "numrevive" fails though it lacks only the last letter of "numrevives".
    struct Case {
        const char* name;
        bool career;
        bool level;
    };
    const Case cases[] = {
        {"experience", true, true},
        {"careernumnuts", true, false},
        {"leaderboardnumnuts", true, false},
        {"currentnumnuts", true, false},
        {"numrobotskilled", true, true},
        {"careernumlevelscompletedwithouttakingdamage", true, false},
        {"numdeflectedbullets", true, true},
        {"numrevives", true, true},
        {"careernumstars", true, false},
        {"happy50th_complete", true, true},
        {"numberonepelnox_complete", true, true},
        {"levelnumnutscollected", false, true},
        {"levelnumdeaths", false, true},
        {"leveldamagetaken", false, true},
        {"levellargestsingledamagedealt", false, true},
        // Names are lower case; prefixes and unknown names are not statistics.
        {"Experience", false, false},
        {"numrevive", false, false},
        {"makemanyfriends", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsCareerStatisticName(c.name), c.career) << c.name;
        EXPECT_EQ(IsLevelStatisticName(c.name), c.level) << c.name;
        EXPECT_EQ(IsCareerStatisticName(HString(c.name)), c.career) << c.name;
        EXPECT_EQ(IsLevelStatisticName(HString(c.name)), c.level) << c.name;
    }
    EXPECT_FALSE(IsCareerStatisticName(static_cast<const char*>(nullptr)));
    EXPECT_FALSE(IsLevelStatisticName(static_cast<const char*>(nullptr)));
    // Index and name must map back to each other. A name listed twice would return a single index
    // for both places and fail at one of them.
    for (std::uint32_t index = 0; index < CareerStatisticCount; ++index)
        EXPECT_EQ(FindCareerStatistic(GetCareerStatisticName(index)), static_cast<std::int32_t>(index));
}

TEST(CareerStatisticsTest, StatisticsByNameReadTheFieldsAndTheirAvailability)
{
    PlayerProfile profile;
    profile.revives = 3;
    // Above the signed 32-bit limit of 2147483647, so a signed step on the way would turn it
    // negative; a double holds it exactly.
    profile.careerExperience = 4000000000u;
    profile.achievements[1] = true;
    profile.SetNuts(250);
    profile.careerStars = 12;
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"numrevives", 3.0},         {"experience", 4000000000.0}, {"pinktank_complete", 1.0},
        {"happy50th_complete", 0.0}, {"currentnumnuts", 250.0},    {"careernumstars", 12.0},
    };
    for (const Case& c : cases) {
        // No expected value is negative, so a -1 left in place shows a call that succeeds without
        // writing.
        double value = -1.0;
        EXPECT_TRUE(CareerStats::HasStatistic(HString(c.name))) << c.name;
        ASSERT_TRUE(profile.GetStatistic(HString(c.name), value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }

    // Level statistics and unknown names are not the career's.
    double value = -1.0;
    EXPECT_FALSE(CareerStats::HasStatistic(HString("levelnumdeaths")));
    EXPECT_FALSE(profile.GetStatistic(HString("levelnumdeaths"), value));
    // A failed lookup leaves the caller's value as it was.
    EXPECT_EQ(value, -1.0);

    // Robot kills, revives and career stars can be unavailable and still read; nothing else is ever unavailable.
    profile.robotKillsAvailable = false;
    profile.revivesAvailable = false;
    profile.careerStarsAvailable = false;
    // GetStatistic succeeds for an unavailable value too, so a caller that cares must ask
    // IsStatisticAvailable as well.
    for (const char* const name : {"numrobotskilled", "numrevives", "careernumstars"}) {
        EXPECT_FALSE(profile.IsStatisticAvailable(HString(name))) << name;
        EXPECT_TRUE(profile.GetStatistic(HString(name), value)) << name;
    }
    // "levelnumdeaths" counts as available although the career has no such statistic; HasStatistic
    // tells whether one exists.
    for (const char* const name : {"experience", "currentnumnuts", "happy50th_complete", "levelnumdeaths"})
        EXPECT_TRUE(profile.IsStatisticAvailable(HString(name))) << name;
}

TEST(CareerStatisticsTest, SpendingNeverGoesBelowZero)
{
    CareerStats stats;
    stats.spendableNuts = 30;
    // 30 less 50 stops at 0; plain unsigned subtraction would wrap to a huge balance.
    stats.SpendNuts(50);
    EXPECT_EQ(stats.spendableNuts, 0u);
    stats.AddSpendableNuts(40);
    stats.SpendNuts(15);
    EXPECT_EQ(stats.spendableNuts, 25u);
    EXPECT_EQ(stats.careerNuts, 0u) << "only the spendable nuts";
    // 25 plus the largest 32-bit value would wrap to 24 in plain unsigned arithmetic.
    stats.AddSpendableNuts(0xFFFFFFFFu);
    EXPECT_EQ(stats.spendableNuts, 0xFFFFFFFFu) << "stops at the largest count";
}

// One level's results: bonus experience counts and the cap holds; leaderboard nuts leave the bonus out; a level
// without damage counts as such only at exactly 0; flags and availability are only ever set.
TEST(CareerStatisticsTest, LevelResultsJoinTheCareer)
{
    CareerStats stats;
    stats.careerExperience = 900;
    stats.robotKillsAvailable = false;
    stats.revivesAvailable = false;
    stats.achievements[2] = true;
    LevelResults results;
    results.experience = 60;
    results.bonusExperience = 30;
    results.nuts = 100;
    results.bonusNuts = 25;
    results.robotKills = 7;
    results.revives = 0;
    results.bulletsDeflected = 4;
    results.achievements[5] = true;
    // 900 plus 60 plus 30 is 990, still under the cap of 1000. The damage keeps its default of 0,
    // so the level counts as one without damage, and the 7 robot kills make that counter available
    // again.
    stats.AddLevelResults(results, 1000);
    EXPECT_EQ(stats.careerExperience, 990u);
    EXPECT_EQ(stats.careerNuts, 125u);
    EXPECT_EQ(stats.spendableNuts, 125u);
    EXPECT_EQ(stats.leaderboardNuts, 100u);
    EXPECT_EQ(stats.careerRobotKills, 7u);
    EXPECT_TRUE(stats.robotKillsAvailable);
    EXPECT_FALSE(stats.revivesAvailable) << "no revives this level";
    EXPECT_EQ(stats.levelsCompleted, 1u);
    EXPECT_EQ(stats.levelsCompletedWithoutDamage, 1u);
    EXPECT_EQ(stats.deflectedBullets, 4u);
    EXPECT_TRUE(stats.achievements[2]);
    EXPECT_TRUE(stats.achievements[5]);

    // Fresh results keep the first level's bonuses and flags out of the second call. 990 plus 500
    // would be 1490 and is cut to 1000.
    results = LevelResults();
    results.experience = 500;
    results.damageTaken = 0.01f;
    results.revives = 2;
    stats.AddLevelResults(results, 1000);
    EXPECT_EQ(stats.careerExperience, 1000u) << "capped at the highest level's experience";
    EXPECT_EQ(stats.levelsCompleted, 2u);
    EXPECT_EQ(stats.levelsCompletedWithoutDamage, 1u);
    EXPECT_TRUE(stats.revivesAvailable);
    EXPECT_TRUE(stats.achievements[2]) << "flags are never cleared";
}

} // namespace
} // namespace Kestrum
