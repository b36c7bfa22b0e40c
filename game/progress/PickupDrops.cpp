/*
 * Picks a name from a weighted list by scaling a roll to the sum of the weights and walking the
 * rows until it is used up. Both passes take their weights from RowWeight, so a row left out of
 * the sum is also skipped in the walk. Given the same list, combo level and roll, the result is
 * the same.
 */
#include "game/progress/PickupDrops.h"

#include "core/math/GlobalRandom.h"
#include "core/settings/CSVTable.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Drop lists are short: rows past this are not read.
constexpr std::uint32_t MaxDropRows = 64;

CSVTableKey CellKey(const std::uint32_t row, const char* const column)
{
    char name[16];
    std::snprintf(name, sizeof(name), "%u", row);
    CSVTableKey key;
    key.Add(String(name));
    key.Add(String(column));
    return key;
}

// Zero means the row does not count. A missing minimum level sets no limit.
float RowWeight(const CSVTable& rows, const std::uint32_t row, const std::uint32_t comboLevel)
{
    float weight = 0.0f;
    if (!rows.GetFloat(CellKey(row, "Weight"), weight) || !std::isfinite(weight) || weight <= 0.0f)
        return 0.0f;
    float minimum = 0.0f;
    if (rows.GetFloat(CellKey(row, "MinComboLevel"), minimum) && static_cast<float>(comboLevel) < minimum)
        return 0.0f;
    return weight;
}

} // namespace

const String& GetNoDropName()
{
    static const String name("no drop");
    return name;
}

String ChooseDrop(const PickupDropList& list, const std::uint32_t comboLevel)
{
    return ChooseDrop(list, comboLevel, GlobalRandom::UniformRandomFloat32());
}

String ChooseDrop(const PickupDropList& list, const std::uint32_t comboLevel, const float roll)
{
    float total = 0.0f;
    std::uint32_t rows = 0;
    String name;
    // The list ends at the first row whose name cannot be read, so a gap in the numbering hides
    // the rows after it.
    while (rows < MaxDropRows && list.rows.GetString(CellKey(rows + 1, "Name"), name)) {
        ++rows;
        total += RowWeight(list.rows, rows, comboLevel);
    }
    if (!(total > 0.0f) || !std::isfinite(roll))
        return GetNoDropName();
    // With weights 1 and 3, a roll of 0.5 leaves 2: the first row takes 1 off, and the remaining 1
    // is below 3, so the second is chosen.
    float left = roll * total;
    for (std::uint32_t row = 1; row <= rows; ++row) {
        const float weight = RowWeight(list.rows, row, comboLevel);
        if (weight <= 0.0f)
            continue;
        // Rounding can leave a little over after the subtractions; the last row, if it counts,
        // takes it.
        if (left < weight || row == rows) {
            list.rows.GetString(CellKey(row, "Name"), name);
            return name.IsEmpty() ? GetNoDropName() : name;
        }
        left -= weight;
    }
    return GetNoDropName();
}

} // namespace Kestrum
