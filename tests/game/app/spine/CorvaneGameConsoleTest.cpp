/*
 * Types commands into the console of a running sample game and checks that they are listed,
 * documented and completed, and that they reach the game's handler without changing the game. The
 * fixture's helpers go through the console's public input and output, so a command takes the same
 * path as typed text. The last test leaves the console aside and feeds online events to a machine
 * that is offline, expecting only the difficulty event to have an effect.
 */
#include "core/events/GameEventManager.h"
#include "engine/console/Console.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Each test starts from the sample game that the base fixture provides; the helpers here reach its
// console through m_application.
class CorvaneGameConsoleTest : public SampleGameTest {
protected:
    CorvaneGameConsoleTest() : SampleGameTest("game-console") {}

    Console& GetConsole() const { return *m_application->GetEngine().GetConsole(); }
    // Walks the list from the start and returns the console's own entry, or null when no command
    // has that name.
    const Console::Command* Find(const char* const name) const
    {
        for (std::uint32_t index = 0; index < GetConsole().GetCommandCount(); ++index) {
            if (GetConsole().GetCommand(index).name == name)
                return &GetConsole().GetCommand(index);
        }
        return nullptr;
    }
    // Searches every output line the console still holds, not just those of the last command, so
    // text printed earlier also counts as found.
    bool PrintedLineContains(const std::string& text) const
    {
        for (std::uint32_t index = 0; index < GetConsole().GetOutputLineCount(); ++index) {
            if (std::string(GetConsole().GetOutputLine(index).CStr()).find(text) != std::string::npos)
                return true;
        }
        return false;
    }
    // Sets the input line and then executes it, as two steps, so the console does its own parsing
    // of the name and arguments.
    void Run(const char* const line) const
    {
        GetConsole().SetInputLine(String(line));
        GetConsole().ExecuteLine();
    }
};

TEST_F(CorvaneGameConsoleTest, TheGameCommandsAreListedSortedWithTheirHelp)
{
    const char* const names[] = {"suicide", "toggle_render_hidden_models", "toggle_slide", "toggle_hangtime",
                                 "toggle_bodyslam", "toggle_walljump", "equip_item", "reload_items", "equip_weapon",
                                 "reload_weapons", "add_xp", "set_level", "set_stars", "set_num_nuts", "nut_up",
                                 "go_shopping", "always_drop_rpg_items", "print_ui_state", "open", "record_start",
                                 "record_stop", "set_lang", "reset_caravan", "print_robot_spawn_swap_lists",
                                 "print_adventure_list", "toggle_draw_weapon_attachments", "netstat",
                                 "print_scripted_spawn_sequences", "autoplay", "toggle_draw_player_xp_gain_radius",
                                 "print_lights", "unlock_drops", "toggle_show_onscreen_resend_stats",
                                 "reset_achievements"};
    // Ties the list to the number of commands the game declares: adding a command there without
    // naming it here stops the build.
    static_assert(std::size(names) == CorvaneGameApp::ConsoleCommandCount);
    for (const char* const name : names)
        EXPECT_NE(Find(name), nullptr) << name;
    EXPECT_NE(Find("help"), nullptr) << "the console's own commands stay";
    // Compares each command with the one before it, starting at index 1. Ignoring case and
    // allowing equality, this is enough to prove the whole list sorted, including the console's
    // own commands.
    for (std::uint32_t index = 1; index < GetConsole().GetCommandCount(); ++index)
        EXPECT_LE(GetConsole().GetCommand(index - 1).name.CompareASCIICaseInsensitive(GetConsole().GetCommand(index).name),
                  0);
    ASSERT_NE(Find("open"), nullptr);
    EXPECT_NE(std::string(Find("open")->help.CStr()).find("\"open 192.168.0.1\""), std::string::npos);
    EXPECT_NE(std::string(Find("open")->help.CStr()).find("Maps\\FeatureDemos\\ManyChoppers.QUEN."), std::string::npos);

    Run("help");
    EXPECT_TRUE(PrintedLineContains("nut_up"));
    EXPECT_TRUE(PrintedLineContains("Do it!"));

    Vector<String> completions;
    // Of the many toggle commands only toggle_draw_weapon_attachments and
    // toggle_draw_player_xp_gain_radius begin with this text, hence two completions.
    GetConsole().SetInputLine(String("toggle_d"));
    GetConsole().CompleteCommand(completions);
    EXPECT_EQ(completions.GetSize(), 2u);
}

// Typed in any case, a command reaches the game's handler and changes nothing.
TEST_F(CorvaneGameConsoleTest, CommandsReachTheHandlerInAnyCaseAndChangeNothing)
{
    // Taken before the commands run, because the sample game may already have loaded levels and
    // only a further load would matter.
    const std::uint32_t loads = m_application->GetLevelLoadCount();
    Run("NUT_UP now");
    Run("suicide");
    Run("open 127.0.0.1");
    // The count shows that all three lines arrived, including the one in capitals with an extra
    // word; without it, the unchanged state below would prove little.
    EXPECT_EQ(m_application->GetConsoleCommandCallCount(), 3u);
    // A few frames pass before the state is checked, so that a level change or connection put off
    // to a later update would show up.
    for (int frame = 0; frame < 3; ++frame)
        m_application->Update(1.0f / 60.0f);
    EXPECT_TRUE(m_application->IsPlaying());
    EXPECT_TRUE(m_application->IsInVan());
    EXPECT_EQ(m_application->GetLevelLoadCount(), loads);
    EXPECT_EQ(NetworkManager::GetInstance()->GetNetworkMode(), NetworkMode::Offline);
}

// Covers handlers that matter in online play, called while the game has no session partner: an
// unknown RPC target, a lost login, a received difficulty and a connection request.
TEST_F(CorvaneGameConsoleTest, OnlineHandlersOfAnOfflineMachine)
{
    // The authority ignores calls for targets it does not know.
    CorvaneGameApp::OnMissingRPCTarget(5000, 0, GetRPCName(RPCNames::Character_ClientReceiveWeapon).GetId());
    EXPECT_EQ(m_application->GetPendingWeaponRequestCount(), 0u);

    // Without a lobby, a connection or a client mode, a lost login changes nothing.
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t lost = m_application->GetEngine().GetSession()->GetLoginConnectionLostEvent();
    // A negative id stands for an event that was not registered, so the test stops here instead of
    // triggering it.
    ASSERT_GE(lost, 0);
    events.TriggerEvent(lost);
    EXPECT_FALSE(m_application->IsReturnToTitleRequested());

    const std::int32_t difficulty = events.FindEvent(String(GameInfo::ReceivedDifficultyEventName));
    ASSERT_GE(difficulty, 0);
    // The value is passed as an explicit 32-bit integer and must arrive unchanged as the game's
    // difficulty, even while offline.
    events.TriggerEvent(difficulty, std::int32_t{2});
    EXPECT_EQ(m_application->GetEngine().GetGameInfo()->GetDifficulty(), 2);

    EXPECT_TRUE(CorvaneGameApp::CanAcceptConnection());
}

} // namespace
} // namespace Kestrum::Test
