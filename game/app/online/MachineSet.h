#pragma once

#include "core/containers/Vector.h"
#include "platform/net/NetTypes.h"

namespace Kestrum {

// Machines that answered something, each once: the machines whose leaderboard flush is done, or those that
// confirmed a host-migration target or level. Only the current connections decide whether all answered, so a
// machine that left (or never was connected) neither blocks nor completes the wait.
class MachineSet {
public:
    using Machines = Vector<Net::NetworkGuid, MemoryBudgets::Network>;

    void Clear() { m_machines.Clear(); }
    // False when the machine was there already.
    bool Add(const Net::NetworkGuid guid)
    {
        if (Contains(guid))
            return false;
        m_machines.PushBack(guid);
        return true;
    }
    void Remove(const Net::NetworkGuid guid)
    {
        const auto found = m_machines.Find(guid);
        if (found != m_machines.End())
            m_machines.Erase(found);
    }
    bool Contains(const Net::NetworkGuid guid) const { return m_machines.Find(guid) != m_machines.End(); }
    // Every connection is in the set; true without connections.
    bool ContainsAll(const Machines& connections) const
    {
        for (const Net::NetworkGuid guid : connections)
            if (!Contains(guid))
                return false;
        return true;
    }
    std::uint32_t GetSize() const { return m_machines.GetSize(); }
    const Machines& GetMachines() const { return m_machines; }

private:
    Machines m_machines;
};

} // namespace Kestrum
