// The game's console commands, its online event handlers, the remote-call hooks, and the start-up and
// shutdown of the online game services (the quick match, the game's remote calls).
#include "game/app/spine/CorvaneGameApp.h"

#include "core/events/GameEventManager.h"
#include "engine/Engine.h"
#include "engine/console/Console.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/GameHelpers.h"
#include "game/level/SpawnManager.h"
#include "game/services/ScreenRequests.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "online/CareerStats.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

// One row of the command table. The pointers refer to string literals, so they stay valid for the
// whole run. The table's size is fixed by ConsoleCommandCount: a surplus row fails to compile,
// while a lacking one leaves null pointers that registration would pass to String, so the count
// and the rows have to change together.
struct GameConsoleCommandText {
    const char* name;
    const char* help;
};

// In registration order.
constexpr GameConsoleCommandText GameConsoleCommands[CorvaneGameApp::ConsoleCommandCount] = {
    {"suicide", "Kills all local players. (Arguments: None)"},
    {"toggle_render_hidden_models", "Toggles forced rendering of hidden models. (Arguments: None)"},
    {"toggle_slide", "Toggles the player slide ability between enabled/disabled for all players that are currently "
                     "alive. Can only be used on the server. (Arguments: None)"},
    {"toggle_hangtime", "Toggles the player hang time ability between enabled/disabled for all players that are "
                        "currently alive. Can only be used on the server. (Arguments: None)"},
    {"toggle_bodyslam", "Toggles the player body slam ability between enabled/disabled for all players that are "
                        "currently alive. Can only be used on the server. (Arguments: None)"},
    {"toggle_walljump", "Toggles the player wall jump ability between enabled/disabled for all players that are "
                        "currently alive. Can only be used on the server. (Arguments: None)"},
    {"equip_item", "Equip the given item, replacing any item already in its slot. (Arguments: Item Name or \"none\" "
                   "to clear all items)"},
    {"reload_items", "Reload the existing RPGItems from the config directory (Arguments: none)"},
    {"equip_weapon", "Equip the given weapon. (Arguments: Weapon Name)"},
    {"reload_weapons", "Reload the existing weapons from the config directory. This does not work properly in "
                       "networked games. (Arguments: none)"},
    {"add_xp", "Add experience points to a given player. (Arguments: (optional player name) amount"},
    {"set_level", "Set the level of a given player. (Arguments: (optional player name) level"},
    {"set_stars", "Set the star count of a given player. (Arguments: (optional player name) stars"},
    {"set_num_nuts", "Set the number or nuts a given player has. (Arguments: (optional player name) <number of nuts>"},
    {"nut_up", "Do it!"},
    {"go_shopping", "Show the RPG UI for managing inventory.(Arguments: optional pad num of player. Default is first "
                    "player.)"},
    {"always_drop_rpg_items",
     "Toggles whether or not Robots will always drop RPG items *if* they have an item droplist"},
    {"print_ui_state", "Prints the names of the UI screens that are active (on the stack) to the log."},
    {"open", "Loads the specified level or connects to the specified IP address. e.g. \"open 192.168.0.1\" will "
             "attempt to connect to the specified server. \"open ManyChoppers\" will load the level "
             "Maps\\FeatureDemos\\ManyChoppers.QUEN. If there are multiple levels named ManyChoppers.QUEN in the maps "
             "directory, the one that gets loaded is undefined. (Arguments: String)"},
    {"record_start", "Start recording a replay"},
    {"record_stop", "Stop recording replay and send data to replay server"},
    {"set_lang", "Set the game language to English, French, Italian, German or Spanish. (Arguments: <language>"},
    {"reset_caravan", "Reset the caravan progress and timer!!!! (Arguments: None!!!!)"},
    {"print_robot_spawn_swap_lists",
     "Print the current state of the robot spawn swap lists for this level!!!! (Arguments: None!!!!)"},
    {"print_adventure_list", "Print the order of adventures!!!! (Arguments: <verbose (1 or 0)>)"},
    {"toggle_draw_weapon_attachments", "Draw the currently attached weapons - local X axis = red, local Y = green, "
                                       "local Z = blue!!!! (Arguments: <none>)"},
    {"netstat", "Toggles display of networking statistics. (Arguments: None)"},
    {"print_scripted_spawn_sequences",
     "Print the current scripted spawn sequences for this level!!!! (Arguments: None!!!!)"},
    {"autoplay", "Produces semi-random input to control local players. (Arguments: None)"},
    {"toggle_draw_player_xp_gain_radius", "Draw the radius in which a robot needs to be killed such that the player "
                                          "gains XP (Arguments: <none>)"},
    {"print_lights", "Print the list of all lights in the scene to the log. (Arguments: None)"},
    {"unlock_drops", "Unlock item drops up to a given level (only valid for local players, or on the server) "
                     "(Arguments: (optional player name) <level of item to unlock>"},
    {"toggle_show_onscreen_resend_stats",
     "Toggle drawing network resend stats instead of the robot counter (Arguments: None"},
    {"reset_achievements", "Reset all user stats and achievements (Arguments: None)"},
};

