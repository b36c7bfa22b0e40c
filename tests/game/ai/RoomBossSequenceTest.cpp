#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/ai/RoomBossSequence.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

const char* const Header = "Row,TargetName,Time,Action,AnimParam\n";

// Records the rows of the steps an advance runs, in order.
struct RowRecorder : RoomBossStepRunner {
    std::vector<int> rows;
    void RunStep(RoomBossStep& step) override { rows.push_back(step.row); }
};

bool LoadSteps(RoomBossSequence& sequence, const std::string& rows)
{
    const std::string text = Header + rows;
    return sequence.LoadText(text.c_str(), static_cast<std::uint32_t>(text.size()), String("Steps.csv"));
}

// The steps run in order of time, equal times in order of their rows whatever the file's order, each in the first
// advance whose time reaches it. A step at 0 seconds or before runs at the first advance (it would otherwise
// never run: the first advance covers the time after 0 only); one at 0.001 runs in the first 1/30 s frame.
TEST(RoomBossSequenceTest, StepsRunInTimeThenRowOrderFromTheFirstAdvance)
{
    const struct {
        const char* name;
        std::string rows;
        std::vector<float> advances;
        std::vector<std::vector<int>> expected;
    } cases[] = {
        {"ties by row", "3,A,1,Emerge,\n1,A,1,Retract,\n2,A,0.5,Emerge,\n", {0.5f, 1.0f}, {{2}, {1, 3}}},
        {"time 0 and below at the first advance", "1,A,0,Emerge,\n2,A,-2,Retract,\n3,A,1,Emerge,\n", {1.0f / 30.0f, 2.0f},
         {{2, 1}, {3}}},
        {"0.001 in the first frame", "1,A,0.001,Emerge,\n2,A,0.05,Emerge,\n", {1.0f / 30.0f, 2.0f / 30.0f}, {{1}, {2}}},
        {"a step runs once", "1,A,0.5,Emerge,\n2,A,2,Emerge,\n", {1.0f, 1.0f, 1.5f, 2.0f}, {{1}, {}, {}, {2}}},
    };
    for (const auto& test : cases) {
        RoomBossSequence sequence;
        ASSERT_TRUE(LoadSteps(sequence, test.rows)) << test.name;
        EXPECT_FALSE(sequence.IsStarted());
        sequence.Start();
        for (std::size_t index = 0; index < test.advances.size(); ++index) {
            RowRecorder recorder;
            sequence.Advance(test.advances[index], &recorder);
            EXPECT_EQ(recorder.rows, test.expected[index]) << test.name << ", advance " << index;
        }
        EXPECT_TRUE(sequence.IsFinished()) << test.name;
        EXPECT_EQ(sequence.GetStepsRun(), sequence.GetStepCount()) << test.name;

        // Finished: nothing runs until it starts again, and then it plays from the beginning.
        RowRecorder after;
        sequence.Advance(100.0f, &after);
        EXPECT_TRUE(after.rows.empty()) << test.name;
        sequence.Start();
        EXPECT_FALSE(sequence.IsFinished());
        sequence.Advance(100.0f, &after);
        EXPECT_EQ(after.rows.size(), sequence.GetStepCount()) << test.name;
    }
}

