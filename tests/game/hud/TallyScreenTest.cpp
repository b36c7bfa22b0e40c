#include "game/hud/TallyScreen.h"
#include "game/services/GUIFormatKeys.h"
#include "game/settings/RPGItemManager.h"
#include "tests/game/hud/TallyTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

TallyPlayer TallyRankedPlayer(std::uint32_t kills, std::uint32_t nuts, std::uint32_t deaths, float damage)
{
    TallyPlayer player = MakeTallyPlayer("P", 0, kills, nuts);
    player.deaths = deaths;
    player.damageDealt = damage;
    return player;
}

// Players listed best first get ranks with ties shared, spread so that the icons show first and last places.
TEST(TallyRulesTest, RanksTiesAndTheirMapping)
{
    struct Case {
        const char* what;
        std::vector<TallyPlayer> players;
        std::vector<std::int32_t> ranks;
    };
    const Case cases[] = {
        {"one player", {TallyRankedPlayer(3, 0, 0, 0.0f)}, {0}},
        {"two players: first and last", {TallyRankedPlayer(3, 0, 0, 0.0f), TallyRankedPlayer(1, 0, 0, 0.0f)}, {0, 3}},
        {"three players",
            {TallyRankedPlayer(3, 0, 0, 0.0f), TallyRankedPlayer(2, 0, 0, 0.0f), TallyRankedPlayer(1, 0, 0, 0.0f)},
            {0, 2, 3}},
        {"damage less than 1 apart ties", {TallyRankedPlayer(2, 5, 1, 10.6f), TallyRankedPlayer(2, 5, 1, 10.0f)},
            {0, 0}},
        {"damage 1 apart does not", {TallyRankedPlayer(2, 5, 1, 11.0f), TallyRankedPlayer(2, 5, 1, 10.0f)}, {0, 3}},
        {"nuts, then deaths decide",
            {TallyRankedPlayer(2, 9, 0, 0.0f), TallyRankedPlayer(2, 5, 0, 0.0f), TallyRankedPlayer(2, 5, 0, 0.0f),
                TallyRankedPlayer(2, 5, 3, 0.0f)},
            {0, 1, 1, 2}},
        {"four tied", std::vector<TallyPlayer>(4, TallyRankedPlayer(1, 1, 1, 1.0f)), {0, 0, 0, 0}},
    };
    for (const Case& test : cases) {
        TallyScreenHost::PlayerList players;
        for (const TallyPlayer& player : test.players)
            players.PushBack(player);
        Vector<std::int32_t, MemoryBudgets::UI> ranks;
        TallyScreen::ComputeRanks(players, ranks);
        std::vector<std::int32_t> got(ranks.begin(), ranks.end());
        EXPECT_EQ(got, test.ranks) << test.what;
    }
}

// A counter rolls by at least 1 a step and ends exactly on its target; one never set, or given no time, jumps.
TEST(TallyRulesTest, CounterSteps)
{
    struct Case {
        const char* what;
        std::int32_t current;
        std::int32_t target;
        float duration;
        std::vector<std::int32_t> steps;
    };
    const float frame = 1.0f / 60.0f;
    std::vector<std::int32_t> upTo1234;
    for (std::int32_t value = 42; value < 1234; value += 42)
        upTo1234.push_back(value);
    upTo1234.push_back(1234);
    const Case cases[] = {
        {"1234 over 0.5 s: 42 a frame, the last step shorter", 0, 1234, 0.5f, upTo1234},
        {"never set: jumps", -1, 1234, 0.5f, {1234}},
        {"no duration: jumps", 10, 1234, 0.0f, {1234}},
        {"down to 0", 5, 0, 1.0f, {4, 3, 2, 1, 0}},
        {"a slow roll still moves 1 a frame", 0, 3, 100.0f, {1, 2, 3}},
        {"a target above the largest value stops there", 0, 2000000000, 0.0f, {TallyScreen::CounterMaximum}},
        {"a negative target is 0", 3, -50, 0.0f, {0}},
        {"on target: no step", 7, 7, 1.0f, {}},
    };
    for (const Case& test : cases) {
        TallyScreen::Counter counter;
        counter.Set(test.current, test.target, test.duration);
        std::vector<std::int32_t> got;
        for (int step = 0; step < 100 && counter.Step(frame); ++step)
            got.push_back(counter.current);
        EXPECT_EQ(got, test.steps) << test.what;
    }
}

