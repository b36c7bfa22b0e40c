/*
 * Checks the growable array through an element type that counts its live instances. Each test
 * builds vectors from integers, applies an operation and compares the values, the capacity and,
 * where it matters, the buffer address. The fixture sets the counter to zero before a test and
 * expects zero again after the test's own vectors are gone, so leaks and double destruction show
 * up without a check in each test. Capacities are compared exactly, which makes the growth rules
 * part of what is pinned down here.
 */
#include "core/containers/Vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace Kestrum {
namespace {

// An element that keeps count of live instances, so leaks and double destruction show.
struct Tracked {
    // One counter for the whole program, not atomic, so tests that use it must stay on one thread.
    static int live;

    int value = 0;

    Tracked() { ++live; }
    Tracked(int v)
        : value(v)
    {
        ++live;
    }
    // With copy operations and a destructor declared, the type has no implicit move. A vector that
    // moves its elements therefore copies them and is counted here, and still has to destroy the
    // sources.
    Tracked(const Tracked& other)
        : value(other.value)
    {
        ++live;
    }
    // Assignment overwrites an element that is already alive, so the counter must not change.
    Tracked& operator=(const Tracked& other) = default;
    ~Tracked() { --live; }

    bool operator==(const Tracked& other) const { return value == other.value; }
};

int Tracked::live = 0;

using TrackedVector = Vector<Tracked>;

// TearDown runs after the test body has returned and its local vectors are destroyed, which is why
// a balance of exactly zero can be expected there.
class VectorTest : public ::testing::Test {
protected:
    void SetUp() override { Tracked::live = 0; }
    void TearDown() override { EXPECT_EQ(Tracked::live, 0) << "elements leaked or destroyed twice"; }

    // Fills by PushBack, so the capacity follows the doubling rule: three or four values give 4,
    // five or six give 8. Several tests below build on those numbers.
    static TrackedVector Make(std::initializer_list<int> values)
    {
        TrackedVector vector;
        for (const int value : values)
            vector.PushBack(Tracked(value));
        return vector;
    }

