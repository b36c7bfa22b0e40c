/*
 * Supplies the two kinds of memory networks use: lasting blocks from the engine's memory manager
 * and a reusable scratch heap for each thread. A thread finds its heap through a thread-local
 * slot, while a shared list, guarded by the mutex, remembers every heap so the pool can free them
 * all. Each Acquire that returns a heap is paired with a Release on the same thread, which empties
 * the heap for the next update.
 */
#include "world/animation/MorphemeAllocators.h"

#include "core/memory/MemoryManager.h"

#include <new>

namespace Kestrum {

namespace {

// The allocator object's size rounded up to a multiple of 128, so the heap behind it stays
// aligned. An object of 200 bytes would give (200 + 127) / 128 * 128 = 256.
constexpr std::size_t HeapOffset =
    (sizeof(Anim::FastHeapAllocator) + MorphemeTempAllocatorPool::HeapAlignment - 1) /
    MorphemeTempAllocatorPool::HeapAlignment * MorphemeTempAllocatorPool::HeapAlignment;

} // namespace

void* MorphemePersistentMemoryAllocator::Allocate(const std::size_t size, const std::size_t alignment)
{
    return MemoryManager::AllocateAligned(size, MemoryBudgets::Animation,
                                          alignment < MemoryManager::DefaultAlignment ? MemoryManager::DefaultAlignment
                                                                                      : alignment);
}

void MorphemePersistentMemoryAllocator::Free(void* const block)
{
    MemoryManager::Deallocate(block);
}

MorphemeTempAllocatorPool::MorphemeTempAllocatorPool()
{
    m_slot.Allocate();
}

// Frees the heaps of all threads, so no thread may still be using one.
MorphemeTempAllocatorPool::~MorphemeTempAllocatorPool()
{
    {
        Lock lock(m_mutex);
        for (Record* const record : m_records) {
            // The allocator was built in place inside the block, so its destructor is called by
            // hand before the block is freed.
            record->allocator->~FastHeapAllocator();
            MemoryManager::Deallocate(record->block);
            delete record;
        }
        m_records.Clear();
    }
    m_slot.Free();
}

MorphemeTempAllocatorPool::Record* MorphemeTempAllocatorPool::GetThreadRecord()
{
    Record* record = static_cast<Record*>(m_slot.GetValue());
    // The slot belongs to the calling thread, so the common path needs no lock; only the shared
    // list does.
    if (record)
        return record;
    Lock lock(m_mutex);
    void* const block = MemoryManager::AllocateAligned(HeapOffset + HeapSize, MemoryBudgets::Animation, HeapAlignment);
    if (!block)
        return nullptr;
    record = new (MemoryBudgets::Animation) Record();
    record->block = block;
    record->allocator = new (block) Anim::FastHeapAllocator(static_cast<std::uint8_t*>(block) + HeapOffset, HeapSize);
    m_records.PushBack(record);
    m_slot.SetValue(record);
    return record;
}

Anim::FastHeapAllocator* MorphemeTempAllocatorPool::Acquire()
{
    Record* const record = GetThreadRecord();
    // The flag is read without a lock because only the owning thread reaches its record here.
    if (!record || record->inUse)
        return nullptr;
    record->inUse = true;
    return record->allocator;
}

void MorphemeTempAllocatorPool::Release(Anim::FastHeapAllocator* const allocator)
{
    Record* const record = static_cast<Record*>(m_slot.GetValue());
    if (!record || !record->inUse || record->allocator != allocator)
        return;
    // Everything allocated since Acquire becomes invalid here, so results that must last belong in
    // the persistent allocator.
    allocator->Reset();
    record->inUse = false;
}

std::uint32_t MorphemeTempAllocatorPool::GetRecordCount()
{
    Lock lock(m_mutex);
    return m_records.GetSize();
}

} // namespace Kestrum
