#include "core/text/StringUtils.h"

#include "core/text/StringLocale.h"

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

enum class TokenEnd { Separator, TableEnd, TextEnd, Malformed };

// Reads one table token from cursor. Outside double quotes and at depth 0, "=" or "," ends the token (and
// is consumed) and ")" ends the table, after which only white space may follow; a "(" opens a nested value
// that is kept whole, parentheses and double quotes included, until its ")" closes it. Outside nesting a
// double quote toggles quoting and is dropped. The end of the text also ends the token; an open quote or
// nesting level, a nesting deeper than MaxTableNesting, or text after the table's ")" is malformed.
TokenEnd ReadTableToken(const char*& cursor, const char* end, String& token)
{
    const char* raw = cursor;
    // Only a token with double quotes is copied piece by piece; any other is one range of the text.
    String collected;
    bool hadQuote = false;
    bool quoted = false;
    std::uint32_t depth = 0;
    const auto finish = [&](const char* tokenEnd) {
        if (!hadQuote) {
            token = TrimWhiteSpace(raw, tokenEnd);
            return;
        }
        collected.Append(raw, static_cast<std::uint32_t>(tokenEnd - raw));
        token = TrimWhiteSpace(collected.CStr(), collected.CStr() + collected.GetSize());
    };
    for (; cursor < end; ++cursor) {
        const char c = *cursor;
        if (!quoted && (depth > 0 || c == '=' || c == ',' || c == '(' || c == ')')) {
            if (c == '(') {
                if (++depth > MaxTableNesting)
                    return TokenEnd::Malformed;
            } else if (depth > 0) {
                if (c == ')')
                    --depth;
            } else if (c == ')') {
                finish(cursor);
                if (!IsOnlyWhiteSpace(cursor + 1, end))
                    return TokenEnd::Malformed;
                cursor = end;
                return TokenEnd::TableEnd;
            } else {
                finish(cursor);
                ++cursor;
                return TokenEnd::Separator;
            }
        } else if (c == '"') {
            collected.Append(raw, static_cast<std::uint32_t>(cursor - raw));
            raw = cursor + 1;
            hadQuote = true;
            quoted = !quoted;
        }
    }
    if (quoted || depth != 0)
        return TokenEnd::Malformed;
    finish(end);
    return TokenEnd::TextEnd;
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
    const char* cursor = text.CStr();
    const char* const end = cursor + text.GetSize();
    while (cursor < end && IsCSpace(*cursor))
        ++cursor;
    if (cursor == end)
        return true;
    if (*cursor != '(')
        return false;
    ++cursor;
    // Tokens alternate key and value, whichever of "=" and "," ends them; the closing ")" may be missing.
    while (cursor < end) {
        String key;
        String value;
        if (ReadTableToken(cursor, end, key) == TokenEnd::Malformed || ReadTableToken(cursor, end, value) == TokenEnd::Malformed)
            return false;
        if (key.IsEmpty())
            return false;
        keysAndValues.PushBack(key);
        keysAndValues.PushBack(value);
    }
    return true;
}

} // namespace StringUtilsDetail

} // namespace Kestrum
