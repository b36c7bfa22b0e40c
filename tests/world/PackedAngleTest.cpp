/*
 * Checks the conversions between directions, angles in radians and angles packed into 16 bits. The
 * angle runs in the x-z plane from the x axis toward z, ignores y, and maps a full turn onto 0 to
 * 65535. Packing truncates, so a round trip may fall short by up to one step. Input without a
 * usable angle, such as a zero vector, an infinity or a NaN, gives 0.
 */
#include "world/math/PackedAngle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace Kestrum {
namespace {

constexpr float FullTurn = 6.2831855f;
constexpr float Infinity = std::numeric_limits<float>::infinity();
constexpr float NotANumber = std::numeric_limits<float>::quiet_NaN();

TEST(PackedAngleTest, DirectionsPackAboutTheYAxis)
{
    struct Case {
        Vector3D direction;
        std::int32_t packed;
    };
    // Truncation shows in the quarters: 65535 / 4 = 16383.75 packs to 16383, a half of 32767.5 to
    // 32767 and three quarters, 49151.25, to 49151.
    const Case cases[] = {
        {{0.0f, 5.0f, 0.0f}, 0},       {{0.0f, 0.0f, 0.0f}, 0},      {{1.0f, 0.0f, 0.0f}, 0},
        {{0.0f, 0.0f, 1.0f}, 16383},   {{0.0f, 0.0f, -1.0f}, 49151}, {{-1.0f, 0.0f, 0.0f}, 32767},
        {{3.0f, -7.0f, 3.0f}, 8191},   {{1e-4f, 0.0f, 0.0f}, 0},     {{NotANumber, 0.0f, 1.0f}, 0},
        {{Infinity, 0.0f, 0.0f}, 0},   {{1e-8f, 0.0f, 0.0f}, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DirectionToPackedAngle(c.direction), c.packed)
            << c.direction.x << ", " << c.direction.y << ", " << c.direction.z;
}

// Any horizontal direction comes back within one packing step, also right beside the x axis, where the
// cosine is closest to 1 or -1.
TEST(PackedAngleTest, UnpackedDirectionsPointAlongTheOriginalWithinOneStep)
{
    // A turn has 65535 steps, not 65536, so 0 and 65535 both point along the x axis.
    const float step = FullTurn / 65535.0f;
    for (int i = 0; i < 7200; ++i) {
        const double angle = static_cast<double>(i) * 2.0 * 3.14159265358979323846 / 7200.0;
        for (const double nudge : {0.0, 1e-7, -1e-7}) {
            const Vector3D direction(static_cast<float>(std::cos(angle + nudge)) * 3.0f, 0.25f,
                                     static_cast<float>(std::sin(angle + nudge)) * 3.0f);
            const std::int32_t packed = DirectionToPackedAngle(direction);
            ASSERT_GE(packed, 0);
            ASSERT_LE(packed, 65535);
            const Vector3D back = PackedAngleToDirection(static_cast<std::uint16_t>(packed));
            EXPECT_EQ(back.y, 0.0f);
            // The packed angle lies at most one step short of the direction's own (truncation).
            const double own = std::atan2(static_cast<double>(direction.z), static_cast<double>(direction.x));
            const double unpacked = std::atan2(static_cast<double>(back.z), static_cast<double>(back.x));
            // Adding two turns keeps the argument of fmod positive. A difference just below zero
            // then comes out near a full turn, and the fold below makes it slightly negative
            // again.
            double shortfall = std::fmod(own - unpacked + 4.0 * 3.14159265358979323846, 2.0 * 3.14159265358979323846);
            if (shortfall > 3.14159265358979323846)
                shortfall -= 2.0 * 3.14159265358979323846;
            EXPECT_GE(shortfall, -1e-5) << i << " " << packed;
            EXPECT_LE(shortfall, step + 1e-5) << i << " " << packed;
        }
    }
}

TEST(PackedAngleTest, WrappingPackingAndUnpacking)
{
    struct Case {
        float radians;
        float wrapped;
    };
    // The upper end belongs to the range: one and two whole turns both give FullTurn, not 0, while
    // minus one turn gives 0. Negative angles come in from above: -0.5 becomes 5.7831855.
    const Case cases[] = {
        {0.0f, 0.0f},           {1.0f, 1.0f},         {FullTurn, FullTurn},        {2.0f * FullTurn, FullTurn},
        {-0.5f, 5.7831855f},    {-FullTurn, 0.0f},    {7.0f, 7.0f - FullTurn},     {-7.0f, 2.0f * FullTurn - 7.0f},
        {Infinity, 0.0f},       {-Infinity, 0.0f},    {NotANumber, 0.0f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(WrapAngle(c.radians), c.wrapped, 2e-6f) << c.radians;

    // Huge angles end at once, inside the range (a loop of whole turns never would).
    for (const float huge : {1e30f, -1e30f, 3.0e38f, -3.0e38f, 1e7f}) {
        const float wrapped = WrapAngle(huge);
        EXPECT_GE(wrapped, 0.0f) << huge;
        EXPECT_LE(wrapped, FullTurn) << huge;
        EXPECT_GE(PackAngle(huge), 0) << huge;
        EXPECT_LE(PackAngle(huge), 65535) << huge;
    }

    EXPECT_EQ(PackAngle(FullTurn), 65535);
    EXPECT_EQ(PackAngle(0.0f), 0);
    EXPECT_EQ(PackAngle(-0.5f), PackAngle(5.7831855f));
    EXPECT_EQ(PackAngle(NotANumber), 0);
    EXPECT_FLOAT_EQ(UnpackAngle(65535), FullTurn);
    EXPECT_EQ(UnpackAngle(0), 0.0f);
    EXPECT_FLOAT_EQ(UnpackAngle(16384), 16384.0f * FullTurn / 65535.0f);
    // 16384 lies a quarter of a step past the exact quarter turn, so x is about -0.00002 and needs
    // the wider tolerance.
    const Vector3D quarter = PackedAngleToDirection(16384);
    EXPECT_NEAR(quarter.x, 0.0f, 1e-4f);
    EXPECT_NEAR(quarter.z, 1.0f, 1e-6f);
}

} // namespace
} // namespace Kestrum
