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

// Nested parentheses deeper than this make an inline table malformed.
constexpr std::uint32_t MaxTableNesting = 32;

// Parses ASCII text of the form (key = value, key = value, ...) into a table. Tokens alternate key and
// value and end at "=" or "," (interchangeable) or at the table's ")", met outside double quotes and
// outside nested parentheses; a nested parenthesised value is kept whole, its parentheses and double quotes
// included; at the outer level double quotes group and are dropped; tokens are trimmed. The closing ")"
// may be missing, and a key without a value gets the empty value. An empty or blank text gives an empty
// table. Fails, leaving the table untouched, on non-ASCII text, anything but white space before the "("
// or after the closing ")", an empty key, an open quote, an unclosed nesting level or one deeper than
// MaxTableNesting. A repeated key keeps its first value.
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
