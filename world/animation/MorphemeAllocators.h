#pragma once

#include "core/containers/Vector.h"
#include "core/memory/MemoryBudgets.h"
#include "core/threads/Mutex.h"
#include "core/threads/ThreadLocalStorage.h"
#include "platform/anim/AnimMemory.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum {

// The runtime allocator handed out for network instances: the engine's memory manager, budget "Animation".
// Callable from any thread.
class MorphemePersistentMemoryAllocator final : public Anim::MemoryAllocator {
public:
    void* Allocate(std::size_t size, std::size_t alignment) override;
    void Free(void* block) override;
};

// One scratch heap per thread for network updates. A thread's record is made on its first Acquire and
// kept until the pool goes; it holds a fast-heap allocator followed by its 512 KiB heap, aligned to 128
// bytes, in one block of the Animation budget.
class MorphemeTempAllocatorPool {
public:
    static constexpr std::size_t HeapSize = 0x80000;
    static constexpr std::size_t HeapAlignment = 128;

    MorphemeTempAllocatorPool();
    ~MorphemeTempAllocatorPool();

    MorphemeTempAllocatorPool(const MorphemeTempAllocatorPool&) = delete;
    MorphemeTempAllocatorPool& operator=(const MorphemeTempAllocatorPool&) = delete;

    // The calling thread's allocator, marked in use; null while it is in use already (an update nested
    // in another on this thread) or when no memory was left for it.
    Anim::FastHeapAllocator* Acquire();
    // Resets the allocator and marks it free, when it is the calling thread's and in use.
    void Release(Anim::FastHeapAllocator* allocator);

    std::uint32_t GetRecordCount();

private:
    struct Record {
        void* block = nullptr;
        Anim::FastHeapAllocator* allocator = nullptr;
        bool inUse = false;
    };

    Record* GetThreadRecord();

    Vector<Record*, MemoryBudgets::Animation> m_records;
    Mutex m_mutex;
    ThreadLocalStorage m_slot;
};

} // namespace Kestrum
