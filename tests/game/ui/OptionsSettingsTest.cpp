#include "tests/game/ui/DialogTestSupport.h"

#include "game/services/OptionsService.h"
#include "game/settings/GameSettings.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_Settings.h"
#include "render/device/D3D9Device.h"

#include <climits>
#include <cmath>
#include <filesystem>

namespace Kestrum {
namespace {

using Test::DialogFixture;

// The application as the options screens see it: every save and restart is written down.
class RecordingOptions final : public OptionsService {
public:
    bool CanSaveSettings(std::uint32_t device) const override { return canSave && device < 4; }
    bool SaveSettings(std::uint32_t device) override
    {
        calls.push_back("save " + std::to_string(device));
        return saveSucceeds;
    }
    void RequestRestart() override { calls.push_back("restart"); }

    bool canSave = true;
    bool saveSucceeds = true;
    std::vector<std::string> calls;
};

// The settings screen over the built UI package, with the game settings (music 0.5, sound 0.6), a render device in
// a window of 320 x 180 (a size the device's mode list never holds) whose user folder is the test's own, and the
// recording application as the options service.
class OptionsSettingsTest : public DialogFixture {
protected:
    static constexpr float OpeningMusic = 0.5f;
    static constexpr float OpeningSound = 0.6f;

    void SetUp() override
    {
        DialogFixture::SetUp();
        m_services.options = &m_options;
        GameSettings* const settings = GameSettings::Create();
        ASSERT_NE(settings, nullptr);
        settings->musicVolume = OpeningMusic;
        settings->soundVolume = OpeningSound;
        Kestrum::Test::WriteTextFile(m_userFolder.GetPath() / "gflconfig.ini", "WindowWidth=320\nWindowHeight=180\n");
        m_device = std::make_unique<D3D9Device>();
        m_device->SetUserDirectory(String((m_userFolder.GetPath().string() + "/").c_str()));
        String error;
        ASSERT_TRUE(m_device->Initialize(String("options test"), 0, nullptr, error)) << error.CStr();
        ASSERT_FALSE(m_device->GetResolutionNames().IsEmpty());
    }
    void TearDown() override
    {
        DialogFixture::TearDown();
        m_device.reset();
        GameSettings::Destroy();
    }

    // The settings screen of user 1, pushed and on top.
    GUIScreen_Settings* Open()
    {
        ShowOptionsSettings(1);
        Frame();
        return Screen();
    }
    GUIScreen_Settings* Screen() const { return FindSettingsScreen(*m_gui); }
    const GameSettings& Settings() const { return *GameSettings::GetInstance(); }
    std::string TopText() const
    {
        const auto* const top = dynamic_cast<const GUIScreen*>(m_gui->GetTopScreen());
        return top ? Text(*top, "_root.message") : std::string();
    }
    // The top confirmation answered with Enter (yes) or Escape (no), and the answer delivered.
    void Answer(bool yes)
    {
        PressKey(yes ? KeyEnter : KeyEscape);
        Frame();
        DispatchConfirmationResults();
        Frame();
    }
    static double Number(const GUIScreen& screen, const char* path)
    {
        return screen.GetFlash().GetVariable(String(path)).GetNumber();
    }
    std::string ReadUserConfig() const { return Kestrum::Test::ReadTextFile(m_userFolder.GetPath() / "gflconfig.ini"); }

