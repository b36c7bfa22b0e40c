#pragma once

#include <cstdint>

namespace Kestrum {

// The network game information: the shared network object through which machines exchange the build
// version, the level and kicks. The engine creates it, initialises it once the network manager exists,
// ticks it every frame and shuts it down before the network manager goes.
//
// Main thread only.
class GameInfo {
public:
    static constexpr const char* KickedEventName = "Online.Kicked";
    // The network id of its network object on every machine.
    static constexpr std::uint64_t NetworkId = 0;

    // Registers "Online.Kicked" when the named-event manager exists.
    GameInfo();
    ~GameInfo();

    GameInfo(const GameInfo&) = delete;
    GameInfo& operator=(const GameInfo&) = delete;

    // Creates its network object (network id 0).
    void Initialize();
    // Frees the network object.
    void Shutdown();
    bool HasNetworkObject() const { return m_hasNetworkObject; }

    // Triggers "Online.Kicked" when a kick is pending, and clears it.
    void Tick();

    // A host's kick, taken at the next tick.
    void SetKickPending() { m_kickPending = true; }
    bool IsKickPending() const { return m_kickPending; }

private:
    std::int32_t m_kickedEvent = -1;
    bool m_kickPending = false;
    bool m_hasNetworkObject = false;
};

} // namespace Kestrum
