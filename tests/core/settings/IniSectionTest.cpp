/*
 * Checks how an IniSection stores text under keys, converts it on reading, and writes itself out
 * so that an IniFile can read the same section back. The getter tests share one pattern: the
 * destination starts at a known value, GetValue runs, and both the returned flag and what is left
 * in the destination are compared. The round-trip tests feed the text from ToString to ParseText
 * and, for values, also to Parse by way of SplitFileLines, which holds writer and reader to the
 * same quoting and escaping. Each test builds its own sections and files, so no order between
 * tests is needed.
 */
#include "core/text/HString.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/IniValueText.h"

#include "tests/core/settings/SettingsTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// A section "S" holding one key.
class OneKeySection : public IniSection {
public:
    OneKeySection(const char* key, const char* value)
        : IniSection("S")
    {
        // EXPECT_TRUE is used because the ASSERT macros return from the enclosing function and do
        // not compile in a constructor. A refused key is reported, but the test carries on with
        // the section.
        EXPECT_TRUE(SetValue(key, value));
    }
};

// One row of a getter table. When converts is false, expected is never compared, so those rows
// carry a filler there.
template <typename T>
struct GetterCase {
    const char* text;
    bool converts;
    T expected;
};

// The calls name T themselves, because a literal such as 9 for the second argument would otherwise
// make it int instead of an 8-bit type. The untouched value is what a failed read must leave
// behind: "abc" read as a number must still give 99, not the row's filler 0.
template <typename T>
void CheckGetterCases(const std::vector<GetterCase<T>>& cases, T untouched)
{
    for (const GetterCase<T>& testCase : cases) {
        IniSection section("S");
        // A failure here returns from this helper only: the remaining rows are skipped, but the
        // calling test continues.
        ASSERT_TRUE(section.SetValue("Key", testCase.text));
        T value = untouched;
        EXPECT_EQ(section.GetValue("Key", value), testCase.converts) << '"' << testCase.text << '"';
        EXPECT_EQ(value, testCase.converts ? testCase.expected : untouched) << '"' << testCase.text << '"';
        // A missing key must look the same to the caller as text that does not convert: false,
        // with the destination as it was.
        T absent = untouched;
        EXPECT_FALSE(section.GetValue("Other", absent));
        EXPECT_EQ(absent, untouched);
    }
}

TEST(IniSectionGetters, Bool)
{
    // Starting from true shows that "0" and "false" really write false, and that a failed "yes"
    // does not.
    CheckGetterCases<bool>({{"true", true, true},
                            {"TRUE", true, true},
                            {"1", true, true},
                            {"false", true, false},
                            {"False", true, false},
                            {"0", true, false},
                            {"yes", false, false},
                            {"", false, false},
                            {"10", false, false}},
                           true);
}

TEST(IniSectionGetters, Int32)
{
    // Reading stops at the first character that cannot continue the number, so "12.7" gives 12.
    // 2147483648 is one above the largest 32-bit signed value and is refused, neither wrapped nor
    // clamped.
    CheckGetterCases<std::int32_t>({{"12", true, 12},
                                    {"-5", true, -5},
                                    {"  7", true, 7},
                                    {"12ab", true, 12},
                                    {"12.7", true, 12},
                                    {"2147483648", false, 0},
                                    {"abc", false, 0},
                                    {"", false, 0}},
                                   99);
}

TEST(IniSectionGetters, UnsignedTypes)
{
    // A minus sign is accepted and wraps: -1 becomes 2^32 - 1 = 4294967295. In the narrower types,
    // 256 and 65536 must fail instead of being cut down to 0.
    CheckGetterCases<std::uint32_t>({{"7", true, 7u}, {"-1", true, 4294967295u}, {"x", false, 0u}}, 99u);
    CheckGetterCases<std::uint8_t>({{"255", true, 255}, {"256", false, 0}, {"x", false, 0}}, 9);
    CheckGetterCases<std::uint16_t>({{"65535", true, 65535}, {"65536", false, 0}}, 9);
}

TEST(IniSectionGetters, FloatingPoint)
{
    // The expected numbers have exact binary forms, so comparing them with plain equality is
    // sound. The "m" after -0.25 is ignored, but "m" alone holds no digits and fails.
    CheckGetterCases<float>({{"1.5", true, 1.5f}, {"2.5e1", true, 25.0f}, {"-0.25m", true, -0.25f}, {"m", false, 0.0f}}, 9.0f);
    CheckGetterCases<double>({{"0.125", true, 0.125}, {"", false, 0.0}}, 9.0);
}