TEST(TallyRulesTest, DigitFramesKillGraphFramesAndLabels)
{
    const std::uint32_t digitFrames[10] = {28, 1, 4, 7, 10, 13, 16, 19, 22, 25};
    for (std::uint32_t digit = 0; digit < 10; ++digit)
        EXPECT_EQ(TallyScreen::GetDigitFrame(digit), digitFrames[digit]) << digit;
    struct GraphCase {
        std::uint32_t kills;
        std::uint32_t total;
        std::int32_t frame;
    };
    for (const GraphCase& test : {GraphCase{10, 10, 101}, GraphCase{3, 4, 76}, GraphCase{1, 4, 26}, GraphCase{0, 0, 1},
             GraphCase{0xFFFFFFFFu, 1, 101}})
        EXPECT_EQ(TallyScreen::GetKillGraphFrame(test.kills, test.total), test.frame)
            << test.kills << "/" << test.total;
    EXPECT_EQ(std::string(TallyScreen::MakeRankLabel(1, String("Blue")).CStr()), "Rank1Blue");
    EXPECT_EQ(std::string(TallyScreen::MakeRankLabel(4, String()).CStr()), "Rank4");
    // The tally's formats pass the same checks as every localised format.
    EXPECT_TRUE(DoesFormatTakeArguments("Rank%d%s", "ds"));
    const GUIFormatKey* const cleared = FindGUIFormatKey(HString("tally_level_cleared"));
    const GUIFormatKey* const bonus = FindGUIFormatKey(HString("tally_bonus_nuts_format"));
    ASSERT_NE(cleared, nullptr);
    ASSERT_NE(bonus, nullptr);
    EXPECT_STREQ(cleared->arguments, "s");
    EXPECT_STREQ(bonus->arguments, "d");
}

using TallyScreenTest = TallyFixture;

// The packed movie has every member the phases write, the copies its script makes included, without script errors.
TEST_F(TallyScreenTest, ThePackedMovieHasEveryMemberThePhasesWrite)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    BeginTally();
    std::vector<std::string> paths = {"TallyScreen.completion.message", "TallyScreen.completion.submessage",
        "TallyScreen.RobotMurderMC", "TallyScreen.MissionStats.LeaderboardMC", "TallyScreen.TallyStats.LevelName.text",
        "TallyScreen.TallyStats.Headline1.text", "TallyScreen.TallyStats.MissionIconMC.StarIcon",
        "TallyScreen.TallyStats.AButton", "TallyScreen.TallyStats.XButton",
        "TallyScreen.TallyStats.LeaderboardMC.LeaderboardHeader.Rank",
        "TallyScreen.TallyStats.LeaderboardMC.XButton.$tally_view_full_"
        "leaderboard",
        "oScreen.ScheduleIconAnim", "oScreen.addEventListener"};
    for (int star = 1; star <= 5; ++star)
        paths.push_back("TallyScreen.TallyStats.MissionIconMC.StarIcon.Star" + std::to_string(star));
    for (int row = 0; row < 10; ++row)
        paths.push_back("TallyScreen.TallyStats.LeaderboardMC.LeaderboardData" + std::to_string(row) + ".Gamertag");
    for (const char* counter : {"TallyScreen.TallyStats.Counter_Control",
             "TallyScreen.TallyStats.Player4.Counter_Value", "TallyScreen.TallyStats.Player4.Counter_Control"})
        paths.push_back(std::string(counter) + ".digits.d100000000");
    for (int number = 1; number <= 4; ++number) {
        for (const char* member : {"PlayerStats.Gamertag", "PlayerStats.PlayerRankIcon.BGColor", "PlayerLevelLabel",
                 "LevelBar.LevelBarMC.LevelBarColor", "LevelBar.LevelBarMC.XPAnim", "LevelBar.LevelBarMC.XPStatic",
                 "LevelBar.LevelUp", "BotKillNumber.text", "BotKillGraph", "BonusNutsMC.BonusNuts.BonusNutsLabel"})
            paths.push_back(PlayerClip(number) + "." + member);
    }
    for (const std::string& path : paths)
        EXPECT_FALSE(Get(path).IsUndefined()) << path;
    EXPECT_TRUE(Screen().GetMovie()->GetScriptErrors().empty()) << Screen().GetMovie()->GetScriptErrors().front();
}

