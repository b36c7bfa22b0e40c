#pragma once

#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// Reads a comma-separated tuning table into a CSVTable.
//
// A line ends at a line feed or a form feed; text after the last one is not read. Cells are split at
// every comma (there is no quoting) and trimmed. The header row names the columns; every later row
// stores one entry per value cell, keyed by the row's first keyColumnCount cells and the column's name.
// A cell that starts with a number is stored as that number, any other as text; an empty cell takes
// the kind of the value cell before it in its row (a text at the start) with 0 or the empty text. A row
// whose key cell is empty stores nothing. Columns named with "comment" in them are never read.
class CSVFile {
public:
    static constexpr std::uint32_t MaxFileSize = 0x2000000;

    CSVFile() = default;
    virtual ~CSVFile() = default;
    CSVFile(const CSVFile&) = delete;
    CSVFile& operator=(const CSVFile&) = delete;

    void ExcludeColumn(const String& name) { m_excludedColumns.PushBack(name); }
    void IncludeColumn(const String& name) { m_includedColumns.PushBack(name); }
    // False for a name holding "comment" in any letter case. Otherwise, with included columns named,
    // true exactly for those; else false for the excluded ones and true for the rest.
    bool ShouldReadColumn(const String& name) const;

    // Replaces the table's entries with the file's. False, leaving the table as it was, when the file
    // cannot be read, is larger than MaxFileSize, or two different key cells or column names have the
    // same hash (they would share entries); the reason is written to stderr.
    bool Parse(CSVTable& table, FilePath filePath, std::uint32_t keyColumnCount, std::uint32_t headerRowIndex);
    // The same for text in memory; sourceName only names it in messages.
    bool ParseText(CSVTable& table, const char* text, std::uint32_t size, std::uint32_t keyColumnCount,
                   std::uint32_t headerRowIndex, const String& sourceName = String());

private:
    class Reader;

    Vector<String, MemoryBudgets::TBDContainer> m_excludedColumns;
    Vector<String, MemoryBudgets::TBDContainer> m_includedColumns;
};

} // namespace Kestrum
