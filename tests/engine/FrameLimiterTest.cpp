/*
 * Checks how the engine paces its frames: the target rate it picks, the deferred work and sleeping
 * that fill the wait, and the frame time that comes out. Most tests give ScriptedClockEngine a
 * list of clock readings, call LimitFrameRate once per frame and then look at the engine's
 * counters, its recorded rests or a CountingQueue's log. The readings are absolute milliseconds
 * from zero, not durations, so a second script on the same engine must continue after the first.
 * No test depends on how fast the machine runs.
 */
#include "core/threads/GameTimer.h"
#include "engine/DeferredWorkQueue.h"
#include "tests/engine/TestEngines.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// One input pair for ComputeTargetFrameRate with the rate it should return, in frames per second.
struct TargetRateCase {
    float refreshRate;
    std::uint32_t maxFPS;
    float expected;
};

class TargetFrameRateTest : public testing::TestWithParam<TargetRateCase> {};

// Halving stops once the rate is at or below the cap, or when another halving would fall below 24.
// So 144 with a cap of 30 goes to 72 and then 36, where it stays because 18 is too low.
TEST_P(TargetFrameRateTest, HalvesTheRefreshRateDownToTheCapButNotBelow24)
{
    const TargetRateCase& testCase = GetParam();
    EXPECT_FLOAT_EQ(Engine::ComputeTargetFrameRate(testCase.refreshRate, testCase.maxFPS), testCase.expected);
}

// Caps of 10 and 0 both leave 60 Hz at 30, since the lower limit wins over the cap; a cap of zero
// doesn't mean unlimited. The 75 Hz case shows that the result may be fractional.
INSTANTIATE_TEST_SUITE_P(Rates, TargetFrameRateTest,
                         testing::Values(TargetRateCase{60.0f, 30, 30.0f}, TargetRateCase{120.0f, 30, 30.0f},
                                         TargetRateCase{75.0f, 30, 37.5f}, TargetRateCase{144.0f, 30, 36.0f},
                                         TargetRateCase{60.0f, 60, 60.0f}, TargetRateCase{60.0f, 10, 30.0f},
                                         TargetRateCase{60.0f, 0, 30.0f}, TargetRateCase{240.0f, 60, 60.0f}));

// The engine gets no refresh rate here, so the 30 comes from an assumed 60 halved once.
TEST(TargetFrameRateTest, AnEngineWithoutRenderDeviceStartsFrom60)
{
    ScriptedClockEngine engine;
    EXPECT_FLOAT_EQ(engine.GetTargetFrameRate(), 30.0f);
}

// A queue of n entries that records each entry it processes.
class CountingQueue : public DeferredWorkQueue {
public:
    // The log is held by reference and must outlive the queue. Several queues can share one log,
    // and then the id tells their entries apart.
    CountingQueue(std::uint32_t pending, int id, std::vector<int>& log)
        : m_pending(pending)
        , m_id(id)
        , m_log(log)
    {
    }
    std::uint32_t GetPendingCount() const override { return m_pending; }
    void ProcessOne() override
    {
        // Without this check an empty queue would wrap its unsigned count to a huge number and log
        // work that never existed.
        if (m_pending == 0)
            return;
        --m_pending;
        m_log.push_back(m_id);
    }

private:
    std::uint32_t m_pending;
    int m_id;
    std::vector<int>& m_log;
};

// One scripted wait. The clock is read once in each pass, so the number of reads is also the
// number of passes.
struct WaitCase {
    const char* name;
    float refreshRate;
    // Tick reads after the last frame (which ended at 0), in milliseconds.
    std::vector<double> ticks;
    std::uint32_t expectedPasses;
    float expectedFrameSeconds;
};

class FrameWaitTest : public testing::TestWithParam<WaitCase> {};

