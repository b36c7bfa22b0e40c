#pragma once

#include "core/text/String.h"
#include "engine/PCSession.h"
#include "platform/steam/SteamClient.h"

#include <cstdint>

namespace Kestrum {

class NetworkManager;

// What the lobby's game server is started with; "online.ini" section "Steam" may change each.
struct SteamGameServerSettings {
    std::uint16_t authenticationPort = 8766;
    std::uint16_t queryPort = 27016;
    String version{"1.0.0.0"};
};

// The PC session with a platform lobby around the game's own connection: hosting starts a game server and a public
// lobby for four named after the host, with the game server's address published in it; join requests from friends'
// invitations become the game's own join once the user confirmed them; privacy changes set the lobby's type.
//
// The network manager calls OnHostStarted when it starts hosting, OnClientStarted when it starts as a
// client and OnNetworkStopped when it goes offline.
class SteamSession : public PCSession {
public:
    static constexpr const char* LobbyNameKey = "name";
    static constexpr const char* ProductName = "Gearfall";
    static constexpr const char* GameDescription = "PLACEHOLDER DESCRIPTION";
    static constexpr std::int32_t LobbyMemberCount = 4;
    static constexpr std::int32_t GameServerMode = 3;
    // The operation a privacy change reports.
    static constexpr std::int32_t PrivacyOperation = 6;

    SteamSession(NetworkManager* network, const SteamGameServerSettings& settings);
    ~SteamSession() override;

    // The PC session's, then the platform's callbacks.
    void Initialize() override;
    void Shutdown() override;
    // The PC session's tick, the network's mode change, the pending join, the game server's address and
    // the lobby type, then the game server's callbacks.
    void Tick() override;
    // Only without a lobby or as its owner: privacy 0 or 1 public, 2 friends only, 3 private; others change
    // nothing. The callback hears (6, true).
    SessionState SetSessionPrivacy(std::int32_t value1, std::int32_t value2, std::int32_t privacy,
                                   const SessionCallback& callback) override;

    // The PC session's query on the local network, and a request for the platform's lobby list: the newest joinable
    // lobby of another user that publishes its game server is offered to the query.
    bool StartSessionSearch(std::uint32_t user, const SessionCallback& callback) override;

    void OnHostStarted() override;
    void OnClientStarted() override;
    void OnNetworkStopped() override;

    // The game server address a lobby publishes, as "a.b.c.d|port".
    static String FormatGameServerAddress(std::uint32_t ip, std::uint16_t port);

    // The address a connect text names: the text after its first "=" (all of it without one). False unless
    // that is a host name or dotted address of letters, digits, "." and "-", optionally followed by "|" or ":"
    // and a port from 1 to 65535.
    static bool ExtractJoinAddress(const String& connect, String& address);

    Steam::SteamId GetLobbyId() const { return m_lobbyId; }
    Steam::LobbyType GetLobbyType() const { return m_lobbyType; }
    bool IsLobbyTypePending() const { return m_lobbyTypePending; }
    bool IsServerInfoPending() const { return m_serverInfoPending; }
    bool IsGameServerStarted() const { return m_gameServerStarted; }
    bool IsOverlayActive() const { return m_overlayActive; }
    const String& GetPendingJoin() const { return m_pendingJoin; }

private:
    void RegisterCallbacks();
    void UnregisterCallbacks();
    void UnregisterCallResults();
    void PublishGameServer();
    void OnLobbyCreated(const Steam::LobbyCreated& created, bool ioFailure);
    void OnLobbyEntered(const Steam::LobbyEnter& entered, bool ioFailure);
    void OnLobbyJoinRequested(const Steam::GameLobbyJoinRequested& request);
    void OnRichPresenceJoinRequested(const Steam::GameRichPresenceJoinRequested& request);
    void OnOverlayActivated(const Steam::GameOverlayActivated& overlay);
    void OnLobbyList(const Steam::LobbyMatchList& list, bool ioFailure);
    // The game application's join; while it has none, the network manager connects itself.
    void Join(const String& address);
    // An invitation's join: through the application's confirmation when it set one, else at once.
    void JoinInvitation(const String& address);

    NetworkManager* m_network;
    SteamGameServerSettings m_settings;
    Steam::CallbackHandle m_overlayCallback = 0;
    Steam::CallbackHandle m_richPresenceJoinCallback = 0;
    Steam::CallbackHandle m_lobbyJoinCallback = 0;
    Steam::CallbackHandle m_lobbyGameCreatedCallback = 0;
    Steam::CallbackHandle m_lobbyCreatedResult = 0;
    Steam::CallbackHandle m_lobbyEnteredResult = 0;
    Steam::CallbackHandle m_lobbyListResult = 0;
    bool m_gameServerStarted = false;
    bool m_serverInfoPending = false;
    Steam::SteamId m_lobbyId = 0;
    bool m_lobbyTypePending = false;
    Steam::LobbyType m_lobbyType = Steam::LobbyType::Public;
    String m_pendingJoin;
    bool m_overlayActive = false;
};

} // namespace Kestrum
