#pragma once

#include "game/settings/GameSaveFile.h"

namespace Kestrum {

// The game's settings file of a user: a save file without a title.
class SaveGameSettings : public GameSaveFile {
public:
    using GameSaveFile::GameSaveFile;

    // The user's options. Writing fails when the key is there already (or, for a float, when its text
    // comes out empty); reading fails when the key is absent or its value does not read.
    bool SetFloat(const String& key, float value);
    bool GetFloat(const String& key, float& value) const;
    bool SetBool(const String& key, bool value);
    bool GetBool(const String& key, bool& value) const;
};

} // namespace Kestrum
