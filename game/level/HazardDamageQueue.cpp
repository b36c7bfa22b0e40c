#include "game/level/HazardDamageQueue.h"

namespace Kestrum {

void HazardDamageQueue::Queue(const HazardDamageEntry& entry)
{
    m_entries.PushBack(entry);
}

std::uint32_t HazardDamageQueue::GetPendingCount() const
{
    return m_entries.GetSize() - m_head;
}

void HazardDamageQueue::ProcessOne()
{
    if (GetPendingCount() == 0)
        return;
    const HazardDamageEntry entry = m_entries[m_head++];
    if (m_head == m_entries.GetSize())
        Clear();
    if (m_applier.IsBound())
        m_applier(entry);
}

void HazardDamageQueue::Clear()
{
    m_entries.Clear();
    m_head = 0;
}

} // namespace Kestrum