// Phase by phase: the banner, the kill counters and the rank reveal (advancing refused until it is shown), the total
// with its stars, the shares, the bonus, no pickups (passed over) and no leaderboard (the tally ends).
TEST_F(TallyScreenTest, PhasesRunInOrder)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 3, 150, 20), MakeTallyPlayer("Bob", 1, 1, 180)};
    m_host.teamTotal = 330;
    BeginTally();
    EXPECT_EQ(m_tally->GetPhase(), 0u);
    EXPECT_EQ(TextOf("TallyScreen.completion.message"), "Well done");
    EXPECT_EQ(TextOf("TallyScreen.completion.submessage"), "Crate Yard cleared");
    EXPECT_EQ(Shown("TallyScreen"), "youwin");
    EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"pause"}));

    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 1u);
    EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"music on", "join 3"}));
    EXPECT_EQ(Shown("TallyScreen"), "intro");
    EXPECT_EQ(TextOf("TallyScreen.TallyStats.LevelName.text"), "Crate Yard");
    EXPECT_EQ(Shown(PlayerClip(1) + ".PlayerStats.PlayerRankIcon"), "Rank3Blue");
    EXPECT_EQ(TextOf(PlayerClip(1) + ".BotKillNumber.text"), "3");
    EXPECT_FALSE(Visible(PlayerClip(3)));
    EXPECT_TRUE(m_tally->IsRankRevealPending());
    Run(60);
    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 1u) << "held until the ranks show";
    Run(150);
    EXPECT_FALSE(m_tally->IsRankRevealPending());
    // The kills rolled: Ann has 3 of 4 (frame 76), Bob 1 of 4 (frame 26).
    EXPECT_EQ(Digits(PlayerClip(1) + ".Counter_Value"), 3);
    EXPECT_EQ(Number(PlayerClip(1) + ".BotKillGraph._currentframe"), 76.0);
    EXPECT_EQ(Number(PlayerClip(2) + ".BotKillGraph._currentframe"), 26.0);
    EXPECT_EQ(Shown(PlayerClip(1) + ".PlayerStats.PlayerRankIcon"), "Rank1Blue");
    EXPECT_EQ(Shown(PlayerClip(2) + ".PlayerStats.PlayerRankIcon"), "Rank4Red");

    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 2u);
    Run(40);
    EXPECT_EQ(Digits("TallyScreen.TallyStats.Counter_Control"), 330);
    // The mission counter drains into the players' counters.
    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 3u);
    Run(40);
    EXPECT_EQ(Digits("TallyScreen.TallyStats.Counter_Control"), 0);
    EXPECT_EQ(Digits(PlayerClip(1) + ".Counter_Control"), 150);
    EXPECT_EQ(Digits(PlayerClip(2) + ".Counter_Control"), 180);

    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 4u);
    EXPECT_EQ(Shown(PlayerClip(1) + ".BonusNutsMC"), "ShowBonus");
    EXPECT_EQ(Shown(PlayerClip(2) + ".BonusNutsMC"), "idle") << "no bonus, no animation";
    EXPECT_EQ(TextOf(PlayerClip(1) + ".BonusNutsMC.BonusNuts.BonusNutsLabel"), "+20 bonus");
    Run(40);
    EXPECT_EQ(Digits(PlayerClip(1) + ".Counter_Control"), 170);
    EXPECT_EQ(Digits(PlayerClip(2) + ".Counter_Control"), 180);

    // No pickups: phase 5 passes on to 6, which without a leaderboard ends the tally.
    m_host.Take();
    m_tally->Advance();
    EXPECT_TRUE(m_tally->IsDone());
    EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"finish", "music off"}));
    Frame();
    EXPECT_EQ(Find(TallyScreen::ScreenName), nullptr);
}