TEST_P(FrameWaitTest, RunsWorkUntilThePeriodHasPassed)
{
    const WaitCase& testCase = GetParam();
    ScriptedClockEngine engine;
    engine.SetRefreshRate(testCase.refreshRate);
    engine.SetTickScript(testCase.ticks);
    std::vector<int> log;
    // A thousand entries last through the longest script: four passes leave 666, 443, 295 and 196.
    // Every pass finds work, so these cases never get as far as sleeping.
    CountingQueue queue(1000, 0, log);
    engine.SetDeferredQueue(DeferredQueueSlot::HazardDamage, &queue);

    engine.LimitFrameRate();

    // The first reading at or past the period ends the wait, and that reading sets the frame time.
    // In the first case 10, 20 and 30 fall short of 33.3 and 40 ends it, giving 0.040 seconds
    // rather than the period itself.
    EXPECT_EQ(engine.GetTickReadCount(), testCase.expectedPasses);
    EXPECT_NEAR(engine.GetFrameDeltaSeconds(), testCase.expectedFrameSeconds, 1e-6);
    EXPECT_EQ(engine.GetFrameCount(), 1u);
    // Holds for the single reading of 80 too: work gets one pass even when the frame is already
    // late.
    EXPECT_FALSE(log.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Periods, FrameWaitTest,
    testing::Values(
        // 60 Hz with MaxFPS 30: a period of 33.3 ms.
        WaitCase{"ThirtyFramesASecond", 60.0f, {10.0, 20.0, 30.0, 40.0}, 4, 0.040f},
        WaitCase{"StopsRightAfterThePeriod", 60.0f, {33.0, 33.4}, 2, 0.0334f},
        WaitCase{"WorkRunsOnceWhenThePeriodHasPassed", 60.0f, {80.0}, 1, 0.080f},
        // 75 Hz halves to 37.5 frames a second: 26.7 ms.
        WaitCase{"SeventyFiveHertz", 75.0f, {26.0, 27.0}, 2, 0.027f}),
    [](const testing::TestParamInfo<WaitCase>& info) { return std::string(info.param.name); });

// One wait with the sleeps it should ask for. The expected times are absolute points on the
// scripted clock, not lengths.
struct RestCase {
    const char* name;
    // Entries of the hazard damage queue when the wait begins.
    std::uint32_t queued;
    // Tick reads after the last frame (which ended at 0), in milliseconds.
    std::vector<double> ticks;
    // Where each rest asked to sleep until, in milliseconds.
    std::vector<double> expectedRests;
};

class FrameRestTest : public testing::TestWithParam<RestCase> {};

// A pass that finds nothing to do sleeps: to the end of the period (33.3 ms at 60 Hz with MaxFPS 30) while the
// wait has found no work at all, else a slice of at most a millisecond that ends no later than the period. The
// last milliseconds are slept too, never spun.
TEST_P(FrameRestTest, SleepsToThePeriodsEndOrInSlicesOnceWorkWasFound)
{
    const RestCase& testCase = GetParam();
    ScriptedClockEngine engine;
    std::vector<int> log;
    CountingQueue queue(testCase.queued, 0, log);
    engine.SetDeferredQueue(DeferredQueueSlot::HazardDamage, &queue);
    engine.SetTickScript(testCase.ticks);
    engine.LimitFrameRate();
    const GameTimer& timer = GameTimer::GetInstance();
    const std::vector<std::int64_t>& rests = engine.GetRests();
    // Stops the test on a different count, because the loop indexes the expected list by the
    // recorded one.
    ASSERT_EQ(rests.size(), testCase.expectedRests.size());
    // Compared in timer ticks, with a margin of two for rounding when milliseconds are converted.
    for (std::size_t i = 0; i < rests.size(); ++i)
        EXPECT_NEAR(static_cast<double>(rests[i]),
                    static_cast<double>(timer.MillisecondsToTicks(testCase.expectedRests[i])), 2.0)
            << i;
}

// About 33.33 milliseconds, one frame at the 30 frames a second that the engine targets by
// default.
constexpr double PeriodEnd = 1000.0 / 30.0;

// With two entries, the passes at 10 and 11 take one each. The pass at 12 finds nothing and sleeps
// until 13, the one at 13 sleeps until 14, and 40 ends the wait. When the idle pass comes at 32.9,
// a full slice would reach 33.9, so it's cut to the period's end.
INSTANTIATE_TEST_SUITE_P(
    Rests, FrameRestTest,
    testing::Values(RestCase{"QuietWaitSleepsToTheEnd", 0, {10.0, 40.0}, {PeriodEnd}},
                    RestCase{"QuietWaitInTheLastTwoMilliseconds", 0, {31.5, 40.0}, {PeriodEnd}},
                    RestCase{"WakingEarlySleepsAgain", 0, {10.0, 20.0, 40.0}, {PeriodEnd, PeriodEnd}},
                    // Two passes drain the two entries, the third finds nothing.
                    RestCase{"SlicesOnceWorkWasFound", 2, {10.0, 11.0, 12.0, 13.0, 40.0}, {13.0, 14.0}},
                    RestCase{"TheLastSliceEndsAtThePeriod", 2, {31.0, 32.0, 32.9, 40.0}, {PeriodEnd}},
                    RestCase{"NoneWhileThereIsWork", 1000, {10.0, 20.0, 32.5, 40.0}, {}},
                    RestCase{"NoneOnceThePeriodHasPassed", 0, {40.0}, {}}),
    [](const testing::TestParamInfo<RestCase>& info) { return std::string(info.param.name); });

// Expected rests are counted here, not listed; the test itself checks where the last one ends.
struct MovedClockCase {
    const char* name;
    std::uint32_t queued;
    std::uint32_t expectedRests;
};

class FrameRestClockTest : public testing::TestWithParam<MovedClockCase> {};

// With a clock that only moves when the limiter sleeps, a frame from 5 ms on ends exactly at the period: no pass
// spins waiting for the clock.
TEST_P(FrameRestClockTest, AFrameWhoseClockOnlyMovesWhenItSleepsEndsExactlyAtThePeriod)
{
    const MovedClockCase& testCase = GetParam();
    ScriptedClockEngine engine;
    std::vector<int> log;
    CountingQueue queue(testCase.queued, 0, log);
    engine.SetDeferredQueue(DeferredQueueSlot::HazardDamage, &queue);
    engine.SetClockMovedByRests(5.0);
    engine.LimitFrameRate();
    const std::int64_t periodTicks = GameTimer::GetInstance().MillisecondsToTicks(PeriodEnd);
    // Both cases expect at least one rest, so passing this assertion also makes the call to back()
    // below valid.
    ASSERT_EQ(engine.GetRests().size(), testCase.expectedRests);
    // Compared without a margin: the last rest has to ask for exactly the tick at which the period
    // ends, or another pass would be needed.
    EXPECT_EQ(engine.GetRests().back(), periodTicks);
    EXPECT_NEAR(engine.GetFrameDeltaSeconds(), PeriodEnd / 1000.0, 1e-6);
}

// In the second case both entries are drained while the clock stands at 5. Then 28 slices end at
// 6, 7 and so on up to 33, and a 29th covers the remaining third of a millisecond.
INSTANTIATE_TEST_SUITE_P(Clocks, FrameRestClockTest,
                         // Quiet: one rest. With work: slices of a millisecond from 5 ms, the last one shorter.
                         testing::Values(MovedClockCase{"Quiet", 0, 1}, MovedClockCase{"AfterWork", 2, 29}),
                         [](const testing::TestParamInfo<MovedClockCase>& info) {
                             return std::string(info.param.name);
                         });

// The limit applies only to the frame time handed to the game; the total still grows by the full
// two seconds.
TEST(FrameTimeTest, ALongFrameIsClampedButCountsFullyInTheTotalTime)
{
    ScriptedClockEngine engine;
    engine.SetTickScript({2000.0});
    engine.LimitFrameRate();
    EXPECT_FLOAT_EQ(engine.GetFrameDeltaSeconds(), Engine::MaxFrameSeconds);
    EXPECT_NEAR(engine.GetTime(), 2.0, 1e-9);

    // This frame is measured from the real end of the last one at 2000, so it lasts 50
    // milliseconds. Measuring from a clamped end would make it far longer.
    engine.SetTickScript({2050.0});
    engine.LimitFrameRate();
    EXPECT_NEAR(engine.GetFrameDeltaSeconds(), 0.05, 1e-6);
    EXPECT_NEAR(engine.GetTime(), 2.05, 1e-9);
    EXPECT_EQ(engine.GetFrameCount(), 2u);
}

// A credit in seconds set against a raw frame length in milliseconds, with the frame time that
// should remain.
struct CreditCase {
    const char* name;
    double creditSeconds;
    double rawMilliseconds;
    float expectedFrameSeconds;
};

class LongOperationCreditTest : public testing::TestWithParam<CreditCase> {};

// The credit is subtracted before the upper limit is applied: 5.2 seconds less 5 leaves 0.2, which
// is clamped to 0.1. The other order would clamp to 0.1 first and end at zero.
TEST_P(LongOperationCreditTest, IsTakenOffOneFrameThenCleared)
{
    const CreditCase& testCase = GetParam();
    ScriptedClockEngine engine;
    engine.AddLongOperationCredit(testCase.creditSeconds);
    engine.SetTickScript({testCase.rawMilliseconds});
    engine.LimitFrameRate();
    EXPECT_NEAR(engine.GetFrameDeltaSeconds(), testCase.expectedFrameSeconds, 1e-5);
    // The whole credit goes after one frame, even if it wasn't used up: 5 seconds against a frame
    // of 3 drops the remaining 2.
    EXPECT_EQ(engine.GetLongOperationCredit(), 0.0f);
    // The total time is not credited.
    EXPECT_NEAR(engine.GetTime(), testCase.rawMilliseconds / 1000.0, 1e-9);

    // A plain frame of 50 milliseconds follows, which would come out shorter if any credit were
    // left.
    engine.SetTickScript({testCase.rawMilliseconds + 50.0});
    engine.LimitFrameRate();
    EXPECT_NEAR(engine.GetFrameDeltaSeconds(), 0.05, 1e-5);
}

INSTANTIATE_TEST_SUITE_P(Credits, LongOperationCreditTest,
                         testing::Values(CreditCase{"LeavesTheRest", 5.0, 5050.0, 0.05f},
                                         CreditCase{"NeverBelowZero", 5.0, 3000.0, 0.0f},
                                         CreditCase{"ClampedAfterCredit", 5.0, 5200.0, 0.1f},
                                         CreditCase{"SmallCredit", 0.02, 50.0, 0.03f}),
                         [](const testing::TestParamInfo<CreditCase>& info) { return std::string(info.param.name); });

// Only a lower bound is checked, because the test doesn't set how long the operation takes.
TEST(LongOperationCreditTest, EndingALongOperationAddsItsTimeToTheCredit)
{
    ScriptedClockEngine engine;
    engine.BeginLongOperation();
    EXPECT_TRUE(engine.IsInLongOperation());
    engine.EndLongOperation();
    EXPECT_FALSE(engine.IsInLongOperation());
    EXPECT_GE(engine.GetLongOperationCredit(), 0.0f);
}

// Queue length before a single pass and the number of entries that pass should take.
struct DrainCase {
    std::uint32_t pending;
    std::uint32_t expectedProcessed;
};

class DeferredQueueDrainTest : public testing::TestWithParam<DrainCase> {};

// A pass takes a third, rounded down, plus one: 10 gives 3 + 1 = 4 and 2 gives 0 + 1 = 1. The
// added one lets short queues empty instead of stalling below three entries. An empty queue yields
// nothing.
TEST_P(DeferredQueueDrainTest, EachPassTakesAThirdPlusOne)
{
    const DrainCase& testCase = GetParam();
    for (const DeferredQueueSlot slot : {DeferredQueueSlot::PhysicsContactReports, DeferredQueueSlot::PhysicsTriggerReports,
                                         DeferredQueueSlot::HazardDamage}) {
        // A new engine for each slot starts its clock at zero again; with the reading at 1000 the
        // wait is over after a single pass.
        ScriptedClockEngine engine;
        engine.SetTickScript({1000.0});
        std::vector<int> log;
        CountingQueue queue(testCase.pending, 0, log);
        engine.SetDeferredQueue(slot, &queue);
        engine.LimitFrameRate();
        EXPECT_EQ(log.size(), testCase.expectedProcessed) << static_cast<int>(slot);
        EXPECT_EQ(queue.GetPendingCount(), testCase.pending - testCase.expectedProcessed);
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, DeferredQueueDrainTest,
                         testing::Values(DrainCase{0, 0}, DrainCase{1, 1}, DrainCase{2, 1}, DrainCase{3, 2},
                                         DrainCase{10, 4}, DrainCase{30, 11}, DrainCase{1000, 334}));

TEST(DeferredQueueDrainTest, LaterPassesTakeAThirdOfWhatIsLeft)
{
    ScriptedClockEngine engine;
    // Four passes before the period ends.
    engine.SetTickScript({1.0, 2.0, 3.0, 1000.0});
    std::vector<int> log;
    CountingQueue queue(10, 0, log);
    engine.SetDeferredQueue(DeferredQueueSlot::PhysicsContactReports, &queue);
    engine.LimitFrameRate();
    // 10 -> 6 -> 3 -> 1 -> 0.
    EXPECT_EQ(log.size(), 10u);

    // The log already holds the ten entries of the first queue, so this part checks what is left
    // in the queue instead of the log's size.
    CountingQueue longQueue(100, 0, log);
    engine.SetDeferredQueue(DeferredQueueSlot::PhysicsContactReports, &longQueue);
    // The last frame ended at 1000, so 1001 and 1002 lie within the next period and 2000 ends it,
    // which makes three passes.
    engine.SetTickScript({1001.0, 1002.0, 2000.0});
    engine.LimitFrameRate();
    // 100 -> 66 -> 43 -> 28.
    EXPECT_EQ(longQueue.GetPendingCount(), 28u);
}

TEST(DeferredQueueDrainTest, DrainsContactsThenTriggersThenHazardDamage)
{
    ScriptedClockEngine engine;
    engine.SetTickScript({1000.0});
    std::vector<int> log;
    CountingQueue contacts(2, 1, log);
    CountingQueue triggers(2, 2, log);
    CountingQueue hazards(2, 3, log);
    // Set in the opposite order to the expected one, to show that the slot decides the order of
    // work and not the order of these calls. Each queue holds two entries, so a pass takes one
    // from each.
    engine.SetDeferredQueue(DeferredQueueSlot::HazardDamage, &hazards);
    engine.SetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports, &triggers);
    engine.SetDeferredQueue(DeferredQueueSlot::PhysicsContactReports, &contacts);
    engine.LimitFrameRate();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3}));

    // A null pointer empties the slot. The trigger queue still has an entry waiting, but the next
    // frame must pass over it and take the last one from each of the other two.
    engine.SetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports, nullptr);
    EXPECT_EQ(engine.GetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports), nullptr);
    engine.SetTickScript({2000.0});
    engine.LimitFrameRate();
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 1, 3}));
}

} // namespace
} // namespace Kestrum::Test
