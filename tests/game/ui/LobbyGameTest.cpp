#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "game/hud/HUDMovie.h"
#include "game/services/GameServices.h"
#include "game/services/LobbyService.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class LobbyGameTest : public SampleGameTest {
protected:
    LobbyGameTest()
        : SampleGameTest("game-lobby", nullptr, {"-Host", "-Port=0"})
    {
    }
};

// The hosting sample game opens the lobby through its own frames: the movie comes from the package, the settings from
// "gui.ini", and the first row shows the local player of the session.
TEST_F(LobbyGameTest, TheLobbyOpensOverTheGameAndItsFirstRowShowsTheLocalPlayer)
{
    const SessionInterface& session = *m_application->GetEngine().GetSession();
    ASSERT_TRUE(RunFramesUntil(300, [&] { return session.GetPlayerInSlot(0).IsValid(); }));
    const SessionPlayerHandle local = session.GetPlayerInSlot(0);
    ASSERT_TRUE(local.IsLocal());

    ShowLobby(false, false);
    std::string label;
    std::int32_t rowIndex = -1;
    double iconFrame = 0.0;
    ASSERT_TRUE(RunFramesUntil(30, [&] {
        const GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
        if (!lobby || !lobby->IsSetUpDone())
            return false;
        const FlashValue value = lobby->GetFlash().GetVariable(String("_root.player0.label"));
        label = value.IsString() ? value.GetString() : std::string();
        rowIndex = lobby->GetRowPlayer(0).GetIndex();
        iconFrame = HUDMovie::GetNumber(lobby->GetFlash().GetVariable(String("_root.player0.icon")), "_currentframe");
        return true;
    }));
    EXPECT_EQ(label, std::string(local.GetName().CStr()));
    EXPECT_FALSE(label.empty());
    EXPECT_EQ(rowIndex, local.GetIndex());
    EXPECT_EQ(iconFrame, 1.0) << "the first row's colour of the player settings, blue";

    // The application's side of the lobby: a second signed-in user joins as the first did; a user that does not
    // exist is refused; the quick match's mode follows the lobby.
    LobbyService& application = *GameServices::Lobby();
    EXPECT_FALSE(application.AddLocalPlayer(4));
    EXPECT_TRUE(application.AddLocalPlayer(1));
    EXPECT_TRUE(session.IsLocalPlayerUser(1));
    application.ResetQuickMatch(true);
    EXPECT_TRUE(m_application->GetQuickMatch()->IsQuickmatch());
    application.ResetQuickMatch(false);
    EXPECT_FALSE(m_application->GetQuickMatch()->IsQuickmatch());
}

} // namespace
} // namespace Kestrum::Test
