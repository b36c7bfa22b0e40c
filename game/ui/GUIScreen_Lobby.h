#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/Flash.h"
#include "engine/gui/GUIScreenModal.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class CorvaneMatchmaker;
class LobbyService;
class ProfilesInterface;
class SessionInterface;
struct FriendRecord;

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

// One entry of the lobby's friends list. The name is the platform's text as it came, never interned: a friend's chosen
// name must not grow the process's name table.
struct LobbyFriend {
    std::uint64_t platformUserId = 0;
    String name;
    bool online = false;

    // By name with ASCII letters folded; names equal that way by their bytes, then by id, so that exactly equal names
    // end up next to each other.
    bool operator<(const LobbyFriend& other) const;
};

// A player already in the lobby, whom the friends list leaves out: by platform id when the player has one, else by the
// exact name.
struct LobbyPlayerKey {
    std::uint64_t platformUserId = 0;
    String name;
};

// The most friends the lobby takes from the platform per refresh, before filtering and sorting.
constexpr std::uint32_t MaxLobbyFriends = 100;

// The friends list as the lobby shows it: the first MaxLobbyFriends of the platform's list, without the players,
// sorted, and with neighbours of exactly equal names shown once.
void BuildLobbyFriendsList(const Vector<FriendRecord>& fetched, const LobbyPlayerKey* players,
                           std::uint32_t playerCount, Vector<LobbyFriend>& out);

// What the lobby reaches of the game: clock, session, profiles, matchmaker, network and the application. The default
// one answers with the running game's objects; tests put their own in place.
class LobbyPlatform {
public:
    virtual ~LobbyPlatform() = default;

    // Engine time in seconds.
    virtual double GetTime() const;
    // Uniform in [0, 1).
    virtual float GetRandomUnit() const;
    virtual SessionInterface* GetSession() const;
    virtual ProfilesInterface* GetProfiles() const;
    virtual CorvaneMatchmaker* GetMatchmaker() const;
    virtual bool IsServer() const;
    virtual std::uint32_t GetConnectionCount() const;
    // The host removes that machine from the game.
    virtual void KickMachine(Net::NetworkGuid machine) const;
    // The level of the session player's character; -1 while it has none.
    virtual std::int32_t GetPlayerLevel(const SessionPlayerHandle& player) const;
    virtual LobbyService* GetApplication() const;
    // The player settings' colour label of a row ("HUDColor0" to "HUDColor3").
    virtual String GetPlayerColor(std::int32_t row) const;
    // Pauses or resumes the sound categories the lobby silences.
    virtual void PauseGameSounds(bool paused) const;

    // The one in use: the one set, else the game's.
    static LobbyPlatform& Get();
    // Null goes back to the game's.
    static void Set(LobbyPlatform* platform);
};

// The screen of the online lobby ("Lobby3"): up to four players gather, the host picks the lobby's mode and starts the
// game, or a quick match searches, counts down and starts by itself. Main thread only.
class GUIScreen_Lobby : public GUIScreenModal {
public:
    static constexpr std::uint32_t PlayerRowCount = 4;
    static constexpr std::uint32_t FriendRowCount = 13;
    static constexpr std::uint32_t MaxLocalPlayers = 2;
    // Seconds between two platform refreshes of the friends.
    static constexpr double FriendRefreshInterval = 5.0;
    static constexpr float PrivilegeMessageSeconds = 5.0f;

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

