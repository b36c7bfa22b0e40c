/*
 * Feeds small CSV tables to an adventure list and checks what comes out: sorted missions, stars,
 * unlock rules, bonuses and quick-match lists. Some tests write files into a temporary
 * configuration folder and call Load, which hands over the level table first, because a row counts
 * only if its level is known there. Others parse text from memory or fill a mission by hand. The
 * fixture's list is also the global instance, which matters for profile methods that take no list.
 */
#include "core/loc/LocManager.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "game/progress/QuickmatchMissionList.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

AdventureList::ProfileList Profiles(std::initializer_list<const PlayerProfile*> profiles)
{
    AdventureList::ProfileList list;
    for (const PlayerProfile* const profile : profiles)
        list.PushBack(profile);
    return list;
}

// Adventure and quick-match files in a temporary configuration folder, with a string table that names one
// mission a dream sequence.
class AdventureListTest : public SettingsTest::ConfigFolderTest {
protected:
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        // The old string table is dropped so that Create reads the locale file written here. The
        // key "Adventure7_mission2" is made of the adventure's name and the level order, not the
        // index, which is why the dream sequence test gives Alpha the order 2.
        LocManager::Destroy();
        m_folder.WriteFile("game/Data/Content/Loc/English/locale.inix", "[Strings]\nAdventure7_mission2=Dream Sequence\n");
        ASSERT_TRUE(LocManager::Create());
        FillLevelTable(m_levels, {{"Alpha", ""}, {"Beta", ""}, {"Gamma", ""}, {"Delta", ""}});
        // Two level names whose interned-name indices run against their byte order.
        const char* const candidates[] = {"TieAlpha", "TieBravo", "TieCharlie", "TieDelta", "TieEcho", "TieFoxtrot"};
        for (const char* const first : candidates) {
            for (const char* const second : candidates) {
                // Spelling and index must disagree: the first name sorts after the second by bytes
                // yet has the lower index. Breaking ties by spelling would then give the reverse
                // of what the sorting test expects. The empty check keeps the first pair found.
                if (m_tieFirst.empty() && std::string(first) > second &&
                    HString(first).GetIndex() < HString(second).GetIndex()) {
                    m_tieFirst = first;
                    m_tieSecond = second;
                }
            }
        }
        ASSERT_FALSE(m_tieFirst.empty());
        FillLevelTable(m_levels, {{m_tieFirst, ""}, {m_tieSecond, ""}});
        ASSERT_EQ(AdventureList::GetInstance(), &m_list);
    }
    void TearDown() override
    {
        LocManager::Destroy();
        ConfigFolderTest::TearDown();
    }
    // Keeps the return value in m_listed and the stderr text in m_messages. The capture spans the
    // load alone, so messages searched later come from it and not from the setup.
    void Load()
    {
        m_list.SetLevels(m_levels);
        testing::internal::CaptureStderr();
        m_listed = m_list.Load();
        m_messages = testing::internal::GetCapturedStderr();
    }
    const Adventure& Find(const char* name) const { return *m_list.FindAdventure(HString(name)); }
    static std::vector<std::string> LevelNames(const Adventure& adventure)
    {
        std::vector<std::string> names;
        for (const MissionDefinition& mission : adventure.missions)
            names.emplace_back(mission.levelName.CStr());
        return names;
    }

    AdventureList::LevelFileTable m_levels;
    AdventureList m_list;
    bool m_listed = false;
    std::string m_messages;
    std::string m_tieFirst;
    std::string m_tieSecond;
};

