/*
 * Pins down the ini text rules: how lines become sections, keys and values, which texts fail and
 * at which line, and how parsed files are numbered, merged, cleared and copied. Most of the rules
 * stand in one table, whose cases run through Parse with prepared lines and again through
 * ParseText with the whole text, so the two entry points have to agree. Includes are off in the
 * table, so no file is opened. The later tests parse several times into one IniFile, because a
 * parse adds to what the object already holds.
 */
#include "core/settings/IniFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum {
namespace {

// A value to look up after parsing. In a list of absent keys the value is not looked at, so those
// entries leave it empty.
struct ExpectedValue {
    const char* section;
    std::string key;
    std::string value;
};

struct IniTextCase {
    const char* name;
    std::string text;
    bool allowDuplicates;
    // In failing cases these are the values read before the failing line, which the file keeps.
    std::vector<ExpectedValue> values;
    // Keys that must not exist, as section and key.
    std::vector<ExpectedValue> absent;
    // Empty when the parse succeeds.
    std::string failure;
    // The line counts from 1, and -1 stands for a parse that succeeded.
    int failureLine;
};

// The pieces ParseText parses: the text split at every line feed, the piece after the last one included.
IniLines SplitAtLineFeeds(const std::string& text)
{
    IniLines lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = text.find('\n', start);
        // A text ending in a line feed yields one empty piece more: "k=v\n" gives "k=v" and "".
        // Taking the rest when no line feed is left covers a last line without one, and an empty
        // text gives a single empty piece.
        lines.PushBack(String(text.substr(start, end == std::string::npos ? std::string::npos : end - start).c_str()));
        if (end == std::string::npos)
            return lines;
        start = end + 1;
    }
}

