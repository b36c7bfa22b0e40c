#include "engine/gui/GUIManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/characters/DamageInfo.h"
#include "game/hud/HUD.h"
#include "game/hud/HUDMovie.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The robot fight level with the HUD movie on the game's GUI manager: a walker of the sample kind "Walker" hit
// through the game's frame gets its bar clip over it.
class HUDMarkerFrameTest : public SampleGameTest {
protected:
    HUDMarkerFrameTest() : SampleGameTest("hud-marker-frames", "mission Adventure3 1\n") {}
};

TEST_F(HUDMarkerFrameTest, ARobotTakingDamageShowsItsBarClip)
{
    HUD* const hud = m_application->GetGameHUD();
    ASSERT_NE(hud, nullptr);
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    GUIScreen* screen = gui->FindGUIScreen(String("HUD"));
    if (!screen)
        screen = static_cast<GUIScreen*>(gui->PushScreen(String("HUD")));
    ASSERT_NE(screen, nullptr);
    const FlashValue root = screen->GetFlash().GetRoot();
    ASSERT_TRUE(HUDMovie::Has(root, "clipCharacterHealthBar"));
    hud->SetModeMovieRoot(root);

    const RobotSettings* const walker = m_application->GetLevelSettings().GetRobotSettings(String("Walker"));
    ASSERT_NE(walker, nullptr);
    const Vector3D ahead = Player::GetPlayer(0)->GetPosition() + Vector3D(150.0f, 0.0f, 0.0f);
    Robot* const robot = SpawnRobot(true, ahead, *walker, String("Walker"), nullptr, String(), Quaternion::Identity,
                                    String(), 1);
    ASSERT_NE(robot, nullptr);
    RunFrames(2);
    const std::string clip = "hpbar" + std::to_string(robot->GetOwner()->GetHandle().GetValue());
    DamageInfo hit;
    hit.Source = Player::GetPlayer(0);
    hit.Type = DamageType_Projectile;
    hit.Amount = 10.0f;
    hit.Direction = Vector3D(1.0f, 0.0f, 0.0f);
    hit.HitPosition = robot->GetPosition();
    robot->TakeDamage(hit);
    // The HUD's update brings at most four bars up to date a frame; this one is the only bar.
    for (int frame = 0; frame < 30 && !HUDMovie::IsVisible(HUDMovie::Child(root, clip)); ++frame) {
        RunFrames(1);
        hud->UpdateRobotHealthBars();
    }
    const FlashValue bar = HUDMovie::Child(root, clip);
    ASSERT_TRUE(bar.IsDisplayObject()) << "the bar clip was made";
    EXPECT_TRUE(HUDMovie::IsVisible(bar)) << "over the robot, in view";
    const double frame = HUDMovie::GetNumber(HUDMovie::Child(bar, "bar"), "_currentframe");
    EXPECT_EQ(frame, static_cast<double>(HUDMovie::GetHealthBarFrame(robot->GetHealth(), robot->GetMaxHealth())));
    EXPECT_LT(frame, 101.0) << "a hit robot's bar is not full";
}

} // namespace
} // namespace Kestrum::Test
