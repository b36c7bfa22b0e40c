/*
 * Checks how a pool gives threads their own heaps, keeps freed blocks cached there and hands heaps
 * on once their threads have ended. The fixture supplies a new pool, and its Holder binds a thread
 * to that pool and can park it at a gate. A test thereby decides which threads are alive when the
 * next one asks for a heap: with all heaps held by live threads the pool must grow, while the heap
 * of an ended thread is taken over instead. The last test mixes many threads without such control.
 */
#include "core/memory/HeapPool.h"
#include "core/memory/SystemAlignedMemory.h"
#include "core/threads/Thread.h"

#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

class HeapPoolTest : public testing::Test {
protected:
    // Runs on an engine thread: binds to the pool, then holds its heap until the gate opens.
    struct Holder {
        // Must be set before the thread starts, since Run uses it unchecked.
        HeapPool* pool = nullptr;
        // Null lets the thread end as soon as it has bound.
        TestSupport::Gate* release = nullptr;
        std::atomic<ThreadHeap*> heap{nullptr};
        // Stored after heap, so whoever reads true here can rely on heap being filled in.
        std::atomic<bool> bound{false};

        static std::uint32_t Run(Thread&, void* object)
        {
            Holder& holder = *static_cast<Holder*>(object);
            // The freed block stays in this thread's cache, which gives a later owner of the heap
            // something to find.
            holder.pool->Deallocate(holder.pool->Allocate(32, 16));
            holder.heap.store(holder.pool->GetThreadHeap());
            holder.bound.store(true);
            if (holder.release)
                holder.release->Wait();
            return 0;
        }
    };

    // Returns the heap of a thread that has already ended. The Holder may live on this stack
    // because the wait outlasts the thread, and with no gate set the thread cannot block.
    ThreadHeap* BindOnEndedThread()
    {
        Holder holder;
        holder.pool = pool.get();
        // The last argument starts the thread at once, so no call to Start follows.
        Thread thread(&Holder::Run, &holder, Thread::DefaultStackSize, true);
        thread.WaitUntilThreadIsNotRunning();
        return holder.heap.load();
    }

    // GoogleTest builds a fixture object per test, so bindings and caches do not carry over from
    // one test's pool to the next.
    std::unique_ptr<HeapPool> pool = std::make_unique<HeapPool>();
};

TEST_F(HeapPoolTest, StartsWithEightHeapsNoneInUse)
{
    EXPECT_EQ(pool->GetCapacity(), 8u);
    EXPECT_EQ(pool->GetHeapCount(), 0u);
    for (std::uint32_t index = 0; index < 8; ++index) {
        ASSERT_NE(pool->GetHeap(index), nullptr);
        // Owner 0 marks a heap that no thread holds; the heaps themselves exist from the start.
        EXPECT_EQ(pool->GetHeap(index)->GetOwner(), 0u);
        EXPECT_EQ(pool->GetHeap(index)->GetCacheLimit(), 65536u);
    }
    EXPECT_EQ(pool->GetHeap(8), nullptr);
}

TEST_F(HeapPoolTest, AThreadKeepsTheHeapItWasFirstGiven)
{
    ThreadHeap* const heap = pool->GetThreadHeap();
    ASSERT_NE(heap, nullptr);
    EXPECT_EQ(heap, pool->GetHeap(0));
    EXPECT_EQ(heap->GetOwner(), Thread::GetThisThreadId());
    EXPECT_EQ(pool->GetThreadHeap(), heap);
    EXPECT_EQ(pool->GetHeapCount(), 1u);

    HeapPool other;
    ThreadHeap* const otherHeap = other.GetThreadHeap();
    EXPECT_NE(otherHeap, heap) << "each pool binds the thread separately";
    // Binding to the second pool must not have replaced the binding to the first.
    EXPECT_EQ(pool->GetThreadHeap(), heap);
    EXPECT_EQ(other.GetThreadHeap(), otherHeap);
}