const std::vector<IniTextCase>& GetTextCases()
{
    static const std::vector<IniTextCase> cases = {
        {"KeyBeforeHeaderGoesToDefaultSection", "a=1\n[S]\nb=2", false,
         {{"DefaultSection", "a", "1"}, {"S", "b", "2"}}, {{"S", "a", ""}}, "", -1},
        {"DefaultSectionHeaderIsIllegal", "[DefaultSection]\na=1", false, {}, {}, "Illegally Named Section: [DefaultSection]", 1},
        {"DefaultSectionHeaderInOtherCaseIsIllegal", "x=1\n[defaultSECTION]", false, {{"DefaultSection", "x", "1"}}, {},
         "Illegally Named Section: [DefaultSection]", 2},
        {"SplitAtFirstEquals", "[S]\na=b=c", false, {{"S", "a", "b=c"}}, {}, "", -1},
        {"KeyAndValueTrimmed", "[S]\n \t key \t = \t value \r", false, {{"S", "key", "value"}}, {}, "", -1},
        {"HeaderKeepsBlanks", "[ A b ]\nk=v", false, {{" A b ", "k", "v"}}, {{"A b", "k", ""}}, "", -1},
        {"HeadersDifferingInCaseAreTwoSections", "[A]\nk=1\n[a]\nk=2", false, {{"A", "k", "1"}, {"a", "k", "2"}}, {}, "", -1},
        {"HeaderNameRunsToLastBracket", "[a]b]junk\nk=v", false, {{"a]b", "k", "v"}}, {}, "", -1},
        {"HeaderWithoutBracketTakesRestOfLine", "[abc\nk=v", false, {{"abc", "k", "v"}}, {}, "", -1},
        {"HeaderEndingInCarriageReturn", "[S]\r\nk=v\r", false, {{"S", "k", "v"}}, {}, "", -1},
        {"TwoQuotesGiveEmptyValue", "[S]\nk=\"\"", false, {{"S", "k", ""}}, {}, "", -1},
        {"LoneQuoteIsKept", "[S]\nk=\"", false, {{"S", "k", "\""}}, {}, "", -1},
        {"QuotesKeepBlanks", "[S]\nk=\"  v  \"", false, {{"S", "k", "  v  "}}, {}, "", -1},
        {"QuoteOnOneEndOnlyIsKept", "[S]\nk=\"abc", false, {{"S", "k", "\"abc"}}, {}, "", -1},
        {"EscapedQuoteInsideQuotes", "[S]\nk=\"say \\\"hi\\\"\"", false, {{"S", "k", "say \"hi\""}}, {}, "", -1},
        {"UnknownEscapeDropsBoth", "[S]\nk=a\\qb", false, {{"S", "k", "ab"}}, {}, "", -1},
        {"KnownEscapes", "[S]\nk=a\\\\b\\nc\\td\\re", false, {{"S", "k", "a\\b\nc\td\re"}}, {}, "", -1},
        {"TrailingBackslashDropped", "[S]\nk=ab\\", false, {{"S", "k", "ab"}}, {}, "", -1},
        {"EscapedZeroEndsValue", "[S]\nk=ab\\0cd", false, {{"S", "k", "ab"}}, {}, "", -1},
        {"ByteAfterC3IsLiteral", "[S]\nk=\xC3\\n", false, {{"S", "k", "\xC3\\n"}}, {}, "", -1},
        {"C3AtEndOfValue", "[S]\nk=ab\xC3", false, {{"S", "k", "ab\xC3"}}, {}, "", -1},
        {"C3AtEndInsideQuotes", "[S]\nk=\"ab\xC3\"", false, {{"S", "k", "ab\xC3"}}, {}, "", -1},
        {"Utf8Kept", "[S]\nk=na\xC3\xAFve \xE6\x97\xA5", false, {{"S", "k", "na\xC3\xAFve \xE6\x97\xA5"}}, {}, "", -1},
        {"CommentLineSkipped", "[S]\n#k=1\nj=2", false, {{"S", "j", "2"}}, {{"S", "#k", ""}}, "", -1},
        {"IndentedHashIsKeyLine", "[S]\n  #k=1", false, {{"S", "#k", "1"}}, {}, "", -1},
        {"SemicolonIsOrdinary", "[S]\n;k=1;2", false, {{"S", ";k", "1;2"}}, {}, "", -1},
        {"LineWithoutEqualsIgnored", "[S]\njust text\nk=v", false, {{"S", "k", "v"}}, {{"S", "just text", ""}}, "", -1},
        {"EmptyKeyIgnored", "[S]\n = v\nk=v", false, {{"S", "k", "v"}}, {{"S", "", ""}}, "", -1},
        {"BlankLinesSkipped", "\n \t\r\n[S]\n\nk=v\n", false, {{"S", "k", "v"}}, {}, "", -1},
        {"EmptyValue", "[S]\nk=   ", false, {{"S", "k", ""}}, {}, "", -1},
        {"DuplicateSectionFails", "[S]\na=1\n[T]\n[S]\nb=2", false, {{"S", "a", "1"}}, {{"S", "b", ""}},
         "Illegal Duplicate Section: [S]", 4},
        {"DuplicateSectionContinues", "[S]\na=1\n[T]\n[S]\nb=2", true, {{"S", "a", "1"}, {"S", "b", "2"}}, {}, "", -1},
        {"DuplicateKeyFails", "[S]\na=1\na=2\nb=3", false, {{"S", "a", "1"}}, {{"S", "b", ""}},
         "Illegal Duplicate Key: a In Section: [S]", 3},
        {"DuplicateKeyReplaces", "[S]\na=1\na=2", true, {{"S", "a", "2"}}, {}, "", -1},
        {"DuplicateDefaultKeyFails", "a=1\na=2", false, {{"DefaultSection", "a", "1"}}, {},
         "Illegal Duplicate Key: a In Section: [DefaultSection]", 2},
        {"KeysAreCaseSensitive", "[S]\nKey=1\nkey=2", false, {{"S", "Key", "1"}, {"S", "key", "2"}}, {}, "", -1},
        {"IncludeIsCommentWhenIncludesOff", "#include \"other.ini\"\n[S]\nk=v", false, {{"S", "k", "v"}}, {}, "", -1},
    };
    return cases;
}

class IniTextTest : public ::testing::TestWithParam<IniTextCase> {};

