/*
 * Turns comma-separated text into hashed table entries in a single pass. Parse loads the file into
 * a buffer and hands it to ParseText, which cuts the text into lines and feeds them to a Reader:
 * the header line first, then the rows after it. The column list built from the header decides how
 * the cells of a row are used, so ReadHeader has to run before ReadRow. Entries go into a local
 * table that is swapped with the caller's only after the last line, so a failed load changes
 * nothing there.
 */
#include "core/settings/CSVFile.h"

#include "core/containers/HashTable.h"
#include "core/memory/MemoryManager.h"
#include "core/text/StringLocale.h"
#include "core/files/FileManager.h"
#include "core/settings/CSVTable.h"

#include <cstdio>
#include <cstdlib>

namespace Kestrum {

namespace {

bool IsLineEnd(char c) { return c == '\n' || c == '\f'; }

// Starts at 1 for the piece after the last line end, so the result is never 0: "a\nb" gives 2.
// ParseText only sizes its tables with it.
std::uint32_t CountLines(const char* text, std::uint32_t size)
{
    std::uint32_t count = 1;
    for (std::uint32_t index = 0; index < size; ++index) {
        if (IsLineEnd(text[index]))
            ++count;
    }
    return count;
}

// The cells of one line, in order.
class CellReader {
public:
    CellReader(const char* line, const char* end)
        : m_cursor(line)
        , m_end(end)
    {
    }

    // The next cell, trimmed; false after the last one.
    bool Next(const char*& begin, const char*& end)
    {
        if (m_done)
            return false;
        const char* cursor = m_cursor;
        while (cursor < m_end && IsCSpace(*cursor))
            ++cursor;
        begin = cursor;
        while (cursor < m_end && *cursor != ',')
            ++cursor;
        end = cursor;
        while (end > begin && IsCSpace(end[-1]))
            --end;
        // The end of the line, not a comma, finishes the reader, so a trailing comma yields one
        // more empty cell: "a,b," gives "a", "b" and "". An empty line gives one empty cell.
        m_done = cursor == m_end;
        m_cursor = cursor + (m_done ? 0 : 1);
        return true;
    }

private:
    const char* m_cursor;
    const char* const m_end;
    bool m_done = false;
};

// A leading number of the cell [begin, end), as sscanf's "%g" would read it. The cell is read where it
// lies: it starts with no white space and is followed by white space, a comma or a line end, none of
// which continues a number, so the conversion never reads beyond it.
bool ReadLeadingNumber(const char* begin, const char* end, float& number)
{
    char* numberEnd = nullptr;
    // The C locale keeps '.' as the decimal point whatever locale the process runs in. A number
    // followed by other characters counts, so "12abc" gives 12.
    const float parsed = strtof_l(begin, &numberEnd, GetCLocale());
    if (numberEnd == begin || numberEnd > end)
        return false;
    number = parsed;
    return true;
}

} // namespace

// One pass over a table's text.
class CSVFile::Reader {
public:
    Reader(const CSVFile& file, CSVTable& table, std::uint32_t keyColumnCount, const String& sourceName,
           std::uint32_t lineCount)
        : m_file(file)
        , m_table(table)
        , m_keyColumnCount(keyColumnCount)
        , m_sourceName(sourceName)
        , m_textsByHash(lineCount)
    {
    }

    bool ReadHeader(const char* line, const char* end)
    {
        CellReader cells(line, end);
        const char* begin = nullptr;
        const char* cellEnd = nullptr;
        while (cells.Next(begin, cellEnd)) {
            // Every header cell adds a column, read or not, so that an index in m_columns matches
            // the cell position in later rows.
            const std::uint32_t index = m_columns.GetSize();
            const String name(begin, static_cast<std::uint32_t>(cellEnd - begin));
            Column column;
            column.hash = name.IsEmpty() ? 0 : GetHash(name);
            // Names of key columns are not recorded, since they never become part of a key.
            column.isRead = index >= m_keyColumnCount && !name.IsEmpty() && m_file.ShouldReadColumn(name);
            if (column.isRead && !RecordText(name, column.hash))
                return false;
            m_columns.PushBack(column);
        }
        return true;
    }