// The order of missions (Level_Order, ties by interned-name index), the rounding of numbers, the flags and the
// defaults; rows without "Level_Order" and levels the table lacks are no missions.
TEST_F(AdventureListTest, FilesBecomeSortedMissionsWithRoundedNumbers)
{
    // The second tie stands before the first in the file, so file order cannot pass for index
    // order. Delta's order cell is empty and Nowhere is not in the level table, so three of the
    // five rows become missions. Short rows leave their missing columns at the defaults.
    WriteConfigFile("Adventures/Adventure5.csv",
                    "Level,Level_Order,Difficulty_Level,Difficulty_Rating,Drop_List,ShowEndGame,Minimum_Player_Level,"
                    "Level_End_Nut_Bonus,StarReq_2P_3Star\n"
                    "Beta,2.5,Hard,7.49,  Boss Drops ,2,3,-4,1e12\n" +
                        m_tieSecond + ",2.49,insane,7.5,,0\n" + m_tieFirst + ",2.49,easy\n"
                    "Delta,,\n"
                    "Nowhere,1\n");
    // Subfolders are scanned too, and the extension's case does not matter. As a lower-case path
    // "sub/adventure6.csv" falls behind "empty.csv", so this adventure is listed last.
    WriteConfigFile("Adventures/Sub/adventure6.CSV", "Level,Level_Order,Disabled\nAlpha,1,2\n");
    // Without a Level_Order column Alpha is no mission, yet the file still yields an adventure.
    WriteConfigFile("Adventures/Empty.csv", "Level,Disabled\nAlpha,0\n");
    WriteConfigFile("Adventures/Notes.txt", "Level,Level_Order\nAlpha,1\n");
    Load();
    ASSERT_TRUE(m_listed);
    ASSERT_EQ(m_list.GetAdventures().GetSize(), 3u) << m_messages;
    // The scan's order: lower-case paths.
    EXPECT_EQ(m_list.GetAdventures()[0].name, HString("Adventure5"));
    EXPECT_EQ(m_list.GetAdventures()[1].name, HString("Empty"));
    EXPECT_EQ(m_list.GetAdventures()[2].name, HString("adventure6"));

    const Adventure& five = Find("Adventure5");
    // The two ties at 2 (2.49) come in the order they were interned. Beta's 2.5 is 3; Delta has no order.
    EXPECT_EQ(LevelNames(five), (std::vector<std::string>{m_tieFirst, m_tieSecond, "Beta"}));
    struct Row {
        std::uint32_t order, level, rating, minimum, nuts;
        const char* dropList;
        bool endGame;
    };
    // Numbers round to the nearest, halves up: order 2.49 gives 2 and 2.5 gives 3, rating 7.49
    // gives 7 and 7.5 gives 8. The words easy, hard and insane become 0, 1 and 2. The drop list's
    // name is trimmed and put in lower case.
    const Row rows[] = {{2, 0, 0, 0, 0, "", false}, {2, 2, 8, 0, 0, "", false}, {3, 1, 7, 3, 0, "boss drops", true}};
    for (std::uint32_t index = 0; index < 3; ++index) {
        const MissionDefinition& mission = five.missions[index];
        SCOPED_TRACE(mission.levelName.CStr());
        EXPECT_EQ(mission.levelOrder, rows[index].order);
        EXPECT_EQ(mission.difficultyLevel, rows[index].level);
        EXPECT_EQ(mission.difficultyRating, rows[index].rating);
        EXPECT_EQ(mission.minimumPlayerLevel, rows[index].minimum);
        EXPECT_EQ(mission.levelEndNutBonus, rows[index].nuts);
        EXPECT_EQ(mission.dropListName, HString(rows[index].dropList));
        EXPECT_EQ(mission.showEndGame, rows[index].endGame);
        // A key's index is the place after sorting, so a key made before the rows are reordered
        // can name another mission afterwards.
        EXPECT_EQ(mission.key, MissionKey(HString("Adventure5"), static_cast<std::uint16_t>(index)));
        EXPECT_EQ(mission.key.GetLevelName(), mission.levelName);
    }
    // A huge threshold keeps the largest value; a negative bonus counts as 0 and says so.
    EXPECT_EQ(five.missions[2].GetStarRequirement(2, 3), 0xFFFFFFFFu);
    EXPECT_NE(m_messages.find("Level_End_Nut_Bonus -4 is below 0"), std::string::npos) << m_messages;
    // Each figure is the largest among the missions: difficulty from 0, 2 and 1, minimum level
    // from 0, 0 and 3, rating from 0, 8 and 7.
    EXPECT_EQ(five.GetDifficulty(), 2u);
    EXPECT_EQ(five.GetMinimumPlayerLevel(), 3u);
    EXPECT_EQ(m_list.GetMaxDifficultyRating(), 8u);
    // No string is defined for this mission, so the lookup key itself comes back. It carries the
    // order 2 although the index is 0.
    EXPECT_EQ(m_list.GetMissionDisplayName(five.missions[0].key), String("Adventure5_mission2"));
    EXPECT_EQ(m_list.GetLevelFile(HString("Adventure5"), 2), FilePath::CreateContentFilePath(String("Levels\\Beta.ini")));
    EXPECT_FALSE(m_list.GetLevelFile(HString("Adventure5"), 3).IsValid());

    // "Disabled" 2 counts as disabled; an adventure without missions has difficulty 0, no stars to earn, and is
    // complete.
    EXPECT_TRUE(Find("adventure6").disabled);
    const Adventure& empty = Find("Empty");
    EXPECT_FALSE(empty.disabled);
    EXPECT_TRUE(empty.missions.IsEmpty());
    EXPECT_EQ(empty.GetDifficulty(), 0u);
    EXPECT_EQ(m_list.GetAvailableStars(HString("Empty")), 0u);
    EXPECT_TRUE(m_list.IsAdventureCompleted(HString("Empty"), Profiles({})));

    AdventureList::Adventures hard;
    m_list.CollectAdventures(2, hard);
    ASSERT_EQ(hard.GetSize(), 1u);
    EXPECT_EQ(hard[0].name, HString("Adventure5"));
    m_list.CollectAdventures(0, hard);
    EXPECT_EQ(hard.GetSize(), 2u);
}

