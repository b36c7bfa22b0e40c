#include "tests/game/GameTestSupport.h"

#include "engine/gui/GUIManager.h"
#include "game/ui/GUIScreen_ButtonDialog.h"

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
        SampleGameTest::TearDown();
        TakeLog();
    }
    std::vector<std::string> TakeLog()
    {
        if (!m_capturing)
            return {};
        m_capturing = false;
        return SplitLines(testing::internal::GetCapturedStderr());
    }

    std::filesystem::path SettingsPath() const
    {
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
    const bool answered =
        prompted && RunFramesUntil(300, [gui] { return FindButtonDialogScreen(*gui) == nullptr; });
    RunFrames(10);
    const std::vector<std::string> lines = TakeLog();
    ASSERT_TRUE(prompted);
    EXPECT_EQ(text, "The saved data is damaged. Wipe it and start anew, or play on without saving.");
    ASSERT_TRUE(answered);
    const int damaged = FindLine(lines, "GameSettings: the settings save of user 0 is damaged; it is not written");
    EXPECT_GE(damaged, 0);
    EXPECT_GT(FindLine(lines, "Corvane: settings save of user 0 switched on", static_cast<std::size_t>(damaged)),
              damaged);
    EXPECT_TRUE(m_application->CanSaveSettings(0));
    EXPECT_NE(ReadTextFile(SettingsPath()), DamagedSettings);
}

#endif

} // namespace
} // namespace Kestrum::Test