// OnLoginConnectionLost looks for this screen to tell whether the player is in a lobby.
constexpr const char* LoginLostLobbyScreenName = "Lobby3";

// Serves as the handler of all commands registered here. The console calls a plain function, so
// the application is looked up on each call and the command is told apart by its name alone.
// Without an application the command has no effect.
void OnGameConsoleCommand(const Console::Command& command, const Vector<String>& arguments)
{
    if (CorvaneGameApp* const application = CorvaneGameApp::GetInstance())
        application->OnConsoleCommand(command.name, arguments);
}

// Kept out of the table, so "show" is registered separately and does not add to the count of
// command calls.
constexpr const char* ShowCommandName = "show";
constexpr const char* ShowCommandHelp =
    "Opens a screen through its named flow; without a known name, lists the flows. (Arguments: <flow name>)";

// The sender rule of a call is checked before the plugin looks for its target, so what arrives here came
// from a machine allowed to send it.
bool IsMissingTargetCall(const std::uint8_t callId, const RPCNames::Id id)
{
    // The name table supplies the id to compare with, so callers can list calls by name instead of
    // by number.
    return callId == GetRPCName(id).GetId();
}

// "go_shopping [pad]": the inventory of the pad's local user (0 to 3, the first when none is given).
void OnGoShoppingCommand(const Vector<String>& arguments)
{
    std::int32_t pad = 0;
    if (!arguments.IsEmpty()) {
        const String& text = arguments[0];
        // The size is tested first, so the character is read only from a text of exactly one.
        // "10", "-1" and an empty text are all refused with the message below rather than being
        // cut down to a valid pad. Arguments after the first are ignored.
        const bool digit = text.GetSize() == 1 && text.CStr()[0] >= '0' && text.CStr()[0] <= '3';
        if (!digit) {
            std::fprintf(stderr, "Corvane: \"go_shopping\" takes a pad from 0 to 3, not \"%s\"\n", text.CStr());
            return;
        }
        // Digits have consecutive character codes, so '2' - '0' gives pad 2.
        pad = text.CStr()[0] - '0';
    }
    OpenInventoryScreen(pad);
}

} // namespace

// Adds the table's commands in their order and then "show", all with the same handler. A new row
// in the table is registered without further work here, but it does something only once
// OnConsoleCommand treats its name. Without a console nothing is registered.
void CorvaneGameApp::RegisterConsoleCommands()
{
    Console* const console = GetEngine().GetConsole();
    if (!console)
        return;
    for (const GameConsoleCommandText& command : GameConsoleCommands)
        console->RegisterCommand(String(command.name), String(command.help),
                                 Console::Handler::FromFunction(&OnGameConsoleCommand));
    console->RegisterCommand(String(ShowCommandName), String(ShowCommandHelp),
                             Console::Handler::FromFunction(&OnGameConsoleCommand));
}

// Besides "show", "print_ui_state" and "go_shopping", none of the game's commands changes anything yet: they are
// listed with their help texts and completed.
void CorvaneGameApp::OnConsoleCommand(const String& name, const Vector<String>& arguments)
{
    // Names are compared without regard to ASCII case, so "SHOW" works as well. The return skips
    // the table below, where "show" has no row.
    if (name.CompareASCIICaseInsensitive(ShowCommandName) == 0) {
        OnShowCommand(arguments);
        return;
    }
    // This command and "go_shopping" do their work and then go on to the loop, because they have
    // rows in the table and are to be counted like the others. Returning here would leave them out
    // of the count.
    if (name.CompareASCIICaseInsensitive("print_ui_state") == 0)
        OnPrintUIStateCommand();
    if (name.CompareASCIICaseInsensitive("go_shopping") == 0)
        OnGoShoppingCommand(arguments);
    // Stops at the first matching row, so one call raises the counter by one. A name that is not
    // in the table leaves it unchanged.
    for (const GameConsoleCommandText& command : GameConsoleCommands) {
        if (name.CompareASCIICaseInsensitive(command.name) == 0) {
            ++m_consoleCommandCalls;
            // A run is reset only by its own end: a reset by hand would let a party skip the time limit.
            if (name.CompareASCIICaseInsensitive("reset_caravan") == 0)
                std::fprintf(stderr, "Caravan: \"reset_caravan\" changes nothing\n");
            return;
        }
    }
}

