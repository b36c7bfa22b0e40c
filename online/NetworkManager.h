#pragma once

namespace Kestrum {

// The game's network peer and remote calls. The engine creates the one manager in the second half of its
// start-up and keeps it in the process-wide pointer, which the constructor sets and the destructor
// clears.
//
// There is no transport yet: Initialize starts a peer that connects to nothing and registers no remote
// call. Main thread only.
class NetworkManager {
public:
    NetworkManager();
    // Disconnects, then clears the process-wide pointer.
    ~NetworkManager();

    NetworkManager(const NetworkManager&) = delete;
    NetworkManager& operator=(const NetworkManager&) = delete;

    static NetworkManager* GetInstance();

    // Creates the network peer and registers every remote call.
    bool Initialize();
    // Leaves the current network mode: closes the connections and shuts the peer down. Nothing when
    // there is no peer.
    void Disconnect();

    bool HasPeer() const { return m_hasPeer; }

private:
    bool m_hasPeer = false;
};

} // namespace Kestrum
