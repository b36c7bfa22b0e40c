#include "tests/game/GameTestSupport.h"

#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "engine/input/InputManager.h"
#include "engine/sound/SoundManager.h"
#include "game/app/platform/GamePlatform.h"
#include "game/settings/GameSettings.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Settings.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"
#include "render/device/D3D9Device.h"

#include <filesystem>

namespace Kestrum::Test {
namespace {

// The game started with "-show=ShowOptionsMenu" in a small window (a size its display modes lack), driven with
// the keyboard through the input layer.
class OptionsGameTest : public SampleGameTest {
protected:
    OptionsGameTest()
        : SampleGameTest("options-game", nullptr, {"-show=ShowOptionsMenu"})
    {
        UseSmallWindow();
    }

    // A key pressed and released, with the frames the game needs to see both.
    void Press(const std::uint8_t key)
    {
        PlatformInput::InjectKey(key, true);
        RunFrames(2);
        PlatformInput::InjectKey(key, false);
        RunFrames(2);
    }
    void PressPad(const std::uint16_t buttons)
    {
        PlatformInput::PadState pad;
        pad.buttons = buttons;
        PlatformInput::InjectPadState(0, pad);
        RunFrames(2);
        PlatformInput::InjectPadState(0, PlatformInput::PadState());
        RunFrames(2);
    }
    static GUIScreen_Settings* Settings() { return FindSettingsScreen(*GUIManager::GetInstance()); }
    static std::string TopName() { return GUIManager::GetInstance()->GetTopScreenName().CStr(); }
    static float MusicCategory() { return SoundManager::GetInstance()->GetCategoryVolume(HString("music")); }
    std::filesystem::path UserConfig() const { return m_userData.GetPath() / "GFL" / "gflconfig.ini"; }
};

// The options menu opens the settings with Enter (which does not keep them at once); Left lowers the music level,
// heard at once, and leaving with "yes" puts it back. Opened again, Right picks the first listed resolution and
// Enter keeps the settings, writes it to "gflconfig.ini" and asks about the restart, which "no" declines.
TEST_F(OptionsGameTest, TheSettingsChangeAndPutBackTheMusicLevelAndSaveAResolution)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(RunFramesUntil(600, [gui] { return gui->GetTopScreenName() == String("OptionsMenu"); }));
    const float opening = GameSettings::GetInstance()->musicVolume;
    ASSERT_GT(opening, 0.1f);
    ASSERT_NE(SoundManager::GetInstance(), nullptr);
    ASSERT_FLOAT_EQ(MusicCategory(), opening);
    PlatformInput::ScopedInputInjection injection;
    PlatformInput::InjectPadConnected(0, true);
    InputManager::GetInstance()->RequestDeviceEnumeration();
    RunFrames(5);
    testing::internal::CaptureStderr();

    Press(PlatformInput::KeyDown); // from "controls" to "settings"
    Press(PlatformInput::KeyReturn);
    ASSERT_TRUE(RunFramesUntil(60, [] { return Settings() != nullptr; }));
    RunFrames(10);
    ASSERT_NE(Settings(), nullptr) << "the Enter that opened the settings does not keep them";
    Press(PlatformInput::KeyLeft);
    ASSERT_TRUE(RunFramesUntil(30, [opening] { return Settings()->GetMusicLevel() < opening; }));
    const float lowered = Settings()->GetMusicLevel();
    EXPECT_FLOAT_EQ(MusicCategory(), lowered);
    EXPECT_FLOAT_EQ(GameSettings::GetInstance()->musicVolume, opening);
    Press(PlatformInput::KeyBack);
    ASSERT_TRUE(RunFramesUntil(60, [] { return TopName() == "Confirmation"; }));
    Press(PlatformInput::KeyReturn);
    ASSERT_TRUE(RunFramesUntil(60, [] { return Settings() == nullptr; }));
    EXPECT_FLOAT_EQ(MusicCategory(), opening);
    EXPECT_FLOAT_EQ(GameSettings::GetInstance()->musicVolume, opening);

    const auto* const device = static_cast<D3D9Device*>(m_application->GetEngine().GetRenderDevice());
    ASSERT_NE(device, nullptr);
    ASSERT_EQ(device->GetCurrentDisplayModeIndex(), -1);
    ASSERT_TRUE(RunFramesUntil(60, [] { return TopName() == "OptionsMenu"; }));
    Press(PlatformInput::KeyReturn); // the focus stayed on "settings"
    ASSERT_TRUE(RunFramesUntil(60, [] { return Settings() != nullptr; }));
    RunFrames(2);
    Press(PlatformInput::KeyDown);
    Press(PlatformInput::KeyDown); // the resolutions
    Press(PlatformInput::KeyRight);
    ASSERT_TRUE(RunFramesUntil(30, [] { return Settings()->IsRestartNeeded(); }));
    Press(PlatformInput::KeyReturn);
    ASSERT_TRUE(RunFramesUntil(60, [] { return Settings() == nullptr && TopName() == "Confirmation"; }));
    const D3D9Device::DisplayMode mode = device->GetDisplayModes()[0];
    const std::string config = ReadTextFile(UserConfig());
    EXPECT_NE(config.find("WindowWidth=" + std::to_string(mode.width) + ".00"), std::string::npos) << config;
    EXPECT_NE(config.find("WindowHeight=" + std::to_string(mode.height) + ".00"), std::string::npos) << config;
    // The pad's B says no: Backspace would reach the menu below as well, as its own key and as the pad's Back.
    PressPad(PlatformInput::PadB);
    ASSERT_TRUE(RunFramesUntil(60, [] { return TopName() == "OptionsMenu"; }));
    EXPECT_FALSE(IsRestartRequested());

    const std::vector<std::string> lines = SplitLines(testing::internal::GetCapturedStderr());
    const int changed = FindLine(lines, "Options: music level [0-9.]+ \\(was [0-9.]+ at the opening\\)");
    EXPECT_GE(changed, 0);
    EXPECT_GT(FindLine(lines, "Options: music level [0-9.]+ and sound level [0-9.]+ put back",
                       static_cast<std::size_t>(std::max(changed, 0))),
              changed);
    EXPECT_GE(FindLine(lines, "Options: resolution 0 \\([0-9]+x[0-9]+\\) chosen"), 0);
}

} // namespace
} // namespace Kestrum::Test
