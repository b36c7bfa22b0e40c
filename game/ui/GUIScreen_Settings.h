#pragma once

#include "core/text/String.h"
#include "engine/gui/GUIScreenModal.h"
#include "engine/sound/SoundEvent.h"

#include <cstdint>

namespace Kestrum {

// The audio and display settings of one player ("OptionsSettings"). The music and sound levels are heard at once while
// they change and are either kept (ApplySettings, which also saves the device's settings) or put back when the screen
// goes without keeping them. The music level drives the sound category "music", the sound level "menu" and "sound". The
// movie's "_root.goScreen" shows the levels (SetMusicLevel, SetSoundsLevel, UpdateDisplay).
class GUIScreen_Settings : public GUIScreenModal {
public:
    static constexpr const char* ScreenName = "OptionsSettings";
    static constexpr float LevelStep = 0.1f;
    static constexpr const char* SettingsSectionName = "SettingsScreen";
    static constexpr const char* LevelChangeSoundKey = "SoundsEvent";

    // The levels of the game settings at the opening (1 without them).
    GUIScreen_Settings();
    // Puts the opening levels back unless they were kept.
    ~GUIScreen_Settings() override;

    // Clamped to the minimum and maximum level; the category hears it at once and the movie shows it. A level that is
    // not a number changes nothing.
    void SetMusicLevel(float level);
    void SetSoundLevel(float level);
    // One step down or up: "music" steps the music level, "sound" or "sounds" the sound level (any letter case); any
    // other category changes nothing.
    void DecreaseAudioLevel(const String& category);
    void IncreaseAudioLevel(const String& category);
    void UpdateMusicSlider();
    void UpdateSoundsSlider();
    // The device whose settings the screen edits and saves; it controls the screen.
    void SetDevice(std::int32_t device);
    // The labels, the full-screen and VSync boxes from the render device, and both levels.
    void RefreshDisplay();
    void LoadLevelChangeSound();
    void PlayLevelChangeSound(std::int32_t index);
    // The levels go into the game settings and are kept, the device's settings are saved (a failure is told in a timed
    // dialog) and the screen is removed.
    void ApplySettings();
    void RestoreAudioLevels();

    std::int32_t GetDevice() const { return m_device; }
    bool RestoresOnClose() const { return m_restoreOnClose; }
    bool HasChanged() const { return m_changed; }
    bool IsRestartNeeded() const { return m_restartNeeded; }
    void SetRestartNeeded() { m_restartNeeded = true; }
    float GetMusicLevel() const { return m_musicLevel; }
    float GetSoundLevel() const { return m_soundLevel; }
    float GetOpeningMusicLevel() const { return m_openingMusicLevel; }
    float GetOpeningSoundLevel() const { return m_openingSoundLevel; }
    const SoundEventRef& GetLevelChangeSound() const { return m_levelChangeSound; }

private:
    void InvokeScreenMethod(const char* path, const FlashValue* args, std::uint32_t count);
    float ClampLevel(float level) const;

    std::int32_t m_device = 4;
    bool m_restoreOnClose = true;
    bool m_changed = false;
    bool m_restartNeeded = false;
    float m_openingMusicLevel = 1.0f;
    float m_openingSoundLevel = 1.0f;
    float m_musicLevel = 1.0f;
    float m_soundLevel = 1.0f;
    float m_minimumLevel = 0.0f;
    float m_maximumLevel = 1.0f;
    String m_musicLabel;
    String m_soundsLabel;
    SoundEventRef m_levelChangeSound;
};

} // namespace Kestrum
