/*
 * Stores voice packets in a fixed ring and supplies the inert voice plugin: Start returns a flag
 * that nothing here sets to true.
 */
#include "online/VOIP.h"

namespace Kestrum {

VoicePacketRing::VoicePacketRing(const std::uint32_t capacity, const std::uint32_t count, const VoicePacket* const packet)
{
    // At least one slot, since Push and Pop take indices modulo the capacity.
    m_packets.Resize(capacity > 0 ? capacity : 1);
    if (packet == nullptr)
        return;
    for (std::uint32_t i = 0; i < count; ++i)
        Push(*packet);
}

void VoicePacketRing::Push(const VoicePacket& packet)
{
    const std::uint32_t capacity = GetCapacity();
    // With 3 of 3 slots used and the oldest at 0, the oldest moves to 1 and the new packet lands
    // in slot (1 + 2) % 3 = 0.
    if (m_count == capacity) {
        m_first = (m_first + 1) % capacity;
        --m_count;
    }
    m_packets[(m_first + m_count) % capacity] = packet;
    ++m_count;
}

bool VoicePacketRing::Pop(VoicePacket& packet)
{
    if (m_count == 0)
        return false;
    packet = m_packets[m_first];
    m_first = (m_first + 1) % GetCapacity();
    --m_count;
    return true;
}

bool VOIP::Start(Net::NetworkGuid)
{
    return m_initialized;
}

void VOIP::Stop()
{
    if (!m_initialized)
        return;
    m_initialized = false;
    m_voiceTarget = Net::UnassignedNetworkGuid;
}

float VOIP::GetVoiceLevel(std::uint32_t) const
{
    return 0.0f;
}

} // namespace Kestrum