TEST(IniSectionGetters, TextAndName)
{
    const OneKeySection section("Key", "Some Value");
    String text;
    EXPECT_TRUE(section.GetValue("Key", text));
    EXPECT_STREQ(text.CStr(), "Some Value");
    HString name;
    EXPECT_TRUE(section.GetValue("Key", name));
    EXPECT_EQ(name, HString("Some Value"));
    EXPECT_FALSE(section.GetValue("key", text)) << "keys are case-sensitive";
}

TEST(IniSectionGetters, VectorsReadNumbersSeparatedByBlanks)
{
    // Leading, doubled, tab and trailing blanks are all mixed in. The smaller vectors take the
    // first numbers and still succeed with more text left over, so v2 ends as 1.5 and -2.
    const OneKeySection section("Key", " 1.5  -2\t3e1 4 ");
    Vector2D v2;
    Vector3D v3;
    Vector4D v4;
    EXPECT_TRUE(section.GetValue("Key", v2));
    EXPECT_TRUE(section.GetValue("Key", v3));
    EXPECT_TRUE(section.GetValue("Key", v4));
    EXPECT_FLOAT_EQ(v2.y, -2.0f);
    EXPECT_FLOAT_EQ(v3.z, 30.0f);
    EXPECT_FLOAT_EQ(v4.x, 1.5f);
    EXPECT_FLOAT_EQ(v4.w, 4.0f);
}

// As sscanf reading straight into the components: the numbers before the conversion stopped are kept.
TEST(IniSectionGetters, ShortVectorFailsAndKeepsTheComponentsRead)
{
    const OneKeySection section("Key", "1 2 x");
    // Three distinct starting values show which components were written: 1 and 2 replace x and y,
    // then the letter stops the reading and z keeps 9. FromString behaves differently, leaving the
    // whole vector alone when numbers are missing.
    Vector3D value(7.0f, 8.0f, 9.0f);
    EXPECT_FALSE(section.GetValue("Key", value));
    EXPECT_FLOAT_EQ(value.x, 1.0f);
    EXPECT_FLOAT_EQ(value.y, 2.0f);
    EXPECT_FLOAT_EQ(value.z, 9.0f);
    Vector4D four(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_FALSE(OneKeySection("Key", "x").GetValue("Key", four));
    EXPECT_FLOAT_EQ(four.x, 1.0f);
}

TEST(IniSectionGetters, ListsOfTextsAndNumbers)
{
    // A comma inside parentheses does not split, and the blank piece between the last two commas
    // is dropped. That leaves "a", "(b, c)" and "d".
    const OneKeySection section("Key", "a, (b, c), , d");
    Vector<String, MemoryBudgets::Game> pieces;
    ASSERT_TRUE(section.GetValue("Key", pieces));
    ASSERT_EQ(pieces.GetSize(), 3u);
    EXPECT_STREQ(pieces[1].CStr(), "(b, c)");

    IniSection numbers("S");
    ASSERT_TRUE(numbers.SetValue("Good", "1, 2.5 ,-3"));
    ASSERT_TRUE(numbers.SetValue("Bad", "1, x, 3"));
    ASSERT_TRUE(numbers.SetValue("Unbalanced", "1, (2"));
    // The good list is read first so that this vector already holds three numbers when the two
    // failing reads receive it. One piece that is not a number, or one parenthesis left open,
    // fails the whole list.
    Vector<float, MemoryBudgets::Game> values;
    ASSERT_TRUE(numbers.GetValue("Good", values));
    ASSERT_EQ(values.GetSize(), 3u);
    EXPECT_FLOAT_EQ(values[2], -3.0f);
    EXPECT_FALSE(numbers.GetValue("Bad", values));
    EXPECT_FALSE(numbers.GetValue("Unbalanced", values));
    EXPECT_EQ(values.GetSize(), 3u) << "a failed list leaves the destination untouched";
}

TEST(IniSection, SetValueRefusesKeysThatCannotBeReadBack)
{
    IniSection section("S");
    // A line of the form key=value could not return these keys unchanged: the first '=' ends the
    // key, a line end breaks the line, and blanks at the edges are not kept. Refusing them in
    // SetValue keeps ToString reversible.
    for (const char* const key : {"", " lead", "trail ", "a=b", "line\nfeed", "cr\r"})
        EXPECT_FALSE(section.SetValue(key, "v")) << '"' << key << '"';
    EXPECT_EQ(section.GetKeyCount(), 0u);
    EXPECT_TRUE(section.SetValue("k", "1"));
    // Setting an existing key again succeeds and replaces its value.
    EXPECT_TRUE(section.SetValue("k", "2"));
    String value;
    section.GetValue("k", value);
    EXPECT_STREQ(value.CStr(), "2");
}

TEST(IniSection, ToStringWritesHeaderAndKeyLines)
{
    IniSection section("Display");
    section.SetValue("Width", "1920");
    // The header ends in a bare line feed while key lines end in a carriage return and line feed.
    // The comparison is exact, so changing either ending breaks this test.
    EXPECT_STREQ(section.ToString().CStr(), "[Display]\nWidth=1920\r\n");

    // The section with this name is written without a header, since keys that stand before any
    // header are read into it.
    IniSection implicit("DefaultSection");
    implicit.SetValue("a", "b");
    EXPECT_STREQ(implicit.ToString().CStr(), "a=b\r\n");
}

// Values that need quoting or escaping to read back the same.
const std::vector<std::string>& GetAwkwardValues()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Several entries put a lone C3, the lead byte of a two-byte UTF-8 character, before a
    // backslash, a quote, a blank or the end, where code that takes bytes in pairs could swallow
    // the next one.
    static const std::vector<std::string> values = {
        "",
        "plain",
        "  leading blanks",
        "trailing blanks  ",
        "\ttabs\t",
        "a=b=c",
        "x;y ; z",
        "#hash",
        "# spaced hash ",
        "\"quoted\"",
        "\"",
        "\"\"",
        "say \"hi\"",
        "  \"both\"  ",
        "back\\slash",
        "ends in backslash\\",
        "\\n is not a line feed",
        "\\0 is not the end",
        "line\nfeed",
        "carriage\rreturn",
        "crlf\r\n",
        "\n",
        "[not a header]",
        "na\xC3\xAFve \xC3\xBCmlaut \xE6\x97\xA5\xE6\x9C\xAC",
        "\xC3\\",
        "\xC3\"x",
        "ends in C3 \xC3",
        " \xC3 ",
        "\f",
    };
    return values;
}

