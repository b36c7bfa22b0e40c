#include "engine/SessionInterface.h"

#include "core/events/GameEventManager.h"
#include "engine/GameApp.h"

namespace Kestrum {

SessionInterface::SessionInterface()
{
    for (std::uint32_t user = 0; user < LocalUserCount; ++user) {
        m_signInStates[user] = NotSignedIn;
        m_onlineStates[user] = NotSignedIn;
        m_userFlags[user] = false;
    }
    if (GameEventManager* const events = GameEventManager::GetInstance()) {
        m_signinChangedEvent =
            events->RegisterTypedEvent<std::uint32_t, std::int32_t, std::int32_t>(String(SigninChangedEventName));
    }
}

SessionInterface::~SessionInterface()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_signinChangedEvent >= 0)
        events->UnregisterEvent(m_signinChangedEvent);
}

void SessionInterface::Tick()
{
    ReportSignInChanges();
    if (m_readyForJoinRequests && m_hasPendingJoinRequest)
        HandOverJoinRequest();
}

void SessionInterface::ReportSignInChanges()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    for (std::uint32_t user = 0; user < LocalUserCount; ++user) {
        const std::int32_t oldState = m_signInStates[user];
        const std::int32_t newState = m_onlineStates[user];
        if (oldState == newState)
            continue;
        m_signInStates[user] = newState;
        if (events && m_signinChangedEvent >= 0)
            events->TriggerEvent(m_signinChangedEvent, user, oldState, newState);
    }
}

void SessionInterface::HandOverJoinRequest()
{
    GameApp* const application = GameApp::GetInstance();
    if (!application)
        return;
    const String joinText = m_pendingJoinRequest;
    m_pendingJoinRequest.Clear();
    m_hasPendingJoinRequest = false;
    application->JoinSessionFromCommandLine(joinText);
}

void SessionInterface::QueueJoinRequest(const String& joinText)
{
    m_pendingJoinRequest = joinText;
    m_hasPendingJoinRequest = true;
}

void SessionInterface::SetUserOnlineState(const std::uint32_t user, const std::int32_t state)
{
    if (IsValidUser(user))
        m_onlineStates[user] = state;
}

std::int32_t SessionInterface::GetUserSignInState(const std::uint32_t user) const
{
    return IsValidUser(user) ? m_signInStates[user] : 0;
}

bool SessionInterface::GetUserFlag(const std::uint32_t user) const
{
    return IsValidUser(user) && m_userFlags[user];
}

void SessionInterface::SetUserFlag(const std::uint32_t user, const bool flag)
{
    if (IsValidUser(user))
        m_userFlags[user] = flag;
}

bool SessionInterface::IsLocalPlayerUser(const std::uint32_t user) const
{
    return IsValidUser(user) && m_localPlayerUsers[user];
}

bool SessionInterface::IsKnownUser(const std::uint32_t user) const
{
    return IsValidUser(user) && m_knownUsers[user];
}

void SessionInterface::SetLocalPlayerUser(const std::uint32_t user, const bool isLocalPlayer)
{
    if (IsValidUser(user))
        m_localPlayerUsers[user] = isLocalPlayer;
}

void SessionInterface::SetKnownUser(const std::uint32_t user, const bool isKnown)
{
    if (IsValidUser(user))
        m_knownUsers[user] = isKnown;
}

void SessionInterface::ResetPlayers()
{
    for (std::uint32_t user = 0; user < LocalUserCount; ++user) {
        m_localPlayerUsers[user] = false;
        m_knownUsers[user] = false;
    }
}

std::uint32_t SessionInterface::CountLocalPlayerUsers() const
{
    std::uint32_t count = 0;
    for (std::uint32_t user = 0; user < LocalUserCount; ++user)
        count += IsLocalPlayerUser(user) ? 1u : 0u;
    return count;
}

std::uint32_t SessionInterface::CountKnownUsers() const
{
    std::uint32_t count = 0;
    for (std::uint32_t user = 0; user < LocalUserCount; ++user)
        count += IsKnownUser(user) ? 1u : 0u;
    return count;
}

void SessionInterface::Report(const SessionCallback& callback, const SessionOperation operation, const bool success)
{
    if (callback.IsBound())
        callback(operation, success);
}

SessionState SessionInterface::CreateSessionFromSettings(const SessionSettings&, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Create, false);
    return m_sessionState;
}

SessionState SessionInterface::CreateOfflineSession(const SessionSettings&, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Create, false);
    return m_sessionState;
}

SessionState SessionInterface::CreateHostSession(const SessionSettings&, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Create, false);
    return m_sessionState;
}

SessionState SessionInterface::StartSessionGameplay(const SessionCallback& callback)
{
    Report(callback, SessionOperation::Start, false);
    return m_sessionState;
}

SessionState SessionInterface::EndSessionGameplay(const SessionCallback& callback)
{
    Report(callback, SessionOperation::End, false);
    return m_sessionState;
}

SessionState SessionInterface::DeleteSession(const SessionCallback& callback)
{
    Report(callback, SessionOperation::Delete, false);
    return m_sessionState;
}

SessionState SessionInterface::SetSessionPrivacy(std::int32_t, std::int32_t, std::int32_t, const SessionCallback&)
{
    return m_sessionState;
}

SessionState SessionInterface::HostSessionForUser(std::uint32_t, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Join, false);
    return m_sessionState;
}

SessionState SessionInterface::FindSessions(const SessionCallback& callback)
{
    Report(callback, SessionOperation::Search, false);
    return m_sessionState;
}

SessionState SessionInterface::JoinFoundSession(std::uint32_t, const SessionCallback& callback)
{
    Report(callback, SessionOperation::Join, false);
    return m_sessionState;
}

void SessionInterface::MigrateSessionHost(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) {}

bool SessionInterface::OnUserSignedIn(std::uint32_t, std::int32_t, const SessionCallback&)
{
    return false;
}

} // namespace Kestrum
