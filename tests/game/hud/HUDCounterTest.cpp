/*
 * Checks the score side of the HUD: nut digits, stars, the best score to beat, the combo meter and
 * the boss bar. Values enter through the HUD's setters or through fields of the fake game. Digits
 * and stars reach the movie at the next Update, while meters and a passed score show straight
 * after the call. Most results are compared as frame numbers, because a digit, a star state or a
 * bar length is a frame of its clip.
 */
#include "tests/game/hud/HUDCoreTestSupport.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace Kestrum::Test {
namespace {

using HUDCounterTest = HUDMovieFixture;

TEST_F(HUDCounterTest, NutDigitsStopAtTheirPlacesFrames)
{
    // Digits 1 to 9 stand three frames apart from frame 1, and 0 comes last, after 9.
    EXPECT_EQ(HUD::GetDigitFrame(0), 28u);
    EXPECT_EQ(HUD::GetDigitFrame(1), 1u);
    EXPECT_EQ(HUD::GetDigitFrame(9), 25u);
    const char* const places[] = {"d1",     "d10",     "d100",     "d1000",    "d10000",
                                  "d100000", "d1000000", "d10000000", "d100000000"};
    // Frames are listed from the ones place upwards. For 305 that is 5 at 13, 0 at 28 and 3 at 7,
    // with the unused places showing 0. 2147483647 has ten digits for nine places, so its leading
    // 2 is not drawn, though GetNutTotal still returns the whole value.
    const struct {
        std::int32_t total;
        int frames[9];
    } cases[] = {
        {305, {13, 28, 7, 28, 28, 28, 28, 28, 28}},
        {987654321, {1, 4, 7, 10, 13, 16, 19, 22, 25}},
        {-40, {28, 28, 28, 28, 28, 28, 28, 28, 28}}, // a negative total shows 0
        {2147483647, {19, 10, 16, 7, 22, 10, 19, 10, 1}},
    };
    for (const auto& c : cases) {
        m_hud->SetNutTotal(c.total);
        m_hud->Update(0.0f);
        for (int k = 0; k < 9; ++k)
            EXPECT_EQ(FrameOf((std::string("nuts.digits.") + places[k]).c_str()), c.frames[k]) << c.total << " " << places[k];
    }
    EXPECT_EQ(m_hud->GetNutTotal(), 2147483647);
}

TEST_F(HUDCounterTest, TheSameTotalEveryFramePlaysIncrementOnceAndWritesTheDigitsOnce)
{
    m_hud->SetNutTotal(12);
    m_hud->Update(0.0f);
    EXPECT_EQ(FrameOf("nuts"), 3) << "Increment";
    // Both clips are moved by hand to frames that 12 would not leave them on. Writing the digits
    // again would send d1 to frame 4, and replaying Increment would move nuts off frame 1.
    HUDMovie::StopAt(Clip("nuts"), 1u);
    HUDMovie::StopAt(Clip("nuts.digits.d1"), 1u);
    for (int frame = 0; frame < 3; ++frame) {
        m_hud->SetNutTotal(12);
        m_hud->Update(1.0f / 30.0f);
    }
    EXPECT_EQ(FrameOf("nuts"), 1);
    EXPECT_EQ(FrameOf("nuts.digits.d1"), 1);
    // A reset writes the digits at once and again at the next update.
    m_hud->ResetNutCounter(40);
    // No update has run since the reset, so the 4 of 40 at frame 10 was written by the reset
    // itself.
    EXPECT_EQ(FrameOf("nuts.digits.d10"), 10);
}

TEST_F(HUDCounterTest, StarsLightUpToTheTeamTotalAndNameTheNextThreshold)
{
    // The star row is shown and hidden with the combo meter, so the meter is switched on first.
    m_hud->SetComboVisible(true);
    // Exactly the first threshold, which already earns its star.
    m_game.teamTotal = 100;
    m_hud->Update(0.0f);
    EXPECT_EQ(m_hud->GetShownStarCount(), 1);
    // Passes 200 and 300 in one update, so two stars are gained together.
    m_game.teamTotal = 320;
    m_hud->Update(0.0f);
    EXPECT_EQ(m_hud->GetShownStarCount(), 3);
    for (int frame = 0; frame < 2; ++frame)
        Frame();
    // Each state of a star is held: playing the state it shows keeps it.
    EXPECT_EQ(FrameOf("StarCount.current_star_count.star_3"), 5) << "inactive_to_active";
    // Of the two stars just gained, star_2 reads as plainly active and star_3, the newest, holds
    // the change. The next row lights one star more than was earned: three are earned, so star_4
    // is lit and star_5 is not.
    for (const char* const star : {"current_star_count.star_1", "current_star_count.star_2", "next_star_count.star_1",
                                   "next_star_count.star_3", "next_star_count.star_4"})
        EXPECT_EQ(FrameOf((std::string("StarCount.") + star).c_str()), 3) << star << " active";
    EXPECT_EQ(FrameOf("StarCount.next_star_count.star_5"), 1) << "inactive";
    EXPECT_NE(TextOf("StarCount.next_star_count_text").find("hud_next_star_count_format"), std::string::npos)
        << "the key's own text until the format is in the table";
    m_game.teamTotal = 600;
    m_hud->Update(0.0f);
    EXPECT_EQ(FrameOf("StarCount"), 2) << "all_stars";
    // Hidden with the combo meter.
    m_hud->SetComboVisible(false);
    m_hud->Update(0.0f);
    EXPECT_FALSE(Shown("StarCount"));
    // Refresh resets the row.
    m_hud->Refresh();
    // A reset row reports -1, which differs from a row that has counted no stars.
    EXPECT_EQ(m_hud->GetShownStarCount(), -1);
    EXPECT_EQ(FrameOf("StarCount.current_star_count.star_3"), 1);
    EXPECT_EQ(FrameOf("StarCount.next_star_count.star_1"), 3);
}

TEST_F(HUDCounterTest, FriendsArePassedOneByOneThenTheRecordIsThePlayersOwn)
{
    m_game.friends = {{150, "Second"}, {300, "First"}};
    // With no nuts collected the nearest friend above is the one at 150. This update also answers
    // the request left pending until now.
    m_hud->Update(0.0f);
    EXPECT_FALSE(m_hud->IsBestScoreUpdatePending());
    EXPECT_EQ(TextOf("BestScoreMC.BestScore0.BestPlayer"), "Second");
    EXPECT_EQ(TextOf("BestScoreMC.BestScore0.BestScore"), "150");
    EXPECT_TRUE(Shown("BestScoreMC"));
    m_hud->ClearRecordedCalls();
    // 100 leaves 150 still to beat. 150 equals that friend's score, which counts as passed, so 300
    // is next. 310 passes the last friend and the record becomes the local player's own, and 320
    // just raises it, without a sound.
    const struct {
        std::int32_t total;
        const char* name;
        const char* score;
        const char* sound;
    } steps[] = {
        {100, "Second", "150", nullptr},
        {150, "First", "300", "PlayPassedFriendScore"},
        {310, "Local", "310", "PlayAchievedHighestFriendScore"},
        {320, "Local", "320", nullptr},
    };
    for (const auto& step : steps) {
        // No Update follows, so SetNutTotal must bring the best score up to date by itself.
        m_hud->SetNutTotal(step.total);
        EXPECT_EQ(TextOf("BestScoreMC.BestScore0.BestPlayer"), step.name) << step.total;
        EXPECT_EQ(TextOf("BestScoreMC.BestScore0.BestScore"), step.score) << step.total;
        if (step.sound) {
            ASSERT_FALSE(m_hud->GetRecordedCalls().IsEmpty()) << step.total;
            EXPECT_EQ(m_hud->GetRecordedCalls().Back(), String(step.sound)) << step.total;
            EXPECT_EQ(FrameOf("BestScoreMC"), 2) << "NewBestScore";
        } else {
            EXPECT_TRUE(m_hud->GetRecordedCalls().IsEmpty()) << step.total;
        }
        // Emptied after each step, so that a sound found in the next one was made by that step.
        m_hud->ClearRecordedCalls();
    }
    // Without a local user nothing is shown; the game mode's request asks again at the next update.
    m_game.localName.clear();
    // At 320 nuts no friend is left to beat, so the entry would need the local user's name, which
    // is now empty.
    m_hud->RequestBestScoreUpdate();
    m_hud->Update(0.0f);
    EXPECT_FALSE(Shown("BestScoreMC"));
}

TEST_F(HUDCounterTest, ComboMeterLevelChangesAndTheBossBar)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float fraction;
        int frame;
    } meters[] = {{0.0f, 1}, {0.5f, 51}, {0.999f, 100}, {1.7f, 101}, {-1.0f, 1}, {nan, 1}};
    // The meter and the boss bar follow the same rule as the health bar: values outside 0 to 1 are
    // held to the ends, and one that is not a number shows empty.
    for (const auto& m : meters) {
        m_hud->UpdateComboMeter(m.fraction);
        EXPECT_EQ(FrameOf("combo.control"), m.frame) << m.fraction;
        m_hud->SetBossHealth(m.fraction);
        EXPECT_EQ(FrameOf("boss"), m.frame) << m.fraction;
    }
    // A rise plays the intro of the level reached and a fall plays the drop of the level left: 2
    // to 3 is Level3_Intro at frame 4, and 3 to 2 is Level3_Drop at frame 9.
    const struct {
        std::int32_t from;
        std::int32_t to;
        int frame;
    } changes[] = {{3, 2, 9}, {2, 3, 4}, {0, 1, 2}};
    for (const auto& c : changes) {
        m_hud->ShowComboLevelChange(c.from, c.to);
        EXPECT_EQ(FrameOf("combo"), c.frame) << c.from << " to " << c.to;
    }
    EXPECT_STREQ(m_hud->GetLastComboClip(), "Level1_Intro");
    m_hud->SetBossBarVisible(true);
    EXPECT_TRUE(Shown("boss"));
    m_hud->Refresh();
    EXPECT_FALSE(Shown("boss"));
}

} // namespace
} // namespace Kestrum::Test