TEST_P(IniTextTest, ParsesToExpectedSectionsAndValues)
{
    const IniTextCase& testCase = GetParam();
    IniFile file;
    // Includes are off, so the empty path is enough: there is no directive to resolve against it.
    const IniParseResult result = file.Parse(SplitAtLineFeeds(testCase.text), testCase.allowDuplicates, false, FilePath());

    EXPECT_EQ(result.failed, !testCase.failure.empty());
    EXPECT_STREQ(result.message.CStr(), testCase.failure.c_str());
    EXPECT_EQ(result.line, testCase.failureLine);
    for (const ExpectedValue& expected : testCase.values) {
        const IniSection* const section = file.GetSection(expected.section);
        // An assertion that ends the test is needed here, since the section is dereferenced just
        // below.
        ASSERT_NE(section, nullptr) << expected.section;
        String value;
        EXPECT_TRUE(section->GetValue(expected.key.c_str(), value)) << expected.key;
        // The string is built from the stored size and not up to the first zero byte, so for
        // ab\0cd a value that merely hid its tail behind the zero would fail.
        EXPECT_EQ(std::string(value.CStr(), value.GetSize()), expected.value) << expected.key;
    }
    for (const ExpectedValue& absent : testCase.absent) {
        const IniSection* const section = file.GetSection(absent.section);
        // A key also counts as absent when its whole section is missing.
        EXPECT_TRUE(!section || !section->HasKey(absent.key.c_str())) << absent.section << " " << absent.key;
    }

    IniFile fromText;
    // ParseText returns true on success, the opposite sense of the failed flag, and its second
    // argument must not influence the outcome.
    EXPECT_EQ(fromText.ParseText(testCase.text.c_str(), "ignored", testCase.allowDuplicates), !result.failed);
    EXPECT_EQ(fromText.GetSectionCount(), file.GetSectionCount());
}

INSTANTIATE_TEST_SUITE_P(Lines, IniTextTest, ::testing::ValuesIn(GetTextCases()),
                         [](const ::testing::TestParamInfo<IniTextCase>& info) { return std::string(info.param.name); });

TEST(IniFileParse, OrderIndexCountsNamedSectionsFromTheFileSize)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText("x=1\n[A]\n[B]\nk=v\n[C]", "", false));
    // The default section is created by x=1 ahead of [A], yet it takes -1 and uses up no number,
    // because counting starts from the size the file had when the parse began, here 0.
    EXPECT_EQ(file.GetSection("DefaultSection")->GetOrderIndex(), -1);
    EXPECT_EQ(file.GetSection("A")->GetOrderIndex(), 0);
    EXPECT_EQ(file.GetSection("B")->GetOrderIndex(), 1);
    EXPECT_EQ(file.GetSection("C")->GetOrderIndex(), 2);

    // A second parse into the same file numbers on from the sections it holds (four, with the default).
    ASSERT_TRUE(file.ParseText("[D]\n[E]", "", false));
    EXPECT_EQ(file.GetSection("D")->GetOrderIndex(), 4);
    EXPECT_EQ(file.GetSection("E")->GetOrderIndex(), 5);
}

TEST(IniFileParse, ParsingAddsToWhatTheFileHolds)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText("[A]\na=1", "", false));
    ASSERT_TRUE(file.ParseText("[B]\nb=2", "", false));
    EXPECT_NE(file.GetSection("A"), nullptr);
    EXPECT_NE(file.GetSection("B"), nullptr);
    // The second text's header of an existing section is a duplicate.
    EXPECT_FALSE(file.ParseText("[A]\nc=3", "", false));
    // The failed parse stops at the header, so c=3 does not slip into the section that already
    // exists.
    EXPECT_FALSE(file.GetSection("A")->HasKey("c"));
}

TEST(IniFileParse, ParseTextSplitsOnlyAtLineFeeds)
{
    IniFile file;
    // The carriage return sits inside the line and trimming works only at the ends, so b=2 becomes
    // part of the value of a instead of a key of its own.
    ASSERT_TRUE(file.ParseText("[S]\na=1\rb=2\n", "", false));
    String value;
    ASSERT_TRUE(file.GetSection("S")->GetValue("a", value));
    EXPECT_STREQ(value.CStr(), "1\rb=2");
}

