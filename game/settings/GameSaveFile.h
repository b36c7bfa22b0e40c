#pragma once

#include "core/save/SaveGame.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// What the game's save files share: the room asked of the platform per file, and typed values over the
// store. The slot, the settings file and the leaderboard data derive from it.
class GameSaveFile : public SaveGame {
public:
    static constexpr std::uint32_t SizeLimitLow = 131072;
    static constexpr std::uint32_t SizeLimitHigh = 0;

    using SaveGame::SaveGame;

    bool HasSpaceFor(std::uint64_t byteSize) const override
    {
        return FitsSizeLimit(byteSize, SizeLimitLow, SizeLimitHigh);
    }

    // Typed values: a setter replaces the key's value; a getter fails, the value untouched, when the key is
    // absent or its value does not read as the type.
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
};

} // namespace Kestrum
