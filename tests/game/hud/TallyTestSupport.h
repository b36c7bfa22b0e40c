/*
 * Lets a test drive a tally screen with players, leaderboard rows and time of its own choosing.
 * The test fills the host and the leaderboard double, then calls BeginTally, which builds the
 * screen over them, and Run, which moves the clock and steps both the tally and the GUI. Results
 * come back two ways: as the text calls the host recorded, and as values read from the Flash movie
 * by path. The leaderboard double is reached through the process-wide LeaderboardManager instance,
 * so SetUp installs it and TearDown has to take it out again.
 */
#pragma once

#include "game/hud/TallyScreen.h"
#include "game/progress/AdventureList.h"
#include "online/LeaderboardManager.h"
#include "tests/game/progress/AdventureTestSupport.h"
#include "tests/game/ui/DialogTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {

inline TallyPlayer MakeTallyPlayer(const char* name, std::int32_t slot, std::uint32_t kills, std::uint32_t nuts,
    std::uint32_t bonus = 0, bool local = true)
{
    TallyPlayer player;
    player.name = String(name);
    player.slot = slot;
    player.robotsKilled = kills;
    player.nutsCollected = nuts;
    player.bonusNuts = bonus;
    player.isLocal = local;
    return player;
}

// The application as the tally sees it: the players and answers the test sets, every request written down in order
// ("pause", "music on", "join 3", "finish", "more to come 1", "flush sent", "check flushes", "music off").
class RecordingTallyHost final : public TallyScreenHost {
public:
    // Hands the players over in the order the test added them. Nothing is sorted here, so a test
    // that needs a ranking adds its players already ranked. Clearing first keeps a second call
    // from doubling the list.
    void GetRankedPlayers(PlayerList& out) override
    {
        out.Clear();
        for (const TallyPlayer& player : players)
            out.PushBack(player);
    }
    std::int32_t GetTeamTotal() override { return teamTotal; }
    HString GetTallyHeadline() override { return HString("tally_congratulations"); }
    // Follows the player list, so a test gets two star players by adding two.
    std::uint32_t GetStarPlayerCount() override { return static_cast<std::uint32_t>(players.size()); }
    std::int32_t GetLeaderboardIdForCurrentGame() override { return leaderboardId; }
    std::uint32_t GetLocalSessionPlayer() override { return localUser; }
    // Only the local user has a platform id; asking for another user gives 0.
    std::uint64_t GetPlatformUserId(std::uint32_t user) override { return user == localUser ? platformUserId : 0; }
    bool IsInVan() override { return false; }
    bool IsPlayingLevel() override { return playing; }
    std::int32_t GetNetworkMode() override { return networkMode; }
    void PauseWithoutMenu() override { Record("pause"); }
    void StartTallyMusic() override { Record("music on"); }
    void StopTallyMusic() override { Record("music off"); }
    void SetPlayerJoinState(std::uint32_t state) override { Record("join " + std::to_string(state)); }
    // Recorded as flag then value, so (1, 0) becomes "end game 1 0".
    void SetEndGameRequest(std::int32_t flag, std::int32_t value) override
    {
        Record("end game " + std::to_string(flag) + " " + std::to_string(value));
    }
    void FinishTally() override
    {
        // Recorded before the tally finishes, so calls that Finish makes on this host come after
        // "finish" in the list.
        Record("finish");
        if (tally)
            tally->Finish();
    }
    void ShowMoreToCome(std::uint32_t difficulty) override { Record("more to come " + std::to_string(difficulty)); }
    void SendServerLeaderboardFlushComplete() override { Record("flush sent"); }
    void CheckLeaderboardFlushes() override { Record("check flushes"); }

    // Returns the calls since the last Take and leaves the list empty, so each check sees only
    // what its own step caused. The getters are not recorded and never show up here.
    std::vector<std::string> Take()
    {
        std::vector<std::string> taken;
        taken.swap(calls);
        return taken;
    }

    std::vector<TallyPlayer> players;
    std::int32_t teamTotal = 0;
    std::int32_t leaderboardId = -1;
    std::uint32_t localUser = 0;
    std::uint64_t platformUserId = 0;
    bool playing = true;
    std::int32_t networkMode = 0;
    // Not owned. BeginTally sets it; while it is null, FinishTally only records the call.
    TallyScreen* tally = nullptr;
    std::vector<std::string> calls;

private:
    void Record(const std::string& call) { calls.push_back(call); }
};

