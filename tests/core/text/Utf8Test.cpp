/*
 * Checks the UTF-8 layer from single characters up to whole buffers: validation, encoding and
 * decoding, conversion to and from single-byte encodings and UTF-16, a stream converter, and
 * bounded C string copies. The buffer converters return the size the full result needs, terminator
 * included, even when the buffer is too small. The stream converter instead returns the bytes
 * written and reports the input consumed, and adds no terminator. Many tests fill the buffer with
 * 'X' first, so that a write beyond the allowed size shows up.
 */
#include "core/text/Utf8.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

using Kestrum::String;
using Kestrum::TextEncoding;
using Kestrum::UniChar;

namespace {

TEST(Utf8Char, ValidUnicodeChars)
{
    struct Case {
        UniChar character;
        bool valid;
    };
    // The cases sit on both sides of each limit: the surrogates 0xD800 to 0xDFFF, the
    // noncharacters 0xFDD0 to 0xFDEF, the pair 0xFFFE and 0xFFFF, and the end of Unicode at
    // 0x10FFFF.
    const Case cases[] = {
        {0, true},         {0x41, true},       {0xD7FF, true},   {0xD800, false},   {0xDBFF, false},
        {0xDC00, false},   {0xDFFF, false},    {0xE000, true},   {0xFDCF, true},    {0xFDD0, false},
        {0xFDEF, false},   {0xFDF0, true},     {0xFFFD, true},   {0xFFFE, false},   {0xFFFF, false},
        {0x10000, true},   {0x10FFFF, true},   {0x110000, false}, {0xFFFFFFFF, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kestrum::IsValidUnicodeChar(c.character), c.valid) << std::hex << c.character;
}

TEST(Utf8Char, EncodeDecodeRoundTrip)
{
    struct Case {
        UniChar character;
        const char* bytes;
    };
    // The values lie at the edges where the length grows: 0x7F to 0x80, 0x7FF to 0x800 and 0xFFFF
    // to 0x10000. For 0xE9 the upper bits 00011 go into 0xC3 and the lower six, 101001, into 0xA9.
    // 0xFFFF is encoded although IsValidUnicodeChar refuses it, so callers that care have to check
    // first.
    const Case cases[] = {
        {0x41, "A"},
        {0x7F, "\x7F"},
        {0x80, "\xC2\x80"},
        {0xE9, "\xC3\xA9"},
        {0x7FF, "\xDF\xBF"},
        {0x800, "\xE0\xA0\x80"},
        {0x20AC, "\xE2\x82\xAC"},
        {0xFFFF, "\xEF\xBF\xBF"},
        {0x10000, "\xF0\x90\x80\x80"},
        {0x1F600, "\xF0\x9F\x98\x80"},
        {0x10FFFF, "\xF4\x8F\xBF\xBF"},
    };
    for (const Case& c : cases) {
        const std::uint32_t length = static_cast<std::uint32_t>(std::strlen(c.bytes));
        // The zero fill supplies the terminator that EXPECT_STREQ needs; the encoder is only asked
        // for the bytes of the character.
        char encoded[8] = {};
        EXPECT_EQ(Kestrum::UTF8BytesPerChar(c.character), length) << std::hex << c.character;
        EXPECT_EQ(Kestrum::UTF8EncodeChar(c.character, encoded), length) << std::hex << c.character;
        EXPECT_STREQ(encoded, c.bytes) << std::hex << c.character;
        std::uint32_t byteCount = 0;
        EXPECT_EQ(Kestrum::UTF8DecodeChar(c.bytes, &byteCount), c.character);
        EXPECT_EQ(byteCount, length) << std::hex << c.character;
    }
    // The byte count is optional.
    EXPECT_EQ(Kestrum::UTF8DecodeChar("\xC3\xA9"), 0xE9u);
}

TEST(Utf8Char, DecodeWithoutValidationStopsAtTheTerminator)
{
    struct Case {
        const char* bytes;
        UniChar character;
        std::uint32_t byteCount;
    };
    // The decoder trusts its input and just masks and shifts. For "\xC3(" the lead gives 3 and '('
    // gives 0x28, together 0xE8. For "\xE2\x82" the two bytes give 0x2000 and 0x80, and the
    // missing third adds nothing. The count covers the bytes before the terminator, except that
    // empty text reports 1.
    const Case cases[] = {
        {"\x80\x81\x82\x83", (0x01u << 12) | (0x02u << 6) | 0x03u, 4},  // a continuation byte reads as a four-byte lead
        {"\xF8\x80\x80\x81", 0x01u, 4},
        {"\xC3(", (0x03u << 6) | 0x28u, 2},                           // the next byte is taken unchecked
        {"\xC3", 0xC0u, 1},                                           // missing bits are zero
        {"\xE2\x82", 0x2080u, 2},
        {"\xF0", 0u, 1},
        {"", 0u, 1},
    };
    for (const Case& c : cases) {
        std::uint32_t byteCount = 0;
        EXPECT_EQ(Kestrum::UTF8DecodeChar(c.bytes, &byteCount), c.character) << c.bytes;
        EXPECT_EQ(byteCount, c.byteCount) << c.bytes;
    }
}

TEST(Utf8Text, Validation)
{
    struct Case {
        const char* text;
        std::int32_t length;
        bool valid;
    };
    // A length of -1 means up to the terminator. An explicit length counts bytes and may run
    // across a zero byte, as in "ab\0cd". Literals such as "\xC3" "A" are split because a hex
    // escape would otherwise swallow the following letter as another digit.
    const Case cases[] = {
        {"", -1, true},
        {"plain", -1, true},
        {"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", -1, true},
        {"\xC0\x80", -1, true},  // overlong forms are not checked
        {"\xC3", -1, false},
        {"\xC3" "A", -1, false},
        {"\xE2\x82", -1, false},
        {"\x80", -1, false},
        {"a\xBF", -1, false},
        {"\xF8\x80\x80\x80\x80", -1, false},
        {"\xFF", -1, false},
        {"\xC3\xA9", 1, false},  // the sequence must fit in the length
        {"\xC3\xA9", 2, true},
        {"ab\0cd", 5, true},
        {"\xC3\xA9", 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kestrum::IsValidUTF8String(c.text, c.length), c.valid) << c.text << " / " << c.length;
    // Null is not valid text, whereas UTF8Strlen counts it as empty.
    EXPECT_FALSE(Kestrum::IsValidUTF8String(nullptr));
}

TEST(Utf8Text, Strlen)
{
    struct Case {
        const char* text;
        std::uint32_t characters;
    };
    // The count goes by lead bytes without checking what follows them, so the result is a true
    // character count just for well-formed text.
    const Case cases[] = {
        {"", 0},
        {"abc", 3},
        {"\xC3\xA9" "a", 2},
        {"\xE2\x82\xAC\xF0\x9F\x98\x80", 2},
        {"\x80\xBF" "a", 1},   // stray continuation bytes count nothing
        {"\xF8\xFF" "a", 1},   // nor do bytes that start no sequence
        {"\xC3", 1},           // a lead byte counts even when the terminator cuts its sequence
        {"a\xF0\x9F", 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Kestrum::UTF8Strlen(c.text), c.characters) << c.text;
    EXPECT_EQ(Kestrum::UTF8Strlen(nullptr), 0u);
}

// ---------------------------------------------------------------------------------------------------
// Buffer converters

TEST(Utf8Convert, ToISO8859_1)
{
    char buffer[16];
    // Three characters and the terminator make 4, although the input has six bytes. The euro sign
    // has no place in ISO 8859-1 and becomes the given substitute.
    EXPECT_EQ(Kestrum::ConvertUTF8ToISO8859_1("\xC3\xA9\xE2\x82\xAC" "a", buffer, sizeof(buffer), '?'), 4u);
    EXPECT_STREQ(buffer, "\xE9?a");
    // U+00FF is the last character that fits into one byte; U+0100 is the first that needs the
    // substitute.
    EXPECT_EQ(Kestrum::ConvertUTF8ToISO8859_1("\xC3\xBF\xC4\x80", buffer, sizeof(buffer), '#'), 3u);
    EXPECT_STREQ(buffer, "\xFF#");
    // Empty text still needs one byte, for the terminator.
    EXPECT_EQ(Kestrum::ConvertUTF8ToISO8859_1("", buffer, sizeof(buffer), '?'), 1u);
    EXPECT_STREQ(buffer, "");
}

TEST(Utf8Convert, ToWindows1252)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    // Windows-1252 differs from ISO 8859-1 in the bytes 0x80 to 0x9F. U+0080 cannot map to byte
    // 0x80, which belongs to the euro sign, so it is replaced, while U+0081 keeps its value
    // because that byte is unassigned.
    const Case cases[] = {
        {"\xE2\x82\xAC\xE2\x80\x9A\xE2\x80\xA6", "\x80\x82\x85"},  // € ‚ …
        {"\xC5\xB8\xC5\xBE", "\x9F\x9E"},                         // Ÿ ž
        {"\xC2\x81\xC2\x8D\xC2\x8F\xC2\x90\xC2\x9D", "\x81\x8D\x8F\x90\x9D"},  // the unassigned bytes
        {"\xC2\x80\xC2\x9F", "??"},                              // C1 controls that have another byte
        {"a\xC3\xA9\xC2\xA0", "a\xE9\xA0"},
        {"\xC4\x80\xE2\x84\xA2", "?\x99"},                         // Ā has none; ™ is 0x99
    };
    char buffer[16];
    for (const Case& c : cases) {
        const std::uint32_t needed = Kestrum::ConvertUTF8ToWindows1252(c.text, buffer, sizeof(buffer), '?');
        EXPECT_STREQ(buffer, c.expected) << c.text;
        // The need counts output bytes plus the terminator, not input bytes.
        EXPECT_EQ(needed, std::strlen(c.expected) + 1) << c.text;
    }
}

TEST(Utf8Convert, SmallBuffersTruncateAndReportTheNeed)
{
    const char* const text = "\xC3\xA9t\xC3\xA9!";  // four characters
    // Size 0 may not write even a terminator, size 1 has room for just that, and size 5 is the
    // first that holds the whole result.
    for (std::uint32_t size : {0u, 1u, 2u, 4u, 5u}) {
        char buffer[8];
        std::memset(buffer, 'X', sizeof(buffer));
        EXPECT_EQ(Kestrum::ConvertUTF8ToISO8859_1(text, buffer, size, '?'), 5u) << size;
        if (size == 0) {
            EXPECT_EQ(buffer[0], 'X');
            continue;
        }
        // One byte of the size goes to the terminator: size 4 leaves room for three characters,
        // "\xE9t\xE9".
        const std::string expected = std::string("\xE9t\xE9!").substr(0, size - 1);
        EXPECT_STREQ(buffer, expected.c_str()) << size;
        // The byte just past the given size must still hold the fill. The largest size, 5, keeps
        // this index inside the buffer.
        EXPECT_EQ(buffer[size], 'X') << size;
    }
}

TEST(Utf8Convert, ToUTF16KeepsPairsWhole)
{
    const char* const text = "a\xF0\x9F\x98\x80" "b";
    char16_t buffer[8];
    // Sizes are in UTF-16 units: one for 'a', two for the pair, one for 'b' and one for the
    // terminator make 5.
    EXPECT_EQ(Kestrum::ConvertUTF8ToUTF16(text, buffer, 8), 5u);
    // U+1F600 less 0x10000 is 0xF600. Its upper ten bits, 0x3D, give 0xD83D and its lower ten,
    // 0x200, give 0xDE00.
    EXPECT_EQ(std::u16string(buffer), std::u16string(u"a\xD83D\xDE00" "b"));

    // Room for two units: the pair does not fit and nothing after it is written.
    std::fill(std::begin(buffer), std::end(buffer), u'X');
    EXPECT_EQ(Kestrum::ConvertUTF8ToUTF16(text, buffer, 3), 5u);
    EXPECT_EQ(std::u16string(buffer), std::u16string(u"a"));
    // The terminator sits at index 1, right after 'a', so index 2 stays untouched even though it
    // lies within the size.
    EXPECT_EQ(buffer[2], u'X');

    // A size of 0 can be used to ask for the need before allocating.
    EXPECT_EQ(Kestrum::ConvertUTF8ToUTF16(text, buffer, 0), 5u);
    EXPECT_EQ(Kestrum::ConvertUTF8ToUTF16("\xE2\x82\xAC", buffer, 8), 2u);
    EXPECT_EQ(buffer[0], u'\x20AC');
}

// ---------------------------------------------------------------------------------------------------
// Conversions to String

TEST(Utf8Convert, SingleByteTextsToUTF8)
{
    // Each ISO 8859-1 byte is its own code point, so 0x80 becomes U+0080, encoded as C2 80.
    EXPECT_STREQ(Kestrum::ISO8859_1ToUTF8("\xE9" "A\x80\xFF").CStr(), "\xC3\xA9" "A\xC2\x80\xC3\xBF");
    // The same byte 0x80 is the euro sign here, three bytes in UTF-8. The unassigned 0x81 passes
    // through as U+0081, matching the opposite direction tested above.
    EXPECT_STREQ(Kestrum::Windows1252ToUTF8("\x80\x81\x9F\xE9" "A").CStr(),
                 "\xE2\x82\xAC\xC2\x81\xC5\xB8\xC3\xA9" "A");
    EXPECT_STREQ(Kestrum::ISO8859_1ToUTF8(nullptr).CStr(), "");

    // Reserved to the input length + 8.
    const String converted = Kestrum::ISO8859_1ToUTF8("twenty ascii bytes..");
    EXPECT_EQ(converted.GetSize(), 20u);
    EXPECT_EQ(converted.GetCapacity(), 28u);
}

TEST(Utf8Convert, UTF16ToUTF8)
{
    struct Case {
        std::u16string text;
        const char* expected;
    };
    // A surrogate without its partner is dropped by itself and the text after it goes on: in the
    // fourth case 'x' survives between a lone high and a lone low surrogate.
    const Case cases[] = {
        {u"plain", "plain"},
        {u"a\xD83D\xDE00" "b", "a\xF0\x9F\x98\x80" "b"},
        {u"\x20AC\x00E9", "\xE2\x82\xAC\xC3\xA9"},
        {u"\xD800x\xDC00y", "xy"},  // unpaired surrogates are dropped
        {u"z\xD83D", "z"},          // a high surrogate at the end pairs with nothing
        {u"", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(Kestrum::UTF16ToUTF8(c.text.c_str()).CStr(), c.expected) << c.expected;
    EXPECT_STREQ(Kestrum::UTF16ToUTF8(nullptr).CStr(), "");
}

// ---------------------------------------------------------------------------------------------------
// Stream conversion

struct StreamCase {
    // Becomes part of the generated test's name, so it has to be unique and made of letters,
    // digits or underscores.
    const char* name;
    // Held as std::string so that UTF-16 input can contain zero bytes; its size is passed on as
    // the input length.
    std::string input;
    TextEncoding encoding;
    bool fold;
    // Must not exceed the 64 bytes of the output array in the test body.
    std::uint32_t outputSize;
    std::string expected;
    // Input bytes used up, including those skipped as malformed. A sequence cut off by the end of
    // the input is not counted.
    std::uint32_t consumed;
};

class Utf8Stream : public testing::TestWithParam<StreamCase> {};

TEST_P(Utf8Stream, ConvertsSkipsAndStops)
{
    // Runs once per StreamCase. The output is checked by its length, since no terminator is
    // expected.
    const StreamCase& c = GetParam();
    char output[64];
    std::memset(output, 'X', sizeof(output));
    // Starts at a value that no case expects, so a count that is never stored fails the check.
    std::uint32_t consumed = 0xDEAD;
    const std::uint32_t written = Kestrum::ConvertToUTF8(c.input.data(), static_cast<std::uint32_t>(c.input.size()),
                                                         output, c.outputSize, c.encoding, c.fold, &consumed);
    EXPECT_EQ(std::string(output, written), c.expected);
    EXPECT_EQ(consumed, c.consumed);
    // The longest expected result is far shorter than the array, so this index stays in range. It
    // also catches a terminator being added.
    EXPECT_EQ(output[written], 'X') << "wrote past the result";
}

using std::string_literals::operator""s;

// Malformed input inside the text is skipped and consumed, but an incomplete end is left for the
// next call: "a\xE2\x82" consumes 1 byte of 3. Output stops before a character that does not fit
// whole, so 'a' and a two-byte character need size 3. Folding joins a carriage return just with a
// line feed directly after it: "\r\r\n" becomes "\r\n". Overlong forms are dropped here although
// IsValidUTF8String accepts them. The s suffix keeps zero bytes in the literals, and the native
// UTF-16 case expects a little-endian machine.
INSTANTIATE_TEST_SUITE_P(
    Utf8Convert, Utf8Stream,
    testing::Values(
        StreamCase{"Latin1", "\xE9" "a", TextEncoding::ISO8859_1, false, 64, "\xC3\xA9" "a", 2},
        StreamCase{"Windows1252", "\x80\x9F", TextEncoding::Windows1252, false, 64, "\xE2\x82\xAC\xC5\xB8", 2},
        StreamCase{"Utf8", "a\xC3\xA9\xF0\x9F\x98\x80", TextEncoding::UTF8, false, 64, "a\xC3\xA9\xF0\x9F\x98\x80", 7},
        StreamCase{"Utf8StrayContinuation", "\x80" "a", TextEncoding::UTF8, false, 64, "a", 2},
        StreamCase{"Utf8BrokenSequence", "\xC3(", TextEncoding::UTF8, false, 64, "(", 2},
        StreamCase{"Utf8Overlong", "\xC0\x80z", TextEncoding::UTF8, false, 64, "z", 3},
        StreamCase{"Utf8Surrogate", "\xED\xA0\x80z", TextEncoding::UTF8, false, 64, "z", 4},
        StreamCase{"Utf8IncompleteAtEnd", "a\xE2\x82", TextEncoding::UTF8, false, 64, "a", 1},
        StreamCase{"Utf16LE", "a\0\x3D\xD8\x00\xDE"s, TextEncoding::UTF16LE, false, 64, "a\xF0\x9F\x98\x80", 6},
        StreamCase{"Utf16BE", "\0a\x20\xAC"s, TextEncoding::UTF16BE, false, 64, "a\xE2\x82\xAC", 4},
        StreamCase{"Utf16Native", "b\0"s, TextEncoding::UTF16, false, 64, "b", 2},
        StreamCase{"Utf16LoneLowSurrogate", "\x00\xDC" "b\0"s, TextEncoding::UTF16LE, false, 64, "b", 4},
        StreamCase{"Utf16HighThenOther", "\x3D\xD8" "c\0"s, TextEncoding::UTF16LE, false, 64, "c", 4},
        StreamCase{"Utf16HighAtEnd", "c\0\x3D\xD8"s, TextEncoding::UTF16LE, false, 64, "c", 2},
        StreamCase{"Utf16OddByte", "c\0d"s, TextEncoding::UTF16LE, false, 64, "c", 2},
        StreamCase{"FoldCrLf", "a\r\nb\rc\n", TextEncoding::ISO8859_1, true, 64, "a\nb\rc\n", 7},
        StreamCase{"KeepCrLf", "a\r\nb", TextEncoding::ISO8859_1, false, 64, "a\r\nb", 4},
        StreamCase{"FoldCrCrLf", "\r\r\n", TextEncoding::UTF8, true, 64, "\r\n", 3},
        StreamCase{"FoldUtf16", "\r\0\n\0"s, TextEncoding::UTF16LE, true, 64, "\n", 4},
        StreamCase{"OutputFullBeforeCharacter", "a\xE9", TextEncoding::ISO8859_1, false, 2, "a", 1},
        StreamCase{"OutputExactlyFull", "a\xE9", TextEncoding::ISO8859_1, false, 3, "a\xC3\xA9", 2},
        StreamCase{"NoOutput", "a", TextEncoding::UTF8, false, 0, "", 0},
        StreamCase{"NoInput", "", TextEncoding::UTF16LE, false, 64, "", 0}),
    [](const testing::TestParamInfo<StreamCase>& info) { return info.param.name; });

// ---------------------------------------------------------------------------------------------------
// Bounded C text

TEST(Utf8CText, StrNCopyAndStrNCat)
{
    char buffer[8];
    std::memset(buffer, 'X', sizeof(buffer));
    Kestrum::StrNCopy(buffer, "abcdefghij", 0);
    EXPECT_EQ(buffer[0], 'X');
    // The size covers the terminator: 5 leaves room for "abcd", and index 5 is the first byte
    // outside.
    Kestrum::StrNCopy(buffer, "abcdefghij", 5);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(buffer[5], 'X');
    Kestrum::StrNCopy(buffer, "ab", 8);
    EXPECT_STREQ(buffer, "ab");
    // A null source acts as empty text and still terminates the buffer.
    Kestrum::StrNCopy(buffer, nullptr, 8);
    EXPECT_STREQ(buffer, "");

    Kestrum::StrNCopy(buffer, "ab", 8);
    Kestrum::StrNCat(buffer, "cd", 8);
    EXPECT_STREQ(buffer, "abcd");
    // The size is that of the whole buffer, unlike the count of the standard strncat. With four
    // characters present, three more and the terminator fill the 8 bytes.
    Kestrum::StrNCat(buffer, "efghij", 8);
    EXPECT_STREQ(buffer, "abcdefg");
    // A full buffer stays as it is, with its terminator in place.
    Kestrum::StrNCat(buffer, "z", 8);
    EXPECT_STREQ(buffer, "abcdefg");
    Kestrum::StrNCat(buffer, "z", 0);
    EXPECT_STREQ(buffer, "abcdefg");
    Kestrum::StrNCat(buffer, "z", 4);  // no terminator within the size: nothing is touched
    EXPECT_STREQ(buffer, "abcdefg");
}

} // namespace
