/*
 * Checks the tick clock, the stopwatch built on the same ticks, and the text that ShowMessageBox
 * prints to standard error. GameTimer is one shared instance, and Initialize sets the start from
 * which its elapsed times count. Clock tests compare readings with one another instead of with
 * fixed durations, so they do not depend on the speed of the machine.
 */
#include "core/threads/GameTimer.h"
#include "core/threads/MessageBox.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum {
namespace {

TEST(GameTimer, ConvertsBetweenTicksAndMilliseconds)
{
    const GameTimer& timer = GameTimer::GetInstance();
    // A tick is one nanosecond.
    EXPECT_EQ(timer.GetTicksPerMillisecond(), 1000000);
    struct Case {
        double milliseconds;
        std::int64_t ticks;
    };
    // Fractions of a tick are cut off: 0.0000015 ms is 1.5 ticks and gives 1, where rounding to
    // nearest would give 2.
    const Case cases[] = {{0.0, 0}, {1.0, 1000000}, {16.5, 16500000}, {0.0000015, 1}, {-2.0, -2000000}};
    for (const Case& c : cases)
        EXPECT_EQ(timer.MillisecondsToTicks(c.milliseconds), c.ticks) << c.milliseconds;
    EXPECT_DOUBLE_EQ(timer.TicksToMilliseconds(1000000), 1.0);
    EXPECT_DOUBLE_EQ(timer.TicksToMilliseconds(2500000), 2.5);
    EXPECT_DOUBLE_EQ(timer.TicksToMilliseconds(0), 0.0);
}

TEST(GameTimer, CountsFromInitialize)
{
    GameTimer& timer = GameTimer::GetInstance();
    EXPECT_EQ(&timer, &GameTimer::GetInstance());
    // Has to be read before Initialize to serve as a lower bound for the start.
    const std::int64_t before = timer.GetCurrentTicks();
    timer.Initialize();
    EXPECT_GE(timer.GetStartTicks(), before);
    const std::int64_t first = timer.GetTicksSinceStart();
    const std::int64_t second = timer.GetTicksSinceStart();
    EXPECT_GE(first, 0);
    EXPECT_GE(second, first);
    // This call reads the clock again, later than the second reading, so it may be larger but not
    // smaller.
    EXPECT_GE(timer.GetMillisecondsSinceStart(), timer.TicksToMilliseconds(second));
}

class StopwatchTest : public testing::Test {
protected:
    // Waits (boundedly) until the counter has moved past a value, so that spans are not empty.
    static void WaitPast(std::int64_t ticks)
    {
        const GameTimer& timer = GameTimer::GetInstance();
        // The attempt limit turns a stuck counter into a failed check in the test instead of an
        // endless loop.
        for (int attempt = 0; attempt < 100000000 && timer.GetCurrentTicks() <= ticks; ++attempt) {
        }
    }

    const GameTimer& timer = GameTimer::GetInstance();
};

TEST_F(StopwatchTest, StartsEmptyAndMeasuresToStop)
{
    Stopwatch stopwatch;
    EXPECT_EQ(stopwatch.GetStartTicks(), 0);
    EXPECT_EQ(stopwatch.GetEndTicks(), 0);
    stopwatch.Start();
    // Start sets both ends to the same reading, so the elapsed time is exactly zero and can be
    // compared without a tolerance.
    EXPECT_EQ(stopwatch.GetStartTicks(), stopwatch.GetEndTicks());
    EXPECT_EQ(stopwatch.GetElapsedMilliseconds(), 0.0);
    // Without the wait, Start and Stop could read the same tick and the span would be empty.
    WaitPast(stopwatch.GetStartTicks());
    stopwatch.Stop();
    const std::int64_t span = stopwatch.GetEndTicks() - stopwatch.GetStartTicks();
    EXPECT_GT(span, 0);
    EXPECT_DOUBLE_EQ(stopwatch.GetElapsedMilliseconds(), timer.TicksToMilliseconds(span));
    EXPECT_DOUBLE_EQ(stopwatch.GetElapsedSeconds(), timer.TicksToMilliseconds(span) / 1000.0);
}

TEST_F(StopwatchTest, EachLapMeasuresFromThePreviousLap)
{
    Stopwatch stopwatch;
    stopwatch.Start();
    // Kept aside because Lap moves the start.
    const std::int64_t started = stopwatch.GetStartTicks();
    WaitPast(started);
    const double firstLap = stopwatch.Lap();
    const std::int64_t firstEnd = stopwatch.GetEndTicks();
    // Lap returns the span up to now and makes its end the next start. Started at 100 and lapped
    // at 250, it measures 150 ticks, and the next lap counts from 250.
    EXPECT_EQ(stopwatch.GetStartTicks(), firstEnd);
    EXPECT_DOUBLE_EQ(firstLap, timer.TicksToMilliseconds(firstEnd - started));

    WaitPast(firstEnd);
    const double secondLapSeconds = stopwatch.LapSeconds();
    const std::int64_t secondEnd = stopwatch.GetEndTicks();
    // The second span starts at the first lap's end, so no time between laps is lost or counted
    // twice.
    EXPECT_DOUBLE_EQ(secondLapSeconds, timer.TicksToMilliseconds(secondEnd - firstEnd) / 1000.0);
    EXPECT_EQ(stopwatch.GetStartTicks(), secondEnd);
}

TEST(MessageBox, PrintsTitleAndMessageWithWarningForAMissingTitle)
{
    struct Case {
        const char* message;
        const char* title;
        const char* printed;
    };
    // A null title and an empty one both give the "Warning" prefix, while a null message leaves
    // the text after the prefix empty.
    const Case cases[] = {
        {"Could not save", "Profile", "Profile: Could not save\n"},
        {"Could not save", "", "Warning: Could not save\n"},
        {"Could not save", nullptr, "Warning: Could not save\n"},
        {nullptr, "Profile", "Profile: \n"},
    };
    for (const Case& c : cases) {
        // Capture has to start before the call; fetching the text ends it, so each case captures
        // just its own output.
        testing::internal::CaptureStderr();
        ShowMessageBox(c.message, c.title);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), std::string(c.printed));
    }
}

} // namespace
} // namespace Kestrum
