#pragma once

#include "core/containers/Delegate.h"
#include "core/text/String.h"
#include "engine/SessionPlayer.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>

namespace Kestrum {

// The state of the game's multiplayer session.
enum class SessionState : std::int32_t {
    None = 0,
    Creating = 1,
    Created = 2,
    Starting = 3,
    Started = 4,
    Ending = 5,
    Deleting = 6,
    ErrorCreationFailed = 7,
};

// Local users are added to the session and join the game only in these states.
constexpr bool IsActiveSessionState(SessionState state)
{
    return state == SessionState::Created || state == SessionState::Started;
}

// The operation a session callback reports on.
enum class SessionOperation : std::int32_t {
    Join = 1,
    Create = 2,
    Start = 3,
    End = 4,
    Delete = 5,
    Search = 8,
};

using SessionCallback = Delegate<void(SessionOperation operation, bool success)>;

// What a session is created from.
struct SessionSettings {
    std::uint32_t user = 0;
    std::int32_t gameType = 0;
    std::int32_t maxPlayers = 4;
    bool usesPresence = true;
    // A session of this machine alone: it may be created while another session is live.
    bool isLocalOnly = false;
};

class ProfilesInterface;

// What the session needs of the network manager, which lives in a layer above the engine and implements
// this for it: the machine's role and identity, and the three session calls to the session (network id 19)
// of another machine, or of every connected machine for the unassigned GUID.
class SessionNetwork {
public:
    virtual ~SessionNetwork() = default;
    virtual bool IsServer() const { return true; }
    virtual Net::NetworkGuid GetLocalGUID() const { return Net::UnassignedNetworkGuid; }
    virtual std::uint32_t GetConnectionCount() const { return 0; }
    // The configured "Port".
    virtual std::uint16_t GetPort() const { return 0; }
    // This machine's address for other machines and the port it listens on; false when it has none.
    virtual bool GetOwnAddress(std::uint32_t& /*host*/, std::uint16_t& /*listeningPort*/) const { return false; }
    // Inside a call's handler: the machine that sent it.
    virtual Net::NetworkGuid GetRPCSender() const { return Net::UnassignedNetworkGuid; }
    virtual float GetVoiceLevel(std::uint32_t /*sessionPlayer*/) const { return 0.0f; }
    virtual void Disconnect() {}
    // Registers the session's object with the network's id manager under its fixed id.
    virtual void AttachSessionObject(Net::NetworkIDObject& /*object*/) {}
    virtual void DetachSessionObject(Net::NetworkIDObject& /*object*/) {}
    virtual bool SendSignOut(std::int32_t /*index*/, Net::NetworkGuid /*recipient*/) { return false; }
    virtual bool SendRecordRequest(const GlobalUserData& /*record*/, Net::NetworkGuid /*recipient*/) { return false; }
    virtual bool SendRecord(std::int32_t /*index*/, const GlobalUserData& /*record*/, Net::NetworkGuid /*recipient*/)
    {
        return false;
    }
};

// The platform-neutral online session: its life-cycle state, the sign-in state of the four local users, the
// sixteen session-player records that every machine of a game mirrors (the host is their only writer and
// tells every machine through the session's calls to network id 19), the four player slots, and the
// hand-over of join requests to the application. Platform sessions derive from it; their tick writes the
// users' online states and then runs this tick, which adds signed-in users, signs out the others and joins
// or withdraws the users that want to play.
//
// Main thread only.
class SessionInterface {
public:
    static constexpr std::uint32_t LocalUserCount = 4;
    static constexpr const char* SigninChangedEventName = "SigninStateChangedEvent";
    static constexpr const char* GuideGestureEventName = "GuideGestureEvent";

    enum SignInState : std::int32_t {
        NotSignedIn = 1,
        SignedInLocally = 2,
        SignedInOnline = 3,
    };

    // Every user NotSignedIn in both tables, every flag false. Registers the sign-in-changed event
    // (user, old state, new state) when the named-event manager exists.
    SessionInterface();
    // Unregisters the event.
    virtual ~SessionInterface();

    SessionInterface(const SessionInterface&) = delete;
    SessionInterface& operator=(const SessionInterface&) = delete;

    // The concrete engine calls Initialize after creating the session and Shutdown before deleting it.
    virtual void Initialize() {}
    virtual void Shutdown() {}
    // Copies every online state that differs from the sign-in table into it, triggering the
    // sign-in-changed event for each; then, when the application is ready for join requests, hands it
    // the waiting join request.
    virtual void Tick();

    // Written by the application's main loop around each engine tick.
    void SetReadyForJoinRequests(bool ready) { m_readyForJoinRequests = ready; }
    bool IsReadyForJoinRequests() const { return m_readyForJoinRequests; }

