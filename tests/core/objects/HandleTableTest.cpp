/*
 * Checks a fixed table of 65535 slots that turns objects into 32-bit handles, and the typed
 * handles built on it. Free slots wait in a ring, so a freed slot goes to the back and comes round
 * again with a higher generation, which is what makes old handles detectable. The HandleTableTest
 * cases use a private table owned by the fixture. The later tests work on the global instance,
 * which has to be absent when they start and is destroyed again by those that create it.
 */
#include "core/objects/HandleTable.h"

#include "core/containers/ScopedPtr.h"
#include "core/objects/Handleable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <vector>

namespace Kestrum {
namespace {

constexpr std::uint32_t Invalid = HandleTable::InvalidHandle;

// The index sits in the low 16 bits and the generation above it, so slot 0 with generation 1 is
// 65536. Generations stop at 32767 and leave bit 31 unused.
constexpr std::uint32_t MakeHandle(std::uint32_t index, std::uint32_t generation)
{
    return index | (generation << 16);
}

class HandleTableTest : public ::testing::Test {
protected:
    // Allocates until the table is full and returns the handles given out, in order.
    std::vector<std::uint32_t> AllocateUntilFull()
    {
        std::vector<std::uint32_t> handles;
        for (;;) {
            // One object may hold many slots at once, so a single m_object is enough to fill the
            // table.
            const std::uint32_t handle = m_table->Allocate(&m_object);
            if (handle == Invalid)
                return handles;
            handles.push_back(handle);
        }
    }

