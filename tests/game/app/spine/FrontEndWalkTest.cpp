#include "game/ui/GUIFrontEnd.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {

namespace {

class FrontEndPlayWalkTest : public SampleScriptTest {
protected:
    FrontEndPlayWalkTest()
        : SampleScriptTest("corvane-front-end-play", "FrontEndPlay.input", SmallWindow::Yes, StartAt::TitleScreen)
    {
    }
};

// Title, main menu, Play, lobby, start: the van's player comes within a bounded number of frames, and not before
// the lobby has started the game.
TEST_F(FrontEndPlayWalkTest, TheTitleScreenLeadsThroughTheMainMenuAndTheLobbyToTheVan)
{
    EXPECT_TRUE(m_application->StartsAtFrontEnd());
    EXPECT_EQ(Player::GetPlayerCount(), 0u);
    bool sawMainMenu = false;
    bool sawLobby = false;
    bool playerBeforeLobby = false;
    const std::string log = PlayScript(900, 120, [&] {
        sawMainMenu = sawMainMenu || IsScreenOpen("MainMenu");
        sawLobby = sawLobby || IsScreenOpen("Lobby3");
        playerBeforeLobby = playerBeforeLobby || (!sawLobby && Player::GetPlayerCount() > 0);
    });
    EXPECT_TRUE(sawMainMenu) << log;
    EXPECT_TRUE(sawLobby) << log;
    EXPECT_FALSE(playerBeforeLobby) << log;
    EXPECT_FALSE(IsScreenOpen("TitleScreen"));
    EXPECT_FALSE(IsScreenOpen("MainMenu"));
    EXPECT_TRUE(m_application->IsInVan());
    EXPECT_TRUE(m_application->IsPlaying());
    EXPECT_EQ(Player::GetPlayerCount(), 1u) << log;
}

} // namespace

} // namespace Kestrum::Test