// The star phase as the packed movie shows it: three stars of five, the star clips stopped and the unlock played.
TEST_F(TallyScreenTest, StarsShowTheRatingOfTheTotal)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 2, 170), MakeTallyPlayer("Bob", 1, 1, 180)};
    m_host.teamTotal = 350;
    BeginTally();
    EXPECT_EQ(m_tally->GetStars(), 3u);
    m_tally->Advance();
    Run(220);
    m_tally->Advance();
    ASSERT_EQ(m_tally->GetPhase(), 2u);
    const std::string stars = "TallyScreen.TallyStats.MissionIconMC.StarIcon";
    EXPECT_EQ(Shown(stars), "StarUnlock3");
    EXPECT_EQ(Number(stars + "._alpha"), 100.0);
    const char* const expected[5] = {"active", "active", "active", "inactive", "inactive"};
    for (int star = 1; star <= 5; ++star)
        EXPECT_EQ(Shown(stars + ".Star" + std::to_string(star)), expected[star - 1]) << star;
    EXPECT_EQ(TextOf("TallyScreen.TallyStats.Headline1.text"), "Nuts collected");
    EXPECT_EQ(Shown("TallyScreen"), "transition");
    Run(40);
    EXPECT_EQ(Digits("TallyScreen.TallyStats.Counter_Control"), 350);

    // Without star data the mission shows one star.
    m_adventures.SetCurrentMission(MissionKey());
    TallyScreen none(m_host);
    none.Initialize();
    EXPECT_EQ(none.GetStars(), 1u);
}

// A digit display: 0 shows frame 28 on every place; 19 to 20 moves the ones and the tens, each starting its place's
// sound, and nothing else.
TEST_F(TallyScreenTest, DigitsMoveOnlyThePlacesThatChange)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    BeginTally();
    const FlashValue counter = Get("TallyScreen.TallyStats.Counter_Control");
    m_tally->SetDigits(counter, 0, true);
    for (std::int64_t unit = 1; unit <= 100000000; unit *= 10)
        EXPECT_EQ(
            Number("TallyScreen.TallyStats.Counter_Control.digits.d" + std::to_string(unit) + "._currentframe"), 28.0)
            << unit;
    m_tally->SetDigits(counter, 19, true);
    std::uint32_t before[TallyScreen::DigitSoundCount];
    for (std::uint32_t place = 0; place < TallyScreen::DigitSoundCount; ++place)
        before[place] = m_tally->GetDigitSoundStarts(place);
    m_tally->SetDigits(counter, 20, true);
    EXPECT_EQ(Digits("TallyScreen.TallyStats.Counter_Control"), 20);
    const std::uint32_t moved[TallyScreen::DigitSoundCount] = {1, 1, 0, 0, 0};
    for (std::uint32_t place = 0; place < TallyScreen::DigitSoundCount; ++place)
        EXPECT_EQ(m_tally->GetDigitSoundStarts(place) - before[place], moved[place]) << place;
    // Places above the ten-thousands share the last sound.
    m_tally->SetDigits(counter, 300000020, true);
    EXPECT_EQ(m_tally->GetDigitSoundStarts(4) - before[4], 1u);
}

