/*
 * Turns a downloaded leaderboard row into a ScoreEntry. A column can hold a signed number, an
 * unsigned number or text, so the readers bring each to one 64-bit type and refuse what does not
 * fit. The platform id alone decides whether a row is accepted; the other columns fall back to
 * their defaults. Names pass through MakePlainScoreName, which cuts them at a character boundary
 * and blanks control bytes.
 */
#include "game/progress/ScoreEntry.h"

#include "core/text/HString.h"
#include "online/LeaderboardEntry.h"

#include <charconv>
#include <cstring>
#include <limits>
#include <string>

namespace Kestrum {

namespace {

// A decimal text of digits only that fits in 64 bits.
bool ParseScoreUnsigned(const String& text, std::uint64_t& value)
{
    const char* const begin = text.CStr();
    const char* const end = begin + std::strlen(begin);
    if (begin == end || *begin < '0' || *begin > '9')
        return false;
    std::uint64_t parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    // The whole text must be used up: "12a" stops at the "a" and is refused, and
    // 18446744073709551616 is refused as out of range.
    if (result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

// Unlike the unsigned version this takes a leading minus sign. A leading plus sign or space is
// refused by from_chars, and value changes only on success.
bool ParseScoreSigned(const String& text, std::int64_t& value)
{
    const char* const begin = text.CStr();
    const char* const end = begin + std::strlen(begin);
    std::int64_t parsed = 0;
    const auto result = std::from_chars(begin, end, parsed);
    if (begin == end || result.ec != std::errc() || result.ptr != end)
        return false;
    value = parsed;
    return true;
}

// The value as an unsigned 64-bit number: the unsigned type as it is, signed types when not negative, a text
// of digits. False for anything else.
bool ReadScoreUnsignedValue(const LeaderboardValue& value, std::uint64_t& number)
{
    switch (value.GetType()) {
    case 2:
        number = value.GetUInt64();
        return true;
    case 0:
    case 1:
    case 3:
    case 4: {
        const std::int64_t signedNumber = value.GetInt64();
        // Without this test the cast would turn -1 into 18446744073709551615.
        if (signedNumber < 0)
            return false;
        number = static_cast<std::uint64_t>(signedNumber);
        return true;
    }
    case LeaderboardValue::TextType:
        return ParseScoreUnsigned(value.ToString(), number);
    default:
        return false;
    }
}

bool ReadScoreSignedValue(const LeaderboardValue& value, std::int64_t& number)
{
    switch (value.GetType()) {
    case 0:
    case 1:
    case 3:
    case 4:
        number = value.GetInt64();
        return true;
    case 2:
        // Numbers above 9223372036854775807 have no signed counterpart and are refused rather than
        // wrapped to negative.
        if (value.GetUInt64() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return false;
        number = static_cast<std::int64_t>(value.GetUInt64());
        return true;
    case LeaderboardValue::TextType:
        return ParseScoreSigned(value.ToString(), number);
    default:
        return false;
    }
}

// A count column: 0 when missing, unreadable or negative.
std::uint64_t ReadScoreCount(const LeaderboardEntry& row, const HString column)
{
    LeaderboardValue value;
    std::uint64_t number = 0;
    if (!row.GetValue(column, value) || !ReadScoreUnsignedValue(value, number))
        return 0;
    return number;
}

} // namespace

String MakePlainScoreName(const char* const text)
{
    if (!text)
        return String();
    std::size_t length = std::strlen(text);
    if (length > ScoreEntry::MaxNameBytes) {
        length = ScoreEntry::MaxNameBytes;
        // Back to the start of a sequence the cut would split: the byte after the cut continues it.
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0u) == 0x80u)
            --length;
    }
    // A sequence left incomplete at the end (a name cut elsewhere) goes too.
    std::size_t lead = length;
    // Walks back over the trailing continuation bytes, so that text[lead - 1] is the byte that
    // should start the last sequence.
    while (lead > 0 && length - lead < 4 && (static_cast<unsigned char>(text[lead - 1]) & 0xC0u) == 0x80u)
        --lead;
    if (lead > 0) {
        const auto first = static_cast<unsigned char>(text[lead - 1]);
        // The first byte tells how long its sequence must be. For "A" followed by 0xE2 0x82, three
        // bytes are needed but two are present, so length drops from 3 to 1 and "A" remains.
        const std::size_t needed = first >= 0xF0u ? 4 : first >= 0xE0u ? 3 : first >= 0xC0u ? 2 : 1;
        if (needed > 1 && length - (lead - 1) < needed)
            length = lead - 1;
    }
    std::string plain(text, length);
    for (char& byte : plain) {
        const auto code = static_cast<unsigned char>(byte);
        // One byte is replaced by one byte, and those from 0x80 up are left alone, so multi-byte
        // characters stay whole.
        if (code < 0x20u || code == 0x7Fu)
            byte = ' ';
    }
    return String(plain.c_str());
}

bool ReadScoreEntry(const LeaderboardEntry& row, ScoreEntry& entry)
{
    static const HString rankColumn("Rank");
    static const HString gamerTagColumn("GamerTag");
    static const HString nutsColumn("Nuts");
    static const HString robotsColumn("Robots");
    static const HString platformIdColumn("PlatformID");

    LeaderboardValue value;
    std::uint64_t platformId = 0;
    if (!row.GetValue(platformIdColumn, value) || !ReadScoreUnsignedValue(value, platformId))
        return false;

    // Filled aside and assigned at the end, so a refused row leaves the caller's entry as it was.
    // Found returns to false on success.
    ScoreEntry read;
    read.PlatformID = platformId;
    read.Nuts = ReadScoreCount(row, nutsColumn);
    read.Robots = ReadScoreCount(row, robotsColumn);
    std::int64_t rank = 0;
    // Read as signed, so a negative rank is kept; one outside 32 bits leaves the default 0.
    if (row.GetValue(rankColumn, value) && ReadScoreSignedValue(value, rank) &&
        rank >= std::numeric_limits<std::int32_t>::min() && rank <= std::numeric_limits<std::int32_t>::max())
        read.Rank = static_cast<std::int32_t>(rank);
    if (row.GetValue(gamerTagColumn, value))
        read.Name = MakePlainScoreName(value.ToString().CStr());
    entry = read;
    return true;
}

} // namespace Kestrum