// Files that are not tables of this shape load without a crash and add what they can.
TEST_F(AdventureListTest, MalformedFilesLoad)
{
    // There is no Level column, so no row can name a level, however many cells it has.
    WriteConfigFile("Adventures/Broken.csv", "Level_Order\n,,,\n1,2,3,4,5,6\nAlpha\n");
    // Alpha's order is text, not a number, so its row is dropped. Beta stays: its order 1e40 is
    // clamped to the largest 32-bit value and its rating -5 to 0.
    WriteConfigFile("Adventures/Texts.csv", "Level,Level_Order,Difficulty_Rating,StarReq_1P_1Star\nAlpha,first,high,-1e30\n"
                                            "Beta,1e40,-5\n");
    WriteConfigFile("Adventures/Empty.csv", "");
    Load();
    EXPECT_TRUE(m_listed);
    for (const Adventure& adventure : m_list.GetAdventures())
        EXPECT_EQ(adventure.missions.GetSize(), adventure.name == HString("Texts") ? 1u : 0u) << adventure.name.CStr();
    const Adventure& texts = Find("Texts");
    ASSERT_EQ(texts.missions.GetSize(), 1u);
    EXPECT_EQ(texts.missions[0].levelOrder, 0xFFFFFFFFu);
    EXPECT_EQ(texts.missions[0].difficultyRating, 0u);
}

// A failed Load must not clear the list. Nothing has been written under "Adventures", so it
// returns false, and the adventure put in from memory can still be reached by its key.
TEST_F(AdventureListTest, WithoutTheFolderTheListKeepsWhatItHeld)
{
    ASSERT_TRUE(ReadAdventureTexts(m_list, m_levels, {{"Adventure1", "Level,Level_Order\nAlpha,1\n"}}));
    Load();
    EXPECT_FALSE(m_listed);
    ASSERT_EQ(m_list.GetAdventures().GetSize(), 1u);
    EXPECT_EQ(m_list.GetMission(MissionKey(HString("Adventure1"), 0)).levelName, HString("Alpha"));
}

