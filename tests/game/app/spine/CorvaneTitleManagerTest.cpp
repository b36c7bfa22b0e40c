/*
 * Checks the leaderboard table, the title manager that looks boards up and browses them, the
 * matchmaker's states and the lifetime of the platform objects. The fixture loads four adventures
 * of known difficulty into an adventure list, and the title manager draws on that list for the
 * current mission and for browsing by difficulty. Board ids count from 1, the overall board, and
 * tie the tests together: the table, the lookup, the browsing and the created boards must all
 * agree on them. The last two tests use no fixture and build their own matchmaker and platform
 * object.
 */
#include "core/settings/IniFile.h"
#include "game/services/CorvaneMatchmaker.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneTitleManager.h"
#include "game/progress/MissionKey.h"
#include "game/progress/AdventureList.h"
#include "online/LeaderboardManager.h"

#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// Adventures 2 and 6 are normal, 5 hard and 4 insane; each has five missions.
class CorvaneTitleManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Indexed by the difficulty plus one: Adventure04 has difficulty 2 and so gets names[3],
        // insane.
        const char* const names[] = {"", "normal", "hard", "insane"};
        std::vector<std::pair<std::string, std::string>> tables;
        for (const auto& [adventure, difficulty] :
             std::vector<std::pair<const char*, int>>{{"Adventure02", 0}, {"Adventure04", 2}, {"Adventure05", 1},
                                                      {"Adventure06", 0}}) {
            std::string text = "Level,Level_Order,Difficulty_Level\n";
            for (int mission = 1; mission <= 5; ++mission)
                text += "M" + std::to_string(mission) + "," + std::to_string(mission) + "," + names[difficulty + 1] + "\n";
            tables.emplace_back(adventure, text);
        }
        // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test browses
        // a list that was not loaded.
        ASSERT_TRUE(Kestrum::Test::ReadAdventureTexts(adventures, Kestrum::Test::LevelNameFiles{{"M1", ""}, {"M2", ""}, {"M3", ""}, {"M4", ""}, {"M5", ""}},
                                       tables));
    }

    // Takes the step as a pointer to member, so that one table of cases can drive all four
    // browsing methods.
    std::int32_t Browse(void (CorvaneTitleManager::*step)(std::int32_t&, std::int32_t, std::int32_t),
                        const std::int32_t current, const std::int32_t difficulty)
    {
        // No case expects -100, so a step that leaves the id unwritten fails the comparison.
        std::int32_t id = -100;
        (titles.*step)(id, current, difficulty);
        return id;
    }

    // The title manager is not handed this list, yet its answers follow the list's current mission
    // and difficulties. Members are destroyed in reverse order, so titles goes before the list.
    AdventureList adventures;
    CorvaneTitleManagerPC titles;
};

TEST_F(CorvaneTitleManagerTest, TheTableHoldsTheOverallBoardThenThreeBoardsPerMission)
{
    const LeaderboardDefinition* const rows = InitializeLeaderboardDefinitions();
    struct Row {
        std::int32_t id;
        const char* token;
        std::uint16_t mask;
        std::uint16_t adventure;
        std::uint16_t mission;
    };
    // The mask has bit n - 1 set for n players: 1 and 2 stand for one and two players, 12 = 4 + 8
    // for three or four, and 15 for all four counts. Tokens number missions from 1, missionIndex
    // from 0. A mission without boards takes up no ids: mission4 of adventure 1 starts at 8, where
    // a full set of missions would put it at 11.
    const Row expected[] = {
        {1, "leaderboard_overall_nuts_loc_token", 15, 255, 255},
        {2, "leaderboard_adventure01_mission1_oneplayer", 1, 1, 0},
        {3, "leaderboard_adventure01_mission1_twoplayer", 2, 1, 0},
        {4, "leaderboard_adventure01_mission1_threefourplayer", 12, 1, 0},
        {8, "leaderboard_adventure01_mission4_oneplayer", 1, 1, 3},
        {15, "leaderboard_adventure02_mission3_twoplayer", 2, 2, 2},
        {170, "leaderboard_adventure18_mission1_oneplayer", 1, 18, 0},
        {184, "leaderboard_adventure18_mission5_threefourplayer", 12, 18, 4},
    };
    for (const Row& row : expected) {
        const LeaderboardDefinition& definition = rows[row.id - 1];
        EXPECT_EQ(definition.id, row.id);
        EXPECT_STREQ(definition.nameToken, row.token);
        EXPECT_EQ(definition.playerCountMask, row.mask) << row.id;
        EXPECT_EQ(definition.adventureNumber, row.adventure) << row.id;
        EXPECT_EQ(definition.missionIndex, row.mission) << row.id;
    }
    // Id n has to stay in row n - 1, since the loop above finds its rows that way. The overall
    // board passes the adventure check with its 255.
    for (std::uint32_t index = 0; index < LeaderboardDefinitionCount; ++index) {
        EXPECT_EQ(rows[index].id, static_cast<std::int32_t>(index + 1));
        EXPECT_EQ(rows[index].reserved, 0);
        const std::uint16_t adventure = rows[index].adventureNumber;
        EXPECT_TRUE(adventure != 8 && adventure != 11 && adventure != 16 && adventure != 17) << index;
    }
}

