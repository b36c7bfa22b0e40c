#pragma once

#include "engine/gui/Flash.h"
#include "engine/gui/GUIScreenModal.h"

#include <cstdint>

namespace Kestrum {

// The lobby's quick-match states.
enum class LobbyState : std::int32_t {
    Idle = 0,
    Searching = 1,
    CountdownNotFull = 2,
    WaitingForHost = 3,
    CountdownFull = 4,
};

// Open is a public lobby, invite-only a private one.
enum class LobbyMode : std::int32_t {
    Open = 0,
    InviteOnly = 1,
    Quickmatch = 2,
};

// The screen of the online lobby ("Lobby3"): up to four players gather, the host picks the lobby's mode and starts
// the game, or a quick match searches, counts down and starts by itself. Main thread only.
class GUIScreen_Lobby : public GUIScreenModal {
public:
    GUIScreen_Lobby();
    ~GUIScreen_Lobby() override;

    void Initialize() override;
    void Advance(float seconds) override;

    LobbyState GetLobbyState() const { return m_state; }
    LobbyMode GetLobbyMode() const { return m_mode; }
    void SetLobbyState(LobbyState state);
    void SetFocusPlayerAtSetUp(bool focus);

    // The movie's and the bindings' events.
    void OnSelect(const FlashValue* arguments, std::uint32_t count);
    void OnFocusIn(const FlashValue* arguments, std::uint32_t count);
    void OnBack(std::uint32_t device);
    void OnInviteOrKick(std::uint32_t device);
    void SwitchToOpen();
    void SwitchToInviteOnly();
    void SwitchToQuickmatch();
    void ShowInviteUI(std::uint32_t device);
    void ScrollFriendsList(bool up);
    void JoinFocusedFriendGame(std::uint32_t device);
    void ShowPartyGamesUI(std::uint32_t device);
    void ShowReceivedInvites();

    // The client's side of the host's countdown message.
    void EnterClientQuickmatch();
    // The countdown ends that many seconds from now.
    void SetCountdownRemaining(float seconds);
    // Seconds until the countdown ends; negative once it has or when none runs.
    float GetCountdownRemaining() const;
    // The host counts a quick match down.
    bool IsHostCountingDown() const;

    // The per-frame refresh of rows, buttons, friends and description.
    void Refresh();
    // The player confirmed leaving for the main menu: the sound stays paused for it.
    void SetLeavingToMainMenu();

private:
    LobbyState m_state = LobbyState::Idle;
    LobbyMode m_mode = LobbyMode::Open;
};

// Shows the lobby, creating it when absent, and wires its events; a quick match switches to that mode.
void ShowLobby(bool focusPlayerAtSetUp, bool quickmatch);
// Queues the lobby's removal; nothing when it is not open.
void CloseLobbyScreen();
// The open lobby; null when there is none.
GUIScreen_Lobby* FindOpenLobbyScreen();

} // namespace Kestrum
