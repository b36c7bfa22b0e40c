#include "core/events/GameEventManager.h"
#include "game/hud/HUD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

std::vector<std::string> RecordedLines(const HUD& hud)
{
    std::vector<std::string> lines;
    for (const String& line : hud.GetRecordedCalls())
        lines.emplace_back(line.CStr());
    return lines;
}

TEST(HUDModeCallsTest, EachCallRecordsItsLine)
{
    Vector<Vector2D, MemoryBudgets::Game> directions;
    directions.PushBack(Vector2D(0.6f, -0.8f));
    directions.PushBack(Vector2D(-1.0f, 0.0f));
    Vector<ObjectiveEntry, MemoryBudgets::Game> objectives;
    objectives.PushBack(ObjectiveEntry{String("Kill the robots (2/5)"), false});
    objectives.PushBack(ObjectiveEntry{String("Find the key"), true});

    struct Case {
        std::function<void(HUD&)> call;
        const char* line;
    };
    const Case cases[] = {
        {[](HUD& hud) { hud.HideObjectivePanel(); }, "HideObjectivePanel"},
        {[](HUD& hud) { hud.SetArrowColor(1, 2, 0.25f, -0.5f, true); }, "SetArrowColor arr21 0.25 -0.50 1"},
        {[](HUD& hud) { hud.HideArrow(3); }, "HideArrow 3"},
        {[&](HUD& hud) { hud.SetObjectiveArrow(directions); }, "SetObjectiveArrow oarr_0 (0.60, -0.80) oarr_1 (-1.00, 0.00)"},
        {[](HUD& hud) { hud.SetObjectiveArrow(Vector<Vector2D, MemoryBudgets::Game>()); }, "SetObjectiveArrow"},
        {[&](HUD& hud) { hud.SetObjectives(objectives, 3.0f, true); },
         "SetObjectives start 3000 objective1=(1, Kill the robots (2/5), 0) objective2=(2, Find the key, 1)"},
        {[&](HUD& hud) { hud.SetObjectives(objectives, 1.5f, false); },
         "SetObjectives idle 1500 objective1=(1, Kill the robots (2/5), 0) objective2=(2, Find the key, 1)"},
        {[](HUD& hud) { hud.SetObjectives(Vector<ObjectiveEntry, MemoryBudgets::Game>(), -2.0f, false); },
         "SetObjectives idle 0"},
        {[](HUD& hud) { hud.ShowSurvivalLost(true); }, "ShowSurvivalLost lose_matchmaking"},
        {[](HUD& hud) { hud.ShowSurvivalLost(false); }, "ShowSurvivalLost lose"},
        {[](HUD& hud) { hud.ShowSurvivalWave(1, 10); }, "ShowSurvivalWave 1 10"},
        {[](HUD& hud) { hud.ShowSurvivalNextWave(2, 5, String("hud_survival_bonusround"), true); },
         "ShowSurvivalNextWave 2 5 hud_survival_bonusround 1"},
        {[](HUD& hud) { hud.ShowSurvivalWaveComplete(String("hud_survival_goodjob")); },
         "ShowSurvivalWaveComplete hud_survival_goodjob"},
        {[](HUD& hud) { hud.ShowSurvivalOutro(); }, "ShowSurvivalOutro"},
        {[](HUD& hud) { hud.ShowTutorialText(String("tut_jump_header"), String("tut_jump")); },
         "ShowTutorialText tut_jump_header | tut_jump"},
        {[](HUD& hud) { hud.HideTutorialText(); }, "HideTutorialText"},
        {[](HUD& hud) { hud.StartCaravanPanel(75.0f, 10.0f); },
         "StartCaravanPanel start RemainingTime: 1:15 | Caravan Progress: 10%"},
        {[](HUD& hud) { hud.UpdateCaravanPanel(9.5f, 42.7f); },
         "UpdateCaravanPanel RemainingTime: 0:09 | Caravan Progress: 42%"},
        {[](HUD& hud) { hud.EndCaravanPanel(0.0f, 100.0f); },
         "EndCaravanPanel outro RemainingTime: 0:00 | Caravan Progress: 100%"},
        {[](HUD& hud) { hud.HideCaravanPanel(); }, "HideCaravanPanel"},
        {[](HUD& hud) { hud.RequestBestScoreUpdate(); }, "RequestBestScoreUpdate"},
    };
    for (const Case& c : cases) {
        HUD hud;
        c.call(hud);
        EXPECT_EQ(RecordedLines(hud), std::vector<std::string>{c.line}) << c.line;
    }

    // Refused arguments record nothing.
    HUD hud;
    hud.SetArrowColor(4, 0, 0.0f, 0.0f, true);
    hud.SetArrowColor(0, 1, 0.0f, 0.0f, true);
    hud.HideArrow(4);
    EXPECT_TRUE(hud.GetRecordedCalls().IsEmpty());
}

