#include "engine/SessionInterface.h"

#include "core/GameEventManager.h"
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

} // namespace Kestrum