void CorvaneGameApp::OnClientCannotConnectSessionIsFull()
{
    // Built on the first call and kept, so later calls reuse the same string object.
    static const HString message("could_not_connect_message");
    ReturnToTitleScreen(message);
}

void CorvaneGameApp::OnReceivedDifficultyLevel(const std::int32_t difficulty)
{
    if (GameInfo* const info = GetEngine().GetGameInfo())
        info->SetDifficulty(difficulty);
}

// The event manager is given a plain function, which has no object to work on. This static wrapper
// finds the application and forwards the value; an event that arrives while there is no
// application is dropped.
void CorvaneGameApp::OnReceivedDifficultyLevelEvent(const std::int32_t difficulty)
{
    if (CorvaneGameApp* const application = GetInstance())
        application->OnReceivedDifficultyLevel(difficulty);
}

void CorvaneGameApp::OnLoginConnectionLost()
{
    static const HString message("lost_connection_message");
    const GUIManager* const gui = GUIManager::GetInstance();
    const bool lobbyOpen = gui && gui->FindScreen(String(LoginLostLobbyScreenName)) != nullptr;
    const NetworkManager* const network = NetworkManager::GetInstance();
    // One of three signs of online play is enough: being a client, having connections, or having
    // the lobby open. A host with no one connected is thus still sent back if its lobby is up,
    // while a player in none of these states stays where they are when the login is lost.
    if ((network && network->GetNetworkMode() == NetworkMode::Client) || GetConnectionCount() > 0 || lobbyOpen)
        ReturnToTitleScreen(message);
}

void CorvaneGameApp::OnLoginConnectionLostEvent()
{
    if (CorvaneGameApp* const application = GetInstance())
        application->OnLoginConnectionLost();
}

void CorvaneGameApp::OnMissingRPCTarget(const std::uint32_t low, const std::uint32_t high, const std::uint8_t callId)
{
    // Only a machine without authority asks for what it lacks; the authority has nobody to ask.
    if (IsAuthority())
        return;
    // Joins the two halves of the id: high 1 and low 2 give 4294967298. The cast has to come
    // before the shift, because shifting a 32-bit value by 32 is undefined. The shift binds
    // tighter than the bitwise or, so no brackets are needed.
    const std::uint64_t networkId = static_cast<std::uint64_t>(high) << 32 | low;
    CorvaneGameApp* const application = GetInstance();
    if (!application)
        return;
    // These five calls all end an object that this machine does not know. There is nothing to
    // destroy, so the id is noted with the spawn manager instead. A new call that destroys a robot
    // or projectile belongs in this list; a call matched by no branch is ignored.
    if (IsMissingTargetCall(callId, RPCNames::Robot_ClientDiedDropNuts) ||
        IsMissingTargetCall(callId, RPCNames::Robot_ClientDestroyOwnerNoDeathEffects) ||
        IsMissingTargetCall(callId, RPCNames::Projectile_ClientDestroy) ||
        IsMissingTargetCall(callId, RPCNames::Projectile_ClientDestroyWithImpactEffect) ||
        IsMissingTargetCall(callId, RPCNames::Projectile_ClientExplode)) {
        if (SpawnManager* const spawns = application->GetSpawnManager())
            spawns->RememberEarlyDestroyedNetworkId(networkId);
    } else if (IsMissingTargetCall(callId, RPCNames::Character_ClientReceiveWeapon)) {
        // Here the target is still wanted, so its details are requested under the same id instead
        // of the id being noted as destroyed. The request is queued, while the robot branch below
        // makes its request directly.
        application->QueueWeaponInformationRequest(networkId);
    } else if (IsMissingTargetCall(callId, RPCNames::SpawnComponent_ClientSpawnRobot)) {
        application->RequestRobotSpawnInformation(networkId);
    }
}

// Adapts the handler form that the network manager takes to the one with two halves. The first
// cast keeps the lower 32 bits and the shift brings down the upper ones, so 4294967298 becomes low
// 2 and high 1, which OnMissingRPCTarget joins again.
void CorvaneGameApp::OnMissingTarget(const std::uint64_t networkId, const std::uint8_t callId)
{
    OnMissingRPCTarget(static_cast<std::uint32_t>(networkId), static_cast<std::uint32_t>(networkId >> 32), callId);
}

