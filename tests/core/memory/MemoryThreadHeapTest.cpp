/*
 * Exercises a block cache: how sizes and alignments map to bins, what a freed block may serve
 * again, and when cached blocks go back to the system. The heap under test gets its memory through
 * RecordingSystem, whose static counter and release list the assertions read. MakeBlock goes round
 * that recorder to supply blocks with a chosen usable size and alignment. A bin number is the
 * alignment class times 1024 plus the size class, so a 16-aligned block of 32 bytes belongs in bin
 * 1025. The recorder state is static, so the fixture clears it before and after each test.
 */
#include "core/memory/SystemAlignedMemory.h"
#include "core/memory/ThreadHeap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

namespace Kestrum {
namespace {

// The aligned system layer, recording what was released and able to refuse every allocation.
struct RecordingSystem {
    static inline bool failAllocations = false;
    static inline int allocations = 0;
    // Addresses are kept for comparison only, as the blocks behind them are already freed. The
    // runtime may hand an address out again, so a loop that looks for one release has to clear the
    // list each round.
    static inline std::vector<const void*> released;

    static void* Allocate(std::size_t size, std::size_t alignment)
    {
        // A refused request is not counted, so the counter holds only requests passed on to the
        // system layer.
        if (failAllocations)
            return nullptr;
        ++allocations;
        return SystemAlignedAllocate(size, alignment);
    }

    static void Free(void* block)
    {
        released.push_back(block);
        SystemAlignedFree(block);
    }

    // Exactly one entry is required, so a block released twice fails just like one that was not
    // released.
    static bool WasReleased(const void* block) { return std::ranges::count(released, block) == 1; }

    static void Reset()
    {
        failAllocations = false;
        allocations = 0;
        released.clear();
    }
};

constexpr ThreadHeap::SystemCallbacks Recording = {&RecordingSystem::Allocate, &RecordingSystem::Free};

// The runtime may hand out more than asked; tests that depend on the exact usable size pin it.
void PinUsableSize(void* block, std::size_t usable)
{
    // The pinned size may shrink the true size but not exceed it, because the heap files a block
    // by this value. A failed assertion returns from this helper before the header is changed.
    ASSERT_GE(SystemAlignedGetSize(block), usable);
    GetSystemBlockHeader(block).usableSize = usable;
}

class ThreadHeapTest : public testing::Test {
protected:
    void SetUp() override { RecordingSystem::Reset(); }

    void TearDown() override
    {
        // The heap goes first so that anything it releases on destruction is recorded before the
        // final Reset clears the list.
        heap.reset();
        for (void* spare : spares)
            SystemAlignedFree(spare);
        RecordingSystem::Reset();
    }

    // A system block of exactly this usable size whose address falls in the given alignment class
    // (and no stricter one).
    void* MakeBlock(std::size_t usable, std::uint32_t alignmentClass)
    {
        // Indexed by the wanted class. Multiples of 24 such as 24 or 72 are 8-aligned but not
        // 16-aligned, which gives class 0; a result at a multiple of 48 is too strict and is
        // rejected below.
        static constexpr std::size_t requestAlignment[] = {24, 16, 128};
        for (std::size_t attempt = 0; attempt < 1000; ++attempt) {
            // Varying sizes vary the runtime's spacing, and with it the alignments that come up.
            void* block = SystemAlignedAllocate(usable + attempt % 16 * 8, requestAlignment[alignmentClass]);
            // An address can be more aligned than requested, so the class is read from the address
            // itself.
            if (block && ThreadHeap::GetBlockAlignmentClass(block) == alignmentClass) {
                PinUsableSize(block, usable);
                return block;
            }
            // Misfits are held until TearDown, since freeing one here would let the runtime return
            // the same address on the next attempt.
            spares.push_back(block);
        }
        ADD_FAILURE() << "no block in alignment class " << alignmentClass;
        return nullptr;
    }

