#pragma once

#include "game/progress/GameSaveFile.h"

namespace Kestrum {

// The game's settings file of a user: a save file without a title.
class SaveGameSettings : public GameSaveFile {
public:
    using GameSaveFile::GameSaveFile;
};

} // namespace Kestrum
