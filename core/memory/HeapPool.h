#pragma once

#include "core/threads/Mutex.h"
#include "core/memory/ThreadHeap.h"
#include "core/threads/ThreadLocalStorage.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum {

// The thread heaps behind the memory manager: one ThreadHeap per thread that allocates.
//
// A thread is bound to a heap on its first use and keeps it for life. A heap whose owner has ended
// (see Thread::IsThreadStillRunning) goes, cached blocks and all, to the next thread that needs one;
// when none is free the pool doubles. Allocate, Reallocate and Deallocate take no lock; the pool's mutex
// is held only while a thread is bound and while the pool grows. A thread that has left the pool
// (ReleaseThreadBinding) is served by the system layer directly.
class HeapPool {
public:
    // Operations of the aligned system layer (or wrappers around it).
    struct SystemCallbacks {
        void* (*allocate)(std::size_t size, std::size_t alignment);
        void* (*reallocate)(void* block, std::size_t size, std::size_t alignment);
        void (*free)(void* block);
    };

    static constexpr std::uint32_t InitialCapacity = 8;
    static constexpr std::uint32_t CacheLimit = ThreadHeap::DefaultCacheLimit;

    // Over the aligned system layer.
    HeapPool();
    explicit HeapPool(const SystemCallbacks& system);
    // Flushes and frees every heap, last first.
    ~HeapPool();
    HeapPool(const HeapPool&) = delete;
    HeapPool& operator=(const HeapPool&) = delete;

    void* Allocate(std::size_t size, std::size_t alignment);
    void* Reallocate(void* block, std::size_t size, std::size_t alignment);
    void Deallocate(void* block);

    // The calling thread's heap, bound on first use; null after ReleaseThreadBinding or when no heap
    // could be made.
    ThreadHeap* GetThreadHeap();
    // Makes room for the given number of heaps, creating the new ones. False when nothing was added.
    bool Grow(std::uint32_t capacity);
    // For a thread on its way out: it uses its heap no more, so that the heap can safely go to another
    // thread once this one has left the thread registry.
    void ReleaseThreadBinding();

    std::uint32_t GetHeapCount() const;
    std::uint32_t GetCapacity() const;
    // Null for an index at or beyond the capacity.
    ThreadHeap* GetHeap(std::uint32_t index) const;

private:
    ThreadHeap* ClaimHeap();
    ThreadHeap* CreateHeap();
    void DestroyHeap(ThreadHeap* heap);

    ThreadHeap** m_heaps = nullptr;
    std::uint32_t m_heapCount = 0;
    std::uint32_t m_capacity = 0;
    mutable Mutex m_mutex;
    ThreadLocalStorage m_threadSlot;
    const std::uint32_t m_cacheLimit = CacheLimit;
    const SystemCallbacks m_system;
};

} // namespace Kestrum
