#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputManager.h"
#include "engine/gui/GUIScreen.h"
#include "game/player/Player.h"
#include "game/progress/MissionKey.h"
#include "game/services/GameServices.h"
#include "game/services/LobbyService.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIScreenLookups.h"
#include "game/ui/GUIScreen_TutorialCoOpPlayerJoin.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

#ifdef KESTRUM_SCRIPTS_DIR

// The sample game in the van with the pause walk's keys.
class PauseGameTest : public SampleGameTest {
protected:
    PauseGameTest()
        : SampleGameTest("game-pause",
                         ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + "PauseQuitToMainMenu.input").c_str(),
                         {"-van"})
    {
        UseSmallWindow();
    }

    std::string TopScreen() const { return std::string(GUIManager::GetInstance()->GetTopScreenName().CStr()); }
};

// Through the game's own frames: P pauses the van with the menu on top, the steps down and Enter ask whether to quit
// to the main menu (the offline question), and yes answers it: the main menu is asked for.
TEST_F(PauseGameTest, PInTheVanPausesAndTheMainMenuButtonQuitsBehindTheConfirmation)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    EXPECT_FALSE(m_application->IsPaused());
    ASSERT_TRUE(RunFramesUntil(900, [&] { return TopScreen() == "Pause"; }));
    EXPECT_TRUE(m_application->IsPaused());
    const GUIScreen* const menu = gui->FindGUIScreen(String("Pause"));
    ASSERT_NE(menu, nullptr);
    const FlashValue pausedIn = menu->GetFlash().GetVariable(String("_root.pausedIn"));
    EXPECT_EQ(pausedIn.IsString() ? pausedIn.GetString() : std::string(), "van");

    ASSERT_TRUE(RunFramesUntil(900, [&] { return TopScreen() == "Confirmation"; }));
    const GUIScreen* const question = gui->FindGUIScreen(String("Confirmation"));
    ASSERT_NE(question, nullptr);
    std::string message;
    question->GetFlash().GetVariable(String("_root.message")).GetText(&message);
    EXPECT_EQ(message, "Quit to the main menu?");
    EXPECT_TRUE(m_application->IsPaused()) << "the game stays paused under the question";

    testing::internal::CaptureStderr();
    const bool answered = RunFramesUntil(900, [&] { return gui->FindScreen(String("Confirmation")) == nullptr; });
    RunFrames(2);
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(answered);
    EXPECT_TRUE(gui->FindScreen(String("MainMenu")) != nullptr ||
                log.find("the screen \"MainMenu\" is not there yet") != std::string::npos)
        << log;
}

class PausePadGameTest : public SampleGameTest {
protected:
    PausePadGameTest()
        : SampleGameTest("game-pause-pad",
                         ReadTextFile(std::string(KESTRUM_SCRIPTS_DIR "/") + "PausePadStart.input").c_str(), {"-van"})
    {
        UseSmallWindow();
    }
};

// The pad's Start opens the pause menu for pad 0, and Start on the open menu closes it again: the game goes on.
TEST_F(PausePadGameTest, StartPausesAndStartAgainResumes)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    ASSERT_TRUE(RunFramesUntil(900, [&] { return gui->FindScreen(String("Pause")) != nullptr; }));
    EXPECT_TRUE(m_application->IsPaused());
    const GUIScreen* const menu = gui->FindGUIScreen(String("Pause"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->GetControllingDevice(), 0);
    ASSERT_TRUE(RunFramesUntil(900, [&] { return gui->FindScreen(String("Pause")) == nullptr; }));
    EXPECT_FALSE(m_application->IsPaused());
    RunFrames(60);
    EXPECT_EQ(gui->FindScreen(String("Pause")), nullptr) << "the release that closed the menu does not open it again";
}

class PausePlayerKeyGameTest : public SampleGameTest {
protected:
    PausePlayerKeyGameTest() : SampleGameTest("game-pause-player-key", "1.00 key K 1\n1.10 key K 0\n", {"-van"})
    {
        UseSmallWindow();
    }
};

