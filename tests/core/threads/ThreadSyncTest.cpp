/*
 * Checks the threading primitives: Signal, Atomic32, ThreadLocalStorage, and Mutex with its scoped
 * locks. Where order matters, threads are steered by gates, joins and bounded polling rather than
 * by sleeping for a guessed time. Values written by a helper thread into plain variables are read
 * after join, which makes the write visible. The counting tests run several threads on one shared
 * value and compare the exact total.
 */
#include "core/threads/Atomic32.h"
#include "core/threads/Mutex.h"
#include "core/threads/Signal.h"
#include "core/threads/Thread.h"
#include "core/threads/ThreadLocalStorage.h"

#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

TEST(Signal, ActivatedBeforeAnyWaitLetsExactlyOneWaitThrough)
{
    Signal signal;
    EXPECT_FALSE(signal.Wait(0));
    signal.Activate();
    // A signal is either active or not, so this second activation is absorbed by the first.
    signal.Activate();
    // A successful wait consumes the activation, which is why the next one fails.
    EXPECT_TRUE(signal.Wait(0));
    EXPECT_FALSE(signal.Wait(0)) << "activations do not add up";
    EXPECT_FALSE(signal.Wait(1));
}

TEST(Signal, EachActivationWakesOneWaiter)
{
    Signal signal;
    std::atomic<int> woken{0};
    std::atomic<int> timedOut{0};
    // Each thread waits once and adds to the counter that matches its result; the long limit keeps
    // a lost activation from hanging the test.
    auto wait = [&] { (signal.Wait(10000) ? woken : timedOut).fetch_add(1); };
    std::thread first(wait);
    std::thread second(wait);

    signal.Activate();
    // The first wake has to be seen before activating again. Two activations in a row could merge
    // into one and leave the second thread waiting until its time runs out.
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return woken.load() == 1; }));
    signal.Activate();
    EXPECT_TRUE(TestSupport::WaitUntil([&] { return woken.load() == 2; }));
    first.join();
    second.join();
    EXPECT_EQ(timedOut.load(), 0);
    EXPECT_FALSE(signal.Wait(0)) << "nothing is left over";
}

TEST(Signal, InfiniteWaitEndsWhenActivated)
{
    Signal signal;
    bool result = false;
    std::thread waiter([&] { result = signal.Wait(Signal::Infinite); });
    // This may run before the thread has begun to wait; the activation stays pending, so both
    // orders end the same way.
    signal.Activate();
    waiter.join();
    EXPECT_TRUE(result);
}

TEST(Atomic32, OperationsAnswerTheDocumentedValue)
{
    struct Case {
        const char* name;
        std::int32_t start;
        // Lambdas without captures convert to a plain function pointer, which lets the table hold
        // the operations.
        std::int32_t (*apply)(Atomic32&);
        std::int32_t answer;
        std::int32_t after;
    };
    // Set and And return the value from before the change, the others the value after it: And on
    // 0x3C with 0x0F answers 0x3C and leaves 0x0C. Overflow wraps around, so INT32_MAX plus 2 is
    // INT32_MIN + 1.
    const Case cases[] = {
        {"Increment", 5, [](Atomic32& a) { return a.Increment(); }, 6, 6},
        {"Decrement", 5, [](Atomic32& a) { return a.Decrement(); }, 4, 4},
        {"Decrement to negative", 0, [](Atomic32& a) { return a.Decrement(); }, -1, -1},
        {"+=", 5, [](Atomic32& a) { return a += 10; }, 15, 15},
        {"-=", 5, [](Atomic32& a) { return a -= 10; }, -5, -5},
        {"|=", 0x0F, [](Atomic32& a) { return a |= 0x30; }, 0x3F, 0x3F},
        {"Set", 5, [](Atomic32& a) { return a.Set(9); }, 5, 9},
        {"And", 0x3C, [](Atomic32& a) { return a.And(0x0F); }, 0x3C, 0x0C},
        {"Increment wraps", INT32_MAX, [](Atomic32& a) { return a.Increment(); }, INT32_MIN, INT32_MIN},
        {"Decrement wraps", INT32_MIN, [](Atomic32& a) { return a.Decrement(); }, INT32_MAX, INT32_MAX},
        {"-= wraps", INT32_MIN, [](Atomic32& a) { return a -= 1; }, INT32_MAX, INT32_MAX},
        {"+= wraps", INT32_MAX, [](Atomic32& a) { return a += 2; }, INT32_MIN + 1, INT32_MIN + 1},
    };
    for (const Case& c : cases) {
        Atomic32 value(c.start);
        EXPECT_EQ(c.apply(value), c.answer) << c.name;
        EXPECT_EQ(value.Get(), c.after) << c.name;
    }
}

