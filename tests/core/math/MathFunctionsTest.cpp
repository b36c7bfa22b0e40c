/*
 * Checks the scalar helpers with small tables and single calls, concentrating on inputs where the
 * order of a comparison matters: ties, signed zeros, NaNs and exact bounds. Results that may be
 * NaN or a signed zero go through a stricter float comparison than the equality operator.
 */
#include "core/math/MathFunctions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace Kestrum {
namespace {

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

// Plain equality rejects two NaNs and accepts 0.0 for -0.0. Here two NaNs match and the zeros
// differ, which lets a test see which argument was returned.
bool IsSameFloat(float a, float b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

TEST(MathFunctions, MinAndMaxGiveTheSecondArgumentOnTiesAndNaNs)
{
    struct Case {
        float a;
        float b;
        float min;
        float max;
    };
    // A comparison with NaN is false, and so is a strict one between equal values; both cases must
    // yield b. Thus (NaN, 1) gives 1 but (1, NaN) gives NaN.
    const Case cases[] = {
        {1.0f, 2.0f, 1.0f, 2.0f},
        {2.0f, 1.0f, 1.0f, 2.0f},
        {-0.0f, 0.0f, 0.0f, 0.0f},
        {0.0f, -0.0f, -0.0f, -0.0f},
        {NaN, 1.0f, 1.0f, 1.0f},
        {1.0f, NaN, NaN, NaN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << ", " << c.b);
        EXPECT_TRUE(IsSameFloat(Min(c.a, c.b), c.min));
        EXPECT_TRUE(IsSameFloat(Max(c.a, c.b), c.max));
    }
    EXPECT_EQ(Min(3.0f, 1.0f, 2.0f), 1.0f);
    EXPECT_EQ(Min(std::int32_t(-3), std::int32_t(2)), -3);
    // Read as signed, 0xFFFFFFFF would be -1 and lose to 3, so this needs an unsigned comparison.
    EXPECT_EQ(Max(std::uint32_t(3), std::uint32_t(0xFFFFFFFFu)), 0xFFFFFFFFu);
}

TEST(MathFunctions, ClampKeepsValuesInsideTheRangeAndSendsNaNToLow)
{
    struct Case {
        float value;
        float expected;
    };
    const Case cases[] = {{-1.0f, 0.0f}, {0.0f, 0.0f}, {0.5f, 0.5f}, {1.0f, 1.0f}, {7.0f, 1.0f}, {NaN, 0.0f}};
    for (const Case& c : cases)
        EXPECT_TRUE(IsSameFloat(Clamp(c.value, 0.0f, 1.0f), c.expected)) << c.value;

    EXPECT_EQ(Clamp(std::int32_t(-5), std::int32_t(-2), std::int32_t(2)), -2);
    EXPECT_EQ(Clamp(std::uint32_t(9), std::uint32_t(1), std::uint32_t(4)), 4u);
    EXPECT_EQ(Clamp<std::uint16_t>(70, 10, 60), 60);
    EXPECT_EQ(Clamp<std::uint16_t>(5, 10, 60), 10);
}

TEST(MathFunctions, EqualsIsInclusiveAndIsZeroIsStrict)
{
    // 1.0, 1.5 and 0.5 are exact in binary, so the difference equals the tolerance without
    // rounding.
    EXPECT_TRUE(Equals(1.0f, 1.5f, 0.5f));
    EXPECT_FALSE(Equals(1.0f, 1.5f, 0.4999f));
    EXPECT_TRUE(Equals(-2.0f, -2.0f, 0.0f));
    EXPECT_FALSE(Equals(NaN, NaN, 1.0f));

    // The same boundary must fail here: a magnitude equal to the tolerance does not count as zero.
    EXPECT_FALSE(IsZero(0.5f, 0.5f));
    EXPECT_FALSE(IsZero(-0.5f, 0.5f));
    EXPECT_TRUE(IsZero(-0.4999f, 0.5f));
}

TEST(MathFunctions, LerpAndAngleConversions)
{
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.0f), 2.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 1.0f), 6.0f);
    EXPECT_FLOAT_EQ(Lerp(2.0f, 6.0f, 0.25f), 3.0f);
    EXPECT_FLOAT_EQ(DegreesToRadians(180.0f), Pi);
    EXPECT_FLOAT_EQ(RadiansToDegrees(Pi / 2.0f), 90.0f);
    // The remainder takes the sign of the dividend: -7.5 is -3 * 2 - 1.5.
    EXPECT_FLOAT_EQ(FMod(-7.5f, 2.0f), -1.5f);
    // The first argument is y, so this is the point (-1, 1), at 135 degrees.
    EXPECT_FLOAT_EQ(Atan2(1.0f, -1.0f), 0.75f * Pi);
}

} // namespace
} // namespace Kestrum