TEST_F(CorvaneTitleManagerTest, AMissionAndAPlayerCountLeadToOneBoard)
{
    struct Case {
        const char* adventure;
        std::uint16_t mission;
        std::int32_t players;
        std::int32_t id; // 0: none
    };
    // Three and four players share id 4, whose mask is 12. Adventure05 has boards but none for
    // mission 0, while Adventure08 has none at all. Adventure01 and Adventure18 are found although
    // SetUp does not load them, so this lookup does not depend on the fixture's list.
    const Case cases[] = {
        {"Adventure01", 0, 1, 2}, {"Adventure01", 0, 2, 3},  {"Adventure01", 0, 3, 4},   {"Adventure01", 0, 4, 4},
        {"Adventure01", 0, 5, 0}, {"Adventure01", 0, 0, 0},  {"Adventure01", 3, 1, 8},   {"Adventure05", 0, 1, 0},
        {"Adventure02", 2, 2, 15}, {"Adventure18", 4, 4, 184}, {"Adventure08", 0, 1, 0},
    };
    for (const Case& c : cases) {
        // A failed lookup must leave the caller's variable alone, which shows as the -7 still
        // being there.
        std::int32_t id = -7;
        const bool found = titles.GetLeaderboardIdForMission(MissionKey(HString(c.adventure), c.mission), c.players,
                                                            0, id);
        EXPECT_EQ(found, c.id != 0) << c.adventure << " " << c.mission << " " << c.players;
        EXPECT_EQ(id, c.id != 0 ? c.id : -7) << c.adventure << " " << c.mission << " " << c.players;
    }
}

TEST_F(CorvaneTitleManagerTest, TheCurrentGameCountsForItsBoardAndTheOverallBoard)
{
    adventures.SetCurrentMission(MissionKey(HString("Adventure02"), 2));
    Vector<std::int32_t> ids;
    ASSERT_TRUE(titles.GetLeaderboardIds(ids, 2));
    ASSERT_EQ(ids.GetSize(), 2u);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 15);
    // No board takes five players, and then the overall board is dropped as well: the list comes
    // back empty instead of keeping the earlier 1 and 15.
    EXPECT_FALSE(titles.GetLeaderboardIds(ids, 5));
    EXPECT_TRUE(ids.IsEmpty());

    // The call below takes no player count and gets it from this callback: three players move the
    // same mission from board 15 to board 16.
    titles.SetScoringPlayerCount([] { return 3; });
    std::int32_t id = 0;
    ASSERT_TRUE(titles.GetLeaderboardIdForCurrentGame(id));
    EXPECT_EQ(id, 16);
}

TEST_F(CorvaneTitleManagerTest, BrowsingOverEveryDifficulty)
{
    using T = CorvaneTitleManager;
    struct Case {
        void (T::*step)(std::int32_t&, std::int32_t, std::int32_t);
        const char* name;
        std::int32_t from;
        std::int32_t to;
    };
    // Difficulty 3, passed below, lies past normal, hard and insane (0 to 2) and lets every board
    // through. Single steps wrap between 1 and 184. Adventure steps land on an adventure's first
    // board, with the overall board as a stop of its own: 50 lies in adventure 5 (41 to 52), so
    // next gives 53, and 170, where adventure 18 starts, leads on to 1.
    const Case cases[] = {
        {&T::GetNextLeaderboardId, "next", 184, 1},
        {&T::GetNextLeaderboardId, "next", 1, 2},
        {&T::GetNextLeaderboardId, "next", 100, 101},
        {&T::GetPreviousLeaderboardId, "previous", 1, 184},
        {&T::GetPreviousLeaderboardId, "previous", 101, 100},
        {&T::GetNextAdventureLeaderboardId, "next adventure", 1, 2},
        {&T::GetNextAdventureLeaderboardId, "next adventure", 170, 1},
        {&T::GetNextAdventureLeaderboardId, "next adventure", 50, 53},
        {&T::GetPreviousAdventureLeaderboardId, "previous adventure", 2, 1},
        {&T::GetPreviousAdventureLeaderboardId, "previous adventure", 1, 170},
        {&T::GetPreviousAdventureLeaderboardId, "previous adventure", 53, 41},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Browse(c.step, c.from, 3), c.to) << c.name << " from " << c.from;
    // An id that belongs to no board comes back unchanged, neither wrapped nor replaced by the
    // overall board.
    for (const std::int32_t unknown : {0, 999, -1})
        for (const Case& c : cases)
            EXPECT_EQ(Browse(c.step, unknown, 3), unknown) << c.name << " from " << unknown;
}

