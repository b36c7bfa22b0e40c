#pragma once

#include <cstdint>

namespace Kestrum {

// A robot type's numbers for one difficulty, from "robots.csv" and "robotnuts.csv". The arrays hold one
// entry per player count, one to four.
struct RobotDifficultySettings {
    static constexpr std::uint32_t PlayerCounts = 4;

    std::int32_t comboPoints = 0;
    std::uint32_t experience[PlayerCounts] = {};
    float health[PlayerCounts] = {};
    float meleeDamage = 0.0f;
    float projectileDamageMin = 0.0f;
    float projectileDamageMax = 0.0f;
    float corpseHealth[PlayerCounts] = {};
    float deathBlowGibThreshold[PlayerCounts] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float otherDamageMin = 0.0f;
    float otherDamageMax = 0.0f;
    std::uint32_t level = 0;
    float nutPoints = 0.0f;
    float corpseNutMultiplier = 0.0f;

    // The entry of a player count limited to one to four.
    static std::uint32_t GetPlayerIndex(std::int32_t playerCount)
    {
        return playerCount < 1 ? 0u : playerCount > 4 ? 3u : static_cast<std::uint32_t>(playerCount - 1);
    }
    float GetHealth(const std::int32_t playerCount) const { return health[GetPlayerIndex(playerCount)]; }
};

} // namespace Kestrum
