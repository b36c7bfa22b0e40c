/*
 * Plays small effects written as bank text and checks when their components start, step and stop,
 * and where the timeline stands after each step. FxTimelineTest::Create registers the component
 * types C and D, loads a bank with the single Fx "F" and returns an instance; further instances
 * come straight from the manager, as the bank is loaded by then. Components write into the shared
 * m_log, which Times filters by type. Tests that reuse the fixture for another bank unload the old
 * one and drop its factories first. The last test needs no instance and reads the phase table
 * directly from a built image.
 */
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/FxInstanceData.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

using FxTest::CallLog;

class FxTimelineTest : public FxTest::ManagerFixture {
protected:
    // Takes the Fx from its duration on, since the name and id are put in front. It adds both
    // factories each time, so m_factories has to be cleared before a second call in the same test.
    Lumora::FxInstance Create(const std::string& fxBody, int lingerSteps = 0)
    {
        AddFactory("C", lingerSteps);
        AddFactory("D", lingerSteps);
        EXPECT_TRUE(Load("bank T\ntype C { }\ntype D { }\nfx F id 1 " + fxBody));
        return m_manager->CreateFx("F", nullptr);
    }

    static std::vector<float> Times(const std::vector<std::pair<std::string, float>>& entries, const char* type = "C")
    {
        std::vector<float> times;
        for (const auto& entry : entries) {
            if (entry.first == type)
                times.push_back(entry.second);
        }
        return times;
    }
};

// The times in starts and stops are the Fx times at the end of the step in which the component
// started or stopped, not the bounds of its window. A window from 0.5 to 1.5 played in steps of 1
// gives 1 and 2; one step of 5 gives 2 for both, as time stops at the duration.
struct TimelineCase {
    const char* name;
    const char* fx;
    int lingerSteps;
    std::vector<float> steps;
    std::vector<float> starts;
    std::vector<float> stops;
    // Index of the step after which the instance first counts as finished; -1: never within the steps.
    int finishedAfter;
    // Time played over every pass, so it can exceed the duration: two passes of a 1 s phase plus a
    // 1 s tail give 3 for a duration of 2.
    float totalTime;
};

TEST_F(FxTimelineTest, PhasesRepeatsAndLingerStartAndStopOnTime)
{
    // A window bound that a step reaches exactly takes effect in the next step: the window from 1
    // to 1.5, in steps of 0.5, starts at 1.5 and stops at 2. In a repeating phase a component runs
    // on through the passes and stops only in the last one, so the endless phase logs one start
    // and no stop. The repeat number counts passes, though 0 still plays the phase once.
    const std::vector<TimelineCase> cases = {
        {"window inside, two steps", "duration 2 { component C start 0.5 end 1.5 }", 0, {1, 1}, {1}, {2}, 1, 2},
        {"one step over everything", "duration 2 { component C start 0.5 end 1.5 }", 0, {5}, {2}, {2}, 0, 2},
        {"lingering after the end", "duration 2 { component C start 0.5 end 1.5 }", 2, {1, 1, 1, 1}, {1}, {2}, 3, 3},
        {"repeat 0 plays once", "duration 1 { phase A 1 repeat 0\ncomponent C start 0 end 0.8 }", 0, {0.5, 0.5, 0.5},
         {0.5}, {1}, 1, 1},
        {"repeat 2, then the tail", "duration 2 { phase A 1 repeat 2\ncomponent C start 0 end 0.8 }", 0,
         {0.5, 0.5, 0.5, 0.5, 0.5, 0.5}, {0.5}, {1}, 5, 3},
        {"repeat for ever", "duration 2 { phase A 1 repeat -1\nphase B 1\ncomponent C start 0 end 0.8 }", 0,
         std::vector<float>(10, 0.5f), {0.5}, {}, -1, 5},
        {"window of a later phase", "duration 2 { phase A 0.5\nphase B 1.5\ncomponent C start 1 end 1.5 }", 0,
         {0.5, 0.5, 0.5, 0.5}, {1.5}, {2}, 3, 2},
        {"reversed window is never created", "duration 1 { component C start 0.8 end 0.2 }", 0, {0.5, 0.5}, {}, {}, 1, 1},
        {"negative window is never created", "duration 1 { component C start -2 end -1 }", 0, {1}, {}, {}, 0, 1},
    };
    for (const TimelineCase& entry : cases) {
        SCOPED_TRACE(entry.name);
        // The bank goes before the factories that its components came from. The fresh log keeps
        // the entries of one case out of the next.
        m_manager->UnloadAllBanks();
        m_factories.clear();
        m_log = CallLog();
        Lumora::FxInstance handle = Create(entry.fx, entry.lingerSteps);
        ASSERT_TRUE(handle.IsValid());
        int finishedAfter = -1;
        for (std::size_t i = 0; i < entry.steps.size(); ++i) {
            handle.Update(entry.steps[i]);
            if (finishedAfter < 0 && handle.IsFinished())
                finishedAfter = static_cast<int>(i);
        }
        EXPECT_EQ(Times(m_log.starts), entry.starts);
        EXPECT_EQ(Times(m_log.stops), entry.stops);
        EXPECT_EQ(finishedAfter, entry.finishedAfter);
        EXPECT_FLOAT_EQ(handle.GetTotalTime(), entry.totalTime);
    }
}

