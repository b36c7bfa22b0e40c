#include "game/player/Player.h"
#include "game/settings/GameSettings.h"
#include "tests/game/hud/HUDModeMovieSupport.h"
#include "tests/game/progress/AdventureTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

double s_hudModeNow = 0.0;
double HUDModeClock() { return s_hudModeNow; }

// The HUD's format keys with texts of their own, so that a format that reaches the movie is seen to be used.
constexpr const char* HUDModeTexts = "hud_survival_wave_format=Wave %d of %d\n"
                                     "hud_survival_wave_format_bonus=Bonus %d of %d\n"
                                     "hud_survival_reinforcements=More robots\n"
                                     "hud_metamap_driver_format=%s drives\n"
                                     "hud_player_leave_format=%s left\n"
                                     "tutorial_jump_header=Jumping\n"
                                     "tutorial_jump_message=Press A\n";

class HUDModePanelsTest : public HUDModeMovieTest {
protected:
    void SetUp() override
    {
        StartWithTexts(HUDModeTexts);
        s_hudModeNow = 1000.0;
        HUD::SetMessageClock(&HUDModeClock);
    }
    void TearDown() override
    {
        HUD::SetMessageClock(nullptr);
        HUDModeMovieTest::TearDown();
    }
    double FrameAt(const char* path) const { return NumberAt(path, "_currentframe"); }
};

TEST_F(HUDModePanelsTest, TheMapStartTimerReadsMinutesAndTwoDigitSeconds)
{
    const std::pair<std::int32_t, const char*> cases[] = {{9, "0:09"}, {59, "0:59"}, {60, "1:00"}, {65, "1:05"},
                                                          {600, "10:00"}};
    for (const auto& [seconds, text] : cases) {
        hud->SetMapStartTimer(seconds);
        EXPECT_EQ(TextAt("mapStartTimer"), text) << seconds;
    }
    hud->SetAdventureName(String("Scrapyard"));
    hud->SetNextMapName(String("Gate"));
    EXPECT_EQ(TextAt("adventureName"), "Scrapyard");
    EXPECT_EQ(TextAt("nextMapName"), "Gate");
}

// The lost banner plays once until the next wave is shown.
TEST_F(HUDModePanelsTest, SurvivalLostPlaysOnceUntilTheNextWave)
{
    hud->ShowSurvivalWave(1, 3);
    EXPECT_TRUE(VisibleAt("survivalmode"));
    EXPECT_EQ(TextAt("survivalmode.wavetext.text"), "Wave 1 of 3");
    hud->ShowSurvivalNextWave(2, 5, String("hud_survival_reinforcements"), true);
    EXPECT_EQ(TextAt("survivalmode.wavetext.text"), "Bonus 2 of 5");
    EXPECT_EQ(TextAt("survivalmode.reinforcements.text"), "More robots");
    EXPECT_DOUBLE_EQ(FrameAt("survivalmode"), 2.0) << "nextwave";

    hud->ShowSurvivalLost(false);
    EXPECT_DOUBLE_EQ(FrameAt("survivalmode"), 4.0) << "lose";
    At("survivalmode").GotoAndStop(1u);
    hud->ShowSurvivalLost(true);
    EXPECT_DOUBLE_EQ(FrameAt("survivalmode"), 1.0) << "not again";
    hud->ShowSurvivalWave(1, 1);
    hud->ShowSurvivalLost(true);
    EXPECT_DOUBLE_EQ(FrameAt("survivalmode"), 5.0) << "lose_matchmaking";
    hud->HideSurvivalMode();
    EXPECT_FALSE(VisibleAt("survivalmode"));
}

