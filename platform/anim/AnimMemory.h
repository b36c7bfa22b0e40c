#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Anim {

// The memory routines the runtime takes every block through. Until the library is initialised with a
// table, the C heap serves.
struct MemoryHooks {
    void* (*allocate)(std::size_t size) = nullptr;                          // alignment 16
    void* (*allocateAligned)(std::size_t size, std::size_t alignment) = nullptr;
    void* (*callocate)(std::size_t size) = nullptr;                         // alignment 16, zero-filled
    void (*free)(void* block) = nullptr;
    void* (*memcpy)(void* to, const void* from, std::size_t size) = nullptr;
};

namespace Memory {
void* Allocate(std::size_t size, std::size_t alignment = 16);
void* AllocateZeroed(std::size_t size);
// Never null: a failed allocation reports and aborts.
void* AllocateOrDie(std::size_t size, std::size_t alignment);
void Free(void* block);
void Copy(void* to, const void* from, std::size_t size);
} // namespace Memory

// Where the runtime's warnings go; stderr until a handler is set. Null restores stderr.
using MessageHandler = void (*)(const char* text);
void SetMessageHandler(MessageHandler handler);
void ReportWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Standard allocator over the memory hooks, for the runtime's own containers.
template <typename T>
struct HookAllocator {
    using value_type = T;

    HookAllocator() = default;
    template <typename U>
    HookAllocator(const HookAllocator<U>&) {}

    // Like the engine's own containers, ends the process with a message when no memory is left.
    T* allocate(const std::size_t count)
    {
        return static_cast<T*>(Memory::AllocateOrDie(count * sizeof(T), alignof(T) > 16 ? alignof(T) : 16));
    }
    void deallocate(T* const block, std::size_t) { Memory::Free(block); }

    template <typename U>
    bool operator==(const HookAllocator<U>&) const { return true; }
};

using RuntimeString = std::basic_string<char, std::char_traits<char>, HookAllocator<char>>;
template <typename T>
using RuntimeVector = std::vector<T, HookAllocator<T>>;

// What a network instance allocates its lasting memory from.
class MemoryAllocator {
public:
    virtual ~MemoryAllocator() = default;
    virtual void* Allocate(std::size_t size, std::size_t alignment) = 0;
    virtual void Free(void* block) = 0;
};

// A bump allocator built in place over a caller's block: blocks are taken in order and all given back
// at once by Reset. Used by one thread at a time.
class FastHeapAllocator final : public MemoryAllocator {
public:
    FastHeapAllocator(void* heap, std::size_t size) : m_heap(static_cast<std::uint8_t*>(heap)), m_size(size) {}

    // Null when the heap has no room left (the caller falls back to its own memory).
    void* Allocate(std::size_t size, std::size_t alignment) override;
    void Free(void*) override {}
    void Reset() { m_used = 0; }

    std::size_t GetSize() const { return m_size; }
    std::size_t GetUsed() const { return m_used; }
    std::size_t GetPeakUsed() const { return m_peak; }

private:
    std::uint8_t* m_heap = nullptr;
    std::size_t m_size = 0;
    std::size_t m_used = 0;
    std::size_t m_peak = 0;
};

} // namespace Kestrum::Anim
