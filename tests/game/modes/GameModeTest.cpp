/*
 * Drives a traversal mode and the mode's static helpers with hand-fed frame times, then compares
 * what they asked of the host and the HUD. The fixture publishes its host, services, level and
 * settings through global pointers, so the mode finds them without being handed any. Tests then
 * start the level, feed seconds to the wipe watch, the update or an exit's tick, and read the
 * recorded call lists, whose order counts. The party wipe count lives outside the mode and
 * survives a level start, so it is reset around each test. Share-out, ranking and progress
 * arithmetic are also checked directly, from tables of cases.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnManager.h"
#include "game/modes/ChangeLevelEventComponent.h"
#include "game/modes/GameMode.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "online/LeaderboardManager.h"
#include "online/NetworkManager.h"
#include "tests/game/robots/RobotTestDoubles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// What the application would do for the mode, recorded.
class ModeTestHost final : public GameModeHost {
public:
    GameMode* GetGameMode() const override { return mode; }
    bool IsHubLevel() const override { return hub; }
    bool IsQuickMatchActive() const override { return quickMatch; }
    void AdvanceQuickMatch() override { calls.push_back("AdvanceQuickMatch"); }
    void RequestLevelReload() override { calls.push_back("RequestLevelReload"); }
    void RequestLevelComplete() override { calls.push_back("RequestLevelComplete"); }
    void ExitToLobby() override { calls.push_back("ExitToLobby"); }
    bool GetLeaderboardIdForCurrentGame(std::int32_t& id) override
    {
        // With no value set, the caller's id stays unwritten and only the false result tells that
        // the game has no board.
        if (!leaderboard)
            return false;
        id = *leaderboard;
        return true;
    }
    bool GetSignedInLocalUser(std::uint32_t& user) const override
    {
        if (!signedInUser)
            return false;
        user = *signedInUser;
        return true;
    }

    GameMode* mode = nullptr;
    bool hub = false;
    bool quickMatch = false;
    std::optional<std::int32_t> leaderboard;
    std::optional<std::uint32_t> signedInUser;
    // One list for all the host's requests, so a test can check the order across different
    // methods, such as the quick match advancing before the exit to the lobby.
    std::vector<std::string> calls;
};

// The mode's HUD calls.
class ModeTestHUD final : public QuietPlayerHUD {
public:
    // The flag becomes part of the recorded text, so a lost quick match cannot pass for an
    // ordinary loss.
    void ShowSurvivalLost(const bool quickMatch) override { calls.push_back(quickMatch ? "Lost quick" : "Lost"); }
    void ShowSurvivalWave(const std::int32_t wave, const std::int32_t target) override
    {
        calls.push_back("Wave " + std::to_string(wave) + " of " + std::to_string(target));
    }
    void RequestBestScoreUpdate() override { calls.push_back("ScoreToBeatRefresh"); }

    std::vector<std::string> calls;
};

class ModeTestLevel final : public QuietLevel {
public:
    SpawnManager* GetSpawnManager() const override { return spawns; }
    SpawnManager* spawns = nullptr;
};

// One downloaded row: rank, nuts, gamer tag and whether it has a platform id.
struct ModeScoreRow {
    std::int32_t rank;
    std::uint64_t nuts;
    const char* name;
    // Defaults to true, so only a row that is meant to be dropped for want of an id has to spell
    // it out.
    bool withPlatformId = true;
};

// Declared ahead because ReadScores below uses it before its definition.
void FillModeScoreRow(LeaderboardEntry& row, const ModeScoreRow& wanted);

// A leaderboard download: the request is recorded; the rows come once the manager is no longer busy.
class ModeTestLeaderboards final : public LeaderboardManager {
public:
    std::int32_t RequestScores(const std::uint32_t user, const std::int32_t id, const std::int32_t value,
                               const std::int32_t kind, const std::int32_t value2) override
    {
        // Recorded before the result is returned, so a refused request is still listed.
        requests.push_back({user, id, value, kind, value2});
        return requestResult;
    }
    // Delivers all rows in one call, in the order of the list. Each row is a fresh entry that dies
    // after its callback, so no column carries over from the row before, and a receiver must copy
    // what it wants to keep. The three output counts are left unwritten.
    std::int32_t ReadScores(const RowCallback& callback, std::int32_t&, std::int32_t&, std::int32_t&) override
    {
        ++reads;
        for (const ModeScoreRow& wanted : rows) {
            LeaderboardEntry row;
            FillModeScoreRow(row, wanted);
            callback(row);
        }
        return ReadDone;
    }
    bool UploadScores(const Vector<std::int32_t>&, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool IsBusy() override { return busy; }

    struct Request {
        std::uint32_t user;
        std::int32_t id;
        std::int32_t value;
        std::int32_t kind;
        std::int32_t value2;
    };
    std::vector<Request> requests;
    std::vector<ModeScoreRow> rows;
    std::int32_t requestResult = RequestStarted;
    // Starts busy, so rows stay pending after a request until the test clears the flag; that makes
    // the wait visible in the number of reads.
    bool busy = true;
    int reads = 0;
};

void FillModeScoreRow(LeaderboardEntry& row, const ModeScoreRow& wanted)
{
    row.SetValue(HString("Rank"), LeaderboardValue(0, static_cast<std::uint32_t>(wanted.rank)));
    row.SetValue(HString("GamerTag"), LeaderboardValue(String(wanted.name)));
    row.SetValue(HString("Nuts"), LeaderboardValue(2, wanted.nuts));
    // The column is left out altogether for a row without an id, not set to 0. The id is derived
    // from the rank, so two rows of equal rank also share their id.
    if (wanted.withPlatformId)
        row.SetValue(HString("PlatformID"), LeaderboardValue(2, 7656119800000000ull + static_cast<std::uint64_t>(wanted.rank)));
}

// A traversal mode with a host, a HUD and a level whose reset delay is 3 s and whose quick-match wipe limit is 3;
// players and objects of their own, offline.
class GameModeTest : public testing::Test {
protected:
    // Must match ResetOnDeathDelayTime in the settings text of SetUp, since the quick-match test
    // derives its frame times from it.
    static constexpr float ResetDelay = 3.0f;

    // The handle table and the event manager are created before any test makes an object or a
    // player, and TearDown destroys them last. A failed ASSERT here makes gtest skip the test
    // body, while TearDown still runs.
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        IniFile globals;
        ASSERT_TRUE(globals.ParseText(String("[Level]\nResetOnDeathDelayTime=3\n"
                                             "[Quickmatch]\nMaxPartyWipesPerCheckpointInQuickmatchGame=3\n"),
                                      String("globals"), false));
        level.m_settings.Load(globals);
        level.spawns = &spawns;
        view.hud = &hud;
        services.view = &view;
        services.level = &level;
        GameServices::Set(&services);
        host.mode = &mode;
        GameMode::SetHost(&host);
        // The count is global, so wipes left by an earlier test would otherwise shift every
        // expected number.
        ResetPartyWipeCount();
    }
    void TearDown() override
    {
        // Players go first because each is the game component of an object in the list cleared
        // next.
        Player::DestroyAll();
        objects.clear();
        LeaderboardManager::SetInstance(nullptr);
        // The host and the services are members of the fixture, so the global pointers to them are
        // cleared before those members are destroyed.
        GameMode::SetHost(nullptr);
        GameServices::Set(nullptr);
        ResetPartyWipeCount();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    Object& AddObject(const char* const name, const float x)
    {
        // Held by pointer, so references handed out earlier stay valid when the vector grows.
        objects.push_back(std::make_unique<Object>());
        Object& object = *objects.back();
        object.SetName(String(name));
        object.SetPosition(Vector3D(x, 0.0f, 0.0f));
        return object;
    }
    // A player of the next slot with its level statistics, standing at x on an object of its own.
    Player& AddPlayer(const std::uint32_t kills, const std::uint32_t nuts, const std::uint32_t deaths,
                      const float damage, const std::int32_t sessionIndex, const float x = 0.0f)
    {
        // The player count serves as the next slot, so slots run 0, 1, 2 and so on, and start at 0
        // again after DestroyAll.
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        EXPECT_NE(player, nullptr);
        std::string name = "Player_" + std::to_string(player->GetSessionSlot());
        AddObject(name.c_str(), x).SetGameComponent(player);
        PlayerLevelStats& stats = player->GetLevelStats();
        stats.m_uRobotsKilled = kills;
        stats.m_uNutsCollected = nuts;
        stats.m_uDeaths = deaths;
        stats.m_fDamageDealt = damage;
        // Set apart from the slot, so a test can make the ranking's last criterion disagree with
        // the order in which players were added.
        player->SetSessionPlayerIndex(sessionIndex);
        return *player;
    }
    // Parses straight into the mode's own table, so this has to come before
    // ComputeNutDistribution, which picks its row there by player count.
    void LoadNutTable(const char* const text)
    {
        CSVFile reader;
        ASSERT_TRUE(reader.ParseText(mode.GetNutDistributionTable(), text, static_cast<std::uint32_t>(std::strlen(text)),
                                     1, 0, String("NutDistribution.csv")));
    }
    // Builds the component through its level factory and feeds it settings as a level file would.
    // The section header is added here, so callers pass bare Key=value lines, and the section is
    // Exit whatever the object is called.
    ChangeLevelEventComponent& AddChangeLevel(const char* const name, const float x, const char* const settings)
    {
        Object& object = AddObject(name, x);
        auto* const component =
            static_cast<ChangeLevelEventComponent*>(ChangeLevelEventComponent::CreateForLevelObject(object));
        IniFile file;
        EXPECT_TRUE(file.ParseText(String("[Exit]\n") + String(settings), String("exit"), false));
        if (const IniSection* const section = file.GetSection(String("Exit")))
            component->LoadSettings(*section);
        return *component;
    }

    // gtest builds a new fixture for each test, so these members start fresh every time, unlike
    // the globals that SetUp and TearDown handle.
    ModeTestHost host;
    ModeTestHUD hud;
    HUDOnlyView view;
    ModeTestLevel level;
    GameServices services;
    SpawnManager spawns;
    TraversalGameMode mode;
    std::vector<std::unique_ptr<Object>> objects;
};

using Weights = Vector<float, MemoryBudgets::Game>;
using Shares = Vector<std::uint64_t, MemoryBudgets::Game>;

// Passes the values on as they are, neither normalised nor checked, so negative and NaN weights
// reach ComputeNutShares.
Weights MakeModeWeights(std::initializer_list<float> values)
{
    Weights weights;
    for (const float value : values)
        weights.PushBack(value);
    return weights;
}

} // namespace

// The party's nuts are handed back by rank: weights normalised, truncated shares, the rounding left to the first;
// weights below 0 (or no numbers) count as 0, and the shares never add up to more than the party collected.
TEST(GameModeShares, ShareOutByRankWeights)
{
    // Every ordered comparison with NaN is false, so a check for weights below 0 alone would let
    // it through and spoil the sum.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        Weights weights;
        std::uint64_t total;
        std::vector<std::uint64_t> expected;
    };
    // Three equal weights over 10 give 3 each, and the 1 left over goes to the first: 4, 3, 3. For
    // 0.6, 0.6, -0.5 the negative is dropped before summing, so each gets 0.6 / 1.2 of 10, which
    // is 5; with it the sum would be 0.7 and two shares of 8 would hand out more than was
    // collected. In the 64-bit case half is 2500000000.5, truncated, and the first takes the odd
    // nut. A total of 0 yields an empty list, not a list of zeros.
    const Case cases[] = {
        {"one player at 0.5 keeps all", MakeModeWeights({0.5f}), 7, {7}},
        {"four ranks 0.4 0.3 0.2 0.1", MakeModeWeights({0.4f, 0.3f, 0.2f, 0.1f}), 10, {4, 3, 2, 1}},
        {"equal weights, the remainder to the first", MakeModeWeights({1.0f, 1.0f, 1.0f}), 10, {4, 3, 3}},
        {"an empty table shares equally", MakeModeWeights({0.0f, 0.0f, 0.0f, 0.0f}), 10, {4, 2, 2, 2}},
        {"nothing collected changes nothing", MakeModeWeights({0.4f, 0.6f}), 0, {}},
        {"a negative weight counts as 0", MakeModeWeights({-1.0f, 1.0f}), 10, {0, 10}},
        {"a negative weight takes nothing from the rest", MakeModeWeights({0.6f, 0.6f, -0.5f}), 10, {5, 5, 0}},
        {"only negative weights share equally", MakeModeWeights({-0.3f, -0.7f}), 9, {5, 4}},
        {"a weight that is no number counts as 0", MakeModeWeights({nan, 1.0f}), 10, {0, 10}},
        {"beyond 32 bits", MakeModeWeights({0.5f, 0.5f}), 5000000001ull, {2500000001ull, 2500000000ull}},
    };
    for (const Case& c : cases) {
        Shares shares;
        GameMode::ComputeNutShares(c.weights, c.total, shares);
        std::vector<std::uint64_t> got(shares.begin(), shares.end());
        EXPECT_EQ(got, c.expected) << c.what;
        std::uint64_t sum = 0;
        for (const std::uint64_t share : got)
            sum += share;
        EXPECT_EQ(sum, got.empty() ? 0 : c.total) << c.what;
    }
}

// Kills, then nuts, then fewer deaths, then damage at least 1 apart, then the session index; missing players last.
TEST(GameModeRanking, OrderOfTheCriteria)
{
    using Key = GameMode::RankKey;
    // Kills 5, nuts 10, deaths 2, damage 100 and session index 1: middling values, so a case can
    // go either way on each criterion.
    const Key base{true, 5, 10, 2, 100.0f, 1};
    // Changes a copy, so the base stays the same for all cases.
    const auto with = [&](auto change) {
        Key key = base;
        change(key);
        return key;
    };
    struct Case {
        const char* what;
        Key better;
        Key worse;
    };
    // Where a case names a deciding criterion, later ones are often set against it: 6 kills win
    // despite 0 nuts and 9 deaths. In the near-equal damage cases the winner has the lower damage,
    // 99.5 against 100, so a plain comparison would pick the wrong one; the gap below 1 is ignored
    // and session index 0 beats 1.
    const Case cases[] = {
        {"more kills", with([](Key& k) { k.kills = 6; k.nuts = 0; k.deaths = 9; }), base},
        {"more nuts", with([](Key& k) { k.nuts = 11; k.deaths = 9; }), base},
        {"fewer deaths", with([](Key& k) { k.deaths = 1; k.damage = 0.0f; }), base},
        {"damage 1.5 more", with([](Key& k) { k.damage = 101.5f; k.sessionIndex = 3; }), base},
        {"damage 0.5 more is equal: session index", with([](Key& k) { k.damage = 99.5f; k.sessionIndex = 0; }), base},
        {"damage 0.9 less is equal: session index", with([](Key& k) { k.damage = 99.1f; k.sessionIndex = 0; }), base},
        {"no session record is -1", with([](Key& k) { k.sessionIndex = -1; }), base},
        {"a missing player goes last", with([](Key& k) { k.kills = 0; k.nuts = 0; k.deaths = 99; }), Key{}},
    };
    for (const Case& c : cases) {
        // Checked both ways round, since an ordering must never put two keys before each other.
        EXPECT_TRUE(GameMode::RanksBefore(c.better, c.worse)) << c.what;
        EXPECT_FALSE(GameMode::RanksBefore(c.worse, c.better)) << c.what;
    }
    // Two missing players rank equal; neither goes before the other.
    EXPECT_FALSE(GameMode::RanksBefore(Key{}, Key{}));
}

// Whether the level ends: the host completes it; a client leaves it to the host.
TEST_F(GameModeTest, OnlyTheHostAdvancesOrReloads)
{
    // No network manager exists yet, so the mode acts as the host here.
    mode.AdvanceToNextLevel();
    mode.OnWipeTimerExpired();
    EXPECT_EQ(host.calls, (std::vector<std::string>{"RequestLevelComplete", "RequestLevelReload"}));

    host.calls.clear();
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    client.Connect(String("127.0.0.1|1"));
    // Without this the rest would only repeat the host's case. IsServer already has to be false
    // right after Connect, with nobody answering.
    ASSERT_FALSE(client.IsServer());
    mode.AdvanceToNextLevel();
    // A frame of 0 s counts the wipe without using up any time. The ten frames after it add 5 s,
    // more than the 3 s reset delay, so a reload would show if a client could ask for one; its
    // timer reads -1 instead.
    mode.WatchPartyWipe(0.0f, true);
    for (int frame = 0; frame < 10; ++frame)
        mode.WatchPartyWipe(0.5f, false);
    EXPECT_EQ(GetPartyWipeCount(), 1u) << "the client counts the wipe too";
    EXPECT_EQ(mode.GetWipeTimer(), -1.0f);
    EXPECT_TRUE(host.calls.empty());
}

// The players are ranked from the player list; the table's row for their count shares out the party's nuts.
TEST_F(GameModeTest, RanksThePlayersAndSharesTheirNuts)
{
    // The first column is the number of players and selects the row. A row may be shorter than the
    // header: the one for a single player gives just one weight.
    LoadNutTable("Players,Rank_1,Rank_2,Rank_3,Rank_4\n"
                 "1,0.5\n"
                 "4,0.4,0.3,0.2,0.1\n");
    // Added out of rank order. This player holds all 10 nuts but only 1 kill, so kills must
    // outweigh nuts, and the winner has the highest session index, so the index must come last.
    Player& fourth = AddPlayer(1, 10, 0, 0.0f, 0);
    Player& first = AddPlayer(3, 0, 0, 0.0f, 3);
    Player& third = AddPlayer(2, 0, 0, 10.0f, 2);
    Player& second = AddPlayer(2, 0, 0, 10.5f, 1);

    GameMode::PlayerList ranked;
    mode.GetRankedPlayers(ranked);
    ASSERT_EQ(ranked.GetSize(), 4u);
    EXPECT_EQ(ranked[0], &first);
    EXPECT_EQ(ranked[1], &second) << "damage 0.5 apart counts as equal: the lower session index first";
    EXPECT_EQ(ranked[2], &third);
    EXPECT_EQ(ranked[3], &fourth);

    // Overwrites each player's own count with the share for the rank: the fourth drops from 10 to
    // 1 and the first rises from 0 to 4, while the team total stays 10.
    mode.ComputeNutDistribution(ranked);
    EXPECT_EQ(first.GetLevelStats().m_uNutsCollected, 4u);
    EXPECT_EQ(second.GetLevelStats().m_uNutsCollected, 3u);
    EXPECT_EQ(third.GetLevelStats().m_uNutsCollected, 2u);
    EXPECT_EQ(fourth.GetLevelStats().m_uNutsCollected, 1u);
    EXPECT_EQ(mode.GetTeamTotal(), 10);
}

// Damage totals that are equal only pairwise (0, 0.6, 1.2) are no order a library sort may be given: the ranking
// keeps every player, each placed so that none ranks before the one above it, in whatever order they are listed.
TEST_F(GameModeTest, RankingDamageThatIsEqualOnlyPairwise)
{
    // With a tolerance of 1, 0.6 equals both others, but 1.2 beats 0. In the first listing the
    // session indices are 2, 1, 0, so 0.6 goes before 1.2 and 0 before 0.6 by index, while 1.2
    // goes before 0 by damage: a circle with no overall first.
    const float damages[][3] = {{1.2f, 0.6f, 0.0f}, {0.0f, 0.6f, 1.2f}, {0.6f, 1.2f, 0.0f}, {0.6f, 0.0f, 1.2f}};
    for (const auto& listed : damages) {
        // Each listing needs a party of its own, with slots counted from 0 again.
        Player::DestroyAll();
        for (std::int32_t index = 0; index < 3; ++index)
            AddPlayer(1, 1, 1, listed[index], 2 - index);
        GameMode::PlayerList ranked;
        mode.GetRankedPlayers(ranked);
        ASSERT_EQ(ranked.GetSize(), 3u);
        // Only neighbours are compared, because in a circle some pair further apart has to be the
        // wrong way round. The order 1.2, 0, 0.6 passes although 0.6 ranks before 1.2.
        for (std::uint32_t place = 1; place < ranked.GetSize(); ++place) {
            EXPECT_NE(ranked[place], ranked[place - 1]);
            EXPECT_FALSE(GameMode::RanksBefore(GameMode::MakeRankKey(ranked[place]),
                                               GameMode::MakeRankKey(ranked[place - 1])))
                << listed[0] << " " << listed[1] << " " << listed[2] << " at " << place;
        }
    }
}

// The rows of the level's leaderboard: asked for once per board, kept when they have a rank and a platform id,
// walked from the worst rank to the best; the score to beat is the first row above the party's score.
TEST_F(GameModeTest, LeaderboardRowsGiveTheScoreToBeat)
{
    ModeTestLeaderboards leaderboards;
    LeaderboardManager::SetInstance(&leaderboards);
    // Listed out of order on purpose. Rank 0 and the missing id each drop a row. Both rows of rank
    // 1 stay, and the one with 300 nuts comes before the one with 5000000000, the reverse of the
    // download.
    leaderboards.rows = {{1, 5000000000ull, "Zed"}, {1, 300, "Best"}, {3, 90, "Third"},
                         {0, 120, "Unranked"}, {2, 150, "Second"}, {4, 100, "No id", false}};

    mode.OnLevelStarted();
    EXPECT_TRUE(leaderboards.requests.empty()) << "no leaderboard for the game";
    EXPECT_EQ(mode.GetLeaderboardId(), GameMode::NoLeaderboard);

    host.leaderboard = 17;
    mode.OnLevelStarted();
    EXPECT_TRUE(leaderboards.requests.empty()) << "no signed-in user";
    // The board is noted even though there is nobody to ask for. With no request under way the
    // rows count as read, so nothing waits for them.
    EXPECT_EQ(mode.GetLeaderboardId(), 17u);
    EXPECT_TRUE(mode.AreScoreRowsRead());

    host.leaderboard = 18;
    host.signedInUser = 2;
    mode.OnLevelStarted();
    ASSERT_EQ(leaderboards.requests.size(), 1u);
    EXPECT_EQ(leaderboards.requests[0].user, 2u);
    EXPECT_EQ(leaderboards.requests[0].id, 18);
    EXPECT_EQ(leaderboards.requests[0].value2, GameMode::ScoreRowRequestCount);
    EXPECT_FALSE(mode.AreScoreRowsRead());
    mode.OnLevelStarted();
    EXPECT_EQ(leaderboards.requests.size(), 1u) << "the same board keeps its rows";

    // The update polls the manager: while it is busy nothing is read, and the first update after
    // that reads the rows and has the HUD refresh its score to beat.
    mode.Update(0.1f);
    EXPECT_EQ(leaderboards.reads, 0) << "read once the manager is done";
    leaderboards.busy = false;
    mode.Update(0.1f);
    EXPECT_TRUE(mode.AreScoreRowsRead());
    EXPECT_EQ(hud.calls, std::vector<std::string>{"ScoreToBeatRefresh"});
    std::vector<std::string> names;
    for (const ScoreEntry& row : mode.GetScoreRows())
        names.push_back(row.Name.CStr());
    EXPECT_EQ(names, (std::vector<std::string>{"Third", "Second", "Best", "Zed"}));

    struct Case {
        std::uint32_t score;
        bool found;
        std::uint64_t nuts;
        const char* name;
    };
    // The row must be strictly above the score: 299 finds 300, but 300 skips it for the next. The
    // largest 32-bit score, 4294967295, still finds 5000000000, which cut to 32 bits would be
    // 705032704 and look beaten.
    const Case cases[] = {
        {100, true, 150, "Second"}, {0, true, 90, "Third"}, {299, true, 300, "Best"},
        {300, true, 5000000000ull, "Zed"}, {0xFFFFFFFFu, true, 5000000000ull, "Zed"},
    };
    for (const Case& c : cases) {
        ScoreEntry next;
        EXPECT_EQ(mode.GetNextScoreToBeat(c.score, next), c.found) << c.score;
        EXPECT_TRUE(next.Found) << c.score;
        EXPECT_EQ(next.Nuts, c.nuts) << c.score;
        EXPECT_STREQ(next.Name.CStr(), c.name) << c.score;
    }

    // A refused request leaves no rows to wait for.
    leaderboards.requestResult = LeaderboardManager::RequestBusy;
    host.leaderboard = 19;
    mode.OnLevelStarted();
    // Rows of the previous board must not survive under the new id, so the list is empty and
    // counts as read.
    EXPECT_TRUE(mode.AreScoreRowsRead());
    EXPECT_TRUE(mode.GetScoreRows().IsEmpty());
    ScoreEntry untouched;
    // A marker value: when there is no row to beat, the output has to stay exactly as the caller
    // left it.
    untouched.Nuts = 7;
    EXPECT_FALSE(mode.GetNextScoreToBeat(0, untouched));
    EXPECT_FALSE(untouched.Found);
    EXPECT_EQ(untouched.Nuts, 7u);
}

// A wipe is counted once however long the party stays down, and the level reloads the reset delay after it even
// when a player is revived meanwhile.
TEST_F(GameModeTest, AWipeCountsOnceAndReloadsAfterTheDelay)
{
    // The frame that detects the wipe already counts towards the delay: 3 s falls to 2.5 here, to
    // 1 after the three frames below, to 0.5 with the player revived, then to 0. The reload needs
    // a value below 0, so it comes one frame later.
    mode.WatchPartyWipe(0.5f, true);
    EXPECT_EQ(GetPartyWipeCount(), 1u);
    EXPECT_TRUE(mode.IsWipeCounted());
    for (int frame = 0; frame < 3; ++frame)
        mode.WatchPartyWipe(0.5f, true);
    mode.WatchPartyWipe(0.5f, false);
    EXPECT_EQ(GetPartyWipeCount(), 1u);
    EXPECT_TRUE(host.calls.empty()) << "2.5 of 3 s, a player revived";
    mode.WatchPartyWipe(0.5f, true);
    EXPECT_TRUE(host.calls.empty()) << "the timer stands at 0, not below";
    mode.WatchPartyWipe(0.5f, true);
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelReload"});
    // Another 10 s with the party still down, enough for three more delays if the timer started
    // again.
    for (int frame = 0; frame < 20; ++frame)
        mode.WatchPartyWipe(0.5f, true);
    EXPECT_EQ(host.calls.size(), 1u) << "asked for once";
    EXPECT_EQ(GetPartyWipeCount(), 1u);

    // A level start arms the watch again but keeps the count, which is how wipes add up across
    // reloads.
    mode.OnLevelStarted();
    mode.WatchPartyWipe(0.5f, true);
    EXPECT_EQ(GetPartyWipeCount(), 2u) << "a new start watches again";
}

// The update watches the party: a player list whose players are all dead is a wipe; an empty list is none.
TEST_F(GameModeTest, UpdateSeesTheWholePartyDown)
{
    // Asking whether all players of an empty list are dead would be true by default, so an empty
    // list has to be ruled out explicitly.
    mode.Update(0.1f);
    EXPECT_EQ(GetPartyWipeCount(), 0u) << "no players";
    Player& only = AddPlayer(0, 0, 0, 0.0f, 0);
    only.SetHealth(-1.0f);
    ASSERT_TRUE(only.IsDead());
    // Run twice, because a party that stays down must not be counted again on the next frame.
    mode.Update(0.1f);
    mode.Update(0.1f);
    EXPECT_EQ(GetPartyWipeCount(), AreAllPlayersDown() ? 1u : 0u);
}

// In a quick match the wipe past the limit since the last checkpoint loses the game: the HUD's lost panel, then,
// the reset delay later, the next quick-match level from the lobby. A checkpoint starts the count again.
TEST_F(GameModeTest, TheFourthWipeSinceTheCheckpointLosesTheQuickMatch)
{
    host.quickMatch = true;
    // One whole wipe. The level start is needed because a wipe is counted once per start; the 0 s
    // frame then counts it, and 3.1 s takes the timer from 3 to below 0.
    const auto wipe = [&] {
        mode.OnLevelStarted();
        mode.WatchPartyWipe(0.0f, true);
        mode.WatchPartyWipe(ResetDelay + 0.1f, true);
    };
    // This wipe lies before the checkpoint. If it still counted, the third wipe of the loop would
    // be the fourth overall and lose the game; with the count back at 0, all four just reload.
    wipe();
    mode.OnCheckpointChanged();
    EXPECT_EQ(GetPartyWipeCount(), 0u);
    for (int count = 0; count < 3; ++count)
        wipe();
    EXPECT_EQ(host.calls, std::vector<std::string>(4, "RequestLevelReload"));
    EXPECT_TRUE(hud.calls.empty());

    host.calls.clear();
    wipe();
    EXPECT_TRUE(host.calls.empty()) << "no reload";
    EXPECT_EQ(hud.calls, (std::vector<std::string>{"Wave 1 of 1", "Lost quick"}));
    // The end timer starts at the full delay, whatever the frame that ran out the wipe timer had
    // left over.
    EXPECT_FLOAT_EQ(mode.GetQuickMatchEndTimer(), ResetDelay);
    mode.Update(ResetDelay - 0.5f);
    EXPECT_TRUE(host.calls.empty());
    // 3 - 2.5 - 0.5 is exactly 0, and that is enough here, whereas the wipe timer has to fall
    // below 0.
    mode.Update(0.5f);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"AdvanceQuickMatch", "ExitToLobby"}));
    // Leaving for the next quick match also clears the wipes, so the new level does not inherit a
    // lost count.
    EXPECT_EQ(GetPartyWipeCount(), 0u);
    mode.Update(1.0f);
    EXPECT_EQ(host.calls.size(), 2u);

    // Outside a quick match any number of wipes reloads.
    host.calls.clear();
    // Five wipes without a checkpoint exceed the limit of 3, but that limit applies to quick
    // matches only.
    host.quickMatch = false;
    for (int count = 0; count < 5; ++count)
        wipe();
    EXPECT_EQ(host.calls, std::vector<std::string>(5, "RequestLevelReload"));
}

// Progress runs from player 0's spawn point to the first change-level object; it is 50 without either, without
// players, or when they stand at the same x.
TEST_F(GameModeTest, ProgressFromTheStartToTheLevelsEnd)
{
    struct Case {
        float start;
        float end;
        float players;
        std::int32_t expected;
    };
    // The percentage is truncated and clamped: 99.9 of 200 is 49.95 and gives 49, -50 gives 0 and
    // 2000 gives 100. A level running towards lower x works too: from 1000 to 0, standing at 750
    // is 25. A zero span gives 50 wherever the players are, which avoids dividing by 0.
    const Case cases[] = {
        {0.0f, 1000.0f, 250.0f, 25}, {100.0f, 300.0f, 199.9f, 49}, {0.0f, 1000.0f, -50.0f, 0},
        {0.0f, 1000.0f, 2000.0f, 100}, {1000.0f, 0.0f, 750.0f, 25}, {500.0f, 500.0f, 500.0f, 50},
        {500.0f, 500.0f, 900.0f, 50},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GameMode::ComputeProgressPercent(c.start, c.end, c.players), c.expected)
            << c.start << " " << c.end << " " << c.players;

    EXPECT_EQ(mode.GetProgressPercent(), 50) << "nothing in the level";
    spawns.AddPlayerSpawnObject(AddObject("Spawn_Player", 100.0f));
    // The two players' mean x is what counts: 200 and 400 give 300.
    AddPlayer(0, 0, 0, 0.0f, 0, 200.0f);
    AddPlayer(0, 0, 0, 0.0f, 1, 400.0f);
    EXPECT_EQ(mode.GetProgressPercent(), 50) << "no end";
    AddChangeLevel("Exit", 1100.0f, "EventName=global.ReachExit\n");
    // Nearer than the first exit, but added later. Were it used, the result would be 200 of 500,
    // or 40, instead of 200 of 1000, or 20.
    AddChangeLevel("LaterExit", 600.0f, "EventName=global.ReachOther\n");
    EXPECT_EQ(mode.GetProgressPercent(), 20) << "players at 300 of 100..1100";
    // The last object is the later exit, so this is the first one, moved onto the spawn point. Its
    // position is read anew at each query, so the move takes effect at once. Adding another object
    // before this line would shift the index.
    objects[objects.size() - 2]->SetPosition(Vector3D(100.0f, 0.0f, 0.0f));
    EXPECT_EQ(mode.GetProgressPercent(), 50) << "a zero span";
}

// The change-level object counts its delay from its event and then, on the host, asks the current mode once.
TEST_F(GameModeTest, ChangeLevelCountsDownThenAdvancesOnce)
{
    ChangeLevelEventComponent& exit = AddChangeLevel("Exit", 0.0f, "EventName=global.ReachCheckpoint3\nDelay=2\n");
    EXPECT_FLOAT_EQ(exit.GetDelay(), 2.0f);
    exit.Tick(1.0f);
    EXPECT_TRUE(host.calls.empty()) << "idle until its event";

    GameEventManager& events = *GameEventManager::GetInstance();
    // The event is looked up without the global. prefix that its setting carries.
    events.TriggerEvent(events.FindEvent(String("ReachCheckpoint3")));
    EXPECT_FLOAT_EQ(exit.GetCountdown(), 2.0f);
    // 2 - 1.5 - 0.5 leaves exactly 0, which still holds the change; only the next tick, falling
    // below 0, asks for it.
    exit.Tick(1.5f);
    exit.Tick(0.5f);
    EXPECT_TRUE(host.calls.empty()) << "at 0, not below";
    exit.Tick(0.1f);
    EXPECT_EQ(host.calls, std::vector<std::string>{"RequestLevelComplete"});
    for (int frame = 0; frame < 5; ++frame)
        exit.Tick(1.0f);
    EXPECT_EQ(host.calls.size(), 1u) << "once per activation";

    // A negative delay counts as 0; a client only counts.
    ChangeLevelEventComponent& other = AddChangeLevel("Other", 0.0f, "EventName=global.Other\nDelay=-4\n");
    EXPECT_FLOAT_EQ(other.GetDelay(), 0.0f);
    NetworkManager client;
    ASSERT_TRUE(client.Initialize());
    client.SetPort(0);
    client.Connect(String("127.0.0.1|1"));
    ASSERT_FALSE(client.IsServer());
    // Starts the countdown directly, with no event triggered. With a delay of 0 a single tick goes
    // below 0, the point at which a host would ask for the level change; here the list keeps just
    // the earlier request.
    other.ClientActivate();
    other.Tick(0.1f);
    EXPECT_LT(other.GetCountdown(), 0.0f);
    EXPECT_EQ(host.calls.size(), 1u);
}

} // namespace Kestrum::Test
