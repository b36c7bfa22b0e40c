#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/KillboxWaveEventComponent.h"
#include "game/modes/SurvivalGameMode.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The sample mission "Crate", a survival arena of three waves whose second is the target, played by one player.
class SurvivalCrateFrameTest : public SampleGameTest {
protected:
    SurvivalCrateFrameTest() : SampleGameTest("game-survival-crate", "mission Adventure1 0\nplayers 1\n") {}

    bool HUDRecorded(const char* const call) const
    {
        const HUD* const hud = m_application->GetGameHUD();
        if (!hud)
            return false;
        for (const String& line : hud->GetRecordedCalls()) {
            if (std::string(line.CStr()) == call)
                return true;
        }
        return false;
    }
};

// Through the game's frame: the mode finds the arena, its start-up countdown runs out and wave 1 comes with its
// banner and the survival flag; a player who falls before the target wave loses the level.
TEST_F(SurvivalCrateFrameTest, TheFirstWaveComesAndAWipeBeforeTheTargetLoses)
{
    ASSERT_TRUE(RunFramesUntil(300, [&] {
        auto* const mode = dynamic_cast<SurvivalGameMode*>(m_application->GetGameMode());
        return mode && mode->GetSurvivalModeObject().IsValid();
    }));
    auto* const mode = dynamic_cast<SurvivalGameMode*>(m_application->GetGameMode());
    ASSERT_NE(mode, nullptr);
    const KillboxWaveEventComponent* const killbox = SurvivalGameMode::FindKillboxComponent(
        mode->GetSurvivalModeObject().GetPtr());
    ASSERT_NE(killbox, nullptr);
    EXPECT_EQ(mode->GetNumWaves(), 3);
    EXPECT_EQ(killbox->GetMissionTargetWave(), 2);
    EXPECT_EQ(killbox->GetWaveSchedules().GetSize(), 3u);
    EXPECT_EQ(killbox->GetCurrentWave(), 0) << "the start-up delay keeps the yard quiet at first";

    ASSERT_TRUE(RunFramesUntil(30 * 40, [&] { return killbox->GetCurrentWave() == 1; }));
    EXPECT_TRUE(HUDRecorded("ShowSurvivalWave 1 2"));
    EXPECT_TRUE(m_application->AreSurvivalWavesActive());
    EXPECT_EQ(mode->GetProgressPercent(), 0);

    Player* const player = Player::FindBySlot(0);
    ASSERT_NE(player, nullptr);
    player->SetHealth(0.0f);
    ASSERT_TRUE(RunFramesUntil(30 * 30, [&] { return HUDRecorded("ShowSurvivalLost lose"); }));
}

} // namespace
} // namespace Kestrum::Test
