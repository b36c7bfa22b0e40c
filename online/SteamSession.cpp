/*
 * Keeps a Steam lobby and game server in step with the game's own connection and turns Steam's
 * join requests into joins. The network's start and stop calls open and close both, while Steam
 * answers later through callbacks and call results. Handlers that can't finish at once leave a
 * flag or an address behind, and Tick completes the work once the lobby, the server's public
 * address or the game is ready. The lobby id is the state they share, with 0 for no lobby. The
 * registered lambdas hold this, so they must be withdrawn before the session goes away.
 */
#include "online/SteamSession.h"

#include "engine/GameApp.h"
#include "online/NetworkManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Tests plain ASCII ranges, so the result doesn't depend on the locale. The separators "|" and ":"
// are not in the set, which is what stops the host scan in ExtractJoinAddress.
bool IsHostNameCharacter(const char character)
{
    return (character >= 'a' && character <= 'z') || (character >= 'A' && character <= 'Z') ||
           (character >= '0' && character <= '9') || character == '.' || character == '-';
}

} // namespace

SteamSession::SteamSession(NetworkManager* const network, const SteamGameServerSettings& settings)
    : PCSession(network)
    , m_network(network)
    , m_settings(settings)
{
}

SteamSession::~SteamSession()
{
    if (m_gameServerStarted)
        OnNetworkStopped();
    UnregisterCallResults();
    UnregisterCallbacks();
}

void SteamSession::Initialize()
{
    PCSession::Initialize();
    RegisterCallbacks();
}

void SteamSession::Shutdown()
{
    // A client that entered someone's lobby has no game server of its own, so a valid lobby id
    // alone is also a reason to run the stop path and leave it.
    if (m_gameServerStarted || Steam::IsValidSteamId(m_lobbyId))
        OnNetworkStopped();
    UnregisterCallResults();
    UnregisterCallbacks();
    PCSession::Shutdown();
}

void SteamSession::RegisterCallbacks()
{
    // One handle stands for the four, which are registered and withdrawn together.
    // UnregisterCallbacks sets it back to 0, so a later Initialize can register again.
    if (m_overlayCallback != 0)
        return;
    m_overlayCallback = Steam::RegisterCallback<Steam::GameOverlayActivated>(
        [this](const Steam::GameOverlayActivated& overlay) { OnOverlayActivated(overlay); });
    m_richPresenceJoinCallback = Steam::RegisterCallback<Steam::GameRichPresenceJoinRequested>(
        [this](const Steam::GameRichPresenceJoinRequested& request) { OnRichPresenceJoinRequested(request); });
    m_lobbyJoinCallback = Steam::RegisterCallback<Steam::GameLobbyJoinRequested>(
        [this](const Steam::GameLobbyJoinRequested& request) { OnLobbyJoinRequested(request); });
    m_lobbyGameCreatedCallback =
        Steam::RegisterCallback<Steam::LobbyGameCreated>([](const Steam::LobbyGameCreated&) {});
}

void SteamSession::UnregisterCallbacks()
{
    for (Steam::CallbackHandle* const handle :
         {&m_overlayCallback, &m_richPresenceJoinCallback, &m_lobbyJoinCallback, &m_lobbyGameCreatedCallback}) {
        Steam::UnregisterCallback(*handle);
        *handle = 0;
    }
}

// Withdraws answers still on their way, so a late one can't set a lobby id on a stopped session or
// call into a destroyed one. The handlers set their own handle to 0 on arrival, so a handle other
// than 0 means a request is outstanding.
void SteamSession::UnregisterCallResults()
{
    Steam::UnregisterCallResult(m_lobbyCreatedResult);
    Steam::UnregisterCallResult(m_lobbyEnteredResult);
    Steam::UnregisterCallResult(m_lobbyListResult);
    m_lobbyCreatedResult = 0;
    m_lobbyEnteredResult = 0;
    m_lobbyListResult = 0;
}

