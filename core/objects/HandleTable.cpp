/*
 * Hands out 32-bit handles for objects and tells live handles from stale ones. Allocate takes an
 * index at the take cursor and advances that slot's generation; Free empties the slot and queues
 * the index at the put cursor. A lookup must pass IsValid before GetPointer, which checks the
 * index range alone.
 */
#include "core/objects/HandleTable.h"

#include "core/memory/MemoryManager.h"
#include "core/containers/SafeDelete.h"

namespace Kestrum {

namespace {

HandleTable* g_handleTable = nullptr;

} // namespace

bool HandleTable::Create()
{
    if (g_handleTable)
        return false;
    g_handleTable = new (MemoryBudgets::TBD) HandleTable();
    return g_handleTable != nullptr;
}

void HandleTable::Destroy()
{
    SafeDelete(g_handleTable);
}

HandleTable* HandleTable::GetInstance()
{
    return g_handleTable;
}

void DestroyHandleTable()
{
    HandleTable::Destroy();
}

HandleTable::HandleTable()
{
    for (std::uint32_t index = 0; index < EntryCount; ++index)
        m_freeRing[index] = index;
}

std::uint16_t HandleTable::NextGeneration(std::uint16_t generation)
{
    // 0 is skipped, so only a slot that was never used has it: 32,767 + 1 is 0x8000, masked to 0,
    // and becomes 1.
    const std::uint16_t next = static_cast<std::uint16_t>((generation + 1u) & MaxGeneration);
    return next == 0 ? 1 : next;
}

std::uint32_t HandleTable::Allocate(HandleableBase* object)
{
    if (!object)
        return InvalidHandle;
    const std::uint32_t index = m_freeRing[m_takeCursor];
    // The take cursor has met an emptied position, so no free index is queued.
    if (index >= EntryCount)
        return InvalidHandle;
    m_freeRing[m_takeCursor] = EmptyRingSlot;
    m_takeCursor = NextRingPosition(m_takeCursor);

    Entry& entry = m_entries[index];
    entry.object = object;
    entry.generation = NextGeneration(entry.generation);
    ++m_liveCount;
    // Slot 5 on first use gives 0x00010005. Bit 31 stays clear, so no live handle equals
    // InvalidHandle.
    return index | (std::uint32_t(entry.generation) << 16);
}

bool HandleTable::Free(std::uint32_t handle)
{
    if (!IsValid(handle))
        return false;
    const std::uint32_t index = GetIndex(handle);
    m_entries[index].object = nullptr;
    --m_liveCount;
    // A live handle's index is never in the ring, so the put cursor always finds an emptied slot; the test
    // keeps a damaged ring from losing a queued index.
    if (m_freeRing[m_putCursor] >= EntryCount) {
        m_freeRing[m_putCursor] = index;
        m_putCursor = NextRingPosition(m_putCursor);
    }
    return true;
}

bool HandleTable::IsValid(std::uint32_t handle) const
{
    if (handle == InvalidHandle)
        return false;
    const std::uint32_t index = GetIndex(handle);
    if (index >= EntryCount)
        return false;
    const Entry& entry = m_entries[index];
    // The null test catches a freed slot, the generation test a reused one.
    return entry.object != nullptr && GetAllocationCount(handle) == entry.generation;
}

HandleableBase* HandleTable::GetPointer(std::uint32_t handle) const
{
    const std::uint32_t index = GetIndex(handle);
    return index < EntryCount ? m_entries[index].object : nullptr;
}

} // namespace Kestrum
