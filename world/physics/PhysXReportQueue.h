#pragma once

#include "core/memory/MemoryBudgets.h"
#include "core/threads/Mutex.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

// A first-in, first-out queue of physics reports: filled from the simulation's threads, emptied on the
// main thread. Every operation takes the queue's lock.
template <typename Report>
class PhysXReportQueue {
public:
    void Push(const Report& report)
    {
        Lock lock(m_mutex);
        m_reports.PushBack(report);
    }

    // Takes the oldest report; false when the queue is empty.
    bool PopOldest(Report& report)
    {
        Lock lock(m_mutex);
        if (m_head == m_reports.GetSize())
            return false;
        report = m_reports[m_head++];
        if (m_head == m_reports.GetSize()) {
            m_reports.Clear();
            m_head = 0;
        }
        return true;
    }

    std::uint32_t GetCount() const
    {
        Lock lock(m_mutex);
        return m_reports.GetSize() - m_head;
    }

    void Clear()
    {
        Lock lock(m_mutex);
        m_reports.Clear();
        m_head = 0;
    }

private:
    Vector<Report, MemoryBudgets::Physics> m_reports;
    // Reports before this index were taken.
    std::uint32_t m_head = 0;
    mutable Mutex m_mutex;
};

} // namespace Kestrum
