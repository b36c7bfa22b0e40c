#pragma once

#include <cstdint>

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

    // Simulated conditions for outgoing packets (the console's "setpacketloss" and "setlatencyrange"),
    // kept for the transport.
    void SetSimulatedPacketLoss(float loss) { m_simulatedPacketLoss = loss; }
    float GetSimulatedPacketLoss() const { return m_simulatedPacketLoss; }
    void SetSimulatedLatencyRange(std::uint16_t minimum, std::uint16_t maximum)
    {
        m_simulatedLatencyMinimum = minimum;
        m_simulatedLatencyMaximum = maximum;
    }
    std::uint16_t GetSimulatedLatencyMinimum() const { return m_simulatedLatencyMinimum; }
    std::uint16_t GetSimulatedLatencyMaximum() const { return m_simulatedLatencyMaximum; }

private:
    bool m_hasPeer = false;
    float m_simulatedPacketLoss = 0.0f;
    std::uint16_t m_simulatedLatencyMinimum = 0;
    std::uint16_t m_simulatedLatencyMaximum = 0;
};

} // namespace Kestrum
