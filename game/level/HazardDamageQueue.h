#pragma once

#include "core/containers/Delegate.h"
#include "core/memory/MemoryBudgets.h"
#include "core/containers/Vector.h"
#include "engine/DeferredWorkQueue.h"

#include <cstdint>

namespace Kestrum {

// One hit that a hazard took, kept until the frame limiter's wait applies it. Handles are object
// handles; -1 is none.
struct HazardDamageEntry {
    std::int32_t hazardHandle = -1;
    std::int32_t sourceHandle = -1;
    std::int32_t secondHandle = -1;
    float amount = 0.0f;
};

// The hazards' first-in, first-out queue of deferred damage. The game registers it with the engine,
// whose frame limiter drains it on the main thread; the applier hands each entry to its target
// character.
//
// Main thread only.
class HazardDamageQueue : public DeferredWorkQueue {
public:
    using Applier = Delegate<void(const HazardDamageEntry& entry)>;

    void Queue(const HazardDamageEntry& entry);
    std::uint32_t GetPendingCount() const override;
    // Takes the oldest entry and applies it; nothing when the queue is empty.
    void ProcessOne() override;
    void Clear();

    void SetApplier(const Applier& applier) { m_applier = applier; }

private:
    Vector<HazardDamageEntry, MemoryBudgets::Game> m_entries;
    // Entries before this index were taken.
    std::uint32_t m_head = 0;
    Applier m_applier;
};

} // namespace Kestrum