// One downloaded row.
struct TallyBoardRow {
    std::int32_t rank;
    std::uint32_t nuts;
    const char* name;
    // A row with 0 here is delivered without a "PlatformID" column at all.
    std::uint64_t platformId;
};

// Leaderboard downloads: each request is recorded; the rows come once the manager is no longer busy.
class TallyTestLeaderboards final : public LeaderboardManager {
public:
    // Written down as "user id start kind count" with single spaces. The request reports a start
    // even while busy is set, and it delivers nothing itself: rows go out only through ReadScores.
    std::int32_t RequestScores(
        std::uint32_t user, std::int32_t id, std::int32_t start, std::int32_t kind, std::int32_t count) override
    {
        requests.push_back(std::to_string(user) + " " + std::to_string(id) + " " + std::to_string(start) + " " +
                           std::to_string(kind) + " " + std::to_string(count));
        return RequestStarted;
    }
    std::int32_t ReadScores(
        const RowCallback& callback, std::int32_t& first, std::int32_t& last, std::int32_t& total) override
    {
        // Counts calls, not rows, so a test can tell whether the scores were read at all, even
        // when the board is empty.
        ++reads;
        first = 1;
        // The range is 1 to the number of rows; with no rows it is 1 to 0, an empty range. The
        // total is boardSize and does not depend on how many rows are delivered.
        last = static_cast<std::int32_t>(rows.size());
        total = boardSize;
        for (const TallyBoardRow& wanted : rows) {
            // A fresh entry for each row, so a column that one row leaves out cannot keep the
            // value of the row before.
            LeaderboardEntry row;
            row.SetValue(HString("Rank"), LeaderboardValue(0, static_cast<std::uint32_t>(wanted.rank)));
            row.SetValue(HString("GamerTag"), LeaderboardValue(String(wanted.name)));
            row.SetValue(HString("Nuts"), LeaderboardValue(4, static_cast<std::uint64_t>(wanted.nuts)));
            if (wanted.platformId != 0)
                row.SetValue(HString("PlatformID"), LeaderboardValue(2, wanted.platformId));
            callback(row);
        }
        return ReadDone;
    }
    bool UploadScores(const Vector<std::int32_t>&, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return false; }
    // Only reports the flag. ReadScores does not look at it, so waiting is left to the caller.
    bool IsBusy() override { return busy; }

    std::vector<TallyBoardRow> rows;
    std::vector<std::string> requests;
    std::int32_t boardSize = 1000;
    bool busy = false;
    int reads = 0;
};

// The tally over the built UI package: the screens and events registered, one adventure of two missions whose first has
// star thresholds for two players (100, 200, 300, 400, 500) and is current, a clock the test moves.
class TallyFixture : public DialogFixture {
protected:
    void SetUp() override
    {
        Start("Adventure1_mission1=Crate Yard\nAdventure1_mission2=Last "
              "Stand\ntally_level_cleared=%s cleared\n"
              "tally_bonus_nuts_format=+%d bonus\ntally_congratulations=Well done\n"
              "tally_headline_total_nuts_collected=Nuts collected\n");
        const std::string adventure = "Level,Level_Order,Difficulty_Level,ShowEndGame,StarReq_2P_1Star,"
                                      "StarReq_2P_2Star,StarReq_2P_3Star,"
                                      "StarReq_2P_4Star,StarReq_2P_5Star\n"
                                      "MapLevel1,1,normal,,100,200,300,400,500\n"
                                      "MapLevel2,2,hard,1,100,200,300,400,500\n";
        ASSERT_TRUE(
            ReadAdventureTexts(m_adventures, {{"MapLevel1", ""}, {"MapLevel2", ""}}, {{"Adventure1", adventure}}));
        m_adventures.SetCurrentMission(MissionKey(HString("Adventure1"), 0));
        // The manager gets the address of a fixture member, which is why TearDown must clear it
        // before the fixture goes away.
        LeaderboardManager::SetInstance(&m_boards);
    }

    void TearDown() override
    {
        // The tally goes first, while the leaderboard instance and the GUI of the base fixture
        // still exist. The base TearDown runs last for the same reason.
        m_tally.reset();
        LeaderboardManager::SetInstance(nullptr);
        // Called on the class, not on a tally: this state outlives the screen and would otherwise
        // carry over into the next test.
        TallyScreen::ResetItemUnlockSound();
        DialogFixture::TearDown();
    }