    static std::vector<int> Values(const TrackedVector& vector)
    {
        std::vector<int> values;
        for (const Tracked& element : vector)
            values.push_back(element.value);
        return values;
    }
};

TEST_F(VectorTest, EmptyVectorHoldsNoBuffer)
{
    const TrackedVector vector;
    EXPECT_TRUE(vector.IsEmpty());
    EXPECT_EQ(vector.GetSize(), 0u);
    EXPECT_EQ(vector.GetCapacity(), 0u);
    EXPECT_EQ(vector.GetData(), nullptr);
    EXPECT_EQ(vector.Begin(), vector.End());
}

TEST_F(VectorTest, PushBackGrowsToOneThenDoubles)
{
    TrackedVector vector;
    // Growth happens only on a push into a full buffer: pushes 1, 2, 3, 5 and 9 reallocate, the
    // others use spare room.
    const std::uint32_t expectedCapacities[] = {1, 2, 4, 4, 8, 8, 8, 8, 16};
    for (std::uint32_t i = 0; i < std::size(expectedCapacities); ++i) {
        vector.PushBack(Tracked(int(i)));
        EXPECT_EQ(vector.GetCapacity(), expectedCapacities[i]) << "after push " << i + 1;
        EXPECT_EQ(vector.GetSize(), i + 1);
    }
    EXPECT_EQ(Values(vector), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_EQ(vector.Back().value, 8);
}

TEST_F(VectorTest, PushBackOfOwnElementSurvivesGrowth)
{
    TrackedVector vector = Make({7});
    // The argument refers into the vector's own buffer. Pushes at sizes 1, 2 and 4 replace that
    // buffer, so the value must be copied before the old elements are destroyed.
    for (int i = 0; i < 5; ++i)
        vector.PushBack(vector.At(0));
    EXPECT_EQ(Values(vector), (std::vector<int>(6, 7)));
}

TEST_F(VectorTest, BufferIsAlignedForTheElement)
{
    // An alignment of 64 is above what plain operator new usually guarantees, so the vector has to
    // request it explicitly. Three pushes also send the elements through the buffers of capacity
    // 1, 2 and 4.
    struct alignas(64) Wide {
        float lanes[16];
    };
    Vector<Wide> vector;
    vector.PushBack(Wide{});
    vector.PushBack(Wide{});
    vector.PushBack(Wide{});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(vector.GetData()) % alignof(Wide), 0u);
}

struct InsertCountCase {
    std::uint32_t size;
    std::uint32_t capacity;
    std::uint32_t count;
    std::uint32_t expectedCapacity;
};

// When the result does not fit, the new capacity is the size plus the larger of size and count: 10
// + max(10, 30) = 40, and 0 + max(0, 5) = 5. When it just fits, as 4 + 12 in 16 does, the buffer
// stays.
TEST_F(VectorTest, InsertOfCopiesGrowsBySizeOrCount)
{
    const InsertCountCase cases[] = {
        {10, 10, 3, 20},  // size + size
        {10, 10, 30, 40}, // size + count
        {10, 10, 10, 20},
        {0, 0, 5, 5},
        {4, 16, 3, 16},   // room: no growth
        {4, 16, 12, 16},
        {4, 4, 0, 4},     // nothing to insert
    };
    for (const InsertCountCase& c : cases) {
        TrackedVector vector;
        vector.Reserve(c.capacity);
        for (std::uint32_t i = 0; i < c.size; ++i)
            vector.PushBack(Tracked(int(i)));
        // Relies on Reserve giving exactly the requested capacity; otherwise the growth expected
        // below would start from another number.
        ASSERT_EQ(vector.GetCapacity(), c.capacity);
        vector.Insert(vector.Begin() + c.size / 2, c.count, Tracked(-1));
        EXPECT_EQ(vector.GetCapacity(), c.expectedCapacity) << c.size << " + " << c.count;
        ASSERT_EQ(vector.GetSize(), c.size + c.count);
        for (std::uint32_t i = 0; i < vector.GetSize(); ++i) {
            const bool inGap = i >= c.size / 2 && i < c.size / 2 + c.count;
            // Elements behind the gap moved up by count. With size 10 and count 3 the gap covers
            // indices 5 to 7, and index 8 must hold the old element 5.
            const int expected = inGap ? -1 : int(i < c.size / 2 ? i : i - c.count);
            EXPECT_EQ(vector[i].value, expected) << "index " << i;
        }
    }
}

struct InsertAtCase {
    std::uint32_t position;
    std::uint32_t count;
    std::vector<int> expected;
};

// Covers both ways of making room in place: the tail longer than the gap, and the gap reaching past the old end.
TEST_F(VectorTest, InsertInPlaceShiftsTheTail)
{
    const InsertAtCase cases[] = {
        {0, 1, {9, 1, 2, 3, 4}},
        {2, 1, {1, 2, 9, 3, 4}},
        {4, 1, {1, 2, 3, 4, 9}},
        {1, 2, {1, 9, 9, 2, 3, 4}},
        {1, 4, {1, 9, 9, 9, 9, 2, 3, 4}},
        {3, 3, {1, 2, 3, 9, 9, 9, 4}},
        {0, 4, {9, 9, 9, 9, 1, 2, 3, 4}},
    };
    for (const InsertAtCase& c : cases) {
        TrackedVector vector;
        // Spare room for the largest result, eight elements, so the insertion has to shift within
        // the buffer and cannot escape into a new one.
        vector.Reserve(16);
        for (const int value : {1, 2, 3, 4})
            vector.PushBack(Tracked(value));
        // A count of 1 goes through the single-element overload and the other counts through the
        // counted one, so one table exercises both. Either returns the first inserted element.
        const TrackedVector::Iterator inserted = c.count == 1
                                                     ? vector.Insert(vector.Begin() + c.position, Tracked(9))
                                                     : vector.Insert(vector.Begin() + c.position, c.count, Tracked(9));
        EXPECT_EQ(inserted, vector.Begin() + c.position);
        EXPECT_EQ(Values(vector), c.expected) << "at " << c.position << " count " << c.count;
        EXPECT_EQ(vector.GetCapacity(), 16u);
    }
}

TEST_F(VectorTest, InsertOfOwnElementInsertsItsValueBeforeTheShift)
{
    TrackedVector withRoom = Make({1, 2, 3, 4});
    withRoom.Reserve(16);
    // The reference points at slot 2, value 3. Once the tail has moved up by one, that slot holds
    // 2, so reading the argument after the shift would insert the wrong value.
    withRoom.Insert(withRoom.Begin(), withRoom[2]);
    EXPECT_EQ(Values(withRoom), (std::vector<int>{3, 1, 2, 3, 4}));
    // Back is slot 4, value 4. After a shift by three, slot 4 holds 1, so the counted overload has
    // to copy its argument first as well.
    withRoom.Insert(withRoom.Begin() + 1, 3, withRoom.Back());
    EXPECT_EQ(Values(withRoom), (std::vector<int>{3, 4, 4, 4, 1, 2, 3, 4}));

    TrackedVector full = Make({1, 2, 3, 4});
    ASSERT_EQ(full.GetSize(), full.GetCapacity());
    // Size equals capacity, so this insertion reallocates; the argument must be copied out before
    // the old buffer goes.
    full.Insert(full.Begin(), full[3]);
    EXPECT_EQ(Values(full), (std::vector<int>{4, 1, 2, 3, 4}));
    EXPECT_EQ(full.GetCapacity(), 8u);
}

TEST_F(VectorTest, EraseMovesTheTailDown)
{
    TrackedVector vector = Make({0, 1, 2, 3, 4, 5});
    EXPECT_EQ(vector.Erase(vector.Begin())->value, 1);
    EXPECT_EQ(Values(vector), (std::vector<int>{1, 2, 3, 4, 5}));
    // Five elements are left, so index 4 is the last one, and erasing it returns the new end.
    const TrackedVector::Iterator afterLast = vector.Erase(vector.Begin() + 4);
    EXPECT_EQ(afterLast, vector.End());
    // The range is half open: it removes 2 and 3 from 1, 2, 3, 4 and returns the position where 4
    // has landed.
    EXPECT_EQ(vector.Erase(vector.Begin() + 1, vector.Begin() + 3)->value, 4);
    EXPECT_EQ(Values(vector), (std::vector<int>{1, 4}));
    // An empty range removes nothing and returns its own position.
    EXPECT_EQ(vector.Erase(vector.Begin(), vector.Begin()), vector.Begin());
    vector.Erase(vector.Begin(), vector.End());
    EXPECT_TRUE(vector.IsEmpty());
    EXPECT_EQ(vector.GetCapacity(), 8u);
}

TEST_F(VectorTest, ClearAndResizeKeepTheCapacity)
{
    TrackedVector vector = Make({1, 2, 3});
    vector.Clear();
    EXPECT_TRUE(vector.IsEmpty());
    EXPECT_EQ(vector.GetCapacity(), 4u);

    vector.Resize(3, Tracked(5));
    EXPECT_EQ(Values(vector), (std::vector<int>{5, 5, 5}));
    vector.Resize(1);
    EXPECT_EQ(Values(vector), (std::vector<int>{5}));
    EXPECT_EQ(vector.GetCapacity(), 4u);
    // Growing by Resize allocates exactly the requested 7, where pushing into the full buffer
    // would have doubled 4 to 8.
    vector.Resize(7, Tracked(6));
    EXPECT_EQ(Values(vector), (std::vector<int>{5, 6, 6, 6, 6, 6, 6}));
    EXPECT_EQ(vector.GetCapacity(), 7u);
}

TEST_F(VectorTest, ReserveMovesToAnExactBufferOnlyWhenSmaller)
{
    TrackedVector vector = Make({1, 2, 3});
    // A request below the current capacity of 4 is ignored; Reserve never shrinks.
    vector.Reserve(2);
    EXPECT_EQ(vector.GetCapacity(), 4u);
    vector.Reserve(13);
    EXPECT_EQ(vector.GetCapacity(), 13u);
    EXPECT_EQ(Values(vector), (std::vector<int>{1, 2, 3}));
}

TEST_F(VectorTest, FindUsesElementEquality)
{
    const TrackedVector vector = Make({4, 8, 15, 8});
    // With duplicates, the first match wins: 8 stands at indices 1 and 3.
    EXPECT_EQ(vector.Find(Tracked(8)), vector.Begin() + 1);
    EXPECT_EQ(vector.Find(Tracked(16)), vector.End());
    EXPECT_TRUE(vector.Contains(Tracked(15)));
    EXPECT_FALSE(vector.Contains(Tracked(42)));
    EXPECT_FALSE(TrackedVector().Contains(Tracked(0)));
}

TEST_F(VectorTest, CopyAllocatesExactlyTheSourceSize)
{
    const TrackedVector source = Make({1, 2, 3, 4, 5});
    ASSERT_EQ(source.GetCapacity(), 8u);
    const TrackedVector copy(source);
    // The source has spare room, 5 of 8, which a copy does not inherit.
    EXPECT_EQ(copy.GetCapacity(), 5u);
    EXPECT_EQ(Values(copy), Values(source));
    EXPECT_NE(copy.GetData(), source.GetData());

    const TrackedVector emptyCopy{TrackedVector()};
    EXPECT_EQ(emptyCopy.GetData(), nullptr);
}

struct AssignCase {
    std::vector<int> target;
    std::uint32_t targetCapacity;
    std::vector<int> source;
    std::uint32_t expectedCapacity;
    // Tells whether the data address must be the same after the assignment as before it.
    bool keepsBuffer;
};

// The buffer stays as long as the source's size is within the target's capacity, even for an empty
// source. Otherwise the new capacity is exactly the source's size, 5 rather than a doubled 2.
// Existing elements are partly assigned over and partly created or destroyed, which the live
// counter checks.
TEST_F(VectorTest, AssignmentReusesTheBufferWhenItFits)
{
    const AssignCase cases[] = {
        {{1, 2, 3, 4, 5}, 8, {7, 8}, 8, true},         // surplus destroyed
        {{1, 2}, 8, {7, 8, 9, 10}, 8, true},           // extra copy-constructed
        {{1, 2}, 2, {7, 8, 9, 10, 11}, 5, false},      // exact new buffer
        {{1, 2, 3}, 4, {}, 4, true},
        {{}, 0, {7}, 1, false},
    };
    for (const AssignCase& c : cases) {
        TrackedVector target;
        target.Reserve(c.targetCapacity);
        for (const int value : c.target)
            target.PushBack(Tracked(value));
        TrackedVector source;
        for (const int value : c.source)
            source.PushBack(Tracked(value));
        const Tracked* const oldBuffer = target.GetData();
        target = source;
        EXPECT_EQ(Values(target), c.source);
        EXPECT_EQ(target.GetCapacity(), c.expectedCapacity);
        EXPECT_EQ(target.GetData() == oldBuffer, c.keepsBuffer);
    }
}

TEST_F(VectorTest, SelfAssignmentChangesNothing)
{
    TrackedVector vector = Make({1, 2, 3});
    const Tracked* const buffer = vector.GetData();
    TrackedVector& alias = vector;
    // Without a check for itself, the assignment could destroy or overwrite elements it still has
    // to read.
    vector = alias;
    EXPECT_EQ(vector.GetData(), buffer);
    EXPECT_EQ(Values(vector), (std::vector<int>{1, 2, 3}));
}

TEST_F(VectorTest, SwapAndMoveExchangeBuffers)
{
    TrackedVector a = Make({1, 2});
    TrackedVector b = Make({3, 4, 5});
    const Tracked* const bufferOfA = a.GetData();
    // Only the buffers change hands, so b now holds 1, 2 at the address that belonged to a.
    a.Swap(b);
    EXPECT_EQ(Values(a), (std::vector<int>{3, 4, 5}));
    EXPECT_EQ(b.GetData(), bufferOfA);

    TrackedVector moved(std::move(a));
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.GetCapacity(), 0u);
    EXPECT_EQ(Values(moved), (std::vector<int>{3, 4, 5}));
    // moved already owns 3, 4, 5, which must be neither leaked nor freed twice. The unchanged
    // address at the end shows that the elements 1, 2 were taken over, not copied.
    moved = std::move(b);
    EXPECT_EQ(Values(moved), (std::vector<int>{1, 2}));
    EXPECT_EQ(moved.GetData(), bufferOfA);
}

TEST_F(VectorTest, PopBackDestroysTheLastElement)
{
    TrackedVector vector = Make({1, 2});
    vector.PopBack();
    EXPECT_EQ(Values(vector), (std::vector<int>{1}));
    // Checked while the vector still lives, so the element must die in PopBack itself and not
    // merely be hidden by a smaller size.
    EXPECT_EQ(Tracked::live, 1);
}

} // namespace
} // namespace Kestrum