    // Keeps a join request until a tick can hand it to the application; a newer one replaces it.
    void QueueJoinRequest(const String& joinText);
    bool HasPendingJoinRequest() const { return m_hasPendingJoinRequest; }

    // The platform's view of a user's online state; written by platform sessions before the base tick.
    void SetUserOnlineState(std::uint32_t user, std::int32_t state);
    // The sign-in table's entry; 0 for a user of 4 or more.
    std::int32_t GetUserSignInState(std::uint32_t user) const;
    // The user's flag entry; false for a user of 4 or more.
    bool GetUserFlag(std::uint32_t user) const;
    void SetUserFlag(std::uint32_t user, bool flag);
    static bool IsSignedIn(std::int32_t state) { return state == SignedInLocally || state == SignedInOnline; }

    std::int32_t GetSigninChangedEvent() const { return m_signinChangedEvent; }
    std::int32_t GetGuideGestureEvent() const { return m_guideGestureEvent; }

    // The session's player records, as far as the four local users go: whether a user is a local player
    // of the session, and whether the session knows the user at all.
    virtual bool IsLocalPlayerUser(std::uint32_t user) const;
    virtual bool IsKnownUser(std::uint32_t user) const;
    void SetLocalPlayerUser(std::uint32_t user, bool isLocalPlayer);
    void SetKnownUser(std::uint32_t user, bool isKnown);
    // Clears the player records.
    virtual void ResetPlayers();
    std::uint32_t CountLocalPlayerUsers() const;
    std::uint32_t CountKnownUsers() const;

    // Whether this machine takes part in a live network session; platform layers write it.
    bool IsInSession() const { return m_inSession; }
    void SetInSession(bool inSession) { m_inSession = inSession; }
    SessionState GetState() const { return m_sessionState; }
    static constexpr Net::NetworkID NetworkId = 19;

    // The session's life. A platform session overrides them; the base has no platform, so each refuses
    // through the callback and leaves the state as it is.
    virtual SessionState CreateSession(const SessionSettings& settings, const SessionCallback& callback);
    virtual SessionState CreateOfflineSession(const SessionSettings& settings, const SessionCallback& callback);
    virtual SessionState CreateHostedSession(const SessionSettings& settings, const SessionCallback& callback);
    virtual SessionState StartSession(const SessionCallback& callback);
    virtual SessionState EndSession(const SessionCallback& callback);
    virtual SessionState DeleteSession(const SessionCallback& callback);
    virtual SessionState SetSessionPrivacy(std::int32_t value1, std::int32_t value2, std::int32_t privacy,
                                           const SessionCallback& callback);
    virtual SessionState HostSession(std::uint32_t user, const SessionCallback& callback);
    virtual SessionState FindSessions(const SessionCallback& callback);
    // A quick-match query for another session on the user's behalf; false when it could not go out.
    virtual bool StartSessionSearch(std::uint32_t user, const SessionCallback& callback);
    // The platform dictates the lobby's privacy; never here.
    virtual bool IsPrivacyForced() const { return false; }
    // Whether a friend row opens the friend's player card instead of inviting; never here.
    virtual bool UsesFriendPlayerCards(std::int32_t) const { return false; }
    // Joins the session a friend plays in; the platforms here offer none.
    virtual void JoinFriendSession(std::uint32_t, std::uint64_t) {}
    virtual SessionState JoinSession(std::uint32_t index, const SessionCallback& callback);
    virtual void JoinMigratedSession(std::int32_t value1, std::int32_t value2, std::int32_t value3, std::int32_t value4,
                                     std::int32_t value5);
    virtual bool OnUserSignedIn(std::uint32_t user, std::int32_t value, const SessionCallback& callback);
    // The event of a lost connection to the platform's login service; -1 without one.
    virtual std::int32_t GetLoginConnectionLostEvent() const { return -1; }

    // Network hooks, called by the network manager: starting to host, starting as a client and
    // disconnecting clear every record locally and refresh the local users; a client's host confirmed its
    // build version; a connection attempt failed or the host was full.
    virtual void OnHostStarted();
    virtual void OnClientStarted();
    virtual void OnNetworkStopped();
    virtual void OnHostVersionConfirmed() {}
    virtual void OnConnectionFailed() {}
    // On the authority: every record to every connected machine, free ones included; then the refresh.
    virtual void BroadcastPlayers(Net::NetworkGuid newClient);
    // On the authority: the records of that machine are reset everywhere. On a client, which loses only its
    // host: every other machine's records are reset here. Then the refresh.
    virtual void RemovePlayersOfMachine(Net::NetworkGuid machine);
    virtual void OnUserLostOnlineSignIn() {}
    virtual float GetVoiceLevel(const SessionPlayerHandle& player) const;
    // The player hooks; the platform sessions answer true.
    virtual bool OnLocalPlayerJoined(std::int32_t localUser);
    virtual bool OnRemotePlayerJoined(PlatformUserId id);
    virtual bool OnLocalPlayerLeft(std::int32_t localUser);
    virtual bool OnRemotePlayerLeft(PlatformUserId id);
    // The machine's address block: its own address, and its listening port when that differs from "Port".
    virtual bool FillHostAddress(GlobalUserData& record) const;

