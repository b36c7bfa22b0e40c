/*
 * Checks the HUD's core by calling it and then reading frames, alpha, positions and visibility
 * back from the movie's clips. The HUDCoreTest cases start from the HUD that the fixture has
 * already built, and step it either with the fixture's Frame or with Update and a chosen time. Two
 * plain TEST cases need no movie: the bar arithmetic and a HUD that has no screen. The combo
 * warm-up is state shared by every HUD in the process, so the test that restarts it also puts it
 * back.
 */
#include "tests/game/hud/HUDCoreTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace Kestrum::Test {
namespace {

using HUDCoreTest = HUDMovieFixture;

// Milliseconds returned by WarmUpClock. It sits outside the test because the clock is handed to
// the HUD as a plain function, which has no state of its own.
double s_warmUpNow = 0.0;
double WarmUpClock()
{
    return s_warmUpNow;
}

TEST(HUDBarFrames, FractionsAreHeldToTheBarBeforeTheFrameIsTaken)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    // The frame is 1 plus the whole part of 100 times the fraction: 50 of 100 gives 51, and 99.9
    // gives 100, still short of the full frame 101. A maximum that is zero, negative or not a
    // number gives the empty frame 1, as does health that is not a number, while infinite health
    // counts as full.
    const struct {
        float health;
        float maximum;
        std::uint32_t frame;
    } cases[] = {
        {0.0f, 100.0f, 1},    {50.0f, 100.0f, 51},  {100.0f, 100.0f, 101}, {250.0f, 100.0f, 101},
        {-20.0f, 100.0f, 1},  {50.0f, 0.0f, 1},     {50.0f, -5.0f, 1},     {nan, 100.0f, 1},
        {50.0f, nan, 1},      {99.9f, 100.0f, 100}, {infinity, 100.0f, 101},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HUDMovie::GetHealthBarFrame(c.health, c.maximum), c.frame) << c.health << " of " << c.maximum;
    EXPECT_EQ(HUDMovie::GetBarFrame(0.999f), 100u);
    EXPECT_EQ(HUDMovie::GetBarFrame(nan), 1u);
}

TEST_F(HUDCoreTest, ConstructionPushesTheScreenOnceCopiesTheMarkersAndParksThem)
{
    EXPECT_EQ(m_gui->FindGUIScreen(String("HUD")), m_hud->GetScreen());
    EXPECT_TRUE(m_hud->GetScreen()->UpdatesWhenNotOnTop());
    // Looking for the copies numbered 3 shows that copying got as far as the fourth player; each
    // must exist but stay hidden.
    for (const char* const marker : {"intro3", "indicator3", "playerHealthInfo3", "lvlup3"}) {
        ASSERT_TRUE(Clip(marker).IsDisplayObject()) << marker;
        EXPECT_FALSE(Shown(marker)) << marker;
    }
    // Refresh put the markers one viewport up and left of the viewport, the health markers further out.
    EXPECT_EQ(HUDMovie::GetNumber(Clip("intro0"), "_x"), -1280.0);
    EXPECT_EQ(HUDMovie::GetNumber(Clip("lvlup0"), "_y"), -720.0);
    EXPECT_EQ(HUDMovie::GetNumber(Clip("playerHealthInfo2"), "_x"), -5000.0);
    for (const char* const panel : {"player0", "player1", "player2", "player3"})
        EXPECT_FALSE(Shown(panel)) << panel;
    EXPECT_EQ(FrameOf("nuts.digits.d1"), 28) << "0 shows at frame 28";
    // Full bars: a player who stays at full health is never reported as a change.
    EXPECT_EQ(FrameOf("player2.player.health.bars.bardark"), 101);
    EXPECT_EQ(FrameOf("player2.player.health.bars.barlight"), 101);

    // A second HUD in the process does not grow the fade's name lists.
    const std::uint32_t noAlpha = HUD::GetNoAlphaList().GetSize();
    const std::uint32_t scoreClips = HUD::GetScoreClipList().GetSize();
    // MakeHUD destroys the fixture's HUD before building the next. The name lists belong to the
    // class and outlive both, so a constructor that appended without checking would double them
    // here.
    MakeHUD();
    Frame();
    EXPECT_EQ(HUD::GetNoAlphaList().GetSize(), noAlpha);
    EXPECT_EQ(noAlpha, 1u);
    EXPECT_EQ(scoreClips, 4u);
    EXPECT_EQ(HUD::GetScoreClipList().GetSize(), scoreClips);
    std::uint32_t screens = 0;
    for (GUIScreenBase* const screen : m_gui->GetScreenStack())
        screens += screen->GetName() == String("HUD") ? 1u : 0u;
    EXPECT_EQ(screens, 1u) << "the first HUD's screen went with it";
}

