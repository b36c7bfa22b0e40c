#pragma once

#include "core/containers/HashTable.h"
#include "core/text/String.h"
#include "core/containers/Vector.h"

namespace Kestrum {

// One of the characters trimming removes: " \t\r\n\f" (space, tab, CR, LF, form feed).
inline bool IsWhiteSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }
// The text between the first and the last character that is not white space; empty when all are.
String TrimWhiteSpace(const String& text);
// The same for the bytes [begin, end): narrows the range in place, or returns the trimmed text.
inline void TrimWhiteSpaceRange(const char*& begin, const char*& end)
{
    while (begin < end && IsWhiteSpace(*begin))
        ++begin;
    while (end > begin && IsWhiteSpace(end[-1]))
        --end;
}
inline String TrimWhiteSpace(const char* begin, const char* end)
{
    TrimWhiteSpaceRange(begin, end);
    return String(begin, static_cast<std::uint32_t>(end - begin));
}

namespace StringUtilsDetail {

using StringList = Vector<String, MemoryBudgets::Strings>;

bool FindSplitPieces(const String& text, StringList& pieces);
// Keys and values alternate in the order they appear.
bool FindTablePairs(const String& text, StringList& keysAndValues);

} // namespace StringUtilsDetail

// Splits at every comma outside parentheses ("(" and ")" nest). Each piece is trimmed and kept when not
// empty. Fails, leaving the list untouched, when a ")" has no opening partner or a "(" stays open; on
// success the list is replaced by the pieces.
template <MemoryBudgets::Type Budget>
bool SplitString(const String& text, Vector<String, Budget>& pieces)
{
    StringUtilsDetail::StringList found;
    if (!StringUtilsDetail::FindSplitPieces(text, found))
        return false;
    pieces.Clear();
    for (const String& piece : found)
        pieces.PushBack(piece);
    return true;
}

// Parses ASCII text of the form (key = value, key = value, ...) into a table. A token ends at "=", ","
// or ")" met outside double quotes and outside nested parentheses; parentheses inside a token are kept,
// double quotes are dropped; tokens are trimmed. Fails, leaving the table untouched, on non-ASCII text,
// anything but white space before the first "(" or after the closing ")", an empty key, an open quote
// or an unclosed nesting level. A repeated key keeps its first value. Text without "(" gives an empty
// table.
template <MemoryBudgets::Type Budget>
bool ParseTable(const String& text, HashTable<String, String, Budget>& table)
{
    StringUtilsDetail::StringList keysAndValues;
    if (!StringUtilsDetail::FindTablePairs(text, keysAndValues))
        return false;
    table.Clear();
    for (std::uint32_t i = 0; i + 1 < keysAndValues.GetSize(); i += 2)
        table.Insert(keysAndValues[i], keysAndValues[i + 1]);
    return true;
}

} // namespace Kestrum
