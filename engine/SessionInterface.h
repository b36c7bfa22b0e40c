#pragma once

#include "core/String.h"

#include <cstdint>

namespace Kestrum {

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

private:
    static bool IsValidUser(std::uint32_t user) { return user < LocalUserCount; }
    void ReportSignInChanges();
    void HandOverJoinRequest();

    std::int32_t m_signInStates[LocalUserCount];
    std::int32_t m_onlineStates[LocalUserCount];
    bool m_userFlags[LocalUserCount];
    bool m_readyForJoinRequests = false;
    bool m_hasPendingJoinRequest = false;
    String m_pendingJoinRequest;
    std::int32_t m_signinChangedEvent = -1;
};

} // namespace Kestrum