// A row that cannot be a step is left out and logged with the file and its row; the others load. A file with no
// valid step, one that does not parse and one over the size cap fail to load.
TEST(RoomBossSequenceTest, MalformedStepFilesAreLoggedRowByRow)
{
    const std::string valid = "1,Part,1,Emerge,\n";
    const struct {
        const char* name;
        std::string text;
        bool loads;
        std::vector<int> rows;
        std::string logged;
    } cases[] = {
        {"row above 2000", std::string(Header) + valid + "2001,Part,1,Emerge,\n", true, {1}, "row 2001 is above 2000"},
        {"unknown action", std::string(Header) + valid + "2,Part,1,Wait,\n", true, {1}, "row 2 has the unknown action \"Wait\""},
        {"actions in any case", std::string(Header) + "1,Part,1,eMeRgE,\n2,Part,1,RETRACT,\n3,E,1,event,\n", true,
         {1, 2, 3}, ""},
        {"anim state without parameter", std::string(Header) + valid + "2,Part,1,AnimState,\n", true, {1},
         "row 2 is an \"AnimState\" without \"AnimParam\""},
        {"time not finite", std::string(Header) + valid + "2,Part,1e39,Emerge,\n", true, {1},
         "row 2 has a \"Time\" that is not finite"},
        {"time as text", std::string(Header) + valid + "2,Part,soon,Emerge,\n", true, {1}, "row 2 has no number in \"Time\""},
        {"no action", std::string(Header) + valid + "2,Part,1,,\n", true, {1}, "row 2 has no \"Action\""},
        {"no target", std::string(Header) + valid + "2,,1,Emerge,\n", true, {1}, "row 2 has no \"TargetName\""},
        {"key not a row number", std::string(Header) + valid + "two,Part,1,Emerge,\n", true, {1},
         "line 3: row key \"two\" is not a row number"},
        {"row twice", std::string(Header) + valid + "1,Other,2,Retract,\n", true, {1}, "row 1 appears again on line 3"},
        {"no valid step", std::string(Header) + "1,Part,1,Wait,\n", false, {}, "holds no valid step"},
        {"header only", std::string(Header), false, {}, "holds no valid step"},
        {"over the cap", std::string(Header) + valid + std::string(RoomBossSequence::MaxFileSize, ' ') + "\n", false, {},
         "more than 1048576; not read"},
    };
    for (const auto& test : cases) {
        RoomBossSequence sequence;
        testing::internal::CaptureStderr();
        const bool loaded =
            sequence.LoadText(test.text.c_str(), static_cast<std::uint32_t>(test.text.size()), String("Bad.csv"));
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, test.loads) << test.name << "\n" << log;
        std::vector<int> rows;
        for (std::uint32_t index = 0; index < sequence.GetStepCount(); ++index)
            rows.push_back(sequence.GetStep(index).row);
        EXPECT_EQ(rows, test.rows) << test.name;
        if (!test.logged.empty()) {
            EXPECT_NE(log.find("step file \"Bad.csv\""), std::string::npos) << test.name << "\n" << log;
            EXPECT_NE(log.find(test.logged), std::string::npos) << test.name << "\n" << log;
        } else {
            EXPECT_EQ(log, "") << test.name;
        }
    }
}

// An "AnimState" row keeps its parameter; each row keeps its target name and time.
TEST(RoomBossSequenceTest, RowsKeepTheirFields)
{
    RoomBossSequence sequence;
    ASSERT_TRUE(LoadSteps(sequence, "7,RoomBossTurretPart,2.5,AnimState,ScriptedAttack\n"));
    ASSERT_EQ(sequence.GetStepCount(), 1u);
    const RoomBossStep& step = sequence.GetStep(0);
    EXPECT_EQ(step.row, 7);
    EXPECT_EQ(step.action, RoomBossStep::AnimState);
    EXPECT_STREQ(step.targetName.CStr(), "RoomBossTurretPart");
    EXPECT_FLOAT_EQ(step.time, 2.5f);
    EXPECT_STREQ(step.animationParameter.CStr(), "ScriptedAttack");
}

// An event step takes its name scoped by the context's path and holds it, registering it when it is new, so that
// a client's copy of the level takes the host's "ClientTriggerEvent" for it; letting go releases it.
TEST(RoomBossSequenceTest, EventStepsHoldTheirScopedEvents)
{
    ASSERT_TRUE(HandleTable::Create());
    ASSERT_TRUE(GameEventManager::Create());
    {
        Object context(true);
        context.SetName(String("RoomBoss"));
        RoomBossSequence sequence;
        ASSERT_TRUE(LoadSteps(sequence, "1,WaveOne,1,Event,\n2,global.Shared,2,Event,\n"));
        sequence.FindTargets(context);
        GameEventManager& events = *GameEventManager::GetInstance();
        for (const char* const name : {"WaveOne", "Shared"}) {
            const std::int32_t id = events.FindEvent(String(name));
            ASSERT_NE(id, GameEventManager::InvalidEventId) << name;
            EXPECT_TRUE(events.IsEventRegistered(id)) << name;
            EXPECT_EQ(events.GetNameUseCount(id), 1) << name;
        }
        EXPECT_EQ(sequence.GetStep(0).eventId, events.FindEvent(String("WaveOne")));
        EXPECT_STREQ(sequence.GetStep(1).targetName.CStr(), "Shared");
        sequence.ReleaseEventNames();
        EXPECT_EQ(events.FindEvent(String("WaveOne")), GameEventManager::InvalidEventId)
            << "held by names only, it goes with its last holder";
    }
    GameEventManager::Destroy();
    HandleTable::Destroy();
}

} // namespace
} // namespace Kestrum::Test
