#pragma once

#include <cstddef>

namespace Kestrum {

// Blocks of any alignment over the runtime heap (mimalloc; the C library in sanitizer builds). A hidden
// header sits right before every block; it records the distance back to the runtime's block and the
// block's usable size (the raw size asked of the runtime less that distance, so the same on every
// runtime), and it keeps two words for the thread caches (see ThreadHeap), null in a new block.
struct SystemBlockHeader {
    void* cacheLinks[2];
    std::size_t usableSize;
    std::size_t offsetFromRawBlock;
};

// Null when the block cannot be had. An alignment of 0 or 1 asks for no particular alignment.
void* SystemAlignedAllocate(std::size_t size, std::size_t alignment);
// Null allocates; a block aligned as asked whose usable size suffices comes back unchanged; otherwise the
// contents move to a new block. On failure the result is null and the old block stays valid.
void* SystemAlignedReallocate(void* block, std::size_t size, std::size_t alignment);
void SystemAlignedFree(void* block);
// The bytes the block may use, at least its requested size; 0 for null.
std::size_t SystemAlignedGetSize(const void* block);

inline SystemBlockHeader& GetSystemBlockHeader(void* block) { return static_cast<SystemBlockHeader*>(block)[-1]; }

} // namespace Kestrum

// C-linkage forms of allocate and free, for libraries that take plain function pointers.
extern "C" void* KestrumSystemAlignedAllocate(std::size_t size, std::size_t alignment);
extern "C" void KestrumSystemAlignedFree(void* block);
