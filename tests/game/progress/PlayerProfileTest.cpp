/*
 * Fills PlayerProfile objects, saves them to a GameSaveFile and loads them again, comparing the
 * saved texts and the progress that comes back. The fixture first sets up what the profile looks
 * things up in: the localised strings, an adventure list and the item database. Progress is kept
 * as one 32-bit word for each mission, and several expected values are such words written out.
 * Further tests record level results, where the mission is the adventure list's current one, and
 * check which missions are open.
 */
#include "core/loc/LocManager.h"
#include "core/save/PlatformContentRecord.h"
#include "game/progress/AdventureList.h"
#include "game/progress/PlayerProfile.h"
#include "game/settings/GameSaveFile.h"
#include "game/settings/RPGItemManager.h"
#include "tests/core/settings/SettingsTestSupport.h"
#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// An absent key gives a text of its own, which keeps it apart from a key saved with an empty text.
std::string TextOf(const GameSaveFile& data, const char* key)
{
    String text;
    return data.GetText(String(key), text) ? text.CStr() : "<absent>";
}

// An adventure without progress gives {99}, which keeps it apart from one that is known but has no
// words, as after loading an empty text.
std::vector<std::uint32_t> WordsOf(const PlayerProfile& profile, const char* adventure)
{
    const PlayerProfile::MissionWords* const words = profile.FindMissionWords(HString(adventure));
    return words ? std::vector<std::uint32_t>(words->Begin(), words->End()) : std::vector<std::uint32_t>{99};
}

std::vector<std::string> NamesOf(const PlayerProfile::Names& names)
{
    std::vector<std::string> texts;
    for (const HString name : names)
        texts.emplace_back(name.CStr());
    return texts;
}

// Two adventures (the second's middle mission a dream sequence) and two items of the item database.
class PlayerProfileTest : public SettingsTest::ConfigFolderTest {
protected:
    void SetUp() override
    {
        ConfigFolderTest::SetUp();
        // A LocManager left from before is removed, so that the new one is created with the string
        // file in place. The name Adventure9_mission2 counts from 1 and so belongs to missions[1];
        // its text is what makes that mission a dream sequence, so the adventures are read after
        // the strings.
        LocManager::Destroy();
        m_folder.WriteFile("game/Data/Content/Loc/English/locale.inix", "[Strings]\nAdventure9_mission2=Dream Sequence\n");
        ASSERT_TRUE(LocManager::Create());
        ASSERT_TRUE(ReadAdventureTexts(
            m_list, LevelNameFiles{{"Alpha", ""}, {"Beta", ""}, {"Gamma", ""}},
            {{"Adventure3", "Level,Level_Order,StarReq_1P_1Star,StarReq_1P_2Star,StarReq_1P_3Star,StarReq_1P_4Star,"
                            "StarReq_1P_5Star\nAlpha,1,10,20,30,40,50\nBeta,2,10,20,30,40,50\n"},
             {"Adventure9", "Level,Level_Order,Minimum_Player_Level\nAlpha,1,50\nBeta,2,0\nGamma,3,0\n"}}));
        ASSERT_TRUE(m_list.FindAdventure(HString("Adventure9"))->missions[1].IsDreamSequence());
        // Unlocking and loading accept only names that the item database holds, so both items must
        // be there before a profile is filled.
        for (const char* const name : {"helmet", "boots"}) {
            RPGItem item;
            item.name = HString(name);
            item.slot = 1;
            RPGItemManager::Get().AddItem(item);
        }
    }
    void TearDown() override
    {
        RPGItemManager::Get().ClearItems();
        LocManager::Destroy();
        ConfigFolderTest::TearDown();
    }

    AdventureList m_list;
    GameSaveFile m_data{PlatformContentRecord(), 1};
};

