#pragma once

#include "core/containers/Vector.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

// One captured voice packet.
struct VoicePacket {
    static constexpr std::uint32_t Size = 528;
    std::uint8_t bytes[Size] = {};
};

// A bounded ring of voice packets: pushing onto a full ring drops the oldest.
class VoicePacketRing {
public:
    // Room for capacity packets, holding count copies of packet (none without one).
    explicit VoicePacketRing(std::uint32_t capacity, std::uint32_t count = 0, const VoicePacket* packet = nullptr);

    void Push(const VoicePacket& packet);
    // The oldest packet; false when empty.
    bool Pop(VoicePacket& packet);
    std::uint32_t GetCount() const { return m_count; }
    std::uint32_t GetCapacity() const { return m_packets.GetSize(); }

private:
    Vector<VoicePacket, MemoryBudgets::TBDContainer> m_packets;
    std::uint32_t m_first = 0;
    std::uint32_t m_count = 0;
};

// The voice-chat plugin of the network manager. On PC voice chat is inert: the plugin is never started, so it
// captures, sends and plays nothing, its per-player hooks do nothing and every voice level is 0.
class VOIP {
public:
    VOIP() = default;
    ~VOIP() { Stop(); }

    VOIP(const VOIP&) = delete;
    VOIP& operator=(const VOIP&) = delete;

    // The plugin never starts: false.
    bool Start(Net::NetworkGuid connectedSystem);
    void Stop();
    bool IsStarted() const { return m_initialized; }
    void Update() {}
    // Every packet goes on to whoever handles it next.
    bool PassesOn(std::uint8_t) const { return true; }
    // A machine left: its session players' voice hooks, which do nothing.
    void OnClosedConnection(Net::NetworkGuid) {}
    float GetVoiceLevel(std::uint32_t sessionPlayer) const;

private:
    Net::NetworkGuid m_voiceTarget;
    bool m_initialized = false;
};

} // namespace Kestrum