TEST_F(FxTimelineTest, ComponentStepsAreClippedToTheWindow)
{
    Lumora::FxInstance handle = Create("duration 2 { component C start 0.5 end 1.5 }");
    handle.Update(1.0f);
    handle.Update(1.0f);
    // The first step gives the component 0.5 to 1 and the second 1 to 1.5. What is left of the
    // second, 1.5 to 2, arrives as an update of the stopped component.
    EXPECT_EQ(Times(m_log.updates), (std::vector<float>{0.5f, 0.5f}));
    EXPECT_EQ(Times(m_log.stoppedUpdates), (std::vector<float>{0.5f}));
    EXPECT_TRUE(handle.IsFinished());

    m_log = CallLog();
    Lumora::FxInstance second = m_manager->CreateFx("F", nullptr);
    second.Update(5.0f);
    // One step covers the whole window, 1.0 long, and then 0.5 up to the duration. The remaining 3
    // of the 5 reach nobody.
    EXPECT_EQ(Times(m_log.updates), (std::vector<float>{1.0f}));
    EXPECT_EQ(Times(m_log.stoppedUpdates), (std::vector<float>{0.5f}));
}

TEST_F(FxTimelineTest, LeavingAPhaseThatRepeatsForEver)
{
    Lumora::FxInstance soft = Create("duration 2 { phase A 1 repeat -1\nphase B 1 }");
    for (int i = 0; i < 3; ++i)
        soft.Update(0.5f);
    // Three steps of 0.5 make one full pass and half of the second.
    EXPECT_EQ(soft.GetPhaseRepeatCount(), 1);
    EXPECT_FALSE(soft.IsInFinalPass());
    // A soft leave lets the current pass play out: the index stays 0 until the next 0.5 completes
    // the pass and B begins at 1.
    soft.LeavePhase(false);
    EXPECT_TRUE(soft.IsInFinalPass());
    EXPECT_EQ(soft.GetPhaseIndex(), 0u);
    soft.Update(0.5f);
    EXPECT_STREQ(soft.GetPhaseName(), "B");
    EXPECT_FLOAT_EQ(soft.GetTime(false), 1.0f);
    soft.Update(1.0f);
    EXPECT_TRUE(soft.IsFinished());

    Lumora::FxInstance now = m_manager->CreateFx("F", nullptr);
    now.Update(0.5f);
    // An immediate leave skips the rest of the pass, so time jumps from 0.5 to the start of B at
    // 1.
    now.LeavePhase(true);
    EXPECT_EQ(now.GetPhaseIndex(), 1u);
    EXPECT_FLOAT_EQ(now.GetTime(false), 1.0f);

    Lumora::FxInstance disabled = m_manager->CreateFx("F", nullptr);
    // With repeats off the endless phase plays once, so four steps of 0.5 cover A and B and end
    // the Fx.
    disabled.SetRepeatsDisabled(true);
    for (int i = 0; i < 4; ++i)
        disabled.Update(0.5f);
    EXPECT_TRUE(disabled.IsFinished());
}

TEST_F(FxTimelineTest, PhaseChangesAskedDuringAnUpdateWaitForItsEnd)
{
    AddFactory("C").onCreate = [](FxTest::LoggingComponent& component) {
        component.onUpdate = [](FxTest::LoggingComponent& self) {
            // True first in the second step, at 1 + 0.5 = 1.5. The lower-case "a" finds phase A,
            // so the case of a phase name does not matter.
            if (self.GetFxTime(false) >= 1.5f) {
                EXPECT_TRUE(self.GetCreationRecord().instance->SetPhase("a"));
            }
            // Still in the phase the update began with.
            EXPECT_FALSE(self.GetCreationRecord().instance->GetPhaseIndex() == 0 && self.GetFxTime(false) >= 1.5f);
        };
    };
    ASSERT_TRUE(Load("bank T\ntype C { }\nfx F id 1 duration 3 { phase A 1\nphase B 2\ncomponent C start 0 end 3 }"));
    Lumora::FxInstance handle = m_manager->CreateFx("F", nullptr);
    handle.Update(1.0f);
    EXPECT_EQ(handle.GetPhaseIndex(), 1u);
    handle.Update(0.5f);
    // The request made inside the step is carried out once the step is over: back in A, at its
    // start.
    EXPECT_EQ(handle.GetPhaseIndex(), 0u);
    EXPECT_FLOAT_EQ(handle.GetTime(false), 0.0f);

    // Asking for the current phase by name restarts it.
    handle.Update(0.25f);
    EXPECT_TRUE(handle.SetPhase("A"));
    EXPECT_FLOAT_EQ(handle.GetTime(false), 0.0f);
    EXPECT_EQ(handle.GetPhaseRepeatCount(), 0);

    FxTest::RecordingErrorHandler errors;
    EXPECT_FALSE(handle.SetPhase("Missing"));
    EXPECT_EQ(errors.Last(), "\"F\" Fx does not have a phase named \"Missing\".");
    // Indices start at 0, so with two phases 2 is the first one out of range.
    EXPECT_FALSE(handle.SetPhase(2u));
    EXPECT_EQ(errors.Last(), "\"F\" Fx does not have a phase index of 2, it has a maximum of 2 phases.");
    EXPECT_TRUE(handle.SetPhase(1u));
    EXPECT_FLOAT_EQ(handle.GetTime(false), 1.0f);
}

