/*
 * Checks a UTF-8 string class that keeps short text in an inline buffer and moves longer text to
 * the heap. Construction and growth come first, with exact capacities and with growth that must
 * fail without touching the old text; comparison, search, derived strings, iteration, formatting
 * and hashing follow. Many tests run a table of cases through one loop, and ExpectText is the
 * shared check of text, size and capacity. Positions and sizes are byte offsets, while searches
 * for characters and the iterator step by whole code points. One growth test limits the address
 * space and therefore runs in a child process.
 */
#include "core/text/String.h"

#include "core/text/HString.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

using Kestrum::String;
using Kestrum::UniChar;

namespace {

// Besides meaning no match, this value is passed as a start to the backward searches, where it
// stands for the end of the text.
constexpr std::uint32_t NotFound = String::NotFound;

// Compares text, size and room in one go. Size must stay strictly below capacity because the
// capacity includes the terminating zero. The expected text must not be null, as strlen reads it.
void ExpectText(const String& string, const char* expected)
{
    EXPECT_STREQ(string.CStr(), expected);
    EXPECT_EQ(string.GetSize(), std::strlen(expected));
    EXPECT_LT(string.GetSize(), string.GetCapacity());
}

// ---------------------------------------------------------------------------------------------------
// Construction, assignment and growth

TEST(StringConstruction, FormsGiveTheirText)
{
    ExpectText(String(), "");
    ExpectText(String(static_cast<const char*>(nullptr)), "");
    ExpectText(String("hello"), "hello");
    ExpectText(String("hello world", 5), "hello");
    ExpectText(String(UniChar('x'), 3), "xxx");
    // The count is in characters, not bytes: two copies of U+00E9 take four bytes.
    ExpectText(String(UniChar(0xE9), 2), "\xC3\xA9\xC3\xA9");
    ExpectText(String(UniChar(0x1F600), 1), "\xF0\x9F\x98\x80");
    ExpectText(String(UniChar('x'), 0), "");
    ExpectText(String(Kestrum::HString("StringFromName")), "StringFromName");
    ExpectText(String(Kestrum::HString()), "");

    const String original("a text longer than sixteen bytes");
    ExpectText(String(original), "a text longer than sixteen bytes");
}

TEST(StringConstruction, ByteRangeWithEmbeddedNulStopsAtIt)
{
    const char bytes[5] = {'a', 'b', '\0', 'c', 'd'};
    // The given length is an upper bound. The text ends at the zero in position 2, so size and
    // strlen agree and "cd" is dropped.
    const String string(bytes, 5);
    EXPECT_EQ(string.GetSize(), 2u);
    EXPECT_STREQ(string.CStr(), "ab");

    String appended("xy");
    EXPECT_TRUE(appended.Append(bytes, 5));
    ExpectText(appended, "xyab");
}

// The first zero is found whether it falls inside a whole eight-byte word or in the bytes after the last one.
TEST(StringConstruction, ByteRangeStopsAtItsFirstZeroWherever)
{
    char bytes[40];
    // Every length from 1 to 40 is paired with every position of the zero, so it falls into each
    // byte of a word and of the remainder.
    for (std::uint32_t length = 1; length <= sizeof(bytes); ++length) {
        for (std::uint32_t zero = 0; zero <= length; ++zero) {
            // The buffer is refilled each time, since the zero of the previous round would
            // otherwise end the text too early.
            for (std::uint32_t i = 0; i < sizeof(bytes); ++i)
                bytes[i] = static_cast<char>('a' + i % 26);
            // When zero equals length, the range holds no zero and must be taken whole. The byte
            // after it is then a letter, or the end of the array, so reading too far would show.
            if (zero < length)
                bytes[zero] = '\0';
            const String string(bytes, length);
            ASSERT_EQ(string.GetSize(), zero) << "length " << length << ", zero at " << zero;
            ASSERT_EQ(std::string(string.CStr()), std::string(bytes, zero));
            String appended("x");
            appended.Append(bytes, length);
            // One more than zero, for the "x" that was there before.
            ASSERT_EQ(appended.GetSize(), zero + 1) << "length " << length << ", zero at " << zero;
        }
    }
}

TEST(StringConstruction, MoveLeavesSourceEmpty)
{
    String source("a text longer than sixteen bytes");
    // The 32 bytes of text do not fit inline, so this points to a heap block. The same address
    // after the move shows that the block changed hands and was not copied.
    const char* const block = source.CStr();
    String moved(std::move(source));
    EXPECT_EQ(moved.CStr(), block);
    ExpectText(source, "");
    // The source gives up its block and falls back to the inline buffer, ready for use as an empty
    // string.
    EXPECT_EQ(source.GetCapacity(), String::InlineCapacity);

    String target("short");
    target = std::move(moved);
    EXPECT_EQ(target.CStr(), block);
    ExpectText(moved, "");
}

// One step of the growth rule. An append needs the new size plus one byte for the terminator; if
// the buffer is too small, it grows to twice its capacity or to the need, whichever is larger. For
// 20 + 50 bytes the capacity goes from 16 to 32, then the need of 71 beats the double of 64.
struct CapacityCase {
    const char* name;
    std::uint32_t initialSize;    // bytes already appended one by one
    std::uint32_t appendedSize;   // bytes appended in one call
    std::uint32_t expectedCapacity;
};

// Carries the case and no state. The instances register under the prefix StringAppend, so they
// form a suite apart from the plain StringGrowth tests below.
class StringGrowth : public testing::TestWithParam<CapacityCase> {};

TEST_P(StringGrowth, AppendGrowsToDoubleOrNeed)
{
    const CapacityCase& c = GetParam();
    String string;
    // The initial bytes arrive in a single call, and the expected values depend on it: 100 bytes
    // give a capacity of 101, which the next byte doubles to 202.
    EXPECT_TRUE(string.Append(std::string(c.initialSize, 'a').c_str()));
    EXPECT_TRUE(string.Append(std::string(c.appendedSize, 'b').c_str()));
    EXPECT_EQ(string.GetCapacity(), c.expectedCapacity);
    EXPECT_EQ(string.GetSize(), c.initialSize + c.appendedSize);
    EXPECT_EQ(std::string(string.CStr()), std::string(c.initialSize, 'a') + std::string(c.appendedSize, 'b'));
}

// The last argument turns the name field into the test name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(StringAppend, StringGrowth,
                         testing::Values(CapacityCase{"FifteenStaysInline", 0, 15, 16},
                                         CapacityCase{"SixteenthByteDoubles", 15, 1, 32},
                                         CapacityCase{"HundredFromEmpty", 0, 100, 101},
                                         CapacityCase{"OneMoreDoubles", 100, 1, 202},
                                         CapacityCase{"NothingAddedNoGrowth", 15, 0, 16},
                                         CapacityCase{"NeedBeatsDouble", 20, 50, 71}),
                         [](const testing::TestParamInfo<CapacityCase>& info) { return info.param.name; });