TEST(IniFileParse, ClearAndAddDefaultSection)
{
    IniFile file;
    ASSERT_TRUE(file.ParseText("k=v\n[S]\na=1", "", false));
    // The file already has a default section holding k. It is replaced by an empty one, so the key
    // count drops to 0 while the section count stays at 2.
    file.AddDefaultSection();
    ASSERT_NE(file.GetSection("DefaultSection"), nullptr);
    EXPECT_EQ(file.GetSection("DefaultSection")->GetKeyCount(), 0u);
    EXPECT_EQ(file.GetSection("DefaultSection")->GetOrderIndex(), -1);
    EXPECT_EQ(file.GetSectionCount(), 2u);

    // Clearing removes the default section along with the named ones.
    file.Clear();
    EXPECT_EQ(file.GetSectionCount(), 0u);
    EXPECT_EQ(file.GetSection("S"), nullptr);
}

// One setting of the overwrite flag with the values that section S must have afterwards.
struct MergeCase {
    const char* name;
    bool overwrite;
    // The value of S.a and S.c after merging, and whether T exists.
    const char* valueA;
    const char* valueC;
};

class IniMergeTest : public ::testing::TestWithParam<MergeCase> {};

TEST_P(IniMergeTest, MergesSectionsAndKeys)
{
    const MergeCase& testCase = GetParam();
    IniFile target;
    ASSERT_TRUE(target.ParseText("[S]\na=mine", "", false));
    IniFile source;
    // X stands first only to shift the numbering: in the source S gets index 1 and T gets 2.
    ASSERT_TRUE(source.ParseText("[X]\n[S]\na=theirs\nc=new\n[T]\nt=1", "", false));

    // Without overwrite an existing section is left alone as a whole, so even the key c, which the
    // target lacks, is not added. With it, a is replaced and c comes in.
    target.Merge(source, testCase.overwrite);

    String value;
    EXPECT_TRUE(target.GetSection("S")->GetValue("a", value));
    EXPECT_STREQ(value.CStr(), testCase.valueA);
    // The next lookup may find nothing and its result is not checked, so the text left from a is
    // cleared first; an empty value then means that c is missing.
    value = "";
    target.GetSection("S")->GetValue("c", value);
    EXPECT_STREQ(value.CStr(), testCase.valueC);
    // A section the target lacked comes over whole, with its order index.
    ASSERT_NE(target.GetSection("T"), nullptr);
    EXPECT_TRUE(target.GetSection("T")->HasKey("t"));
    // The index 2 is the one T had in the source. Numbered by the target, which held one section,
    // it would have been 1.
    EXPECT_EQ(target.GetSection("T")->GetOrderIndex(), 2);
    // The source is unchanged and still owns its own sections.
    EXPECT_NE(source.GetSection("T"), target.GetSection("T"));
}

INSTANTIATE_TEST_SUITE_P(Overwrite, IniMergeTest,
                         ::testing::Values(MergeCase{"KeepExistingSections", false, "mine", ""},
                                           MergeCase{"OverwriteEveryKey", true, "theirs", "new"}),
                         [](const ::testing::TestParamInfo<MergeCase>& info) { return std::string(info.param.name); });

TEST(IniFileParse, AssignmentCopiesIntoAnEmptiedFile)
{
    IniFile source;
    ASSERT_TRUE(source.ParseText("[S]\na=1\n[T]\nb=2", "", false));
    IniFile copy;
    // The copy starts with a section the source lacks and with one of the same name holding
    // another key, so an assignment that merged instead of replacing would leave Old or q behind.
    ASSERT_TRUE(copy.ParseText("[Old]\nz=0\n[S]\nq=9", "", false));
    copy = source;
    EXPECT_EQ(copy.GetSection("Old"), nullptr);
    EXPECT_FALSE(copy.GetSection("S")->HasKey("q"));
    String value;
    EXPECT_TRUE(copy.GetSection("T")->GetValue("b", value));
    EXPECT_STREQ(value.CStr(), "2");
}

} // namespace
} // namespace Kestrum
