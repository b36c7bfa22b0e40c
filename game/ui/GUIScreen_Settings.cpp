/*
 * Lets a player try out music and sound volumes and then keep or drop them. The constructor copies
 * the volumes from GameSettings into an opening pair and a current pair; the setters change only
 * the current pair, the sound categories and the movie. ApplySettings writes the current pair to
 * GameSettings, saves for m_device and clears m_restoreOnClose. The destructor reads that flag
 * and, if it is still set, writes the opening pair back. SetDevice chooses whose settings are
 * saved, loads the feedback sound and fills the movie.
 */
#include "game/ui/GUIScreen_Settings.h"

#include "core/loc/LocManager.h"
#include "core/settings/IniFile.h"
#include "engine/gui/GUIManager.h"
#include "engine/sound/SoundManager.h"
#include "game/services/GameServices.h"
#include "game/services/OptionsService.h"
#include "game/settings/GameSettings.h"
#include "game/ui/GUIDialogs.h"
#include "game/ui/GUIOptionsFlows.h"
#include "render/device/RenderDevice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr const char* SettingsMusicCategory = "music";
constexpr const char* SettingsMenuCategory = "menu";
constexpr const char* SettingsSoundCategory = "sound";
constexpr float SettingsSaveFailedSeconds = 4.0f;

enum class SettingsAudioCategory { None, Music, Sound };

// Maps the category text to one enum for both step methods, so they accept the same spellings.
SettingsAudioCategory ParseSettingsAudioCategory(const String& category)
{
    if (category.CompareASCIICaseInsensitive("music") == 0)
        return SettingsAudioCategory::Music;
    if (category.CompareASCIICaseInsensitive("sound") == 0 || category.CompareASCIICaseInsensitive("sounds") == 0)
        return SettingsAudioCategory::Sound;
    return SettingsAudioCategory::None;
}

void SetMusicCategoryVolume(const float level)
{
    // Without a sound manager nothing is heard, but the calling setter still stores and shows the
    // level.
    if (SoundManager* const sound = SoundManager::GetInstance())
        sound->SetCategoryVolume(HString(SettingsMusicCategory), level);
}

void SetSoundCategoryVolume(const float level)
{
    if (SoundManager* const sound = SoundManager::GetInstance()) {
        sound->SetCategoryVolume(HString(SettingsMenuCategory), level);
        sound->SetCategoryVolume(HString(SettingsSoundCategory), level);
    }
}

void SetSettingsText(const Flash& flash, const char* path, const String& text)
{
    // A path the movie lacks gives a value that is no object, and the text is skipped.
    const FlashValue field = flash.GetVariable(String(path));
    if (field.IsObject())
        field.SetText(std::string_view(text.CStr(), text.GetSize()));
}

// A check box shows the state; a box that is on also plays its "selected_up" frames.
void ShowSettingsCheckBox(const Flash& flash, const char* path, const bool selected)
{
    const FlashValue box = flash.GetVariable(String(path));
    if (!box.IsObject())
        return;
    box.SetMember("_selected", MakeBool(selected));
    if (selected)
        box.GotoAndPlay(std::string_view("selected_up"));
}

} // namespace

GUIScreen_Settings::GUIScreen_Settings()
    : m_musicLabel(Localize(HString("help_settings_music_level_label")))
    , m_soundsLabel(Localize(HString("help_settings_sounds_level_label")))
{
    if (const GameSettings* const settings = GameSettings::GetInstance()) {
        // Nothing else writes the opening pair, so it still holds these volumes when the screen
        // closes.
        m_openingMusicLevel = m_musicLevel = settings->musicVolume;
        m_openingSoundLevel = m_soundLevel = settings->soundVolume;
    }
}

GUIScreen_Settings::~GUIScreen_Settings()
{
    // Also runs after ApplySettings, where the cleared m_restoreOnClose turns it into a no-op.
    RestoreAudioLevels();
}