// starRequirements is indexed by players minus 1, then by stars minus 1, so row 1 belongs to two
// players and row 2 to three. Row 0 keeps its default zeros.
TEST(MissionStarsTest, TheHighestThresholdReachedFromTheTopDecides)
{
    MissionDefinition mission;
    const std::uint32_t thresholds[] = {100, 200, 300, 400, 500};
    for (std::uint32_t star = 0; star < 5; ++star)
        mission.starRequirements[1][star] = thresholds[star];
    // Thresholds need not rise: the scan from the fifth down decides.
    const std::uint32_t falling[] = {500, 400, 300, 200, 100};
    for (std::uint32_t star = 0; star < 5; ++star)
        mission.starRequirements[2][star] = falling[star];
    struct Case {
        std::uint32_t players, total, stars;
    };
    // For two players 250 misses 500, 400 and 300 but reaches 200: two stars. For three, 150
    // reaches the fifth threshold of 100 at once: five stars. One player's thresholds are all 0,
    // so even a total of 0 earns five. Player counts 0 and 5 are out of range and earn nothing.
    const Case cases[] = {
        {2, 250, 2}, {2, 99, 0}, {2, 100, 1}, {2, 500, 5}, {2, 0xFFFFFFFF, 5},
        {0, 500, 0}, {5, 500, 0}, {1, 0, 5}, {3, 150, 5}, {3, 99, 0},
    };
    for (const Case& test : cases)
        EXPECT_EQ(mission.GetStarsForScore(test.players, test.total), test.stars) << test.players << " " << test.total;
    EXPECT_EQ(mission.GetStarRequirement(2, 3), 300u);
    // Arguments out of range give 0, which is also a legal threshold, so the result alone does not
    // tell the two apart.
    EXPECT_EQ(mission.GetStarRequirement(0, 3), 0u);
    EXPECT_EQ(mission.GetStarRequirement(5, 3), 0u);
    EXPECT_EQ(mission.GetStarRequirement(2, 6), 0u);
    EXPECT_EQ(mission.GetMaxStars(), 5u);
}

