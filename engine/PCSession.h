#pragma once

#include "core/containers/Vector.h"
#include "engine/PCSessionNetwork.h"
#include "engine/SessionInterface.h"

#include <cstdint>

namespace Kestrum {

// The PC's session: every local user counts as signed in online; sessions are offline or on the local
// network, through the network manager's PCSessionNetwork (none: hosting fails, searches find nothing).
//
// The found games hold at most MaxFoundGames answers, one per address; later answers from a known
// address are dropped.
class PCSession : public SessionInterface {
public:
    static constexpr std::uint32_t MaxFoundGames = 64;
    static constexpr const char* LoginConnectionLostEventName = "LoginConnectionLost";

    explicit PCSession(PCSessionNetwork* network = nullptr);
    ~PCSession() override;

    // Subscribes to the network's search answers and registers "LoginConnectionLost".
    void Initialize() override;
    // Undoes Initialize.
    void Shutdown() override;
    // Marks the four local users signed in online, then runs the base tick.
    void Tick() override;

    // Created when not in a live session or when the settings are local-only; else ErrorCreationFailed.
    SessionState CreateSession(const SessionSettings& settings, const SessionCallback& callback) override;
    SessionState CreateOfflineSession(const SessionSettings& settings, const SessionCallback& callback) override;
    // Created when the network starts hosting, else ErrorCreationFailed.
    SessionState CreateHostedSession(const SessionSettings& settings, const SessionCallback& callback) override;
    SessionState StartSession(const SessionCallback& callback) override;
    // Back to Created from Started.
    SessionState EndSession(const SessionCallback& callback) override;
    // None, with the player records cleared.
    SessionState DeleteSession(const SessionCallback& callback) override;
    // The privacy is ignored and no callback is called.
    SessionState SetSessionPrivacy(std::int32_t value1, std::int32_t value2, std::int32_t privacy,
                                   const SessionCallback& callback) override;
    // Starts hosting and creates a fresh session for the user; reports as a join.
    SessionState HostSession(std::uint32_t user, const SessionCallback& callback) override;
    // Empties the found games and starts a search; refused while in a session.
    SessionState FindSessions(const SessionCallback& callback) override;
    // Connects to the found game at the index; refused while in a session or for an index past the
    // found games (nothing changes then).
    SessionState JoinSession(std::uint32_t index, const SessionCallback& callback) override;
    void JoinMigratedSession(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override {}
    // A quick-match query on the local network: the found games are emptied and the network pings the search address;
    // the callback hears (8, true). The first answer with a free place that arrives while this machine neither hosts
    // nor is connected is joined at the next tick. False (nothing sent) without a network.
    bool StartSessionSearch(std::uint32_t user, const SessionCallback& callback) override;
    // True; no callback.
    bool OnUserSignedIn(std::uint32_t user, std::int32_t value, const SessionCallback& callback) override;
    std::int32_t GetLoginConnectionLostEvent() const override { return m_loginConnectionLostEvent; }

    // Hosting, joining and going offline each end a quick-match query.
    void OnHostStarted() override;
    void OnClientStarted() override;
    void OnNetworkStopped() override;

    // Takes one search answer into the found games (capped, one per address); a quick-match query offers it.
    void OnGameSearchResult(NetworkSearchResult result);
    std::uint32_t GetFoundGameCount() const { return m_foundGames.GetSize(); }
    const NetworkSearchResult& GetFoundGame(std::uint32_t index) const { return m_foundGames[index]; }

    // A quick-match query is waiting for a game to join: one went out, none was taken, and this machine neither hosts
    // nor is connected.
    bool IsQuickmatchQueryOpen() const;
    // The address ("host|port") of the game the next tick joins; empty when none.
    const String& GetQuickmatchJoin() const { return m_quickmatchJoin; }

protected:
    // An open quick-match query takes the first game offered to it, which the next tick joins.
    void OfferQuickmatchGame(const String& address);
    // The game's own join of an address: the application's, else the network's connect.
    virtual void JoinFoundGame(const String& address);

private:
    bool IsFoundGameAddress(const NetworkSearchResult& result) const;
    void EndQuickmatchQuery(bool hosting);

    PCSessionNetwork* m_network;
    Vector<NetworkSearchResult, MemoryBudgets::Network> m_foundGames;
    std::int32_t m_loginConnectionLostEvent = -1;
    std::int32_t m_gameSearchResultEvent = -1;
    bool m_quickmatchQuery = false;
    bool m_hosting = false;
    String m_quickmatchJoin;
};

} // namespace Kestrum
