#include "core/memory/MemoryManager.h"

#include "core/memory/AllocationCounts.h"
#include "core/memory/HeapPool.h"
#include "core/memory/SystemAlignedMemory.h"

#include "platform/os/OsThreadRegistry.h"

#include <cstdint>
#include <new>

namespace Kestrum {

const char* MemoryBudgets::ToString(Type budget)
{
    static const char* const names[] = {"Animation", "Audio", "Content", "Curves", "Debug", "Fx", "Game",
                                        "HString", "Ini", "Input", "Io", "MotionInput", "Network", "None",
                                        "Operator New", "Operator New Array", "Particles", "Physics",
                                        "PhysicsInternal", "Reflection", "Rendering", "SpatialSorting",
                                        "Strings", "TBD", "TBDContainer", "UI"};
    if (budget < 0 || budget > UI)
        return "Unknown";
    return names[budget];
}

namespace {

// The pool lives in static storage and is never destroyed: static destructors and threads still
// running at exit keep allocating and freeing through it.
alignas(HeapPool) unsigned char g_poolStorage[sizeof(HeapPool)];

// The calling thread's heap in the global pool, once bound; null again once the thread is on its way out.
constinit thread_local ThreadHeap* t_heap = nullptr;

// Allocations and reallocations the calling thread made, by budget; the last entry counts unknown budgets.
constexpr int CountedBudgets = MemoryBudgets::UI + 2;
constinit thread_local std::uint64_t t_allocationCounts[CountedBudgets] = {};

inline void CountAllocation(const MemoryBudgets::Type budget)
{
    ++t_allocationCounts[budget >= 0 && budget <= MemoryBudgets::UI ? budget : CountedBudgets - 1];
}

void ReleaseExitingThreadHeap()
{
    t_heap = nullptr;
    MemoryManager::GetHeapPool().ReleaseThreadBinding();
}

HeapPool* ConstructHeapPool()
{
    HeapPool* const pool = new (g_poolStorage) HeapPool();
    OS::SetThreadExitCallback(&ReleaseExitingThreadHeap);
    return pool;
}

} // namespace

namespace MemoryManager {

std::uint64_t GetThreadAllocationCount(const MemoryBudgets::Type budget)
{
    return t_allocationCounts[budget >= 0 && budget <= MemoryBudgets::UI ? budget : CountedBudgets - 1];
}

HeapPool& GetHeapPool()
{
    static HeapPool* const pool = ConstructHeapPool();
    return *pool;
}

#ifdef KESTRUM_SANITIZE

// The sanitizer must see every block come and go, so no block waits in a cache.
void* AllocateInternal(std::size_t size, std::size_t alignment, MemoryBudgets::Type budget, const char*, int)
{
    CountAllocation(budget);
    return SystemAlignedAllocate(size < ThreadHeap::MinimumBlockSize ? ThreadHeap::MinimumBlockSize : size,
                                 alignment);
}

void* ReallocateInternal(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget,
                         const char*, int)
{
    CountAllocation(budget);
    return SystemAlignedReallocate(pointer, size, alignment);
}

void DeallocateInternal(void* pointer) { SystemAlignedFree(pointer); }

#else

namespace {

// Binds the calling thread to its heap; null once the thread is on its way out.
ThreadHeap* BindCallingThread()
{
    t_heap = GetHeapPool().GetThreadHeap();
    return t_heap;
}

// The first call of a thread, and every call of a thread on its way out, comes here; kept out of line so
// that the common path saves no registers.
[[gnu::noinline]] void* AllocateOnUnboundThread(std::size_t size, std::size_t alignment)
{
    if (ThreadHeap* const heap = BindCallingThread())
        return heap->Allocate(size, alignment);
    return GetHeapPool().Allocate(size, alignment);
}

[[gnu::noinline]] void DeallocateOnUnboundThread(void* pointer)
{
    if (ThreadHeap* const heap = BindCallingThread())
        heap->Deallocate(pointer);
    else
        GetHeapPool().Deallocate(pointer);
}

} // namespace

void* AllocateInternal(std::size_t size, std::size_t alignment, MemoryBudgets::Type budget, const char*, int)
{
    CountAllocation(budget);
    if (ThreadHeap* const heap = t_heap) [[likely]]
        return heap->Allocate(size, alignment);
    return AllocateOnUnboundThread(size, alignment);
}

void* ReallocateInternal(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget,
                         const char*, int)
{
    CountAllocation(budget);
    ThreadHeap* const heap = t_heap ? t_heap : BindCallingThread();
    if (heap)
        return heap->Reallocate(pointer, size, alignment);
    return GetHeapPool().Reallocate(pointer, size, alignment);
}

void DeallocateInternal(void* pointer)
{
    if (ThreadHeap* const heap = t_heap) [[likely]]
        heap->Deallocate(pointer);
    else
        DeallocateOnUnboundThread(pointer);
}

#endif

void* Allocate(std::size_t size, MemoryBudgets::Type budget)
{
    return AllocateInternal(size, DefaultAlignment, budget, nullptr, 0);
}

void* AllocateAligned(std::size_t size, MemoryBudgets::Type budget, std::size_t alignment)
{
    return AllocateInternal(size, alignment, budget, nullptr, 0);
}

void* AllocateWithSource(std::size_t size, MemoryBudgets::Type budget, const char*, int)
{
    return AllocateInternal(size, DefaultAlignment, budget, nullptr, 0);
}

void* Reallocate(void* pointer, std::size_t size, MemoryBudgets::Type budget)
{
    return ReallocateInternal(pointer, size, DefaultAlignment, budget, nullptr, 0);
}

void* ReallocateAligned(void* pointer, std::size_t size, std::size_t alignment, MemoryBudgets::Type budget)
{
    return ReallocateInternal(pointer, size, alignment, budget, nullptr, 0);
}

void Deallocate(void* pointer) { DeallocateInternal(pointer); }

void SetLeakReportPath(const String&) {}

} // namespace MemoryManager
} // namespace Kestrum