// A dream sequence earns no stars in the totals and gates nothing; the first mission after it is gated by the
// adventure's star test. The current mission's queries and the level-end bonuses.
TEST_F(AdventureListTest, DreamSequencesStarsUnlocksAndTheCurrentMission)
{
    // Alpha's order 2 matches the entry in the string table and makes it the dream sequence. Only
    // the first star threshold for one player is set in Beta's row; the others stay 0.
    WriteConfigFile("Adventures/Adventure7.csv",
                    "Level,Level_Order,Minimum_Player_Level,Difficulty_Rating,Level_End_Nut_Bonus,"
                    "Level_End_Experience_Bonus,Drop_List,StarReq_1P_1Star\n"
                    "Alpha,2,0,40,0,0,,0\n"
                    "Beta,3,4,30,25,60,Chests,10\n");
    WriteConfigFile("Adventures/Adventure8.csv", "Level,Level_Order,Difficulty_Level\nGamma,1,hard\nDelta,2,hard\n");
    Load();
    const Adventure& seven = Find("Adventure7");
    ASSERT_EQ(seven.missions.GetSize(), 2u);
    ASSERT_TRUE(seven.missions[0].IsDreamSequence());
    const MissionKey dream(HString("Adventure7"), 0);
    const MissionKey beta(HString("Adventure7"), 1);
    // Of Adventure7's two missions only Beta's five stars count. The totals go by difficulty: 0
    // covers Adventure7 with 5, and 1 covers Adventure8 with two missions of five.
    EXPECT_EQ(m_list.GetAvailableStars(HString("Adventure7")), 5u);
    EXPECT_EQ(m_list.GetTotalAvailableStars(0), 5u);
    EXPECT_EQ(m_list.GetTotalAvailableStars(1), 10u);

    PlayerProfile novice;
    PlayerProfile veteran;
    veteran.SetCareerNumStars(4);
    veteran.MergeMissionStars(dream, 3);
    // Earned stars include the dream sequence's 3 while available stars leave it out, so the two
    // counts do not cover the same missions. The overload with a number sums over a difficulty.
    EXPECT_EQ(m_list.GetEarnedStars(veteran, HString("Adventure7")), 3u) << "a dream sequence's stars count";
    EXPECT_EQ(m_list.GetEarnedStars(veteran, 0u), 3u);
    EXPECT_FALSE(m_list.IsAdventureCompleted(HString("Adventure7"), Profiles({&veteran})));
    EXPECT_FALSE(novice.IsMissionUnlocked(beta)) << "the star test, not the dream sequence";
    EXPECT_TRUE(veteran.IsMissionUnlocked(beta));
    EXPECT_FALSE(m_list.IsMissionUnlocked(beta, Profiles({&novice})));
    // One profile that has the mission unlocked is enough for the group.
    EXPECT_TRUE(m_list.IsMissionUnlocked(beta, Profiles({&novice, &veteran})));
    // A key made from a level name alone belongs to no adventure, so nothing gates it, even
    // without a profile. Index 2 is past Adventure7's two missions and stays locked.
    EXPECT_TRUE(m_list.IsMissionUnlocked(MissionKey(HString("Alpha")), Profiles({})));
    EXPECT_FALSE(m_list.IsMissionUnlocked(MissionKey(HString("Adventure7"), 2), Profiles({&veteran})));
    EXPECT_TRUE(m_list.IsAdventureUnlocked(HString("Adventure7"), Profiles({&veteran})));
    EXPECT_FALSE(m_list.IsAdventureUnlocked(HString("Adventure7"), Profiles({&novice})));
    // Within an adventure the nearest earlier mission must be completed.
    const MissionKey delta(HString("Adventure8"), 1);
    EXPECT_FALSE(novice.IsMissionUnlocked(delta));
    novice.MarkMissionCompleted(MissionKey(HString("Adventure8"), 0));
    EXPECT_TRUE(novice.IsMissionUnlocked(delta));
    veteran.MergeMissionStars(beta, 2);
    veteran.MergeMissionStars(beta, 1);
    EXPECT_EQ(veteran.GetMissionStars(beta), 2u) << "stars never go down";
    // Stars are enough here: the veteran has 3 on the dream sequence and 2 on Beta, and neither
    // was marked completed.
    EXPECT_TRUE(m_list.IsAdventureCompleted(HString("Adventure7"), Profiles({&novice, &veteran})));

    // No current mission: the level's own rating, no drop list, no stars, no bonus.
    m_list.SetLevelDifficultyRating(17);
    EXPECT_EQ(m_list.GetCurrentDifficultyRating(), 17u);
    EXPECT_TRUE(m_list.GetCurrentMissionDropListName().IsEmpty());
    EXPECT_EQ(m_list.GetLevelEndNutBonus(novice), 0u);
    m_list.SetCurrentMission(beta);
    EXPECT_EQ(m_list.GetCurrentDifficultyRating(), 30u);
    EXPECT_EQ(m_list.GetCurrentMissionDropListName(), HString("chests"));
    // Beta's first threshold is 10, but the fifth is 0 and is tried first, so a total of 10 gives
    // five stars, not one.
    EXPECT_EQ(m_list.GetStarsForCurrentMission(1, 10), 5u);
    EXPECT_EQ(m_list.GetStarsForCurrentMission(0, 10), 0u);
    EXPECT_EQ(m_list.GetCurrentMissionStarRequirement(1, 1), 10u);
    EXPECT_EQ(m_list.GetCurrentAdventureDifficulty(), 0u);
    m_list.SetCurrentMission(delta);
    EXPECT_EQ(m_list.GetCurrentAdventureDifficulty(), 1u);
    m_list.SetCurrentMission(beta);
    // Paid once: not to the player who completed the mission already, in full to the team mate.
    PlayerProfile done;
    done.MarkMissionCompleted(beta);
    struct Bonus {
        const PlayerProfile* profile;
        std::uint32_t nuts, experience;
    };
    // Both profiles ask about the same current mission, so the bonus hangs on each profile's own
    // completed mark.
    for (const Bonus& test : {Bonus{&done, 0, 0}, Bonus{&novice, 25, 60}}) {
        EXPECT_EQ(m_list.GetLevelEndNutBonus(*test.profile), test.nuts);
        EXPECT_EQ(m_list.GetLevelEndExperienceBonus(*test.profile), test.experience);
    }
}