TEST_F(CorvaneTitleManagerTest, BrowsingWithinADifficultyStaysOnItsAdventures)
{
    using T = CorvaneTitleManager;
    struct Case {
        void (T::*step)(std::int32_t&, std::int32_t, std::int32_t);
        const char* name;
        std::int32_t difficulty;
        std::int32_t from;
        std::int32_t to;
    };
    // From the overall board, next enters at the first mission of the difficulty's first adventure
    // and previous at the last mission of its last one: 11 and 64 for normal. A single step off
    // the end of an adventure gives the overall board, so 22 goes forward to 1 and 53 goes back to
    // 1. A previous-adventure step from inside an adventure stops at its first board, as from 62
    // to 53.
    const Case cases[] = {
        // Normal: adventures 2 (ids 11 to 22) and 6 (ids 53 to 64).
        {&T::GetNextLeaderboardId, "next", 0, 1, 11},
        {&T::GetPreviousLeaderboardId, "previous", 0, 1, 64},
        {&T::GetNextLeaderboardId, "next", 0, 11, 12},
        {&T::GetNextLeaderboardId, "next", 0, 22, 1},
        {&T::GetPreviousLeaderboardId, "previous", 0, 53, 1},
        {&T::GetNextAdventureLeaderboardId, "next adventure", 0, 1, 11},
        {&T::GetNextAdventureLeaderboardId, "next adventure", 0, 11, 11},
        {&T::GetPreviousAdventureLeaderboardId, "previous adventure", 0, 62, 53},
        // Hard: adventure 5 has no board for its first mission, so the overall board stands in.
        {&T::GetNextLeaderboardId, "next", 1, 1, 1},
        {&T::GetPreviousLeaderboardId, "previous", 1, 1, 52},
        // Insane: adventure 4 has no board for its fifth mission.
        {&T::GetNextLeaderboardId, "next", 2, 1, 32},
        {&T::GetPreviousLeaderboardId, "previous", 2, 1, 1},
        // No adventure has difficulty 7.
        {&T::GetNextLeaderboardId, "next", 7, 1, 1},
        {&T::GetPreviousLeaderboardId, "previous", 7, 1, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Browse(c.step, c.from, c.difficulty), c.to)
            << c.name << " from " << c.from << " in difficulty " << c.difficulty;
}

// Serves as the manager that CreateLeaderboards fills. The overrides only turn requests and
// uploads down; the boards read back by the test are kept by the base class, as nothing is stored
// here.
class RecordingLeaderboardManager final : public LeaderboardManager {
public:
    std::int32_t RequestScores(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return RequestFailed;
    }
    std::int32_t ReadScores(const RowCallback&, std::int32_t&, std::int32_t&, std::int32_t&) override
    {
        return ReadFailed;
    }
    bool UploadScores(const Vector<std::int32_t>&, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool IsBusy() override { return false; }
};

TEST_F(CorvaneTitleManagerTest, EveryBoardIsDescribedWithItsFiveColumns)
{
    RecordingLeaderboardManager manager;
    // CreateLeaderboards is passed no manager and finds it through this instance, so it has to be
    // set first.
    LeaderboardManager::SetInstance(&manager);
    titles.CreateLeaderboards(0, 0, 0, 0);
    // Cleared before the first ASSERT, which returns from the test on failure and would leave the
    // instance pointing at a destroyed local.
    LeaderboardManager::SetInstance(nullptr);
    ASSERT_EQ(manager.GetLeaderboardInfoCount(), LeaderboardDefinitionCount);
    // The argument is a board id and not an index: 184 is the id of the last row, rows[183].
    const LeaderboardInfo* const board = manager.GetLeaderboardInfo(184);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(board->GetDisplayName(), LeaderboardInfo::MakeDisplayName(
                                           String("leaderboard_adventure18_mission5_threefourplayer")));
    const auto& columns = board->GetColumns();
    ASSERT_EQ(columns.GetSize(), 5u);
    // Compared by position, so the order counts. Only PlayerCount and Difficulty have a stored
    // value index, 1 and 2; the other columns hold -1, even Nuts, which FindScoreColumn picks as
    // the score.
    const LeaderboardInfo::Column expected[] = {{HString("Rank"), 3, -1, -1},
                                                {HString("GamerTag"), 5, -1, -1},
                                                {HString("PlayerCount"), 0, 1, 0x10000009},
                                                {HString("Nuts"), 4, -1, 0x20000003},
                                                {HString("Difficulty"), 0, 2, 0x10000007}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        EXPECT_EQ(columns[i].name, expected[i].name) << i;
        EXPECT_EQ(columns[i].kind, expected[i].kind) << i;
        EXPECT_EQ(columns[i].storedValueIndex, expected[i].storedValueIndex) << i;
        EXPECT_EQ(columns[i].attributeId, expected[i].attributeId) << i;
    }
    ASSERT_NE(board->FindScoreColumn(), nullptr);
    EXPECT_EQ(board->FindScoreColumn()->name, HString("Nuts"));
}

TEST(CorvaneMatchmakerTest, TheSteamMatchmakerOnlySearchesOrRests)
{
    CorvaneMatchmakerSteam matchmaker;
    EXPECT_EQ(matchmaker.GetState(), CorvaneMatchmaker::Idle);
    EXPECT_FALSE(matchmaker.IsActive());
    EXPECT_FALSE(matchmaker.IsSearching());
    EXPECT_FALSE(matchmaker.IsHosting());
    EXPECT_TRUE(matchmaker.GetSearchName().IsEmpty());
    matchmaker.StartSearch(5);
    EXPECT_EQ(matchmaker.GetState(), CorvaneMatchmaker::Search);
    EXPECT_TRUE(matchmaker.IsActive());
    EXPECT_TRUE(matchmaker.IsSearching());
    // None of these three calls moves a search on; the state stays Search until StopSearch.
    matchmaker.Update(1.0f);
    matchmaker.OnLobbyHosted();
    matchmaker.OnQuickMatchMissionStarted(false);
    EXPECT_EQ(matchmaker.GetState(), CorvaneMatchmaker::Search);
    // Starting again during a search, with a different argument, keeps the state at Search.
    matchmaker.StartSearch(0);
    EXPECT_EQ(matchmaker.GetState(), CorvaneMatchmaker::Search);
    matchmaker.StopSearch();
    EXPECT_EQ(matchmaker.GetState(), CorvaneMatchmaker::Idle);
    EXPECT_FALSE(matchmaker.IsActive());

    // Pairs each state value with its name. Values on either side of 0 to 5 give UnknownState.
    const std::pair<std::int32_t, const char*> names[] = {{0, "Idle"},   {1, "Search"},  {2, "AttemptingToJoin"},
                                                          {3, "Joined"}, {4, "Hosting"}, {5, "Failed"},
                                                          {6, "UnknownState"}, {-1, "UnknownState"}};
    for (const auto& [state, name] : names)
        EXPECT_STREQ(CorvaneMatchmaker::GetStateName(state), name) << state;
}

TEST(CorvanePCTest, ThePlatformObjectsLiveBetweenTheirCreationAndDestruction)
{
    CorvanePC platform;
    EXPECT_EQ(Corvane::GetCorvaneTitleManager(), nullptr);
    EXPECT_EQ(Corvane::GetMatchmaker(), nullptr);
    platform.CreatePlatformObjects();
    ASSERT_NE(Corvane::GetCorvaneTitleManager(), nullptr);
    EXPECT_EQ(platform.GetTitleManager(), Corvane::GetCorvaneTitleManager());
    ASSERT_NE(Corvane::GetMatchmaker(), nullptr);
    // The cast checks that the platform made the Steam matchmaker and not some other kind.
    EXPECT_NE(dynamic_cast<CorvaneMatchmakerSteam*>(Corvane::GetMatchmaker()), nullptr);
    EXPECT_FALSE(platform.UpdateQoSConnections());
    platform.DestroyPlatformObjects();
    // The platform object is still alive here, so it is the destroy call, not the destructor, that
    // resets both accessors to null.
    EXPECT_EQ(Corvane::GetCorvaneTitleManager(), nullptr);
    EXPECT_EQ(Corvane::GetMatchmaker(), nullptr);
}

} // namespace
} // namespace Kestrum
