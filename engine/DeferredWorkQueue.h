#pragma once

#include <cstdint>

namespace Kestrum {

// A first-in, first-out queue of work that other layers fill and the engine's frame limiter drains on
// the main thread while it waits out the frame period.
class DeferredWorkQueue {
public:
    virtual ~DeferredWorkQueue() = default;

    virtual std::uint32_t GetPendingCount() const = 0;
    // Handles the oldest entry; nothing when the queue is empty.
    virtual void ProcessOne() = 0;
};

// The queues the frame limiter drains, in the order it drains them.
enum class DeferredQueueSlot : std::uint32_t {
    PhysicsContactReports = 0,
    PhysicsTriggerReports = 1,
    HazardDamage = 2,
    Count = 3,
};

} // namespace Kestrum
