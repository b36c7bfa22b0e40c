#include "engine/PCSession.h"

namespace Kestrum {

PCSession::PCSession(PCSessionNetwork* const network)
    : m_network(network)
{
}

PCSession::~PCSession()
{
    Shutdown();
}

void PCSession::Initialize()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    if (m_network && m_gameSearchResultEvent < 0) {
        m_gameSearchResultEvent = m_network->GetGameSearchResultEvent();
        if (!events->AddCallback(m_gameSearchResultEvent, this, &PCSession::OnGameSearchResult))
            m_gameSearchResultEvent = -1;
    }
    if (m_loginConnectionLostEvent < 0)
        m_loginConnectionLostEvent = events->RegisterEvent(String(LoginConnectionLostEventName));
}

void PCSession::Shutdown()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (events && m_gameSearchResultEvent >= 0)
        events->RemoveCallback(m_gameSearchResultEvent, this, &PCSession::OnGameSearchResult);
    m_gameSearchResultEvent = -1;
    if (events && m_loginConnectionLostEvent >= 0)
        events->UnregisterEvent(m_loginConnectionLostEvent);
    m_loginConnectionLostEvent = -1;
}

void PCSession::Tick()
{
    for (std::uint32_t user = 0; user < LocalUserCount; ++user)
        SetUserOnlineState(user, SignedInOnline);
    SessionInterface::Tick();
}

SessionState PCSession::CreateSessionFromSettings(const SessionSettings& settings, const SessionCallback& callback)
{
    const bool created = !IsInSession() || settings.isLocalOnly;
    SetSessionState(created ? SessionState::Created : SessionState::ErrorCreationFailed);
    Report(callback, SessionOperation::Create, created);
    return GetSessionState();
}

SessionState PCSession::CreateOfflineSession(const SessionSettings&, const SessionCallback& callback)
{
    SetSessionState(SessionState::Created);
    Report(callback, SessionOperation::Create, true);
    return GetSessionState();
}

SessionState PCSession::CreateHostSession(const SessionSettings&, const SessionCallback& callback)
{
    const bool hosting = m_network && m_network->StartServer();
    SetSessionState(hosting ? SessionState::Created : SessionState::ErrorCreationFailed);
    Report(callback, SessionOperation::Create, hosting);
    return GetSessionState();
}

SessionState PCSession::StartSessionGameplay(const SessionCallback& callback)
{
    SetSessionState(SessionState::Started);
    Report(callback, SessionOperation::Start, true);
    return GetSessionState();
}

SessionState PCSession::EndSessionGameplay(const SessionCallback& callback)
{
    if (GetSessionState() == SessionState::Started)
        SetSessionState(SessionState::Created);
    Report(callback, SessionOperation::End, true);
    return GetSessionState();
}

SessionState PCSession::DeleteSession(const SessionCallback& callback)
{
    SetSessionState(SessionState::None);
    ResetPlayers();
    Report(callback, SessionOperation::Delete, true);
    return GetSessionState();
}

SessionState PCSession::SetSessionPrivacy(std::int32_t, std::int32_t, std::int32_t, const SessionCallback&)
{
    return GetSessionState();
}

SessionState PCSession::HostSessionForUser(const std::uint32_t user, const SessionCallback& callback)
{
    bool success = false;
    if (!IsInSession() && m_network && m_network->StartServer()) {
        DeleteSession(SessionCallback());
        SessionSettings settings;
        settings.user = user;
        settings.gameType = 0;
        settings.maxPlayers = 4;
        settings.usesPresence = true;
        settings.isLocalOnly = false;
        success = CreateSessionFromSettings(settings, SessionCallback()) == SessionState::Created;
    }
    if (!success)
        SetSessionState(SessionState::ErrorCreationFailed);
    Report(callback, SessionOperation::Join, success);
    return GetSessionState();
}

SessionState PCSession::FindSessions(const SessionCallback& callback)
{
    if (IsInSession()) {
        Report(callback, SessionOperation::Search, false);
        return GetSessionState();
    }
    m_foundGames.Clear();
    if (m_network)
        m_network->SearchForGames();
    Report(callback, SessionOperation::Search, true);
    return GetSessionState();
}

SessionState PCSession::JoinFoundSession(const std::uint32_t index, const SessionCallback& callback)
{
    if (IsInSession() || index >= m_foundGames.GetSize()) {
        Report(callback, SessionOperation::Join, false);
        return GetSessionState();
    }
    SetSessionState(SessionState::Created);
    if (m_network)
        m_network->Connect(m_foundGames[index].ToConnectText());
    Report(callback, SessionOperation::Join, true);
    return GetSessionState();
}

bool PCSession::OnUserSignedIn(std::uint32_t, std::int32_t, const SessionCallback&)
{
    return true;
}

void PCSession::OnGameSearchResult(const NetworkSearchResult result)
{
    if (m_foundGames.GetSize() >= MaxFoundGames || IsFoundGameAddress(result))
        return;
    m_foundGames.PushBack(result);
}

bool PCSession::IsFoundGameAddress(const NetworkSearchResult& result) const
{
    for (const NetworkSearchResult& found : m_foundGames) {
        if (found.HasSameAddress(result))
            return true;
    }
    return false;
}

} // namespace Kestrum