TEST(HUDModeCallsTest, ArrowsHideWhatIsShownAndPanelsTrackTheirState)
{
    HUD hud;
    hud.SetArrowColor(2, 0, 0.1f, 0.2f, true);
    hud.SetArrowColor(2, 2, 0.3f, 0.4f, true);
    hud.SetArrowColor(1, 0, 0.0f, 0.0f, false);
    EXPECT_TRUE(hud.IsArrowShown(2, 0));
    EXPECT_TRUE(hud.IsArrowShown(2, 2));
    EXPECT_FALSE(hud.IsArrowShown(1, 0));
    hud.ClearRecordedCalls();
    hud.HideArrow(2);
    hud.HideArrow(2);
    hud.HideArrow(1);
    EXPECT_EQ(RecordedLines(hud), (std::vector<std::string>{"HideArrow 2 arr02 arr22", "HideArrow 2", "HideArrow 1"}));
    EXPECT_FALSE(hud.IsArrowShown(2, 0));

    hud.SetObjectives(Vector<ObjectiveEntry, MemoryBudgets::Game>(), 1.0f, false);
    EXPECT_TRUE(hud.IsObjectivePanelShown());
    hud.HideObjectivePanel();
    EXPECT_FALSE(hud.IsObjectivePanelShown());
    hud.StartCaravanPanel(30.0f, 0.0f);
    EXPECT_TRUE(hud.IsCaravanPanelShown());
    hud.HideCaravanPanel();
    EXPECT_FALSE(hud.IsCaravanPanelShown());
}

TEST(HUDModeCallsTest, SurvivalLostPlaysOncePerLevel)
{
    HUD hud;
    hud.ShowSurvivalLost(false);
    hud.ShowSurvivalLost(true);
    hud.Refresh();
    hud.ShowSurvivalLost(true);
    EXPECT_EQ(RecordedLines(hud), (std::vector<std::string>{"ShowSurvivalLost lose", "ShowSurvivalLost lose_matchmaking"}));
}

TEST(HUDModeCallsTest, CaravanTextsFromSecondsAndPercent)
{
    struct Case {
        float seconds;
        const char* time;
    };
    const float infinity = std::numeric_limits<float>::infinity();
    const Case times[] = {
        {59.0f, "RemainingTime: 0:59"},  {9.0f, "RemainingTime: 0:09"},   {0.0f, "RemainingTime: 0:00"},
        {60.0f, "RemainingTime: 1:00"},  {70.0f, "RemainingTime: 1:10"},  {609.9f, "RemainingTime: 10:09"},
        {-3.0f, "RemainingTime: 0:00"},  {std::nanf(""), "RemainingTime: 0:00"},
        {infinity, "RemainingTime: 0:00"},   {1.0e9f, "RemainingTime: 99:59"},
    };
    for (const Case& c : times)
        EXPECT_STREQ(HUD::FormatCaravanTime(c.seconds).CStr(), c.time) << c.seconds;

    struct PercentCase {
        float percent;
        const char* text;
    };
    const PercentCase percents[] = {
        {0.0f, "Caravan Progress: 0%"},  {55.9f, "Caravan Progress: 55%"}, {100.0f, "Caravan Progress: 100%"},
        {-5.0f, "Caravan Progress: 0%"}, {250.0f, "Caravan Progress: 100%"},
    };
    for (const PercentCase& c : percents)
        EXPECT_STREQ(HUD::FormatCaravanProgress(c.percent).CStr(), c.text) << c.percent;

    HUD hud;
    hud.UpdateCaravanPanel(9.0f, 50.0f);
    EXPECT_STREQ(hud.GetCaravanTimerText().CStr(), "RemainingTime: 0:09");
    EXPECT_STREQ(hud.GetCaravanProgressText().CStr(), "Caravan Progress: 50%");
}

