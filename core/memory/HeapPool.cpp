/*
 * Routes each request to the calling thread's ThreadHeap, or to the system callbacks when the
 * thread has none. The thread slot is null before binding, then holds a heap, and after release
 * the address of g_releasedBinding. Grow creates heaps ahead of need: those below m_heapCount have
 * been claimed at some time, the rest up to m_capacity still wait. ClaimHeap prefers a claimed
 * heap whose owner has ended and takes a waiting one only after that.
 */
#include "core/memory/HeapPool.h"

#include "core/memory/SystemAlignedMemory.h"
#include "core/threads/Thread.h"

#include "platform/os/OsThreadRegistry.h"

#include <new>

namespace Kestrum {

namespace {

constexpr HeapPool::SystemCallbacks AlignedSystemLayer = {&SystemAlignedAllocate, &SystemAlignedReallocate,
                                                          &SystemAlignedFree};

// Stored in a thread's slot once it has left the pool.
char g_releasedBinding;

} // namespace

HeapPool::HeapPool() : HeapPool(AlignedSystemLayer) {}

HeapPool::HeapPool(const SystemCallbacks& system) : m_system(system)
{
    m_threadSlot.Allocate();
    Grow(InitialCapacity);
}

HeapPool::~HeapPool()
{
    // Runs to m_capacity and not m_heapCount, because Grow also constructs the heaps that no
    // thread has claimed yet.
    for (std::uint32_t index = m_capacity; index-- > 0;)
        DestroyHeap(m_heaps[index]);
    m_system.free(m_heaps);
}

void* HeapPool::Allocate(std::size_t size, std::size_t alignment)
{
    if (ThreadHeap* heap = GetThreadHeap())
        return heap->Allocate(size, alignment);
    // Another thread may later free this block into its heap's cache, where the block must have
    // room for the bin links.
    const std::size_t blockSize = size < ThreadHeap::MinimumBlockSize ? ThreadHeap::MinimumBlockSize : size;
    return m_system.allocate(blockSize, alignment < 4 ? 4 : alignment);
}

void* HeapPool::Reallocate(void* block, std::size_t size, std::size_t alignment)
{
    if (ThreadHeap* heap = GetThreadHeap())
        return heap->Reallocate(block, size, alignment);
    return m_system.reallocate(block, size, alignment < 4 ? 4 : alignment);
}

void HeapPool::Deallocate(void* block)
{
    // Heaps draw their blocks from the same m_system, so a thread without a heap can return a
    // block that a heap handed out.
    if (ThreadHeap* heap = GetThreadHeap())
        heap->Deallocate(block);
    else
        m_system.free(block);
}

ThreadHeap* HeapPool::GetThreadHeap()
{
    void* const bound = m_threadSlot.GetValue();
    if (bound == &g_releasedBinding)
        return nullptr;
    if (bound)
        return static_cast<ThreadHeap*>(bound);
    // Registered first, so that no other thread takes this thread for gone while it holds the heap.
    OS::RegisterCurrentThread();
    ThreadHeap* const heap = ClaimHeap();
    // A failed claim leaves the slot null, so the thread's next request tries again.
    if (heap)
        m_threadSlot.SetValue(heap);
    return heap;
}

bool HeapPool::Grow(std::uint32_t capacity)
{
    Lock lock(m_mutex);
    if (capacity <= m_capacity)
        return false;
    // The first call passes a null array, which the callback must treat as a plain allocation. On
    // failure m_heaps stays as it was.
    void* const heaps = m_system.reallocate(m_heaps, capacity * sizeof(ThreadHeap*), alignof(ThreadHeap*));
    if (!heaps)
        return false;
    m_heaps = static_cast<ThreadHeap**>(heaps);
    const std::uint32_t previousCapacity = m_capacity;
    // m_capacity counts only heaps that exist. If Grow(16) starts from 8 and the third creation
    // fails, the capacity ends at 10 and the result is still true.
    while (m_capacity < capacity) {
        ThreadHeap* const heap = CreateHeap();
        if (!heap)
            break;
        m_heaps[m_capacity++] = heap;
    }
    return m_capacity > previousCapacity;
}

// Storing null instead would make the thread's next request bind it to a heap again.
void HeapPool::ReleaseThreadBinding() { m_threadSlot.SetValue(&g_releasedBinding); }

std::uint32_t HeapPool::GetHeapCount() const
{
    Lock lock(m_mutex);
    return m_heapCount;
}

std::uint32_t HeapPool::GetCapacity() const
{
    Lock lock(m_mutex);
    return m_capacity;
}

ThreadHeap* HeapPool::GetHeap(std::uint32_t index) const
{
    Lock lock(m_mutex);
    return index < m_capacity ? m_heaps[index] : nullptr;
}

ThreadHeap* HeapPool::ClaimHeap()
{
    const std::uint32_t caller = Thread::GetThisThreadId();
    // Held across the search and SetOwner, so that two threads cannot claim the same heap. Grow
    // locks it again below, so the mutex must admit its holder twice.
    Lock lock(m_mutex);
    for (std::uint32_t index = 0; index < m_heapCount; ++index) {
        ThreadHeap* const heap = m_heaps[index];
        const std::uint32_t owner = heap->GetOwner();
        if (owner == caller || !Thread::IsThreadStillRunning(owner)) {
            heap->SetOwner(caller);
            return heap;
        }
    }
    // With 8 heaps all owned by running threads, this grows to 16 and the caller gets index 8. A
    // capacity of 0, left by a failed first Grow, starts over at InitialCapacity.
    if (m_heapCount == m_capacity && !Grow(m_capacity ? m_capacity * 2 : InitialCapacity))
        return nullptr;
    ThreadHeap* const heap = m_heaps[m_heapCount++];
    heap->SetOwner(caller);
    return heap;
}

ThreadHeap* HeapPool::CreateHeap()
{
    void* const record = m_system.allocate(sizeof(ThreadHeap), alignof(ThreadHeap));
    if (!record)
        return nullptr;
    const ThreadHeap::SystemCallbacks heapSystem = {m_system.allocate, m_system.free};
    // Built in place on system memory, as an ordinary new would lead back into this pool while the
    // thread is still unbound.
    return new (record) ThreadHeap(heapSystem, m_cacheLimit);
}

void HeapPool::DestroyHeap(ThreadHeap* heap)
{
    heap->~ThreadHeap();
    m_system.free(heap);
}

} // namespace Kestrum