// The controls screen's "pause" row rebinds the player's own pause key, which pauses as "UI.Pause" does.
TEST_F(PausePlayerKeyGameTest, TheReboundPlayerPauseKeyOpensTheMenu)
{
    GUIManager* const gui = GUIManager::GetInstance();
    InputManager* const input = InputManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(input->ReplaceKeyboardBinding(String("Player.Start"), KeyA + ('K' - 'A')));
    ASSERT_TRUE(RunFramesUntil(900, [&] { return gui->FindScreen(String("Pause")) != nullptr; }));
    EXPECT_TRUE(m_application->IsPaused());
}

#endif

struct JoinPanelLastInputAccess : GUIScreen_TutorialCoOpPlayerJoin {
    static constexpr std::int32_t GUIScreen::*Last = &JoinPanelLastInputAccess::m_lastInputDevice;
};

class TutorialCoOpPlayerJoinGameTest : public SampleGameTest {
protected:
    TutorialCoOpPlayerJoinGameTest() : SampleGameTest("game-tutorial-join", nullptr, {"-van"}) {}

    GUIScreen_TutorialCoOpPlayerJoin* FindPanel() const
    {
        return FindTutorialCoOpPlayerJoinScreen(*GUIManager::GetInstance());
    }
};

// A first-time player sent from the van to the tutorial: the join panel opens over the loading screens and stays on
// top, the tutorial makes no player while it is open, and its start lets the tutorial begin.
TEST_F(TutorialCoOpPlayerJoinGameTest, TheTutorialWaitsForThePanelWhichStaysOnTop)
{
    GUIManager* const gui = GUIManager::GetInstance();
    ASSERT_NE(gui, nullptr);
    EXPECT_EQ(FindPanel(), nullptr) << "no panel without a request";
    // As the front end leaves it: an offline session with the first player in it.
    SessionInterface& session = *m_application->GetEngine().GetSession();
    ASSERT_EQ(session.CreateOfflineSession(SessionSettings(), SessionCallback()), SessionState::Created);
    ASSERT_TRUE(GameServices::Lobby()->AddLocalPlayer(0));
    ASSERT_TRUE(RunFramesUntil(60, [&] { return session.FindPlayerByLocalUser(0).IsValid(); }));
    m_application->StartMission(GetTutorialMissionKey());
    m_application->RequestTutorialCoOpPlayerJoin();
    EXPECT_TRUE(m_application->IsTutorialCoOpPlayerJoinPending());

    ASSERT_TRUE(RunFramesUntil(600, [&] {
        return m_application->IsTutorialMission() && m_application->GetLevelState() == LevelState::WaitForClients;
    }));
    RunFrames(30);
    GUIScreen_TutorialCoOpPlayerJoin* const panel = FindPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(gui->GetTopScreen(), panel);
    EXPECT_TRUE(panel->IsSetUp());
    EXPECT_EQ(Player::GetPlayerCount(), 0u) << "the tutorial waits";
    EXPECT_EQ(m_application->GetLevelState(), LevelState::WaitForClients);
    const FlashValue row = panel->GetFlash().GetVariable(String("_root.player0.label"));
    EXPECT_EQ(row.IsString() ? row.GetString() : std::string(),
              std::string(session.FindPlayerByLocalUser(0).GetName().CStr()));

    // The first player's click on the start button.
    panel->*JoinPanelLastInputAccess::Last = 0;
    FlashValue event;
    panel->GetMovie()->CreateObject(&event);
    event.SetMember("target", panel->GetFlash().GetVariable(String("_root.$lobby_start_game")));
    OnTutorialPlayerJoinSelect(1, &event);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return FindPanel() == nullptr; })) << static_cast<int>(session.GetState());
    EXPECT_TRUE(RunFramesUntil(300, [&] { return Player::GetPlayerCount() > 0 && m_application->IsPlaying(); }));
    EXPECT_TRUE(m_application->IsTutorialMission());
    EXPECT_FALSE(m_application->IsTutorialCoOpPlayerJoinPending());
}

} // namespace
} // namespace Kestrum::Test
