/*
 * Keeps deferred hazard damage in a vector read through a head index, so taking an entry moves
 * none of the others. ProcessOne copies out the oldest entry, empties the storage once the head
 * reaches its end, and hands the copy to the bound applier. The free functions at the end work on
 * whichever queue SetActive last stored.
 */
#include "game/level/HazardDamageQueue.h"

namespace Kestrum {

namespace {

HazardDamageQueue* g_activeHazardQueue = nullptr;

} // namespace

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
    while (GetPendingCount() > 0) {
        // Taken by copy, because the Clear below, or a callback that queues more damage, could
        // invalidate a reference into the vector.
        const HazardDamageEntry entry = m_entries[m_head++];
        if (m_head == m_entries.GetSize())
            Clear();
        if (m_staleCheck.IsBound() && m_staleCheck(entry))
            continue;
        if (m_applier.IsBound())
            m_applier(entry);
        return;
    }
}

bool HazardDamageQueue::ProcessNext()
{
    ProcessOne();
    return GetPendingCount() > 0;
}

void HazardDamageQueue::Clear()
{
    m_entries.Clear();
    m_head = 0;
}

HazardDamageQueue* HazardDamageQueue::GetActive()
{
    return g_activeHazardQueue;
}

void HazardDamageQueue::SetActive(HazardDamageQueue* const queue)
{
    g_activeHazardQueue = queue;
}

bool ProcessHazardDamageQueue()
{
    HazardDamageQueue* const queue = HazardDamageQueue::GetActive();
    return queue && queue->ProcessNext();
}

std::uint32_t GetHazardDamageQueueSize()
{
    const HazardDamageQueue* const queue = HazardDamageQueue::GetActive();
    return queue ? queue->GetPendingCount() : 0u;
}

void ClearHazardDamageQueue()
{
    if (HazardDamageQueue* const queue = HazardDamageQueue::GetActive())
        queue->Clear();
}

} // namespace Kestrum
