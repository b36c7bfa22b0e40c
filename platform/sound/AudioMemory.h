#pragma once

#include <cstddef>
#include <cstdint>

namespace Kestrum::Audio {

// The sound layer's memory. Once a pool is handed over, every block the layer takes comes from it
// (first fit, neighbours merged on free); before that, and for blocks taken before, the C heap.
// Thread-safe.

// False when a pool is already in use, the block is null or too small.
bool InitializeMemory(void* pool, std::size_t size);
// Forgets the pool; blocks still taken from it must not be freed afterwards. Nothing without a pool.
void ShutdownMemory();
bool HasMemoryPool();

// Null when the pool has no free block large enough.
void* Allocate(std::size_t size);
// As Allocate, but a full pool hands out a C heap block (with a warning) rather than nothing.
void* AllocateOrUseHeap(std::size_t size);
void Free(void* block);

// Bytes taken from the pool now (headers included); 0 without a pool.
std::size_t GetMemoryUsed();

// Standard allocator over the layer's memory, for the layer's containers.
template <typename T>
struct PoolAllocator {
    using value_type = T;

    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}

    T* allocate(const std::size_t count)
    {
        return static_cast<T*>(AllocateOrUseHeap(count * sizeof(T)));
    }
    void deallocate(T* const block, std::size_t) { Free(block); }

    template <typename U>
    bool operator==(const PoolAllocator<U>&) const { return true; }
};

} // namespace Kestrum::Audio
