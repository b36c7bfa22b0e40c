#pragma once

#include "core/containers/Delegate.h"
#include "core/memory/MemoryBudgets.h"
#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

// The process-wide animation runtime manager. The engine creates it at the end of the first half of its
// start-up and destroys it first in the matching half of shutdown; the frame limiter ticks it repeatedly
// while it waits, which runs the work queued for the main thread.
//
// There are no animation networks yet: creating it registers no types, and the only main-thread work is
// what QueueMainThreadWork hands it. Main thread only.
class AnimationRuntime {
public:
    using MainThreadWork = Delegate<void()>;

    // Makes the manager (budget "Animation"); false when one exists already.
    static bool Create();
    // Runs the work still queued, then deletes the manager. Nothing when none exists.
    static void Destroy();
    static AnimationRuntime* GetInstance();
    // Runs the queued main-thread work; nothing when no manager exists.
    static void Tick();

    AnimationRuntime() = default;
    AnimationRuntime(const AnimationRuntime&) = delete;
    AnimationRuntime& operator=(const AnimationRuntime&) = delete;

    // Work that must run on the main thread, at the next tick, in the order queued.
    void QueueMainThreadWork(const MainThreadWork& work);
    std::uint32_t GetPendingWorkCount() const { return m_pendingWork.GetSize(); }
    std::uint32_t GetTickCount() const { return m_tickCount; }

private:
    void RunPendingWork();

    Vector<MainThreadWork, MemoryBudgets::Animation> m_pendingWork;
    std::uint32_t m_tickCount = 0;
};

} // namespace Kestrum