// Two of four objectives: two lines shown, two hidden, and the movie clears the panel after the seconds.
TEST_F(HUDModePanelsTest, ObjectivesFillTheirLinesAndTheMovieClearsThemAfterTheTime)
{
    Vector<ObjectiveEntry, MemoryBudgets::Game> objectives;
    objectives.PushBack(ObjectiveEntry{String("Break the gate"), true});
    objectives.PushBack(ObjectiveEntry{String("Find the key"), false});
    hud->SetObjectives(objectives, 1.0f, false);
    EXPECT_TRUE(VisibleAt("objectivemode"));
    EXPECT_DOUBLE_EQ(FrameAt("objectivemode"), 2.0) << "idle";
    EXPECT_TRUE(VisibleAt("objectivemode.objective1"));
    EXPECT_TRUE(VisibleAt("objectivemode.objective2"));
    EXPECT_FALSE(VisibleAt("objectivemode.objective3"));
    EXPECT_FALSE(VisibleAt("objectivemode.objective4"));
    EXPECT_EQ(TextAt("objectivemode.objective2.objective_number"), "2");
    EXPECT_EQ(TextAt("objectivemode.objective2.objective_text"), "Find the key");
    EXPECT_DOUBLE_EQ(NumberAt("objectivemode.objective1.objective_met", "_alpha"), 100.0);
    EXPECT_DOUBLE_EQ(NumberAt("objectivemode.objective2.objective_met", "_alpha"), 0.0);

    // The movie's own time: still up short of a second, gone after it.
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    EXPECT_TRUE(VisibleAt("objectivemode"));
    for (int frame = 0; frame < 20 && VisibleAt("objectivemode"); ++frame)
        Frame();
    EXPECT_FALSE(VisibleAt("objectivemode"));
}

TEST_F(HUDModePanelsTest, TheCaravanPanelShowsItsClockAndProgress)
{
    hud->ShowCaravanMode(75, 10);
    EXPECT_TRUE(VisibleAt("CaravanMode"));
    EXPECT_EQ(TextAt("CaravanMode.CaravanTimer.Text"), "RemainingTime: 1:15");
    EXPECT_EQ(TextAt("CaravanMode.Progress.Text"), "Caravan Progress: 10%");
    hud->UpdateCaravanMode(9, 42);
    EXPECT_EQ(TextAt("CaravanMode.CaravanTimer.Text"), "RemainingTime: 0:09");
    hud->ShowCaravanOutro();
    EXPECT_DOUBLE_EQ(FrameAt("CaravanMode"), 2.0) << "outro";
    hud->HideCaravanMode();
    EXPECT_FALSE(VisibleAt("CaravanMode"));
}

class HUDPopupAnswers {
public:
    void OnAnswer() { ++answers; }
    int answers = 0;
};

HUD* s_readyHUD = nullptr;
void OnHUDModeReadyForInput(std::uint32_t, const FlashValue*)
{
    if (s_readyHUD)
        s_readyHUD->SetTutorialPopupReadyForInput();
}

// In the tutorial the pop-up answers only once the movie says its text is in: open, a listen event too early does
// nothing, the movie's intro ends and raises "TutorialPopupIsReadyForInput", the listen event is answered, and
// closing lets go of the listen event.
TEST_F(HUDModePanelsTest, ThePopupAnswersOnlyOnceTheMovieIsReady)
{
    game.tutorial = true;
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t ready =
        events.RegisterTypedEvent<std::uint32_t, const FlashValue*>(String("GUI.HUD.TutorialPopupIsReadyForInput"));
    ASSERT_TRUE(events.AddFunctionCallback(ready, &OnHUDModeReadyForInput));
    ASSERT_TRUE(
        m_screen->GetFlash().AddEventListener(String("_root.oScreen"), String("TutorialPopupIsReadyForInput"), ready));
    s_readyHUD = hud.get();
    HUDPopupAnswers answers;
    const std::int32_t answer = events.RegisterEvent(String("JumpDone"));
    ASSERT_TRUE(events.AddCallback(answer, &answers, &HUDPopupAnswers::OnAnswer));

    hud->OpenTutorialPopup(String("Jumped"), String("JumpDone"));
    const std::int32_t listen = events.FindEvent(String("Jumped"));
    ASSERT_TRUE(events.IsEventRegistered(listen)) << "the HUD registers the listen event";
    hud->ShowTutorialText(String("tutorial_jump_header"), String("tutorial_jump_message"));
    EXPECT_EQ(HTMLAt("tutorial.text.tutorial_text"), "<font color='#ff9933'>Jumping</font> Press A");
    events.TriggerEvent(listen);
    EXPECT_EQ(answers.answers, 0) << "not ready while the intro plays";
    EXPECT_FALSE(hud->IsTutorialPopupReady());

    for (int frame = 0; frame < 60 && !hud->IsTutorialPopupReady(); ++frame)
        Frame();
    EXPECT_TRUE(hud->IsTutorialPopupReady()) << "the movie raised the event after its intro";
    events.TriggerEvent(listen);
    EXPECT_EQ(answers.answers, 1);

    hud->CloseTutorialPopup();
    EXPECT_FALSE(hud->IsTutorialPopupOpen());
    events.TriggerEvent(listen);
    EXPECT_EQ(answers.answers, 1);
    EXPECT_TRUE(events.GetEntry(listen)->callbacks.IsEmpty());
    s_readyHUD = nullptr;

    // Outside the tutorial the text is ready as soon as it shows; the same keys again change nothing, and an
    // empty header shows the text alone.
    game.tutorial = false;
    hud->HideTutorialText();
    hud->ClearRecordedCalls();
    hud->ShowTutorialText(String(), String("tutorial_jump_message"));
    hud->ShowTutorialText(String(), String("tutorial_jump_message"));
    EXPECT_TRUE(hud->IsTutorialPopupReady());
    EXPECT_EQ(HTMLAt("tutorial.text.tutorial_text"), "Press A");
    EXPECT_EQ(hud->GetRecordedCalls().GetSize(), 1u);
}

