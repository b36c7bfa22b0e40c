/*
 * Runs kill rewards, level state and player events through the application that the fixture
 * provides, with one player in it. The first test pays in kills, reads the effects from the combo
 * object, a registered music cue, the captured log and the HUD, then steps frames to watch the
 * points hold and drain. The second reads what the level start left on player 0 before it sends
 * footsteps, health and experience. Steps must stay in order, as each check builds on the state
 * left before it.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/player/GameMusicCue.h"
#include "game/player/ComboInfo.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

// The combo meter, the level start and the player's presentation through the game's own frame on the packed
// sample content ("combos.ini", "player.ini" and the sound project).

namespace Kestrum::Test {
namespace {

class CorvaneComboGameTest : public SampleGameTest {
protected:
    CorvaneComboGameTest() : SampleGameTest("game-combo") {}
};

TEST_F(CorvaneComboGameTest, KillsRaiseTheComboLevelAndTheMusicThenItDrainsFrameByFrame)
{
    CorvaneGameApp& application = *m_application;
    ComboInfo* const combo = application.GetComboSettings();
    ASSERT_NE(combo, nullptr);
    EXPECT_TRUE(combo->IsActive()) << "the level's settings loaded its sounds";
    EXPECT_EQ(combo->CountBoundSounds(), 8u);
    EXPECT_EQ(combo->GetLevelCap(), 5u);
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    EXPECT_FLOAT_EQ(combo->GetRequiredPoints(), 10.0f) << "the one-player row";

    GameMusicCue cue;
    cue.SetIntensity(0.9f);
    // The application hands back this same pointer, and the cue lives on the stack, so it has to
    // be unregistered before the test ends.
    ASSERT_TRUE(application.RegisterMusicCue(HString("LevelMusic"), &cue));
    EXPECT_EQ(application.FindMusicCue(HString("LevelMusic")), &cue);

    // Both rewards have to fall inside the capture, because the level and music lines are looked
    // for only in this text.
    testing::internal::CaptureStderr();
    application.RewardRobotKill(12);
    application.RewardRobotKill(25);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(combo->GetComboLevel(), 3u);
    EXPECT_NE(log.find("combo level 3"), std::string::npos) << log;
    EXPECT_NE(log.find("combo music \"LevelMusic\" intensity 0.8"), std::string::npos) << log;
    EXPECT_FLOAT_EQ(cue.GetComboRequest(), 0.8f);
    EXPECT_FLOAT_EQ(cue.GetParameter(HString("intensity")), 0.9f) << "the cue's own intensity is the larger";
    EXPECT_STREQ(application.GetGameHUD()->GetLastComboClip(), "Level3_Intro");

    // The frame hands the meter's progress to the HUD; the points hold for the decay delay (2 s).
    application.RewardRobotKill(15);
    // The expected 15.1 is this kill's 15 points on top of 0.1 left on the meter at level 3, out
    // of 30 required.
    application.Update(1.0f / 60.0f);
    EXPECT_NEAR(application.GetGameHUD()->GetComboMeterProgress(), 15.1f / 30.0f, 1e-4f);
    // Four frames of 0.45 s make 1.8 s, still under the 2 s delay with the 1/60 s frame added; the
    // next four bring it to about 3.6 s, so draining has begun.
    for (int frame = 0; frame < 4; ++frame)
        application.Update(0.45f);
    EXPECT_NEAR(combo->GetPoints(), 15.1f, 1e-4f);
    for (int frame = 0; frame < 4; ++frame)
        application.Update(0.45f);
    EXPECT_LT(combo->GetPoints(), 15.1f) << "drained at level 3's rate";
    application.UnregisterMusicCue(&cue);
    EXPECT_EQ(application.FindMusicCue(HString("LevelMusic")), nullptr);
}

TEST_F(CorvaneComboGameTest, TheLevelStartBeginsThePlayerOnceAndItsFootstepsAndTintShow)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetLevelsBegun(), 1u);
    EXPECT_EQ(player->GetPlayerLevel(), 1u);
    EXPECT_EQ(player->GetLevelUpEffectCount(), 0u);
    const GameEventManager& events = *GameEventManager::GetInstance();
    for (const String& name : Player::GetTutorialEventNames())
        EXPECT_NE(events.FindEvent(name), GameEventManager::InvalidEventId) << name.CStr();

    Object* const object = player->GetOwner();
    ASSERT_NE(object, nullptr);
    player->SetFacingDirection(true);
    // The count is compared with its earlier value, so steps already taken do not matter.
    const std::uint32_t before = player->GetFootstepCount();
    object->BroadcastToComponents(HString("LeftFootstep"), 0);
    object->BroadcastToComponents(HString("RightFootstep"), 0);
    EXPECT_EQ(player->GetFootstepCount(), before + 1) << "mirrored: only the left foot's event steps";

    player->SetHealth(player->GetMaxHealth() * 0.5f);
    player->UpdateTintAndSounds(1.0f / 30.0f);
    EXPECT_NEAR(player->GetTint().w, 0.5f, 1e-5f) << "the health colour at half alpha";

    // A reward of experience from the game levels the player up on the sample table (level 2 at 100).
    player->AddExperience(150);
    EXPECT_EQ(player->GetPlayerLevel(), 2u);
    EXPECT_EQ(m_application->GetGameHUD()->GetLevelUpCount(static_cast<std::uint32_t>(player->GetPlayerID())), 1u);
}

} // namespace
} // namespace Kestrum::Test
