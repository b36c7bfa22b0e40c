/*
 * Checks how LeaderboardValue turns a type word and a 64-bit payload into numbers and text, using
 * a table with the expected result of each getter.
 */
#include "game/progress/LeaderboardValue.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace Kestrum {
namespace {

TEST(LeaderboardValueTest, GettersAndTextFollowTheTypeWord)
{
    struct Case {
        std::int32_t type;
        std::uint64_t payload;
        std::int32_t int32;
        std::int64_t int64;
        std::uint64_t uint64;
        const char* text;
    };
    const std::uint64_t minusOne32 = 0xFFFFFFFFu;
    const std::uint64_t minusOne64 = ~std::uint64_t{0};
    // For type 3 the payload 0x1234567880000000 is cut to its low half 0x80000000, the smallest
    // 32-bit number. Type 1 gives 0 through GetInt32 even for -1, which would fit, and type 2
    // answers only through GetUInt64 and the text.
    const Case cases[] = {
        {0, 42, 42, 42, 0, "42"},
        {3, 42, 42, 42, 0, "42"},
        // A 32-bit value reads only the low half and sign-extends it.
        {0, minusOne32, -1, -1, 0, "-1"},
        {3, 0x1234567880000000ull, INT32_MIN, INT32_MIN, 0, "-2147483648"},
        {1, minusOne64, 0, -1, 0, "-1"},
        {4, 0x8000000000000000ull, 0, INT64_MIN, 0, "-9223372036854775808"},
        {1, 5000000000ull, 0, 5000000000ll, 0, "5000000000"},
        {2, minusOne64, 0, 0, minusOne64, "18446744073709551615"},
        {2, 7, 0, 0, 7, "7"},
        // Other type words hold nothing the getters read.
        {6, 42, 0, 0, 0, ""},
        {-1, 42, 0, 0, 0, ""},
        {5, 42, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        const LeaderboardValue value(c.type, c.payload);
        EXPECT_EQ(value.GetInt32(), c.int32) << c.type << " " << c.payload;
        EXPECT_EQ(value.GetInt64(), c.int64) << c.type << " " << c.payload;
        EXPECT_EQ(value.GetUInt64(), c.uint64) << c.type << " " << c.payload;
        EXPECT_STREQ(value.ToString().CStr(), c.text) << c.type << " " << c.payload;
    }

    // The text constructor sets type 5 itself, while type 5 with a number as payload has an empty
    // text. The %s has to come back unchanged, so the text must not be used as a format.
    const LeaderboardValue text(String("Ada: 12 %s"));
    EXPECT_EQ(text.GetType(), 5);
    EXPECT_STREQ(text.ToString().CStr(), "Ada: 12 %s");
    EXPECT_EQ(text.GetInt32(), 0);
    EXPECT_EQ(text.GetInt64(), 0);
    EXPECT_EQ(text.GetUInt64(), 0u);
    EXPECT_STREQ(LeaderboardValue().ToString().CStr(), "0");
}

} // namespace
} // namespace Kestrum
