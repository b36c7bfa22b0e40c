/*
 * Checks the layer beneath the memory manager, which supplies aligned blocks and can tell their
 * usable size. A parameterized test covers combinations of size and alignment, and the tests after
 * it cover failing requests, null, reallocation and the C-linkage entry points. Builds without the
 * sanitizer also check where memory comes from: this layer must draw on mimalloc, while malloc and
 * its relatives remain those of the C library.
 */
#include "core/memory/SystemAlignedMemory.h"
#include "tests/core/memory/MemoryTestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#ifndef KESTRUM_SANITIZE
#include <mimalloc.h>
#endif

namespace Kestrum {
namespace {

using TestSupport::IsAligned;

// Serves as the test parameter and again as the row type in the mimalloc test.
struct AlignedCase {
    std::size_t size;
    std::size_t alignment;
};

class SystemLayerAlignment : public testing::TestWithParam<AlignedCase> {};

TEST_P(SystemLayerAlignment, BlocksAreAlignedAndFullyUsable)
{
    const AlignedCase c = GetParam();
    std::vector<void*> blocks;
    for (int round = 0; round < 16; ++round) {
        void* block = SystemAlignedAllocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(IsAligned(block, c.alignment)) << block;
        const std::size_t usable = SystemAlignedGetSize(block);
        EXPECT_GE(usable, c.size);
        // Holds for powers of two up to 16, and for 0 too, since 0 & (0 - 1) is 0. An alignment of
        // 12 fails it, as 12 & 11 is 8; such blocks may be larger than asked.
        if (c.alignment <= 16 && (c.alignment & (c.alignment - 1)) == 0) {
            EXPECT_EQ(usable, c.size) << "without padding the usable size is the size asked for, on any runtime";
        }
        // Fills the whole usable size, not just the size requested, because callers may use all of
        // it.
        std::memset(block, 0xA5, usable);
        blocks.push_back(block);
    }
    for (void* block : blocks)
        SystemAlignedFree(block);
}

// Besides the usual pairs there are sizes and alignments of 0, alignments that are no power of two
// (12, 24 and 48) and one far larger than its block (1 byte at 4096).
INSTANTIATE_TEST_SUITE_P(Sizes, SystemLayerAlignment,
                         testing::Values(AlignedCase{0, 0}, AlignedCase{0, 16}, AlignedCase{1, 1}, AlignedCase{7, 4},
                                         AlignedCase{16, 8}, AlignedCase{24, 16}, AlignedCase{100, 32},
                                         AlignedCase{33, 64}, AlignedCase{16384, 128}, AlignedCase{5000, 256},
                                         AlignedCase{1, 4096}, AlignedCase{40, 12}, AlignedCase{40, 24},
                                         AlignedCase{70000, 48}, AlignedCase{1 << 20, 16}));

TEST(SystemLayer, ImpossibleRequestsFailWithNull)
{
    // Close to SIZE_MAX, adding padding would wrap to a small size; PTRDIFF_MAX - 8 sits just
    // below the largest object size, so a little padding pushes it over.
    for (const std::size_t size : {SIZE_MAX, SIZE_MAX - 16, SIZE_MAX / 2, static_cast<std::size_t>(PTRDIFF_MAX) - 8})
        EXPECT_EQ(SystemAlignedAllocate(size, 16), nullptr) << size;
    // The size is harmless here, so the alignment alone must cause the failure.
    EXPECT_EQ(SystemAlignedAllocate(16, SIZE_MAX / 4 + 3), nullptr) << "an alignment no block can have";
}

TEST(SystemLayer, FreeAndSizeOfNullAreHarmless)
{
    SystemAlignedFree(nullptr);
    EXPECT_EQ(SystemAlignedGetSize(nullptr), 0u);
}

TEST(SystemLayer, ReallocateKeepsBlocksThatFitAndMovesTheRest)
{
    void* const fresh = SystemAlignedReallocate(nullptr, 40, 16);
    ASSERT_NE(fresh, nullptr);
    std::memset(fresh, 7, 40);
    EXPECT_EQ(SystemAlignedReallocate(fresh, 10, 16), fresh) << "shrinking never moves";
    // Growing up to the usable size also stays in place, since the block already has that room.
    EXPECT_EQ(SystemAlignedReallocate(fresh, SystemAlignedGetSize(fresh), 16), fresh);

    void* const grown = SystemAlignedReallocate(fresh, 5000, 16);
    ASSERT_NE(grown, nullptr);
    ASSERT_NE(grown, fresh);
    for (int index = 0; index < 40; ++index)
        ASSERT_EQ(static_cast<unsigned char*>(grown)[index], 7) << index;

    // 100 bytes fit in the old block, so a move here is due to the alignment.
    void* const realigned = SystemAlignedReallocate(grown, 100, 4096);
    ASSERT_NE(realigned, nullptr);
    EXPECT_TRUE(IsAligned(realigned, 4096));
    // Byte 39 is the last one of the original pattern, which has been through both reallocations
    // by now.
    EXPECT_EQ(static_cast<unsigned char*>(realigned)[39], 7);
    SystemAlignedFree(realigned);
}

TEST(SystemLayer, FailedReallocateLeavesTheOldBlockIntact)
{
    void* const block = SystemAlignedAllocate(32, 16);
    ASSERT_NE(block, nullptr);
    std::memset(block, 9, 32);
    EXPECT_EQ(SystemAlignedReallocate(block, SIZE_MAX / 2, 16), nullptr);
    // The last byte is unchanged and the block is still the caller's to free.
    EXPECT_EQ(static_cast<unsigned char*>(block)[31], 9);
    SystemAlignedFree(block);
}

TEST(SystemLayer, CLinkageFormsShareTheLayer)
{
    void* const block = KestrumSystemAlignedAllocate(66584576, 512);
    ASSERT_NE(block, nullptr);
    EXPECT_TRUE(IsAligned(block, 512));
    // A block from the C function is measured by the C++ one, so both must agree on how a block is
    // laid out.
    EXPECT_GE(SystemAlignedGetSize(block), 66584576u);
    KestrumSystemAlignedFree(block);
}

// Sanitizer builds replace malloc with their own and keep the C library under the memory manager.
#ifndef KESTRUM_SANITIZE
// The file that defines the function the program's calls of the name reach.
std::string GetDefiningLibrary(const char* function)
{
    Dl_info info = {};
    // RTLD_DEFAULT searches in the order the program's own lookups use, so a replacement loaded
    // ahead of the C library would be found first. dladdr then turns the address into a file name.
    void* const address = dlsym(RTLD_DEFAULT, function);
    if (!address || !dladdr(address, &info) || !info.dli_fname)
        return "<unknown>";
    return info.dli_fname;
}

TEST(SystemLayer, MallocStaysTheCLibrarys)
{
    // A failed lookup gives "<unknown>", which lacks "/libc.so" and so fails the test as well.
    for (const char* function : {"malloc", "free", "realloc", "calloc", "posix_memalign"})
        EXPECT_NE(GetDefiningLibrary(function).find("/libc.so"), std::string::npos) << function;
}

TEST(SystemLayer, BlocksComeFromMimallocAndMallocFromTheCLibrary)
{
    // Covers an empty block, small and large alignments, one that is no power of two, and a block
    // of 1 MiB, so that none of these cases falls back to another allocator.
    const AlignedCase cases[] = {{0, 4}, {64, 16}, {1000, 128}, {5000, 4096}, {40, 24}, {1 << 20, 16}};
    for (const AlignedCase& c : cases) {
        void* const block = SystemAlignedAllocate(c.size, c.alignment);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(mi_is_in_heap_region(block)) << c.size << " aligned to " << c.alignment;
        SystemAlignedFree(block);
    }
    // The opposite check: a block from malloc must lie outside mimalloc's memory, otherwise the
    // test above would prove nothing.
    void* const fromC = std::malloc(64);
    ASSERT_NE(fromC, nullptr);
    EXPECT_FALSE(mi_is_in_heap_region(fromC));
    std::free(fromC);
}
#endif

} // namespace
} // namespace Kestrum
