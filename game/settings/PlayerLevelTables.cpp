/*
 * Loads two CSV tables into process-wide vectors and answers level, experience and multiplier
 * lookups from them. Each load empties its vector before reading, so a lookup sees only what the
 * latest load left, and finds nothing before the first one. No lock guards the vectors, so a load
 * must not overlap a lookup on another thread.
 */
#include "game/settings/PlayerLevelTables.h"

#include "core/files/FilePath.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/text/String.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

Vector<PlayerLevelRow, MemoryBudgets::Game>& GetLevelRows()
{
    // Built on the first call, so it exists however early another static initialiser asks for it.
    static Vector<PlayerLevelRow, MemoryBudgets::Game> rows;
    return rows;
}

Vector<float, MemoryBudgets::Game>& GetMultipliers()
{
    static Vector<float, MemoryBudgets::Game> multipliers;
    return multipliers;
}

// The key is the row number as decimal text, then the column name; ten digits at most fit the
// buffer.
bool ReadCell(const CSVTable& table, const std::uint32_t row, const char* column, float& value)
{
    char rowText[16];
    std::snprintf(rowText, sizeof(rowText), "%u", row);
    CSVTableKey key;
    key.Add(String(rowText));
    key.Add(String(column));
    return table.GetFloat(key, value);
}

bool ReadTable(CSVTable& table, const char* name)
{
    CSVFile reader;
    if (reader.Parse(table, FilePath::CreateConfigFilePath(String(name)), 1, 0))
        return true;
    std::fprintf(stderr, "Settings: \"%s\" could not be read\n", name);
    return false;
}

// Truncated toward zero; negative and out-of-range numbers are held to the type's range.
std::uint32_t ToExperience(const float number)
{
    // Written as a negation so that NaN, which fails the comparison, also gives 0.
    if (!(number > 0.0f))
        return 0;
    // The literal rounds to 4294967296 as a float, so a number that gets past this check fits the
    // type.
    if (number >= 4294967295.0f)
        return 0xFFFFFFFFu;
    return static_cast<std::uint32_t>(number);
}

} // namespace

void LoadPlayerLevelTable()
{
    auto& rows = GetLevelRows();
    rows.Clear();
    CSVTable table;
    if (!ReadTable(table, "PlayerLevel.csv"))
        return;
    const char* const deflectionColumns[4] = {"1P Deflection Multiplier", "2P Deflection Multiplier",
                                              "3P Deflection Multiplier", "4P Deflection Multiplier"};
    // Stops at the first level without both cells, so the rows have no gaps: with levels 1, 2 and
    // 4 in the file, two rows are kept.
    for (std::uint32_t level = 1; level <= MaxPlayerLevelRows; ++level) {
        float experience = 0.0f;
        PlayerLevelRow row;
        if (!ReadCell(table, level, "Experience", experience) || !ReadCell(table, level, "HealthBonus", row.healthBonus))
            break;
        row.experience = ToExperience(experience);
        for (std::uint32_t column = 0; column < 4; ++column)
            ReadCell(table, level, deflectionColumns[column], row.deflectionMultipliers[column]);
        rows.PushBack(row);
    }
}

void LoadExperienceMultiplierTable()
{
    auto& multipliers = GetMultipliers();
    multipliers.Clear();
    multipliers.Resize(ExperienceMultiplierCount, 1.0f);
    CSVTable table;
    if (!ReadTable(table, "PlayerExperienceMultiplier.csv"))
        return;
    for (std::uint32_t difference = 0; difference < ExperienceMultiplierCount; ++difference)
        ReadCell(table, difference, "ExperienceMultiplier", multipliers[difference]);
}

const Vector<PlayerLevelRow, MemoryBudgets::Game>& GetPlayerLevelTable() { return GetLevelRows(); }

// Needs rows in ascending experience. With rows of 0, 100 and 250, a total of 100 gives 2 and 250
// gives 3.
std::uint32_t GetPlayerLevelForExperience(const std::uint32_t experience)
{
    const auto& rows = GetLevelRows();
    for (std::uint32_t index = 0; index < rows.GetSize(); ++index) {
        if (rows[index].experience > experience)
            return index;
    }
    return rows.GetSize();
}

std::uint32_t GetExperienceForPlayerLevel(const std::uint32_t level) { return GetLevelRows()[level - 1].experience; }

std::uint32_t GetMaxPlayerLevel() { return GetLevelRows().GetSize(); }

float GetPlayerLevelValue(const std::uint32_t level, const std::uint32_t column)
{
    const PlayerLevelRow& row = GetLevelRows()[level - 1];
    return column == 0 ? row.healthBonus : row.deflectionMultipliers[column - 1];
}

float GetHealthBonusForPlayerLevel(const std::uint32_t level)
{
    const auto& rows = GetLevelRows();
    if (rows.IsEmpty())
        return 1.0f;
    // The empty check keeps the upper bound at 1 or more, as clamp requires.
    return rows[std::clamp(level, 1u, rows.GetSize()) - 1].healthBonus;
}

float GetExperienceMultiplier(const std::uint32_t difficultyLevel, const std::uint32_t playerLevel)
{
    const auto& multipliers = GetMultipliers();
    if (playerLevel >= difficultyLevel || multipliers.IsEmpty())
        return 1.0f;
    // The early return rules out unsigned wrap in both subtractions; a difference of 140 uses
    // entry 99.
    return multipliers[std::min(difficultyLevel - playerLevel, multipliers.GetSize() - 1)];
}

} // namespace Kestrum
