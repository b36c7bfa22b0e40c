#pragma once

#include "game/settings/GameSaveFile.h"

namespace Kestrum {

// The game's leaderboard data of a user: a save file without a title.
class SaveGameLeaderboardData : public GameSaveFile {
public:
    using GameSaveFile::GameSaveFile;
};

} // namespace Kestrum
