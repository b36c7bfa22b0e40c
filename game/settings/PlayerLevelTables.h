#pragma once

#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

// One row of "PlayerLevel.csv": level L is row L - 1.
struct PlayerLevelRow {
    std::uint32_t experience = 0;
    float healthBonus = 0.0f;
    float deflectionMultipliers[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// The player level table and the experience multiplier table, process-wide, read from the config folder
// each time the player settings load. A file that cannot be read is reported and leaves its table empty
// (the level table) or all 1.0 (the multipliers).
constexpr std::uint32_t MaxPlayerLevelRows = 998;
constexpr std::uint32_t ExperienceMultiplierCount = 100;

void LoadPlayerLevelTable();
void LoadExperienceMultiplierTable();
const Vector<PlayerLevelRow, MemoryBudgets::Game>& GetPlayerLevelTable();

// The index of the first row whose experience is greater than the total; the row count when none is.
std::uint32_t GetPlayerLevelForExperience(std::uint32_t experience);
// The caller keeps the level within 1 to GetMaxPlayerLevel.
std::uint32_t GetExperienceForPlayerLevel(std::uint32_t level);
std::uint32_t GetMaxPlayerLevel();
// Column 0 the health bonus, 1 to 4 the deflection multipliers; the caller keeps both within range.
float GetPlayerLevelValue(std::uint32_t level, std::uint32_t column);
// 1.0 without rows; otherwise the bonus of the level clamped to the table.
float GetHealthBonusForPlayerLevel(std::uint32_t level);
// 1.0 when the player's level is not below the difficulty level or there are no entries; otherwise the entry
// of the difference, clamped to the last.
float GetExperienceMultiplier(std::uint32_t difficultyLevel, std::uint32_t playerLevel);

} // namespace Kestrum