// Joining machines are taken while this machine's profiles are there to name its players.
bool CorvaneGameApp::CanAcceptConnection()
{
    // Refuses as well when there is no application, which is tested first because the profiles are
    // reached through it.
    const CorvaneGameApp* const application = GetInstance();
    return application && application->GetEngine().GetProfiles() != nullptr;
}

void CorvaneGameApp::BindOnlineGameCalls()
{
    NetworkManager* const network = NetworkManager::GetInstance();
    // The first call stands for all five: they are bound together, so if it is bound, the rest are
    // too. EndOnlineGameServices leaves them bound, and this test keeps a later start from binding
    // them twice. A further call should be bound in this same block, after the test, so that the
    // rule holds.
    if (!network || network->IsRPCBound(static_cast<std::uint8_t>(RPCNames::CorvaneGameApp_ClientCreateDrop)))
        return;
    network->BindRPC<RPCNames::CorvaneGameApp_ClientCreateDrop>(&CorvaneGameApp::ClientCreateDrop);
    network->BindRPC<RPCNames::CorvaneGameApp_ServerReceivePlayerProgress>(
        &CorvaneGameApp::ServerReceivePlayerProgress);
    network->BindRPC<RPCNames::CorvaneGameApp_AddSuccessfulInviter>(&CorvaneGameApp::AddSuccessfulInviter);
    network->BindRPC<RPCNames::CorvaneGameApp_ServerResendWeaponInformation>(
        &CorvaneGameApp::ServerResendWeaponInformation);
    network->BindRPC<RPCNames::CorvaneGameApp_ServerResendDynamicRobotSpawnInformation>(
        &CorvaneGameApp::ServerResendDynamicRobotSpawnInformation);
}

// Sets up the quick match, the network hooks, the event callbacks and the console commands. A
// missing network or event manager only skips its own block, and the remaining steps still run.
// EndOnlineGameServices takes back the hooks and callbacks.
void CorvaneGameApp::StartOnlineGameServices()
{
    // An existing quick match is kept, so another start does not throw away its state.
    if (!m_quickMatch)
        m_quickMatch = std::make_unique<QuickMatch>();
    if (NetworkManager* const network = NetworkManager::GetInstance()) {
        BindOnlineGameCalls();
        network->SetMissingTargetHandler(&OnMissingTarget);
        network->SetAcceptConnectionCallback(&CanAcceptConnection);
    }
    InstallMatchmakingRating();
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // A negative id means that the event is not known yet. It is then registered here, so the
        // callback can be added whether or not other code has registered the event before.
        std::int32_t difficulty = events->FindEvent(String(GameInfo::ReceivedDifficultyEventName));
        if (difficulty < 0)
            difficulty = events->RegisterTypedEvent<std::int32_t>(String(GameInfo::ReceivedDifficultyEventName));
        events->AddFunctionCallback(difficulty, &OnReceivedDifficultyLevelEvent);
        // The session supplies the id of its own event; a negative one means there is none to
        // listen to, and it is not registered here.
        if (const SessionInterface* const session = GetEngine().GetSession();
            session && session->GetLoginConnectionLostEvent() >= 0)
            events->AddFunctionCallback(session->GetLoginConnectionLostEvent(), &OnLoginConnectionLostEvent);
    }
    RegisterConsoleCommands();
}

void CorvaneGameApp::EndOnlineGameServices()
{
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        // Looked up by name again, since the id is not stored at the start. An unknown event is
        // not registered here, as there would be no callback to remove.
        const std::int32_t difficulty = events->FindEvent(String(GameInfo::ReceivedDifficultyEventName));
        if (difficulty >= 0)
            events->RemoveFunctionCallback(difficulty, &OnReceivedDifficultyLevelEvent);
        if (const SessionInterface* const session = GetEngine().GetSession();
            session && session->GetLoginConnectionLostEvent() >= 0)
            events->RemoveFunctionCallback(session->GetLoginConnectionLostEvent(), &OnLoginConnectionLostEvent);
    }
    if (NetworkManager* const network = NetworkManager::GetInstance()) {
        // Both hooks are cleared so that the network manager no longer calls into the
        // application's functions once these services have ended.
        network->SetMissingTargetHandler(nullptr);
        network->SetAcceptConnectionCallback(nullptr);
    }
    // The array owns its entries. Looping by reference to the pointer lets each slot itself be set
    // to null; a copy would leave the deleted address behind. Empty slots need no test, because
    // deleting null does nothing, and a second call is harmless for the same reason.
    for (CareerStats*& stats : m_storedCareerStats) {
        delete stats;
        stats = nullptr;
    }
    m_quickMatch.reset();
}

} // namespace Kestrum