    // This table is separate from the global instance, so each test starts with unused slots and
    // generation 1.
    ScopedPtr<HandleTable> m_table{new HandleTable()};
    HandleableBase m_object;
};

TEST_F(HandleTableTest, GivesOutSlotsInRingOrderStartingAtSlotZeroGenerationOne)
{
    struct Case {
        std::uint32_t expectedIndex;
        std::uint32_t expectedGeneration;
    };
    const Case cases[] = {{0, 1}, {1, 1}, {2, 1}, {3, 1}};
    for (const Case& c : cases) {
        const std::uint32_t handle = m_table->Allocate(&m_object);
        EXPECT_EQ(handle, MakeHandle(c.expectedIndex, c.expectedGeneration));
        EXPECT_EQ(HandleTable::GetIndex(handle), c.expectedIndex);
        EXPECT_EQ(HandleTable::GetAllocationCount(handle), c.expectedGeneration);
        EXPECT_TRUE(m_table->IsValid(handle));
        EXPECT_EQ(m_table->GetPointer(handle), &m_object);
    }
    EXPECT_EQ(MakeHandle(0, 1), 65536u);
    EXPECT_EQ(m_table->GetLiveCount(), 4u);
}

// The second call still gets slot 0 with generation 1, which shows that the refused one did not
// advance the ring.
TEST_F(HandleTableTest, NullObjectGetsTheInvalidHandleAndUsesNoSlot)
{
    EXPECT_EQ(m_table->Allocate(nullptr), Invalid);
    EXPECT_EQ(m_table->Allocate(&m_object), MakeHandle(0, 1));
}

TEST_F(HandleTableTest, IsValidAnswersForEachKindOfHandle)
{
    const std::uint32_t live = m_table->Allocate(&m_object);
    const std::uint32_t freed = m_table->Allocate(&m_object);
    ASSERT_TRUE(m_table->Free(freed));
    struct Case {
        const char* what;
        std::uint32_t handle;
        bool valid;
    };
    // The live handle is slot 0 and the freed one slot 1. Generation 0 is not given out, so it is
    // invalid even for an untouched slot such as 500. Bit 31 is not part of the generation, so
    // setting it leaves a live handle valid.
    const Case cases[] = {
        {"live", live, true},
        {"all bits set", Invalid, false},
        {"index 65535", MakeHandle(0xFFFF, 1), false},
        {"wrong generation of a live slot", MakeHandle(0, 2), false},
        {"generation 0 of a live slot", MakeHandle(0, 0), false},
        {"freed", freed, false},
        {"never allocated slot", MakeHandle(500, 0), false},
        {"never allocated slot, generation 1", MakeHandle(500, 1), false},
        {"live with bit 31 set", live | 0x80000000u, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_table->IsValid(c.handle), c.valid) << c.what;
}

// With slots 1 and 2 still held, 65533 allocations fit: slots 3 to 65534 in order, then slot 0,
// which was queued behind them when it was freed.
TEST_F(HandleTableTest, FreedSlotIsReusedOnlyAfterEveryOtherFreeSlotWithANewGeneration)
{
    const std::uint32_t first = m_table->Allocate(&m_object);
    m_table->Allocate(&m_object);
    m_table->Allocate(&m_object);
    ASSERT_TRUE(m_table->Free(first));
    EXPECT_FALSE(m_table->IsValid(first));

    const std::vector<std::uint32_t> rest = AllocateUntilFull();
    ASSERT_EQ(rest.size(), HandleTable::EntryCount - 2);
    for (std::uint32_t i = 0; i + 1 < rest.size(); ++i)
        ASSERT_EQ(rest[i], MakeHandle(i + 3, 1));
    EXPECT_EQ(rest.back(), MakeHandle(0, 2));
    EXPECT_FALSE(m_table->IsValid(first));
    EXPECT_EQ(m_table->GetLiveCount(), HandleTable::EntryCount);
}

// Index 65535 is not a slot, which leaves 65535 usable ones. The repeated refusals show that a
// failed allocation does not disturb the ring, since the slot freed next is found at once.
TEST_F(HandleTableTest, FullTableHoldsExactly65535AndRefusesMoreUntilOneIsFreed)
{
    const std::vector<std::uint32_t> handles = AllocateUntilFull();
    ASSERT_EQ(handles.size(), 65535u);
    EXPECT_EQ(m_table->Allocate(&m_object), Invalid);
    EXPECT_EQ(m_table->Allocate(&m_object), Invalid);

    ASSERT_TRUE(m_table->Free(handles[1234]));
    EXPECT_EQ(m_table->Allocate(&m_object), MakeHandle(1234, 2));
    EXPECT_EQ(m_table->Allocate(&m_object), Invalid);
}

TEST_F(HandleTableTest, GenerationWrapsFrom32767ToOneNeverZero)
{
    std::vector<std::uint32_t> handles = AllocateUntilFull();
    ASSERT_TRUE(m_table->Free(handles[7]));
    // Slot 7 is now the only free slot, so every allocation takes it again.
    std::uint32_t handle = 0;
    // Slot 7 already used generation 1 when the table was filled, so the loop starts at 2 and ends
    // with a freed handle of generation 32767. The next allocation must skip 0 and give 1.
    for (std::uint32_t generation = 2; generation <= HandleTable::MaxGeneration; ++generation) {
        handle = m_table->Allocate(&m_object);
        ASSERT_EQ(handle, MakeHandle(7, generation));
        ASSERT_TRUE(m_table->Free(handle));
    }
    EXPECT_EQ(HandleTable::GetAllocationCount(handle), 32767u);
    const std::uint32_t wrapped = m_table->Allocate(&m_object);
    EXPECT_EQ(wrapped, MakeHandle(7, 1));
    EXPECT_TRUE(m_table->IsValid(wrapped));
    EXPECT_FALSE(m_table->IsValid(handle));
}

// A free of anything but a live handle is refused and leaves every slot and the ring as they were.
TEST_F(HandleTableTest, FreeRefusesInvalidStaleAndDoubleFreesWithoutDamage)
{
    const std::uint32_t stale = m_table->Allocate(&m_object);
    ASSERT_TRUE(m_table->Free(stale));
    // Bring slot 0 round again so that the stale handle's slot has a new holder.
    std::vector<std::uint32_t> live = AllocateUntilFull();
    ASSERT_EQ(live.size(), HandleTable::EntryCount);
    const std::uint32_t newHolder = live.back();
    ASSERT_EQ(newHolder, MakeHandle(0, 2));
    // Entry 10 is slot 11, because this round began at slot 1.
    const std::uint32_t released = live[10];
    ASSERT_TRUE(m_table->Free(released));
    live.erase(live.begin() + 10);

    struct Case {
        const char* what;
        std::uint32_t handle;
    };
    const Case cases[] = {
        {"invalid handle", Invalid},
        {"index 65535", MakeHandle(0xFFFF, 1)},
        {"stale handle of a reused slot", stale},
        {"double free", released},
        {"wrong generation", MakeHandle(5, 3)},
        {"generation 0", MakeHandle(5, 0)},
    };
    // Each refusal is repeated to show that the first one did not change the slot into a state
    // where the second would succeed.
    for (const Case& c : cases) {
        EXPECT_FALSE(m_table->Free(c.handle)) << c.what;
        EXPECT_FALSE(m_table->Free(c.handle)) << c.what << " (again)";
    }
    EXPECT_TRUE(m_table->IsValid(newHolder));
    EXPECT_EQ(m_table->GetPointer(newHolder), &m_object);
    for (const std::uint32_t handle : live)
        ASSERT_TRUE(m_table->IsValid(handle));
    EXPECT_EQ(m_table->GetLiveCount(), HandleTable::EntryCount - 1);

    // The one free slot is queued exactly once.
    EXPECT_EQ(m_table->Allocate(&m_object), MakeHandle(HandleTable::GetIndex(released), 2));
    // Had a refused free queued slot 11 a second time, this call would hand it out again instead
    // of finding the table full.
    EXPECT_EQ(m_table->Allocate(&m_object), Invalid);
}

// A duplicate in the ring would give one index to two holders. Counting distinct indices after
// filling the table finds that, and a lost index as well.
TEST_F(HandleTableTest, RepeatedFreesKeepEveryIndexQueuedOnce)
{
    std::vector<std::uint32_t> handles;
    for (int i = 0; i < 10; ++i)
        handles.push_back(m_table->Allocate(&m_object));
    for (const std::uint32_t handle : handles) {
        EXPECT_TRUE(m_table->Free(handle));
        EXPECT_FALSE(m_table->Free(handle));
    }
    const std::vector<std::uint32_t> all = AllocateUntilFull();
    ASSERT_EQ(all.size(), HandleTable::EntryCount);
    std::set<std::uint32_t> indices;
    for (const std::uint32_t handle : all)
        indices.insert(HandleTable::GetIndex(handle));
    EXPECT_EQ(indices.size(), HandleTable::EntryCount);
}

// The ring has 65535 positions, not 65536, so the step after 65534 has to go to 0 and cannot rely
// on 16-bit overflow.
TEST(HandleTableRingTest, CursorWrapsFromTheLastSlotToZero)
{
    const std::uint32_t cases[][2] = {{0, 1}, {1, 2}, {65533, 65534}, {65534, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(HandleTable::NextRingPosition(c[0]), c[1]) << c[0];
}

// A second Create reports failure and keeps the existing table, and destroying when there is none
// does nothing.
TEST(HandleTableGlobalTest, CreateMakesOneTableAndDestroyRemovesIt)
{
    ASSERT_EQ(HandleTable::GetInstance(), nullptr);
    ASSERT_TRUE(HandleTable::Create());
    HandleTable* const table = HandleTable::GetInstance();
    ASSERT_NE(table, nullptr);
    EXPECT_FALSE(HandleTable::Create());
    EXPECT_EQ(HandleTable::GetInstance(), table);
    DestroyHandleTable();
    EXPECT_EQ(HandleTable::GetInstance(), nullptr);
    DestroyHandleTable();
    EXPECT_EQ(HandleTable::GetInstance(), nullptr);
}

// Passing itself as the template argument lets GetHandle return a THandle<Thing>, so GetPtr gives
// a Thing without a cast.
struct Thing : Handleable<Thing> {
    int value = 0;
};

// The global table has to exist before a Thing is built, since that is when it obtains its handle.
TEST(HandleableTest, HandleNamesTheThingUntilItIsDestroyed)
{
    ASSERT_TRUE(HandleTable::Create());
    THandle<Thing> handle;
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.GetPtr(), nullptr);
    {
        Thing thing;
        thing.value = 42;
        handle = thing.GetHandle();
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(handle.GetPtr(), &thing);
        EXPECT_EQ(handle.GetPtr()->value, 42);
    }
    EXPECT_FALSE(handle.IsValid());
    EXPECT_EQ(handle.GetPtr(), nullptr);
    // A new thing in another slot does not revive the old handle.
    Thing other;
    EXPECT_NE(other.GetHandle(), handle);
    EXPECT_EQ(handle.GetPtr(), nullptr);
    // The second thing is still alive here, so its destructor runs after the table is gone and has
    // to cope with that.
    DestroyHandleTable();
}

// Objects may be built before start-up or after shutdown: they get the invalid handle, which
// resolves to null.
TEST(HandleableTest, WithoutATableAThingCarriesTheInvalidHandle)
{
    ASSERT_EQ(HandleTable::GetInstance(), nullptr);
    Thing thing;
    EXPECT_EQ(thing.GetHandle().GetValue(), Invalid);
    EXPECT_EQ(thing.GetHandle().GetPtr(), nullptr);
}

} // namespace
} // namespace Kestrum