    // What the rows, the friends list and the quick match hold, for the flows and tests.
    const Vector<LobbyFriend>& GetFriends() const { return m_friends; }
    std::int32_t GetFriendsScrollOffset() const { return m_friendsOffset; }
    // The session player shown on a row 0-3 (invalid for an empty place), as the last refresh drew it.
    SessionPlayerHandle GetRowPlayer(std::uint32_t row) const;
    double GetCountdownEnd() const { return m_countdownEnd; }
    bool IsKickAvailable() const { return m_kickAvailable; }
    const String& GetFocusedItemName() const { return m_focusedItem; }
    std::int32_t GetOnlinePlayPrivilege() const { return m_onlinePlayPrivilege; }
    float GetSearchTimeLeft() const { return m_searchTimeLeft; }
    float GetNextQueryTimer() const { return m_nextQueryTimer; }
    std::uint32_t GetSearchingDevice() const { return m_searchingDevice; }
    bool IsSetUpDone() const { return m_setUpDone; }
    // The lobby's players steer it: it has the focus, or its own privilege notice is on top of it.
    bool IsTakingInput() const;
    // The four tuning values ("gui.ini" section "Lobby3").
    float GetDelayWhenFull() const { return m_delayWhenFull; }
    float GetDelayNotFull() const { return m_delayNotFull; }
    float GetSearchTimeout() const { return m_searchTimeout; }
    float GetSearchQueryInterval() const { return m_searchQueryInterval; }

private:
    // The lobby's own steps.
    void ReadPrivileges();
    void SetUpMovie();
    void TickQuickmatchSearch(float seconds);
    void EndQuickmatchSearch();
    void OnJoinedGame();
    void OnLoginConnectionChanged();
    void CheckQuickmatchProgress();
    void StartQuickmatchGame();
    void StartGame();
    void LaunchSession();
    void RefreshStartButton();
    void UpdateModeMarks();
    bool CanLeaveQuickmatch() const;
    void PerformSelect();
    bool TryJoinLocalUser(std::uint32_t device);
    void ShowQuitConfirmation();
    void ShowKickConfirmation(const SessionPlayerHandle& target);
    void UpdatePrivilegeNotice();
    void SetSessionPrivacy(std::int32_t publicSlots, std::int32_t privateSlots, std::int32_t privacy);
    bool IsLocalUserInSession(std::uint32_t device) const;
    bool IsLocalUserPending(std::uint32_t device) const;
    std::uint32_t CountLocalUsersInSession() const;
    std::uint32_t CountPendingLocalUsers() const;
    bool AnyLocalUserOnline() const;
    bool IsOnlinePlayUnavailable() const { return m_onlinePlayPrivilege != 2; }
    bool HasSocialPrivilege() const { return m_socialPrivilegeB >= 2 || m_socialPrivilegeA >= 1; }

    // The display side.
    void UpdatePlayerSlot(const SessionPlayerHandle& player, std::uint32_t row);
    void UpdateButtonStates();
    void RefreshFriendsList();
    void DrawFriendRows();
    void SelectFriendRow(std::uint32_t device, const String& rowName);
    void UpdateKickButton();
    void UpdateDescription();

    FlashValue At(const char* path) const;
    FlashValue Row(const char* format, std::uint32_t index) const;

    LobbyState m_state = LobbyState::Idle;
    bool m_kickAvailable = false;
    LobbyMode m_mode = LobbyMode::Open;
    String m_focusedItem;
    SessionPlayerHandle m_kickTarget;
    // The kick target's record as the row showed it, checked again when the host confirms.
    std::uint64_t m_kickTargetPlatformId = 0;
    Net::NetworkGuid m_kickTargetMachine;
    std::uint32_t m_searchingDevice = 4;
    double m_countdownEnd = -1.0;
    bool m_focusPlayerAtSetUp = false;
    bool m_setUpDone = false;
    bool m_refreshStartButtonPending = false;
    bool m_selectPending = false;
    String m_selectedItem;
    std::int32_t m_onlinePlayPrivilege = 2;
    std::int32_t m_socialPrivilegeA = 2;
    std::int32_t m_socialPrivilegeB = 2;
    std::uint32_t m_signedInDeviceCount = 0;
    float m_nextQueryTimer = 0.0f;
    float m_searchTimeLeft = 0.0f;
    float m_delayWhenFull = 5.0f;
    float m_delayNotFull = 5.0f;
    float m_searchTimeout = 5.0f;
    float m_searchQueryInterval = 1.0f;
    Vector<LobbyFriend> m_friends;
    std::int32_t m_friendsOffset = 0;
    String m_startGameLabel;
    String m_startMatchmakingLabel;
    bool m_leavingToMainMenu = false;

    // The rows' players as drawn, so that a kick or a profile card names the player the row showed.
    SessionPlayerHandle m_rowPlayers[PlayerRowCount];
    // The privilege notice: shown, and the privacy left alone, once per change into the denied state.
    bool m_privilegeDenied = false;
    // The friends as fetched and the players left out, to sort again only when either changed; the rows are drawn again
    // only when the list, the offset or the rows' state changed.
    Vector<FriendRecord> m_fetchedFriends;
    Vector<FriendRecord> m_lastFetchedFriends;
    Vector<LobbyPlayerKey> m_lastPlayerKeys;
    bool m_friendRowsDirty = true;
    bool m_friendsValid = false;
    bool m_listening = false;
};

// Shows the lobby, creating it when absent, and wires its events; a quick match switches to that mode.
void ShowLobby(bool focusPlayerAtSetUp, bool quickmatch);
// Queues the lobby's removal; nothing when it is not open.
void CloseLobbyScreen();
// The open lobby; null when there is none.
GUIScreen_Lobby* FindOpenLobbyScreen();
// The player settings' colour label of a lobby row: 0-2 their own, any other row the fourth.
String GetPlayerSlotColor(std::int32_t row);

} // namespace Kestrum