// Players in slots 0 and 2: each row's rank shows on the row's own clip, not on the clip of its slot number.
TEST_F(TallyScreenTest, RankRevealWithAGapInTheSlots)
{
    m_host.players = {MakeTallyPlayer("Cat", 2, 5, 10), MakeTallyPlayer("Ann", 0, 1, 10)};
    BeginTally();
    m_tally->Advance();
    EXPECT_EQ(Shown(PlayerClip(1) + ".PlayerStats.PlayerRankIcon"), "Rank3Blue");
    EXPECT_EQ(Shown(PlayerClip(2) + ".PlayerStats.PlayerRankIcon"), "Rank3Green");
    EXPECT_EQ(TextOf(PlayerClip(2) + ".PlayerStats.Gamertag"), "Cat");
    const std::string untouched = Shown(PlayerClip(3) + ".PlayerStats.PlayerRankIcon");
    m_now += 3000.0;
    Run(1);
    EXPECT_TRUE(m_tally->IsRankRevealPending()) << "3250 ms have not passed";
    m_now += 300.0;
    Run(1);
    EXPECT_FALSE(m_tally->IsRankRevealPending());
    EXPECT_EQ(Shown(PlayerClip(1) + ".PlayerStats.PlayerRankIcon"), "Rank4Blue");
    EXPECT_EQ(Shown(PlayerClip(2) + ".PlayerStats.PlayerRankIcon"), "Rank1Green");
    EXPECT_EQ(Shown(PlayerClip(3) + ".PlayerStats.PlayerRankIcon"), untouched);
    EXPECT_FALSE(Visible(PlayerClip(3)));
}

// A rank colour is looked up by slot with a bounds check: a slot without a colour name gets labels without one.
TEST_F(TallyScreenTest, ASlotWithoutAColourShowsThePlainRank)
{
    m_host.players = {MakeTallyPlayer("Ann", -1, 5, 10), MakeTallyPlayer("Dan", 3, 1, 10)};
    BeginTally();
    m_tally->Advance();
    // Ann has no session slot: sorted first, shown without a colour.
    EXPECT_EQ(Shown(PlayerClip(1) + ".PlayerStats.PlayerRankIcon"), "Rank3");
    EXPECT_EQ(Shown(PlayerClip(2) + ".PlayerStats.PlayerRankIcon"), "Rank3Yellow");
}

