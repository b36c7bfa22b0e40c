#pragma once

#include "core/containers/Delegate.h"
#include "core/text/String.h"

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

// The platform-neutral online session: the sign-in and online state of the four local users and the
// hand-over of join requests to the application. Platform sessions derive from it; their tick writes the
// users' online states and then runs this tick.
//
// Main thread only.
class SessionInterface {
public:
    static constexpr std::uint32_t LocalUserCount = 4;
    static constexpr const char* SigninChangedEventName = "SigninStateChangedEvent";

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
    SessionState GetSessionState() const { return m_sessionState; }

    // The session's life. A platform session overrides them; the base has no platform, so each refuses
    // through the callback and leaves the state as it is.
    virtual SessionState CreateSessionFromSettings(const SessionSettings& settings, const SessionCallback& callback);
    virtual SessionState CreateOfflineSession(const SessionSettings& settings, const SessionCallback& callback);
    virtual SessionState CreateHostSession(const SessionSettings& settings, const SessionCallback& callback);
    virtual SessionState StartSessionGameplay(const SessionCallback& callback);
    virtual SessionState EndSessionGameplay(const SessionCallback& callback);
    virtual SessionState DeleteSession(const SessionCallback& callback);
    virtual SessionState SetSessionPrivacy(std::int32_t value1, std::int32_t value2, std::int32_t privacy,
                                           const SessionCallback& callback);
    virtual SessionState HostSessionForUser(std::uint32_t user, const SessionCallback& callback);
    virtual SessionState FindSessions(const SessionCallback& callback);
    virtual SessionState JoinFoundSession(std::uint32_t index, const SessionCallback& callback);
    virtual void MigrateSessionHost(std::int32_t value1, std::int32_t value2, std::int32_t value3,
                                    std::int32_t value4, std::int32_t value5);
    virtual bool OnUserSignedIn(std::uint32_t user, std::int32_t value, const SessionCallback& callback);
    // The event of a lost connection to the platform's login service; -1 without one.
    virtual std::int32_t GetLoginConnectionLostEvent() const { return -1; }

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
    bool m_readyForJoinRequests = false;
    bool m_hasPendingJoinRequest = false;
    String m_pendingJoinRequest;
    std::int32_t m_signinChangedEvent = -1;
};

} // namespace Kestrum