TEST(StringGrowth, AssignmentReservesExactly)
{
    String string;
    // The temporary lives until the end of the statement, long enough for its text to be copied.
    // 40 bytes and the terminator make 41.
    string = std::string(40, 'q').c_str();
    EXPECT_EQ(string.GetCapacity(), 41u);
    EXPECT_EQ(string.GetSize(), 40u);

    // A shorter text keeps the larger buffer.
    string = "short";
    EXPECT_EQ(string.GetCapacity(), 41u);
    ExpectText(string, "short");
}

TEST(StringGrowth, ReserveOnlyGrowsAndKeepsText)
{
    String string("inline");
    // Reserve takes a capacity, terminator included, and not a text size. A request for 8 lies
    // below the inline 16 and succeeds without change; larger ones are met to the byte.
    EXPECT_TRUE(string.Reserve(8));
    EXPECT_EQ(string.GetCapacity(), 16u);
    EXPECT_TRUE(string.Reserve(100));
    EXPECT_EQ(string.GetCapacity(), 100u);
    ExpectText(string, "inline");
    EXPECT_TRUE(string.Reserve(5000));
    EXPECT_EQ(string.GetCapacity(), 5000u);
    ExpectText(string, "inline");
}

TEST(StringGrowth, ClearReturnsToDefault)
{
    String string(std::string(50, 'z').c_str());
    // Clear gives up the larger buffer and returns to the inline one, unlike assigning a shorter
    // text, which keeps it.
    string.Clear();
    ExpectText(string, "");
    EXPECT_EQ(string.GetCapacity(), 16u);
    EXPECT_TRUE(string.Append("again"));
    ExpectText(string, "again");
}

TEST(StringGrowth, SelfAssignmentAndOwnTextAsSource)
{
    String string("0123456789");
    string = string;
    ExpectText(string, "0123456789");

    // Appending the string to itself across a move to the heap.
    string += string;
    ExpectText(string, "01234567890123456789");
    // The source lies in the middle of the string's own heap block. 20 + 15 bytes and the
    // terminator need 36, more than the 32 available, so the block is replaced during the append.
    string.Append(string.CStr() + 5, 15);
    ExpectText(string, "01234567890123456789567890123456789");

    // Assigning a part of its own text.
    string.Assign(string.CStr() + 20, 4);
    ExpectText(string, "5678");

    String grown(std::string(15, 'x').c_str());
    // 15 bytes fill the inline buffer completely, so this append must move to the heap while
    // reading from the buffer it leaves.
    grown.Append(grown.CStr(), 15);
    EXPECT_EQ(std::string(grown.CStr()), std::string(30, 'x'));
}

