/*
 * Drives the host's quick match through its countdown, its choice of a mission list, the start and
 * advance of missions, and suspension around host migration. The ordering test needs no
 * application; the others run on a fixture that empties the adventure list, makes sure one player
 * slot is occupied and lets each test add its own lists. Quick match is then either stepped
 * directly or carried along by application frames, which count the time down. State lives in the
 * application's quick match and adventure list, so lists must be added before a choice, and quick
 * match switched on before its countdown is observed.
 */
#include "core/settings/IniFile.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/app/online/QuickMatch.h"
#include "game/hud/HUD.h"
#include "game/progress/AdventureList.h"
#include "game/settings/LevelSettings.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "online/NetworkManager.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Each mission added is the same key, so a list's length is what varies: position 1 of a
// two-mission list is still Adventure1 mission 0. Zero missions gives a list with nothing to play.
// The rating is cast to unsigned, so callers must keep it at zero or above.
QuickmatchMissionList MakeList(const char* const name, const std::int32_t rating, const std::uint32_t missions = 1)
{
    QuickmatchMissionList list;
    list.SetName(HString(name));
    list.SetAverageDifficultyRating(static_cast<std::uint32_t>(rating));
    for (std::uint32_t mission = 0; mission < missions; ++mission)
        list.AddMission(MissionKey(HString("Adventure1"), 0));
    return list;
}

// Takes the lists by value because it sorts them in place, and returns only the names so that a
// failed expectation prints readably. The sort is stable: lists the order treats as equal would
// keep their input order.
std::vector<std::string> SortedNames(std::vector<QuickmatchMissionList> lists, const float target)
{
    QuickMatch::MissionListRatingOrder order;
    order.target = target;
    std::stable_sort(lists.begin(), lists.end(), order);
    std::vector<std::string> names;
    for (const QuickmatchMissionList& list : lists)
        names.emplace_back(list.GetName().CStr());
    return names;
}

TEST(QuickMatchOrderTest, ListsNearestTheTargetComeFirstThenByName)
{
    // Distances from 22 are 2 for twenty, 12 for ten and 18 for forty, so neither ascending nor
    // descending rating would give this result.
    EXPECT_EQ(SortedNames({MakeList("ten", 10), MakeList("twenty", 20), MakeList("forty", 40)}, 22.0f),
              (std::vector<std::string>{"twenty", "ten", "forty"}));
    // Both ratings lie 4 away from 22, one above and one below, so the name decides. The pair is
    // given in both input orders because a stable sort without the name rule would pass one of
    // them by luck.
    EXPECT_EQ(SortedNames({MakeList("b", 26), MakeList("a", 18)}, 22.0f), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(SortedNames({MakeList("a", 18), MakeList("b", 26)}, 22.0f), (std::vector<std::string>{"a", "b"}));
}

// The host's quick match on the sample game, in the Van: the application's own frame drives it.
class QuickMatchTest : public SampleGameTest {
protected:
    QuickMatchTest() : SampleGameTest("game-quick-match") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        // The countdown tests rely on starting here: a countdown that runs out in the Van is what
        // starts a mission.
        ASSERT_TRUE(m_application->IsInVan());
        quickMatch = m_application->GetQuickMatch();
        ASSERT_NE(quickMatch, nullptr);
        adventures = m_application->GetAdventureList();
        // The choices below are among the lists each test adds.
        adventures->ClearQuickmatchMissionLists();
        // Read from the level settings rather than written as a number, so the expectations follow
        // the sample content.
        timer = m_application->GetLevelSettings().GetQuickmatchLevelStartTimer();
        // The offline game holds no player slot; the choice waits for one.
        if (GetOccupiedPlayerSlotCount() == 0) {
            // The record carries this machine's own GUID and its first local user, which makes the
            // occupied slot a local player's.
            GlobalUserData record;
            record.machineGuid = NetworkManager::GetInstance()->GetLocalGUID();
            record.localUser = 0;
            record.playerSlot = 0;
            ASSERT_TRUE(m_application->GetEngine().GetSession()->ApplyRecord(0, record));
        }
        ASSERT_EQ(GetOccupiedPlayerSlotCount(), 1);
    }
    void AddLists(const std::vector<QuickmatchMissionList>& lists)
    {
        for (const QuickmatchMissionList& list : lists)
            adventures->AddQuickmatchMissionList(list);
    }

    QuickMatch* quickMatch = nullptr;
    AdventureList* adventures = nullptr;
    // The full countdown in seconds, as quick match sets it when switched on.
    float timer = 0.0f;
};

