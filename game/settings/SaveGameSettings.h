#pragma once

#include "game/settings/GameSaveFile.h"

namespace Kestrum {

// The game's settings file of a user, holding the user's options.
class SaveGameSettings : public GameSaveFile {
public:
    static constexpr std::uint32_t DataVersion = 9;
    static constexpr const char* DetailsKey = "gearfall_save_setting_details";

    SaveGameSettings(const PlatformContentRecord& record, std::uint32_t expectedVersion)
        : GameSaveFile(record, expectedVersion, SettingsFileTitleKey)
    {
    }

    // Waits for a running save or load, then the game settings read their options from this data; false
    // without the game settings.
    bool LoadUserOptions();
    // Waits, clears the data and has the game settings write their options; a failed write leaves the data
    // empty. False without the game settings.
    bool SaveUserOptions();

    // The user's options. Writing fails when the key is there already (or, for a float, when its text
    // comes out empty); reading fails when the key is absent or its value does not read.
    bool SetFloat(const String& key, float value);
    bool GetFloat(const String& key, float& value) const;
    bool SetBool(const String& key, bool value);
    bool GetBool(const String& key, bool& value) const;
};

} // namespace Kestrum
