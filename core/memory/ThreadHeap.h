#pragma once

#include "core/memory/SystemAlignedMemory.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

namespace Kestrum {

// One thread's cache of freed small blocks, in front of the aligned system layer.
//
// Freed blocks of up to 16 KB wait in bins, one per alignment class (4, 16 and 128) and size class
// (16 to 16,384 bytes in steps of 16), and are handed out again without touching the system heap.
// A block is filed under the largest class size it can hold, so a class serves any request up to its
// size; a block the cache could serve is taken from the system at its full class size, so that it
// comes back to the class it was asked from. The cache holds at most the cache limit in class sizes;
// beyond it the oldest blocks go back to the system first.
//
// Every block must come from the aligned system layer: the heap reads a block's usable size from the
// layer's hidden header, and a cached block keeps its age links there and its bin links in its own
// first 16 bytes. A block that leaves a cache keeps its bin in the header's older-link word, so that
// freeing it again needs no arithmetic on its address and size (a bin depends on nothing else, and the
// word is null in a block fresh from the system). Only the owner thread uses a heap; nothing here locks.
class ThreadHeap {
public:
    struct SystemCallbacks {
        void* (*allocate)(std::size_t size, std::size_t alignment);
        void (*free)(void* block);
    };

    static constexpr std::size_t MinimumBlockSize = 16;
    static constexpr std::size_t SizeClassStep = 16;
    static constexpr std::uint32_t SizeClassCount = 1024;
    static constexpr std::size_t LargestCachedSize = SizeClassCount * SizeClassStep;
    // A freed block this large or larger is released at once.
    static constexpr std::size_t ReleaseAtOnceSize = LargestCachedSize + SizeClassStep;
    static constexpr std::uint32_t AlignmentClassCount = 3;
    static constexpr std::size_t AlignmentOfClass[AlignmentClassCount] = {4, 16, 128};
    static constexpr std::uint32_t BinCount = AlignmentClassCount * SizeClassCount;
    static constexpr std::uint32_t NoBin = 0xFFFFFFFF;
    static constexpr std::uint32_t DefaultCacheLimit = 65536;

    explicit ThreadHeap(const SystemCallbacks& system, std::uint32_t cacheLimit = DefaultCacheLimit);
    // Releases every cached block.
    ~ThreadHeap();
    ThreadHeap(const ThreadHeap&) = delete;
    ThreadHeap& operator=(const ThreadHeap&) = delete;

    // From the cache when a block of the size and alignment class waits there, else from the system.
    // Alignments below 4 count as 4. Null on failure.
    void* Allocate(std::size_t size, std::size_t alignment);
    // Null allocates; a block already aligned as asked whose usable size suffices comes back unchanged
    // (shrinking never moves). Otherwise the contents move and the old block is freed into the cache.
    // On failure the result is null and the old block stays valid.
    void* Reallocate(void* block, std::size_t size, std::size_t alignment);
    // Files the block in the cache, or releases it when it is too large, too small or misaligned to file;
    // then trims the cache to its limit. Null does nothing.
    void Deallocate(void* block);
    // Releases every cached block to the system.
    void Flush();

    // The cache steps. TakeCachedBlock answers null when no bin of the size class in the request's
    // alignment class or a stricter one holds a block.
    void* TakeCachedBlock(std::size_t size, std::size_t alignment);
    void AddCachedBlock(void* block, std::uint32_t bin);
    void RemoveCachedBlock(void* block, std::uint32_t bin);
    // Releases the oldest blocks while the cached total exceeds the limit.
    void Trim();

    // 0 for sizes 0 to 16, then one class per 16 bytes.
    static std::uint32_t GetSizeClass(std::size_t size);
    static std::size_t GetClassSize(std::uint32_t sizeClass);
    // The first of 4, 16, 128 that is at least the alignment and a multiple of it; NoBin for none.
    static std::uint32_t GetRequestAlignmentClass(std::size_t alignment);
    // The highest of 128, 16, 4 that divides the address; NoBin when none does.
    static std::uint32_t GetBlockAlignmentClass(const void* block);
    static std::uint32_t GetBin(std::uint32_t alignmentClass, std::uint32_t sizeClass);
    // Where a freed block of this usable size is filed; NoBin when it is released instead.
    static std::uint32_t GetBinOfBlock(const void* block, std::size_t usableSize);