TEST(StringGrowth, CodePointAppendCountsEveryCopy)
{
    String string("a");
    // Three copies of a three-byte character follow the "a", which makes 10 bytes in all.
    EXPECT_TRUE(string.Append(UniChar(0x20AC), 3));
    ExpectText(string, "a\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC");
    EXPECT_TRUE(string.Append(UniChar('b'), 0));
    string += UniChar('!');
    ExpectText(string, "a\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC!");
}

// ---------------------------------------------------------------------------------------------------
// Growth that cannot succeed keeps the old buffer and text

struct ImpossibleGrowth {
    const char* name;
    // Tries one growth that cannot work and returns what the string reported, which must be false.
    // Lambdas without captures convert to this pointer type.
    bool (*grow)(String& string);
};

// The requested counts are chosen by their 32-bit wrap. Four bytes times 0x40000000 give 0, and
// three bytes times 0x55555556 give 2. For "short", 0xFFFFFFFF more bytes plus the terminator give
// 5. Taken as sizes, these would seem to fit in the inline buffer, so the need has to be worked
// out without wrapping.
class StringGrowthFailure : public testing::TestWithParam<ImpossibleGrowth> {};

TEST_P(StringGrowthFailure, KeepsBufferAndText)
{
    // One text sits inline and the other on the heap, as a failed growth must leave either kind of
    // buffer alone.
    for (const char* initial : {"short", "a text that already lives on the heap"}) {
        String string(initial);
        // Comparing the address as well as the text catches a string that was copied to a new
        // buffer before the failure was noticed.
        const char* const buffer = string.CStr();
        const std::uint32_t capacity = string.GetCapacity();
        EXPECT_FALSE(GetParam().grow(string)) << initial;
        EXPECT_EQ(string.CStr(), buffer);
        EXPECT_EQ(string.GetCapacity(), capacity);
        ExpectText(string, initial);
        // Still usable afterwards.
        EXPECT_TRUE(string.Append("+"));
        EXPECT_EQ(std::string(string.CStr()), std::string(initial) + "+");
    }
}

// Byte counts whose 32-bit products or sums wrap must not turn into small allocations.
INSTANTIATE_TEST_SUITE_P(
    StringOverflow, StringGrowthFailure,
    testing::Values(
        ImpossibleGrowth{"AppendFourByteCharTimesTwoTo30",
                         [](String& s) { return s.Append(UniChar(0x10000), 0x40000000u); }},
        ImpossibleGrowth{"AppendTwoByteCharMaxCount", [](String& s) { return s.Append(UniChar(0xE9), 0xFFFFFFFFu); }},
        ImpossibleGrowth{"AppendAsciiMaxCount", [](String& s) { return s.Append(UniChar('a'), 0xFFFFFFFFu); }},
        ImpossibleGrowth{"AssignThreeByteCharTimesThird",
                         [](String& s) { return s.Assign(UniChar(0x20AC), 0x55555556u); }},
        ImpossibleGrowth{"AssignAsciiMaxCount", [](String& s) { return s.Assign(UniChar('a'), 0xFFFFFFFFu); }}),
    [](const testing::TestParamInfo<ImpossibleGrowth>& info) { return info.param.name; });

#if !defined(KESTRUM_SANITIZE)
// Runs the check in a child process whose address space cannot hold a 4 GB block.
void RunWithAddressSpaceLimit(void (*check)())
{
    rlimit limit{};
    getrlimit(RLIMIT_AS, &limit);
    // The first number in statm is the total size of the address space in pages. If it cannot be
    // read, pages stays 0 and the limit below is simply 512 MiB.
    unsigned long pages = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(statm);
    }
    const rlim_t current = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
    // Leaves 512 MiB above what is already mapped: enough for the small strings of the check, far
    // too little for a block of 2 or 4 GiB. Only the soft limit changes.
    limit.rlim_cur = current + (rlim_t(512) << 20);
    // Code 2 keeps a limit that could not be set apart from a failed check, which exits with 1 or
    // 3.
    if (setrlimit(RLIMIT_AS, &limit) != 0)
        std::exit(2);
    check();
    // Reached only when the check returned by itself, so 0 means that it found nothing wrong.
    std::exit(0);
}
#endif