// The leaderboard: offline the download starts at once; the panel shows ten clips for four sorted entries, the own row
// highlighted, a row without a rank as "NoScore" with dashes, a row without a platform id dropped.
TEST_F(TallyScreenTest, LeaderboardPanelShowsTheSortedRows)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    m_host.leaderboardId = 7;
    m_host.localUser = 0;
    m_host.platformUserId = 555;
    m_boards.rows = {{3, 40, "Zed", 111}, {1, 90, "Ann", 555}, {0, 0, "Nobody", 222}, {2, 60, "Bob", 333},
        {4, 10, "Ghost", 0}, {5000, 5, "Beyond", 444}};
    BeginTally();
    EXPECT_EQ(m_tally->GetLocalUserId(), 555u);
    Run(1);
    EXPECT_EQ(m_boards.requests, (std::vector<std::string>{"0 7 1 0 100"}));
    EXPECT_TRUE(m_tally->HasLeaderboardActivity());
    Run(1);
    ASSERT_EQ(m_tally->GetLeaderboardEntries().GetSize(), 5u);
    m_tally->OnLeaderboardFlushesComplete();
    EXPECT_EQ(m_boards.requests.size(), 1u) << "a repeated completion does not download again";

    for (int step = 0; step < 10 && m_tally->GetPhase() < 6 && !m_tally->IsDone(); ++step) {
        m_tally->Advance();
        Run(220);
    }
    ASSERT_EQ(m_tally->GetPhase(), 6u);
    ASSERT_FALSE(m_tally->IsDone());
    const std::string board = "TallyScreen.TallyStats.LeaderboardMC";
    EXPECT_EQ(Shown(board), "Default");
    EXPECT_EQ(Number(board + "._alpha"), 100.0);
    EXPECT_EQ(TextOf(board + ".LeaderboardHeader.Rank"), "leaderboard_rank");
    const struct {
        const char* label;
        const char* name;
        const char* rank;
        const char* nuts;
    } rows[] = {{"Highlight", "Ann", "1", "90"}, {"Default", "Bob", "2", "60"}, {"Default", "Zed", "3", "40"},
        {"NoScore", "Beyond", "--", "--"}, {"NoScore", "Nobody", "--", "--"}};
    for (int index = 0; index < 5; ++index) {
        const std::string clip = board + ".LeaderboardData" + std::to_string(index);
        EXPECT_TRUE(Visible(clip)) << index;
        EXPECT_EQ(Shown(clip), rows[index].label) << index;
        EXPECT_EQ(TextOf(clip + ".Gamertag"), rows[index].name) << index;
        EXPECT_EQ(TextOf(clip + ".Rank"), rows[index].rank) << index;
        EXPECT_EQ(TextOf(clip + ".Nuts"), rows[index].nuts) << index;
    }
    for (int index = 5; index < 10; ++index)
        EXPECT_FALSE(Visible(board + ".LeaderboardData" + std::to_string(index))) << index;
    for (int number = 1; number <= 4; ++number)
        EXPECT_EQ(Number(PlayerClip(number) + "._alpha"), 0.0) << number;
    m_tally->Advance();
    EXPECT_TRUE(m_tally->IsDone());
}

// Each network role after its own flush: offline downloads, a host checks every machine, a client reports; none of them
// while the manager is busy.
TEST_F(TallyScreenTest, FlushWaitByNetworkRole)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    m_host.leaderboardId = 7;
    struct Case {
        std::int32_t mode;
        const char* call;
        std::size_t requests;
    };
    for (const Case& test : {Case{1, "check flushes", 0}, Case{2, "flush sent", 0}, Case{0, nullptr, 1}}) {
        m_host.networkMode = test.mode;
        m_boards.requests.clear();
        m_boards.busy = true;
        BeginTally();
        m_host.Take();
        Run(200);
        EXPECT_TRUE(m_tally->IsWaitingForFlush()) << test.mode;
        EXPECT_TRUE(m_host.Take().empty()) << test.mode;
        m_boards.busy = false;
        Run(1);
        EXPECT_FALSE(m_tally->IsWaitingForFlush()) << test.mode;
        const std::vector<std::string> calls = m_host.Take();
        EXPECT_EQ(calls, test.call ? std::vector<std::string>{test.call} : std::vector<std::string>{}) << test.mode;
        EXPECT_EQ(m_boards.requests.size(), test.requests) << test.mode;
        if (test.mode != 0) {
            m_tally->OnLeaderboardFlushesComplete();
            EXPECT_EQ(m_boards.requests.size(), 1u) << test.mode;
        }
        m_tally->Finish();
        Frame();
        ASSERT_EQ(Find(TallyScreen::ScreenName), nullptr);
    }
}

// Offline the application asks for the board once its writes are done, often before the tally's own flush wait ends:
// the wait's end then asks for nothing more.
TEST_F(TallyScreenTest, OfflineTheBoardIsAskedForOnce)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    m_host.leaderboardId = 7;
    m_host.networkMode = 0;
    m_boards.busy = false;
    BeginTally();
    ASSERT_TRUE(m_tally->IsWaitingForFlush());
    m_tally->OnLeaderboardFlushesComplete();
    ASSERT_EQ(m_boards.requests.size(), 1u);
    Run(5);
    EXPECT_FALSE(m_tally->IsWaitingForFlush());
    EXPECT_EQ(m_boards.requests.size(), 1u);
    m_tally->Finish();
    Frame();
}