    std::uint32_t GetOwner() const { return m_owner.load(std::memory_order_relaxed); }
    void SetOwner(std::uint32_t threadId) { m_owner.store(threadId, std::memory_order_relaxed); }
    // The sum of the class sizes of the cached blocks.
    std::uint32_t GetCachedTotal() const { return m_cachedTotal; }
    std::uint32_t GetCacheLimit() const { return m_cacheLimit; }
    std::size_t GetCachedBlockCount() const;
    // Null when the cache is empty.
    void* GetNewestCachedBlock() const;
    void* GetOldestCachedBlock() const;
    // The block the next take from this bin returns; null when the bin is empty.
    void* GetBinHead(std::uint32_t bin) const { return m_bins[bin]; }

private:
    // The first 16 bytes of a cached block. The head of a bin has no valid previous link.
    struct BinLinks {
        void* previous;
        void* next;
    };

    static BinLinks& GetBinLinks(void* block) { return *static_cast<BinLinks*>(block); }
    // The age list is a ring through the age anchor: the newest block's newer link and the oldest
    // block's older link lead to it, and its own links to the newest (older) and the oldest (newer).
    static void*& GetNewerLink(void* block) { return GetSystemBlockHeader(block).cacheLinks[0]; }
    static void*& GetOlderLink(void* block) { return GetSystemBlockHeader(block).cacheLinks[1]; }
    static std::size_t GetUsableSize(void* block) { return GetSystemBlockHeader(block).usableSize; }
    // The bin of a block in use, kept where its older link lies while it is cached: bin + 1, or 0 when
    // not known yet.
    static void SetKnownBin(void* block, std::uint32_t bin)
    {
        GetOlderLink(block) = reinterpret_cast<void*>(static_cast<std::uintptr_t>(bin) + 1);
    }
    static std::uint32_t GetBinOfBlockInUse(void* block)
    {
        const auto known = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(GetOlderLink(block)));
        if (known != 0) [[likely]]
            return known - 1;
        return GetBinOfBlock(block, GetUsableSize(block));
    }

    void* AllocateFromSystem(std::size_t size, std::size_t alignment);
    void ReleaseToSystem(void* block);
    // Stands in the age list as a block would; its header holds the links to the two ends.
    void* GetAgeAnchor() const { return const_cast<SystemBlockHeader*>(&m_ageAnchor) + 1; }
    // Null for the anchor itself.
    void* ToCachedBlock(void* listed) const { return listed == GetAgeAnchor() ? nullptr : listed; }

    const SystemCallbacks m_system;
    std::atomic<std::uint32_t> m_owner{0};
    // Its newer link leads to the oldest cached block, its older link to the newest.
    SystemBlockHeader m_ageAnchor = {};
    std::uint32_t m_cachedTotal = 0;
    const std::uint32_t m_cacheLimit;
    void* m_bins[BinCount] = {};
};

// The paths every allocation takes are defined here, so that callers can inline them.

inline std::uint32_t ThreadHeap::GetSizeClass(std::size_t size)
{
    // Written without a branch: 0 and 1 to 16 share class 0.
    return static_cast<std::uint32_t>((size - static_cast<std::size_t>(size != 0)) / SizeClassStep);
}

inline std::size_t ThreadHeap::GetClassSize(std::uint32_t sizeClass) { return (sizeClass + 1) * SizeClassStep; }

inline std::uint32_t ThreadHeap::GetBin(std::uint32_t alignmentClass, std::uint32_t sizeClass)
{
    return alignmentClass * SizeClassCount + sizeClass;
}

inline std::uint32_t ThreadHeap::GetRequestAlignmentClass(std::size_t alignment)
{
    if (alignment <= AlignmentOfClass[0])
        return 0;
    for (std::uint32_t alignmentClass = 1; alignmentClass < AlignmentClassCount; ++alignmentClass) {
        const std::size_t classAlignment = AlignmentOfClass[alignmentClass];
        if (classAlignment >= alignment && classAlignment % alignment == 0)
            return alignmentClass;
    }
    return NoBin;
}

