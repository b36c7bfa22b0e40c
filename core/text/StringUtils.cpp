#include "core/text/StringUtils.h"

#include <cstring>

namespace Kestrum {

namespace {

bool IsOnlyWhiteSpace(const char* begin, const char* end)
{
    for (const char* cursor = begin; cursor < end; ++cursor)
        if (!IsWhiteSpace(*cursor))
            return false;
    return true;
}

void AddPieceWhenNotEmpty(const char* begin, const char* end, StringUtilsDetail::StringList& pieces)
{
    const String piece = TrimWhiteSpace(begin, end);
    if (!piece.IsEmpty())
        pieces.PushBack(piece);
}

// Reads one table token from cursor up to its terminator ("=", "," or ")" outside quotes and nesting),
// which is consumed and returned in terminator. False when the text ends first.
bool ReadTableToken(const char*& cursor, const char* end, String& token, char& terminator)
{
    String raw;
    bool quoted = false;
    std::uint32_t depth = 0;
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (!quoted && depth == 0 && (c == '=' || c == ',' || c == ')')) {
            terminator = c;
            ++cursor;
            token = TrimWhiteSpace(raw.CStr(), raw.CStr() + raw.GetSize());
            return true;
        }
        if (!quoted && c == '(')
            ++depth;
        else if (!quoted && c == ')')
            --depth;
        raw.Append(&c, 1);
    }
    return false;
}

} // namespace

String TrimWhiteSpace(const String& text) { return TrimWhiteSpace(text.CStr(), text.CStr() + text.GetSize()); }

namespace StringUtilsDetail {

bool FindSplitPieces(const String& text, StringList& pieces)
{
    const char* const begin = text.CStr();
    const char* const end = begin + text.GetSize();
    const char* pieceStart = begin;
    std::uint32_t depth = 0;
    for (const char* cursor = begin; cursor < end; ++cursor) {
        if (*cursor == '(') {
            ++depth;
        } else if (*cursor == ')') {
            if (depth == 0)
                return false;
            --depth;
        } else if (*cursor == ',' && depth == 0) {
            AddPieceWhenNotEmpty(pieceStart, cursor, pieces);
            pieceStart = cursor + 1;
        }
    }
    if (depth != 0)
        return false;
    AddPieceWhenNotEmpty(pieceStart, end, pieces);
    return true;
}

bool FindTablePairs(const String& text, StringList& keysAndValues)
{
    if (!text.IsASCII())
        return false;
    const char* const begin = text.CStr();
    const char* const end = begin + text.GetSize();
    const char* const open = std::strchr(begin, '(');
    if (!open)
        return true;
    if (!IsOnlyWhiteSpace(begin, open))
        return false;
    const char* cursor = open + 1;
    for (;;) {
        String key;
        String value;
        char terminator = '\0';
        if (!ReadTableToken(cursor, end, key, terminator) || key.IsEmpty() || terminator != '=')
            return false;
        if (!ReadTableToken(cursor, end, value, terminator) || terminator == '=')
            return false;
        keysAndValues.PushBack(key);
        keysAndValues.PushBack(value);
        if (terminator == ')')
            return IsOnlyWhiteSpace(cursor, end);
    }
}

} // namespace StringUtilsDetail

} // namespace Kestrum