bool SteamSession::StartSessionSearch(const std::uint32_t user, const SessionCallback& callback)
{
    // The PC search gets an empty callback because the caller must hear one result for both
    // searches together; Report gives it below. Either search getting under way counts as success.
    const bool sent = PCSession::StartSessionSearch(user, SessionCallback());
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    const bool listed = matchmaking != nullptr;
    if (listed) {
        // A repeated search replaces the outstanding list request, so only the newest answer
        // reaches OnLobbyList.
        Steam::UnregisterCallResult(m_lobbyListResult);
        m_lobbyListResult = Steam::RegisterCallResult<Steam::LobbyMatchList>(
            matchmaking->RequestLobbyList(),
            [this](const Steam::LobbyMatchList& list, const bool ioFailure) { OnLobbyList(list, ioFailure); });
    }
    Report(callback, SessionOperation::Search, sent || listed);
    return sent || listed;
}

// Lobbies of this user (its own, or one it entered) are skipped, and so are lobbies without a game server.
void SteamSession::OnLobbyList(const Steam::LobbyMatchList& list, const bool ioFailure)
{
    m_lobbyListResult = 0;
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    Steam::User* const user = Steam::SteamUser();
    // The answer may come after the quick match query has closed, and then there is nothing left
    // to offer a lobby to.
    if (ioFailure || !matchmaking || !IsQuickmatchQueryOpen())
        return;
    const Steam::SteamId self = user ? user->GetSteamID() : 0;
    for (std::uint32_t index = 0; index < list.count; ++index) {
        const Steam::SteamId lobby = matchmaking->GetLobbyByIndex(static_cast<std::int32_t>(index));
        if (!Steam::IsValidSteamId(lobby) || lobby == m_lobbyId || matchmaking->GetLobbyOwner(lobby) == self)
            continue;
        std::uint32_t ip = 0;
        std::uint16_t port = 0;
        Steam::SteamId server = 0;
        // A lobby may exist before its host has published a server, as PublishGameServer waits for
        // a public address. Such a lobby gives nothing to connect to, so the search moves on to
        // the next.
        if (!matchmaking->GetLobbyGameServer(lobby, ip, port, server) || ip == 0 || port == 0)
            continue;
        std::fprintf(stderr, "Kestrum: quick match found the lobby \"%s\"\n",
                     matchmaking->GetLobbyData(lobby, LobbyNameKey).c_str());
        OfferQuickmatchGame(FormatGameServerAddress(ip, port));
        // The first usable lobby in Steam's order ends the search; later ones are not offered.
        return;
    }
}

// The address is a number with its first part in the highest byte: 0x01020304 puts 1, 2, 3 and 4
// between the dots. The "|" before the port is one of the separators ExtractJoinAddress accepts.
String SteamSession::FormatGameServerAddress(const std::uint32_t ip, const std::uint16_t port)
{
    String address;
    address.Printf("%u.%u.%u.%u|%u", (ip >> 24) & 0xFFu, (ip >> 16) & 0xFFu, (ip >> 8) & 0xFFu, ip & 0xFFu,
                   static_cast<unsigned>(port));
    return address;
}

void SteamSession::Tick()
{
    PCSession::Tick();
    if (!m_pendingJoin.IsEmpty() && IsReadyForJoinRequests()) {
        // JoinInvitation takes a reference, so it gets a copy that clearing the member can't
        // empty. Clearing comes first so that an address stored during the join is kept for a
        // later tick.
        const String address = m_pendingJoin;
        m_pendingJoin.Clear();
        JoinInvitation(address);
    }
    if (m_serverInfoPending && Steam::IsValidSteamId(m_lobbyId))
        PublishGameServer();
    // A type chosen while the lobby was still being created waits here until OnLobbyCreated has
    // stored the id.
    if (m_lobbyTypePending && Steam::IsValidSteamId(m_lobbyId)) {
        if (Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking())
            matchmaking->SetLobbyType(m_lobbyId, m_lobbyType);
        m_lobbyTypePending = false;
    }
    Steam::GameServerRunCallbacks();
}

// Retried every frame until the game server has a public address.
void SteamSession::PublishGameServer()
{
    Steam::GameServer* const server = Steam::SteamGameServer();
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    // Returning with the flag still set is what makes Tick try again. The public address is 0
    // until Steam has told the server its own.
    if (!server || !matchmaking || server->GetPublicIP() == 0)
        return;
    const std::uint16_t port = m_network ? m_network->GetListeningPort() : 0;
    matchmaking->SetLobbyGameServer(m_lobbyId, server->GetPublicIP(), port, server->GetSteamID());
    m_serverInfoPending = false;
}