    // With one key column, header "Id,Hp" and row "Orc,5" store 5 under the hashes of "Orc" and
    // "Hp", in that order. Columns for which the row has no cell store nothing, and cells beyond
    // the header's columns are ignored.
    bool ReadRow(const char* line, const char* end)
    {
        CellReader cells(line, end);
        CSVTableKey rowKey;
        CSVTableValue value;
        const char* begin = nullptr;
        const char* cellEnd = nullptr;
        for (std::uint32_t index = 0; index < m_columns.GetSize() && cells.Next(begin, cellEnd); ++index) {
            if (index < m_keyColumnCount) {
                // Key cells come first, so no value of the row has been stored yet and the row is
                // dropped whole.
                if (begin == cellEnd)
                    return true;
                const String cell(begin, static_cast<std::uint32_t>(cellEnd - begin));
                const std::uint32_t hash = GetHash(cell);
                if (!RecordText(cell, hash))
                    return false;
                // A repeated key cell adds nothing: "Orc,Orc" gives a key of one element, as two
                // Add calls would.
                rowKey.Insert(hash);
                continue;
            }
            const Column& column = m_columns[index];
            // Leaves value untouched, so an unread cell does not affect the kind that a later
            // empty cell takes.
            if (!column.isRead)
                continue;
            ReadValueCell(begin, cellEnd, value);
            m_entryKey = rowKey;
            m_entryKey.Insert(column.hash);
            if (value.GetKind() == CSVTableValue::Number)
                m_table.SetFloat(m_entryKey, value.GetNumber());
            else
                m_table.SetString(m_entryKey, value.GetText());
        }
        return true;
    }

private:
    struct Column {
        std::uint32_t hash = 0;
        bool isRead = false;
    };

    static void ReadValueCell(const char* begin, const char* end, CSVTableValue& value)
    {
        float number = 0.0f;
        if (begin == end)
            value.SetEmpty();
        else if (ReadLeadingNumber(begin, end, number))
            value.SetNumber(number);
        else
            value.SetText(String(begin, static_cast<std::uint32_t>(end - begin)));
    }

    // Keys hold only hashes, so two texts of one hash would share entries: that fails the load.
    bool RecordText(const String& text, std::uint32_t hash)
    {
        // Column names and key cells share this table because their hashes meet in the same keys.
        // Meeting the same text again is normal; only a different text under a known hash fails.
        const auto inserted = m_textsByHash.Insert(hash, text);
        if (inserted.isNew || inserted.position->value == text)
            return true;
        std::fprintf(stderr,
                     "CSVFile: %s: the key texts \"%s\" and \"%s\" have the same hash %u and cannot be told "
                     "apart; the table is not loaded\n",
                     m_sourceName.CStr(), inserted.position->value.CStr(), text.CStr(), hash);
        return false;
    }

    const CSVFile& m_file;
    CSVTable& m_table;
    const std::uint32_t m_keyColumnCount;
    const String& m_sourceName;
    Vector<Column, MemoryBudgets::TBDContainer> m_columns;
    // Reused for every entry, so that its element buffer is made once.
    CSVTableKey m_entryKey;
    HashTable<std::uint32_t, String, MemoryBudgets::TBDContainer> m_textsByHash;
};

bool CSVFile::ShouldReadColumn(const String& name) const
{
    if (name.ToLowerASCII().Find(String("comment")) != String::NotFound)
        return false;
    if (!m_includedColumns.IsEmpty())
        return m_includedColumns.Contains(name);
    return !m_excludedColumns.Contains(name);
}

bool CSVFile::Parse(CSVTable& table, FilePath filePath, std::uint32_t keyColumnCount, std::uint32_t headerRowIndex)
{
    const FileManager* const fileManager = FileManager::GetInstance();
    void* buffer = nullptr;
    std::uint32_t size = 0;
    if (!fileManager || !fileManager->ReadAll(filePath, buffer, size, 4, MemoryBudgets::TBDContainer, MaxFileSize))
        return false;
    const bool parsed = ParseText(table, static_cast<const char*>(buffer), size, keyColumnCount, headerRowIndex,
                                  filePath.GetAbsoluteFilename());
    MemoryManager::Deallocate(buffer);
    return parsed;
}

bool CSVFile::ParseText(CSVTable& table, const char* text, std::uint32_t size, std::uint32_t keyColumnCount,
                        std::uint32_t headerRowIndex, const String& sourceName)
{
    if (size > MaxFileSize)
        return false;
    const std::uint32_t lineCount = CountLines(text, size);
    CSVTable parsed(lineCount);
    Reader reader(*this, parsed, keyColumnCount, sourceName, lineCount);
    const char* const end = text + size;
    const char* line = text;
    std::uint32_t row = 0;
    for (const char* cursor = text; cursor < end; ++cursor) {
        // A line is handed on only once its end character is found, so strtof_l meets a line end
        // inside the buffer and the text needs no terminating null.
        if (!IsLineEnd(*cursor))
            continue;
        // Rows count from 0, blank lines included. With headerRowIndex 1, row 0 is skipped, row 1
        // names the columns and rows from 2 on store entries.
        if (row == headerRowIndex && !reader.ReadHeader(line, cursor))
            return false;
        if (row > headerRowIndex && !reader.ReadRow(line, cursor))
            return false;
        ++row;
        line = cursor + 1;
    }
    // The caller's old entries move into parsed and go away with it. When the text has no line at
    // headerRowIndex, an empty table is swapped in and the result is still true.
    table.Swap(parsed);
    return true;
}

} // namespace Kestrum