TEST(IniSection, ToStringReadsBackTheSameValues)
{
    for (const std::string& written : GetAwkwardValues()) {
        IniSection section("S");
        ASSERT_TRUE(section.SetValue("Key", written.c_str()));
        const String text = section.ToString();

        // Through ParseText (lines split at line feeds) and through lines as a disk file reads them.
        IniFile fromText;
        ASSERT_TRUE(fromText.ParseText(text, "", false)) << text.CStr();
        IniFile fromLines;
        // These lines also break at a carriage return, which ParseText does not treat as a line
        // end. A carriage return written raw inside a value could thus pass the first route and
        // still be cut here.
        ASSERT_FALSE(fromLines.Parse(SettingsTest::SplitFileLines(text.CStr()), false, false, FilePath()).failed);
        for (const IniFile* const file : {&fromText, &fromLines}) {
            String read;
            ASSERT_NE(file->GetSection("S"), nullptr) << text.CStr();
            EXPECT_TRUE(file->GetSection("S")->GetValue("Key", read)) << text.CStr();
            // The string is built from pointer and size, so a wrong length shows up even when the
            // characters up to the first zero byte agree.
            EXPECT_EQ(std::string(read.CStr(), read.GetSize()), written) << "written as " << text.CStr();
        }
    }
}

TEST(IniSection, ToStringReadsBackAwkwardKeysAndSectionNames)
{
    for (const char* const key : {"#key", "[key", "key]", "k;y", "a\"b", "\xC3\xA9t\xC3\xA9"}) {
        // The name has blanks at both ends and a bracket inside, so neither trimming it nor ending
        // it at the first ']' would find the section again.
        IniSection section(" Odd ] Name ");
        ASSERT_TRUE(section.SetValue(key, "v"));
        IniFile file;
        ASSERT_TRUE(file.ParseText(section.ToString(), "", false));
        const IniSection* const read = file.GetSection(" Odd ] Name ");
        ASSERT_NE(read, nullptr);
        EXPECT_TRUE(read->HasKey(key)) << key;
    }
}

TEST(IniValueText, DecodeNeverReadsPastC3AtTheEnd)
{
    // A C3 byte at the end with the text cut right after it: the decoder must stop at the size.
    const char bytes[] = {'a', '\\', 'n', '\xC3', 'X'};
    // Only four of the five bytes are taken, leaving the X just beyond the text. The letter, the
    // two-character escape and C3 decode to three bytes.
    const String text(bytes, 4);
    const String decoded = DecodeIniValue(text);
    ASSERT_EQ(decoded.GetSize(), 3u);
    EXPECT_EQ(std::string(decoded.CStr(), 3), std::string("a\n\xC3"));
}

} // namespace
} // namespace Kestrum