float GUIScreen_Settings::ClampLevel(const float level) const
{
    // A step past an end stops there: 0.95 + 0.1 gives 1, and 0.05 - 0.1 gives 0.
    return std::clamp(level, m_minimumLevel, m_maximumLevel);
}

void GUIScreen_Settings::InvokeScreenMethod(const char* const path, const FlashValue* const args,
                                            const std::uint32_t count)
{
    if (Movie::MovieView* const movie = GetMovie())
        movie->Invoke(path, nullptr, args, count);
}

void GUIScreen_Settings::SetMusicLevel(const float level)
{
    // Must come before the clamp: std::clamp hands NaN back unchanged, because both of its
    // comparisons are false. Infinity is ignored too, not clamped to an end.
    if (!std::isfinite(level))
        return;
    // Stored first, because UpdateMusicSlider reads the member and takes no argument.
    m_musicLevel = ClampLevel(level);
    UpdateMusicSlider();
    // Only the category volume changes here; GameSettings keeps its old value until ApplySettings.
    SetMusicCategoryVolume(m_musicLevel);
    InvokeScreenMethod("_root.goScreen.UpdateDisplay", nullptr, 0);
    m_changed = true;
    std::fprintf(stderr, "Options: music level %g (was %g at the opening)\n", static_cast<double>(m_musicLevel),
                 static_cast<double>(m_openingMusicLevel));
}

void GUIScreen_Settings::SetSoundLevel(const float level)
{
    if (!std::isfinite(level))
        return;
    m_soundLevel = ClampLevel(level);
    UpdateSoundsSlider();
    SetSoundCategoryVolume(m_soundLevel);
    // Comes after the category volumes, so a feedback sound in one of those categories starts at
    // the new level. Music changes play no such sound.
    PlayLevelChangeSound(0);
    InvokeScreenMethod("_root.goScreen.UpdateDisplay", nullptr, 0);
    m_changed = true;
    std::fprintf(stderr, "Options: sound level %g (was %g at the opening)\n", static_cast<double>(m_soundLevel),
                 static_cast<double>(m_openingSoundLevel));
}

void GUIScreen_Settings::DecreaseAudioLevel(const String& category)
{
    switch (ParseSettingsAudioCategory(category)) {
    // Going through the setter gives a step the same clamp, slider update and volume change as a
    // direct set: 0.5 becomes 0.4. A step down at 0 stays at 0 but still marks the screen as
    // changed.
    case SettingsAudioCategory::Music: SetMusicLevel(m_musicLevel - LevelStep); break;
    case SettingsAudioCategory::Sound: SetSoundLevel(m_soundLevel - LevelStep); break;
    case SettingsAudioCategory::None: break;
    }
}

void GUIScreen_Settings::IncreaseAudioLevel(const String& category)
{
    switch (ParseSettingsAudioCategory(category)) {
    case SettingsAudioCategory::Music: SetMusicLevel(m_musicLevel + LevelStep); break;
    case SettingsAudioCategory::Sound: SetSoundLevel(m_soundLevel + LevelStep); break;
    case SettingsAudioCategory::None: break;
    }
}

void GUIScreen_Settings::UpdateMusicSlider()
{
    const FlashValue level = MakeNumber(m_musicLevel);
    InvokeScreenMethod("_root.goScreen.SetMusicLevel", &level, 1);
}

void GUIScreen_Settings::UpdateSoundsSlider()
{
    const FlashValue level = MakeNumber(m_soundLevel);
    InvokeScreenMethod("_root.goScreen.SetSoundsLevel", &level, 1);
}

void GUIScreen_Settings::SetDevice(const std::int32_t device)
{
    m_device = device;
    SetControllingDevice(device);
    LoadLevelChangeSound();
    RefreshDisplay();
}

