/*
 * Moves blocks on reallocation, fetches new ones from the system and gives cached ones back.
 * Cached blocks form a ring ordered by age and closed by an anchor, whose older link leads to the
 * newest block and whose newer link leads to the oldest. Nothing here locks, so one thread at a
 * time may use a heap.
 */
#include "core/memory/ThreadHeap.h"

#include <cstring>

namespace Kestrum {

static_assert(sizeof(void*) * 2 <= ThreadHeap::MinimumBlockSize, "a cached block holds its bin links");

ThreadHeap::ThreadHeap(const SystemCallbacks& system, std::uint32_t cacheLimit)
    : m_system(system), m_cacheLimit(cacheLimit)
{
    GetNewerLink(GetAgeAnchor()) = GetAgeAnchor();
    GetOlderLink(GetAgeAnchor()) = GetAgeAnchor();
}

ThreadHeap::~ThreadHeap() { Flush(); }

void* ThreadHeap::Reallocate(void* block, std::size_t size, std::size_t alignment)
{
    // The remainder below divides by the alignment, so a caller's 0 has to be replaced first.
    if (alignment < AlignmentOfClass[0])
        alignment = AlignmentOfClass[0];
    if (!block)
        return Allocate(size, alignment);
    const std::size_t usable = GetUsableSize(block);
    // With 64 usable bytes, a request for 40 keeps the block, while one for 100 moves it and
    // copies 64.
    if (reinterpret_cast<std::uintptr_t>(block) % alignment == 0 && usable >= size)
        return block;
    void* moved = Allocate(size, alignment);
    if (!moved)
        return nullptr;
    std::memcpy(moved, block, usable < size ? usable : size);
    Deallocate(block);
    return moved;
}

void ThreadHeap::Flush()
{
    void* const anchor = GetAgeAnchor();
    void* block = GetOlderLink(anchor);
    while (block != anchor) {
        // Read before the release, since the link goes away with the block.
        void* const older = GetOlderLink(block);
        ReleaseToSystem(block);
        block = older;
    }
    // The bins still point at released blocks, so they are cleared as a whole.
    std::memset(m_bins, 0, sizeof(m_bins));
    GetNewerLink(anchor) = anchor;
    GetOlderLink(anchor) = anchor;
    m_cachedTotal = 0;
}

void ThreadHeap::Trim()
{
    // The total must be 0 when the ring is empty, or the anchor itself would be taken for a block
    // and released.
    while (m_cachedTotal > m_cacheLimit) {
        void* const oldest = GetNewerLink(GetAgeAnchor());
        RemoveCachedBlock(oldest, GetBinOfBlock(oldest, GetUsableSize(oldest)));
        ReleaseToSystem(oldest);
    }
}

std::size_t ThreadHeap::GetCachedBlockCount() const
{
    std::size_t count = 0;
    for (void* block = GetOlderLink(GetAgeAnchor()); block != GetAgeAnchor(); block = GetOlderLink(block))
        ++count;
    return count;
}

void* ThreadHeap::GetNewestCachedBlock() const { return ToCachedBlock(GetOlderLink(GetAgeAnchor())); }

void* ThreadHeap::GetOldestCachedBlock() const { return ToCachedBlock(GetNewerLink(GetAgeAnchor())); }

void* ThreadHeap::AllocateFromSystem(std::size_t size, std::size_t alignment)
{
    // Rounded up to the full class size, so that the block can later serve any size of its class.
    if (size <= LargestCachedSize && GetRequestAlignmentClass(alignment) != NoBin)
        return m_system.allocate(GetClassSize(GetSizeClass(size)), alignment);
    return m_system.allocate(size < MinimumBlockSize ? MinimumBlockSize : size, alignment);
}

void ThreadHeap::ReleaseToSystem(void* block) { m_system.free(block); }

} // namespace Kestrum
