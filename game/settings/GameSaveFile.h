#pragma once

#include "core/save/SaveGame.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// What the game's save files share: the size limit of a file, the texts shown with a save, and typed values
// over the store. The slot, the settings file and the leaderboard data derive from it.
class GameSaveFile : public SaveGame {
public:
    // Each file refuses a blob larger than this.
    static constexpr std::uint32_t FileSizeLimit = 65536;
    // The storage room asked of the platform for a new user: a slot and a settings file.
    static constexpr std::uint32_t StorageRoomPerUser = 131072;
    // Localisation keys of the title and the maker line passed with every save.
    static constexpr const char* SaveTitleKey = "gearfall_save_title";
    static constexpr const char* MakerKey = "gearfall_save_maker";

    // The title the settings file and the leaderboard data carry.
    static constexpr const char* SettingsFileTitleKey = "gearfall_settings_file_name";

    using SaveGame::SaveGame;
    // With the title of the key, localised now.
    GameSaveFile(const PlatformContentRecord& record, std::uint32_t expectedVersion, const char* titleKey);

    bool HasSpaceFor(std::uint64_t byteSize) const override { return byteSize <= FileSizeLimit; }

    // Blocks while a save or load of this file runs; returns at once otherwise.
    void WaitForPendingOperation();
    void ClearData() { ClearValues(); }

    // Localises the title, the maker line and the details of the key, then saves.
    void SaveWithTexts(const char* detailsKey, const SaveGameCallback& callback);
    const String& GetSaveTitleText() const { return m_saveTitle; }
    const String& GetMakerText() const { return m_maker; }
    const String& GetDetailsText() const { return m_details; }

    // Typed values. A value carries its raw bytes (the number's 4 or 2 bytes little-endian, a boolean's one byte,
    // a text's code points as 4 bytes each) and its printed form ("%u", "%hu", "%d", "true"/"false", the text).
    // A setter replaces the key's value. A getter takes the raw bytes when their count is the type's size, parses
    // the text when there are none ("true"/"1"/"false"/"0" for booleans), and otherwise fails, the value untouched;
    // an absent key fails too.
    bool SetUInt32(const String& key, std::uint32_t value);
    bool GetUInt32(const String& key, std::uint32_t& value) const;
    bool SetUInt16(const String& key, std::uint16_t value);
    bool GetUInt16(const String& key, std::uint16_t& value) const;
    bool SetInt32(const String& key, std::int32_t value);
    bool GetInt32(const String& key, std::int32_t& value) const;
    bool SetBoolValue(const String& key, bool value);
    bool GetBoolValue(const String& key, bool& value) const;
    bool SetText(const String& key, const String& text);
    bool GetText(const String& key, String& text) const;
    // An interned name is stored as its text.
    bool SetName(const String& key, HString name);
    bool GetName(const String& key, HString& name) const;
    bool HasKey(const String& key) const;

private:
    String m_saveTitle;
    String m_maker;
    String m_details;
};

} // namespace Kestrum
