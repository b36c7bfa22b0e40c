#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"

#include <cstdint>

namespace Kestrum {

// A first-in, first-out queue of physics reports. The scene's reports are filled when the step's results
// are fetched and emptied by dispatch, both on the main thread, so it takes no lock.
template <typename Report>
class PhysXReportQueue {
public:
    void Push(const Report& report) { m_reports.PushBack(report); }

    // Takes the oldest report; false when the queue is empty.
    bool PopOldest(Report& report)
    {
        if (m_head == m_reports.GetSize())
            return false;
        report = m_reports[m_head++];
        if (m_head == m_reports.GetSize()) {
            m_reports.Clear();
            m_head = 0;
        }
        return true;
    }

    std::uint32_t GetCount() const { return m_reports.GetSize() - m_head; }

    void Clear()
    {
        m_reports.Clear();
        m_head = 0;
    }

private:
    Vector<Report, MemoryBudgets::Physics> m_reports;
    // Reports before this index were taken.
    std::uint32_t m_head = 0;
};

} // namespace Kestrum
