/*
 * Checks the deletion helpers, the generic swap and the two owning pointers by watching when
 * objects die. Test objects write their id into a log as their destructor runs, and the assertions
 * compare that log with the expected order and count. The log belongs to the test and is reached
 * by raw pointer, so it has to be declared before the owners and outlive them. Several tests
 * therefore put the owner in an inner block and read the log once the block has closed.
 */
#include "core/containers/SafeDelete.h"
#include "core/containers/ScopedPtr.h"
#include "core/containers/SharedPtr.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace Kestrum {
namespace {

// Records the order of destruction and what its holder held while it was being destroyed.
struct DeletionLog {
    std::vector<int> destroyed;
    // Gets an entry only from objects that were given a holder address, so its length can differ
    // from that of destroyed.
    std::vector<const void*> holderSeenDuringDestruction;
};

struct Base {
    // Has to be virtual: the tests delete Logged objects through Base pointers, and only virtual
    // dispatch then reaches the destructor that writes the log.
    virtual ~Base() = default;
};

struct Logged : Base {
    DeletionLog* log;
    int id;
    // The address of the owning variable, not a copy of its value, so the destructor sees what
    // that variable holds at that very moment. Null turns this recording off.
    Logged* const* holder;

    Logged(DeletionLog* l, int i, Logged* const* h = nullptr)
        : log(l)
        , id(i)
        , holder(h)
    {
    }
    ~Logged() override
    {
        log->destroyed.push_back(id);
        if (holder)
            log->holderSeenDuringDestruction.push_back(*holder);
    }
};

TEST(SafeDelete, NullsTheHolderBeforeTheObjectGoes)
{
    DeletionLog log;
    Logged* holder = nullptr;
    // Only the address of holder is passed, so it may still be null while the object is built; the
    // destructor is the first to read through it.
    holder = new Logged(&log, 1, &holder);
    SafeDelete(holder);
    EXPECT_EQ(holder, nullptr);
    EXPECT_EQ(log.destroyed, (std::vector<int>{1}));
    // Deleting first and clearing afterwards would record the object's own address here instead of
    // null.
    EXPECT_EQ(log.holderSeenDuringDestruction, (std::vector<const void*>{nullptr}));

    // A null pointer must be a no-op: the log keeps the single entry from the first half.
    Logged* empty = nullptr;
    SafeDelete(empty);
    EXPECT_EQ(log.destroyed.size(), 1u);
}

TEST(SafeDelete, DeletesThroughTheVirtualDestructor)
{
    DeletionLog log;
    Base* object = new Logged(&log, 7);
    SafeDelete(object);
    EXPECT_EQ(log.destroyed, (std::vector<int>{7}));
}

TEST(SafeDelete, ArraysAreFreedWholeAndTheHolderNulled)
{
    DeletionLog log;
    // new Element[3] can pass no constructor arguments, so the log pointer starts null and is set
    // on each element afterwards.
    struct Element {
        DeletionLog* log = nullptr;
        ~Element()
        {
            if (log)
                log->destroyed.push_back(0);
        }
    };
    Element* array = new Element[3];
    for (int i = 0; i < 3; ++i)
        array[i].log = &log;
    SafeDeleteArray(array);
    EXPECT_EQ(array, nullptr);
    // Each element logs the same 0, so only the count tells that all three destructors ran.
    EXPECT_EQ(log.destroyed.size(), 3u);
}

TEST(SafeDelete, VectorDeletesEachElementInOrderAndKeepsItsCapacity)
{
    DeletionLog log;
    Vector<Base*> objects;
    objects.PushBack(new Logged(&log, 1));
    // The null takes a slot like the others but must be skipped on deletion, so four slots yield
    // three log entries.
    objects.PushBack(nullptr);
    objects.PushBack(new Logged(&log, 2));
    objects.PushBack(new Logged(&log, 3));
    SafeDeleteVector(objects);
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(objects.IsEmpty());
    // Four pushes grow the buffer 1, 2, 4, 4, and emptying the vector must leave that 4 alone.
    EXPECT_EQ(objects.GetCapacity(), 4u);
}

TEST(SafeDelete, TableDeletesEachValueInIterationOrderThenClears)
{
    DeletionLog log;
    HashTable<std::uint32_t, Logged*> objects;
    for (std::uint32_t key = 0; key < 6; ++key)
        objects.Insert(key, key == 3 ? nullptr : new Logged(&log, int(key)));
    // A hash table promises no key order, so the expected sequence is read from the table itself.
    // The ids must be collected before the deletion, while the objects still exist. Key 3 holds
    // null and adds nothing, which leaves five of six.
    std::vector<int> iterationOrder;
    for (const auto& node : objects) {
        if (node.value)
            iterationOrder.push_back(node.value->id);
    }
    SafeDeleteTable(objects);
    EXPECT_EQ(log.destroyed, iterationOrder);
    EXPECT_EQ(log.destroyed.size(), 5u);
    EXPECT_TRUE(objects.IsEmpty());
}

TEST(Swap, ExchangesValuesOfEveryKind)
{
    int a = 1;
    int b = 2;
    Swap(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);

    // Swapping pointers exchanges the addresses only; a and b keep the values 2 and 1 from the
    // swap above.
    int* p = &a;
    int* q = &b;
    Swap(p, q);
    EXPECT_EQ(p, &b);
    EXPECT_EQ(q, &a);

    Vector<int> left;
    left.PushBack(1);
    Vector<int> right;
    right.PushBack(2);
    right.PushBack(3);
    Swap(left, right);
    EXPECT_EQ(left.GetSize(), 2u);
    EXPECT_EQ(right.GetSize(), 1u);
    EXPECT_EQ(right[0], 1);
}

TEST(ScopedPtr, DeletesOnResetAndOnDestruction)
{
    DeletionLog log;
    {
        ScopedPtr<Base> owner(new Logged(&log, 1));
        EXPECT_TRUE(owner);
        // Reset deletes object 1 at once and takes over object 2, so the log reads 1 while the
        // owner is still in scope.
        owner.Reset(new Logged(&log, 2));
        EXPECT_EQ(log.destroyed, (std::vector<int>{1}));
        ScopedPtr<Base> moved(std::move(owner));
        EXPECT_TRUE(owner.IsNull());
        EXPECT_EQ(log.destroyed.size(), 1u);
        // Ownership of object 2 goes to moved and back again. Both pointers die at the end of the
        // block, so a move that left its source filled would log 2 twice.
        owner = std::move(moved);
        EXPECT_FALSE(owner.IsNull());
    }
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2}));
}

