/*
 * Converts text between UTF-8 and Latin-1, Windows-1252 or UTF-16, and validates, counts, encodes
 * and bounds UTF-8. NUL-terminated UTF-8 is converted through UTF8DecodeChar, which trusts the
 * lead byte for the length and does not reject malformed input. Sized raw input goes through
 * DecodeNext instead, whose Decoded result tells ConvertToUTF8 to write a character, drop bytes or
 * stop for more input. MakeBoundedUTF8 applies the strictest test, WellFormedSequenceLength.
 * Nothing is remembered between calls, so a caller feeding ConvertToUTF8 in chunks must carry over
 * the bytes it reports as not consumed.
 */
#include "core/text/Utf8.h"

#include <bit>
#include <cstring>

namespace Kestrum {

namespace {

// Code points of the Windows-1252 bytes 0x80-0x9F. The five unassigned bytes stand for themselves.
constexpr UniChar Windows1252HighTable[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

bool IsContinuationByte(unsigned char byte) { return (byte & 0xC0) == 0x80; }

// Bytes of the sequence a lead byte starts, by the patterns 110xxxxx, 1110xxxx and 11110xxx;
// 0 for a byte that starts none (a continuation byte or 0xF8 and above).
std::uint32_t SequenceLengthOfLead(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    // 0xC0 and 0xC1 pass this pattern although they can only begin overlong forms; DecodeUTF8
    // rejects those later by value, while WellFormedSequenceLength excludes them by lead byte.
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

bool IsHighSurrogate(UniChar unit) { return unit >= 0xD800 && unit <= 0xDBFF; }

bool IsLowSurrogate(UniChar unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Each half carries ten bits above the base 0x10000. For 0xD83D and 0xDE00 that is 0x10000 + (0x3D
// << 10) + 0x200 = 0x1F600. The arguments must already be a high and a low surrogate, or the
// unsigned subtractions wrap.
UniChar CombineSurrogates(UniChar high, UniChar low) { return 0x10000 + ((high - 0xD800) << 10) + (low - 0xDC00); }

UniChar Windows1252ByteToChar(unsigned char byte)
{
    return (byte >= 0x80 && byte <= 0x9F) ? Windows1252HighTable[byte - 0x80] : byte;
}

// The Windows-1252 byte of a code point, or -1 when it has none.
int CharToWindows1252Byte(UniChar character)
{
    // These ranges are the same in Windows-1252 and Unicode. Code points 0x80-0x9F must go through
    // the table, where only the five unassigned ones match themselves; 0x80 itself gives -1, while
    // 0x20AC gives 0x80.
    if (character < 0x80 || (character >= 0xA0 && character <= 0xFF))
        return static_cast<int>(character);
    for (int i = 0; i < 32; ++i)
        if (Windows1252HighTable[i] == character)
            return 0x80 + i;
    return -1;
}

// Converts NUL-terminated UTF-8 into one byte per character.
template <typename ByteOfChar>
std::uint32_t ConvertUTF8ToSingleBytes(const char* text, char* buffer, std::uint32_t size, ByteOfChar byteOf)
{
    std::uint32_t characters = 0;
    for (const char* cursor = text ? text : ""; *cursor;) {
        std::uint32_t byteCount = 0;
        const UniChar character = UTF8DecodeChar(cursor, &byteCount);
        cursor += byteCount;
        // One place is kept for the terminator, and counting goes on after the buffer is full.
        // With size 4, "hello" leaves "hel" in the buffer and returns 6, the size that would hold
        // it all.
        if (characters + 1 < size)
            buffer[characters] = byteOf(character);
        ++characters;
    }
    // A size of 0 leaves the buffer untouched, so a caller can ask for the needed size first
    // without having one.
    if (size > 0)
        buffer[characters + 1 < size ? characters : size - 1] = '\0';
    return characters + 1;
}

// Incomplete means the input ends inside a character, and it comes with used = 0: a loop that did
// not stop on it would never advance.
enum class DecodeStatus { Character, Skip, Incomplete };

// One character of the input: its code point and the input bytes it spans (Skip: the bytes to drop).
struct Decoded {
    DecodeStatus status;
    UniChar character;
    std::uint32_t used;
};

// Needs at least one remaining byte. 0xE2 0x82 0xAC builds up as 0x2, 0x82, 0x20AC. A sequence cut
// off by the end of the input is Incomplete rather than dropped, since its other bytes may come
// with the next chunk.
Decoded DecodeUTF8(const unsigned char* input, std::uint32_t remaining)
{
    const unsigned char lead = input[0];
    const std::uint32_t length = SequenceLengthOfLead(lead);
    if (length == 0)
        return {DecodeStatus::Skip, 0, 1};
    if (length == 1)
        return {DecodeStatus::Character, lead, 1};
    static constexpr unsigned char leadMasks[5] = {0, 0, 0x1F, 0x0F, 0x07};
    static constexpr UniChar smallestOfLength[5] = {0, 0, 0x80, 0x800, 0x10000};
    UniChar character = lead & leadMasks[length];
    for (std::uint32_t i = 1; i < length; ++i) {
        if (i >= remaining)
            return {DecodeStatus::Incomplete, 0, 0};
        // Only the lead byte is dropped, so the byte that broke the sequence is decoded afresh:
        // 0xE2 0x41 loses 0xE2 but keeps "A".
        if (!IsContinuationByte(input[i]))
            return {DecodeStatus::Skip, 0, 1};
        character = (character << 6) | (input[i] & 0x3F);
    }
    // The shape is right here but the value may not be. 0xC0 0x80 decodes to 0, below the two-byte
    // minimum of 0x80, and 0xED 0xA0 0x80 decodes to the surrogate 0xD800; such sequences are
    // dropped whole.
    const bool malformed = character < smallestOfLength[length] || character > 0x10FFFF ||
                           IsHighSurrogate(character) || IsLowSurrogate(character);
    if (malformed)
        return {DecodeStatus::Skip, 0, length};
    return {DecodeStatus::Character, character, length};
}

UniChar ReadUTF16Unit(const unsigned char* input, bool bigEndian)
{
    // Built from single bytes, so the input needs no 16-bit alignment and the result does not
    // depend on the host's byte order.
    return bigEndian ? UniChar(input[0]) << 8 | input[1] : UniChar(input[1]) << 8 | input[0];
}

Decoded DecodeUTF16(const unsigned char* input, std::uint32_t remaining, bool bigEndian)
{
    if (remaining < 2)
        return {DecodeStatus::Incomplete, 0, 0};
    const UniChar unit = ReadUTF16Unit(input, bigEndian);
    if (IsLowSurrogate(unit))
        return {DecodeStatus::Skip, 0, 2};
    if (!IsHighSurrogate(unit))
        return {DecodeStatus::Character, unit, 2};
    // A high surrogate at the end of the input waits for its partner instead of being dropped.
    if (remaining < 4)
        return {DecodeStatus::Incomplete, 0, 0};
    const UniChar next = ReadUTF16Unit(input + 2, bigEndian);
    // Only the unpaired high surrogate is dropped; the unit after it is decoded on its own in the
    // next step.
    if (!IsLowSurrogate(next))
        return {DecodeStatus::Skip, 0, 2};
    return {DecodeStatus::Character, CombineSurrogates(unit, next), 4};
}

// Decodes one character at the input, of which at least one byte must remain. Plain UTF16 means
// the host's byte order; no byte order mark is looked for, so one in the input comes out as the
// character 0xFEFF.
Decoded DecodeNext(const unsigned char* input, std::uint32_t remaining, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::ISO8859_1:
        return {DecodeStatus::Character, input[0], 1};
    case TextEncoding::Windows1252:
        return {DecodeStatus::Character, Windows1252ByteToChar(input[0]), 1};
    case TextEncoding::UTF8:
        return DecodeUTF8(input, remaining);
    case TextEncoding::UTF16:
        return DecodeUTF16(input, remaining, std::endian::native == std::endian::big);
    case TextEncoding::UTF16LE:
        return DecodeUTF16(input, remaining, false);
    case TextEncoding::UTF16BE:
        return DecodeUTF16(input, remaining, true);
    }
    // Reached only for a value outside the enumerators. Dropping one byte at a time keeps
    // ConvertToUTF8's loop moving to its end.
    return {DecodeStatus::Skip, 0, 1};
}

// A string of the input's characters, each mapped to a code point, reserved to the input length + 8.
template <typename CharOfByte>
String SingleBytesToUTF8(const char* text, CharOfByte charOf)
{
    String result;
    if (!text)
        return result;
    const std::size_t length = std::strlen(text);
    // Just a starting size: bytes from 0x80 up take two or three bytes in UTF-8, and Append grows
    // the buffer when they exceed the spare eight.
    result.Reserve(static_cast<std::uint32_t>(length + 8));
    for (const char* cursor = text; *cursor; ++cursor)
        result.Append(charOf(static_cast<unsigned char>(*cursor)), 1);
    return result;
}

} // namespace

// Rejects values above the Unicode range, surrogates, and the noncharacters 0xFDD0-0xFDEF, 0xFFFE
// and 0xFFFF.
bool IsValidUnicodeChar(UniChar character)
{
    if (character > 0x10FFFF)
        return false;
    if (character >= 0xD800 && character <= 0xDFFF)
        return false;
    if (character >= 0xFDD0 && character <= 0xFDEF)
        return false;
    return character != 0xFFFE && character != 0xFFFF;
}

// Checks the shape only: each lead byte must be followed by its number of continuation bytes
// before the end. The code points are not computed or judged. A negative length means
// NUL-terminated; with an explicit length, zero bytes count as ordinary characters. Empty text is
// valid, a null pointer is not.
bool IsValidUTF8String(const char* text, std::int32_t length)
{
    if (!text)
        return false;
    const std::size_t end = length < 0 ? std::strlen(text) : static_cast<std::size_t>(length);
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text);
    for (std::size_t i = 0; i < end;) {
        const std::uint32_t sequenceLength = SequenceLengthOfLead(bytes[i]);
        if (sequenceLength == 0)
            return false;
        for (std::uint32_t k = 1; k < sequenceLength; ++k)
            if (i + k >= end || !IsContinuationByte(bytes[i + k]))
                return false;
        i += sequenceLength;
    }
    return true;
}

// Counts lead bytes and steps over as many bytes as each announces, without checking that they are
// continuation bytes. Stray bytes that start no sequence are not counted, and a sequence cut short
// by the NUL still counts as one.
std::uint32_t UTF8Strlen(const char* text)
{
    if (!text)
        return 0;
    std::uint32_t count = 0;
    const unsigned char* cursor = reinterpret_cast<const unsigned char*>(text);
    while (*cursor) {
        const std::uint32_t sequenceLength = SequenceLengthOfLead(*cursor);
        ++cursor;
        if (sequenceLength == 0)
            continue;
        ++count;
        for (std::uint32_t k = 1; k < sequenceLength; ++k) {
            if (!*cursor)
                return count;
            ++cursor;
        }
    }
    return count;
}

std::uint32_t UTF8BytesPerChar(UniChar character)
{
    if (character < 0x80)
        return 1;
    if (character < 0x800)
        return 2;
    if (character <= 0xFFFF)
        return 3;
    return 4;
}

// Writes one to four bytes, without a terminator, and returns how many; the output needs room for
// four unless the character is known to be shorter. 0x20AC becomes 0xE2 0x82 0xAC. Surrogates are
// encoded like any other value, so callers must filter them beforehand.
std::uint32_t UTF8EncodeChar(UniChar character, char* output)
{
    const std::uint32_t count = UTF8BytesPerChar(character);
    switch (count) {
    case 1:
        output[0] = static_cast<char>(character);
        break;
    case 2:
        output[0] = static_cast<char>(0xC0 | (character >> 6));
        output[1] = static_cast<char>(0x80 | (character & 0x3F));
        break;
    case 3:
        output[0] = static_cast<char>(0xE0 | (character >> 12));
        output[1] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        output[2] = static_cast<char>(0x80 | (character & 0x3F));
        break;
    default:
        output[0] = static_cast<char>(0xF0 | ((character >> 18) & 0x07));
        output[1] = static_cast<char>(0x80 | ((character >> 12) & 0x3F));
        output[2] = static_cast<char>(0x80 | ((character >> 6) & 0x3F));
        output[3] = static_cast<char>(0x80 | (character & 0x3F));
        break;
    }
    return count;
}

// Decodes without validating: any lead that is not a one-, two- or three-byte one is read as a
// four-byte lead. At the NUL itself it returns 0 with a byte count of 1, so loops must test for
// the end before calling.
UniChar UTF8DecodeChar(const char* text, std::uint32_t* byteCount)
{
    const unsigned char* const bytes = reinterpret_cast<const unsigned char*>(text);
    const unsigned char lead = bytes[0];
    std::uint32_t length = 4;
    UniChar character = lead & 0x07;
    if (lead < 0x80) {
        length = 1;
        character = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        character = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        character = lead & 0x0F;
    }
    std::uint32_t read = 1;
    for (; read < length && bytes[read] != 0; ++read)
        character = (character << 6) | (bytes[read] & 0x3F);
    // Bits missing from a sequence cut off by the NUL are filled with zeros. 0xE2 0x82 NUL gives
    // 0x82 << 6 = 0x2080 with a byte count of 2, which leaves the caller at the NUL and not beyond
    // it.
    character <<= 6 * (length - read);
    if (byteCount)
        *byteCount = read;
    return character;
}

std::uint32_t ConvertUTF8ToISO8859_1(const char* text, char* buffer, std::uint32_t size, char replacement)
{
    return ConvertUTF8ToSingleBytes(text, buffer, size, [replacement](UniChar character) {
        return character <= 0xFF ? static_cast<char>(character) : replacement;
    });
}

std::uint32_t ConvertUTF8ToWindows1252(const char* text, char* buffer, std::uint32_t size, char replacement)
{
    return ConvertUTF8ToSingleBytes(text, buffer, size, [replacement](UniChar character) {
        const int byte = CharToWindows1252Byte(character);
        return byte < 0 ? replacement : static_cast<char>(byte);
    });
}

std::uint32_t ConvertUTF8ToUTF16(const char* text, char16_t* buffer, std::uint32_t units)
{
    std::uint32_t needed = 0;
    std::uint32_t written = 0;
    bool full = false;
    for (const char* cursor = text ? text : ""; *cursor;) {
        std::uint32_t byteCount = 0;
        const UniChar character = UTF8DecodeChar(cursor, &byteCount);
        cursor += byteCount;
        const std::uint32_t unitCount = character > 0xFFFF ? 2 : 1;
        needed += unitCount;
        // Once a character does not fit, nothing later is written either; otherwise a short
        // character could land after a skipped pair. With 3 units, "a" followed by 0x1F600 stores
        // only "a", since 1 + 2 leaves no room for the terminator, and the function returns 4.
        full = full || written + unitCount >= units;
        if (full)
            continue;
        if (unitCount == 1) {
            buffer[written++] = static_cast<char16_t>(character);
        } else {
            const UniChar offset = character - 0x10000;
            // The mask keeps the unit within the high surrogates even for values above 0x10FFFF,
            // which UTF8DecodeChar can return.
            buffer[written++] = static_cast<char16_t>(0xD800 + ((offset >> 10) & 0x3FF));
            buffer[written++] = static_cast<char16_t>(0xDC00 + (offset & 0x3FF));
        }
    }
    if (units > 0)
        buffer[written] = u'\0';
    return needed + 1;
}

String ISO8859_1ToUTF8(const char* text)
{
    return SingleBytesToUTF8(text, [](unsigned char byte) { return UniChar(byte); });
}

String Windows1252ToUTF8(const char* text) { return SingleBytesToUTF8(text, Windows1252ByteToChar); }

String UTF16ToUTF8(const char16_t* text)
{
    String result;
    if (!text)
        return result;
    std::size_t length = 0;
    while (text[length])
        ++length;
    result.Reserve(static_cast<std::uint32_t>(length + 8));
    for (const char16_t* cursor = text; *cursor; ++cursor) {
        const UniChar unit = *cursor;
        // Looking one unit ahead stays within the text, since at worst it reads the terminating
        // zero, which is no low surrogate. Surrogates without a partner are left out of the
        // result.
        if (IsHighSurrogate(unit) && IsLowSurrogate(cursor[1])) {
            result.Append(CombineSurrogates(unit, cursor[1]), 1);
            ++cursor;
        } else if (!IsHighSurrogate(unit) && !IsLowSurrogate(unit)) {
            result.Append(unit, 1);
        }
    }
    return result;
}

// Returns the number of bytes written and adds no terminator. The consumed count includes dropped
// bytes and stops before an incomplete character or one that did not fit, so the next call can
// resume there. For the UTF-8 input 0x61 0xE2 0x82, it writes "a" and reports 1 consumed.
std::uint32_t ConvertToUTF8(const void* input, std::uint32_t inputSize, char* output, std::uint32_t outputSize,
                            TextEncoding encoding, bool foldLineEnds, std::uint32_t* consumed)
{
    const unsigned char* const bytes = static_cast<const unsigned char*>(input);
    std::uint32_t in = 0;
    std::uint32_t out = 0;
    while (in < inputSize) {
        Decoded decoded = DecodeNext(bytes + in, inputSize - in, encoding);
        if (decoded.status == DecodeStatus::Incomplete)
            break;
        if (decoded.status == DecodeStatus::Skip) {
            in += decoded.used;
            continue;
        }
        // CR LF becomes a single LF that spans both, in UTF-16 four input bytes. Because the pair
        // is consumed as one step, a full output leaves both for the next call. A CR with no LF
        // after it in this input is written unchanged.
        if (foldLineEnds && decoded.character == '\r' && in + decoded.used < inputSize) {
            const Decoded next = DecodeNext(bytes + in + decoded.used, inputSize - in - decoded.used, encoding);
            if (next.status == DecodeStatus::Character && next.character == '\n') {
                decoded.character = '\n';
                decoded.used += next.used;
            }
        }
        char encoded[4];
        const std::uint32_t length = UTF8EncodeChar(decoded.character, encoded);
        // Characters are written whole or not at all. The sum is taken in 64 bits so that it
        // cannot wrap for an output size near the 32-bit limit.
        if (std::uint64_t(out) + length > outputSize)
            break;
        std::memcpy(output + out, encoded, length);
        out += length;
        in += decoded.used;
    }
    if (consumed)
        *consumed = in;
    return out;
}

// Copies at most size - 1 bytes and always terminates when size is not 0. A null source gives the
// empty string, and memmove allows the two ranges to overlap.
void StrNCopy(char* destination, const char* source, std::uint32_t size)
{
    if (size == 0)
        return;
    const std::size_t length = source ? strnlen(source, size - 1) : 0;
    std::memmove(destination, source ? source : "", length);
    destination[length] = '\0';
}

// The size is that of the whole destination buffer, not the room left. With "abc" in 6 bytes,
// appending "xyz" has 6 - 1 - 3 = 2 bytes to use and gives "abcxy".
void StrNCat(char* destination, const char* source, std::uint32_t size)
{
    if (size == 0)
        return;
    const std::size_t used = strnlen(destination, size);
    // No terminator within the buffer means there is no end to append at, so it is left as it is.
    // Past this point used is below size, which keeps the subtraction below from wrapping.
    if (used == size)
        return;
    const std::size_t length = source ? strnlen(source, size - 1 - used) : 0;
    if (length > 0)
        std::memmove(destination + used, source, length);
    destination[used + length] = '\0';
}

namespace {

// The length of the well-formed sequence at the bytes, 0 when they do not start one. Stops at a NUL.
std::uint32_t WellFormedSequenceLength(const unsigned char* bytes)
{
    const unsigned char lead = bytes[0];
    if (lead < 0x80)
        return 1;
    std::uint32_t length = 0;
    // Limits for the second byte, narrowed for four leads: 0xE0 and 0xF0 need a higher minimum to
    // exclude overlong forms, 0xED a lower maximum to exclude surrogates, and 0xF4 a lower maximum
    // to stay within 0x10FFFF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    // A NUL is below every lower limit and is no continuation byte, so a cut-off sequence fails
    // here or in the loop before anything past the terminator is read.
    if (bytes[1] < low || bytes[1] > high)
        return 0;
    for (std::uint32_t k = 2; k < length; ++k)
        if (!IsContinuationByte(bytes[k]))
            return 0;
    return length;
}

} // namespace

// Copies well-formed sequences and puts U+FFFD in place of each byte that starts none, stopping
// before the result would exceed maxBytes. The limit applies to the output, where a bad byte grows
// to three. A null text gives the empty string.
String MakeBoundedUTF8(const char* text, const std::uint32_t maxBytes)
{
    static constexpr char Replacement[] = "\xEF\xBF\xBD";
    static constexpr std::uint32_t ReplacementBytes = 3;
    String result;
    if (!text)
        return result;
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(text);
    std::uint32_t size = 0;
    while (*bytes) {
        const std::uint32_t length = WellFormedSequenceLength(bytes);
        const std::uint32_t pieceBytes = length ? length : ReplacementBytes;
        // Stops at the first piece that does not fit, so no character is split: "ab" followed by
        // 0x20AC needs 5 bytes, and a limit of 4 gives "ab".
        if (size + pieceBytes > maxBytes)
            break;
        result.Append(length ? reinterpret_cast<const char*>(bytes) : Replacement, pieceBytes);
        size += pieceBytes;
        // After a bad byte only that byte is passed, so a valid character right behind it is still
        // found.
        bytes += length ? length : 1;
    }
    return result;
}

} // namespace Kestrum
