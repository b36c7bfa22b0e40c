#include "tests/game/GameTestSupport.h"

#include "engine/gui/GUIManager.h"
#include "engine/input/InputManager.h"
#include "game/player/Player.h"
#include "game/ui/GUIOptionsFlows.h"
#include "game/ui/GUIScreen_Controls.h"
#include "platform/input/InputInjection.h"
#include "platform/input/KeyNumbers.h"

#include <algorithm>
#include <filesystem>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, started and stopped by the test, run after run on one per-user folder, in
// a small window.
class ControlsGameTest : public testing::Test {
protected:
    void SetUp() override
    {
        WriteTextFile(m_userData.GetPath() / "GFL" / "gflconfig.ini", "WindowWidth=320\r\nWindowHeight=180\r\n");
    }
    void TearDown() override { Stop(); }

    void Start(Arguments arguments)
    {
        arguments.insert(arguments.begin(), {"game", "-van"});
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), arguments));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        ASSERT_TRUE(m_application->IsInitialized());
    }
    void Stop()
    {
        if (m_application)
            m_application->Shutdown();
        m_application.reset();
    }

    void RunFrames(int frames)
    {
        while (frames-- > 0) {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 30.0f);
        }
    }
    bool RunFramesUntil(const int maxFrames, const std::function<bool()>& condition)
    {
        for (int frame = 0; frame < maxFrames; ++frame) {
            if (condition())
                return true;
            RunFrames(1);
        }
        return condition();
    }
    void Press(const std::uint8_t key)
    {
        PlatformInput::InjectKey(key, true);
        RunFrames(2);
        PlatformInput::InjectKey(key, false);
        RunFrames(2);
    }
    static GUIScreen_Controls* Controls()
    {
        GUIManager* const gui = GUIManager::GetInstance();
        return gui ? dynamic_cast<GUIScreen_Controls*>(gui->FindScreen(String("OptionsControls"))) : nullptr;
    }
    static String TopName() { return GUIManager::GetInstance()->GetTopScreenName(); }
    static std::vector<std::int32_t> KeysOf(const char* action)
    {
        ButtonBindingList buttons;
        std::vector<std::int32_t> codes;
        if (InputManager::GetInstance()->GetBindingButtons(String(action), buttons))
            for (const ButtonBinding& binding : buttons)
                codes.push_back(binding.code);
        std::sort(codes.begin(), codes.end());
        return codes;
    }
    std::string UserConfig() const { return ReadTextFile(m_userData.GetPath() / "GFL" / "gflconfig.ini"); }

    const TemporaryFolder m_userData{"controls-game"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    std::unique_ptr<CorvaneGameApp> m_application;
};

constexpr std::int32_t KeyJ = KeyA + ('J' - 'A');

// Through the game's frame: the options menu opens the controls with Enter, Enter on the first action waits for its
// key, J is taken and shown, Backspace keeps it and goes back to the menu. The key is written for the player and in
// force at once; started again on the same user folder, the game has J in place of A for moving left, the player
// walks left with it, and the controls screen shows it.
TEST_F(ControlsGameTest, AReboundKeyIsInForceAfterARestart)
{
    Start({"-show=ShowOptionsMenu"});
    ASSERT_TRUE(RunFramesUntil(600, [] { return TopName() == String("OptionsMenu"); }));
    {
        PlatformInput::ScopedInputInjection injection;
        RunFrames(3);
        Press(PlatformInput::KeyReturn); // "controls" has the focus
        ASSERT_TRUE(RunFramesUntil(60, [] { return Controls() && Controls()->IsPopulated(); }));
        EXPECT_EQ(Controls()->FindControl(String("move_left"))->key, KeyA);
        Press(PlatformInput::KeyReturn); // "move_left" has the focus
        ASSERT_TRUE(RunFramesUntil(30, [] { return Controls()->IsWaitingForKey(); }));
        Press(PlatformInput::KeyJ);
        ASSERT_TRUE(RunFramesUntil(30, [] { return !Controls()->IsCaptureBusy(); }));
        EXPECT_EQ(Controls()->FindControl(String("move_left"))->key, KeyJ);
        std::string keyText;
        Controls()->GetFlash().GetVariable(String("_root.move_left.keys.keyText")).GetText(&keyText);
        EXPECT_EQ(keyText, "J");
        Press(PlatformInput::KeyBack);
        ASSERT_TRUE(RunFramesUntil(60, [] { return !Controls() && TopName() == String("OptionsMenu"); }));
    }
    EXPECT_NE(UserConfig().find("Player.MoveLeft=J\r\n"), std::string::npos) << UserConfig();
    EXPECT_NE(UserConfig().find("WindowWidth=320"), std::string::npos) << UserConfig();
    EXPECT_EQ(KeysOf("Player.MoveLeft"), std::vector<std::int32_t>{KeyJ});
    Stop();

    Start({});
    ASSERT_TRUE(RunFramesUntil(600, [this] {
        return m_application->GetLevelLoadCount() == 1 && m_application->IsPlaying() && Player::GetPlayerCount() > 0;
    }));
    EXPECT_EQ(KeysOf("Player.MoveLeft"), std::vector<std::int32_t>{KeyJ});
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    PlatformInput::ScopedInputInjection injection;
    PlatformInput::InjectKey(PlatformInput::KeyA, true);
    RunFrames(5);
    EXPECT_FLOAT_EQ(player->GetInput().m_fMoveX, 0.0f) << "A no longer moves left";
    PlatformInput::InjectKey(PlatformInput::KeyA, false);
    PlatformInput::InjectKey(PlatformInput::KeyJ, true);
    EXPECT_TRUE(RunFramesUntil(10, [player] { return player->GetInput().m_fMoveX < 0.0f; }));
    PlatformInput::InjectKey(PlatformInput::KeyJ, false);
    RunFrames(2);

    ShowOptionsControls(0);
    ASSERT_TRUE(RunFramesUntil(60, [] { return Controls() && Controls()->IsPopulated(); }));
    EXPECT_EQ(Controls()->FindControl(String("move_left"))->key, KeyJ);
}

} // namespace
} // namespace Kestrum::Test