// A mission that ends the game advances by itself every 2 s without a continue prompt, passes the leaderboard and ends
// with the teaser of its difficulty.
TEST_F(TallyScreenTest, AnEndGameMissionAdvancesByItselfToTheTeaser)
{
    m_adventures.SetCurrentMission(MissionKey(HString("Adventure1"), 1));
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    m_host.leaderboardId = 7;
    BeginTally();
    ASSERT_TRUE(m_tally->ShowsEndGame());
    EXPECT_TRUE(m_host.Take() == std::vector<std::string>{"pause"});
    Run(119, 1.0f / 60.0f);
    EXPECT_EQ(m_tally->GetPhase(), 0u);
    Run(2, 1.0f / 60.0f);
    EXPECT_EQ(m_tally->GetPhase(), 1u);
    EXPECT_FALSE(Visible("TallyScreen.TallyStats.AButton"));
    std::vector<std::string> calls = m_host.Take();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "end game 1 1"), calls.end());
    for (int frame = 0; frame < 60 * 20 && !m_tally->IsDone(); ++frame)
        Run(1);
    ASSERT_TRUE(m_tally->IsDone());
    calls = m_host.Take();
    ASSERT_GE(calls.size(), 3u);
    EXPECT_EQ(std::vector<std::string>(calls.end() - 3, calls.end()),
        (std::vector<std::string>{"finish", "music off", "more to come 1"}));
}

// The screen closed by other means after the tally began: the next update finishes the tally.
TEST_F(TallyScreenTest, TheScreenGoingFinishesTheTally)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    BeginTally();
    m_gui->QueueScreenRequestByName(String(TallyScreen::ScreenName));
    Frame();
    m_host.Take();
    Run(1);
    EXPECT_TRUE(m_tally->IsDone());
    EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"music off"}));
}

// A client outside a level may not run the tally's phases: it reports its flush and ends.
TEST_F(TallyScreenTest, AClientOutsideTheLevelReportsItsFlushAndEnds)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 1, 10)};
    m_host.playing = false;
    m_host.networkMode = 2;
    BeginTally();
    EXPECT_TRUE(m_tally->IsDone());
    EXPECT_EQ(m_host.Take(), (std::vector<std::string>{"flush sent", "finish", "music off"}));
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

RPGItem MakeTallyItem(const char* name, const char* displayName)
{
    RPGItem item;
    item.name = HString(name);
    item.displayName = String(displayName);
    item.slot = 0;
    return item;
}

class TallyPickupTest : public TallyFixture {
protected:
    void TearDown() override
    {
        RPGItemManager::Get().ClearItems();
        TallyFixture::TearDown();
    }
};