TEST_F(HUDCoreTest, TheMovieAdvancesUnderAMenuUntilTheComboWarmUpIsOver)
{
    m_gui->RegisterScreen(String("Menu"), &CreatePlainModalScreen);
    m_gui->PushScreen(String("Menu"), String("DialogBox"));
    Frame();
    // A HUD made while a menu is open goes under it.
    MakeHUD();
    Frame();
    ASSERT_EQ(m_gui->GetScreen(0), m_hud->GetScreen());
    ASSERT_NE(m_gui->GetTopScreen(), m_hud->GetScreen());
    // Read once the HUD already lies under the menu, so any growth over the next three frames
    // happened while it was not on top.
    const std::uint64_t frames = m_hud->GetScreen()->GetMovie()->GetFrameCounter();
    for (int frame = 0; frame < 3; ++frame)
        Frame();
    EXPECT_GT(m_hud->GetScreen()->GetMovie()->GetFrameCounter(), frames);

    // The warm-up runs every level animation up and down, one a second; its last step lets the HUD rest under
    // menus again.
    HUD::ResetComboWarmUp(false, &WarmUpClock);
    // The warm-up was reset with the clock at 0, so this is half a second and the combo clip must
    // still be idle. Each pass of the loop below then adds a whole second.
    s_warmUpNow = 500.0;
    m_hud->Update(0.0f);
    EXPECT_EQ(FrameOf("combo"), 1) << "not a second yet";
    std::vector<int> steps;
    // Nine steps are expected. The bound of 12 ends the loop even if the warm-up never reports its
    // end, so the comparison fails instead of the test hanging.
    for (int step = 0; step < 12 && !HUD::IsComboWarmUpFinished(); ++step) {
        s_warmUpNow += 1000.0;
        m_hud->Update(0.0f);
        steps.push_back(FrameOf("combo"));
    }
    // Frames: idle 1, Level1_Intro..Level5_Intro 2-6, Level1_Drop..Level5_Drop 7-11.
    EXPECT_EQ(steps, (std::vector<int>{3, 4, 5, 6, 11, 10, 9, 8, 7}));
    EXPECT_FALSE(m_hud->GetScreen()->UpdatesWhenNotOnTop());
    EXPECT_EQ(m_hud->GetComboChangeCount(), 0u) << "the game's own level changes are counted apart";
    // Back to the setting that the fixture uses before each HUD is made, since this state outlives
    // the test's HUD.
    HUD::ResetComboWarmUp(true);
}

TEST_F(HUDCoreTest, FadesInterpolateReverseHalfWayAndEndAtOnceWithoutADuration)
{
    // The row with zero seconds starts the opposite fade, the others advance time. After 0.5 s of
    // a 2 s fade out, alpha is 75; the way back takes just the 0.5 s already spent, so 0.25 s
    // regains half of the missing 25 and gives 87.5.
    const struct {
        const char* what;
        float seconds;
        double alpha;
    } steps[] = {
        {"out 2 s, 0.5 s in", 0.5f, 75.0},
        {"reversed: in from where it stood", 0.0f, 75.0},
        {"0.25 s more of the 0.5 s left", 0.25f, 87.5},
        {"done", 0.25f, 100.0},
    };
    m_hud->StartFade(true, 2.0f, false);
    for (const auto& step : steps) {
        if (step.seconds == 0.0f)
            m_hud->StartFade(false, 2.0f, false);
        else
            m_hud->Update(step.seconds);
        EXPECT_NEAR(AlphaOf("nuts"), step.alpha, 1e-3) << step.what;
        EXPECT_NEAR(AlphaOf("player2"), step.alpha, 1e-3) << step.what;
    }
    EXPECT_FALSE(m_hud->IsFading());
    // With no fade running the time left reads -1, not 0.
    EXPECT_NEAR(m_hud->GetFadeRemaining(), -1.0f, 1e-6f);

    // No duration: at once, nothing left running.
    m_hud->StartFade(true, 0.0f, false);
    EXPECT_EQ(AlphaOf("combo"), 0.0);
    EXPECT_FALSE(m_hud->IsFading());
    // An instant fade must leave no timer behind that a later update could use to move the alpha
    // again.
    m_hud->Update(1.0f);
    EXPECT_EQ(AlphaOf("combo"), 0.0);

    // Score clips only: the panels keep their alpha.
    m_hud->StartFade(false, 0.0f, false);
    // The line above brought everything back to full, so player0 still at 100 below shows that
    // this fade left the panels alone.
    m_hud->StartFade(true, 0.0f, true);
    EXPECT_EQ(AlphaOf("nuts"), 0.0);
    EXPECT_EQ(AlphaOf("StarCount"), 0.0);
    EXPECT_EQ(AlphaOf("player0"), 100.0);
}