// A mission has a progress word only once something has been recorded for it, and without a word
// it is not new. Marking the adventure seen gives its first mission a word that says new; a word
// made by playing does not.
TEST(PlayerProfileMissionTest, ProgressWordsAndNewMarks)
{
    AdventureList list;
    ASSERT_TRUE(ReadAdventureTexts(list, LevelNameFiles{{"Alpha", ""}, {"Beta", ""}},
                                   {{"Adventure3", "Level,Level_Order\nAlpha,1\nBeta,2\n"}}));
    const MissionKey first(HString("Adventure3"), 0);
    const MissionKey second(HString("Adventure3"), 1);
    PlayerProfile profile;
    EXPECT_TRUE(list.IsAdventureNew(HString("Adventure3"), profile));
    EXPECT_FALSE(list.IsMissionNew(first, profile));
    list.MarkAdventureSeen(HString("Adventure3"), profile);
    EXPECT_FALSE(list.IsAdventureNew(HString("Adventure3"), profile));
    EXPECT_TRUE(list.IsMissionNew(first, profile));
    EXPECT_FALSE(list.IsMissionNew(second, profile)) << "no word yet";
    profile.MarkMissionPlayed(second);
    EXPECT_TRUE(list.IsMissionNew(first, profile));
    EXPECT_FALSE(list.IsMissionNew(second, profile));
    EXPECT_FALSE(profile.IsMissionCompleted(second));
    // The star count is cut to its own bits: all ones fill MissionStarBits and leave the completed
    // flag alone.
    profile.MergeMissionStars(second, 0xFFFFFFFF);
    EXPECT_EQ(list.GetMissionStars(profile, second), PlayerProfile::MissionStarBits);
    EXPECT_FALSE(profile.IsMissionCompleted(second)) << "stars stay out of the flag bits";
    EXPECT_EQ(profile.GetMissionStars(MissionKey()), 0u);
    profile.MarkMissionCompleted(MissionKey(HString("Adventure65535"), 0));
    EXPECT_TRUE(profile.IsAdventureNew(HString("Adventure65535")));
}

// The quick-match rows 1 to 100 in order, the average rating, the lower-case file name; a list that names no
// known mission fails and the adventure list drops it.
TEST_F(AdventureListTest, QuickmatchListsReadTheirRowsAgainstTheAdventures)
{
    WriteConfigFile("Adventures/Adventure1.csv", "Level,Level_Order,Difficulty_Rating\nAlpha,1,3\nBeta,2,4\nGamma,3,6\n");
    // Rows are taken by entry number, so 1, 2 and 5 give Alpha, Beta and Gamma although Gamma is
    // written first. Entry 3 has no mission name and entry 4 names an unknown level; both are left
    // out without ending the list.
    WriteConfigFile("QuickmatchMissionLists/Mixed.csv", "Entry,AdventureName,MissionName\n"
                                                        "5,Adventure1,Gamma\n"
                                                        "1,Adventure1,Alpha\n"
                                                        "2,Adventure1,Beta\n"
                                                        "3,Adventure1\n"
                                                        "4,Adventure1,Nowhere\n"
                                                        "101,Adventure1,Alpha\n");
    WriteConfigFile("QuickmatchMissionLists/Unknown.csv", "Entry,AdventureName,MissionName\n1,Adventure99,Alpha\n");
    WriteConfigFile("QuickmatchMissionLists/Notes.ini", "[Nothing]\n");
    Load();
    ASSERT_EQ(m_list.GetQuickmatchMissionLists().GetSize(), 1u) << m_messages;
    const QuickmatchMissionList& mixed = m_list.FindQuickmatchMissionList(HString("mixed"));
    const MissionKey expected[] = {MissionKey(HString("Adventure1"), 0), MissionKey(HString("Adventure1"), 1),
                                   MissionKey(HString("Adventure1"), 2)};
    ASSERT_EQ(mixed.GetMissions().GetSize(), 3u);
    for (std::uint32_t index = 0; index < 3; ++index)
        EXPECT_EQ(mixed.GetMissions()[index], expected[index]) << index;
    // Ratings 3, 4 and 6 sum to 13; over three missions that is 4.33, given as 4.
    EXPECT_EQ(mixed.GetAverageDifficultyRating(), 4u);
    EXPECT_NE(m_messages.find("rows past 100 are not read"), std::string::npos) << m_messages;
    // A name that is not held yields an empty, unnamed list, which can be read like any other.
    EXPECT_TRUE(m_list.FindQuickmatchMissionList(HString("unknown")).GetMissions().IsEmpty());
    EXPECT_TRUE(m_list.FindQuickmatchMissionList(HString("unknown")).GetName().IsEmpty());
}

} // namespace
} // namespace Kestrum::Test
