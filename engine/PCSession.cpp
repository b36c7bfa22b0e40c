/*
 * Keeps the PC's session state and finds games on the local network, either for a list or for a
 * quick match. Search answers come in as events, which Initialize must have subscribed to, and
 * fill m_foundGames, from which JoinSession picks by index. While a quick-match query is open, the
 * first answer with a free place also leaves its address in m_quickmatchJoin, and the next Tick
 * joins it. Hosting, connecting or stopping the network drops both the query and an address still
 * waiting.
 */
#include "engine/PCSession.h"

#include "engine/GameApp.h"

#include <cstdio>

namespace Kestrum {

PCSession::PCSession(PCSessionNetwork* const network)
    : m_network(network)
{
    // The base class gets the same pointer. The network is not owned here: the destructor detaches
    // it and does not delete it.
    SetNetwork(network);
}

PCSession::~PCSession()
{
    // The event manager holds a callback to this object, so it has to be removed before the object
    // goes. A virtual call in a destructor runs this class's own version, not that of a derived
    // class.
    Shutdown();
    SetNetwork(nullptr);
}

void PCSession::Initialize()
{
    GameEventManager* const events = GameEventManager::GetInstance();
    if (!events)
        return;
    // A negative id doubles as the mark for "not subscribed", so a second Initialize adds no
    // second callback. When AddCallback fails the id returns to -1, which leaves Shutdown nothing
    // to remove and lets a later Initialize try again.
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
    // The ids are reset even without an event manager, so the destructor's call after an explicit
    // Shutdown finds nothing left to undo.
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
    // The join runs here, outside the network's update that delivered the answer.
    if (!m_quickmatchJoin.IsEmpty()) {
        // The copy is needed because the member is cleared here, and again by EndQuickmatchQuery
        // if the join starts a client. Clearing before the join also keeps the next tick from
        // joining a second time.
        const String address = m_quickmatchJoin;
        m_quickmatchJoin.Clear();
        m_quickmatchQuery = false;
        std::fprintf(stderr, "Kestrum: quick match joins the game at %s\n", address.CStr());
        JoinFoundGame(address);
    }
}

SessionState PCSession::CreateSession(const SessionSettings& settings, const SessionCallback& callback)
{
    // Local-only settings succeed even during a live session.
    const bool created = !IsInSession() || settings.isLocalOnly;
    SetSessionState(created ? SessionState::Created : SessionState::ErrorCreationFailed);
    Report(callback, SessionOperation::Create, created);
    return GetState();
}

SessionState PCSession::CreateOfflineSession(const SessionSettings&, const SessionCallback& callback)
{
    SetSessionState(SessionState::Created);
    Report(callback, SessionOperation::Create, true);
    return GetState();
}

SessionState PCSession::CreateHostedSession(const SessionSettings&, const SessionCallback& callback)
{
    const bool hosting = m_network && m_network->StartServer();
    SetSessionState(hosting ? SessionState::Created : SessionState::ErrorCreationFailed);
    Report(callback, SessionOperation::Create, hosting);
    return GetState();
}

SessionState PCSession::StartSession(const SessionCallback& callback)
{
    SetSessionState(SessionState::Started);
    Report(callback, SessionOperation::Start, true);
    return GetState();
}

SessionState PCSession::EndSession(const SessionCallback& callback)
{
    // From any other state nothing changes, yet the callback still hears success.
    if (GetState() == SessionState::Started)
        SetSessionState(SessionState::Created);
    Report(callback, SessionOperation::End, true);
    return GetState();
}

SessionState PCSession::DeleteSession(const SessionCallback& callback)
{
    SetSessionState(SessionState::None);
    ResetPlayers();
    Report(callback, SessionOperation::Delete, true);
    return GetState();
}

SessionState PCSession::SetSessionPrivacy(std::int32_t, std::int32_t, std::int32_t, const SessionCallback&)
{
    return GetState();
}

SessionState PCSession::HostSession(const std::uint32_t user, const SessionCallback& callback)
{
    bool success = false;
    // StartServer comes last in the condition, so no server is started when a session is already
    // live.
    if (!IsInSession() && m_network && m_network->StartServer()) {
        // The inner delete and create get empty callbacks, so the caller's callback hears the
        // final Join report alone. Deleting first clears the player records of the previous
        // session.
        DeleteSession(SessionCallback());
        SessionSettings settings;
        settings.user = user;
        settings.gameType = 0;
        settings.maxPlayers = 4;
        settings.usesPresence = true;
        settings.isLocalOnly = false;
        success = CreateSession(settings, SessionCallback()) == SessionState::Created;
    }
    if (!success)
        SetSessionState(SessionState::ErrorCreationFailed);
    Report(callback, SessionOperation::Join, success);
    return GetState();
}

SessionState PCSession::FindSessions(const SessionCallback& callback)
{
    if (IsInSession()) {
        Report(callback, SessionOperation::Search, false);
        return GetState();
    }
    // Indexes from an earlier search no longer apply after this. The success reported below means
    // that the search was accepted, not that a game was found; it is reported without a network
    // too.
    m_foundGames.Clear();
    if (m_network)
        m_network->SearchForGames();
    Report(callback, SessionOperation::Search, true);
    return GetState();
}

SessionState PCSession::JoinSession(const std::uint32_t index, const SessionCallback& callback)
{
    if (IsInSession() || index >= m_foundGames.GetSize()) {
        Report(callback, SessionOperation::Join, false);
        return GetState();
    }
    // Success here means that the connection was requested. Connect returns nothing, so its
    // outcome is not part of this report.
    SetSessionState(SessionState::Created);
    if (m_network)
        m_network->Connect(m_foundGames[index].ToConnectText());
    Report(callback, SessionOperation::Join, true);
    return GetState();
}

bool PCSession::StartSessionSearch(std::uint32_t, const SessionCallback& callback)
{
    if (!m_network) {
        Report(callback, SessionOperation::Search, false);
        return false;
    }
    m_foundGames.Clear();
    // The flag is set before the search starts, so an answer delivered during SearchForGames would
    // already count for the query.
    m_quickmatchQuery = true;
    m_network->SearchForGames();
    Report(callback, SessionOperation::Search, true);
    return true;
}

// Hosting, joining or leaving ends a quick-match query.
void PCSession::EndQuickmatchQuery(const bool hosting)
{
    // The hosting flag lasts until a client starts or the network stops, and keeps a later query
    // from taking a game in the meantime.
    m_hosting = hosting;
    m_quickmatchQuery = false;
    m_quickmatchJoin.Clear();
}

void PCSession::OnHostStarted()
{
    EndQuickmatchQuery(true);
    SessionInterface::OnHostStarted();
}

void PCSession::OnClientStarted()
{
    EndQuickmatchQuery(false);
    SessionInterface::OnClientStarted();
}

void PCSession::OnNetworkStopped()
{
    EndQuickmatchQuery(false);
    SessionInterface::OnNetworkStopped();
}

bool PCSession::IsQuickmatchQueryOpen() const
{
    // A stored address closes the query, which is why the first offer wins and later ones are
    // dropped. Having no network counts as having no connection.
    return m_quickmatchQuery && m_quickmatchJoin.IsEmpty() && !m_hosting &&
           (!m_network || m_network->GetConnectionCount() == 0);
}

void PCSession::OfferQuickmatchGame(const String& address)
{
    if (IsQuickmatchQueryOpen() && !address.IsEmpty())
        m_quickmatchJoin = address;
}

void PCSession::JoinFoundGame(const String& address)
{
    // The application gets the address first; the direct connect is the fallback when there is no
    // application or it declines.
    GameApp* const application = GameApp::GetInstance();
    if (application && application->JoinSessionFromCommandLine(address))
        return;
    if (m_network)
        m_network->Connect(address);
}

bool PCSession::OnUserSignedIn(std::uint32_t, std::int32_t, const SessionCallback&)
{
    return true;
}

void PCSession::OnGameSearchResult(const NetworkSearchResult result)
{
    // A repeated answer stops here, so it neither updates the stored values nor offers the game
    // again until a new search empties the list.
    if (m_foundGames.GetSize() >= MaxFoundGames || IsFoundGameAddress(result))
        return;
    // A full game is listed as well, so JoinSession can still pick it by index, but it is not
    // offered to a quick match.
    m_foundGames.PushBack(result);
    // The first value is the game's occupied player places.
    if (result.values[0] < static_cast<std::uint32_t>(PlayerSlotCount))
        OfferQuickmatchGame(result.ToConnectText());
}

bool PCSession::IsFoundGameAddress(const NetworkSearchResult& result) const
{
    for (const NetworkSearchResult& found : m_foundGames) {
        // The port counts as well as the host: "HOSTA" and "hosta" on one port are the same game,
        // while the same host on another port is a second one.
        if (found.HasSameAddress(result))
            return true;
    }
    return false;
}

} // namespace Kestrum
