/*
 * Drives the HUD's player panels through setters and Update, then reads the movie back as frames,
 * text, visibility and alpha, and in the last test as drawn pixels. A health change moves one bar
 * at once and leaves the other to Update, so the seconds passed in decide the frame expected.
 * Within a test the steps depend on order, since later expectations build on what earlier calls
 * left in the same slot.
 */
#include "tests/game/hud/HUDCoreTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

class HUDPanelTest : public HUDMovieFixture {
protected:
    void SetUp() override
    {
        HUDMovieFixture::SetUp();
        // All four panels are shown, but only slot 0 is local. The marker test relies on this:
        // slot 0 gets an indicator and a low health notice, slot 1 gets neither.
        for (std::uint32_t slot = 0; slot < 4; ++slot)
            m_hud->SetPlayerPanelVisible(slot, true, slot == 0);
    }
};

TEST_F(HUDPanelTest, ADropShowsTheDarkBarAtOnceAndTheLightBarRunsDownBehind)
{
    m_hud->SetPlayerHealth(1, 1.0f);
    m_hud->SetPlayerHealth(1, 0.6f);
    // A health bar's frame is 1 plus the health in hundredths: 0.6 gives 61, full health 101 and
    // empty 1.
    EXPECT_EQ(FrameOf("player1.player.health.bars.bardark"), 61);
    EXPECT_EQ(FrameOf("player1.player.health.bars.barlight"), 101);
    // The trailing bar covers 1.0 of health per second, so 0.2 s takes it 20 frames down, from 101
    // to 81. The next 0.2 s brings it to 61, level with the dark bar.
    m_hud->Update(0.2f);
    EXPECT_EQ(FrameOf("player1.player.health.bars.barlight"), 81);
    m_hud->Update(0.2f);
    EXPECT_EQ(FrameOf("player1.player.health.bars.barlight"), 61);
    EXPECT_EQ(FrameOf("player1.player.health.bars.bardark"), 61);

    // Healing: the light bar jumps to the new health, the dark bar follows.
    m_hud->SetPlayerHealth(1, 0.75f);
    EXPECT_EQ(FrameOf("player1.player.health.bars.barlight"), 76);
    EXPECT_EQ(FrameOf("player1.player.health.bars.bardark"), 61);
    m_hud->Update(0.125f);
    // After 0.125 s the dark bar stands for 0.6 + 0.125 = 0.725. That falls between frames 73 and
    // 74, and the lower one is shown.
    EXPECT_EQ(FrameOf("player1.player.health.bars.bardark"), 73);

    // The same health again writes nothing: a frame put there by hand stays.
    m_hud->Update(1.0f);
    // The full second before this lets the dark bar reach 76, so no movement is pending. Frame 5
    // matches no health set here, so any later write to the bar would show.
    HUDMovie::StopAt(Clip("player1.player.health.bars.bardark"), 5u);
    for (int frame = 0; frame < 3; ++frame) {
        m_hud->SetPlayerHealth(1, 0.75f);
        m_hud->Update(1.0f / 30.0f);
    }
    EXPECT_EQ(FrameOf("player1.player.health.bars.bardark"), 5);
    // A change below the float epsilon is no change.
    m_hud->SetPlayerHealth(1, 0.75f + 5e-8f);
    EXPECT_EQ(FrameOf("player1.player.health.bars.bardark"), 5);
    // A player whose first report is 0 does not keep the full bar of the reset.
    m_hud->SetPlayerHealth(3, 0.0f);
    EXPECT_EQ(FrameOf("player3.player.health.bars.bardark"), 1);
}

