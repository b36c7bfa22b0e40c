/*
 * Builds a robot's swap rows from a CSV table once, in the constructor, then hands out substitutes
 * from them in turn. A draw fixes a row by difficulty level and steps a cursor through its pairs;
 * peeking runs the same selection without storing anything. Row index and cursor both use -1 for
 * "nothing drawn yet", and Reset returns to that state.
 */
#include "game/settings/RobotSpawnSwapList.h"

#include "core/settings/CSVTable.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

// Rows this far past the last rating read are looked for, to tell the author they are not read.
constexpr std::int32_t SwapListRowsCheckedPastEnd = 900;

// Clears the key first because the constructor reuses one key for every cell. Row "7" with
// "Robot_%d" and index 3 addresses row "7", column "Robot_3".
bool MakeSwapCellKey(const String& row, const char* format, const std::int32_t index, CSVTableKey& key)
{
    char column[32];
    std::snprintf(column, sizeof(column), format, index);
    key.Clear();
    return key.Add(row) && key.Add(String(column));
}

String SwapRowKey(const std::int32_t level)
{
    char row[16];
    std::snprintf(row, sizeof(row), "%d", level);
    return String(row);
}

// Rounds halves up and keeps the result at 1 or more: 2.5 gives 3, while 0.4, -3 and NaN give 1.
// The upper limit is compared in double, which holds the int32 maximum exactly, so the final cast
// cannot overflow.
std::int32_t RoundSwapCount(const float value)
{
    if (!std::isfinite(value))
        return 1;
    const double rounded = std::floor(static_cast<double>(value) + 0.5);
    if (rounded < 1.0)
        return 1;
    const double most = static_cast<double>(std::numeric_limits<std::int32_t>::max());
    return static_cast<std::int32_t>(rounded > most ? most : rounded);
}

} // namespace

RobotSpawnSwapList::RobotSpawnSwapList(const String& robotName, const CSVTable& table) : m_robotName(robotName)
{
    CSVTableKey key;
    for (std::int32_t level = 1; level <= MaxLevel; ++level) {
        const String row = SwapRowKey(level);
        RobotSwapRow swapRow;
        swapRow.level = level;
        for (std::int32_t j = 1; j <= MaxPairs; ++j) {
            String name;
            // The first missing or empty name ends the row, so with Robot_3 blank, Robot_4 is not
            // read.
            if (!MakeSwapCellKey(row, "Robot_%d", j, key) || !table.GetString(key, name) || name.IsEmpty())
                break;
            RobotSwapPair pair;
            pair.robotName = name;
            float count = 0.0f;
            // Without a readable count the pair keeps its default of 1.
            if (MakeSwapCellKey(row, "SpawnCount_%d", j, key) && table.GetFloat(key, count))
                pair.count = RoundSwapCount(count);
            swapRow.pairs.PushBack(pair);
        }
        // Ratings without pairs are left out, so indices into m_rows are not ratings; the rows
        // still ascend by level, which FindRowIndex relies on.
        if (!swapRow.pairs.IsEmpty())
            m_rows.PushBack(swapRow);
    }
    for (std::int32_t level = MaxLevel + 1; level <= MaxLevel + SwapListRowsCheckedPastEnd; ++level) {
        String name;
        if (MakeSwapCellKey(SwapRowKey(level), "Robot_%d", 1, key) && table.GetString(key, name)) {
            std::fprintf(stderr, "Settings: robot swap list \"%s\" reads ratings 1 to %d; row \"%d\" and later are not read\n",
                         m_robotName.CStr(), MaxLevel, level);
            break;
        }
    }
}

// Clears the saved cursor too, so RestoreCursor straight after this gives -1 and the next draw
// takes the first pair.
void RobotSpawnSwapList::Reset()
{
    m_cursor = -1;
    m_savedCursor = -1;
    m_rowIndex = -1;
}

std::int32_t RobotSpawnSwapList::FindRowIndex(const std::int32_t level) const
{
    if (m_rows.IsEmpty())
        return -1;
    // With rows 10, 20 and 50, level 15 gives index 1 and level 80 falls through to index 2.
    for (std::uint32_t i = 0; i < m_rows.GetSize(); ++i) {
        if (m_rows[i].level >= level)
            return static_cast<std::int32_t>(i);
    }
    return static_cast<std::int32_t>(m_rows.GetSize()) - 1;
}

std::int32_t RobotSpawnSwapList::ChooseRowIndex(const std::int32_t level) const
{
    return m_rowIndex == -1 && !m_rows.IsEmpty() ? FindRowIndex(level) : m_rowIndex;
}

RobotSwapPair RobotSpawnSwapList::PeekNextSwap(const std::int32_t level, std::int32_t& count) const
{
    count = 1;
    const std::int32_t rowIndex = ChooseRowIndex(level);
    if (rowIndex < 0 || static_cast<std::uint32_t>(rowIndex) >= m_rows.GetSize() || m_rows[rowIndex].pairs.IsEmpty())
        return RobotSwapPair{String(MissingEntryName), 1};
    const auto& pairs = m_rows[static_cast<std::uint32_t>(rowIndex)].pairs;
    // m_cursor marks the pair last handed out. In a row of three, 2 steps to 3 and wraps to 0.
    std::int32_t cursor = m_cursor + 1;
    if (cursor < 0 || static_cast<std::uint32_t>(cursor) >= pairs.GetSize())
        cursor = 0;
    const RobotSwapPair& pair = pairs[static_cast<std::uint32_t>(cursor)];
    count = pair.count;
    return pair;
}

RobotSwapPair RobotSpawnSwapList::GetNextSwap(const std::int32_t level, std::int32_t& count)
{
    // Fixed before the peek so both use the same row; later draws ignore level until Reset.
    m_rowIndex = ChooseRowIndex(level);
    const RobotSwapPair pair = PeekNextSwap(level, count);
    if (m_rowIndex >= 0 && static_cast<std::uint32_t>(m_rowIndex) < m_rows.GetSize()) {
        const std::uint32_t pairs = m_rows[static_cast<std::uint32_t>(m_rowIndex)].pairs.GetSize();
        // Repeats the peek's step, leaving the cursor on the pair being returned.
        ++m_cursor;
        if (m_cursor < 0 || static_cast<std::uint32_t>(m_cursor) >= pairs)
            m_cursor = 0;
    }
    return pair;
}

void RobotSpawnSwapList::CollectRobotNames(const std::int32_t level, NameList& names) const
{
    // Looks the row up afresh, so it can differ from the row that draws are holding.
    const std::int32_t rowIndex = FindRowIndex(level);
    if (rowIndex < 0)
        return;
    for (const RobotSwapPair& pair : m_rows[static_cast<std::uint32_t>(rowIndex)].pairs) {
        if (!names.Contains(pair.robotName))
            names.PushBack(pair.robotName);
    }
}

} // namespace Kestrum
