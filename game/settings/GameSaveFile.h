#pragma once

#include "core/save/SaveGame.h"

#include <cstdint>

namespace Kestrum {

// What the game's save files share: the room asked of the platform per file. The slot, the settings
// file and the leaderboard data derive from it.
class GameSaveFile : public SaveGame {
public:
    static constexpr std::uint32_t SizeLimitLow = 131072;
    static constexpr std::uint32_t SizeLimitHigh = 0;

    using SaveGame::SaveGame;

    bool HasSpaceFor(std::uint64_t byteSize) const override
    {
        return FitsSizeLimit(byteSize, SizeLimitLow, SizeLimitHigh);
    }
};

} // namespace Kestrum