TEST_F(HUDPanelTest, ADeadPanelTurnsGrayWhileItsIndicatorKeepsThePlayersColour)
{
    m_hud->UpdatePlayerPanel(0, String("red"));
    EXPECT_EQ(FrameOf("player0.player"), 2);
    m_hud->SetPlayerDead(0, true);
    // The gray frame has to reach each of these clips separately, including the level-up and intro
    // clips that lie outside the player's panel.
    for (const char* const path : {"player0.player", "player0.player.health.bars.barlight.color",
                                   "player0.player.health.bars.bardark.color", "player0.player.speaker",
                                   "lvlup0.level", "intro0.text"})
        EXPECT_EQ(FrameOf(path), 5) << path << " gray";
    EXPECT_EQ(FrameOf("indicator0.color"), 2) << "red";
    EXPECT_EQ(m_hud->GetShownHealth(0), 0.0f) << "a revived bar fills from empty";
    m_hud->SetPlayerDead(0, false);
    // The panel returns to red without another UpdatePlayerPanel call, so the HUD has to remember
    // the colour while the player is dead.
    EXPECT_EQ(FrameOf("player0.player"), 2);
}

TEST_F(HUDPanelTest, AmmunitionWeaponsLevelUpBarAndCounts)
{
    // A count of -1 means unlimited and swaps the number for the infinity sign. Zero is an
    // ordinary count and must still be shown as "0".
    m_hud->UpdateAmmo(0, -1);
    EXPECT_FALSE(Shown("player0.player.text.Ammo_Amount"));
    EXPECT_TRUE(Shown("player0.player.text.Infinity"));
    m_hud->UpdateAmmo(0, 0);
    EXPECT_TRUE(Shown("player0.player.text.Ammo_Amount"));
    EXPECT_FALSE(Shown("player0.player.text.Infinity"));
    EXPECT_EQ(TextOf("player0.player.text.Ammo_Amount.count.text"), "0");

    // Every row acts on the same panel, so each starts from the frame the previous one left. The
    // lower-case row shows that case does not matter, and the repeated last row that setting the
    // same weapon again keeps its frame.
    const struct {
        const char* weapon;
        int frame;
    } weapons[] = {{"Shotgun", 3}, {"BotBlaster", 7}, {"botblaster", 7}, {"GrenadeLauncher", 5}, {"Rifle", 5},
                   {"BotTickler", 1}, {"BotTickler", 1}};
    for (const auto& w : weapons) {
        m_hud->SetWeapon(2, String(w.weapon));
        EXPECT_EQ(FrameOf("player2.player.weapon"), w.frame) << w.weapon;
    }

    // The percentage is the frame itself, held within 1 to 100: 250 stops at 100, while -3 and 0
    // both give 1. There is no added 1 as in the health bars, so 40 is frame 40.
    const struct {
        std::int32_t percent;
        int frame;
    } bars[] = {{250, 100}, {40, 40}, {-3, 1}, {0, 1}};
    for (const auto& b : bars) {
        m_hud->UpdateLevelUpBar(3, b.percent);
        EXPECT_EQ(FrameOf("player3.player.LevelUpBarMC"), b.frame) << b.percent;
    }

    m_hud->UpdateHealthItemCount(1, 2);
    EXPECT_EQ(TextOf("player1.player.text.HealthItem_Amount"), "2");
    m_hud->UpdatePlayerNameAndLevel(1, String("Wren"), 7);
    EXPECT_EQ(TextOf("player1.player.text.PlayerName"), "Wren");
    // One call writes the name in two places, the panel and the intro clip.
    EXPECT_EQ(TextOf("intro1.text.name"), "Wren");
    EXPECT_EQ(TextOf("player1.player.text.PlayerLevel"), "7");
    m_hud->SetPlayerIndicator(0, 1);
    EXPECT_FALSE(TextOf("indicator0.color.name").empty());
    // The name is drawn twice, with a copy behind it, and the two texts must stay equal.
    EXPECT_EQ(TextOf("indicator0.color.name"), TextOf("indicator0.color.namebg"));

    m_hud->UpdateSpeakerIcon(2, 0.456f);
    EXPECT_TRUE(Shown("player2.player.speaker"));
    // The level becomes a whole percentage with the fraction dropped: 0.456 gives 45, not 46.
    EXPECT_EQ(AlphaOf("player2.player.speaker"), 45.0);
    m_hud->UpdateSpeakerIcon(2, 0.0f);
    EXPECT_FALSE(Shown("player2.player.speaker"));
}

