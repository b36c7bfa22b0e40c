#include "core/memory/SystemAlignedMemory.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <numeric>

#ifndef KESTRUM_SANITIZE
#include <mimalloc.h>
#endif

namespace Kestrum {

namespace {

constexpr std::size_t HeaderSize = sizeof(SystemBlockHeader);
constexpr std::size_t HeaderAlignment = alignof(SystemBlockHeader);
// Every block of the runtime at least this large is aligned to this.
constexpr std::size_t RuntimeAlignment = alignof(std::max_align_t);
// Larger requests always fail in the runtime; refusing them here also keeps the sums below from overflowing.
constexpr std::size_t LargestRawSize = PTRDIFF_MAX;

static_assert(HeaderSize % RuntimeAlignment == 0, "a block right after the header keeps the runtime's alignment");

// The runtime heap under the layer: mimalloc, or the C library in sanitizer builds so that the sanitizer
// sees every block come and go.
#ifdef KESTRUM_SANITIZE

void* AllocateRuntimeBlock(std::size_t size) { return std::malloc(size); }
void FreeRuntimeBlock(void* block) { std::free(block); }
constexpr bool HasRuntimeAlignedAt = false;
void* AllocateRuntimeBlockAlignedAt(std::size_t, std::size_t, std::size_t) { return nullptr; }

#else

void* AllocateRuntimeBlock(std::size_t size) { return mi_malloc(size); }
void FreeRuntimeBlock(void* block) { mi_free(block); }
// A block whose address plus offset is a multiple of the alignment (a power of two), without padding.
constexpr bool HasRuntimeAlignedAt = true;
void* AllocateRuntimeBlockAlignedAt(std::size_t size, std::size_t alignment, std::size_t offset)
{
    return mi_malloc_aligned_at(size, alignment, offset);
}

#endif

// The alignment actually used: the one asked for, made a multiple of the header's own. 0 when impossible.
std::size_t GetPlacementAlignment(std::size_t alignment)
{
    if (alignment <= HeaderAlignment)
        return HeaderAlignment;
    if (alignment % HeaderAlignment == 0)
        return alignment;
    if (alignment > LargestRawSize / HeaderAlignment)
        return 0;
    return std::lcm(alignment, HeaderAlignment);
}

bool IsPowerOfTwo(std::size_t value) { return (value & (value - 1)) == 0; }

bool IsAlignedTo(const void* pointer, std::size_t alignment)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(pointer);
    return IsPowerOfTwo(alignment) ? (address & (alignment - 1)) == 0 : address % alignment == 0;
}

std::uintptr_t RoundUp(std::uintptr_t value, std::size_t alignment)
{
    if (IsPowerOfTwo(alignment))
        return (value + alignment - 1) & ~static_cast<std::uintptr_t>(alignment - 1);
    return (value + alignment - 1) / alignment * alignment;
}

// A raw block of the runtime; its size is the one asked for, whatever the runtime rounded it to.
struct RawBlock {
    void* address;
    std::size_t size;
};

bool FitsRawSize(std::size_t size, std::size_t padding) { return size <= LargestRawSize - HeaderSize - padding; }

RawBlock AllocateRaw(std::size_t size, std::size_t padding)
{
    if (!FitsRawSize(size, padding))
        return {nullptr, 0};
    const std::size_t rawSize = size + HeaderSize + padding;
    return {AllocateRuntimeBlock(rawSize), rawSize};
}

void* PlaceBlockAt(const RawBlock& raw, std::size_t offset)
{
    void* const block = static_cast<char*>(raw.address) + offset;
    SystemBlockHeader& header = GetSystemBlockHeader(block);
    header.cacheLinks[0] = nullptr;
    header.cacheLinks[1] = nullptr;
    header.offsetFromRawBlock = offset;
    header.usableSize = raw.size - offset;
    return block;
}

void* PlaceBlock(const RawBlock& raw, std::size_t alignment)
{
    const std::uintptr_t rawAddress = reinterpret_cast<std::uintptr_t>(raw.address);
    return PlaceBlockAt(raw, RoundUp(rawAddress + HeaderSize, alignment) - rawAddress);
}

} // namespace

void* SystemAlignedAllocate(std::size_t size, std::size_t alignment)
{
    // Most requests: the runtime's own alignment will do, and the header sits right before the block.
    if (alignment <= RuntimeAlignment && IsPowerOfTwo(alignment) && FitsRawSize(size, 0)) [[likely]] {
        const RawBlock raw = {AllocateRuntimeBlock(size + HeaderSize), size + HeaderSize};
        if (!raw.address)
            return nullptr;
        if (IsAlignedTo(raw.address, RuntimeAlignment)) [[likely]]
            return PlaceBlockAt(raw, HeaderSize);
        // The runtime gave less than its usual alignment: pay for the padding after all.
        FreeRuntimeBlock(raw.address);
    }
    const std::size_t placement = GetPlacementAlignment(alignment);
    if (placement == 0)
        return nullptr;
    if (HasRuntimeAlignedAt && placement > RuntimeAlignment && IsPowerOfTwo(placement)) {
        if (!FitsRawSize(size, 0))
            return nullptr;
        const RawBlock raw = {AllocateRuntimeBlockAlignedAt(size + HeaderSize, placement, HeaderSize),
                              size + HeaderSize};
        if (raw.address)
            return PlaceBlockAt(raw, HeaderSize);
        // Alignments the runtime does not offer this way still come with padding below.
    }
    const RawBlock raw = AllocateRaw(size, placement);
    return raw.address ? PlaceBlock(raw, placement) : nullptr;
}

void* SystemAlignedReallocate(void* block, std::size_t size, std::size_t alignment)
{
    if (!block)
        return SystemAlignedAllocate(size, alignment);
    const std::size_t usable = SystemAlignedGetSize(block);
    if ((alignment <= 1 || IsAlignedTo(block, alignment)) && usable >= size)
        return block;
    void* moved = SystemAlignedAllocate(size, alignment);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, usable < size ? usable : size);
    SystemAlignedFree(block);
    return moved;
}

void SystemAlignedFree(void* block)
{
    if (!block)
        return;
    FreeRuntimeBlock(static_cast<char*>(block) - GetSystemBlockHeader(block).offsetFromRawBlock);
}

std::size_t SystemAlignedGetSize(const void* block)
{
    if (!block)
        return 0;
    return GetSystemBlockHeader(const_cast<void*>(block)).usableSize;
}

} // namespace Kestrum

extern "C" void* KestrumSystemAlignedAllocate(std::size_t size, std::size_t alignment)
{
    return Kestrum::SystemAlignedAllocate(size, alignment);
}

extern "C" void KestrumSystemAlignedFree(void* block) { Kestrum::SystemAlignedFree(block); }