    std::unique_ptr<ThreadHeap> heap = std::make_unique<ThreadHeap>(Recording);
    std::vector<void*> spares;
};

// A request rounds up to a multiple of 16 and class n holds (n + 1) * 16 bytes: 16 fits class 0,
// 17 needs class 1 with its 32 bytes. Size 0 shares class 0.
TEST(ThreadHeapClasses, SizeClassesStepBy16)
{
    const std::pair<std::size_t, std::uint32_t> cases[] = {{0, 0},  {1, 0},  {16, 0},     {17, 1},
                                                           {32, 1}, {33, 2}, {16383, 1023}, {16384, 1023}};
    for (const auto& [size, sizeClass] : cases)
        EXPECT_EQ(ThreadHeap::GetSizeClass(size), sizeClass) << size;
    EXPECT_EQ(ThreadHeap::GetClassSize(0), 16u);
    EXPECT_EQ(ThreadHeap::GetClassSize(1023), 16384u);
}

// The classes guarantee 4, 16 and 128 bytes, and a request takes the first one that is a multiple
// of its alignment. Alignment 8 therefore skips class 0 and takes 16, while 48 divides none of
// them.
TEST(ThreadHeapClasses, RequestsUseTheFirstFittingAlignmentClass)
{
    const std::pair<std::size_t, std::uint32_t> cases[] = {
        {0, 0}, {1, 0}, {4, 0}, {8, 1}, {16, 1}, {32, 2}, {64, 2}, {128, 2}, {256, ThreadHeap::NoBin},
        {12, ThreadHeap::NoBin}, {48, ThreadHeap::NoBin}};
    for (const auto& [alignment, alignmentClass] : cases)
        EXPECT_EQ(ThreadHeap::GetRequestAlignmentClass(alignment), alignmentClass) << alignment;
}

// Freed blocks round down where requests round up, so a block is filed only under a size it can
// fully hold: 31 usable bytes count as 16. The top class takes up to 16399 bytes, and from 16400
// there is no bin.
TEST(ThreadHeapClasses, FreedBlocksAreFiledUnderTheClassTheyCanHold)
{
    const auto* const aligned16 = reinterpret_cast<const void*>(std::uintptr_t{0x1010});
    const std::pair<std::size_t, std::uint32_t> cases[] = {
        {15, ThreadHeap::NoBin}, {16, 1024},  {24, 1024},  {31, 1024}, {32, 1025},
        {16384, 2047},           {16385, 2047}, {16399, 2047}, {16400, ThreadHeap::NoBin}};
    for (const auto& [usable, bin] : cases)
        EXPECT_EQ(ThreadHeap::GetBinOfBlock(aligned16, usable), bin) << usable;

    // The same 16 bytes move between bins with the address alone: 0x1080 is a multiple of 128,
    // 0x1004 only of 4, and 0x1002 falls below the lowest class.
    EXPECT_EQ(ThreadHeap::GetBinOfBlock(reinterpret_cast<const void*>(std::uintptr_t{0x1080}), 16), 2048u);
    EXPECT_EQ(ThreadHeap::GetBinOfBlock(reinterpret_cast<const void*>(std::uintptr_t{0x1004}), 16), 0u);
    EXPECT_EQ(ThreadHeap::GetBinOfBlock(reinterpret_cast<const void*>(std::uintptr_t{0x1002}), 16),
              ThreadHeap::NoBin);
}

TEST_F(ThreadHeapTest, AllocateZeroGivesDistinctBlocksOfAtLeast16Bytes)
{
    void* const first = heap->Allocate(0, 16);
    void* const second = heap->Allocate(0, 16);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    EXPECT_GE(SystemAlignedGetSize(first), 16u);
    std::memset(first, 1, 16);
    heap->Deallocate(first);
    heap->Deallocate(second);
}

// Requests of 40 and 33 bytes both round up to 48, the class of the two freed blocks, so both are
// hits and the bin acts as a stack.
TEST_F(ThreadHeapTest, FreedBlocksComeBackNewestFirstWithoutTheSystem)
{
    void* const first = MakeBlock(48, 1);
    void* const second = MakeBlock(48, 1);
    heap->Deallocate(first);
    heap->Deallocate(second);
    const int allocations = RecordingSystem::allocations;
    EXPECT_EQ(heap->Allocate(40, 16), second);
    EXPECT_EQ(heap->Allocate(33, 16), first);
    EXPECT_EQ(RecordingSystem::allocations, allocations);
    EXPECT_EQ(heap->GetCachedTotal(), 0u);
    EXPECT_EQ(heap->GetCachedBlockCount(), 0u);
    heap->Deallocate(first);
    heap->Deallocate(second);
}

// The block counts as 16 bytes in the total, not 24. A request for 17 needs the 32-byte class and
// must pass it by.
TEST_F(ThreadHeapTest, ABlockOf24UsableBytesServesOnlyRequestsUpTo16)
{
    void* const block = MakeBlock(24, 1);
    heap->Deallocate(block);
    EXPECT_EQ(heap->GetCachedTotal(), 16u);
    EXPECT_EQ(heap->GetBinHead(ThreadHeap::GetBin(1, 0)), block);

    void* const larger = heap->Allocate(17, 16);
    EXPECT_NE(larger, block);
    EXPECT_EQ(heap->Allocate(16, 16), block);
    heap->Deallocate(larger);
    heap->Deallocate(block);
}

TEST_F(ThreadHeapTest, BlocksJustAboveTheLargestClassAreCachedThereAndLargerOnesReleased)
{
    struct Case {
        std::size_t usable;
        bool cached;
    };
    const Case cases[] = {{16384, true}, {16385, true}, {16399, true}, {16400, false}, {20000, false}};
    for (const Case& c : cases) {
        // An address released in an earlier round may come back from MakeBlock, and its old entry
        // would then look like a release of the new block.
        RecordingSystem::released.clear();
        void* const block = MakeBlock(c.usable, 1);
        heap->Deallocate(block);
        EXPECT_EQ(RecordingSystem::WasReleased(block), !c.cached) << c.usable;
        EXPECT_EQ(heap->GetCachedTotal(), c.cached ? 16384u : 0u) << c.usable;
        if (c.cached) {
            ASSERT_EQ(heap->Allocate(16384, 16), block) << c.usable;
            // The block is freed past the heap so that the cache is empty again and the next
            // round's total starts from 0.
            RecordingSystem::Free(block);
        }
    }
}

// The cached block has room for 16385 bytes, yet it counts as 16384 in its bin, so a larger
// request has to go to the system.
TEST_F(ThreadHeapTest, RequestsAbove16KNeverComeFromTheCache)
{
    void* const cached = MakeBlock(16399, 1);
    heap->Deallocate(cached);
    void* const large = heap->Allocate(16385, 16);
    ASSERT_NE(large, nullptr);
    EXPECT_NE(large, cached);
    EXPECT_EQ(heap->GetCachedTotal(), 16384u);
    heap->Deallocate(large);
    // The runtime may round the request up. From 16400 usable bytes the block is released, below
    // that it is cached. The release check comes first so that the size of a freed block is not
    // read.
    EXPECT_TRUE(RecordingSystem::WasReleased(large) || SystemAlignedGetSize(large) < 16400);
}

// A request searches its own alignment class and the stricter ones, not the looser. With both
// blocks cached, alignment 128 finds only the strict one and alignment 8 is then served by the
// loose one.
TEST_F(ThreadHeapTest, StricterAlignmentClassesServeLooserRequests)
{
    void* const strict = MakeBlock(64, 2);
    heap->Deallocate(strict);
    EXPECT_EQ(heap->TakeCachedBlock(64, 256), nullptr) << "alignment 256 never uses the cache";
    EXPECT_EQ(heap->TakeCachedBlock(64, 12), nullptr) << "no class is a multiple of 12";
    EXPECT_EQ(heap->Allocate(64, 8), strict);
    heap->Deallocate(strict);

    void* const loose = MakeBlock(64, 1);
    heap->Deallocate(loose);
    EXPECT_EQ(heap->TakeCachedBlock(64, 128), strict) << "a 16-aligned block never serves alignment 128";
    EXPECT_EQ(heap->TakeCachedBlock(64, 8), loose);
    heap->Deallocate(strict);
    heap->Deallocate(loose);
}

TEST_F(ThreadHeapTest, BlocksAlignedOnlyTo4ServeOnlyAlignment4)
{
    void* const block = MakeBlock(32, 0);
    heap->Deallocate(block);
    EXPECT_EQ(heap->TakeCachedBlock(32, 16), nullptr);
    EXPECT_EQ(heap->Allocate(32, 1), block);
    heap->Deallocate(block);
}

TEST_F(ThreadHeapTest, AlignmentsTheCacheCannotServeComeFromTheSystem)
{
    for (const std::size_t alignment : {256u, 4096u, 12u}) {
        void* const block = heap->Allocate(100, alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % alignment, 0u) << alignment;
        heap->Deallocate(block);
    }
}

// Four blocks of 16384 fill the limit of 65536 exactly. The fifth and sixth each push out one
// block from the old end, so blocks 0 and 1 leave in that order.
TEST_F(ThreadHeapTest, TrimReleasesTheOldestBlocksFirst)
{
    std::vector<void*> blocks;
    for (int index = 0; index < 6; ++index)
        blocks.push_back(MakeBlock(16384, 1));
    for (int index = 0; index < 4; ++index)
        heap->Deallocate(blocks[index]);
    EXPECT_EQ(heap->GetCachedTotal(), 65536u) << "at the limit nothing goes";
    EXPECT_TRUE(RecordingSystem::released.empty());

    heap->Deallocate(blocks[4]);
    heap->Deallocate(blocks[5]);
    EXPECT_EQ(heap->GetCachedTotal(), 65536u);
    EXPECT_EQ(RecordingSystem::released, (std::vector<const void*>{blocks[0], blocks[1]}));
    EXPECT_EQ(heap->GetOldestCachedBlock(), blocks[2]);
    EXPECT_EQ(heap->GetNewestCachedBlock(), blocks[5]);
}

// The age order runs across bins: 48 + 4 * 16384 is 65584, over the limit, so the small block goes
// although its bin received nothing new.
TEST_F(ThreadHeapTest, TakingABlockRemovesItFromTheAgeOrder)
{
    std::vector<void*> big;
    for (int index = 0; index < 4; ++index)
        big.push_back(MakeBlock(16384, 1));
    void* const small = MakeBlock(48, 1);
    heap->Deallocate(small);
    for (void* block : big)
        heap->Deallocate(block);
    EXPECT_EQ(RecordingSystem::released, std::vector<const void*>{small}) << "the small block was oldest";

    // This again brings the total to 65584 and evicts big[0]. Taking big[3] must then unlink it
    // from the new end and leave big[1] as the oldest.
    heap->Deallocate(MakeBlock(48, 1));
    EXPECT_EQ(RecordingSystem::released.back(), big[0]);
    EXPECT_EQ(heap->TakeCachedBlock(16384, 16), big[3]);
    EXPECT_EQ(heap->GetOldestCachedBlock(), big[1]);
    heap->Deallocate(big[3]);
    EXPECT_EQ(heap->GetCachedTotal(), 3u * 16384u + 48u);
}

// Steps of 97 bytes are wider than a 16-byte class, so successive requests fall in different size
// classes and the cache has to trim instead of reusing one bin.
TEST_F(ThreadHeapTest, ManySizesStayWithinTheLimit)
{
    for (std::size_t size = 0; size <= 16384; size += 97) {
        void* const block = heap->Allocate(size, 16);
        ASSERT_NE(block, nullptr);
        heap->Deallocate(block);
        ASSERT_LE(heap->GetCachedTotal(), heap->GetCacheLimit());
    }
    const std::uint32_t cachedTotal = heap->GetCachedTotal();
    std::uint32_t total = 0;
    for (std::uint32_t bin = 0; bin < ThreadHeap::BinCount; ++bin) {
        while (void* block = heap->GetBinHead(bin)) {
            // GetBinHead leaves the block linked, so the loop ends only because of this removal,
            // which must come before the block is freed.
            heap->RemoveCachedBlock(block, bin);
            SystemAlignedFree(block);
            total += static_cast<std::uint32_t>(ThreadHeap::GetClassSize(bin % ThreadHeap::SizeClassCount));
        }
    }
    EXPECT_EQ(heap->GetCachedTotal(), 0u);
    EXPECT_EQ(heap->GetOldestCachedBlock(), nullptr);
    EXPECT_EQ(total, cachedTotal) << "the bins hold what the total says";
}

TEST_F(ThreadHeapTest, FlushReleasesEverything)
{
    void* const first = heap->Allocate(100, 16);
    void* const second = heap->Allocate(3000, 16);
    heap->Deallocate(first);
    heap->Deallocate(second);
    heap->Flush();
    EXPECT_EQ(heap->GetCachedTotal(), 0u);
    EXPECT_EQ(heap->GetOldestCachedBlock(), nullptr);
    EXPECT_TRUE(RecordingSystem::WasReleased(first));
    EXPECT_TRUE(RecordingSystem::WasReleased(second));
    EXPECT_EQ(heap->TakeCachedBlock(100, 16), nullptr);
}

// Pinning the size to 64 makes the outcome exact: 8 and 64 bytes fit in place, 4000 does not. Byte
// 63 shows that the whole old content moved, and the old block then serves the next 64-byte
// request.
TEST_F(ThreadHeapTest, ReallocateShrinksInPlaceAndMovesToGrow)
{
    void* const block = heap->Reallocate(nullptr, 64, 16);
    ASSERT_NE(block, nullptr);
    PinUsableSize(block, 64);
    std::memset(block, 0x5A, 64);
    EXPECT_EQ(heap->Reallocate(block, 8, 16), block);
    EXPECT_EQ(heap->Reallocate(block, 64, 16), block);

    void* const grown = heap->Reallocate(block, 4000, 16);
    ASSERT_NE(grown, block);
    EXPECT_EQ(static_cast<unsigned char*>(grown)[63], 0x5A);
    EXPECT_NE(heap->GetCachedTotal(), 0u) << "the old block went to the cache";
    EXPECT_EQ(heap->Allocate(64, 16), block);
    heap->Deallocate(block);
    heap->Deallocate(grown);
}

// Requests of 20000 bytes are beyond the cache, so they are certain to reach the refusing system.
// A failed Reallocate leaves the old block with the caller, who still has to free it.
TEST_F(ThreadHeapTest, FailuresAnswerNullAndKeepTheOldBlock)
{
    void* const block = heap->Allocate(64, 16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 3, 64);
    RecordingSystem::failAllocations = true;
    EXPECT_EQ(heap->Allocate(20000, 16), nullptr);
    EXPECT_EQ(heap->Reallocate(block, 20000, 16), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(block)[63], 3);
    RecordingSystem::failAllocations = false;
    heap->Deallocate(block);
    heap->Deallocate(nullptr);
}

} // namespace
} // namespace Kestrum