TEST_F(HUDPanelTest, MarkersFollowTheViewportAndTheLevelUpEndsWithinFourFrames)
{
    m_hud->UpdateIndicatorPositions(0, 0.5f, 0.25f);
    // Positions come in as fractions of the viewport: 0.5 of 1280 is 640, and 0.25 of 720 is 180.
    EXPECT_EQ(HUDMovie::GetNumber(Clip("intro0"), "_x"), 640.0);
    EXPECT_EQ(HUDMovie::GetNumber(Clip("lvlup0"), "_y"), 180.0);
    EXPECT_TRUE(Shown("indicator0")) << "a local player";
    m_hud->UpdateIndicatorPositions(1, 0.5f, 0.25f);
    EXPECT_FALSE(Shown("indicator1")) << "a remote one";

    // Low health on a local panel, then the revive marker in its place.
    m_hud->UpdateLowHealth(0, true);
    EXPECT_TRUE(Shown("playerHealthInfo0"));
    EXPECT_EQ(FrameOf("playerHealthInfo0"), 1);
    EXPECT_EQ(FrameOf("playerHealthInfo0.LowHealth"), 3) << "HealthPackFlash";
    m_hud->UpdateIndicatorPositions(0, 0.5f, 0.25f);
    // The notice sits above the player's point: 180 - 60 = 120.
    EXPECT_EQ(HUDMovie::GetNumber(Clip("playerHealthInfo0"), "_y"), 120.0) << "the local offset, -60";
    m_hud->UpdateLowHealth(1, true);
    EXPECT_FALSE(Shown("playerHealthInfo1")) << "only a local player's";
    m_hud->UpdateReviveMarker(0, true);
    // Low health and revive share one clip, on frames 1 and 2, so showing the revive marker must
    // also clear the low health flag.
    EXPECT_EQ(FrameOf("playerHealthInfo0"), 2);
    EXPECT_EQ(FrameOf("playerHealthInfo0.Revive"), 2) << "XBox_InRange";
    EXPECT_FALSE(m_hud->GetPlayerState(0).lowHealthShown);
    m_hud->HideReviveMarker(0, false);
    EXPECT_FALSE(Shown("playerHealthInfo0"));
    // Hiding also moves the clip far off the stage, beyond clearing its visibility.
    EXPECT_EQ(HUDMovie::GetNumber(Clip("playerHealthInfo0"), "_x"), -5000.0);

    m_hud->ShowLevelUp(0);
    EXPECT_FALSE(Shown("indicator0"));
    EXPECT_TRUE(Shown("lvlup0"));
    // The clip is put on its last frame by hand instead of being played through. The HUD then has
    // four updates to see that it has ended and bring the indicator back.
    HUDMovie::StopAt(Clip("lvlup0"), static_cast<std::uint32_t>(HUDMovie::GetNumber(Clip("lvlup0"), "_totalframes")));
    for (int frame = 0; frame < 4; ++frame)
        m_hud->Update(1.0f / 30.0f);
    EXPECT_TRUE(Shown("indicator0"));
    EXPECT_FALSE(m_hud->GetPlayerState(0).levelUpPlaying);
}

