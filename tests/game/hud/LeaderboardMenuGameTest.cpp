#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/LeaderboardMenu.h"
#include "platform/input/KeyNumbers.h"
#include "platform/input/PlatformInput.h"
#include "platform/steam/SteamClient.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvents.h"
#include "render/device/D3D9Device.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

namespace Kestrum::Test {
namespace {

// The platform stand-in's tables the board needs, as its client makes them.
constexpr const char* LeaderboardSeedSchema = R"(
CREATE TABLE IF NOT EXISTS users(user INTEGER PRIMARY KEY, persona TEXT NOT NULL, pid INTEGER NOT NULL);
CREATE TABLE IF NOT EXISTS leaderboards(id INTEGER PRIMARY KEY AUTOINCREMENT, app INTEGER NOT NULL,
    name TEXT NOT NULL, sort INTEGER NOT NULL, display INTEGER NOT NULL, UNIQUE(app, name));
CREATE TABLE IF NOT EXISTS leaderboard_entries(board INTEGER NOT NULL, user INTEGER NOT NULL, score INTEGER NOT NULL,
    sort_key INTEGER NOT NULL, PRIMARY KEY(board, user));
CREATE INDEX IF NOT EXISTS leaderboard_entries_by_rank ON leaderboard_entries(board, sort_key, user);
)";

// "-show=ShowLeaderboardMenu" through the game's own frames: the overall board of a "steam.sqlite" holding 25
// scores, the player's own among them, opened for the keyboard's player, and paged with the Down key.
class LeaderboardMenuGameTest : public SampleGameTest {
protected:
    LeaderboardMenuGameTest()
        : SampleGameTest("game-leaderboard-menu", nullptr, {"-show=ShowLeaderboardMenu", "-SteamName=Tester"})
    {
        UseSmallWindow();
        m_platform.CreatePlatformObjects();
        const std::filesystem::path folder = m_userData.GetPath() / "GFL";
        std::filesystem::create_directories(folder);
        sqlite3* db = nullptr;
        EXPECT_EQ(sqlite3_open((folder / "steam.sqlite").string().c_str(), &db), SQLITE_OK);
        // The inserts are gathered into one string between BEGIN and COMMIT, so SQLite commits
        // them as one transaction instead of one for each row.
        std::string sql = std::string(LeaderboardSeedSchema) +
                          "BEGIN;INSERT INTO leaderboards(id, app, name, sort, display) VALUES(1, 0, '1', 2, 1);";
        for (int index = 0; index < 25; ++index) {
            // Index 12 is the player's own score: 5000 - 12 * 100 = 3800, the thirteenth best,
            // which is what the test looks for on the second page.
            const std::uint64_t user = index == 12 ? Steam::MakeUserId(1) : Steam::MakeUserId(7000 + index);
            const std::string score = std::to_string(5000 - 100 * index);
            // The player gets no row in users. The name expected for that score is "Tester", the
            // one given with -SteamName.
            if (index != 12)
                sql += "INSERT INTO users(user, persona, pid) VALUES(" + std::to_string(user) + ", 'Rival" +
                       std::to_string(index + 1) + "', 0);";
            // The sort key is the negated score, so ascending key order puts 5000 (key -5000)
            // ahead of 4900. The minus is pasted on as text, which works because the scores run
            // from 5000 down to 2600; a negative score would produce "--", the start of an SQL
            // comment.
            sql += "INSERT INTO leaderboard_entries(board, user, score, sort_key) VALUES(1, " + std::to_string(user) +
                   ", " + score + ", -" + score + ");";
        }
        sql += "COMMIT;";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // The slot is the clip's place on the visible page, not the rank. A missing screen gives an
    // empty string, so the caller's comparison fails instead of a null screen being used.
    std::string RowText(std::uint32_t slot, const char* field) const
    {
        const GUIScreen* const screen = GUIManager::GetInstance()->FindGUIScreen(String("LeaderboardMain"));
        std::string text;
        if (screen)
            screen->GetFlash()
                .GetVariable(
                    String(("LeaderboardMain.Stats.LeaderboardData" + std::to_string(slot) + "." + field).c_str()))
                .GetText(&text);
        return text;
    }

    // Down in one frame, up in the next, on the game window's keyboard.
    void PressKey(const std::uint8_t key)
    {
        const Windowing::Window* const window =
            static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice())->GetWindow();
        ASSERT_NE(window, nullptr);
        // The key table maps scancodes to key numbers, so the reverse lookup tries scancodes from
        // 1 to 511 until one maps to the wanted key.
        std::int32_t scancode = 1;
        while (scancode < 512 && PlatformInput::GetKeyNumberFromScancode(scancode) != key)
            ++scancode;
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*window, scancode, true));
        RunFrames(1);
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*window, scancode, false));
        RunFrames(1);
    }

    // The game's platform object, whose title manager describes the boards, as the game's start-up has it.
    CorvanePC m_platform;
};

TEST_F(LeaderboardMenuGameTest, TheShowFlowOpensTheOverallBoardAndTheDownKeyTurnsItsPage)
{
    // The menu pointer is null until the application has made the menu, so the null test comes
    // first and the wait simply goes on.
    const auto rowsIn = [this] {
        const LeaderboardMenu* const menu = m_application->GetLeaderboardMenu();
        return menu && menu->GetRequestState() == LeaderboardMenu::Ready && menu->GetRows().GetSize() == 25;
    };
    ASSERT_TRUE(RunFramesUntil(600, rowsIn));
    // This reference outlives Close(), which leaves the object in place, but not
    // CloseLeaderboardMenu(), after which it must not be used.
    const LeaderboardMenu& menu = *m_application->GetLeaderboardMenu();
    EXPECT_EQ(menu.GetFilter(), 1);
    EXPECT_EQ(menu.GetLeaderboardId(), 1);
    RunFrames(2);
    EXPECT_EQ(RowText(0, "Rank"), "1");
    EXPECT_EQ(RowText(0, "Gamertag"), "Rival1");
    EXPECT_EQ(RowText(0, "Nuts"), "5000");

    PressKey(PlatformInput::KeyDown);
    ASSERT_TRUE(RunFramesUntil(30, [&menu] { return menu.GetPageStart() == 10; }));
    // The page starts at index 10, so slot 0 is rank 11 and slot 2 is index 12, the player's row.
    EXPECT_EQ(RowText(0, "Rank"), "11");
    EXPECT_EQ(RowText(2, "Gamertag"), "Tester");
    EXPECT_EQ(RowText(2, "Nuts"), "3800");

    // A closed menu ignores the menus' calls until the application deletes it.
    m_application->GetLeaderboardMenu()->Close();
    m_application->LeaderboardChangePage(0, true);
    m_application->LeaderboardMoveSelection(0, false);
    EXPECT_EQ(menu.GetSelection(), 10);
    ASSERT_NE(m_application->GetLeaderboardMenu(), nullptr);
    m_application->CloseLeaderboardMenu();
    EXPECT_EQ(m_application->GetLeaderboardMenu(), nullptr);
    EXPECT_TRUE(RunFramesUntil(10, [] { return !GUIManager::GetInstance()->FindScreen(String("LeaderboardMain")); }));
}

} // namespace
} // namespace Kestrum::Test
