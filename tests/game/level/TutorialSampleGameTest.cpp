#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/TutorialPopupComponent.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/TwoLocalPlayersSupport.h"
#include "world/components/MovementComponent.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The pop-ups' life times run on the frames' time, 1/30 s a frame.
double s_tutorialSampleNow = 0.0;
double TutorialSampleClock() { return s_tutorialSampleNow; }

TutorialPopupComponent* FindMovePopup()
{
    Object* const object = FindLevelObjectNamed("TutorialMovePopup");
    return object ? dynamic_cast<TutorialPopupComponent*>(object->GetComponentByType(ComponentTypes::TutorialPopup))
                  : nullptr;
}

// The tutorial mission of data/scripts/TutorialTexts.input.
class TutorialSampleGameTest : public SampleScriptTest {
protected:
    TutorialSampleGameTest() : SampleScriptTest("tutorial-texts", "TutorialTexts.input")
    {
        s_tutorialSampleNow = 0.0;
        TutorialPopupComponent::SetClock(&TutorialSampleClock);
    }
    ~TutorialSampleGameTest() override { TutorialPopupComponent::SetClock(nullptr); }
};

class TutorialTwoUsersTest : public TwoLocalPlayersOnGameplayTest {
protected:
    TutorialTwoUsersTest() : TwoLocalPlayersOnGameplayTest("tutorial-two-users") {}
};

} // namespace

// The tutorial mission plays the gameplay test level's map: the walking text shows while the player stands in its
// range and goes two seconds after the player leaves; the jump text shows when the player is put inside its volume
// and goes when the player jumps, through the HUD's reply event.
TEST_F(TutorialSampleGameTest, TheTutorialShowsTheWalkingAndTheJumpText)
{
    EXPECT_TRUE(m_application->IsTutorialMission());
    EXPECT_EQ(std::string(m_application->GetCurrentMissionKey().GetLevelName().CStr()), "Tutorial");
    const TutorialPopupComponent* const movePopup = FindMovePopup();
    ASSERT_NE(movePopup, nullptr);
    EXPECT_TRUE(movePopup->IsEnabled()) << "one local user whose new profile wants tutorials";

    HUD& hud = *m_application->GetGameHUD();
    double moveShownAt = -1.0;
    double moveHiddenAt = -1.0;
    bool replySet = false;
    const std::string log = PlayScript(900, 30, [&] {
        s_tutorialSampleNow += 1000.0 / 30.0;
        if (movePopup->IsShowing() && moveShownAt < 0.0)
            moveShownAt = s_tutorialSampleNow;
        if (moveShownAt >= 0.0 && moveHiddenAt < 0.0 && !movePopup->IsShowing())
            moveHiddenAt = s_tutorialSampleNow;
    });
    for (const String& call : hud.GetRecordedCalls())
        replySet = replySet || std::string(call.CStr()) == "OpenTutorialPopup TutorialJump TutorialJumpDone";
    const std::vector<std::string> lines = SplitLines(log);

    const int moveShown =
        FindLine(lines, "HUD: tutorial text shown: \"tutorial_move_header\" \\| \"tutorial_move_message\"");
    ASSERT_GE(moveShown, 0) << log;
    const int moveHidden =
        FindLine(lines, "HUD: tutorial text hidden: \"tutorial_move_message\"", static_cast<std::size_t>(moveShown));
    ASSERT_GE(moveHidden, 0) << log;
    // In from 0.5 s to 2 s of the script, then the two seconds of its life time.
    EXPECT_GE(moveHiddenAt - moveShownAt, 3300.0);
    EXPECT_LE(moveHiddenAt - moveShownAt, 3800.0);

    const int jumpShown =
        FindLine(lines, "HUD: tutorial text shown: \"tutorial_jump_header\" \\| \"tutorial_jump_message\"",
                 static_cast<std::size_t>(moveHidden));
    ASSERT_GE(jumpShown, 0) << log;
    EXPECT_TRUE(replySet);
    const int jumpHidden =
        FindLine(lines, "HUD: tutorial text hidden: \"tutorial_jump_message\"", static_cast<std::size_t>(jumpShown));
    EXPECT_GE(jumpHidden, 0) << "the jump answered the text\n" << log;
    EXPECT_FALSE(hud.IsTutorialTextShown());
    EXPECT_FALSE(hud.IsTutorialPopupOpen()) << "the hiding pop-up event let go of the reply";
}

// The tutorial is its own level file on the gameplay test level's map: its key and the "Tutorial" adventure's
// mission are the tutorial, the gameplay test level by name or by its adventure is not, so the other runs of that
// level are neither the tutorial nor sent to the van afterwards.
TEST_F(TutorialSampleGameTest, OnlyTheTutorialsKeysAreTheTutorial)
{
    const MissionKey& tutorial = GetTutorialMissionKey();
    ASSERT_TRUE(tutorial.HasLevelFile());
    const MissionKey byName(HString("GameplayTest"));
    EXPECT_FALSE(tutorial.GetLevelFile() == byName.GetLevelFile());
    struct Case {
        const char* what;
        MissionKey key;
        bool isTutorial;
    };
    const Case cases[] = {
        {"the tutorial level", tutorial, true},
        {"the tutorial adventure's mission", MissionKey::FromNetworkText(String("Tutorial"), 0), true},
        {"the gameplay test level by name", byName, false},
        {"the gameplay test mission", MissionKey::FromNetworkText(String("Adventure4"), 0), false},
        {"the van", GetVanMissionKey(), false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        EXPECT_TRUE(test.key.IsSet());
        EXPECT_EQ(IsTutorialMissionKey(test.key), test.isTutorial);
    }
    EXPECT_FALSE(m_application->IsTutorialPending()) << "the script chose the adventure's mission, not the level";
}

// With two local users the range pop-up never shows its text, even with a player standing in it.
TEST_F(TutorialTwoUsersTest, TheRangeTextStaysHiddenWithTwoLocalUsers)
{
    StartBothOnTheLevel();
    TutorialPopupComponent* const popup = FindMovePopup();
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->IsEnabled());
    Player* const player = Player::FindBySlot(0);
    auto* const movement = static_cast<MovementComponent*>(player->GetOwner()->GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    HUD& hud = *m_application->GetGameHUD();
    hud.ClearRecordedCalls();
    for (int frame = 0; frame < 30; ++frame) {
        movement->SetPosition(Vector3D(225.0f, 0.0f, 40.0f));
        m_application->Update(1.0f / 30.0f);
    }
    EXPECT_FALSE(popup->IsShowing());
    EXPECT_FALSE(hud.IsTutorialTextShown());
    for (const String& call : hud.GetRecordedCalls())
        EXPECT_NE(std::string(call.CStr()).rfind("ShowTutorialText", 0), 0u) << call.CStr();
}

} // namespace Kestrum::Test
