#include "tests/game/GameTestSupport.h"

#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputDevice.h"
#include "game/ui/GUIHoldingScreens.h"
#include "platform/steam/SteamClient.h"
#include "tests/engine/input/TestPadDevice.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class HoldingScreensWaitingRowGameTest : public SampleGameTest {
protected:
    HoldingScreensWaitingRowGameTest()
        : SampleGameTest("waiting-row-game", nullptr, {"-Host", "-Port=0", "-SteamId=7", "-SteamName=Dee"})
    {
        UseSmallWindow();
    }
};

// The hosting game's waiting screen over its own session and platform: Enter on a row that names the session's
// player opens that player's Steam page. This machine has its player, so the next frame's filler takes the screen
// away before it joins the GUI's stack: the key goes to the screen itself, as the stack's top would pass it on.
TEST_F(HoldingScreensWaitingRowGameTest, EnterOnARowOpensTheSteamPageOfThePlayerItNames)
{
    const SessionInterface* const session = m_application->GetEngine().GetSession();
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return session->GetPlayerInSlot(0).IsValid(); }));
    const SessionPlayerHandle player = session->GetPlayerInSlot(0);
    ASSERT_TRUE(player.IsValid());
    ASSERT_EQ(player.GetPlatformUserId().value, Steam::MakeUserId(7));
    ASSERT_FALSE(player.GetName().IsEmpty());

    ShowWaitInProgress();
    GUIManager& gui = *GUIManager::GetInstance();
    GUIScreen* const screen = gui.FindGUIScreen(String(WaitInProgressScreenName));
    ASSERT_NE(screen, nullptr);
    Flash flash = screen->GetFlash();
    ASSERT_TRUE(flash.GetVariable(String("_root.player2.name")).SetText(player.GetName().CStr()));
    ASSERT_TRUE(flash.GetVariable(String("_root.player2")).SetMember("focused", MakeBool(true)));

    TestPadDevice pad(1);
    testing::internal::CaptureStderr();
    screen->OnButtonEvent(&pad, KeyEnter, ButtonPressed);
    screen->OnButtonEvent(&pad, KeyEnter, ButtonReleased);
    const std::string log = testing::internal::GetCapturedStderr();
    const std::string shown = "Steam: profile page of " + std::to_string(Steam::MakeUserId(7)) + " shown";
    EXPECT_NE(log.find(shown), std::string::npos) << log;

    ASSERT_TRUE(RunFramesUntil(30, [] { return !IsScreenOpen(WaitInProgressScreenName); }));
}

} // namespace
} // namespace Kestrum::Test