void GUIScreen_Settings::RefreshDisplay()
{
    const Flash flash = GetFlash();
    SetSettingsText(flash, "_root.music_level.label.level_label", m_musicLabel);
    SetSettingsText(flash, "_root.sounds_level.label.level_label", m_soundsLabel);
    if (const RenderDevice* const device = GetOptionsRenderDevice()) {
        // The box shows full screen, the opposite of what the device reports. Without a render
        // device both boxes stay as the movie has them.
        ShowSettingsCheckBox(flash, "_root.enablefullscreen", !device->IsWindowed());
        ShowSettingsCheckBox(flash, "_root.enablevsync", device->GetVSync());
    }
    UpdateMusicSlider();
    UpdateSoundsSlider();
    // Called after both levels have been handed over, the same order the setters keep.
    InvokeScreenMethod("_root.goScreen.UpdateDisplay", nullptr, 0);
}

void GUIScreen_Settings::LoadLevelChangeSound()
{
    const GUIManager* const gui = GUIManager::GetInstance();
    const IniSection* const section = gui ? gui->GetSettingsSection(String(SettingsSectionName)) : nullptr;
    // With no manager or no section, a sound loaded earlier stays in use.
    if (!section)
        return;
    // Cleared before the read, so the earlier sound cannot linger if the key yields nothing.
    m_levelChangeSound.Reset();
    GetValue(*section, String(LevelChangeSoundKey), m_levelChangeSound);
}

// The index is ignored: every call plays the one configured sound, or nothing when none was
// loaded.
void GUIScreen_Settings::PlayLevelChangeSound(std::int32_t)
{
    SoundManager* const sounds = SoundManager::GetInstance();
    if (!sounds || !m_levelChangeSound.IsValid())
        return;
    // Not kept: the sound plays to its end after the temporary goes.
    SoundEvent sound;
    if (sounds->PrepareSoundEvent(m_levelChangeSound, sound))
        sound.Start(Vector3D(), Vector3D(), false);
}

void GUIScreen_Settings::ApplySettings()
{
    if (GameSettings* const settings = GameSettings::GetInstance()) {
        settings->musicVolume = m_musicLevel;
        settings->soundVolume = m_soundLevel;
        // Called once both fields are written, so music and sound take effect together.
        settings->ApplyVolumes();
        std::fprintf(stderr, "Options: music level %g and sound level %g kept\n", static_cast<double>(m_musicLevel),
                     static_cast<double>(m_soundLevel));
    }
    m_changed = true;
    OptionsService* const options = GameServices::Options();
    const std::uint32_t device = static_cast<std::uint32_t>(m_device);
    // The order matters: a device that cannot save is passed over silently, and the dialog appears
    // only when a save was tried and failed.
    if (options && options->CanSaveSettings(device) && !options->SaveSettings(device)) {
        std::fprintf(stderr, "Options: the settings of user %u could not be saved\n", device);
        ShowTimedDialogBox(HString("help_settings_save_failed"), SettingsSaveFailedSeconds);
    }
    // Must be cleared before the screen is destroyed, or the destructor would overwrite the kept
    // levels. It is cleared after a failed save too, so the new levels still stay in GameSettings.
    m_restoreOnClose = false;
    m_changed = false;
    if (GUIManager* const gui = GUIManager::GetInstance())
        gui->QueueScreenRequest(this);
}

void GUIScreen_Settings::RestoreAudioLevels()
{
    GameSettings* const settings = GameSettings::GetInstance();
    if (!m_restoreOnClose || !settings)
        return;
    settings->musicVolume = m_openingMusicLevel;
    settings->soundVolume = m_openingSoundLevel;
    // Needed to undo what was heard, since the setters changed the categories directly. Opened at
    // 0.8 and lowered to 0.3, the music field is written as 0.8 again and then applied.
    settings->ApplyVolumes();
    std::fprintf(stderr, "Options: music level %g and sound level %g put back\n",
                 static_cast<double>(m_openingMusicLevel), static_cast<double>(m_openingSoundLevel));
}

} // namespace Kestrum