TEST_F(FxTimelineTest, LevelTableMapsValuesToLevelsAndRanges)
{
    Lumora::FxInstance handle = Create("duration 2 { levels Heat [ 10 20 40 ]\ncomponent C start 0 end 2 }");
    EXPECT_EQ(handle.GetLevelCount(), 2u);
    EXPECT_STREQ(handle.GetLevelName(), "Heat");
    // Starts the component before any level value is set, so that it is active and hears of the
    // level changes.
    handle.Update(0.5f);
    struct LevelCase {
        float value;
        bool below, inside, above;
        std::uint32_t level;
        float position;
    };
    // With bounds 10, 20 and 40 the position is the level plus the fraction of the way through it:
    // 15 gives 0 + 5/10 = 0.5 and 30 gives 1 + 10/20 = 1.5. Above the range it stays just under 2,
    // so its whole part is still the last level. The lowest bound itself, 10, counts as below the
    // range.
    const LevelCase cases[] = {
        {5, true, false, false, 0, 0.0f},
        {15, false, true, false, 0, 0.5f},
        {30, false, true, false, 1, 1.5f},
        {50, false, false, true, 1, 1.99999976f},
        {10, true, false, false, 0, 0.0f},
    };
    for (const LevelCase& entry : cases) {
        handle.SetLevelValue(entry.value);
        EXPECT_EQ(handle.IsBelowRange(), entry.below) << entry.value;
        EXPECT_EQ(handle.IsInRange(), entry.inside) << entry.value;
        EXPECT_EQ(handle.IsAboveRange(), entry.above) << entry.value;
        EXPECT_EQ(handle.GetLevel(), entry.level) << entry.value;
        EXPECT_FLOAT_EQ(handle.GetLevelPosition(), entry.position) << entry.value;
    }
    // Going from above the range to below it counts as entering from above.
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"C.Start", "C.LeaveBelow", "C.EnterFromBelow", "C.Level0",
                                                     "C.LeaveAbove", "C.EnterFromAbove", "C.Level1"}));
}

TEST_F(FxTimelineTest, TimeOutsideTheRangeIsPlayedInOneStepOnReturn)
{
    Lumora::FxInstance handle = Create("duration 10 { levels Heat [ 10 20 ]\ncomponent C start 0 end 10 }");
    handle.SetLevelValue(15.0f);
    handle.Update(1.0f);
    handle.SetLevelValue(5.0f);
    for (int i = 0; i < 3; ++i)
        handle.Update(1.0f);
    // The three steps outside the range are collected and not played. The first step back in range
    // adds them to its own: 3 + 0.5 = 3.5, which the component gets as one update and which takes
    // time from 1 to 4.5.
    EXPECT_FLOAT_EQ(handle.GetTime(false), 1.0f);
    handle.SetLevelValue(15.0f);
    handle.Update(0.5f);
    EXPECT_FLOAT_EQ(handle.GetTime(false), 4.5f);
    EXPECT_FLOAT_EQ(m_log.updates.back().second, 3.5f);
}

TEST_F(FxTimelineTest, StopLetsComponentsLingerUnlessImmediate)
{
    Lumora::FxInstance soft = Create("duration 5 { component C start 0 end 5 }", -1);
    soft.Update(1.0f);
    soft.Stop(false);
    EXPECT_FALSE(soft.IsFinished());
    soft.Update(1.0f);
    EXPECT_FALSE(soft.IsFinished());

    Lumora::FxInstance hard = m_manager->CreateFx("F", nullptr);
    hard.Update(1.0f);
    hard.Stop(true);
    EXPECT_TRUE(hard.IsFinished());
    // An immediate stop puts time at the end of the Fx, which is its duration of 5.
    EXPECT_FLOAT_EQ(hard.GetTime(false), 5.0f);

    // Play on a finished instance restarts it.
    hard.Play();
    EXPECT_FALSE(hard.IsFinished());
    EXPECT_FLOAT_EQ(hard.GetTime(false), 0.0f);
}

