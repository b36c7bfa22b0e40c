#include "game/ui/GUIScreen_Lobby.h"

#include "engine/gui/GUIManager.h"
#include "game/ui/GUIScreenLookups.h"

namespace Kestrum {

GUIScreen_Lobby::GUIScreen_Lobby() = default;
GUIScreen_Lobby::~GUIScreen_Lobby() = default;

void GUIScreen_Lobby::Initialize()
{
    GUIScreenModal::Initialize();
}

void GUIScreen_Lobby::Advance(const float seconds)
{
    GUIScreenModal::Advance(seconds);
}

void GUIScreen_Lobby::SetLobbyState(const LobbyState state)
{
    m_state = state;
}

void GUIScreen_Lobby::SetFocusPlayerAtSetUp(bool) {}
void GUIScreen_Lobby::OnSelect(const FlashValue*, std::uint32_t) {}
void GUIScreen_Lobby::OnFocusIn(const FlashValue*, std::uint32_t) {}
void GUIScreen_Lobby::OnBack(std::uint32_t) {}
void GUIScreen_Lobby::OnInviteOrKick(std::uint32_t) {}
void GUIScreen_Lobby::SwitchToOpen() {}
void GUIScreen_Lobby::SwitchToInviteOnly() {}
void GUIScreen_Lobby::SwitchToQuickmatch() {}
void GUIScreen_Lobby::ShowInviteUI(std::uint32_t) {}
void GUIScreen_Lobby::ScrollFriendsList(bool) {}
void GUIScreen_Lobby::JoinFocusedFriendGame(std::uint32_t) {}
void GUIScreen_Lobby::ShowPartyGamesUI(std::uint32_t) {}
void GUIScreen_Lobby::ShowReceivedInvites() {}
void GUIScreen_Lobby::EnterClientQuickmatch() {}
void GUIScreen_Lobby::SetCountdownRemaining(float) {}

float GUIScreen_Lobby::GetCountdownRemaining() const
{
    return -1.0f;
}

bool GUIScreen_Lobby::IsHostCountingDown() const
{
    return false;
}

void GUIScreen_Lobby::Refresh() {}
void GUIScreen_Lobby::SetLeavingToMainMenu() {}

void ShowLobby(bool, bool)
{
    if (GUIManager* const gui = GUIManager::GetInstance(); gui && !FindLobbyScreen(*gui))
        PushLobbyScreen(*gui);
}

void CloseLobbyScreen()
{
    if (GUIManager* const gui = GUIManager::GetInstance(); gui && FindLobbyScreen(*gui))
        gui->QueueScreenRequestByName(String(LobbyScreenType));
}

GUIScreen_Lobby* FindOpenLobbyScreen()
{
    GUIManager* const gui = GUIManager::GetInstance();
    return gui ? FindLobbyScreen(*gui) : nullptr;
}

} // namespace Kestrum