// A peer's name is text, never markup: in the "player left" message and in the driver banner.
TEST_F(HUDModePanelsTest, MarkupInANameArrivesEscaped)
{
    hud->ShowPlayerLeft(String("<font color='#ff0000'>Eve</font> & \"Co\""));
    EXPECT_TRUE(VisibleAt("metamap_driver"));
    EXPECT_EQ(TextAt("metamap_driver.who_is_driving"), "<font color='#ff0000'>Eve</font> & \"Co\" left");
    EXPECT_EQ(HTMLAt("metamap_driver.who_is_driving"),
              "&lt;font color=&apos;#ff0000&apos;&gt;Eve&lt;/font&gt; &amp; &quot;Co&quot; left");
    hud->ClearMessages();
    EXPECT_FALSE(VisibleAt("metamap_driver"));

    AddSessionPlayer(3, "<b>Dan</b>", true);
    hud->UpdateMetaMapDriver();
    EXPECT_EQ(hud->GetMetaMapDriver(), 3);
    EXPECT_EQ(TextAt("metamap_driver.who_is_driving"), "<b>Dan</b> drives");
    EXPECT_TRUE(VisibleAt("metamap_driver"));
    // The driver leaves the session: the banner goes with him.
    ASSERT_TRUE(session.ApplyRecord(3, GlobalUserData()));
    hud->UpdateMetaMapDriver();
    EXPECT_EQ(hud->GetMetaMapDriver(), -1);
    EXPECT_FALSE(VisibleAt("metamap_driver"));
}

// Three players leave at once: three messages, 5 s each, in the order of leaving; the driver line waits.
TEST_F(HUDModePanelsTest, MessagesStayFiveSecondsEachInOrder)
{
    AddSessionPlayer(2, "Dan", true);
    hud->UpdateMetaMapDriver();
    for (const char* name : {"Ann", "Bob", "Cid"})
        hud->ShowPlayerLeft(String(name));
    std::vector<std::string> shown;
    for (int step = 0; step <= 20; ++step) {
        s_hudModeNow = 1000.0 + 1000.0 * step + 1.0;
        hud->UpdateMessages();
        const std::string text = TextAt("metamap_driver.who_is_driving");
        if (shown.empty() || shown.back() != text)
            shown.push_back(text);
        if (step == 5) {
            EXPECT_EQ(text, "Bob left") << "the first went after 5 s";
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"Ann left", "Bob left", "Cid left", "Dan drives"}));
    EXPECT_EQ(hud->GetMessageCount(), 0u);
}