    // A tally over the host's players, initialised and begun, the screen's first frame run.
    void BeginTally()
    {
        // Players, host answers and m_guiSettings should be in place before this call. A failed
        // ASSERT in here leaves only this helper, not the test that called it.
        m_tally = std::make_unique<TallyScreen>(m_host);
        m_host.tally = m_tally.get();
        // Set before Initialize and Begin, so that the screen starts on the test's time. The clock
        // reads m_now on each call and so follows Run.
        m_tally->SetClock([this] { return m_now; });
        if (m_guiSettings.empty()) {
            m_tally->Initialize();
        } else {
            IniFile settings;
            ASSERT_TRUE(settings.ParseText(String(m_guiSettings.c_str()), String("gui.ini"), false));
            m_tally->Initialize(settings.GetSection(String(TallyScreen::SettingsSection)));
        }
        ASSERT_TRUE(m_tally->IsInitialized());
        m_tally->Begin();
        ASSERT_TRUE(m_tally->IsStarted());
        Frame();
    }

    // Game frames of the tally and the GUI manager, the clock moving with them.
    void Run(int frames, float seconds = 1.0f / 60.0f)
    {
        // The clock is in milliseconds and moves before the update, so the tally already sees the
        // new time. One default frame adds about 16.7 ms, and Run(2, 0.5f) adds 1000 ms.
        for (int frame = 0; frame < frames; ++frame) {
            m_now += seconds * 1000.0;
            m_tally->Update(seconds);
            Frame();
        }
    }

    GUIScreen& Screen()
    {
        GUIScreen* const screen = Find(TallyScreen::ScreenName);
        EXPECT_NE(screen, nullptr);
        return *screen;
    }
    FlashValue Get(const std::string& path) { return Screen().GetFlash().GetVariable(String(path.c_str())); }
    std::string Shown(const std::string& path)
    {
        const FlashValue value = Get(path + ".shown");
        // "(none)" keeps a path without a string apart from one that holds an empty string.
        return value.IsString() ? value.GetString() : std::string("(none)");
    }
    bool Visible(const std::string& path)
    {
        const FlashValue value = Get(path + "._visible");
        // A path without a boolean counts as not visible, so a mistyped path also satisfies a
        // check that something is hidden.
        return value.IsBool() && value.GetBool();
    }
    double Number(const std::string& path)
    {
        const FlashValue value = Get(path);
        return value.IsNumber() ? value.GetNumber() : -1.0;
    }
    std::string TextOf(const std::string& path) { return Text(Screen(), path.c_str()); }
    // The value a digit counter shows, read from the frames of its places; -1 when a place shows no digit.
    std::int64_t Digits(const std::string& counter)
    {
        std::int64_t value = 0;
        std::int64_t unit = 1;
        // The places are named by their unit, d1, d10 up to d100000000. The unit is multiplied in
        // the loop header, so it also grows when a place is skipped.
        for (int place = 0; place < 9; ++place, unit *= 10) {
            const int frame = static_cast<int>(Number(counter + ".digits.d" + std::to_string(unit) + "._currentframe"));
            // Frame 28 adds nothing to the value. The formula below would turn it into 10, which
            // is no digit.
            if (frame == 28)
                continue;
            // Digit n stands on frame 3n - 2: 1 on frame 1, 2 on frame 4, 9 on frame 25. Frames
            // such as 2 or 3 lie between digits, and a missing place reads as -1; both make the
            // whole result -1. For example, d100 on frame 4, d10 on frame 13 and the other places
            // on 28 give 200 + 50 = 250.
            if (frame < 1 || (frame + 2) % 3 != 0)
                return -1;
            value += unit * ((frame + 2) / 3);
        }
        return value;
    }
    static std::string PlayerClip(int number) { return "TallyScreen.TallyStats.Player" + std::to_string(number); }

    // Settings of the test's own (a "gui.ini" text) in place of the package's, when set.
    std::string m_guiSettings;
    AdventureList m_adventures;
    RecordingTallyHost m_host;
    TallyTestLeaderboards m_boards;
    // Declared after the host and the boards, so it is destroyed before them even without
    // TearDown.
    std::unique_ptr<TallyScreen> m_tally;
    double m_now = 1000.0;
};

} // namespace Kestrum::Test
