/*
 * Checks the FromString overloads, which turn text into truth values, numbers, names, strings,
 * vectors and colours and report success as a bool. Scalar cases run through CheckCases, which
 * starts from a sentinel so that a failed conversion that still writes something is caught.
 * Numbers follow the C library's habits of skipping leading white space and ignoring what comes
 * after the number, while truth values must match the whole text. The vector test reads each text
 * into four types at once, since the same text can be long enough for one and too short for
 * another.
 */
#include "core/text/FromString.h"

#include "core/text/HString.h"
#include "core/math/Color4.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "core/text/String.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <locale.h>

using Kestrum::FromString;
using Kestrum::String;

namespace {

// Runs every case of a table through FromString into a value that starts at a sentinel; a failed
// conversion must leave the sentinel in place.
template <typename T>
struct Case {
    const char* text;
    bool succeeds;
    T expected;
};

// With the sentinel -99, the text "2147483648" must leave -99 behind; a clamped maximum or the
// row's filler 0 would both be reported. The checks do not stop the loop, and the quoted text in
// the message tells which row failed.
template <typename T>
void CheckCases(std::initializer_list<Case<T>> cases, T sentinel)
{
    for (const Case<T>& c : cases) {
        T value = sentinel;
        EXPECT_EQ(FromString(String(c.text), value), c.succeeds) << '"' << c.text << '"';
        EXPECT_EQ(value, c.succeeds ? c.expected : sentinel) << '"' << c.text << '"';
    }
}

TEST(FromString, Bool)
{
    // Letter case is ignored, but blanks are not: " true" fails although " 300" converts as a
    // number. "10" and "2" show that only the exact digits 0 and 1 count.
    CheckCases<bool>({{"true", true, true},
                      {"TRUE", true, true},
                      {"tRuE", true, true},
                      {"1", true, true},
                      {"false", true, false},
                      {"False", true, false},
                      {"0", true, false},
                      {"yes", false, false},
                      {"", false, false},
                      {" true", false, false},
                      {"true ", false, false},
                      {"10", false, false},
                      {"2", false, false}},
                     true);
    // The table starts from true, so this repeats a failure from false to catch a conversion that
    // writes true.
    bool value = false;
    EXPECT_FALSE(FromString(String("no"), value));
    EXPECT_FALSE(value);
}

TEST(FromString, Int32)
{
    // Digits are read in base ten only, so "0x10" gives the 0 before the x. Both ends of the
    // 32-bit range are accepted and the next value beyond each is refused. A sign must stand
    // directly before a digit, which is why "- 1" fails.
    CheckCases<std::int32_t>({{"12", true, 12},
                              {"12abc", true, 12},
                              {" \t\n-7", true, -7},
                              {"+5", true, 5},
                              {"0x10", true, 0},
                              {"007", true, 7},
                              {"2147483647", true, 2147483647},
                              {"-2147483648", true, std::numeric_limits<std::int32_t>::min()},
                              {"2147483648", false, 0},
                              {"-2147483649", false, 0},
                              {"99999999999999999999999", false, 0},
                              {"abc", false, 0},
                              {"", false, 0},
                              {"-", false, 0},
                              {"- 1", false, 0}},
                             -99);
}

TEST(FromString, UnsignedWidths)
{
    // Negative text wraps modulo 2^32: -4294967295 becomes 4294967296 - 4294967295 = 1. Positive
    // text gets no such treatment, and 4294967296 is refused.
    CheckCases<std::uint32_t>({{"4294967295", true, 4294967295u},
                               {"4294967296", false, 0},
                               {"-1", true, 4294967295u},
                               {"-4294967295", true, 1},
                               {"12x", true, 12},
                               {"x12", false, 0}},
                              77u);
    // Here -1 gives 65535 while 65536 fails. Reading 32 bits and then checking the upper bound
    // would not do, because -1 would arrive as 4294967295 and be refused.
    CheckCases<std::uint16_t>(
        {{"65535", true, 65535}, {"65536", false, 0}, {"-1", true, 65535}, {" 300", true, 300}, {"", false, 0}},
        std::uint16_t(77));
    CheckCases<std::uint8_t>({{"255", true, 255}, {"256", false, 0}, {"-1", true, 255}, {"0", true, 0}, {"z", false, 0}},
                             std::uint8_t(77));
}

TEST(FromString, FloatingPoint)
{
    // The longest valid number at the start wins. "0x1p3" is hexadecimal, 1 times 2^3 = 8, but
    // "0xg" has no hexadecimal digit and falls back to 0. In "100ergs" the e has no digits after
    // it, so it is not an exponent and the result is 100.
    CheckCases<float>({{"1.5", true, 1.5f},
                       {"  -2.25e2", true, -225.0f},
                       {"3abc", true, 3.0f},
                       {".5", true, 0.5f},
                       {"1,5", true, 1.0f},
                       {"0x1p3", true, 8.0f},
                       {"0xg", true, 0.0f},
                       {"+2.5", true, 2.5f},
                       {"+-2", false, 0.0f},
                       {"100ergs", true, 100.0f},
                       // Beyond a float's range is malformed; too small to tell from zero reads as zero.
                       {"1e39", false, 0.0f},
                       {"-3.5e38", false, 0.0f},
                       {"1e-60", true, 0.0f},
                       {"0.0000000000000000000000000000000000000000000000000001", true, 0.0f},
                       {"abc", false, 0.0f},
                       {"", false, 0.0f}},
                      -1.0f);
    // The largest double is about 1.8e308, so 1e308 fits and 1e309 does not. "e5" has no digits
    // before the exponent and is not a number.
    CheckCases<double>({{"0.1", true, 0.1}, {"1e308", true, 1e308}, {"-0.000125", true, -0.000125}, {"e5", false, 0.0}, {"1e309", false, 0.0}},
                       -1.0);
    // The word for infinity converts, although a number too large for the type fails. Code that
    // detects overflow by testing the result for infinity would confuse the two.
    float infinite = 0.0f;
    EXPECT_TRUE(FromString(String("inf"), infinite));
    EXPECT_TRUE(std::isinf(infinite));
}

TEST(FromString, NumbersIgnoreTheProcessLocale)
{
    // A German locale writes the decimal point as a comma, so a conversion that followed it would
    // stop at the dot in "2.5" and give 2.
    const locale_t comma = newlocale(LC_ALL_MASK, "de_DE.UTF-8", static_cast<locale_t>(nullptr));
    if (!comma)
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    // uselocale changes the calling thread only and returns the locale to put back.
    const locale_t previous = uselocale(comma);
    double value = 0.0;
    const bool converted = FromString(String("2.5"), value);
    // The old locale is restored before the other is freed, since a locale must not be freed while
    // in use. Both happen before the checks, so a failure cannot leave the thread in the wrong
    // locale.
    uselocale(previous);
    freelocale(comma);
    EXPECT_TRUE(converted);
    EXPECT_EQ(value, 2.5);
}

TEST(FromString, TextsAlwaysConvert)
{
    Kestrum::HString name;
    EXPECT_TRUE(FromString(String("FromStringTest.Name"), name));
    EXPECT_EQ(name, Kestrum::HString("FromStringTest.Name"));
    // Empty text counts as a successful conversion and clears the name left by the previous call.
    EXPECT_TRUE(FromString(String(), name));
    EXPECT_TRUE(name.IsEmpty());

    String copy("old");
    // The whole text is taken, blanks and multi-byte characters included, and replaces the old
    // content.
    EXPECT_TRUE(FromString(String("any text at all \xC3\xA9"), copy));
    EXPECT_STREQ(copy.CStr(), "any text at all \xC3\xA9");
}

// As sscanf's "%f %f ...": each number after optional white space, so "1-2" is two numbers; text after
// the last number is ignored; fewer numbers fail and leave the sentinel.
TEST(FromString, VectorsAndColours)
{
    const Kestrum::Vector4D sentinel(7.0f, 8.0f, 9.0f, 10.0f);
    const struct {
        const char* text;
        // Decides which types must succeed: a vector needs at least as many numbers as it has
        // components. "1 2" fills a Vector2D, while the other three types fail and keep the
        // sentinel.
        std::uint32_t numbers; // how many leading numbers the text holds
        // Components past the count are fillers. "1,2,3,4" holds just one number, because a comma
        // is not white space and stops the reading, so every type fails on it.
        Kestrum::Vector4D expected;
    } cases[] = {
        {"1 2 3 4", 4, {1, 2, 3, 4}},
        {" 1.5\t-2\n3e1   4 trailing", 4, {1.5f, -2, 30, 4}},
        {"1-2+3-4", 4, {1, -2, 3, -4}},
        {"0.25 0.5 0.75", 3, {0.25f, 0.5f, 0.75f, 0}},
        {"1 2", 2, {1, 2, 0, 0}},
        {"1,2,3,4", 1, {1, 0, 0, 0}},
        {"x 1 2 3", 0, {}},
        {"", 0, {}},
    };
    for (const auto& c : cases) {
        const String text(c.text);
        Kestrum::Vector2D v2(sentinel.x, sentinel.y);
        Kestrum::Vector3D v3(sentinel.x, sentinel.y, sentinel.z);
        Kestrum::Vector4D v4 = sentinel;
        Kestrum::Color4 colour(sentinel);
        EXPECT_EQ(FromString(text, v2), c.numbers >= 2) << c.text;
        EXPECT_EQ(FromString(text, v3), c.numbers >= 3) << c.text;
        EXPECT_EQ(FromString(text, v4), c.numbers >= 4) << c.text;
        EXPECT_EQ(FromString(text, colour), c.numbers >= 4) << c.text;
        // Each size picks its own expectation, the parsed numbers or the full sentinel. A partly
        // filled vector, such as x = 1 with y still 8, matches neither and is reported.
        const Kestrum::Vector4D& want2 = c.numbers >= 2 ? c.expected : sentinel;
        const Kestrum::Vector4D& want3 = c.numbers >= 3 ? c.expected : sentinel;
        const Kestrum::Vector4D& want4 = c.numbers >= 4 ? c.expected : sentinel;
        EXPECT_EQ(v2.x, want2.x) << c.text;
        EXPECT_EQ(v2.y, want2.y) << c.text;
        EXPECT_EQ(v3.x, want3.x) << c.text;
        EXPECT_EQ(v3.z, want3.z) << c.text;
        EXPECT_EQ(v4.y, want4.y) << c.text;
        EXPECT_EQ(v4.w, want4.w) << c.text;
        // The colour shares the four-number expectation, converted from a Vector4D in the same way
        // as its starting value.
        EXPECT_EQ(colour, Kestrum::Color4(want4)) << c.text;
    }
}

} // namespace