    // The link to the network manager; the session's network object (id 19) joins its id manager.
    void SetNetwork(SessionNetwork* network);
    SessionNetwork* GetNetwork() const { return m_network; }
    const Net::NetworkIDObject& GetNetworkObject() const { return m_networkObject; }
    Net::NetworkIDObject& GetNetworkObject() { return m_networkObject; }
    // Where names, ids and sign-in answers come from; the engine's profile service when not set.
    void SetProfiles(ProfilesInterface* profiles) { m_profiles = profiles; }
    ProfilesInterface* GetProfiles() const;
    // The game timer in milliseconds; tests give their own clock.
    using Clock = double (*)();
    void SetClock(Clock clock) { m_clock = clock; }
    // The level a local user is shown with.
    using LevelProvider = std::int32_t (*)(std::int32_t localUser);
    void SetPlayerLevelProvider(LevelProvider provider) { m_levelProvider = provider; }
    using AverageLevelProvider = std::int32_t (*)();
    void SetAverageLevelProvider(AverageLevelProvider provider, std::int32_t first, std::int32_t divisor);
    std::int32_t CallAverageLevelProvider() const { return m_averageLevelProvider ? m_averageLevelProvider() : -1; }
    std::int32_t GetAverageLevelDivisor() const { return m_averageLevelDivisor; }
    using OverlayCallback = void (*)(bool active);
    void SetOverlayCallback(OverlayCallback callback) { m_overlayCallback = callback; }
    void CallOverlayCallback(bool active) const;
    void SetNotificationCallback(OverlayCallback callback) { m_notificationCallback = callback; }
    void TriggerNotification() const;

    // The sixteen session-player records mirrored on every machine, and the four player slots' indices.
    static constexpr std::int32_t PlayerCount = 16;
    static constexpr std::int32_t PlayerSlotCount = 4;
    const GlobalUserData& GetPlayerRecord(std::int32_t index) const { return m_players[index]; }
    const GlobalUserData* GetPlayerRecords() const { return m_players; }
    std::int32_t GetPlayerSlotIndex(std::int32_t slot) const;
    std::int32_t CountOccupiedPlayerSlots() const;
    Net::NetworkGuid GetLocalGUID() const;
    bool IsAuthority() const;
    std::uint32_t GetConnectionCount() const;
    std::uint16_t GetConfiguredPort() const;
    bool IsActive() const { return IsActiveSessionState(m_sessionState); }

    SessionPlayerHandle FindPlayerByLocalUser(std::int32_t localUser) const;
    bool HasPlayerForLocalUser(std::int32_t localUser) const { return FindPlayerByLocalUser(localUser).IsValid(); }
    SessionPlayerHandle GetPlayerInSlot(std::int32_t slot) const;
    SessionPlayerHandle FindPlayerByName(const String& name) const;
    SessionPlayerHandle FindPlayerByPlatformUserId(std::uint64_t id) const;
    // The local or the online name of a record, as other machines show it.
    String GetShownName(const GlobalUserData& record) const;

    // The players: adding a signed-in local user (at most one per 1,500 ms), joining and leaving the game,
    // flags and levels; each asks the host, which decides and tells every machine.
    void AddLocalUser(std::int32_t localUser);
    bool FillLocalUserRecord(std::int32_t localUser, GlobalUserData& record) const;
    bool JoinGame(std::int32_t localUser);
    void LeaveGame(std::int32_t localUser);
    bool JoinLocalUserToGame(std::int32_t localUser) { return JoinGame(localUser); }
    void LeaveGameForLocalUser(std::int32_t localUser) { LeaveGame(localUser); }
    void SetPlayerFlags(const SessionPlayerHandle& player, std::uint32_t bits);
    void ClearPlayerFlags(const SessionPlayerHandle& player, std::uint32_t bits);
    void SetPlayerLevel(const SessionPlayerHandle& player, std::int32_t level);
    void ClearPlayers();
    void RefreshLocalUsers();
    void SyncLocalUsers();
    void LeaveSession();
    bool IsLocalUserPlaying(std::int32_t localUser) const;
    bool IsLocalUserWaitingToJoin(std::int32_t localUser) const;
    bool IsLocalUserFlagSet(std::int32_t localUser) const;
    // The profile service's platform id of a local user; false (id 0) without one.
    bool GetPlatformUserId(std::int32_t localUser, std::uint64_t& id) const;
    std::uint64_t GetPlatformUserIdOrZero(std::int32_t localUser) const;
    // The first playing local user linked to this one; 4 when none (the PC links no users).
    std::int32_t FindLinkedUser(std::int32_t) const { return LocalUserIndex::None; }
    String GetLocalUserName(std::int32_t localUser) const;
    // The player-count test of incoming connections: count plus the taken slots below 5.
    bool CanAcceptPlayers(std::uint32_t count) const;
    std::uint32_t GetWantsToPlay() const { return m_wantsToPlay; }