SessionState SteamSession::SetSessionPrivacy(std::int32_t, std::int32_t, const std::int32_t privacy,
                                             const SessionCallback& callback)
{
    Steam::User* const user = Steam::SteamUser();
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    // Without a lobby the choice is still accepted: it is stored for the lobby that OnHostStarted
    // creates next. In a lobby only the owner's choice is stored. Steam isn't told here but from
    // Tick or by CreateLobby.
    const bool owner = !Steam::IsValidSteamId(m_lobbyId) ||
                       (user && matchmaking && matchmaking->GetLobbyOwner(m_lobbyId) == user->GetSteamID());
    if (owner) {
        m_lobbyTypePending = true;
        switch (privacy) {
        case 0:
        case 1:
            m_lobbyType = Steam::LobbyType::Public;
            break;
        case 2:
            m_lobbyType = Steam::LobbyType::FriendsOnly;
            break;
        case 3:
            m_lobbyType = Steam::LobbyType::Private;
            break;
        default:
            m_lobbyTypePending = false;
            break;
        }
    }
    if (callback.IsBound())
        callback(static_cast<SessionOperation>(PrivacyOperation), true);
    return GetState();
}

void SteamSession::OnHostStarted()
{
    ResetPlayers();
    PCSession::OnHostStarted();
    // The game server reports the port the network manager already listens on, so hosting must
    // have begun before this call. When the server can't start, no lobby is made either, and the
    // game's own hosting isn't undone here.
    const std::uint16_t port = m_network ? m_network->GetListeningPort() : 0;
    if (!Steam::GameServerInit(0, m_settings.authenticationPort, port, m_settings.queryPort, GameServerMode,
                               m_settings.version.CStr()))
        return;
    m_gameServerStarted = true;
    if (Steam::GameServer* const server = Steam::SteamGameServer()) {
        server->SetProduct(ProductName);
        server->SetModDir(ProductName);
        server->SetGameDescription(GameDescription);
        server->LogOnAnonymous();
        server->EnableHeartbeats(true);
    }
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    if (!matchmaking)
        return;
    // A privacy chosen before hosting is used up here; clearing the flag keeps Tick from sending
    // the same type again. Without such a choice the lobby is public, whatever type an earlier one
    // had.
    const Steam::LobbyType type = m_lobbyTypePending ? m_lobbyType : Steam::LobbyType::Public;
    m_lobbyTypePending = false;
    Steam::UnregisterCallResult(m_lobbyCreatedResult);
    m_lobbyCreatedResult = Steam::RegisterCallResult<Steam::LobbyCreated>(
        matchmaking->CreateLobby(type, LobbyMemberCount),
        [this](const Steam::LobbyCreated& created, const bool ioFailure) { OnLobbyCreated(created, ioFailure); });
}

void SteamSession::OnClientStarted()
{
    ResetPlayers();
    PCSession::OnClientStarted();
}

void SteamSession::OnNetworkStopped()
{
    PCSession::OnNetworkStopped();
    // Call results go before the lobby is left, so that a creation or entry still outstanding
    // can't bring back a lobby id after the stop.
    UnregisterCallResults();
    if (Steam::IsValidSteamId(m_lobbyId)) {
        if (Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking())
            matchmaking->LeaveLobby(m_lobbyId);
        m_lobbyId = 0;
    }
    m_serverInfoPending = false;
    m_lobbyTypePending = false;
    if (m_gameServerStarted) {
        Steam::GameServerShutdown();
        m_gameServerStarted = false;
    }
}

void SteamSession::OnLobbyCreated(const Steam::LobbyCreated& created, bool)
{
    m_lobbyCreatedResult = 0;
    // Without a lobby the id stays unset and no server address is marked for publishing; the game
    // server keeps running.
    if (created.result != Steam::ResultOK)
        return;
    m_lobbyId = created.lobby;
    Steam::Friends* const friends = Steam::SteamFriends();
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    if (friends && matchmaking) {
        String name;
        name.Printf("%s's lobby", friends->GetPersonaName().c_str());
        matchmaking->SetLobbyData(m_lobbyId, LobbyNameKey, name.CStr());
        std::fprintf(stderr, "Kestrum: lobby \"%s\" open\n", name.CStr());
    }
    // The address is left to Tick because the game server may not know its public address yet.
    m_serverInfoPending = true;
}