TEST_F(HeapPoolTest, FreedBlocksWaitInTheFreeingThreadsHeap)
{
    void* const block = pool->Allocate(48, 16);
    // Rounds down to a multiple of 16: a block that can hold 60 bytes is filed under 48.
    pool->Deallocate(block);
    // The runtime may hand out more than asked; the block is filed under all it can hold.
    const std::size_t filedSize = SystemAlignedGetSize(block) / 16 * 16;
    EXPECT_EQ(pool->Allocate(filedSize, 16), block) << "served from the calling thread's cache";

    std::atomic<void*> otherBlock{nullptr};
    std::thread other([&] { otherBlock.store(pool->Allocate(48, 16)); });
    other.join();
    ASSERT_NE(otherBlock.load(), nullptr);
    // Allocated by the other thread but freed here, so it must turn up as the newest block in this
    // thread's cache.
    pool->Deallocate(otherBlock.load());
    EXPECT_EQ(pool->GetThreadHeap()->GetNewestCachedBlock(), otherBlock.load())
        << "a block joins the cache of the thread that frees it";
    // The second Allocate handed this block out again, so it is in use and has to be given back
    // once more.
    pool->Deallocate(block);
}

TEST_F(HeapPoolTest, TheNinthLiveThreadDoublesThePool)
{
    TestSupport::Gate release;
    // Threads keep raw pointers to their holders, so the holders are allocated singly and stay put
    // when the vector grows. The gate and the holders are declared first and so are destroyed
    // after the threads.
    std::vector<std::unique_ptr<Holder>> holders;
    std::vector<std::unique_ptr<Thread>> threads;
    for (int index = 0; index < 9; ++index) {
        holders.push_back(std::make_unique<Holder>());
        holders.back()->pool = pool.get();
        holders.back()->release = &release;
        threads.push_back(std::make_unique<Thread>(&Holder::Run, holders.back().get()));
        ASSERT_TRUE(threads.back()->Start());
        // Waiting for the binding before the next start makes the capacity after each thread
        // predictable.
        ASSERT_TRUE(TestSupport::WaitUntil([&] { return holders.back()->bound.load(); }));
        // Threads 0 to 7 fill the eight heaps; thread 8 finds none free and the capacity goes from
        // 8 to 16.
        EXPECT_EQ(pool->GetCapacity(), index < 8 ? 8u : 16u) << index;
    }
    EXPECT_EQ(pool->GetHeapCount(), 9u);
    for (std::uint32_t index = 9; index < 16; ++index)
        EXPECT_NE(pool->GetHeap(index), nullptr) << "every new slot gets its heap at once";
    for (std::size_t index = 0; index < holders.size(); ++index)
        EXPECT_EQ(holders[index]->heap.load()->GetOwner(), threads[index]->GetThreadId());
    release.Open();
}

TEST_F(HeapPoolTest, AThreadStartedAfterAnotherEndedTakesOverItsHeapAndCache)
{
    TestSupport::Gate release;
    // This thread stays alive at the gate, so its heap is not up for reuse and the ended thread
    // must have been given a different one.
    Holder living;
    living.pool = pool.get();
    living.release = &release;
    Thread livingThread(&Holder::Run, &living, Thread::DefaultStackSize, true);
    ASSERT_TRUE(TestSupport::WaitUntil([&] { return living.bound.load(); }));

    ThreadHeap* const first = BindOnEndedThread();
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, living.heap.load());
    const std::uint32_t cached = first->GetCachedTotal();
    EXPECT_GT(cached, 0u);

    struct Taker {
        static std::uint32_t Run(Thread&, void* object)
        {
            HeapPool& pool = *static_cast<HeapPool*>(object);
            ThreadHeap* const heap = pool.GetThreadHeap();
            // The taker has allocated nothing itself, so a cache above zero can come from nobody
            // but the former owner. The answer travels back as the thread's exit code.
            return heap && heap->GetOwner() == Thread::GetThisThreadId() && heap->GetCachedTotal() > 0 ? 1 : 0;
        }
    };
    Thread taker(&Taker::Run, pool.get(), Thread::DefaultStackSize, true);
    EXPECT_EQ(taker.WaitUntilThreadIsNotRunning(), 1u) << "the taker found the ended thread's cache";
    EXPECT_EQ(first->GetOwner(), taker.GetThreadId());
    // The living thread's heap and the one that changed hands; the taker added none.
    EXPECT_EQ(pool->GetHeapCount(), 2u);
    release.Open();
}

