// The lobby's GUI events and the per-frame hold of a connected client in the lobby.
#include "game/ui/GUILobbyEvents.h"

#include "engine/Engine.h"
#include "engine/GameApp.h"
#include "engine/SessionInterface.h"
#include "engine/gui/GUIManager.h"
#include "engine/input/InputDevice.h"
#include "game/player/Player.h"
#include "game/services/ClientLobbyService.h"
#include "game/services/GameServices.h"
#include "game/ui/GUIEventHandlers.h"
#include "game/ui/GUIMovies.h"
#include "game/ui/GUIScreen_Lobby.h"
#include "online/NetworkManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

// The mode buttons act on the host only, and only while the session leaves the lobby's privacy to it.
GUIScreen_Lobby* FindLobbyForModeSwitch()
{
    // A client gets null here even with its lobby open, so its clicks on the three mode buttons do
    // nothing.
    if (!GameServices::IsAuthority())
        return nullptr;
    GameApp* const application = GameApp::GetInstance();
    const SessionInterface* const session = application ? application->GetEngine().GetSession() : nullptr;
    // Without an application or a session nothing forces the privacy, so the switch is allowed.
    if (session && session->IsPrivacyForced())
        return nullptr;
    return FindOpenLobbyScreen();
}

// The device that released a binding; the lobby's last input device when none came with the event.
std::uint32_t GetEventDevice(const GUIScreen_Lobby& lobby, const InputDevice* const device)
{
    return device ? device->GetDeviceId() : static_cast<std::uint32_t>(lobby.GetLastInputDevice());
}

} // namespace

void OnLobbyFocusIn(const std::uint32_t count, const FlashValue* const args)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->OnFocusIn(args, count);
}

void OnLobbySelect(const std::uint32_t count, const FlashValue* const args)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->OnSelect(args, count);
}

void OnLobbyMouseBack(std::uint32_t, const FlashValue*)
{
    // A Flash click brings no input device, so the lobby's last input device stands for the user
    // who clicked.
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->OnBack(static_cast<std::uint32_t>(lobby->GetLastInputDevice()));
}

void OnLobbySwitchToPublic(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Lobby* const lobby = FindLobbyForModeSwitch())
        lobby->SwitchToOpen();
}

void OnLobbySwitchToPrivate(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Lobby* const lobby = FindLobbyForModeSwitch())
        lobby->SwitchToInviteOnly();
}

void OnLobbySwitchToQuickmatch(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Lobby* const lobby = FindLobbyForModeSwitch())
        lobby->SwitchToQuickmatch();
}

void OnLobbyShowInviteUI(std::uint32_t, const FlashValue*)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->ShowInviteUI(0);
}

// The clicked arrow's name says the direction: "up" scrolls up, anything else down.
void OnLobbyFriendsListScroll(const std::uint32_t count, const FlashValue* const args)
{
    GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
    String text;
    // Without the check on the name, an event whose target cannot be read would compare as not
    // "up" and scroll the list down.
    if (!lobby || !ReadFlashEventTargetName(count, args, text))
        return;
    lobby->ScrollFriendsList(text == String("up"));
}

void OnLobbyBack(InputDevice* const device)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->OnBack(GetEventDevice(*lobby, device));
}

void OnLobbyFindPartyGamesUI(InputDevice* const device)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->ShowPartyGamesUI(GetEventDevice(*lobby, device));
}

void OnLobbyJoinGame(InputDevice* const device)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->JoinFocusedFriendGame(GetEventDevice(*lobby, device));
}

void OnLobbyInviteOrKick(InputDevice* const device)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->OnInviteOrKick(GetEventDevice(*lobby, device));
}

void OnLobbyShowReceivedInvites(InputDevice*)
{
    if (GUIScreen_Lobby* const lobby = FindOpenLobbyScreen())
        lobby->ShowReceivedInvites();
}

ClientLobbyStep DecideClientLobbyStep(const ClientLobbyFacts& facts)
{
    // An open lobby is decided by the players alone, which is why UpdateClientLobby may leave the
    // other facts at false in that case. The van, host and connection facts have no say in closing
    // it.
    if (facts.lobbyOpen)
        return facts.playersExist ? ClientLobbyStep::Close : ClientLobbyStep::Refresh;
    // One unfit fact is enough to hold the lobby back. With inVan and connected true and the rest
    // false the result is Show; with splashOpen or missionPending true as well it is None until
    // that fact clears.
    if (!facts.inVan || facts.host || facts.playersExist || facts.tallyOpen || facts.titleOpen || !facts.connected ||
        facts.splashOpen || facts.missionPending)
        return ClientLobbyStep::None;
    return ClientLobbyStep::Show;
}

// Polls instead of waiting for events: the facts are gathered anew in each call, and the step
// follows from them alone. The flag s_showReported survives between frames but affects just the
// log line.
void UpdateClientLobby()
{
    GUIManager* const gui = GUIManager::GetInstance();
    if (!gui)
        return;
    GUIScreen_Lobby* const lobby = FindOpenLobbyScreen();
    const ClientLobbyService* const application = ClientLobbyService::Get();
    const NetworkManager* const network = NetworkManager::GetInstance();
    ClientLobbyFacts facts;
    facts.lobbyOpen = lobby != nullptr;
    facts.playersExist = Player::GetPlayerCount() > 0;
    if (!facts.lobbyOpen) {
        // Static, so the two names are built on the first pass through here and not in every
        // frame.
        static const String tally(TallyScreenName);
        static const String title("TitleScreen");
        facts.tallyOpen = gui->FindGUIScreen(tally) != nullptr;
        facts.titleOpen = gui->FindGUIScreen(title) != nullptr;
        facts.inVan = application && application->IsInVan();
        // A missing network manager counts as hosting, and a missing lobby service below counts as
        // an open splash. Either makes the step None, so no lobby is shown until both exist.
        facts.host = !network || network->IsServer();
        facts.connected = network && network->GetConnectionCount() > 0;
        facts.splashOpen = !application || application->IsSplashScreenOpen();
        facts.missionPending = application && application->HasPendingMission();
    }
    // A lobby that could not be shown is asked for again next frame; the line is written once.
    static bool s_showReported = false;
    const ClientLobbyStep step = DecideClientLobbyStep(facts);
    // Any other step ends the wait, so the next wait writes its line again. A lobby that opened
    // leads here in the following frame, through Refresh or Close.
    if (step != ClientLobbyStep::Show)
        s_showReported = false;
    switch (step) {
    case ClientLobbyStep::Show:
        if (!s_showReported)
            std::fprintf(stderr, "Lobby: this client waits in the lobby for the host's start\n");
        s_showReported = true;
        gui->QueueScreenRequestByName(GetInviteAcceptedScreenName());
        // Success is not checked here but seen in the next frame: if the lobby is found then, the
        // step is Refresh or Close; if not, Show can come again.
        ShowLobby(true, false);
        break;
    case ClientLobbyStep::Close:
        CloseLobbyScreen();
        break;
    case ClientLobbyStep::Refresh:
        // The pointer is not null here: Refresh comes only with facts.lobbyOpen, which was taken
        // from this same pointer.
        lobby->Refresh();
        break;
    case ClientLobbyStep::None:
        break;
    }
}

} // namespace Kestrum