    // Invitations: the platform users whom this machine's users invited (as each invitation went out), and the
    // user whose invitation brought this machine here (0 for none), which the game reports once it joined.
    void NoteInvitedUser(std::uint64_t id);
    bool HasInvitedUser(std::uint64_t id) const;
    void SetAcceptedInviter(std::uint64_t id) { m_acceptedInviter = id; }
    std::uint64_t GetAcceptedInviter() const { return m_acceptedInviter; }
    // Where a platform's join request from an invitation goes first: the application asks its user and joins the
    // address only on yes. Without one the platform session joins at once.
    using InvitationConfirmer = void (*)(const String& address);
    void SetInvitationConfirmer(InvitationConfirmer confirmer) { m_invitationConfirmer = confirmer; }
    InvitationConfirmer GetInvitationConfirmer() const { return m_invitationConfirmer; }

    // The three calls' handlers. A sign-out only for an index 0-15 whose record belongs to the sender; a
    // request only on the authority, for the sender's own machine and a local user 0-3; a record only from
    // the host (the network's sender rule), for an index 0-15 and a slot -1-3.
    void RPC_InternalGlobalUserSignOut(std::int32_t index);
    void RPC_InternalGlobalUserDataClientToServer(const GlobalUserData& request);
    void RPC_InternalGlobalUserDataServerToClient(std::int32_t index, const GlobalUserData& record);
    // The host's own paths: the checks with this machine as the sender. False when refused.
    bool HandleSignOut(std::int32_t index, Net::NetworkGuid sender);
    bool HandleRecordRequest(const GlobalUserData& request, Net::NetworkGuid sender);
    // Every machine: one record replaced, slots and hooks kept in step. False when refused.
    bool ApplyRecord(std::int32_t index, const GlobalUserData& record);

protected:
    void SetSessionState(SessionState state) { m_sessionState = state; }
    static void Report(const SessionCallback& callback, SessionOperation operation, bool success);

private:
    static bool IsValidUser(std::uint32_t user) { return user < LocalUserCount; }
    void ReportSignInChanges();
    void HandOverJoinRequest();

    std::int32_t m_signInStates[LocalUserCount];
    std::int32_t m_onlineStates[LocalUserCount];
    bool m_userFlags[LocalUserCount];
    bool m_localPlayerUsers[LocalUserCount] = {};
    bool m_knownUsers[LocalUserCount] = {};
    bool m_inSession = false;
    SessionState m_sessionState = SessionState::None;
    void SubmitRequest(const GlobalUserData& request);
    // One line per record change while connected, the same on every machine.
    void LogPlayerRecord(std::int32_t index) const;
    void SendRecordToAll(std::int32_t index);
    double Now() const;

    SessionNetwork* m_network = nullptr;
    Net::NetworkIDObject m_networkObject;
    ProfilesInterface* m_profiles = nullptr;
    Clock m_clock = nullptr;
    LevelProvider m_levelProvider = nullptr;
    AverageLevelProvider m_averageLevelProvider = nullptr;
    std::int32_t m_averageLevelFirst = 0;
    std::int32_t m_averageLevelDivisor = 0;
    OverlayCallback m_overlayCallback = nullptr;
    OverlayCallback m_notificationCallback = nullptr;
    GlobalUserData m_players[PlayerCount];
    std::int32_t m_playerSlotTable[PlayerSlotCount] = {-1, -1, -1, -1};
    std::uint32_t m_wantsToPlay = 0;
    double m_lastLocalPlayerAddTime = 0.0;
    bool m_readyForJoinRequests = false;
    bool m_hasPendingJoinRequest = false;
    String m_pendingJoinRequest;
    std::int32_t m_signinChangedEvent = -1;
    std::int32_t m_guideGestureEvent = -1;
    static constexpr std::uint32_t MaxInvitedUsers = 64;
    std::uint64_t m_invitedUsers[MaxInvitedUsers] = {};
    std::uint32_t m_invitedUserCount = 0;
    std::uint64_t m_acceptedInviter = 0;
    InvitationConfirmer m_invitationConfirmer = nullptr;
};

} // namespace Kestrum
