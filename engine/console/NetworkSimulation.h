#pragma once

#include <cstdint>

namespace Kestrum {

// What the console's network commands set on the network manager, which lives in a layer above the engine
// and installs an implementation of this (Console::SetNetworkSimulation).
class NetworkSimulation {
public:
    virtual ~NetworkSimulation() = default;
    // The share of outgoing packets dropped, in [0, 1].
    virtual void SetSimulatedPacketLoss(float loss) = 0;
    // Each outgoing packet is held back a time chosen in [minimum, maximum] milliseconds.
    virtual void SetSimulatedLatencyRange(std::uint16_t minimum, std::uint16_t maximum) = 0;
};

} // namespace Kestrum