TEST_F(HeapPoolTest, ThreadsOneAfterAnotherDoNotGrowThePool)
{
    for (int round = 0; round < 40; ++round) {
        std::thread worker([&] { pool->Deallocate(pool->Allocate(100, 16)); });
        // Joining inside the loop keeps the workers from overlapping, so one heap is enough for
        // all 40.
        worker.join();
    }
    EXPECT_EQ(pool->GetHeapCount(), 1u) << "threads the engine did not start release their heap at exit";
    EXPECT_EQ(pool->GetCapacity(), 8u);
}

TEST_F(HeapPoolTest, AReleasedThreadIsServedByTheSystem)
{
    std::atomic<bool> served{false};
    std::thread worker([&] {
        ThreadHeap* const heap = pool->GetThreadHeap();
        // After this call the thread gets no new heap from the pool: GetThreadHeap answers null,
        // yet allocating, reallocating and freeing still work. The old heap's cache must stay at
        // 0, which shows that the freed block did not land there.
        pool->ReleaseThreadBinding();
        void* const block = pool->Allocate(64, 16);
        void* const moved = pool->Reallocate(block, 128, 16);
        pool->Deallocate(moved);
        served.store(heap && block && moved && pool->GetThreadHeap() == nullptr && heap->GetCachedTotal() == 0);
    });
    worker.join();
    EXPECT_TRUE(served.load());
}

TEST_F(HeapPoolTest, GrowOnlyEverAddsHeaps)
{
    // A size equal to or below the present capacity is refused. 12 is taken as it is, not rounded
    // up to a doubled 16.
    EXPECT_FALSE(pool->Grow(8));
    EXPECT_FALSE(pool->Grow(4));
    EXPECT_TRUE(pool->Grow(12));
    EXPECT_EQ(pool->GetCapacity(), 12u);
    EXPECT_NE(pool->GetHeap(11), nullptr);
}

TEST_F(HeapPoolTest, ManyThreadsAllocatingAndFreeingAcrossEachOther)
{
    constexpr int Threads = 6;
    constexpr int Blocks = 2000;
    std::vector<std::vector<void*>> made(Threads);
    std::vector<std::thread> threads;
    for (int index = 0; index < Threads; ++index) {
        threads.emplace_back([&, index] {
            for (int block = 0; block < Blocks; ++block) {
                // Sizes run from 0 to 2999; the very first block of thread 0 has size 0.
                const std::size_t size = static_cast<std::size_t>((block * 37 + index * 11) % 3000);
                auto* bytes = static_cast<unsigned char*>(pool->Allocate(size, 16));
                // Touches both ends of the block. For size 0 there is no byte to write, and size -
                // 1 would wrap around.
                if (size)
                    bytes[0] = bytes[size - 1] = static_cast<unsigned char>(index);
                // The outer vector has its full size beforehand and a thread appends to its own
                // list alone, so no lock is needed.
                made[index].push_back(bytes);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    threads.clear();
    for (int index = 0; index < Threads; ++index) {
        threads.emplace_back([&, index] {
            // Frees what its neighbour made: thread 0 takes list 1, and thread 5 wraps around to
            // list 0.
            for (void* block : made[(index + 1) % Threads])
                pool->Deallocate(block);
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    // Twelve threads ran, but no more than six at a time, so the second six must have reused heaps
    // of the first.
    EXPECT_LE(pool->GetHeapCount(), 8u);
}

} // namespace
} // namespace Kestrum