    Kestrum::Test::TemporaryFolder m_userFolder{"options-user"};
    RecordingOptions m_options;
    std::unique_ptr<D3D9Device> m_device;
};

// Levels are held to 0 ... 1 in steps of 0.1; "music" in any letter case steps the music level and "sound" or
// "sounds" the sound level, while any other category (or a level that is not a number) changes nothing.
TEST_F(OptionsSettingsTest, LevelsAreClampedAndCategoriesMatchWithoutRegardToCase)
{
    struct Case {
        const char* what;
        float music;
        float sound;
        bool changed;
    };
    const Case cases[] = {
        {"set music 1.7", 1.0f, OpeningSound, true},
        {"set music -0.3", 0.0f, OpeningSound, true},
        {"set sound nan", OpeningMusic, OpeningSound, false},
        {"up Music 0.95", 1.0f, OpeningSound, true},
        {"down music", 0.4f, OpeningSound, true},
        {"down SOUNDS", OpeningMusic, 0.5f, true},
        {"up Sound", OpeningMusic, 0.7f, true},
        {"up voices", OpeningMusic, OpeningSound, false},
        {"down ", OpeningMusic, OpeningSound, false},
    };
    for (const Case& test : cases) {
        GUIScreen_Settings* const screen = Open();
        ASSERT_NE(screen, nullptr) << test.what;
        const std::string what = test.what;
        if (what == "set music 1.7")
            screen->SetMusicLevel(1.7f);
        else if (what == "set music -0.3")
            screen->SetMusicLevel(-0.3f);
        else if (what == "set sound nan")
            screen->SetSoundLevel(std::nanf(""));
        else if (what == "up Music 0.95") {
            screen->SetMusicLevel(0.95f);
            screen->IncreaseAudioLevel(String("Music"));
        } else if (what.rfind("down ", 0) == 0)
            screen->DecreaseAudioLevel(String(what.substr(5).c_str()));
        else
            screen->IncreaseAudioLevel(String(what.substr(3).c_str()));
        EXPECT_FLOAT_EQ(screen->GetMusicLevel(), test.music) << test.what;
        EXPECT_FLOAT_EQ(screen->GetSoundLevel(), test.sound) << test.what;
        EXPECT_EQ(screen->HasChanged(), test.changed) << test.what;
        // The movie shows what the screen holds.
        EXPECT_NEAR(Number(*screen, "_root.music_slider.value"), test.music, 1e-6) << test.what;
        EXPECT_NEAR(Number(*screen, "_root.sounds_slider.value"), test.sound, 1e-6) << test.what;
        m_gui->QueueScreenRequest(screen);
        Frame();
        EXPECT_FLOAT_EQ(Settings().musicVolume, OpeningMusic) << test.what;
    }
}

// A level moved in the movie is heard at once but reaches the game settings only when kept: leaving asks first,
// "no" keeps the screen and its level, "yes" removes it and the opening levels return. Keeping asks to overwrite
// and saves the user's settings.
TEST_F(OptionsSettingsTest, LevelsAreKeptAndSavedOrPutBackWhenTheScreenGoes)
{
    GUIScreen_Settings* screen = Open();
    ASSERT_NE(screen, nullptr);
    PressKey(KeyLeft); // the music slider has the focus
    EXPECT_FLOAT_EQ(screen->GetMusicLevel(), 0.4f);
    EXPECT_EQ(Text(*screen, "_root.music_level.value"), "40%");
    EXPECT_FLOAT_EQ(Settings().musicVolume, OpeningMusic);

    OnOptionsSettingsMouseBack(0, nullptr);
    Frame();
    EXPECT_EQ(TopText(), "help_settings_quit_without_saving");
    Answer(false);
    ASSERT_EQ(Screen(), screen);
    EXPECT_FLOAT_EQ(screen->GetMusicLevel(), 0.4f);
    OnOptionsSettingsMouseBack(0, nullptr);
    Frame();
    Answer(true);
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_FLOAT_EQ(Settings().musicVolume, OpeningMusic);
    EXPECT_TRUE(m_options.calls.empty());

    screen = Open();
    ASSERT_NE(screen, nullptr);
    PressKey(KeyDown); // the sound slider
    PressKey(KeyRight);
    EXPECT_FLOAT_EQ(screen->GetSoundLevel(), 0.7f);
    OnOptionsSettingsMouseSelect(0, nullptr);
    Frame();
    EXPECT_EQ(TopText(), "help_settings_overwrite_settings");
    Answer(true);
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_FLOAT_EQ(Settings().soundVolume, 0.7f);
    EXPECT_FLOAT_EQ(Settings().musicVolume, OpeningMusic);
    EXPECT_EQ(m_options.calls, (std::vector<std::string>{"save 1"}));
}

// Keeping saves whether or not anything changed, not at all without a ready settings save, and a save that fails
// is told in a timed dialog box.
TEST_F(OptionsSettingsTest, AFailedSaveIsToldAndNoSaveIsTriedWithoutAReadyOne)
{
    struct Case {
        bool canSave;
        bool saveSucceeds;
        const char* calls;
        bool dialog;
    };
    const Case cases[] = {{true, true, "save 1", false}, {false, true, "", false}, {true, false, "save 1", true}};
    for (const Case& test : cases) {
        m_options = RecordingOptions();
        m_options.canSave = test.canSave;
        m_options.saveSucceeds = test.saveSucceeds;
        ASSERT_NE(Open(), nullptr);
        ConfirmOptionsSettings();
        Frame();
        EXPECT_EQ(Screen(), nullptr);
        EXPECT_EQ(m_options.calls.empty() ? std::string() : m_options.calls[0], test.calls);
        const GUIScreen* const dialog = Find("DialogBox");
        EXPECT_EQ(dialog != nullptr, test.dialog) << test.calls;
        if (dialog) {
            EXPECT_EQ(Text(*dialog, "_root.message"), "help_settings_save_failed");
            m_gui->QueueScreenRequest(const_cast<GUIScreen*>(dialog));
            Frame();
        }
    }
}

// Only an index of the device's list changes the mode (and then the game asks for a restart); the movie hears the
// current mode as a signed index, -1 for a size the list lacks.
TEST_F(OptionsSettingsTest, OnlyAListedResolutionChangesTheModeAndTheCurrentOneIsSigned)
{
    GUIScreen_Settings* const screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(m_device->GetCurrentDisplayModeIndex(), -1);
    EXPECT_EQ(Number(*screen, "_root.currentMode"), -1.0);
    const auto count = static_cast<std::int32_t>(m_device->GetResolutionNames().GetSize());
    struct Case {
        std::int32_t index;
        bool changes;
    };
    const Case cases[] = {{-1, false}, {count, false}, {INT_MAX, false}, {INT_MIN, false}, {0, true}};
    for (const Case& test : cases) {
        EXPECT_EQ(ChangeOptionsResolution(test.index), test.changes) << test.index;
        EXPECT_EQ(screen->IsRestartNeeded(), test.changes) << test.index;
        EXPECT_EQ(m_device->GetCurrentDisplayModeIndex(), test.changes ? test.index : -1) << test.index;
    }
    m_gui->QueueScreenRequest(screen);
    Frame();
    ASSERT_NE(Open(), nullptr);
    EXPECT_EQ(Number(*Screen(), "_root.currentMode"), 0.0);
    EXPECT_EQ(Number(*Screen(), "_root.dm.selectedIndex"), 0.0);
}

// The drop-down chosen with the keys reaches the device; Select then keeps the settings, writes the window settings
// before any answer, and asks about the restart above the overwrite question. Yes restarts the game.
TEST_F(OptionsSettingsTest, TheRestartQuestionStandsAboveTheOverwriteQuestionAfterTheWindowSettingsAreWritten)
{
    GUIScreen_Settings* const screen = Open();
    ASSERT_NE(screen, nullptr);
    PressKey(KeyLeft); // music
    PressKey(KeyDown);
    PressKey(KeyDown); // the drop-down
    PressKey(KeyRight);
    ASSERT_TRUE(screen->IsRestartNeeded());
    ASSERT_EQ(m_device->GetCurrentDisplayModeIndex(), 0);
    std::filesystem::remove(m_userFolder.GetPath() / "gflconfig.ini");

    OnOptionsSettingsMouseSelect(0, nullptr);
    Frame();
    const std::string written = ReadUserConfig();
    const D3D9Device::DisplayMode mode = m_device->GetDisplayModes()[0];
    EXPECT_NE(written.find("WindowWidth=" + std::to_string(mode.width) + ".00"), std::string::npos) << written;
    EXPECT_NE(written.find("WindowHeight=" + std::to_string(mode.height) + ".00"), std::string::npos) << written;
    EXPECT_EQ(TopText(), "help_settings_restart_now");
    ASSERT_GE(m_gui->GetScreenCount(), 3u);
    EXPECT_EQ(Text(*dynamic_cast<GUIScreen*>(m_gui->GetScreen(m_gui->GetScreenCount() - 2)), "_root.message"),
              "help_settings_overwrite_settings");
    Answer(true);
    EXPECT_EQ(m_options.calls, (std::vector<std::string>{"restart"}));
    Answer(false);
    EXPECT_EQ(Screen(), screen) << "no to the overwrite keeps the screen";
}

// Only the resolution changed: Select keeps, saves and asks about the restart at once, without the overwrite
// question; a window-settings file that cannot be written is told in a timed dialog box.
TEST_F(OptionsSettingsTest, AResolutionAloneAsksOnlyAboutTheRestartAndAFailedWindowWriteIsTold)
{
    ASSERT_NE(Open(), nullptr);
    ASSERT_TRUE(ChangeOptionsResolution(0));
    Kestrum::Test::WriteTextFile(m_userFolder.GetPath() / "blocked", "a file where the folder should be");
    m_device->SetUserDirectory(String((m_userFolder.GetPath() / "blocked" / "").string().c_str()));
    ConfirmOptionsSettings();
    Frame();
    EXPECT_EQ(Screen(), nullptr);
    EXPECT_EQ(m_options.calls, (std::vector<std::string>{"save 1"}));
    std::vector<std::string> questions;
    for (std::uint32_t index = 0; index < m_gui->GetScreenCount(); ++index) {
        const auto* const screen = dynamic_cast<const GUIScreen*>(m_gui->GetScreen(index));
        if (screen && screen->GetName() == String("Confirmation"))
            questions.push_back(Text(*screen, "_root.message"));
    }
    EXPECT_EQ(questions, (std::vector<std::string>{"help_settings_restart_now"}));
    // The timed message stands on top while it shows.
    EXPECT_EQ(TopText(), "help_settings_window_save_failed");
}

// The packed movie read back at both layouts: the labels, the boxes as the device has them, the resolutions, and
// the music slider's thumb at the level's end of the track.
TEST_F(OptionsSettingsTest, ThePackedMovieShowsTheLabelsBoxesResolutionsAndLevels)
{
    GUIScreen_Settings* const screen = Open();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Text(*screen, "_root.music_level.label.level_label"), "help_settings_music_level_label");
    EXPECT_EQ(Text(*screen, "_root.sounds_level.label.level_label"), "help_settings_sounds_level_label");
    EXPECT_EQ(GetBool(screen->GetFlash().GetVariable(String("_root.enablefullscreen._selected"))),
              !m_device->IsWindowed());
    EXPECT_EQ(GetBool(screen->GetFlash().GetVariable(String("_root.enablevsync._selected"))), m_device->GetVSync());
    EXPECT_EQ(screen->GetFlash().GetVariable(String("_root.dm.dataProvider")).GetArraySize(),
              m_device->GetResolutionNames().GetSize());
    EXPECT_EQ(Text(*screen, "_root.sounds_level.value"), "60%");