TEST_F(PlayerProfileTest, SavedAndLoadedAgainTheProfileIsTheSame)
{
    PlayerProfile profile;
    // Each counter gets a number of its own, 11 to 20, so two counters mixed up in saving would
    // show. spendableNuts is the fourth and gets 14, the number read back under NumNuts.
    std::uint32_t value = 11;
    for (std::uint32_t* const counter :
         {&profile.careerExperience, &profile.careerNuts, &profile.leaderboardNuts, &profile.spendableNuts,
          &profile.careerRobotKills, &profile.levelsCompleted, &profile.levelsCompletedWithoutDamage,
          &profile.deflectedBullets, &profile.revives, &profile.careerStars})
        *counter = value++;
    profile.achievements[0] = true;
    profile.achievements[7] = true;
    profile.SetShowTutorialInMetaMap(false);
    EXPECT_TRUE(profile.AddUnlockedItem(HString("helmet")));
    EXPECT_FALSE(profile.AddUnlockedItem(HString("ghost"))) << "no such item";
    EXPECT_FALSE(profile.AddUnlockedItem(HString("helmet"))) << "once";
    EXPECT_TRUE(profile.AddPickedUpItem(HString("boots")));
    EXPECT_TRUE(profile.AddPickedUpItem(HString("helmet")));
    // Both items are new once picked up; clearing boots leaves helmet alone, so it is saved as
    // NewItem_0 though it is PickedUpItem_1.
    profile.ClearItemNew(HString("boots"));
    const MissionKey first(HString("Adventure3"), 0);
    profile.MarkMissionPlayed(first);
    profile.MergeMissionStars(first, 3);
    // Index 2 lies past the two missions the list has for Adventure3; the words grow to reach it,
    // and the untouched mission 1 is filled with 0.
    profile.MarkMissionCompleted(MissionKey(HString("Adventure3"), 2));
    profile.MarkAdventureSeen(HString("Adventure9"));
    profile.SetLastLocalMission(MissionKey(HString("Adventure9"), 2));

    ASSERT_TRUE(profile.Save(m_data));
    // 1073741827 is 0x40000003, the played bit 0x40000000 with 3 stars in the low bits. 2147483648
    // is 0x80000000, the completed bit, set here without the played one.
    EXPECT_EQ(TextOf(m_data, "__ADVENTURE_Adventure3"), "1073741827, 0, 2147483648");
    EXPECT_EQ(TextOf(m_data, "__ADVENTURE_Adventure9"), "0");
    EXPECT_EQ(TextOf(m_data, "PickedUpItem_1"), "helmet");
    EXPECT_EQ(TextOf(m_data, "NewItem_0"), "helmet");
    EXPECT_EQ(TextOf(m_data, "LastLocalLevelKeyName"), "Adventure9");
    std::uint32_t number = 0;
    EXPECT_TRUE(m_data.GetUInt32(String("NumNuts"), number));
    EXPECT_EQ(number, 14u);

    PlayerProfile loaded;
    ASSERT_TRUE(loaded.Load(m_data));
    const CareerStats& stats = loaded;
    const CareerStats& saved = profile;
    for (std::uint32_t index = 0; index < CareerStats::StatisticCount; ++index)
        EXPECT_EQ(stats.GetStatisticValue(index), saved.GetStatisticValue(index)) << CareerStats::GetStatisticName(index);
    EXPECT_TRUE(loaded.GetShowTutorialInInventory());
    EXPECT_FALSE(loaded.GetShowTutorialInMetaMap());
    EXPECT_EQ(NamesOf(loaded.GetUnlockedItems()), (std::vector<std::string>{"helmet"}));
    EXPECT_EQ(NamesOf(loaded.GetPickedUpItems()), (std::vector<std::string>{"boots", "helmet"}));
    EXPECT_EQ(NamesOf(loaded.GetNewItems()), (std::vector<std::string>{"helmet"})) << "as saved, not as picked up";
    EXPECT_EQ(WordsOf(loaded, "Adventure3"), WordsOf(profile, "Adventure3"));
    EXPECT_EQ(WordsOf(loaded, "Adventure9"), (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(loaded.GetLastLocalMission(), profile.GetLastLocalMission());
    EXPECT_EQ(loaded.GetMissionStars(first), 3u);
}

// Lists read up to their first missing name; names of no item are dropped; the new lists are taken as they
// stand.
TEST_F(PlayerProfileTest, ListsReadBackThroughTheirChecks)
{
    // The count is far larger than the list. Reading ends at the missing UnlockedItem_3, so the
    // name stored under 4 is not reached, while the ghost before it is dropped without ending the
    // list.
    m_data.SetUInt32(String("UnlockedItemCount"), 4000000000u);
    m_data.SetText(String("UnlockedItem_0"), String("helmet"));
    m_data.SetText(String("UnlockedItem_1"), String("ghost"));
    m_data.SetText(String("UnlockedItem_2"), String("boots"));
    m_data.SetText(String("UnlockedItem_4"), String("boots"));
    m_data.SetUInt32(String("NewItemCount"), 2);
    m_data.SetText(String("NewItem_0"), String("ghost"));
    m_data.SetText(String("NewItem_1"), String("helmet"));
    m_data.SetText(String("CareerNumBots"), String("many"));
    PlayerProfile profile;
    profile.careerRobotKills = 5;
    EXPECT_TRUE(profile.Load(m_data));
    EXPECT_EQ(NamesOf(profile.GetUnlockedItems()), (std::vector<std::string>{"helmet", "boots"}));
    EXPECT_EQ(NamesOf(profile.GetNewItems()), (std::vector<std::string>{"ghost", "helmet"}));
    EXPECT_EQ(profile.careerRobotKills, 5u) << "an unreadable counter stays";
}

// The texts are lists of unsigned 32-bit numbers: 4294967295 still fits and 4294967296 does not.
// An empty text is a valid list of no words, but an empty place between or after commas, a minus
// sign or a trailing letter fails the load.
TEST_F(PlayerProfileTest, AdventureTextsLoadOrEmptyTheProgress)
{
    struct Case {
        const char* text;
        bool loads;
        std::vector<std::uint32_t> words;
    };
    const Case cases[] = {
        {"1073741827, 0", true, {0x40000003u, 0}},
        {"", true, {}},
        {" 7,8", true, {7, 8}},
        {"4294967295", true, {0xFFFFFFFFu}},
        {"1, , 2", false, {}},
        {"1,", false, {}},
        {"x", false, {}},
        {"-1", false, {}},
        {"3x", false, {}},
        {"4294967296", false, {}},
    };
    for (const Case& c : cases) {
        GameSaveFile data{PlatformContentRecord(), 1};
        data.SetText(String("__ADVENTURE_Adventure3"), String(c.text));
        // With a good text for a second adventure, the failing cases show that one bad text costs
        // the progress of both, while the counter saved beside them still loads.
        data.SetText(String("__ADVENTURE_Adventure9"), String("1"));
        data.SetUInt32(String("CareerNumNuts"), 40);
        PlayerProfile profile;
        EXPECT_EQ(profile.Load(data), c.loads) << c.text;
        EXPECT_EQ(profile.careerNuts, 40u) << c.text;
        if (c.loads) {
            EXPECT_EQ(WordsOf(profile, "Adventure3"), c.words) << c.text;
            EXPECT_TRUE(profile.Save(data));
            // Saving puts a comma and a space between the words, so " 7,8" comes back as "7, 8";
            // the other texts that load already have that form.
            EXPECT_EQ(TextOf(data, "__ADVENTURE_Adventure3"), c.text[0] == ' ' ? "7, 8" : c.text) << c.text;
        } else {
            EXPECT_TRUE(profile.IsAdventureNew(HString("Adventure3"))) << c.text;
            EXPECT_TRUE(profile.IsAdventureNew(HString("Adventure9"))) << "the whole table empties: " << c.text;
        }
    }
}

// Progress of adventures the list does not hold is written back as it was read, even when it does not read as
// numbers; the list's adventures still load.
TEST_F(PlayerProfileTest, UnknownAdventuresAreKeptAsTheyWere)
{
    m_data.SetText(String("__ADVENTURE_Adventure77"), String("5, not numbers"));
    m_data.SetText(String("__ADVENTURE_Adventure3"), String("1"));
    PlayerProfile profile;
    ASSERT_TRUE(profile.Load(m_data));
    EXPECT_TRUE(profile.IsAdventureNew(HString("Adventure77")));
    // Saved to a fresh file, so the unknown adventure's text can come only from the profile and
    // not from what m_data still holds.
    GameSaveFile written{PlatformContentRecord(), 1};
    ASSERT_TRUE(profile.Save(written));
    EXPECT_EQ(TextOf(written, "__ADVENTURE_Adventure77"), "5, not numbers");
    EXPECT_EQ(TextOf(written, "__ADVENTURE_Adventure3"), "1");
}

// Recording levels: the current mission is played and completed, its best stars kept, and the career stars
// are the sum over every adventure.
TEST_F(PlayerProfileTest, RecordedLevelsKeepTheBestStarsAndCountTheCareerStars)
{
    PlayerProfile profile;
    profile.MergeMissionStars(MissionKey(HString("Adventure9"), 1), 2);
    const MissionKey second(HString("Adventure3"), 1);
    // RecordLevelResults is not told the mission; it takes the list's current one, so this has to
    // come first.
    m_list.SetCurrentMission(second);
    LevelResults results;
    results.nuts = 5;
    // 25 reaches the StarReq_1P limits 10 and 20 but not 30, so the mission earns 2 stars; with
    // the 2 merged above, the sum is 4.
    profile.RecordLevelResults(results, 1, 25);
    EXPECT_EQ(profile.GetMissionStars(second), 2u);
    EXPECT_TRUE(profile.IsMissionCompleted(second));
    EXPECT_FALSE(profile.IsMissionNew(second));
    EXPECT_EQ(profile.careerStars, 4u) << "a dream sequence's stars count";
    EXPECT_EQ(profile.careerNuts, 5u);

    profile.careerStarsAvailable = false;
    profile.RecordLevelResults(results, 1, 12);
    EXPECT_EQ(profile.GetMissionStars(second), 2u) << "a replay with fewer stars keeps the best";
    EXPECT_EQ(profile.careerStars, 4u);
    EXPECT_TRUE(profile.careerStarsAvailable);
    // 30 is exactly the third limit and counts as reached: 3 stars here and 2 in Adventure9 make
    // 5.
    profile.RecordLevelResults(results, 1, 30);
    EXPECT_EQ(profile.careerStars, 5u);
    EXPECT_EQ(profile.levelsCompleted, 3u);

    // Without a current mission only the career grows.
    m_list.SetCurrentMission(MissionKey());
    profile.RecordLevelResults(results, 1, 30);
    EXPECT_EQ(profile.levelsCompleted, 4u);
    // 0xC0000003 joins the completed bit, the played bit and 3 stars. Mission 0 was never recorded
    // and stays 0.
    EXPECT_EQ(WordsOf(profile, "Adventure3"), (std::vector<std::uint32_t>{0, 0xC0000003u}));
}

TEST_F(PlayerProfileTest, MissionsAfterADreamSequenceWaitForTheMissionBeforeIt)
{
    PlayerProfile profile;
    // Gamma is at index 2 and the dream sequence at index 1, so the mission that has to be
    // completed is the one at index 0.
    const MissionKey gamma(HString("Adventure9"), 2);
    EXPECT_FALSE(profile.IsMissionUnlocked(gamma));
    profile.MarkMissionCompleted(MissionKey(HString("Adventure9"), 1));
    EXPECT_FALSE(profile.IsMissionUnlocked(gamma)) << "the dream sequence does not open it";
    profile.MarkMissionCompleted(MissionKey(HString("Adventure9"), 0));
    EXPECT_TRUE(profile.IsMissionUnlocked(gamma));
    // This mission is completed already and still not unlocked: the row's Minimum_Player_Level of
    // 50 is compared with careerStars, which is 0 until the next line sets exactly 50.
    EXPECT_FALSE(profile.IsMissionUnlocked(MissionKey(HString("Adventure9"), 0))) << "50 stars needed";
    profile.careerStars = 50;
    EXPECT_TRUE(profile.IsMissionUnlocked(MissionKey(HString("Adventure9"), 0)));
}

TEST_F(PlayerProfileTest, OnlyAllLocalGamesRememberTheirMission)
{
    PlayerProfile profile;
    const MissionKey current(HString("Adventure3"), 1);
    m_list.SetCurrentMission(current);
    profile.RememberLastLocalMission(false);
    EXPECT_FALSE(profile.GetLastLocalMission().IsValid());
    profile.RememberLastLocalMission(true);
    EXPECT_EQ(profile.GetLastLocalMission(), current);
    m_list.SetCurrentMission(MissionKey(HString("Alpha")));
    profile.RememberLastLocalMission(true);
    EXPECT_EQ(profile.GetLastLocalMission(), current) << "a level that is no mission leaves it";

    // None saved: the empty name and 65535, which load as no mission.
    PlayerProfile none;
    // The empty profile is saved over m_data, and the other one, which still remembers a mission,
    // loads it: the saved emptiness has to replace what was there.
    ASSERT_TRUE(none.Save(m_data));
    EXPECT_EQ(TextOf(m_data, "LastLocalLevelKeyName"), "");
    std::uint16_t index = 0;
    EXPECT_TRUE(m_data.GetUInt16(String("LastLocalPlayLevelMissionIndex"), index));
    EXPECT_EQ(index, MissionKey::NoIndex);
    ASSERT_TRUE(profile.Load(m_data));
    EXPECT_FALSE(profile.GetLastLocalMission().IsValid());
}

} // namespace
} // namespace Kestrum::Test