inline std::uint32_t ThreadHeap::GetBlockAlignmentClass(const void* block)
{
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    if (address % AlignmentOfClass[0] != 0)
        return NoBin;
    // Counted rather than branched on: which blocks happen to be 128-aligned follows no pattern that a
    // branch predictor could learn.
    return static_cast<std::uint32_t>(address % AlignmentOfClass[1] == 0) +
           static_cast<std::uint32_t>(address % AlignmentOfClass[2] == 0);
}

inline std::uint32_t ThreadHeap::GetBinOfBlock(const void* block, std::size_t usableSize)
{
    if (usableSize >= ReleaseAtOnceSize || usableSize < MinimumBlockSize)
        return NoBin;
    const std::uint32_t alignmentClass = GetBlockAlignmentClass(block);
    if (alignmentClass == NoBin)
        return NoBin;
    // Round down: the class must not promise more than the block holds.
    const std::size_t wholeSteps = usableSize / SizeClassStep;
    const std::uint32_t sizeClass =
        static_cast<std::uint32_t>((wholeSteps < SizeClassCount ? wholeSteps : SizeClassCount) - 1);
    return GetBin(alignmentClass, sizeClass);
}

inline void* ThreadHeap::Allocate(std::size_t size, std::size_t alignment)
{
    if (void* cached = TakeCachedBlock(size, alignment))
        return cached;
    return AllocateFromSystem(size, alignment < AlignmentOfClass[0] ? AlignmentOfClass[0] : alignment);
}

inline void ThreadHeap::Deallocate(void* block)
{
    if (!block)
        return;
    const std::uint32_t bin = GetBinOfBlockInUse(block);
    if (bin == NoBin) {
        ReleaseToSystem(block);
        return;
    }
    AddCachedBlock(block, bin);
    if (m_cachedTotal > m_cacheLimit)
        Trim();
}

inline void* ThreadHeap::TakeCachedBlock(std::size_t size, std::size_t alignment)
{
    if (size > LargestCachedSize)
        return nullptr;
    const std::uint32_t firstAlignmentClass = GetRequestAlignmentClass(alignment);
    if (firstAlignmentClass == NoBin)
        return nullptr;
    const std::uint32_t sizeClass = GetSizeClass(size);
    for (std::uint32_t alignmentClass = firstAlignmentClass; alignmentClass < AlignmentClassCount; ++alignmentClass) {
        const std::uint32_t bin = GetBin(alignmentClass, sizeClass);
        if (void* block = m_bins[bin]) {
            RemoveCachedBlock(block, bin);
            return block;
        }
    }
    return nullptr;
}

inline void ThreadHeap::AddCachedBlock(void* block, std::uint32_t bin)
{
    BinLinks& links = GetBinLinks(block);
    void* const head = m_bins[bin];
    links.next = head;
    if (head)
        GetBinLinks(head).previous = block;
    m_bins[bin] = block;

    void* const anchor = GetAgeAnchor();
    void* const newest = GetOlderLink(anchor);
    GetNewerLink(newest) = block;
    GetOlderLink(anchor) = block;
    GetOlderLink(block) = newest;
    GetNewerLink(block) = anchor;

    m_cachedTotal += static_cast<std::uint32_t>(GetClassSize(bin % SizeClassCount));
}

inline void ThreadHeap::RemoveCachedBlock(void* block, std::uint32_t bin)
{
    const BinLinks& links = GetBinLinks(block);
    if (m_bins[bin] == block) {
        m_bins[bin] = links.next;
    } else {
        GetBinLinks(links.previous).next = links.next;
        if (links.next)
            GetBinLinks(links.next).previous = links.previous;
    }

    void* const older = GetOlderLink(block);
    void* const newer = GetNewerLink(block);
    GetOlderLink(newer) = older;
    GetNewerLink(older) = newer;

    m_cachedTotal -= static_cast<std::uint32_t>(GetClassSize(bin % SizeClassCount));
    SetKnownBin(block, bin);
}

} // namespace Kestrum
