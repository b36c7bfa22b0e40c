#pragma once

#include "core/containers/Delegate.h"
#include "core/memory/MemoryBudgets.h"
#include "core/containers/Vector.h"
#include "engine/DeferredWorkQueue.h"
#include "game/characters/DamageInfo.h"

#include <cstdint>

namespace Kestrum {

// One hit that a hazard took, kept until the frame limiter's wait applies it. Handles are object handle
// values; -1 is none. The damage's pointers are not to be followed once queued: the source character and
// object are found again from their handles.
struct HazardDamageEntry {
    std::int32_t hazardHandle = -1;
    // The object of the character that dealt the damage.
    std::int32_t sourceHandle = -1;
    // The damage's own source object (a projectile, a hazard, the hazard itself).
    std::int32_t secondHandle = -1;
    DamageInfo damage;
};

// The hazards' first-in, first-out queue of deferred damage. The game registers it with the engine,
// whose frame limiter drains it on the main thread (pending / 3 + 1 entries a wait); the applier hands
// each entry to its hazard. Entries the stale check refuses are dropped without using up a turn.
//
// Main thread only.
class HazardDamageQueue : public DeferredWorkQueue {
public:
    using Applier = Delegate<void(const HazardDamageEntry& entry)>;
    using StaleCheck = Delegate<bool(const HazardDamageEntry& entry)>;

    void Queue(const HazardDamageEntry& entry);
    std::uint32_t GetPendingCount() const override;
    // Drops stale entries from the front, then takes the oldest entry and applies it; nothing when the
    // queue is empty.
    void ProcessOne() override;
    // ProcessOne; true while entries remain.
    bool ProcessNext();
    void Clear();

    // The applier and, when given, the check that finds entries to drop unapplied.
    void SetApplier(const Applier& applier, const StaleCheck& staleCheck = StaleCheck())
    {
        m_applier = applier;
        m_staleCheck = staleCheck;
    }

    // The application's queue, which hazards fill; null outside the application's lifetime.
    static HazardDamageQueue* GetActive();
    static void SetActive(HazardDamageQueue* queue);

private:
    Vector<HazardDamageEntry, MemoryBudgets::Game> m_entries;
    // Entries before this index were taken.
    std::uint32_t m_head = 0;
    Applier m_applier;
    StaleCheck m_staleCheck;
};

// The active queue's operations; without one, nothing (false, 0).
bool ProcessHazardDamageQueue();
std::uint32_t GetHazardDamageQueueSize();
void ClearHazardDamageQueue();

} // namespace Kestrum