TEST_F(FxTimelineTest, PauseHoldsTimeAndTellsActiveComponents)
{
    Lumora::FxInstance handle = Create("duration 5 { component C start 0 end 5 }");
    handle.Update(1.0f);
    handle.Pause();
    EXPECT_TRUE(handle.IsPaused());
    handle.Update(1.0f);
    EXPECT_FLOAT_EQ(handle.GetTime(false), 1.0f);
    handle.Play();
    handle.Update(1.0f);
    EXPECT_FLOAT_EQ(handle.GetTime(false), 2.0f);
    EXPECT_EQ(m_log.calls, (std::vector<std::string>{"C.Start", "C.Pause", "C.Resume"}));
}

// A step that holds many passes of a repeating phase (here the time collected out of range for hours, in
// which a pass is below the step's float resolution) takes the whole passes at once, never more than the
// repeats left: the update ends, and the timeline lands where pass by pass would have brought it.
TEST_F(FxTimelineTest, StepsOfManyRepeatsTakeWholePassesAtOnce)
{
    // Near 20000 neighbouring floats are about 0.002 apart, so taking 0.0001 off the step would
    // leave it unchanged and a loop going pass by pass would never end.
    Lumora::FxInstance endless = Create("duration 2 { phase A 0.0001 repeat -1\nphase B 1\ncomponent C start 0 end 2 }");
    endless.Update(20000.0f);
    EXPECT_EQ(endless.GetPhaseIndex(), 0u);
    EXPECT_GE(endless.GetTime(false), 0.0f);
    EXPECT_LT(endless.GetTime(false), 0.0001f);
    EXPECT_NEAR(endless.GetTotalTime(), 20000.0f, 0.01f);
    // 20000 / 0.0001f passes, as many as pass by pass.
    EXPECT_NEAR(endless.GetPhaseRepeatCount(), 200000005, 2);
    EXPECT_FALSE(endless.IsFinished());
    EXPECT_EQ(Times(m_log.starts), (std::vector<float>{0.0f}));
    EXPECT_TRUE(m_log.stops.empty());
    endless.LeavePhase(false);
    endless.Update(0.5f);
    EXPECT_STREQ(endless.GetPhaseName(), "B");

    m_manager->UnloadAllBanks();
    m_factories.clear();
    // A takes 0.001 and B 1 of the duration of 3, which leaves a tail of 1.999. The step of
    // 500.0005 holds 500000 passes and half of another, far from a pass boundary where rounding
    // could change the count.
    Lumora::FxInstance counted = Create("duration 3 { phase A 0.001 repeat 1000000\nphase B 1 }");
    counted.Update(500.0005f);
    EXPECT_EQ(counted.GetPhaseIndex(), 0u);
    EXPECT_NEAR(counted.GetPhaseRepeatCount(), 500000, 1);
    EXPECT_NEAR(counted.GetTotalTime(), 500.0005f, 0.001f);
    counted.Update(20000.0f);
    // A's million passes, B, then the tail to the Fx's duration; the rest of the step finds nothing to play.
    EXPECT_TRUE(counted.IsFinished());
    EXPECT_NEAR(counted.GetTotalTime(), 1000.0f + 1.0f + 1.999f, 0.05f);
}

TEST(FxRemainingPhaseTimeTest, SumsLaterPhasesAndSaturatesOnEndlessOnes)
{
    const std::vector<std::uint8_t> image = FxTest::BuildImage(
        "bank P\nfx F id 1 duration 9 { phase A 1 repeat 3\nphase B 2 repeat 2\nphase C 0.5 repeat 0\nphase D 1 repeat -1 }");
    const std::uint32_t definition = FxTest::WordAt(image, Lumora::BankLayout::HeaderFirstFxDefinition);
    const std::uint8_t* phases = image.data() + FxTest::WordAt(image, definition + Lumora::BankLayout::FxPhaseTable);
    // The phase given by the last argument is not counted, just those after it. From A, the
    // endless D makes the sum the largest float. Without D, B adds 2 × 2 = 4 and C, with repeat 0,
    // adds nothing. After D no phase is left, so the result is 0 although D itself is endless.
    EXPECT_EQ(Lumora::RemainingPhaseTime(phases, 4, 0), std::numeric_limits<float>::max());
    EXPECT_FLOAT_EQ(Lumora::RemainingPhaseTime(phases, 3, 0), 4.0f);
    EXPECT_FLOAT_EQ(Lumora::RemainingPhaseTime(phases, 4, 3), 0.0f);
}

} // namespace
} // namespace Kestrum
