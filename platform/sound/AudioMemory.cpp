/*
 * Hands out 16-byte aligned blocks from one caller-supplied pool, or from the C heap while no pool
 * is set. The pool is a gapless row of blocks, each a header followed by its data, so walking it
 * means adding sizes from the first header on. The public functions take the pool's mutex before
 * they touch its state; the helpers in the unnamed namespace expect it to be held already. Taking
 * a block splits a larger one and raises the used count; Free reverses the count and merges free
 * neighbours.
 */
#include "platform/sound/AudioMemory.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace Kestrum::Audio {

namespace {

constexpr std::size_t Alignment = 16;

// Every block of the pool starts with this header; blocks lie back to back.
struct BlockHeader {
    std::size_t size = 0; // bytes after the header
    bool free = true;
};

// Rounded up so that the data after a header is as aligned as the header itself: a 16-byte header
// stays 16, a 24-byte one would take 32.
constexpr std::size_t HeaderSize = (sizeof(BlockHeader) + Alignment - 1) / Alignment * Alignment;

// A null begin means no pool is in use. The used count covers taken blocks together with their
// headers.
struct Pool {
    std::mutex mutex;
    std::uint8_t* begin = nullptr;
    std::uint8_t* end = nullptr;
    std::size_t used = 0;
    std::size_t reserve = 0;
};

// Built on the first call, so allocations made while other statics are constructed already find
// it.
Pool& GetPool()
{
    static Pool pool;
    return pool;
}

// 1 gives 16, 16 stays 16 and 17 gives 32.
std::size_t RoundUp(const std::size_t size)
{
    return (size + Alignment - 1) / Alignment * Alignment;
}

BlockHeader* HeaderOf(void* block)
{
    return reinterpret_cast<BlockHeader*>(static_cast<std::uint8_t*>(block) - HeaderSize);
}

// Null after the last block, whose data ends exactly at the pool's end.
BlockHeader* NextBlock(const Pool& pool, BlockHeader* header)
{
    std::uint8_t* const next = reinterpret_cast<std::uint8_t*>(header) + HeaderSize + header->size;
    return next < pool.end ? reinterpret_cast<BlockHeader*>(next) : nullptr;
}

void SplitBlock(const Pool& pool, BlockHeader* header, const std::size_t size)
{
    // Splits only when the rest can hold a header and 16 bytes of data. With a 16-byte header, a
    // 64-byte block asked for 32 leaves a free block of 16; a 48-byte block is handed out whole.
    if (header->size < size + HeaderSize + Alignment)
        return;
    BlockHeader* const rest = reinterpret_cast<BlockHeader*>(reinterpret_cast<std::uint8_t*>(header) + HeaderSize + size);
    rest->size = header->size - size - HeaderSize;
    rest->free = true;
    header->size = size;
    (void)pool;
}

void MergeFreeBlocks(const Pool& pool)
{
    BlockHeader* header = reinterpret_cast<BlockHeader*>(pool.begin);
    while (header) {
        BlockHeader* const next = NextBlock(pool, header);
        if (header->free && next && next->free) {
            // The header is not advanced after a merge, so a run of three or more free blocks
            // collapses into one.
            header->size += HeaderSize + next->size;
            continue;
        }
        header = next;
    }
}

bool IsInPool(const Pool& pool, const void* block)
{
    const std::uint8_t* const bytes = static_cast<const std::uint8_t*>(block);
    return pool.begin && bytes >= pool.begin && bytes < pool.end;
}

void* TakeBlock(Pool& pool, const std::size_t size)
{
    for (BlockHeader* header = reinterpret_cast<BlockHeader*>(pool.begin); header; header = NextBlock(pool, header)) {
        if (!header->free || header->size < size)
            continue;
        SplitBlock(pool, header, size);
        header->free = false;
        // Counted after the split, from the block's final size, because Free subtracts that same
        // size.
        pool.used += header->size + HeaderSize;
        return reinterpret_cast<std::uint8_t*>(header) + HeaderSize;
    }
    return nullptr;
}

// Free bytes may be scattered over several blocks, so one block must be large enough by itself.
bool HasFreeBlock(const Pool& pool, const std::size_t size)
{
    for (BlockHeader* header = reinterpret_cast<BlockHeader*>(pool.begin); header; header = NextBlock(pool, header)) {
        if (header->free && header->size >= size)
            return true;
    }
    return false;
}

// Whether a data block of the size leaves the reserve free.
bool CanTake(const Pool& pool, const std::size_t size)
{
    if (!pool.begin)
        return true;
    const std::size_t capacity = static_cast<std::size_t>(pool.end - pool.begin);
    const std::size_t needed = size + HeaderSize;
    // The capacity test comes first so that the unsigned subtraction after it cannot wrap. With
    // 1024 bytes, 512 used, a reserve of 256 and 16-byte headers, a request of 128 leaves 368 and
    // passes; one of 256 leaves 240 and is refused.
    return pool.used + needed <= capacity && capacity - pool.used - needed >= pool.reserve &&
           HasFreeBlock(pool, size);
}

} // namespace