TEST(StringGrowthFailureDeathTest, ImpossibleReserveKeepsBufferAndText)
{
#if defined(KESTRUM_SANITIZE)
    GTEST_SKIP() << "the sanitizer's allocator aborts instead of returning null";
#else
    // In this style the child starts the test binary anew and runs only this test, so the lowered
    // limit ends with the child and does not reach the other tests.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(RunWithAddressSpaceLimit([] {
                    for (const char* initial : {"short", "a text that already lives on the heap"}) {
                        String string(initial);
                        const char* const buffer = string.CStr();
                        const std::uint32_t capacity = string.GetCapacity();
                        // Just under 4 GiB, so the size is valid in 32 bits and it is the
                        // allocation that fails. Reserve must return false and leave address,
                        // capacity and text as they were.
                        if (string.Reserve(0xFFFFFFF0u) || string.CStr() != buffer ||
                            string.GetCapacity() != capacity || std::strcmp(string.CStr(), initial) != 0)
                            std::exit(1);
                        // Appends built on Reserve report the failure too.
                        String big(std::string(100, 'b').c_str());
                        // Close to 2 GiB, still beyond the 512 MiB of headroom. The capacity tells
                        // the outcome: it may not claim the size that was asked for.
                        big.Reserve(0x7FFFFFF0u);
                        if (big.GetCapacity() == 0x7FFFFFF0u)
                            std::exit(3);
                    }
                }),
                testing::ExitedWithCode(0), "");
#endif
}

// ---------------------------------------------------------------------------------------------------
// Comparison

struct CompareCase {
    const char* left;
    const char* right;
    // Bytes compare as unsigned values, so 0xC3 comes after "z" although it would be negative as a
    // signed char.
    int sign;            // strcmp order
    // Folding to lower case, not upper, matters for characters between the two alphabets: "_" is
    // 0x5F, above "A" at 0x41 but below "a" at 0x61, so the sign flips.
    int caseFoldedSign;  // order with ASCII letters folded to lower case
};

TEST(StringCompare, OrdersLikeStrcmpAndStricmp)
{
    const CompareCase cases[] = {
        {"abc", "abc", 0, 0},      {"abc", "abd", -1, -1},  {"abc", "ABC", 1, 0},    {"ABC", "abd", -1, -1},
        {"abc", "ab", 1, 1},       {"", "a", -1, -1},       {"_", "A", 1, -1},       {"\xC3\xA9", "z", 1, 1},
        {"Hello", "hELLo", -1, 0}, {"", "", 0, 0},
    };
    // Comparison results carry meaning only in their sign, so they are reduced to -1, 0 or 1
    // before checking.
    const auto sign = [](int value) { return (value > 0) - (value < 0); };
    for (const CompareCase& c : cases) {
        const String left(c.left);
        EXPECT_EQ(sign(left.Compare(c.right)), c.sign) << c.left << " / " << c.right;
        EXPECT_EQ(sign(left.Compare(String(c.right))), c.sign) << c.left << " / " << c.right;
        EXPECT_EQ(sign(left.CompareASCIICaseInsensitive(c.right)), c.caseFoldedSign) << c.left << " / " << c.right;
        EXPECT_EQ(sign(left.CompareASCIICaseInsensitive(String(c.right))), c.caseFoldedSign)
            << c.left << " / " << c.right;
        // The operators must agree with Compare from either side. With the plain text on the left
        // the relation is mirrored: c.right > left holds exactly when left sorts first.
        EXPECT_EQ(left == c.right, c.sign == 0);
        EXPECT_EQ(c.right == left, c.sign == 0);
        EXPECT_EQ(left == String(c.right), c.sign == 0);
        EXPECT_EQ(left != String(c.right), c.sign != 0);
        EXPECT_EQ(left < String(c.right), c.sign < 0);
        EXPECT_EQ(left <= c.right, c.sign <= 0);
        EXPECT_EQ(c.right > left, c.sign < 0);
        EXPECT_EQ(c.right >= left, c.sign <= 0);
    }
}