void SteamSession::OnLobbyEntered(const Steam::LobbyEnter& entered, bool)
{
    m_lobbyEnteredResult = 0;
    m_lobbyId = entered.lobby;
    // A waiting type was meant for a lobby of this user's own and must not be applied to the one
    // just entered.
    m_lobbyTypePending = false;
    if (Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking(); matchmaking && entered.response == 1)
        std::fprintf(stderr, "Kestrum: in the lobby \"%s\"\n",
                     matchmaking->GetLobbyData(m_lobbyId, LobbyNameKey).c_str());
}

void SteamSession::OnLobbyJoinRequested(const Steam::GameLobbyJoinRequested& request)
{
    Steam::Matchmaking* const matchmaking = Steam::SteamMatchmaking();
    if (!matchmaking)
        return;
    SetAcceptedInviter(request.friendId);
    // The old lobby is left and its id cleared at once, so between here and OnLobbyEntered the
    // session counts as having no lobby.
    if (Steam::IsValidSteamId(m_lobbyId)) {
        matchmaking->LeaveLobby(m_lobbyId);
        m_lobbyId = 0;
    }
    // A second request drops the first one's result, so the lobby entered last decides the id.
    Steam::UnregisterCallResult(m_lobbyEnteredResult);
    m_lobbyEnteredResult = Steam::RegisterCallResult<Steam::LobbyEnter>(
        matchmaking->JoinLobby(request.lobby),
        [this](const Steam::LobbyEnter& entered, const bool ioFailure) { OnLobbyEntered(entered, ioFailure); });
}

void SteamSession::OnRichPresenceJoinRequested(const Steam::GameRichPresenceJoinRequested& request)
{
    String address;
    // The text comes from outside the game, so it is checked before the inviter is recorded or
    // anything is joined.
    if (!ExtractJoinAddress(String(request.connect.c_str()), address)) {
        std::fprintf(stderr, "Kestrum: a join request that names no address was ignored\n");
        return;
    }
    SetAcceptedInviter(request.friendId);
    // While the game isn't ready the address waits for Tick. There is room for one: a later
    // request replaces it.
    if (IsReadyForJoinRequests())
        JoinInvitation(address);
    else
        m_pendingJoin = address;
}

void SteamSession::JoinInvitation(const String& address)
{
    // With a confirmer set, the address is only handed over and no join starts here; otherwise the
    // join starts without asking.
    if (const InvitationConfirmer confirmer = GetInvitationConfirmer())
        confirmer(address);
    else
        Join(address);
}

void SteamSession::OnOverlayActivated(const Steam::GameOverlayActivated& overlay)
{
    m_overlayActive = overlay.active != 0;
}

void SteamSession::Join(const String& address)
{
    GameApp* const application = GameApp::GetInstance();
    // The application has the first say; when it is absent or returns false, the network manager
    // connects directly.
    if (application && application->JoinSessionFromCommandLine(address))
        return;
    if (m_network)
        m_network->Connect(address);
}

// For "-Join=myhost|2000" the "=" is at 5, the text becomes "myhost|2000", the host scan stops at
// 6 and "2000" must parse as a port. "myhost" alone passes without a port, while "|2000" fails for
// its empty host and "my host" for the space where a separator belongs. The output is written only
// on success and keeps its port.
bool SteamSession::ExtractJoinAddress(const String& connect, String& address)
{
    const std::uint32_t equals = connect.Find(static_cast<UniChar>('='));
    const String text = equals == String::NotFound ? connect : connect.Substring(equals + 1);
    std::uint32_t hostEnd = 0;
    while (hostEnd < text.GetSize() && IsHostNameCharacter(text[hostEnd]))
        ++hostEnd;
    if (hostEnd == 0)
        return false;
    if (hostEnd < text.GetSize()) {
        const char delimiter = text[hostEnd];
        std::uint16_t port = 0;
        if ((delimiter != '|' && delimiter != ':') || !NetworkManager::ParsePort(text.Substring(hostEnd + 1), port))
            return false;
    }
    address = text;
    return true;
}

} // namespace Kestrum
