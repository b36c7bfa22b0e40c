#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

#ifdef KESTRUM_SCRIPTS_DIR

// The sample game in the van with the pause walk's keys.
class PauseGameTest : public SampleGameTest {
protected:
    PauseGameTest()
        : SampleGameTest("game-pause",
                         ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + "PauseQuitToMainMenu.input").c_str(),
                         {"-van"})
    {
        UseSmallWindow();
    }

    std::string TopScreen() const { return std::string(GUIManager::GetInstance()->GetTopScreenName().CStr()); }
};

// Through the game's own frames: P pauses the van with the menu on top, the steps down and Enter ask whether to quit
// to the main menu (the offline question), and yes answers it: the main menu is asked for.
TEST_F(PauseGameTest, PInTheVanPausesAndTheMainMenuButtonQuitsBehindTheConfirmation)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(m_application->IsPaused());
    ASSERT_TRUE(RunFramesUntil(900, [&] { return TopScreen() == "Pause"; }));
    EXPECT_TRUE(m_application->IsPaused());
    const GUIScreen* const menu = gui->FindGUIScreen(String("Pause"));
    ASSERT_NE(menu, nullptr);
    const FlashValue pausedIn = menu->GetFlash().GetVariable(String("_root.pausedIn"));
    EXPECT_EQ(pausedIn.IsString() ? pausedIn.GetString() : std::string(), "van");

    ASSERT_TRUE(RunFramesUntil(900, [&] { return TopScreen() == "Confirmation"; }));
    const GUIScreen* const question = gui->FindGUIScreen(String("Confirmation"));
    ASSERT_NE(question, nullptr);
    std::string message;
    question->GetFlash().GetVariable(String("_root.message")).GetText(&message);
    EXPECT_EQ(message, "Quit to the main menu?");
    EXPECT_TRUE(m_application->IsPaused()) << "the game stays paused under the question";

    testing::internal::CaptureStderr();
    const bool answered = RunFramesUntil(900, [&] { return gui->FindScreen(String("Confirmation")) == nullptr; });
    RunFrames(2);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(gui->FindScreen(String("MainMenu")) != nullptr ||
                log.find("the screen \"MainMenu\" is not there yet") != std::string::npos)
        << log;
}

#endif

} // namespace
} // namespace Kestrum::Test
