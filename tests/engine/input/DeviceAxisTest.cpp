/*
 * Checks how InputAxis turns raw integer readings into values from -1 to 1, or from 0 to 1 for a
 * unipolar axis, and how dead zones force those values to 0. The tests drive axes directly, with
 * no device around them: set a range and a zone, write a raw value, read back the result. They go
 * from single axes, through the integer bounds kept for a zone, to linked pairs whose two axes are
 * zeroed together.
 */
#include "engine/input/InputDevice.h"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrum {
namespace {

struct SingleAxisCase {
    const char* name;
    std::int32_t minimum;
    std::int32_t maximum;
    InputAxis::DeadZoneKind kind;
    float size;
    bool unipolar;
    std::int32_t raw;
    float expected;
};

// Handles the two zone kinds that need just one axis. Another kind leaves the axis untouched,
// which is how the NoDeadZone cases run; the pair kinds need a second axis and have their own
// static setters.
void ApplyDeadZone(InputAxis& axis, const InputAxis::DeadZoneKind kind, const float size)
{
    if (kind == InputAxis::CentredDeadZone)
        axis.SetCentredDeadZone(size);
    else if (kind == InputAxis::OneSidedDeadZone)
        axis.SetOneSidedDeadZone(size);
}

// Each side of the centre is scaled by its own length, so -1 gives -1/32768 while 16384 gives
// 16384/32767. Values outside a dead zone are not rescaled: 6553 reads 0 and 6554 jumps to
// 6554/32767. For the range 0 to 255 the centre is 127, not 127.5.
TEST(DeviceAxisTest, SingleAxesNormaliseAroundTheirCentreAndApplyTheirDeadZone)
{
    constexpr std::int32_t Min = InputAxis::DefaultMinimum;
    constexpr std::int32_t Max = InputAxis::DefaultMaximum;
    const SingleAxisCase cases[] = {
        {"centre reads exactly 0", Min, Max, InputAxis::NoDeadZone, 0.0f, false, 0, 0.0f},
        {"full right", Min, Max, InputAxis::NoDeadZone, 0.0f, false, Max, 1.0f},
        {"full left", Min, Max, InputAxis::NoDeadZone, 0.0f, false, Min, -1.0f},
        {"half right", Min, Max, InputAxis::NoDeadZone, 0.0f, false, 16384, 16384.0f / 32767.0f},
        {"beyond the range is clamped", Min, Max, InputAxis::NoDeadZone, 0.0f, false, 100000, 1.0f},
        {"centred zone edge", Min, Max, InputAxis::CentredDeadZone, 0.2f, false, 6553, 0.0f},
        {"centred zone lower edge", Min, Max, InputAxis::CentredDeadZone, 0.2f, false, -6553, 0.0f},
        {"just outside the centred zone", Min, Max, InputAxis::CentredDeadZone, 0.2f, false, 6554, 6554.0f / 32767.0f},
        {"zero-size centred zone at rest", Min, Max, InputAxis::CentredDeadZone, 0.0f, false, 0, 0.0f},
        {"zero-size centred zone moved", Min, Max, InputAxis::CentredDeadZone, 0.0f, false, -1, -1.0f / 32768.0f},
        {"trigger released", 0, 255, InputAxis::NoDeadZone, 0.0f, true, 0, 0.0f},
        {"trigger full", 0, 255, InputAxis::NoDeadZone, 0.0f, true, 255, 1.0f},
        {"trigger inside one-sided zone", 0, 255, InputAxis::OneSidedDeadZone, 0.1f, true, 25, 0.0f},
        {"trigger leaving one-sided zone", 0, 255, InputAxis::OneSidedDeadZone, 0.1f, true, 26, 26.0f / 255.0f},
        {"odd range centre", 0, 255, InputAxis::NoDeadZone, 0.0f, false, 127, 0.0f},
        {"odd range top", 0, 255, InputAxis::NoDeadZone, 0.0f, false, 255, 1.0f},
        {"odd range bottom", 0, 255, InputAxis::NoDeadZone, 0.0f, false, 0, -1.0f},
    };
    for (const SingleAxisCase& test : cases) {
        InputAxis axis(XboxLeftThumbstickX);
        axis.SetRange(test.minimum, test.maximum);
        ApplyDeadZone(axis, test.kind, test.size);
        if (test.unipolar)
            axis.SetUnipolarValue(test.raw);
        else
            axis.SetBipolarValue(test.raw);
        EXPECT_FLOAT_EQ(axis.GetValue(), test.expected) << test.name;
        // The raw value is clamped as well as the normalised one: 100000 must not be kept above
        // 32767.
        EXPECT_GE(axis.GetRawValue(), test.minimum) << test.name;
        EXPECT_LE(axis.GetRawValue(), test.maximum) << test.name;
    }
}

TEST(DeviceAxisTest, DeadZoneBoundsFollowTheRange)
{
    // Bounds are cut toward zero: 0.2 of 32767 is 6553.4 and 0.2 of 32768 is 6553.6, yet both ends
    // stop at 6553. For the trigger, 0.1 of 255 is 25.5 and gives 25.
    InputAxis stick;
    stick.SetCentredDeadZone(0.2f);
    EXPECT_EQ(stick.GetDeadZoneLow(), -6553);
    EXPECT_EQ(stick.GetDeadZoneHigh(), 6553);
    InputAxis trigger;
    trigger.SetRange(0, 255);
    trigger.SetOneSidedDeadZone(0.1f);
    EXPECT_EQ(trigger.GetDeadZoneLow(), 0);
    EXPECT_EQ(trigger.GetDeadZoneHigh(), 25);
}

// Bounds are computed in floats; beyond the 32-bit range they stop at its ends instead of wrapping (the
// bare conversion is undefined, and on x86 turns a huge zone into no zone at all).
TEST(DeviceAxisTest, DeadZoneBoundsSaturateAtTheIntegerRange)
{
    constexpr std::int32_t Lowest = std::numeric_limits<std::int32_t>::min();
    constexpr std::int32_t Highest = std::numeric_limits<std::int32_t>::max();
    InputAxis wide;
    wide.SetRange(Lowest, Highest);
    // A size of 1 already overflows here: as a float, the highest 32-bit value rounds up to
    // 2147483648, one more than the type can hold.
    wide.SetOneSidedDeadZone(1.0f);
    EXPECT_EQ(wide.GetDeadZoneHigh(), Highest);
    wide.SetCentredDeadZone(1.0f);
    EXPECT_EQ(wide.GetDeadZoneLow(), Lowest);
    EXPECT_EQ(wide.GetDeadZoneHigh(), Highest);

    struct SizeCase {
        float size;
        std::int32_t centredLow;
        std::int32_t centredHigh;
        std::int32_t oneSidedHigh;
    };
    // A negative size turns the zone inside out, with its low bound at the highest integer and its
    // high bound at the lowest. NaN lies beyond neither end and gives 0.
    const SizeCase cases[] = {
        {1e10f, Lowest, Highest, Highest},
        {std::numeric_limits<float>::infinity(), Lowest, Highest, Highest},
        {-1e10f, Highest, Lowest, Lowest},
        {std::numeric_limits<float>::quiet_NaN(), 0, 0, 0},
    };
    for (const SizeCase& test : cases) {
        InputAxis axis;
        axis.SetCentredDeadZone(test.size);
        EXPECT_EQ(axis.GetDeadZoneLow(), test.centredLow) << test.size;
        EXPECT_EQ(axis.GetDeadZoneHigh(), test.centredHigh) << test.size;
        axis.SetOneSidedDeadZone(test.size);
        EXPECT_EQ(axis.GetDeadZoneHigh(), test.oneSidedHigh) << test.size;
    }
}

struct PairCase {
    const char* name;
    InputAxis::DeadZoneKind kind;
    float size;
    std::int32_t x;
    std::int32_t y;
    bool zeroed;
};

TEST(DeviceAxisTest, PairDeadZonesZeroBothAxesTogether)
{
    // 0.25 of 32767 is about 8191. Radial zones compare the distance: 5000, 5000 lies 7071 from
    // the centre and is inside, 6000, 6000 lies 8485 away and is outside. Square zones compare
    // each axis alone, so 8000, -8000 is inside although it lies 11314 away.
    const PairCase cases[] = {
        {"radial, inside", InputAxis::RadialPairDeadZone, 0.25f, 5000, 5000, true},
        {"radial, on one axis inside", InputAxis::RadialPairDeadZone, 0.25f, 8000, 0, true},
        {"radial, corner outside", InputAxis::RadialPairDeadZone, 0.25f, 6000, 6000, false},
        {"radial, one axis outside", InputAxis::RadialPairDeadZone, 0.25f, 9000, 0, false},
        {"square, corner inside", InputAxis::SquarePairDeadZone, 0.25f, 8000, -8000, true},
        {"square, one axis outside", InputAxis::SquarePairDeadZone, 0.25f, 8000, 9000, false},
        {"centre with no size", InputAxis::RadialPairDeadZone, 0.0f, 0, 0, true},
    };
    for (const PairCase& test : cases) {
        InputAxis x(XboxLeftThumbstickX);
        InputAxis y(XboxLeftThumbstickY);
        if (test.kind == InputAxis::RadialPairDeadZone)
            InputAxis::SetRadialDeadZone(x, y, test.size);
        else
            InputAxis::SetSquareDeadZone(x, y, test.size);
        // Two polls, so the first axis also sees the partner's current raw value.
        for (int poll = 0; poll < 2; ++poll) {
            // For 6000, 6000 the first x is tested against a y still at 0 and falls inside; the
            // second x sees 6000 and gets its real value.
            x.SetBipolarValue(test.x);
            y.SetBipolarValue(test.y);
        }
        if (test.zeroed) {
            EXPECT_EQ(x.GetValue(), 0.0f) << test.name;
            EXPECT_EQ(y.GetValue(), 0.0f) << test.name;
        } else {
            EXPECT_FLOAT_EQ(x.GetValue(), float(test.x) / 32767.0f) << test.name;
            EXPECT_FLOAT_EQ(y.GetValue(), float(test.y) / (test.y < 0 ? 32768.0f : 32767.0f)) << test.name;
        }
        // Either pair setter links the axes in both directions, so that each can take the other's
        // raw value into account.
        EXPECT_EQ(x.GetPartner(), &y);
        EXPECT_EQ(y.GetPartner(), &x);
    }
}

} // namespace
} // namespace Kestrum