    const Movie::Rgba thumb{0x30, 0xa0, 0xe0, 0xff};
    const auto isThumb = [&thumb](const Movie::Rgba& pixel) {
        return std::abs(pixel.r - thumb.r) < 8 && std::abs(pixel.g - thumb.g) < 8 && std::abs(pixel.b - thumb.b) < 8;
    };
    for (const auto& [width, height] : {std::pair{1280u, 720u}, std::pair{1024u, 768u}}) {
        Movie::PixelBufferRenderer target(width, height);
        for (const float level : {0.0f, 1.0f}) {
            screen->SetMusicLevel(level);
            Draw(*screen, target);
            EXPECT_EQ(isThumb(StagePixel(target, 612.0f, 190.0f)), level == 0.0f) << width << " " << level;
            EXPECT_EQ(isThumb(StagePixel(target, 872.0f, 190.0f)), level == 1.0f) << width << " " << level;
        }
    }
}

// The "-" and "+" beside the sliders step their own level through the screen's events.
TEST_F(OptionsSettingsTest, TheStepClipsBesideTheSlidersStepTheirOwnLevel)
{
    GUIScreen_Settings* const screen = Open();
    ASSERT_NE(screen, nullptr);
    Click(*screen, 908.0f, 196.0f); // music "+"
    Click(*screen, 578.0f, 266.0f); // sounds "-"
    EXPECT_FLOAT_EQ(screen->GetMusicLevel(), 0.6f);
    EXPECT_FLOAT_EQ(screen->GetSoundLevel(), 0.5f);
    EXPECT_TRUE(screen->HasChanged());
}

// The options menu is one screen however often it is shown, stopped at its PC layout; its buttons open the
// settings, the credits and the slides (the screens still to come open nothing) and its back button closes it.
TEST_F(OptionsSettingsTest, TheOptionsMenuOpensTheSettingsAndCloses)
{
    ShowOptionsMenu();
    Frame();
    ShowOptionsMenu();
    Frame();
    std::uint32_t menus = 0;
    for (std::uint32_t index = 0; index < m_gui->GetScreenCount(); ++index)
        menus += m_gui->GetScreen(index)->GetName() == String("OptionsMenu") ? 1u : 0u;
    EXPECT_EQ(menus, 1u);
    const GUIScreen* const menu = Find("OptionsMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(Number(*menu, "_root.options_menu_sized._currentframe"), 2.0);

    const struct {
        float y;
        const char* screen;
    } opened[] = {{236.0f, "OptionsControls"}, {372.0f, "Credits"}, {440.0f, "OptionsHowToPlay"}};
    for (const auto& o : opened) {
        Click(*menu, 640.0f, o.y);
        Frame();
        ASSERT_NE(m_gui->GetTopScreen(), nullptr);
        ASSERT_EQ(std::string(m_gui->GetTopScreenName().CStr()), o.screen);
        m_gui->QueueScreenRequest(m_gui->GetTopScreen());
        Frame();
        EXPECT_EQ(m_gui->GetTopScreen(), menu) << o.screen;
    }
    Click(*menu, 640.0f, 304.0f);
    Frame();
    ASSERT_NE(Screen(), nullptr);
    EXPECT_EQ(m_gui->GetTopScreen(), Screen());
    OnOptionsSettingsMouseBack(0, nullptr);
    Frame();
    EXPECT_EQ(Screen(), nullptr);
    Click(*menu, 765.0f, 532.0f);
    Frame();
    EXPECT_EQ(Find("OptionsMenu"), nullptr);
}

} // namespace
} // namespace Kestrum