TEST_F(QuickMatchTest, TheSetHasIdTwentyTwoAndTheCountdownShowsWholeSeconds)
{
    EXPECT_EQ(quickMatch->GetReplicatedSet().GetId(), 22);
    EXPECT_EQ(quickMatch->GetReplicatedSet().GetVariableCount(), 3u);
    // Before any reset quick match is off, and index -1 stands for no mission list.
    EXPECT_FALSE(quickMatch->IsQuickmatch());
    EXPECT_EQ(quickMatch->GetMissionIndex(), -1);
    // Whole seconds are cut, not rounded: 2.9 shows as 2. Negative and NaN values are stored as 0,
    // so the countdown stays a usable number.
    quickMatch->SetCountdown(2.9f);
    EXPECT_EQ(quickMatch->GetCountdownSeconds(), 2);
    quickMatch->SetCountdown(-3.0f);
    EXPECT_EQ(quickMatch->GetCountdown(), 0.0f);
    quickMatch->SetCountdown(std::nanf(""));
    EXPECT_EQ(quickMatch->GetCountdown(), 0.0f);
}

// A list is chosen at the first frame that leaves the countdown 4 s below the timer; when it runs out in the
// Van the list's mission starts and the countdown starts again.
TEST_F(QuickMatchTest, TheCountdownChoosesAListThenStartsItsMissionInTheVan)
{
    AddLists({MakeList("only", 1, 2)});
    quickMatch->Reset(true);
    EXPECT_TRUE(quickMatch->IsQuickmatch());
    EXPECT_EQ(quickMatch->GetCountdown(), timer);
    // Frames of exactly one second: after three the countdown is at the timer less 3, one second
    // short of the choice.
    for (int second = 1; second <= 3; ++second) {
        m_application->Update(1.0f);
        EXPECT_TRUE(quickMatch->GetMissionListName().IsEmpty()) << second;
    }
    m_application->Update(1.0f);
    EXPECT_EQ(quickMatch->GetCountdownSeconds(), static_cast<std::int32_t>(timer) - 4);
    EXPECT_EQ(quickMatch->GetMissionListName(), HString("only"));
    EXPECT_EQ(quickMatch->GetMissionIndex(), 0);
    // The HUD gets the same whole seconds within the frame that made the choice.
    EXPECT_EQ(m_application->GetGameHUD()->GetMapStartTimer(), static_cast<std::int32_t>(timer) - 4);

    // 0.5 less 0.7 would be -0.2, which is held at 0. That frame only ends the countdown; the next
    // one acts on it.
    quickMatch->SetCountdown(0.5f);
    m_application->Update(0.7f);
    EXPECT_EQ(quickMatch->GetCountdown(), 0.0f);
    EXPECT_EQ(quickMatch->GetCountdownSeconds(), 0);
    // Taken before the frame that starts the mission. The later wait needs this baseline because
    // being in play alone is already true of the Van.
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    m_application->Update(0.016f);
    // Restarted, and counted down by the same frame, which still plays the Van.
    EXPECT_NEAR(quickMatch->GetCountdown(), timer, 0.02f);
    ASSERT_TRUE(RunUntil([&] { return m_application->GetLevelLoadCount() > loads && m_application->IsPlaying(); }));
    EXPECT_FALSE(m_application->IsInVan());
    EXPECT_EQ(m_application->GetCurrentMissionKey(), MissionKey(HString("Adventure1"), 0));
}

