/*
 * Runs the sample level through the application's frames and checks what reaches the HUD movie,
 * without calling the HUD's setters. The test changes the player's health and nut count, lets the
 * frames carry them across, then reads clips back from the movie root. The player's ID decides
 * which panel must show, and the other three must stay hidden.
 */
#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

// The HUD through the game's own frame on the sample level: the application's feed fills the movie.

namespace Kestrum::Test {
namespace {

class HUDCoreGameTest : public SampleGameTest {
protected:
    HUDCoreGameTest() : SampleGameTest("game-hud-core", "mission Adventure3 1\n") {}
};

TEST_F(HUDCoreGameTest, TheSampleLevelShowsThePlayersPanelAndTheNutCounter)
{
    HUD* const hud = m_application->GetGameHUD();
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->GetScreen(), nullptr);
    EXPECT_EQ(GUIManager::GetInstance()->FindGUIScreen(String("HUD")), hud->GetScreen());
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    const std::uint32_t slot = static_cast<std::uint32_t>(player.GetPlayerID());
    // The bound ties the slot to the panels player0 to player3 and keeps the formatted name well
    // inside its buffer.
    ASSERT_LT(slot, 4u);

    player.SetHealth(player.GetMaxHealth() * 0.5f);
    player.GetLevelStats().m_uNutsCollected = 42;
    RunFrames(45);

    const FlashValue root = hud->GetRoot();
    char panel[16];
    std::snprintf(panel, sizeof(panel), "player%u", slot);
    EXPECT_TRUE(HUDMovie::IsVisible(HUDMovie::Child(root, panel)));
    EXPECT_TRUE(hud->IsLocalPanel(slot));
    // The bar shows the player's health as it stands (it may have regenerated since).
    EXPECT_EQ(HUDMovie::GetNumber(HUDMovie::Path(HUDMovie::Child(root, panel), "player.health.bars.bardark"),
                                  "_currentframe"),
              static_cast<double>(HUDMovie::GetHealthBarFrame(player.GetHealth(), player.GetMaxHealth())));
    // A bar starts out full, so had health grown back to its maximum, the frame check above would
    // pass even on a bar that was never written.
    EXPECT_LT(player.GetHealth(), player.GetMaxHealth());
    EXPECT_TRUE(HUDMovie::IsVisible(HUDMovie::Child(root, "nuts")));
    EXPECT_EQ(hud->GetNutTotal(), 42);
    // A nonzero digit d stops at frame 3(d - 1) + 1: the 2 of 42 gives 4 and the 4 gives 10.
    EXPECT_EQ(HUDMovie::GetNumber(HUDMovie::Path(root, "nuts.digits.d1"), "_currentframe"), 4.0);
    EXPECT_EQ(HUDMovie::GetNumber(HUDMovie::Path(root, "nuts.digits.d10"), "_currentframe"), 10.0);
    for (std::uint32_t other = 0; other < 4; ++other) {
        if (other == slot)
            continue;
        std::snprintf(panel, sizeof(panel), "player%u", other);
        EXPECT_FALSE(HUDMovie::IsVisible(HUDMovie::Child(root, panel))) << panel;
    }
}

} // namespace
} // namespace Kestrum::Test