// The game's event table for one test, with a counter on the reply event.
class HUDTutorialEventsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(GameEventManager::Create());
        events = GameEventManager::GetInstance();
        replyId = events->RegisterEvent(String("Tutorial.Continue"));
        ASSERT_GE(replyId, 0);
        ASSERT_TRUE(events->AddCallback(replyId, this, &HUDTutorialEventsTest::OnReply));
    }
    void TearDown() override { GameEventManager::Destroy(); }

    void OnReply() { ++replies; }

    GameEventManager* events = nullptr;
    std::int32_t replyId = -1;
    int replies = 0;
};

TEST_F(HUDTutorialEventsTest, ReplyFiresWhenTheListenedEventComesUntilCleared)
{
    HUD hud;
    // The listened-for event does not exist yet: the HUD registers it.
    EXPECT_EQ(events->FindEvent(String("Input.Jump")), GameEventManager::InvalidEventId);
    hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Input.Jump"));
    ASSERT_TRUE(hud.HasTutorialReplyEvents());
    const std::int32_t jump = events->FindEvent(String("Input.Jump"));
    ASSERT_TRUE(events->IsEventRegistered(jump));
    EXPECT_EQ(replies, 0);

    events->TriggerEvent(jump);
    EXPECT_EQ(replies, 1);
    events->TriggerEvent(jump);
    EXPECT_EQ(replies, 2);

    hud.ClearTutorialReplyEvents();
    EXPECT_FALSE(hud.HasTutorialReplyEvents());
    events->TriggerEvent(jump);
    EXPECT_EQ(replies, 2);
    // The event the HUD brought in goes with it; the reply registered by the level stays.
    EXPECT_FALSE(events->IsEventRegistered(jump));
    EXPECT_TRUE(events->IsEventRegistered(replyId));
}

TEST_F(HUDTutorialEventsTest, SettingAgainReplacesTheListenerAndDestructionLetsGo)
{
    const std::int32_t jump = events->RegisterEvent(String("Input.Jump"));
    const std::int32_t slide = events->RegisterEvent(String("Input.Slide"));
    {
        HUD hud;
        hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Input.Jump"));
        hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Input.Slide"));
        events->TriggerEvent(jump);
        EXPECT_EQ(replies, 0);
        events->TriggerEvent(slide);
        EXPECT_EQ(replies, 1);
    }
    // A destroyed HUD is no longer called.
    events->TriggerEvent(slide);
    EXPECT_EQ(replies, 1);
    EXPECT_TRUE(events->IsEventRegistered(jump));
}

TEST_F(HUDTutorialEventsTest, RefusesNamesThatCannotWork)
{
    HUD hud;
    hud.SetTutorialReplyEvents(String(), String("Input.Jump"));
    EXPECT_FALSE(hud.HasTutorialReplyEvents());
    hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String());
    EXPECT_FALSE(hud.HasTutorialReplyEvents());
    // Answering an event with itself would fire it for ever.
    hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Tutorial.Continue"));
    EXPECT_FALSE(hud.HasTutorialReplyEvents());
    events->TriggerEvent(replyId);
    EXPECT_EQ(replies, 1);
    // The HUD listens to events without arguments only.
    const std::int32_t aimed = events->RegisterTypedEvent<float>(String("Input.Aim"));
    hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Input.Aim"));
    EXPECT_FALSE(hud.HasTutorialReplyEvents());
    EXPECT_TRUE(events->GetEntry(aimed)->callbacks.IsEmpty());
    EXPECT_TRUE(events->IsEventRegistered(replyId));
}

TEST_F(HUDTutorialEventsTest, AReplyThatFiresTheListenedEventAgainDoesNotLoop)
{
    HUD hud;
    const std::int32_t jump = events->RegisterEvent(String("Input.Jump"));
    struct Echo {
        GameEventManager* events;
        std::int32_t jump;
        int calls = 0;
        void OnReply()
        {
            ++calls;
            events->TriggerEvent(jump);
        }
    } echo{events, jump};
    ASSERT_TRUE(events->AddCallback(replyId, &echo, &Echo::OnReply));
    hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Input.Jump"));
    events->TriggerEvent(jump);
    EXPECT_EQ(echo.calls, 1);
    EXPECT_EQ(replies, 1);
}

TEST(HUDModeCallsTest, WithoutAnEventManagerTheReplyIsRefused)
{
    ASSERT_EQ(GameEventManager::GetInstance(), nullptr);
    HUD hud;
    hud.SetTutorialReplyEvents(String("Tutorial.Continue"), String("Input.Jump"));
    EXPECT_FALSE(hud.HasTutorialReplyEvents());
}

} // namespace
} // namespace Kestrum