// Missions that end the game ("ShowEndGame" of the adventure) are never the list's current mission: advancing
// walks past them, and a list standing on one has no mission to start.
TEST_F(QuickMatchTest, EndGameMissionsAreSkippedAndNeverCurrent)
{
    // All five level names point at one file, as only the adventure's mission rows matter here.
    AdventureList::LevelFileTable levelFiles;
    for (const char* level : {"Crate", "Finale", "Epilogue", "Crate2", "Finale2"})
        levelFiles.Insert(HString(level), FilePath::CreateContentFilePath(String("Levels\\Sample\\Crate.ini")));
    ASSERT_TRUE(ReadAdventureTexts(*adventures, levelFiles,
                                   {{"Adventure9", "Level,Level_Order,ShowEndGame\nCrate,1,0\nFinale,2,1\nEpilogue,3,1\n"
                                                   "Crate2,4,0\nFinale2,5,1\n"}}));
    // The index counts the adventure's rows from 0: rows 0 and 3 are playable, rows 1, 2 and 4 end
    // the game.
    const auto key = [](const std::uint16_t index) { return MissionKey(HString("Adventure9"), index); };
    ASSERT_TRUE(adventures->GetMission(key(1)).showEndGame);
    ASSERT_TRUE(adventures->GetMission(key(2)).showEndGame);
    ASSERT_FALSE(adventures->GetMission(key(3)).showEndGame);

    // The index is a position in the list, not the adventure's mission index. A position of 0 with
    // an unset key means standing on an end-game mission; -1 means the list is over.
    struct Step {
        std::int32_t index;
        MissionKey current;
    };
    const struct {
        const char* name;
        std::vector<std::uint16_t> missions;
        // After the choice, then after each advance.
        std::vector<Step> steps;
    } cases[] = {
        {"two end games between", {0, 1, 2, 3, 4}, {{0, key(0)}, {3, key(3)}, {-1, MissionKey()}}},
        {"end game first", {1, 3}, {{0, MissionKey()}, {1, key(3)}, {-1, MissionKey()}}},
        {"only end game", {4, 1}, {{0, MissionKey()}, {-1, MissionKey()}}},
    };
    for (const auto& test : cases) {
        SCOPED_TRACE(test.name);
        QuickmatchMissionList list;
        list.SetName(HString(test.name));
        list.SetAverageDifficultyRating(1);
        for (const std::uint16_t index : test.missions)
            list.AddMission(key(index));
        adventures->ClearQuickmatchMissionLists();
        AddLists({list});
        // Switching off first drops the list and the history of the previous case; switching on
        // while already on would keep the history.
        quickMatch->Reset(false);
        quickMatch->Reset(true);
        quickMatch->ChooseNextMissionList();
        ASSERT_EQ(quickMatch->GetMissionListName(), list.GetName());
        for (std::size_t step = 0; step < test.steps.size(); ++step) {
            // Step 0 checks the state right after the choice, so only later steps advance.
            if (step > 0)
                quickMatch->AdvanceMission();
            EXPECT_EQ(quickMatch->GetMissionIndex(), test.steps[step].index) << "step " << step;
            EXPECT_EQ(quickMatch->GetCurrentMissionKey(), test.steps[step].current) << "step " << step;
        }
    }

    // In the Van, a countdown that runs out on an end-game mission starts nothing and restarts.
    adventures->ClearQuickmatchMissionLists();
    QuickmatchMissionList endGame;
    endGame.SetName(HString("end game"));
    endGame.AddMission(key(1));
    AddLists({endGame});
    quickMatch->Reset(true);
    quickMatch->ChooseNextMissionList();
    ASSERT_EQ(quickMatch->GetMissionListName(), endGame.GetName());
    quickMatch->SetCountdown(0.0f);
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    m_application->Update(0.016f);
    EXPECT_NEAR(quickMatch->GetCountdown(), timer, 0.02f);
    // A few more frames give a level load that was merely delayed the chance to show in the count.
    for (int frame = 0; frame < 5; ++frame)
        m_application->Update(0.016f);
    EXPECT_EQ(m_application->GetLevelLoadCount(), loads);
    EXPECT_TRUE(m_application->IsInVan());
}

TEST_F(QuickMatchTest, AdvancingPastTheLastMissionForgetsTheList)
{
    AddLists({MakeList("two", 1, 2)});
    quickMatch->Reset(true);
    quickMatch->ChooseNextMissionList();
    ASSERT_EQ(quickMatch->GetMissionListName(), HString("two"));
    EXPECT_TRUE(quickMatch->GetCurrentMissionKey().IsSet());
    quickMatch->AdvanceMission();
    EXPECT_EQ(quickMatch->GetMissionIndex(), 1);
    EXPECT_TRUE(quickMatch->GetCurrentMissionKey().IsSet());
    quickMatch->AdvanceMission();
    EXPECT_EQ(quickMatch->GetMissionIndex(), -1);
    EXPECT_TRUE(quickMatch->GetMissionListName().IsEmpty());
    EXPECT_FALSE(quickMatch->GetCurrentMissionKey().IsSet());
    // Advancing with no list chosen changes nothing.
    quickMatch->AdvanceMission();
    EXPECT_EQ(quickMatch->GetMissionIndex(), -1);
}

