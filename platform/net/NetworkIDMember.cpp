/*
 * Holds the process-wide id state for replication: the counter behind static network ids, one flag
 * per 16-bit replicated-set id with a cursor to the next one, and a locked list of ids to skip.
 * Reserving an id marks its flag and then moves the cursor, which searches the flags a word at a
 * time. Reading the cursor marks nothing, so an id counts as taken only once it is reserved.
 */
#include "platform/net/NetworkIDMember.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <mutex>
#include <vector>

namespace Kestrum {

namespace {

std::atomic<bool> s_staticIDsEnabled{false};
std::atomic<std::uint64_t> s_staticIDCounter{0};
std::atomic<std::uint16_t> s_nextReplicatedSetID{static_cast<std::uint16_t>(FirstStaticNetworkID)};

constexpr std::uint32_t IdCount = 65536;
constexpr std::uint32_t WordBits = 64;
constexpr std::uint32_t LastRunTimeId = 0xFFFE;
constexpr std::uint32_t RunTimeIdCount = LastRunTimeId - FirstStaticNetworkID + 1;
constexpr std::uint32_t MaximumCursorSteps = 65535;

// Plain words without a lock, unlike the skipped list, so calls that touch the flags must not
// overlap between threads.
std::uint64_t s_usedIds[IdCount / WordBits] = {};

std::mutex s_skippedMutex;
std::vector<std::uint64_t> s_skippedIds;

bool IsUsed(std::uint32_t id)
{
    return (s_usedIds[id / WordBits] >> (id % WordBits)) & 1u;
}

// The lowest free id in [first, last]; IdCount when there is none. A word at a time.
std::uint32_t FindFreeId(std::uint32_t first, std::uint32_t last)
{
    if (first > last)
        return IdCount;
    std::uint32_t word = first / WordBits;
    // Masks off the ids below first: 2069 is bit 21 of word 32, so bits 0 to 20 are cleared and
    // cannot be found.
    std::uint64_t free = ~s_usedIds[word] & (~std::uint64_t(0) << (first % WordBits));
    const std::uint32_t lastWord = last / WordBits;
    while (free == 0 && word < lastWord)
        free = ~s_usedIds[++word];
    if (free == 0)
        return IdCount;
    const std::uint32_t id = word * WordBits + static_cast<std::uint32_t>(std::countr_zero(free));
    // The last word is not masked, so 0xFFFF, which is never marked, can turn up here when last is
    // 0xFFFE.
    return id <= last ? id : IdCount;
}

// Where the cursor rests after stepping from cursor: cursor + 1 (16-bit), 0xFFFF becoming 2069, until an id is
// free or 65,535 steps are made.
std::uint16_t NextFreeCursor(std::uint16_t cursor)
{
    const std::uint32_t start = static_cast<std::uint16_t>(cursor + 1);
    std::uint32_t steps = 0;
    if (start != NoNetworkObjectId) {
        const std::uint32_t found = FindFreeId(start, LastRunTimeId);
        if (found != IdCount)
            return static_cast<std::uint16_t>(found);
        steps = LastRunTimeId - start + 1;
    }
    const std::uint32_t remaining = MaximumCursorSteps - steps;
    if (remaining == 0)
        return static_cast<std::uint16_t>(LastRunTimeId);
    const std::uint32_t found = FindFreeId(static_cast<std::uint32_t>(FirstStaticNetworkID), LastRunTimeId);
    if (found != IdCount && found - FirstStaticNetworkID < remaining)
        return static_cast<std::uint16_t>(found);
    // With every id taken, a cursor at 2069 uses 63,465 steps to reach 0xFFFE; the 2,070 left end
    // at 2069 + 2069 = 4138, where single steps would have stopped.
    return static_cast<std::uint16_t>(FirstStaticNetworkID + (remaining - 1) % RunTimeIdCount);
}

} // namespace

bool SetNetworkID(Net::NetworkIDObject& member, std::uint64_t id)
{
    return member.SetNetworkID(id);
}

bool AssignStaticNetworkID(Net::NetworkIDObject& member)
{
    // The counter moves before the id is tried, so a refused id is used up as well.
    const std::uint64_t counter = s_staticIDCounter.fetch_add(1);
    return member.SetNetworkID(counter + FirstStaticNetworkID);
}

void SetStaticNetworkIDsEnabled(bool enabled)
{
    s_staticIDsEnabled = enabled;
    if (enabled) {
        s_staticIDCounter = 0;
        s_nextReplicatedSetID = static_cast<std::uint16_t>(FirstStaticNetworkID);
    }
}

bool AreStaticNetworkIDsEnabled()
{
    return s_staticIDsEnabled;
}

std::uint16_t GetNextReplicatedSetID()
{
    return s_nextReplicatedSetID;
}

void SetNextReplicatedSetID(std::uint16_t id)
{
    s_nextReplicatedSetID = id;
}

void ReserveNetworkObjectId(const std::uint16_t id)
{
    if (id != NoNetworkObjectId)
        s_usedIds[id / WordBits] |= std::uint64_t(1) << (id % WordBits);
    s_nextReplicatedSetID = NextFreeCursor(s_nextReplicatedSetID);
}

void ReleaseNetworkObjectId(const std::uint16_t id)
{
    if (id != NoNetworkObjectId)
        s_usedIds[id / WordBits] &= ~(std::uint64_t(1) << (id % WordBits));
}

bool IsNetworkObjectIdUsed(const std::uint16_t id)
{
    return id != NoNetworkObjectId && IsUsed(id);
}

void ClearNetworkObjectIds()
{
    std::fill(std::begin(s_usedIds), std::end(s_usedIds), 0);
}

void AddSkippedNetworkId(const std::uint64_t id)
{
    const std::lock_guard lock(s_skippedMutex);
    s_skippedIds.push_back(id);
}

bool ConsumeSkippedNetworkId(const std::uint64_t id)
{
    const std::lock_guard lock(s_skippedMutex);
    const auto found = std::find(s_skippedIds.begin(), s_skippedIds.end(), id);
    if (found == s_skippedIds.end())
        return false;
    // Removes one entry, so an id added twice can be consumed twice.
    s_skippedIds.erase(found);
    return true;
}

void ClearSkippedNetworkIds()
{
    const std::lock_guard lock(s_skippedMutex);
    s_skippedIds.clear();
}

} // namespace Kestrum
