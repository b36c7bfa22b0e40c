#pragma once

#include <cstdint>

namespace Kestrum {

class HandleableBase;

// The process-wide table behind every object handle. A handle is 32 bits: bits 0-15 the slot index,
// bits 16-30 the slot's generation (1 to 32,767 while live); all bits set is the invalid handle.
// Free slot indices wait in a ring and are handed out in ring order, so a freed slot is reused only
// after every other free slot has been taken once. Used from the main thread only; no locks.
class HandleTable {
public:
    static constexpr std::uint32_t EntryCount = 65535;
    static constexpr std::uint32_t InvalidHandle = 0xFFFFFFFFu;
    static constexpr std::uint32_t MaxGeneration = 0x7FFF;

    // The global table: made with budget "TBD" by core start-up, deleted by core shutdown.
    // Create is false when one exists already.
    static bool Create();
    static void Destroy();
    static HandleTable* GetInstance();

    // Every slot free with generation 0; the ring holds 0, 1, ..., 65,534.
    HandleTable();
    HandleTable(const HandleTable&) = delete;
    HandleTable& operator=(const HandleTable&) = delete;

    // The next slot in ring order for the object, its generation advanced (wrapping from 32,767 to 1).
    // InvalidHandle for a null object or when every slot is in use.
    std::uint32_t Allocate(HandleableBase* object);
    // Releases the slot of a live handle (IsValid) and queues its index for reuse; the generation stays.
    // False, changing nothing, for any other handle: invalid, out of range, stale or already freed.
    bool Free(std::uint32_t handle);
    // Not InvalidHandle, index in range, slot in use and generation equal to the slot's.
    bool IsValid(std::uint32_t handle) const;
    // The slot's object without any test; callers test IsValid first.
    HandleableBase* GetPointer(std::uint32_t handle) const;

    std::uint32_t GetLiveCount() const { return m_liveCount; }

    static constexpr std::uint32_t GetIndex(std::uint32_t handle) { return handle & 0xFFFFu; }
    static constexpr std::uint32_t GetAllocationCount(std::uint32_t handle) { return (handle >> 16) & MaxGeneration; }
    // position + 1, wrapping from 65,534 to 0.
    static constexpr std::uint32_t NextRingPosition(std::uint32_t position)
    {
        return position + 1 >= EntryCount ? 0 : position + 1;
    }

private:
    static constexpr std::uint32_t EmptyRingSlot = 0xFFFFFFFFu;

    // The object pointer is pointer-sized (it was a 32-bit field on the original 32-bit build).
    struct Entry {
        HandleableBase* object = nullptr;
        std::uint16_t generation = 0;
    };

    static std::uint16_t NextGeneration(std::uint16_t generation);

    Entry m_entries[EntryCount];
    std::uint32_t m_freeRing[EntryCount];
    std::uint32_t m_takeCursor = 0;
    std::uint32_t m_putCursor = 0;
    std::uint32_t m_liveCount = 0;
};

// Deletes the global handle table; nothing when there is none.
void DestroyHandleTable();

} // namespace Kestrum
