#include "game/progress/PlayerProfile.h"
#include "game/progress/StatisticNames.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

TEST(CareerStatisticsTest, NameListsHoldWhatTheAchievementsAccept)
{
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
    for (std::uint32_t index = 0; index < CareerStatisticCount; ++index)
        EXPECT_EQ(FindCareerStatistic(GetCareerStatisticName(index)), static_cast<std::int32_t>(index));
}

TEST(CareerStatisticsTest, ProfileAnswersCountersFlagsAndAvailability)
{
    PlayerProfile profile;
    double value = -1.0;
    // A new profile has every career statistic at 0.
    ASSERT_TRUE(profile.HasCareerStatistic(HString("numrevives")));
    ASSERT_TRUE(profile.GetCareerStatistic(HString("numrevives"), value));
    EXPECT_EQ(value, 0.0);

    EXPECT_TRUE(profile.SetCareerStatistic(HString("numrevives"), 3));
    EXPECT_TRUE(profile.SetCareerStatistic(HString("experience"), 4000000000u));
    EXPECT_TRUE(profile.SetCareerStatistic(HString("pinktank_complete"), 7));
    profile.SetNuts(250);
    struct Case {
        const char* name;
        double value;
    };
    const Case cases[] = {
        {"numrevives", 3.0},
        {"experience", 4000000000.0},
        {"pinktank_complete", 1.0},
        {"happy50th_complete", 0.0},
        {"currentnumnuts", 250.0},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(profile.GetCareerStatistic(HString(c.name), value)) << c.name;
        EXPECT_EQ(value, c.value) << c.name;
    }
    EXPECT_TRUE(profile.SetCareerStatistic(HString("currentnumnuts"), 30));
    EXPECT_EQ(profile.GetNuts(), 30u);

    // Level statistics and unknown names are not the profile's.
    value = -1.0;
    EXPECT_FALSE(profile.HasCareerStatistic(HString("levelnumdeaths")));
    EXPECT_FALSE(profile.GetCareerStatistic(HString("levelnumdeaths"), value));
    EXPECT_FALSE(profile.SetCareerStatistic(HString("levelnumdeaths"), 1));
    EXPECT_EQ(value, -1.0);

    // Robot kills, revives and career stars can be unavailable; nothing else can.
    EXPECT_TRUE(profile.SetCareerStatisticAvailable(HString("numrevives"), false));
    EXPECT_FALSE(profile.HasCareerStatistic(HString("numrevives")));
    EXPECT_FALSE(profile.GetCareerStatistic(HString("numrevives"), value));
    EXPECT_EQ(value, -1.0);
    EXPECT_FALSE(profile.SetCareerStatisticAvailable(HString("experience"), false));
    EXPECT_TRUE(profile.HasCareerStatistic(HString("experience")));
    EXPECT_TRUE(profile.SetCareerStatisticAvailable(HString("numrevives"), true));
    EXPECT_TRUE(profile.GetCareerStatistic(HString("numrevives"), value));
    EXPECT_EQ(value, 3.0);
}

} // namespace
} // namespace Kestrum
