#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Audio {

// The sound layer's memory. Once a pool is handed over, every block the layer takes comes from it
// (first fit, neighbours merged on free) and nothing falls back to the C heap; before that (the layer
// on its own, in tests), the C heap. Thread-safe.
//
// Part of the pool is held back for the layer's records (events, instances, names): loads of sound data
// (project texts, wave files, decoded samples) ask CanAllocate first and are refused with a message
// when taking the block would eat into that reserve, so a full pool refuses loads and keeps the sounds
// already loaded playing.

constexpr std::size_t DefaultMemoryReserve = 1024 * 1024;

// False when a pool is already in use, the block is null or too small. The reserve is capped at a
// quarter of the pool.
bool InitializeMemory(void* pool, std::size_t size, std::size_t reserve = DefaultMemoryReserve);
// Forgets the pool; blocks still taken from it must not be freed afterwards. Nothing without a pool.
void ShutdownMemory();
bool HasMemoryPool();

// True when a block of the size can be taken for sound data without eating into the reserve (always
// true without a pool).
bool CanAllocate(std::size_t size);
// A block for sound data: null when CanAllocate would answer false.
void* Allocate(std::size_t size);
// A block for the layer's own records, which may use the reserve. A pool so full that even the reserve
// is gone ends the process with a message, as the engine's own allocation does.
void* AllocateRecord(std::size_t size);
void Free(void* block);

// Bytes taken from the pool now (headers included); 0 without a pool.
std::size_t GetMemoryUsed();
// Bytes of the pool not taken (headers of free blocks included); 0 without a pool.
std::size_t GetMemoryFree();

// Standard allocator over the layer's records, for the layer's containers and texts.
template <typename T>
struct PoolAllocator {
    using value_type = T;

    PoolAllocator() = default;
    template <typename U>
    PoolAllocator(const PoolAllocator<U>&) {}

    T* allocate(const std::size_t count) { return static_cast<T*>(AllocateRecord(count * sizeof(T))); }
    void deallocate(T* const block, std::size_t) { Free(block); }

    template <typename U>
    bool operator==(const PoolAllocator<U>&) const { return true; }
};

using PoolString = std::basic_string<char, std::char_traits<char>, PoolAllocator<char>>;
template <typename T>
using PoolVector = std::vector<T, PoolAllocator<T>>;

} // namespace Kestrum::Audio
