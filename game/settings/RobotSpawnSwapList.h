#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// One substitute of a swap row: the robot kind and how many of it one spawn makes (at least 1).
struct RobotSwapPair {
    String robotName;
    std::int32_t count = 1;
};

// The substitutes for one difficulty rating (1 to 100), in the order they take turns.
struct RobotSwapRow {
    std::int32_t level = 0;
    Vector<RobotSwapPair, MemoryBudgets::Game> pairs;
};

// Replaces one robot kind by a rotating sequence of others, chosen by the difficulty rating: a CSV table whose
// rows are the ratings "1" to "100" and whose columns "Robot_1" ... "Robot_30" name the kinds, each with an
// optional "SpawnCount_<i>". The row in use is picked at the first draw after a reset and kept; the cursor
// walks it round-robin and can be saved at a checkpoint and restored after a reload.
class RobotSpawnSwapList {
public:
    static constexpr std::int32_t MaxLevel = 100;
    static constexpr std::int32_t MaxPairs = 30;
    static constexpr const char* MissingEntryName = "<Missing robot swap entry>";
    using NameList = Vector<String, MemoryBudgets::Game>;
    using RowList = Vector<RobotSwapRow, MemoryBudgets::Game>;

    RobotSpawnSwapList() = default;
    RobotSpawnSwapList(const String& robotName, const CSVTable& table);

    const String& GetRobotName() const { return m_robotName; }
    const RowList& GetRows() const { return m_rows; }
    std::int32_t GetCursor() const { return m_cursor; }
    std::int32_t GetSavedCursor() const { return m_savedCursor; }
    std::int32_t GetRowIndex() const { return m_rowIndex; }

    // The next pair of the row for the rating (picked once until Reset), advancing the cursor; count is its
    // count. Without a usable row, "<Missing robot swap entry>" with count 1.
    RobotSwapPair GetNextSwap(std::int32_t level, std::int32_t& count);
    // What GetNextSwap would hand out now, changing nothing.
    RobotSwapPair PeekNextSwap(std::int32_t level, std::int32_t& count) const;
    void SaveCursor() { m_savedCursor = m_cursor; }
    void RestoreCursor() { m_cursor = m_savedCursor; }
    void Reset();
    // The first row whose rating is not below the level, the last row past them all; -1 without rows.
    std::int32_t FindRowIndex(std::int32_t level) const;
    // Appends the robot kinds of the level's row that the list does not hold yet.
    void CollectRobotNames(std::int32_t level, NameList& names) const;

private:
    std::int32_t ChooseRowIndex(std::int32_t level) const;

    String m_robotName;
    std::int32_t m_cursor = -1;
    std::int32_t m_savedCursor = -1;
    std::int32_t m_rowIndex = -1;
    RowList m_rows;
};

} // namespace Kestrum
