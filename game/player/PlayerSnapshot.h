#pragma once

#include "game/player/LevelStats.h"

#include <cstdint>

namespace Kestrum {

// What a player takes along when its object is made again: within a level (a player that leaves and comes
// back), and from the last checkpoint to a restart there. The level statistics, the experience of the level and
// the health packs carried.
struct PlayerStateSnapshot {
    PlayerLevelStats levelStats;
    std::uint32_t levelExperience = 0;
    std::int32_t healthPacks = 0;

    bool operator==(const PlayerStateSnapshot&) const = default;
};

} // namespace Kestrum