bool InitializeMemory(void* const block, const std::size_t size, const std::size_t reserve)
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    if (pool.begin || !block)
        return false;
    const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(block);
    // Bytes to skip up to the next aligned address: an address ending in hex 8 skips 8.
    const std::size_t skip = RoundUp(address) - address;
    if (size < skip + HeaderSize * 2 + Alignment)
        return false;
    pool.begin = static_cast<std::uint8_t*>(block) + skip;
    // Rounded down to whole units so that block sizes add up exactly to the pool's end, which
    // NextBlock relies on.
    const std::size_t usable = (size - skip) / Alignment * Alignment;
    pool.end = pool.begin + usable;
    BlockHeader* const first = new (pool.begin) BlockHeader();
    first->size = usable - HeaderSize;
    first->free = true;
    pool.used = 0;
    // A 2 MiB pool asked for a 1 MiB reserve holds back 512 KiB.
    pool.reserve = std::min(reserve, usable / 4);
    return true;
}

// The memory stays with the caller; only the record of it is cleared, after which InitializeMemory
// accepts a pool again.
void ShutdownMemory()
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    pool.begin = nullptr;
    pool.end = nullptr;
    pool.used = 0;
    pool.reserve = 0;
}

bool HasMemoryPool()
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.begin != nullptr;
}

bool CanAllocate(const std::size_t requested)
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return CanTake(pool, RoundUp(requested == 0 ? 1 : requested));
}

void* Allocate(const std::size_t requested)
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    const std::size_t size = RoundUp(requested == 0 ? 1 : requested);
    // aligned_alloc expects a size that is a multiple of the alignment, which the rounding above
    // provides.
    if (!pool.begin)
        return std::aligned_alloc(Alignment, size);
    return CanTake(pool, size) ? TakeBlock(pool, size) : nullptr;
}

void* AllocateRecord(const std::size_t requested)
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    const std::size_t size = RoundUp(requested == 0 ? 1 : requested);
    if (!pool.begin)
        return std::aligned_alloc(Alignment, size);
    // CanTake is skipped on purpose: this is the path that may use the reserve.
    if (void* const block = TakeBlock(pool, size))
        return block;
    std::fprintf(stderr, "Kestrum: the sound memory pool is exhausted (%zu bytes wanted, %zu of %zu in use)\n",
                 requested, pool.used, static_cast<std::size_t>(pool.end - pool.begin));
    std::abort();
}

void Free(void* const block)
{
    if (!block)
        return;
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    // Blocks taken from the C heap before the pool was set lie outside it and go back to the heap.
    if (!IsInPool(pool, block)) {
        std::free(block);
        return;
    }
    BlockHeader* const header = HeaderOf(block);
    header->free = true;
    pool.used -= header->size + HeaderSize;
    MergeFreeBlocks(pool);
}

std::size_t GetMemoryUsed()
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.used;
}

std::size_t GetMemoryFree()
{
    Pool& pool = GetPool();
    const std::lock_guard<std::mutex> lock(pool.mutex);
    return pool.begin ? static_cast<std::size_t>(pool.end - pool.begin) - pool.used : 0;
}

} // namespace Kestrum::Audio