TEST_F(HUDCoreTest, InTheTutorialNoFadeRaisesTheStarCount)
{
    m_game.tutorial = true;
    m_hud->Refresh();
    EXPECT_EQ(AlphaOf("StarCount"), 0.0);
    m_hud->StartFade(true, 1.0f, false);
    m_hud->Update(1.0f);
    m_hud->StartFade(false, 1.0f, false);
    // Steps of 0.3 s put three checks inside the 1 s fade and the fourth after its end, where a
    // final write of full alpha would show.
    for (int frame = 0; frame < 4; ++frame) {
        m_hud->Update(0.3f);
        EXPECT_EQ(AlphaOf("StarCount"), 0.0) << frame;
    }
    EXPECT_EQ(AlphaOf("nuts"), 100.0);
    m_game.tutorial = false;
    m_hud->Refresh();
    EXPECT_EQ(AlphaOf("StarCount"), 100.0);
}

TEST_F(HUDCoreTest, TheApplicationsFadeIsStartFade)
{
    // Called through the base type, to show that SetHidden reaches the same fade as StartFade with
    // the arguments in the same order.
    GameHUD& fade = *m_hud;
    fade.SetHidden(true, 0.0f, false);
    EXPECT_TRUE(m_hud->IsHidden());
    EXPECT_EQ(AlphaOf("player0"), 0.0);
    fade.SetHidden(false, 0.0f, false);
    EXPECT_EQ(AlphaOf("player0"), 100.0);
}

TEST_F(HUDCoreTest, BlackBarsShowOnANarrowDisplayOutsideTheVan)
{
    // Both rows are narrow, so the van alone decides. The second row reuses the HUD that has just
    // shown the bars, so it also proves that they are taken away again.
    const struct {
        bool widescreen;
        bool inVan;
        bool shown;
    } cases[] = {{false, false, true}, {false, true, false}};
    for (const auto& c : cases) {
        m_game.widescreen = c.widescreen;
        m_game.inVan = c.inVan;
        m_hud->ApplyBlackBars();
        EXPECT_EQ(Shown("black_bars_nub"), c.shown) << c.inVan;
    }
}

TEST(HUDWithoutAMovie, CallsAreRecordedAndNothingElseHappens)
{
    // No fixture registers a "HUD" screen for this test, so the HUD comes up without a movie and
    // its calls must cope with that.
    HUD hud;
    EXPECT_EQ(hud.GetScreen(), nullptr);
    EXPECT_TRUE(hud.GetRecordedCalls().IsEmpty()) << "construction and its refresh record nothing";
    hud.SetPlayerPanelVisible(0, true, true);
    hud.SetPlayerHealth(0, 0.5f);
    hud.Update(0.1f);
    // Calls made between BeginFeed and EndFeed leave no record. The two marker calls use different
    // slots, so the surviving entry can be told to be the later one. SetPlayerHealth and Update
    // add no entry either, which leaves two.
    hud.BeginFeed();
    hud.HideReviveMarker(1, false);
    hud.EndFeed();
    hud.HideReviveMarker(2, false);
    ASSERT_EQ(hud.GetRecordedCalls().GetSize(), 2u) << "the feed's calls are not the game's";
    EXPECT_EQ(hud.GetRecordedCalls()[0], String("UpdatePlayerPanel 0 blue"));
    EXPECT_EQ(hud.GetRecordedCalls()[1], String("HideReviveMarker 2 0"));
}

} // namespace
} // namespace Kestrum::Test