TEST(ScopedPtr, DetachHandsOwnershipBack)
{
    DeletionLog log;
    Logged* released = nullptr;
    {
        ScopedPtr<Logged> owner(new Logged(&log, 5));
        // After Detach the scope's end must delete nothing; the raw pointer is now the sole owner
        // and has to be deleted by hand below.
        released = owner.Detach();
        EXPECT_TRUE(owner.IsNull());
    }
    EXPECT_TRUE(log.destroyed.empty());
    EXPECT_EQ(released->id, 5);
    SafeDelete(released);
    EXPECT_EQ(log.destroyed, (std::vector<int>{5}));
}

// The count lives inside the object through its base, so a raw pointer can be wrapped again later
// and still join the same count.
struct Counted : RefCounted {
    DeletionLog* log;
    int id;

    Counted(DeletionLog* l, int i)
        : log(l)
        , id(i)
    {
    }
    ~Counted() override { log->destroyed.push_back(id); }
};

TEST(SharedPtr, DeletesWithTheLastReference)
{
    DeletionLog log;
    Counted* const object = new Counted(&log, 1);
    {
        SharedPtr<Counted> first(object);
        EXPECT_EQ(object->GetReferenceCount(), 1);
        {
            const SharedPtr<Counted> second = first;
            EXPECT_EQ(object->GetReferenceCount(), 2);
            SharedPtr<Counted> third;
            // Assigning the raw pointer raises the existing count from 2 to 3 rather than starting
            // a second one, which would end in a double deletion.
            third = object;
            EXPECT_EQ(object->GetReferenceCount(), 3);
            // A move hands its reference over, so the count stays 3. At the block's end third is
            // empty, and only moved and second release: 3 goes back to 1.
            const SharedPtr<Counted> moved(std::move(third));
            EXPECT_EQ(object->GetReferenceCount(), 3);
        }
        EXPECT_EQ(object->GetReferenceCount(), 1);
        EXPECT_TRUE(log.destroyed.empty());
    }
    EXPECT_EQ(log.destroyed, (std::vector<int>{1}));
}

TEST(SharedPtr, ResetReleasesTheOldTargetAndHoldsTheNew)
{
    DeletionLog log;
    SharedPtr<Counted> holder(new Counted(&log, 1));
    Counted* const second = new Counted(&log, 2);
    holder.Reset(second);
    EXPECT_EQ(log.destroyed, (std::vector<int>{1}));
    EXPECT_EQ(holder.Get(), second);
    EXPECT_EQ(second->GetReferenceCount(), 1);
    holder.Reset();
    EXPECT_EQ(log.destroyed, (std::vector<int>{1, 2}));
    EXPECT_TRUE(holder.IsNull());
}

TEST(SharedPtr, ResettingToTheHeldObjectKeepsItAlive)
{
    DeletionLog log;
    SharedPtr<Counted> holder(new Counted(&log, 1));
    // Releasing the old target before taking the new one would drop the count from 1 to 0 and
    // delete the very object that is about to be held.
    holder.Reset(holder.Get());
    EXPECT_TRUE(log.destroyed.empty());
    EXPECT_EQ(holder->GetReferenceCount(), 1);
    const SharedPtr<Counted>& alias = holder;
    holder = alias;
    EXPECT_TRUE(log.destroyed.empty());
    EXPECT_EQ(holder->id, 1);
}

TEST(SharedPtr, CountsReferencesTakenOnManyThreads)
{
    DeletionLog log;
    {
        const SharedPtr<Counted> root(new Counted(&log, 1));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            threads.emplace_back([&root] {
                for (int i = 0; i < 10000; ++i) {
                    // Each pass takes two references and drops both, 160000 over the eight
                    // threads. With a plain, non-atomic counter, lost updates could leave the
                    // final count at something other than 1.
                    SharedPtr<Counted> copy = root;
                    SharedPtr<Counted> another;
                    another = copy;
                }
            });
        }
        // Joining comes before the checks, so all increments and decrements are complete and
        // visible, and no thread still uses root when it goes out of scope.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(root->GetReferenceCount(), 1);
        EXPECT_TRUE(log.destroyed.empty());
    }
    EXPECT_EQ(log.destroyed, (std::vector<int>{1}));
}

} // namespace
} // namespace Kestrum
