#pragma once

#include "core/save/SaveGame.h"

#include <cstdint>

namespace Kestrum {

// The game's leaderboard data of a user: a save file without a title.
class SaveGameLeaderboardData : public SaveGame {
public:
    static constexpr std::uint32_t SizeLimitLow = 131072;
    static constexpr std::uint32_t SizeLimitHigh = 0;

    SaveGameLeaderboardData(const PlatformContentRecord& record, std::uint32_t expectedVersion)
        : SaveGame(record, expectedVersion)
    {
    }

    bool HasSpaceFor(std::uint64_t byteSize) const override
    {
        return FitsSizeLimit(byteSize, SizeLimitLow, SizeLimitHigh);
    }
};

} // namespace Kestrum
