/*
 * Runs the sample game frame by frame through two kinds of trouble and checks the screens the
 * player gets. In the first test a damaged settings file is in place before the game starts, an
 * input script answers the prompt, and the captured log and the file's new content show the
 * outcome. In the second a pad is plugged and unplugged through injected input, and a notice must
 * come and go with it. The waits have a frame limit, so a screen that stays away fails the test
 * instead of hanging it.
 */
#include "tests/game/GameTestSupport.h"

#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputManager.h"
#include "game/ui/GUIScreen_ButtonDialog.h"
#include "platform/input/InputInjection.h"

#include <filesystem>

namespace Kestrum::Test {
namespace {

#ifdef KESTRUM_SCRIPTS_DIR

constexpr const char* DamagedSettings = "not a settings save at all";

// The game started over a damaged settings save of its user (account 7), playing the script that answers the
// prompt with the keyboard.
class SavePromptGameTest : public SampleGameTest {
protected:
    SavePromptGameTest()
        : SampleGameTest("save-prompt-game",
                         ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + "SettingsCorruptPrompt.input").c_str(),
                         {"-SteamId=7"})
    {
        UseSmallWindow();
        WriteTextFile(SettingsPath(), DamagedSettings);
        // The game's log from its start, where the settings load.
        testing::internal::CaptureStderr();
        m_capturing = true;
    }
    void TearDown() override
    {
        // The base tear-down comes first, so what it logs still falls into the capture. TakeLog
        // then ends a capture the test left open, as after a failed ASSERT; GoogleTest allows one
        // stderr capture at a time.
        SampleGameTest::TearDown();
        TakeLog();
    }
    // Ends the capture and returns its lines. Once the capture has ended it returns an empty list,
    // so both the test and TearDown can call it.
    std::vector<std::string> TakeLog()
    {
        if (!m_capturing)
            return {};
        m_capturing = false;
        return SplitLines(testing::internal::GetCapturedStderr());
    }

    std::filesystem::path SettingsPath() const
    {
        // The folder is named by the 64-bit Steam id of account 7: 76561197960265728 + 7 =
        // 76561197960265735.
        return m_userData.GetPath() / "GFL" / "76561197960265735" / "Settings.sav";
    }

    bool m_capturing = false;
};

TEST_F(SavePromptGameTest, ADamagedSettingsSaveShowsTheSaveCorruptPromptAndEnterWipesIt)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    const bool prompted = RunFramesUntil(300, [gui] { return FindButtonDialogScreen(*gui) != nullptr; });
    const GUIScreen_ButtonDialog* const dialog = FindButtonDialogScreen(*gui);
    const std::string text = dialog ? dialog->GetText().CStr() : "";
    EXPECT_FALSE(m_application->CanSaveSettings(0));
    // Without a prompt the second wait is skipped: no dialog is open then, so its condition would
    // hold at once and look like an answer.
    const bool answered =
        prompted && RunFramesUntil(300, [gui] { return FindButtonDialogScreen(*gui) == nullptr; });
    RunFrames(10);
    const std::vector<std::string> lines = TakeLog();
    ASSERT_TRUE(prompted);
    EXPECT_EQ(text, "The saved data is damaged. Wipe it and start anew, or play on without saving.");
    ASSERT_TRUE(answered);
    const int damaged = FindLine(lines, "GameSettings: the settings save of user 0 is damaged; it is not written");
    EXPECT_GE(damaged, 0);
    // A higher index than the damage line's means the save was switched on after the damage was
    // reported, not before.
    EXPECT_GT(FindLine(lines, "Corvane: settings save of user 0 switched on", static_cast<std::size_t>(damaged)),
              damaged);
    EXPECT_TRUE(m_application->CanSaveSettings(0));
    EXPECT_NE(ReadTextFile(SettingsPath()), DamagedSettings);
}

#endif

class ControllerUnpluggedGameTest : public SampleGameTest {
protected:
    ControllerUnpluggedGameTest() : SampleGameTest("controller-unplugged") {}

    void PlugPad(bool connected)
    {
        PlatformInput::InjectPadConnected(0, connected);
        if (connected)
            InputManager::GetInstance()->RequestDeviceEnumeration();
    }
};

// The pad of the player in the van goes: the notice names player 1 until the same pad is back.
TEST_F(ControllerUnpluggedGameTest, AnUnpluggedPadOfALocalPlayerShowsTheNoticeUntilItIsBack)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    const String name("ControllerDisconnectedDialogBox");
    PlatformInput::ScopedInputInjection injection;
    // The pad is first connected for five frames without a notice, so the one that follows can
    // only come from unplugging it.
    PlugPad(true);
    RunFrames(5);
    EXPECT_EQ(gui->FindScreen(name), nullptr);
    PlugPad(false);
    ASSERT_TRUE(RunFramesUntil(60, [&] { return gui->FindScreen(name) != nullptr; }));
    std::string text;
    gui->FindGUIScreen(name)->GetFlash().GetVariable(String("_root.message")).GetText(&text);
    EXPECT_EQ(text, "Player 1's controller was unplugged. Plug it in again to go on.");
    PlugPad(true);
    EXPECT_TRUE(RunFramesUntil(60, [&] { return gui->FindScreen(name) == nullptr; }));
}

} // namespace
} // namespace Kestrum::Test