TEST(StringCompare, NullTextCountsAsEmpty)
{
    // The cast picks the overload for plain text. Null then behaves like "": equal to an empty
    // string and before any other.
    EXPECT_EQ(String().Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_GT(String("a").Compare(static_cast<const char*>(nullptr)), 0);
    EXPECT_EQ(String().CompareASCIICaseInsensitive(static_cast<const char*>(nullptr)), 0);
}

TEST(StringConcatenation, CopiesLeftAndAppendsRight)
{
    const String left("left");
    EXPECT_STREQ((left + String("+right")).CStr(), "left+right");
    EXPECT_STREQ((left + "+text").CStr(), "left+text");
    EXPECT_STREQ(("text+" + left).CStr(), "text+left");
    EXPECT_STREQ((left + "").CStr(), "left");
    // The operand keeps its text, since the sum is built in a copy.
    EXPECT_STREQ(left.CStr(), "left");
}

// ---------------------------------------------------------------------------------------------------
// Search

TEST(StringSearch, FindCodePointAndText)
{
    // "a€b€" : a at 0, € at 1..3, b at 4, € at 5..7
    const String text("a\xE2\x82\xAC" "b\xE2\x82\xAC");
    struct Case {
        UniChar character;
        std::uint32_t start;
        std::uint32_t expected;
    };
    // Start and result are byte offsets. A search from 2 begins inside the first euro sign and
    // finds the next one at 5. A start at or past the size of 8 finds nothing, and neither does
    // the character 0, so the terminator is not part of the text.
    const Case characterCases[] = {
        {'a', 0, 0},      {'b', 0, 4},      {'b', 5, NotFound}, {0x20AC, 0, 1}, {0x20AC, 2, 5},
        {0x20AC, 6, NotFound}, {'z', 0, NotFound}, {'a', 8, NotFound}, {'a', 100, NotFound}, {0, 0, NotFound},
    };
    for (const Case& c : characterCases)
        EXPECT_EQ(text.Find(c.character, c.start), c.expected) << c.character << " from " << c.start;

    // A start equal to the size is allowed and leaves nothing to search.
    EXPECT_EQ(String("xyz").Find(String("x"), 3), NotFound);
    EXPECT_EQ(String("").Find(String("x")), NotFound);
    EXPECT_EQ(String("abcabc").Find(String("bc")), 1u);
    // Starting at 2 skips the match at 1, so the second one at 4 is found.
    EXPECT_EQ(String("abcabc").Find(String("bc"), 2), 4u);
    EXPECT_EQ(String("abcabc").Find(String("cb")), NotFound);
}

TEST(StringSearch, FindLastCodePointAndText)
{
    // The literal is split because "b" and "a" are hexadecimal digits and would otherwise be read
    // as part of the escape before them.
    const String text("a\xE2\x82\xAC" "b\xE2\x82\xAC" "a");  // a € b € a; € at 1 and 5
    struct Case {
        UniChar character;
        std::uint32_t start;
        std::uint32_t expected;
    };
    // Start is the last byte a match may cover. The second euro sign fills bytes 5 to 7: from 7 it
    // is found, from 6 it is not complete and the one at 1 is the answer. From 2 even the first is
    // cut off.
    const Case characterCases[] = {
        {'a', NotFound, 8}, {'a', 7, 0},      {'b', 3, NotFound}, {0x20AC, NotFound, 5},
        {0x20AC, 7, 5},     {0x20AC, 6, 1},   {0x20AC, 2, NotFound}, {0x20AC, 3, 1}, {'z', NotFound, NotFound},
    };
    for (const Case& c : characterCases)
        EXPECT_EQ(text.FindLast(c.character, c.start), c.expected) << c.character << " from " << c.start;

    EXPECT_EQ(String().FindLast(UniChar('a')), NotFound);
    EXPECT_EQ(String().FindLast(String("a")), NotFound);

    // The words begin at 0, 4, 8 and 12, so the last "two" covers bytes 12 to 14 and needs a start
    // of at least 14.
    const String words("one two one two");
    EXPECT_EQ(words.FindLast(String("two")), 12u);
    EXPECT_EQ(words.FindLast(String("two"), 13), 4u);  // a match must end at or before start
    EXPECT_EQ(words.FindLast(String("two"), 14), 12u);
    EXPECT_EQ(words.FindLast(String("one"), 1), NotFound);
    EXPECT_EQ(words.FindLast(String("one"), 2), 0u);
    EXPECT_EQ(words.FindLast(String("a much longer text than the string")), NotFound);
}

// One text and set with the expected result of four searches. In rows where start is NotFound, the
// two forward results are not checked.
struct SetCase {
    const char* text;
    const char* set;
    std::uint32_t start;
    std::uint32_t firstOf;
    std::uint32_t firstNotOf;
    std::uint32_t lastOf;     // searched from start as well
    std::uint32_t lastNotOf;
};

TEST(StringSearch, SetSearches)
{
    // In the third and fourth row "ab,cd;" has separators at 2 and 5. From 3 the forward search
    // gives 5 and the backward one gives 2, while byte 3 itself is the nearest character outside
    // the set in both directions.
    const SetCase cases[] = {
        {"  x", " \t", 0, 0, 2, 0, NotFound},
        {"  x", " \t", NotFound, NotFound, NotFound, 1, 2},
        {"ab,cd;", ",;", 0, 2, 0, NotFound, 0},
        {"ab,cd;", ",;", 3, 5, 3, 2, 3},
        {"ab,cd;", ",;", NotFound, NotFound, NotFound, 5, 4},
        {"aaa", "a", 0, 0, NotFound, 0, NotFound},
        {"aaa", "", 0, NotFound, 0, NotFound, 0},
        {"", "a", 0, NotFound, NotFound, NotFound, NotFound},
        // ASCII set over non-ASCII text: a multibyte character is one code point outside the set.
        {"\xC3\xA9 a", " ", 0, 2, 0, NotFound, 0},
        {"a \xC3\xA9", " ", NotFound, NotFound, NotFound, 1, 2},
        // Non-ASCII set: code points are compared, not bytes.
        {"x\xC3\xA9y\xC3\xA8", "\xC3\xA8", 0, 4, 0, NotFound, 0},
        {"x\xC3\xA9y\xC3\xA8", "\xC3\xA8", NotFound, NotFound, NotFound, 4, 3},
        {"x\xC3\xA9y\xC3\xA8", "\xC3\xA9x", 0, 0, 3, 0, NotFound},
        // A start inside a character: forward walks begin at the next character, backward ones at its start.
        {"x\xC3\xA9y\xC3\xA8", "\xC3\xA9x", 2, NotFound, 3, 1, NotFound},
    };
    for (const SetCase& c : cases) {
        const String text(c.text);
        const String set(c.set);
        const std::uint32_t forwardStart = c.start == NotFound ? 0 : c.start;
        // NotFound as a start means the end of the text, which makes sense only for the backward
        // searches.
        if (c.start != NotFound) {
            EXPECT_EQ(text.FindFirstOf(set, forwardStart), c.firstOf) << c.text << " / " << c.set;
            EXPECT_EQ(text.FindFirstNotOf(set, forwardStart), c.firstNotOf) << c.text << " / " << c.set;
        }
        EXPECT_EQ(text.FindLastOf(set, c.start), c.lastOf) << c.text << " / " << c.set << " from " << c.start;
        EXPECT_EQ(text.FindLastNotOf(set, c.start), c.lastNotOf) << c.text << " / " << c.set << " from " << c.start;
    }
}

TEST(StringSearch, StartsAndEndsWith)
{
    struct Case {
        const char* text;
        const char* other;
        bool startsWith;
        bool startsWithFolded;
        bool endsWith;
    };
    // An empty text is both prefix and suffix of any text, also of an empty one, and a longer text
    // is neither. Folding applies to the prefix test alone: "level" matches no ending here.
    const Case cases[] = {
        {"Data\\Level", "Data", true, true, false},   {"Data\\Level", "data", false, true, false},
        {"Data\\Level", "Level", false, false, true}, {"Data\\Level", "level", false, false, false},
        {"abc", "", true, true, true},                {"abc", "abcd", false, false, false},
        {"", "", true, true, true},                   {"ab", "ab", true, true, true},
    };
    for (const Case& c : cases) {
        const String text(c.text);
        EXPECT_EQ(text.StartsWith(String(c.other)), c.startsWith) << c.text << " / " << c.other;
        EXPECT_EQ(text.StartsWithASCIICaseInsensitive(String(c.other)), c.startsWithFolded) << c.text << " / " << c.other;
        EXPECT_EQ(text.EndsWith(String(c.other)), c.endsWith) << c.text << " / " << c.other;
    }
}

// ---------------------------------------------------------------------------------------------------
// Derived strings

TEST(StringDerived, Substring)
{
    const String text("hello world");
    EXPECT_STREQ(text.Substring(6).CStr(), "world");
    EXPECT_STREQ(text.Substring(0).CStr(), "hello world");
    EXPECT_STREQ(text.Substring(11).CStr(), "");
    // A start beyond the end gives an empty string and is no error.
    EXPECT_STREQ(text.Substring(50).CStr(), "");
    EXPECT_STREQ(text.Substring(0, 5).CStr(), "hello");
    EXPECT_STREQ(text.Substring(6, 100).CStr(), "world");
    // The count is cut to what is left, so NotFound works as "up to the end". Adding it to the
    // start in 32 bits could wrap, which this case would reveal.
    EXPECT_STREQ(text.Substring(6, NotFound).CStr(), "world");
    EXPECT_STREQ(text.Substring(11, 3).CStr(), "");
    EXPECT_STREQ(text.Substring(3, 0).CStr(), "");
}

TEST(StringDerived, ReplaceAll)
{
    struct Case {
        const char* text;
        const char* search;
        const char* replacement;
        const char* expected;
    };
    // Matches are taken from the left without overlap: in "aaa" the first two letters become "b"
    // and the third stays, giving "ba". An empty search text leaves the string as it is, since it
    // would match everywhere.
    const Case cases[] = {
        {"a\\b\\c", "\\", "/", "a/b/c"},
        {"aaa", "aa", "b", "ba"},
        {"aaa", "a", "aa", "aaaaaa"},  // replacements are not searched again
        {"abc", "x", "y", "abc"},
        {"abcabc", "abc", "", ""},
        {"", "a", "b", ""},
        {"one two", "two", "a much longer replacement text", "one a much longer replacement text"},
        {"keep", "", "x", "keep"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(String(c.text).ReplaceAll(String(c.search), String(c.replacement)).CStr(), c.expected)
            << c.text;
}

TEST(StringDerived, CaseChangesOnlyASCIILetters)
{
    const String text("Hello, \xC3\xA9t\xC3\xA9 42_z!");
    // Bytes above 0x7F pass through unchanged, which keeps multibyte characters intact. The result
    // is a new string; the last check confirms that the source is untouched.
    EXPECT_STREQ(text.ToUpperASCII().CStr(), "HELLO, \xC3\xA9T\xC3\xA9 42_Z!");
    EXPECT_STREQ(text.ToLowerASCII().CStr(), "hello, \xC3\xA9t\xC3\xA9 42_z!");
    EXPECT_STREQ(text.CStr(), "Hello, \xC3\xA9t\xC3\xA9 42_z!");
}

TEST(StringDerived, LengthsAndASCII)
{
    const String text("\xC3\xA9" "a\xE2\x82\xAC");
    // Sizes count bytes, 2 + 1 + 3 here, while the Unicode length counts the three characters.
    EXPECT_EQ(text.GetSize(), 6u);
    EXPECT_EQ(text.GetUnicodeLength(), 3u);
    EXPECT_FALSE(text.IsASCII());
    EXPECT_TRUE(String("plain").IsASCII());
    EXPECT_TRUE(String().IsEmpty());
    // Indexing goes by bytes, so the "a" after the two-byte character is at 2.
    EXPECT_EQ(text[2], 'a');
}

// ---------------------------------------------------------------------------------------------------
// Iterator

TEST(StringIterator, WalksCodePointsBothWays)
{
    const String text("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");  // a é € 😀 z
    const UniChar expected[] = {'a', 0xE9, 0x20AC, 0x1F600, 'z'};
    // Byte offsets of the characters, whose encodings are 1, 2, 3, 4 and 1 bytes long.
    const std::uint32_t indices[] = {0, 1, 3, 6, 10};

    std::uint32_t count = 0;
    for (String::Iterator it = text.Begin(); it != text.End(); ++it, ++count) {
        // Stops the test before the arrays are read out of range, should the iterator fail to
        // reach the end.
        ASSERT_LT(count, 5u);
        EXPECT_EQ(*it, expected[count]);
        EXPECT_EQ(it.GetIndex(), indices[count]);
    }
    EXPECT_EQ(count, 5u);

    // Stepping back has to find the lead byte of each character, and must visit the same offsets
    // as the forward walk in reverse.
    String::Iterator back = text.End();
    for (int i = 4; i >= 0; --i) {
        --back;
        EXPECT_EQ(*back, expected[i]);
        EXPECT_EQ(back.GetIndex(), indices[i]);
    }
    EXPECT_EQ(back, text.Begin());
    // A step back from the beginning stays there.
    --back;
    EXPECT_EQ(back, text.Begin());

    EXPECT_EQ(*(text.Begin() + 3), 0x1F600u);
    EXPECT_EQ((text.End() + -2).GetIndex(), 6u);
    EXPECT_EQ((text.End() - 2).GetIndex(), 6u);
    EXPECT_EQ(text.Begin() + 5, text.End());
    // Nine steps are more than the five characters, and the iterator stops at the end.
    EXPECT_EQ(text.Begin() + 9, text.End());
    String::Iterator stepped = text.Begin();
    EXPECT_EQ((stepped++).GetIndex(), 0u);
    EXPECT_EQ(stepped.GetIndex(), 1u);
    // From the second character two steps lead to offset 6 and one step back to offset 3.
    stepped += 2;
    stepped -= 1;
    EXPECT_EQ(stepped.GetIndex(), 3u);
    const String same("a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z");
    // Equal text and equal offset are not enough: iterators of different strings compare unequal.
    EXPECT_NE(same.Begin(), text.Begin());
}

TEST(StringIterator, TruncatedSequenceAtEndStaysInside)
{
    // A four-byte lead at the end of the text: decoding must not read past the terminator.
    const String text(std::string(20, 'x').append("\xF0").c_str());
    // The lone lead byte counts as one character, so one step back from the end reaches it at
    // offset 20.
    String::Iterator last = text.End() - 1;
    EXPECT_EQ(last.GetIndex(), 20u);
    // The incomplete sequence decodes to 0. The step after it must stop at the end, 21, and not go
    // four bytes on to 24.
    EXPECT_EQ(*last, 0u);
    ++last;
    EXPECT_EQ(last, text.End());
}

// ---------------------------------------------------------------------------------------------------
// Formatting

TEST(StringPrintf, FormatsAndSizes)
{
    String string;
    EXPECT_TRUE(string.Printf("%s=%d", "key", 42));
    ExpectText(string, "key=42");
    EXPECT_EQ(string.GetCapacity(), 16u);

    // 100 digits and the terminator make 101, far beyond the inline buffer, so the string has to
    // grow and still deliver the complete result.
    EXPECT_TRUE(string.Printf("%0100d", 7));
    EXPECT_EQ(string.GetSize(), 100u);
    EXPECT_EQ(string.GetCapacity(), 101u);
    EXPECT_EQ(string[99], '7');

    // A shorter result keeps the buffer.
    EXPECT_TRUE(string.Printf("%x", 255u));
    ExpectText(string, "ff");
    EXPECT_EQ(string.GetCapacity(), 101u);

    EXPECT_TRUE(string.Printf("%s", ""));
    ExpectText(string, "");
}

TEST(StringPrintf, OwnTextAsArgument)
{
    String string("0123456789");
    // The arguments point into the buffer that receives the result. It needs 24 bytes, more than
    // the inline 16, so the old text must remain valid until formatting is complete.
    EXPECT_TRUE(string.Printf("[%s|%s]", string.CStr(), string.CStr()));
    ExpectText(string, "[0123456789|0123456789]");
    // The same again with the text on the heap: twice 23 bytes.
    EXPECT_TRUE(string.Printf("%s%s", string.CStr(), string.CStr()));
    ExpectText(string, "[0123456789|0123456789][0123456789|0123456789]");
}

TEST(StringPrintf, NumbersUseTheCLocaleWhateverTheProcessLocale)
{
    // In this locale 1.5 would normally print with a comma. It may not be installed, in which case
    // the test is skipped.
    const locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // uselocale changes the locale of the calling thread only and returns the one before it.
    const locale_t previous = uselocale(comma);
    String string;
    const bool formatted = string.Printf("%.2f", 1.5);
    // Restored before any check can fail or return, and before the locale is freed, because a
    // locale in use must not be released.
    uselocale(previous);
    freelocale(comma);
    EXPECT_TRUE(formatted);
    EXPECT_STREQ(string.CStr(), "1.50");
}

// ---------------------------------------------------------------------------------------------------
// Hash

TEST(StringHash, PJWOverSignedBytes)
{
    struct Case {
        const char* text;
        std::uint32_t hash;
    };
    // Each step shifts the hash left by 4 bits and adds the next byte; a nonzero top nibble is
    // then folded into bits 4 to 7 and cleared. For "abcdefgh" the value after "g" is 0x6789ABC7,
    // which folds to 0x0789ABA7. Adding "h" gives 0x789ABAD8, which folds to 0x089ABAA8.
    const Case cases[] = {
        {"", 0},
        {"a", 97},
        {"abc", 26499},
        {"\xC3\xA9", 0x0FFFF229u},  // read unsigned the bytes would give 0xCD9
        // Long enough for the high nibble to fold back in: reference values from the algorithm.
        {"abcdefgh", 0x089ABAA8u},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Kestrum::HashText(c.text), c.hash) << c.text;
        // The hash of a String must equal that of its plain text, so either can be used to look up
        // the other.
        EXPECT_EQ(Kestrum::GetHash(String(c.text)), c.hash) << c.text;
    }
    EXPECT_EQ(Kestrum::HashText(nullptr), 0u);
    // Clearing the top nibble after each byte keeps the result below 2 to the 28th, also for long
    // text and for bytes that are negative when signed.
    for (const char* text : {"a long text with many characters to fold", "\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF\xFF"})
        EXPECT_LT(Kestrum::HashText(text), 1u << 28) << text;
}

} // namespace
