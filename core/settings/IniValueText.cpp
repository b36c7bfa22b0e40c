/*
 * Translates ini values and keys between their plain form and their text in a file. Decoding and
 * encoding both walk the bytes once, remember where the current run of ordinary bytes began, and
 * copy that run when an escape interrupts it. Both normally step over a 0xC3 byte together with
 * its follower, so a backslash or quote there is neither written nor read as an escape.
 */
#include "core/settings/IniValueText.h"

#include "core/text/StringUtils.h"

#include <cstdint>

namespace Kestrum {

namespace {

constexpr unsigned char PairLeadByte = 0xC3;

bool IsPairLead(char c) { return static_cast<unsigned char>(c) == PairLeadByte; }

// The size test keeps a lone quote from counting as both ends, and so keeps the size at 2 or more
// where DecodeIniValue subtracts 2.
bool IsQuotedWhole(const char* text, std::uint32_t size) { return size > 1 && text[0] == '"' && text[size - 1] == '"'; }

bool NeedsDecoding(const char* text, std::uint32_t size)
{
    if (IsQuotedWhole(text, size))
        return true;
    for (std::uint32_t index = 0; index < size; ++index) {
        if (text[index] == '\\')
            return true;
    }
    return false;
}

// The character an escape stands for; false when the escape drops both characters.
bool GetEscapedCharacter(char escape, char& character)
{
    switch (escape) {
    case '"': character = '"'; return true;
    case '\\': character = '\\'; return true;
    case 'n': character = '\n'; return true;
    case 'r': character = '\r'; return true;
    case 't': character = '\t'; return true;
    default: return false;
    }
}

// The escape letter that writes the character, or 0 when it is written as it is.
char GetEscapeFor(char character)
{
    switch (character) {
    case '"': return '"';
    case '\\': return '\\';
    case '\n': return 'n';
    case '\r': return 'r';
    case '\t': return 't';
    default: return 0;
    }
}

} // namespace

String DecodeIniValue(String text)
{
    const char* bytes = text.CStr();
    std::uint32_t size = text.GetSize();
    if (!NeedsDecoding(bytes, size))
        return text;
    if (IsQuotedWhole(bytes, size)) {
        ++bytes;
        size -= 2;
    }
    String value;
    std::uint32_t runStart = 0;
    std::uint32_t index = 0;
    while (index < size) {
        const char c = bytes[index];
        if (IsPairLead(c)) {
            index += index + 1 < size ? 2 : 1;
            continue;
        }
        if (c != '\\') {
            ++index;
            continue;
        }
        value.Append(bytes + runStart, index - runStart);
        if (index + 1 < size && bytes[index + 1] == '0')
            return value;
        char character = 0;
        if (index + 1 < size && GetEscapedCharacter(bytes[index + 1], character))
            value.Append(&character, 1);
        // Steps over both characters, known escape or not: a\tb gives a, a tab and b, while a\qb
        // gives ab.
        index += 2;
        runStart = index;
    }
    // The subtraction is unsigned, so this test must stay: after a backslash at the very end,
    // runStart is size + 1.
    if (runStart < size)
        value.Append(bytes + runStart, size - runStart);
    return value;
}

String EncodeIniValue(const String& value)
{
    const char* const bytes = value.CStr();
    const std::uint32_t size = value.GetSize();
    String escaped;
    escaped.Reserve(size + 3);
    std::uint32_t runStart = 0;
    std::uint32_t index = 0;
    while (index < size) {
        const char c = bytes[index];
        // A line break after 0xC3 is escaped all the same, so that the line stays whole.
        const bool pairsWithLineBreak =
            IsPairLead(c) && index + 1 < size && (bytes[index + 1] == '\n' || bytes[index + 1] == '\r');
        if (IsPairLead(c) && !pairsWithLineBreak) {
            index += index + 1 < size ? 2 : 1;
            continue;
        }
        // For a 0xC3 before a line break this gives 0, so the loop moves on one byte and escapes
        // the break in the next round.
        const char escape = GetEscapeFor(c);
        if (escape == 0) {
            ++index;
            continue;
        }
        escaped.Append(bytes + runStart, index - runStart);
        const char pair[2] = {'\\', escape};
        escaped.Append(pair, 2);
        ++index;
        runStart = index;
    }
    escaped.Append(bytes + runStart, size - runStart);
    const std::uint32_t escapedSize = escaped.GetSize();
    // Tested after escaping, when a tab or line break at an end is already a backslash pair, so a
    // value of just a tab gets no quotes while a blank at an end does.
    if (escapedSize > 0 && (IsWhiteSpace(escaped[0]) || IsWhiteSpace(escaped[escapedSize - 1])))
        return "\"" + escaped + "\"";
    return escaped;
}

String EncodeIniKey(const String& key)
{
    // The blank does not become part of the key, because the parser trims it off.
    if (!key.IsEmpty() && (key[0] == '#' || key[0] == '['))
        return " " + key;
    return key;
}

} // namespace Kestrum