// Pickup icons: each local player's own sequence 750 ms apart from 0, names without a definition skipped, a remote
// player's pickups not shown; the headline names the new gear.
TEST_F(TallyPickupTest, LocalPlayersPickupsAreScheduledOneAfterAnother)
{
    RPGItemManager::Get().AddItem(MakeTallyItem("goggles", "Goggles"));
    RPGItemManager::Get().AddItem(MakeTallyItem("boots", "Boots"));
    TallyPlayer ann = MakeTallyPlayer("Ann", 0, 1, 10);
    ann.pickedUpWeapons.PushBack(HString("nosuchweapon"));
    ann.pickedUpItems.PushBack(HString("goggles"));
    ann.pickedUpItems.PushBack(HString("nosuchitem"));
    ann.pickedUpItems.PushBack(HString("boots"));
    TallyPlayer bob = MakeTallyPlayer("Bob", 1, 1, 10);
    bob.pickedUpItems.PushBack(HString("boots"));
    TallyPlayer cat = MakeTallyPlayer("Cat", 2, 1, 10, 0, false);
    cat.pickedUpItems.PushBack(HString("goggles"));
    m_host.players = {ann, bob, cat};
    BeginTally();
    for (int step = 0; step < 10; ++step) {
        m_tally->Advance();
        if (m_tally->GetPhase() >= 5)
            break;
        Run(220);
    }
    ASSERT_EQ(m_tally->GetPhase(), 5u);
    ASSERT_EQ(Number("oScreen.pending.length"), 3.0);
    const struct {
        double player;
        double delay;
        const char* name;
        const char* displayName;
    } icons[] = {{1, 0, "goggles", "Goggles"}, {1, 750, "boots", "Boots"}, {2, 0, "boots", "Boots"}};
    for (int index = 0; index < 3; ++index) {
        const std::string entry = "oScreen.pending." + std::to_string(index);
        EXPECT_EQ(Number(entry + ".player"), icons[index].player) << index;
        EXPECT_EQ(Number(entry + ".delay"), icons[index].delay) << index;
        EXPECT_EQ(Get(entry + ".name").GetString(), icons[index].name) << index;
        EXPECT_EQ(Get(entry + ".displayName").GetString(), icons[index].displayName) << index;
    }
    EXPECT_EQ(TextOf("TallyScreen.TallyStats.Headline1.text"), "tally_headline_inventory_unlocks");
    // The icons due at once appear at the movie's next frame, one on each local player's clip.
    Run(1);
    EXPECT_EQ(Number(PlayerClip(1) + ".icons.count"), 1.0);
    EXPECT_EQ(Number(PlayerClip(2) + ".icons.count"), 1.0);
    EXPECT_EQ(Number(PlayerClip(3) + ".icons.count"), -1.0);
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

class TallyDelayTest : public TallyFixture {
protected:
    TallyDelayTest()
    {
        m_guiSettings = "[TallyScreen]\nMovieClassname=TallyScreen\nLevelChangeDelay=2.0\n"
                        "RobotsKilledChangeDuration=0.5\nRobotsKilledChangeDelay=1.0\n";
    }
};

// With a level change delay the banner stays 2 s, ignoring the players' advance, and then the count starts by itself;
// the kill counters wait out their own delay before they roll.
TEST_F(TallyDelayTest, TheBannerStaysForTheLevelChangeDelay)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 8, 10)};
    BeginTally();
    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 0u);
    Run(110);
    m_tally->Advance();
    EXPECT_EQ(m_tally->GetPhase(), 0u);
    Run(12);
    ASSERT_EQ(m_tally->GetPhase(), 1u);
    Run(50);
    EXPECT_EQ(m_tally->GetKillNumberCounter(0).current, 0) << "within the kills delay";
    Run(13);
    EXPECT_GT(m_tally->GetKillNumberCounter(0).current, 0);
    EXPECT_LT(m_tally->GetKillNumberCounter(0).current, 8) << "rolling over 0.5 s";
    Run(40);
    EXPECT_EQ(Digits(PlayerClip(1) + ".Counter_Value"), 8);
}

// The one item-unlock sound is taken from the first tally's settings that name it and kept by the later ones.
TEST_F(TallyDelayTest, TheItemUnlockSoundIsKeptOnceSet)
{
    m_host.players = {MakeTallyPlayer("Ann", 0, 8, 10)};
    BeginTally();
    EXPECT_FALSE(TallyScreen::HasItemUnlockSound()) << "these settings name none";
    TallyScreen packaged(m_host);
    packaged.Initialize();
    EXPECT_TRUE(TallyScreen::HasItemUnlockSound());
    IniFile settings;
    ASSERT_TRUE(settings.ParseText(String(m_guiSettings.c_str()), String("gui.ini"), false));
    TallyScreen later(m_host);
    later.Initialize(settings.GetSection(String(TallyScreen::SettingsSection)));
    EXPECT_TRUE(TallyScreen::HasItemUnlockSound());
    TallyScreen::PlayItemUnlockSound();
}

} // namespace
} // namespace Kestrum::Test