TEST_F(HUDModePanelsTest, AWaitingListOfOnePlayerShowsOneLine)
{
    AddSessionPlayer(1, "Fay");
    hud->UpdateWaitingToJoin();
    EXPECT_TRUE(VisibleAt("waiting_to_join"));
    EXPECT_TRUE(VisibleAt("waiting_to_join.waiting_to_join_content.txtSpectators1"));
    EXPECT_EQ(TextAt("waiting_to_join.waiting_to_join_content.txtSpectators1"), "Fay");
    EXPECT_EQ(TextAt("waiting_to_join.waiting_to_join_content.txtSpectators_shadow1"), "Fay");
    EXPECT_FALSE(VisibleAt("waiting_to_join.waiting_to_join_content.txtSpectators2"));
    EXPECT_FALSE(VisibleAt("waiting_to_join.waiting_to_join_content.txtSpectators3"));
    EXPECT_FALSE(VisibleAt("waiting_to_join.waiting_to_join_content.voip_indicator1")) << "silent";

    // In the van nobody is waiting.
    game.inVan = true;
    hud->UpdateWaitingToJoin();
    EXPECT_FALSE(VisibleAt("waiting_to_join"));
}

// In the van, with mission 1 of the first adventure open and mission 2 not, the store tutorial shows, whether
// the adventure's name has one digit or two.
TEST_F(HUDModePanelsTest, TheStoreTutorialShowsInTheVanBeforeMissionTwo)
{
    // The process's settings, made here when no earlier test left them, and put back as they were.
    const bool madeSettings = GameSettings::GetInstance() == nullptr;
    GameSettings& settings = *GameSettings::Create();
    const bool storeTutorial = settings.showStoreTutorial;
    const bool mapTutorial = settings.showMetaMapTutorial;
    settings.showStoreTutorial = true;
    for (const char* name : {"Adventure1", "Adventure01"}) {
        SCOPED_TRACE(name);
        Player::DestroyAll();
        Player& player = AddScenePlayer(scene, playerSettings, Vector3D(), true);
        AdventureList adventures;
        ASSERT_TRUE(ReadAdventureTexts(adventures, {{"Alpha", ""}, {"Beta", ""}},
                                       {{name, "Level,Level_Order\nAlpha,1\nBeta,2\n"}}));
        level.adventures = &adventures;

        hud->UpdateVanPanels(false);
        EXPECT_FALSE(hud->IsTutorialTextShown()) << "not outside the van";
        hud->UpdateVanPanels(true);
        EXPECT_TRUE(hud->IsTutorialTextShown());
        EXPECT_NE(HTMLAt("tutorial.text.tutorial_text").find("tutorial_popup_rv_store"), std::string::npos);
        hud->HideTutorialText();

        player.GetProfile().MarkMissionCompleted(MissionKey(HString(name), 0));
        hud->UpdateVanPanels(true);
        EXPECT_FALSE(hud->IsTutorialTextShown()) << "mission 2 is open";
        level.adventures = nullptr;
    }
    // Without the tutorial settings the van hides the text.
    hud->ShowTutorialText(String("a"), String("b"));
    settings.showStoreTutorial = false;
    settings.showMetaMapTutorial = false;
    hud->UpdateVanPanels(true);
    EXPECT_FALSE(hud->IsTutorialTextShown());
    settings.showStoreTutorial = storeTutorial;
    settings.showMetaMapTutorial = mapTutorial;
    if (madeSettings)
        GameSettings::Destroy();
}

TEST_F(HUDModePanelsTest, TheQuickMatchPanelsShowInTheVanOnly)
{
    level.quickMatch = true;
    hud->UpdateVanPanels(true);
    for (const char* panel : {"mapList", "mapStartTimer", "$hud_map_start_timer_header", "nextMapName",
                              "$hud_next_map_name_header", "adventureName", "$hud_adventure_name_header"})
        EXPECT_TRUE(VisibleAt(panel)) << panel;
    level.quickMatch = false;
    hud->UpdateVanPanels(true);
    EXPECT_FALSE(VisibleAt("mapList"));
    EXPECT_FALSE(VisibleAt("adventureName"));
}

} // namespace
} // namespace Kestrum::Test
