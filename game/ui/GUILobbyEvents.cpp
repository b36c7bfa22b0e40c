// The lobby's GUI events.
#include "game/ui/GUIEventHandlers.h"

namespace Kestrum {

void OnLobby3FocusIn(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.FocusIn"); }
void OnLobby3Select(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.Select"); }
void OnLobby3MouseBack(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.MouseBack"); }
void OnLobby3SwitchToPublic(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.SwitchToPublic"); }
void OnLobby3SwitchToPrivate(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.SwitchToPrivate"); }
void OnLobby3SwitchToQuickmatch(std::uint32_t, const FlashValue*)
{
    ReportPendingEvent("GUI.Lobby3.SwitchToQuickmatch");
}
void OnLobby3ShowInviteUI(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.ShowInviteUI"); }
void OnLobby3FriendsListScroll(std::uint32_t, const FlashValue*) { ReportPendingEvent("GUI.Lobby3.FriendsListScroll"); }
void OnLobby3Back(InputDevice*) { ReportPendingEvent("GUI.Lobby3.Back"); }
void OnLobby3FindPartyGamesUI(InputDevice*) { ReportPendingEvent("GUI.Lobby3.FindPartyGamesUI"); }
void OnLobby3JoinGame(InputDevice*) { ReportPendingEvent("GUI.Lobby3.JoinGame"); }
void OnLobby3InviteOrKick(InputDevice*) { ReportPendingEvent("GUI.Lobby3.InviteOrKick"); }
void OnLobby3ShowReceivedInvites(InputDevice*) { ReportPendingEvent("GUI.Lobby3.ShowReceivedInvites"); }

} // namespace Kestrum