// The first choice is one of the three lists nearest the target; the recent history keeps the next choices
// apart until every playable list was had; empty lists are never chosen.
TEST_F(QuickMatchTest, ChoicesComeFromTheBestListsNotPlayedRecently)
{
    // Ratings are set relative to the players' level. Cutting its fraction keeps a, b and c
    // nearest: at level 1.5 the target is 1 and they lie 0.5, 0.5 and 1.5 away.
    const std::int32_t target = static_cast<std::int32_t>(m_application->GetAveragePlayerLevel());
    AddLists({MakeList("e", target + 40), MakeList("a", target), MakeList("empty", target, 0), MakeList("c", target + 2),
              MakeList("b", target + 1), MakeList("d", target + 20)});
    quickMatch->Reset(true);
    quickMatch->ChooseNextMissionList();
    const std::string first = quickMatch->GetMissionListName().CStr();
    EXPECT_TRUE(first == "a" || first == "b" || first == "c") << first;

    std::vector<std::string> chosen{first};
    for (int choice = 0; choice < 4; ++choice) {
        quickMatch->ChooseNextMissionList();
        chosen.emplace_back(quickMatch->GetMissionListName().CStr());
    }
    // Five choices can fill a set of five names only if none repeats, and the list without
    // missions would show up as a stranger.
    EXPECT_EQ(std::set<std::string>(chosen.begin(), chosen.end()), (std::set<std::string>{"a", "b", "c", "d", "e"}));
    // The history keeps the last four of five playable lists: the sixth choice is the first one again.
    quickMatch->ChooseNextMissionList();
    EXPECT_EQ(quickMatch->GetMissionListName().CStr(), chosen[0]);

    // Switching on again while on keeps the history; from off it starts afresh.
    const std::uint32_t recent = quickMatch->GetRecentLists().GetSize();
    quickMatch->Reset(true);
    EXPECT_EQ(quickMatch->GetRecentLists().GetSize(), recent);
    quickMatch->Reset(false);
    EXPECT_TRUE(quickMatch->GetMissionListName().IsEmpty());
    EXPECT_EQ(quickMatch->GetCountdown(), 0.0f);
    quickMatch->Reset(true);
    EXPECT_EQ(quickMatch->GetRecentLists().GetSize(), 0u);
}

TEST_F(QuickMatchTest, ASingleRecentListIsChosenAgain)
{
    AddLists({MakeList("solo", 3)});
    quickMatch->Reset(true);
    quickMatch->ChooseNextMissionList();
    ASSERT_EQ(quickMatch->GetMissionListName(), HString("solo"));
    quickMatch->ChooseNextMissionList();
    EXPECT_EQ(quickMatch->GetMissionListName(), HString("solo"));
    // The repeated choice does not enter the history a second time.
    EXPECT_EQ(quickMatch->GetRecentLists().GetSize(), 1u);
}

TEST_F(QuickMatchTest, AfterHostMigrationTheCountdownIsAtLeastTheMinimum)
{
    const float minimum = m_application->GetLevelSettings().GetQuickmatchLevelStartTimerMigrateMinTime();
    ASSERT_GT(minimum, 0.0f);
    // The choice stands at position 0 of three, so resuming has a next mission to move to.
    AddLists({MakeList("two", 1, 3)});
    quickMatch->Reset(true);
    quickMatch->ChooseNextMissionList();
    quickMatch->Suspend();
    // Setting the countdown works while suspended, but the one-second frame after it takes nothing
    // off.
    quickMatch->SetCountdown(minimum + 2.5f);
    m_application->Update(1.0f);
    EXPECT_EQ(quickMatch->GetCountdown(), minimum + 2.5f) << "suspended";
    quickMatch->ResumeAfterHostMigration();
    EXPECT_FALSE(quickMatch->IsSuspended());
    EXPECT_EQ(quickMatch->GetMissionIndex(), 1) << "the next mission";
    // Already above the minimum, so it is only cut to whole seconds: with a minimum of 10, 12.5
    // becomes 12.
    EXPECT_EQ(quickMatch->GetCountdown(), std::floor(minimum + 2.5f));

    quickMatch->Suspend();
    quickMatch->SetCountdown(0.0f);
    quickMatch->ResumeAfterHostMigration();
    // A countdown that had run out is raised to the minimum instead of starting a mission at once.
    EXPECT_EQ(quickMatch->GetCountdown(), minimum);
}

} // namespace
} // namespace Kestrum::Test