// Four fed players drawn from the package: the panels' colours, player 1's half bar, the nut digits, in both
// layouts.
TEST_F(HUDPanelTest, FourFedPlayersDrawTheirPanelsBarsAndTheNutCounter)
{
    const char* const colours[] = {"blue", "red", "green", "yellow"};
    const Movie::Rgba expected[] = {{0x2f, 0x6f, 0xdf, 255}, {0xd8, 0x3a, 0x3a, 255}, {0x3a, 0xb5, 0x4a, 255},
                                    {0xe8, 0xc5, 0x20, 255}};
    for (std::uint32_t slot = 0; slot < 4; ++slot) {
        m_hud->UpdatePlayerPanel(slot, String(colours[slot]));
        m_hud->SetPlayerHealth(slot, slot == 1 ? 0.5f : 1.0f);
        m_hud->UpdatePlayerNameAndLevel(slot, String("P"), 1);
    }
    m_hud->SetNutTotal(305);
    // At the rate of 1.0 per second, one second is more than player 1's drop to 0.5 needs, so both
    // bars are at rest before pixels are read.
    m_hud->Update(1.0f);
    Frame();
    const struct {
        int width;
        int height;
        const char* label;
    } layouts[] = {{1280, 720, "wide"}, {1024, 768, "narrow"}};
    for (const auto& layout : layouts) {
        m_hud->GetScreen()->GetMovie()->SetViewport(layout.width, layout.height, 0, 0, layout.width, layout.height);
        // The root's label selects the layout, separately from the viewport size, so both are set.
        // The Frame call then runs the movie before it is drawn.
        HUDMovie::StopAt(m_hud->GetRoot(), layout.label);
        Frame();
        Movie::PixelBufferRenderer target(static_cast<std::uint32_t>(layout.width),
                                          static_cast<std::uint32_t>(layout.height));
        Draw(*m_hud->GetScreen(), target);
        const bool narrow = layout.width == 1024;
        const float scale = narrow ? 0.78f : 1.0f;
        for (std::uint32_t slot = 0; slot < 4; ++slot) {
            // Panel origins in the narrow layout are 239 apart from 164, and in the wide one 315
            // apart from 20. Offsets inside a panel shrink by the scale: slot 3's stripe is read
            // at 881 + 78 = 959 when narrow and 965 + 100 = 1065 when wide.
            const float left = narrow ? 164.0f + 239.0f * static_cast<float>(slot) : 20.0f + 315.0f * slot;
            const float top = narrow ? 630.0f : 616.0f;
            const Movie::Rgba stripe = StagePixel(target, left + 100.0f * scale, top + 3.0f * scale);
            EXPECT_NEAR(stripe.r, expected[slot].r, 8) << layout.label << " slot " << slot;
            EXPECT_NEAR(stripe.g, expected[slot].g, 8) << layout.label << " slot " << slot;
            EXPECT_NEAR(stripe.b, expected[slot].b, 8) << layout.label << " slot " << slot;
        }
        // Player 1's bar: coloured over its first half, the trough after it.
        const float barLeft = (narrow ? 164.0f + 239.0f : 335.0f) + 10.0f * scale;
        const float barY = (narrow ? 630.0f : 616.0f) + 48.0f * scale;
        // The samples at 50 and 150 lie on either side of the bar's middle, so half health must
        // colour the first and leave the second.
        const Movie::Rgba filled = StagePixel(target, barLeft + 50.0f * scale, barY);
        const Movie::Rgba empty = StagePixel(target, barLeft + 150.0f * scale, barY);
        EXPECT_NEAR(filled.r, 0xd8, 8) << layout.label;
        EXPECT_NEAR(empty.r, 0x30, 8) << layout.label;
        // Going back by one panel spacing reaches player 0's bar, where a point near the right end
        // must still be filled.
        const Movie::Rgba full = StagePixel(target, barLeft - (narrow ? 239.0f : 315.0f) + 190.0f * scale, barY);
        EXPECT_NEAR(full.b, 0xdf, 8) << layout.label << ": player 0 at full health";
        // The nut counter's three lowest places are drawn in its gold.
        int gold = 0;
        // Places are 22 wide from 538, so skipping six leaves x from 670 up to 736. These columns
        // are the same in both layouts, as the counter does not move with the panels.
        for (float x = 530.0f + 8.0f + 6.0f * 22.0f; x < 530.0f + 8.0f + 9.0f * 22.0f; x += 1.0f)
            for (float y = 16.0f; y < 48.0f; y += 1.0f) {
                const Movie::Rgba p = StagePixel(target, x, y);
                gold += p.r > 0xC0 && p.g > 0x90 && p.b < 0x80 ? 1 : 0;
            }
        // Digits cover only part of the 66 by 32 samples, so a small minimum is enough to show
        // that they are drawn.
        EXPECT_GT(gold, 30) << layout.label;
    }
    EXPECT_EQ(TextOf("nuts.digits.d100.t"), "3");
    // A zero between other digits is written out: 305 must read 3, 0, 5.
    EXPECT_EQ(TextOf("nuts.digits.d10.t"), "0");
    EXPECT_EQ(TextOf("nuts.digits.d1.t"), "5");
}

} // namespace
} // namespace Kestrum::Test
