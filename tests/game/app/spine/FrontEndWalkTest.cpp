#include "engine/gui/GUIManager.h"
#include "game/progress/MissionKey.h"
#include "game/progress/SaveGameSlot.h"
#include "platform/input/KeyNumbers.h"
#include "platform/input/PlatformInput.h"
#include "platform/window/Window.h"
#include "platform/window/WindowEvents.h"
#include "render/device/D3D9Device.h"
#include "game/settings/GameSettings.h"
#include "game/ui/GUIFrontEnd.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace Kestrum::Test {

namespace {

class FrontEndPlayWalkTest : public SampleScriptTest {
protected:
    FrontEndPlayWalkTest()
        : SampleScriptTest("corvane-front-end-play", "FrontEndPlay.input", SmallWindow::Yes, StartAt::TitleScreen)
    {
    }
};

// Title, main menu, Play, lobby, start on a profile with career experience (no tutorial, though the game launches
// into it): the van's player comes within a bounded number of frames, and not before the lobby has started the game.
TEST_F(FrontEndPlayWalkTest, TheTitleScreenLeadsThroughTheMainMenuAndTheLobbyToTheVan)
{
    EXPECT_TRUE(m_application->StartsAtFrontEnd());
    GameSettings* const options = GameSettings::GetInstance();
    SaveGameSlot* const slot = m_application->GetSaveGameSlot(0);
    ASSERT_NE(options, nullptr);
    ASSERT_NE(slot, nullptr);
    options->launchIntoTutorial = true;
    ASSERT_TRUE(slot->SetUInt32(String("CareerExperience"), 500));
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
    EXPECT_NE(m_application->GetPlayerJoinState(), 9);
}

class FrontEndTutorialWalkTest : public SampleScriptTest {
protected:
    FrontEndTutorialWalkTest()
        : SampleScriptTest("corvane-front-end-tutorial", "FrontEndTutorial.input", SmallWindow::Yes,
                           StartAt::TitleScreen)
    {
    }
};

// A fresh profile has no career experience: with the game launching into the tutorial, the title's advance loads the
// tutorial for the player instead of showing the main menu; the co-op join panel waits over the loading until its
// start is pressed.
TEST_F(FrontEndTutorialWalkTest, AFreshProfileGoesFromTheTitleScreenToTheTutorial)
{
    GameSettings* const options = GameSettings::GetInstance();
    ASSERT_NE(options, nullptr);
    options->launchIntoTutorial = true;
    bool sawMainMenu = false;
    bool sawJoinPanel = false;
    const std::string log = PlayScript(900, 1, [&] {
        sawMainMenu = sawMainMenu || IsScreenOpen("MainMenu");
        sawJoinPanel = sawJoinPanel || IsScreenOpen("TutorialCoOpPlayerJoin");
    });
    EXPECT_TRUE(RunFramesUntil(600, [this] {
        return m_application->GetCurrentMissionKey() == GetTutorialMissionKey() && m_application->IsPlaying() &&
               Player::GetPlayerCount() == 1;
    })) << log;
    EXPECT_FALSE(sawMainMenu) << log;
    EXPECT_TRUE(sawJoinPanel) << log;
    EXPECT_FALSE(IsScreenOpen("TutorialCoOpPlayerJoin"));
    EXPECT_EQ(m_application->GetPlayerJoinState(), 9);
    EXPECT_FALSE(IsScreenOpen("TitleScreen"));
}

class FrontEndOptionsWalkTest : public SampleScriptTest {
protected:
    FrontEndOptionsWalkTest()
        : SampleScriptTest("corvane-front-end-options", "FrontEndOptions.input", SmallWindow::Yes,
                           StartAt::TitleScreen)
    {
    }
};

// From the main menu to the options, the controls and back, the how-to-play slides and back, and back to the main
// menu, all by keyboard.
TEST_F(FrontEndOptionsWalkTest, TheMainMenuOpensTheOptionsControlsAndSlidesAndComesBack)
{
    bool sawOptions = false;
    bool sawControls = false;
    bool sawSlides = false;
    const std::string log = PlayScript(900, 30, [&] {
        sawOptions = sawOptions || IsScreenOpen("OptionsMenu");
        sawControls = sawControls || IsScreenOpen("OptionsControls");
        sawSlides = sawSlides || IsScreenOpen("OptionsHowToPlay");
    });
    EXPECT_TRUE(sawOptions) << log;
    EXPECT_TRUE(sawControls) << log;
    EXPECT_TRUE(sawSlides) << log;
    EXPECT_FALSE(IsScreenOpen("OptionsMenu")) << log;
    EXPECT_FALSE(IsScreenOpen("OptionsControls"));
    EXPECT_FALSE(IsScreenOpen("OptionsHowToPlay"));
    const GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(std::string(gui->GetTopScreenName().CStr()), "MainMenu") << log;
}

// The title screen in the game's own frames, keys pressed on the game window's keyboard: Enter joins the keyboard's
// player and opens the main menu, whose panel and buttons fill the frame with the menus' blue; Backspace goes back.
class FrontEndFrameTest : public SampleGameTest {
protected:
    FrontEndFrameTest()
        : SampleGameTest("corvane-front-end-frame", nullptr, {}, StartAt::TitleScreen)
    {
        UseSmallWindow();
    }

    void Press(const std::uint8_t key)
    {
        const Windowing::Window* const window =
            static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice())->GetWindow();
        ASSERT_NE(window, nullptr);
        std::int32_t scancode = 1;
        while (scancode < 512 && PlatformInput::GetKeyNumberFromScancode(scancode) != key)
            ++scancode;
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*window, scancode, true));
        RunFrames(1);
        ASSERT_TRUE(Windowing::SimulateKeyScancode(*window, scancode, false));
        RunFrames(1);
    }

    // Pixels of the frame drawn last in the menus' blue (#30a0e0).
    std::uint32_t CountMenuBlue()
    {
        auto* const device = static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice());
        const Viewport& backBuffer = device->GetBackBufferViewport();
        std::vector<std::uint8_t> pixels;
        EXPECT_TRUE(device->GetGfxDevice().ReadPixels(nullptr, 0, 0, backBuffer.targetWidth, backBuffer.targetHeight,
                                                      pixels));
        std::uint32_t count = 0;
        for (std::size_t at = 0; at + 3 < pixels.size(); at += 4) {
            if (std::abs(pixels[at] - 0x30) < 12 && std::abs(pixels[at + 1] - 0xa0) < 12 &&
                std::abs(pixels[at + 2] - 0xe0) < 12)
                ++count;
        }
        return count;
    }
};

TEST_F(FrontEndFrameTest, EnterOnTheTitleScreenOpensTheMainMenuAndBackspaceReturns)
{
    RunFrames(2);
    const std::uint32_t titleBlue = CountMenuBlue();
    EXPECT_GT(titleBlue, 0u);
    EXPECT_EQ(Player::GetPlayerCount(), 0u);
    Press(PlatformInput::KeyReturn);
    ASSERT_TRUE(RunFramesUntil(30, [] { return IsScreenOpen("MainMenu") && !IsScreenOpen("TitleScreen"); }));
    RunFrames(2);
    EXPECT_GT(CountMenuBlue(), titleBlue);
    // The van's players wait behind the menus.
    EXPECT_EQ(Player::GetPlayerCount(), 0u);
    Press(PlatformInput::KeyBack);
    ASSERT_TRUE(RunFramesUntil(30, [] { return IsScreenOpen("TitleScreen") && !IsScreenOpen("MainMenu"); }));
}

} // namespace

} // namespace Kestrum::Test