TEST(Atomic32, ConcurrentChangesAreNotLost)
{
    Atomic32 counter;
    Atomic32 bits;
    constexpr int Threads = 4;
    constexpr int Rounds = 20000;
    std::vector<std::thread> threads;
    for (int index = 0; index < Threads; ++index) {
        // The index is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&, index] {
            for (int round = 0; round < Rounds; ++round) {
                counter.Increment();
                counter += 2;
                counter -= 1;
            }
            // Each thread sets a bit of its own, so a lost update would leave a gap in the final
            // mask.
            bits |= 1 << index;
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // A round adds 1 + 2 - 1 = 2, so 4 threads of 20000 rounds reach 160000.
    EXPECT_EQ(counter.Get(), Threads * Rounds * 2);
    EXPECT_EQ(bits.Get(), (1 << Threads) - 1);
}

TEST(ThreadLocalStorage, ValuesArePerThreadAndNullUntilSet)
{
    ThreadLocalStorage storage;
    ASSERT_TRUE(storage.Allocate());
    EXPECT_TRUE(storage.IsAllocated());
    // A second Allocate is refused while the slot is held, and the storage stays usable.
    EXPECT_FALSE(storage.Allocate());
    EXPECT_EQ(storage.GetValue(), nullptr);

    int mine = 0;
    int theirs = 0;
    storage.SetValue(&mine);
    // Starts as non-null, so finding null later proves that the thread really read its own empty
    // slot.
    void* otherBefore = &mine;
    void* otherAfter = nullptr;
    std::thread other([&] {
        otherBefore = storage.GetValue();
        storage.SetValue(&theirs);
        otherAfter = storage.GetValue();
    });
    other.join();
    EXPECT_EQ(otherBefore, nullptr);
    EXPECT_EQ(otherAfter, &theirs);
    // The other thread's SetValue must not have changed the value seen here.
    EXPECT_EQ(storage.GetValue(), &mine);

    // Free gives up the slot together with its value; after the next Allocate the old pointer must
    // not come back.
    storage.Free();
    EXPECT_FALSE(storage.IsAllocated());
    ASSERT_TRUE(storage.Allocate());
    EXPECT_EQ(storage.GetValue(), nullptr) << "a new slot starts empty";
}

TEST(Mutex, IsReentrantForItsOwnerAndExcludesOthers)
{
    Mutex mutex;
    Lock outer(mutex);
    {
        // The same thread already holds the mutex through outer, so this try succeeds by re-entry.
        // Its release at the end of the block must undo one level only, which the other thread's
        // failed try below confirms.
        ScopedTryLock inner(mutex);
        EXPECT_TRUE(inner.IsLocked());
    }
    // Starts true, so the final check passes just when the thread has stored a failed try.
    bool otherGotIt = true;
    std::thread other([&] {
        ScopedTryLock attempt(mutex);
        otherGotIt = attempt.IsLocked();
    });
    other.join();
    EXPECT_FALSE(otherGotIt);
}

TEST(Mutex, ScopedTryLockReleasesOnlyWhatItTook)
{
    Mutex mutex;
    TestSupport::Gate taken;
    TestSupport::Gate release;
    std::thread holder([&] {
        Lock lock(mutex);
        // Opened after the lock is taken, so once the main thread passes this gate the mutex is
        // certainly held.
        taken.Open();
        release.Wait();
    });
    ASSERT_TRUE(taken.Wait());
    {
        // The block ends this failed try while the holder still has the mutex, so its destructor
        // runs at the moment when a wrong unlock would do harm.
        ScopedTryLock failed(mutex);
        EXPECT_FALSE(failed.IsLocked());
    }
    release.Open();
    // Joining makes sure that the holder's lock is gone before the last try.
    holder.join();
    ScopedTryLock afterwards(mutex);
    EXPECT_TRUE(afterwards.IsLocked()) << "the failed try must not have unlocked the holder's lock";
}

TEST(Mutex, LocksKeepACounterConsistent)
{
    Mutex mutex;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int index = 0; index < 4; ++index) {
        threads.emplace_back([&] {
            for (int round = 0; round < 10000; ++round) {
                Lock lock(mutex);
                // A plain int on purpose: without the lock, increments from different threads
                // could overwrite one another and the total would fall short of 4 * 10000.
                ++counter;
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(counter, 40000);
}

} // namespace
} // namespace Kestrum
