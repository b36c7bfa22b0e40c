/*
 * Checks the process-wide memory manager through its own calls, through the global new and delete
 * operators, and from threads that are about to end. The manager's calls and the nothrow operators
 * answer null when a request cannot be met, while the throwing operators report and abort. The
 * tests share one heap pool with the rest of the process, so they compare heap counts with a value
 * read beforehand instead of a fixed number. Sanitizer builds bypass the thread caches, so checks
 * that look into those are left out there.
 */
#include "core/memory/HeapPool.h"
#include "core/memory/MemoryManager.h"
#include "core/threads/Thread.h"

#include "tests/core/memory/MemoryTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum {
namespace {

using TestSupport::IsAligned;

TEST(MemoryManager, AllocateFormsAnswerAlignedWritableBlocks)
{
    struct Case {
        const char* name;
        // Lambdas that capture nothing convert to plain function pointers, which lets calls with
        // different parameters share one table.
        void* (*allocate)(std::size_t size);
        std::size_t size;
        std::size_t alignment;
    };
    const Case cases[] = {
        {"Allocate 0", [](std::size_t size) { return MemoryManager::Allocate(size, MemoryBudgets::Game); }, 0, 16},
        {"Allocate", [](std::size_t size) { return MemoryManager::Allocate(size, MemoryBudgets::Game); }, 100, 16},
        {"AllocateWithSource",
         [](std::size_t size) { return MemoryManager::AllocateWithSource(size, MemoryBudgets::Physics, "x.cpp", 7); },
         16400, 16},
        {"AllocateAligned 8",
         [](std::size_t size) { return MemoryManager::AllocateAligned(size, MemoryBudgets::TBDContainer, 8); }, 24, 8},
        {"AllocateAligned 128",
         [](std::size_t size) { return MemoryManager::AllocateAligned(size, MemoryBudgets::Rendering, 128); }, 500,
         128},
        {"AllocateAligned 256",
         [](std::size_t size) { return MemoryManager::AllocateAligned(size, MemoryBudgets::Rendering, 256); }, 500,
         256},
        {"AllocateInternal 4",
         [](std::size_t size) { return MemoryManager::AllocateInternal(size, 4, MemoryBudgets::Io, nullptr, 0); }, 3,
         4},
    };
    for (const Case& c : cases) {
        std::vector<void*> blocks;
        for (int round = 0; round < 8; ++round) {
            void* const block = c.allocate(c.size);
            ASSERT_NE(block, nullptr) << c.name;
            EXPECT_TRUE(IsAligned(block, c.alignment)) << c.name;
            // Writes at least 16 bytes even when 0 or 3 were asked for, so the manager must hand
            // out no less than that.
            std::memset(block, round, c.size < 16 ? 16 : c.size);
            // The earlier blocks are still in use, so no address may repeat, not even for blocks
            // of size 0.
            for (void* earlier : blocks)
                EXPECT_NE(block, earlier) << c.name;
            blocks.push_back(block);
        }
        for (void* block : blocks)
            MemoryManager::Deallocate(block);
    }
    // Freeing null must do nothing, in both forms.
    MemoryManager::Deallocate(nullptr);
    MemoryManager::DeallocateInternal(nullptr);
}

TEST(MemoryManager, ReallocateNeverMovesToShrinkAndKeepsContentsToGrow)
{
    // With no old block, Reallocate acts as a plain allocation.
    void* const block = MemoryManager::Reallocate(nullptr, 200, MemoryBudgets::Strings);
    ASSERT_NE(block, nullptr);
    for (int index = 0; index < 200; ++index)
        static_cast<unsigned char*>(block)[index] = static_cast<unsigned char>(index);
    // The same address comes back, so block stays valid for the calls below.
    EXPECT_EQ(MemoryManager::Reallocate(block, 100, MemoryBudgets::Strings), block);
    EXPECT_EQ(MemoryManager::ReallocateAligned(block, 50, 16, MemoryBudgets::Strings), block);

    // 20000 bytes no longer fit. From here on grown is the block to use, and its first 200 bytes
    // must match the old contents.
    void* const grown = MemoryManager::Reallocate(block, 20000, MemoryBudgets::Strings);
    ASSERT_NE(grown, nullptr);
    for (int index = 0; index < 200; ++index)
        ASSERT_EQ(static_cast<unsigned char*>(grown)[index], index);

    // 300 bytes would fit in place, but the stricter alignment may force a move. Byte 199, the
    // last of the pattern, has to survive it.
    void* const realigned = MemoryManager::ReallocateAligned(grown, 300, 512, MemoryBudgets::Strings);
    ASSERT_NE(realigned, nullptr);
    EXPECT_TRUE(IsAligned(realigned, 512));
    EXPECT_EQ(static_cast<unsigned char*>(realigned)[199], 199);

    // Null here means that nothing was freed: realigned still belongs to the caller, who has to
    // free it below.
    EXPECT_EQ(MemoryManager::Reallocate(realigned, SIZE_MAX / 2, MemoryBudgets::Strings), nullptr);
    EXPECT_EQ(static_cast<unsigned char*>(realigned)[199], 199) << "a failed reallocate keeps the block";
    MemoryManager::Deallocate(realigned);
}

TEST(MemoryManager, FailedAllocationsAnswerNull)
{
    EXPECT_EQ(MemoryManager::Allocate(SIZE_MAX / 2, MemoryBudgets::Game), nullptr);
    // Padding added to SIZE_MAX would wrap round to a small number; the request must fail instead
    // of yielding a tiny block.
    EXPECT_EQ(MemoryManager::AllocateAligned(SIZE_MAX, MemoryBudgets::Game, 64), nullptr);
}

TEST(MemoryManager, GlobalOperatorsGoThroughTheManager)
{
    auto* const single = new std::uint64_t(7);
    auto* const array = new std::uint64_t[9]();
    // The budget is passed as a placement argument, which selects the operator that takes one.
    auto* const budgeted = new (MemoryBudgets::Game) std::uint64_t(3);
    auto* const budgetedArray = new (MemoryBudgets::UI) std::uint64_t[5];
    // An alignment of 256 is beyond what plain new promises, so the compiler calls the operators
    // that take a std::align_val_t.
    struct alignas(256) Wide {
        char bytes[300];
    };
    auto* const wide = new Wide();
    auto* const wideArray = new Wide[3];
    EXPECT_TRUE(IsAligned(wide, 256));
    EXPECT_TRUE(IsAligned(wideArray, 256));

#ifndef KESTRUM_SANITIZE
    // Blocks of the manager come back to the manager's cache.
    ThreadHeap* const heap = MemoryManager::GetHeapPool().GetThreadHeap();
    ASSERT_NE(heap, nullptr);
    delete single;
    EXPECT_EQ(heap->GetNewestCachedBlock(), single);
    delete[] array;
    EXPECT_EQ(heap->GetNewestCachedBlock(), array);
#else
    delete single;
    delete[] array;
#endif
    // A delete expression cannot pass a budget, so the operator is called by name. That skips the
    // destructor, which does nothing for an integer.
    operator delete(budgeted, MemoryBudgets::Game);
    operator delete[](budgetedArray, MemoryBudgets::UI);
    delete wide;
    delete[] wideArray;
}

TEST(MemoryManager, NothrowFormsAnswerNullWhenNothingIsLeft)
{
    const std::size_t huge = SIZE_MAX / 2;
    EXPECT_EQ(operator new(huge, std::nothrow), nullptr);
    EXPECT_EQ(operator new[](huge, std::nothrow), nullptr);
    EXPECT_EQ(operator new(huge, std::align_val_t{64}, std::nothrow), nullptr);
    EXPECT_EQ(operator new[](huge, std::align_val_t{64}, std::nothrow), nullptr);
    // A small request must still succeed, which shows that the nulls above come from the size and
    // not from the nothrow form.
    void* const small = operator new(10, std::nothrow);
    EXPECT_NE(small, nullptr);
    operator delete(small, std::nothrow);
}

class MemoryManagerDeathTest : public testing::Test {
protected:
    // The threadsafe style runs the test program anew for the child process instead of carrying on
    // from a bare fork, which could inherit locks held by other threads.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(MemoryManagerDeathTest, ThrowingFormsReportAndAbortInsteadOfAnsweringNull)
{
    // Never null: the compiler runs constructors on whatever these return.
    static volatile std::size_t huge = SIZE_MAX / 2;
    // The message names the budget charged: plain new and array new have budgets of their own, and
    // the forms with an argument report the one given.
    EXPECT_DEATH((void)operator new(huge), "out of memory: [0-9]+ bytes for budget \"Operator New\"");
    EXPECT_DEATH((void)operator new[](huge), "out of memory: [0-9]+ bytes for budget \"Operator New Array\"");
    EXPECT_DEATH((void)operator new(huge, MemoryBudgets::Game), "out of memory: [0-9]+ bytes for budget \"Game\"");
    EXPECT_DEATH((void)operator new[](huge, MemoryBudgets::Audio), "out of memory: [0-9]+ bytes for budget \"Audio\"");
    EXPECT_DEATH((void)operator new(huge, std::align_val_t{64}), "out of memory");
    EXPECT_DEATH((void)operator new[](huge, std::align_val_t{64}), "out of memory");
}

TEST(MemoryManager, AThreadThatEndedNoLongerCountsAsRunning)
{
    std::uint32_t id = 0;
    std::thread worker([&] {
        // 500 characters do not fit inside the string object, so the thread really allocates
        // before it ends.
        std::string text(500, 'x');
        id = Thread::GetThisThreadId();
    });
    worker.join();
    EXPECT_FALSE(Thread::IsThreadStillRunning(id));
}

TEST(MemoryManager, ThreadsOneAfterAnotherReuseTheEndedThreadsHeaps)
{
#ifdef KESTRUM_SANITIZE
    GTEST_SKIP() << "the sanitizer build bypasses the thread caches";
#else
    // Earlier tests may have bound heaps already. One more is allowed, for the case that no free
    // heap is left for the first worker.
    const std::uint32_t before = MemoryManager::GetHeapPool().GetHeapCount();
    for (int round = 0; round < 40; ++round) {
        std::thread worker([] { std::vector<std::string> texts(20, std::string(100, 'y')); });
        worker.join();
    }
    EXPECT_LE(MemoryManager::GetHeapPool().GetHeapCount(), before + 1);
#endif
}

// Allocates and frees from a thread's own exit: in a thread-local destructor (before the thread leaves
// its heap) and in a key destructor that runs after the engine's own exit hook.
void AllocateAndFreeAWhile(std::string* kept)
{
    for (int round = 0; round < 100; ++round) {
        // The volatile pointer keeps the compiler from removing the new and delete pair. Sizes run
        // from 1 to 4951 bytes.
        char* volatile block = new char[static_cast<std::size_t>(round) * 50 + 1];
        block[0] = 'x';
        delete[] block;
    }
    // Allocated while the thread was still running normally, so this also frees an older block
    // during the exit.
    delete kept;
}

// Held in a thread_local variable, so its destructor runs as the thread exits.
struct ExitWork {
    ~ExitWork() { AllocateAndFreeAWhile(kept); }
    std::string* kept = nullptr;
};

TEST(MemoryManager, ThreadsMayAllocateWhileTheyExit)
{
    pthread_key_t lateKey;
    // The key's destructor receives the value that the exiting thread stored under the key.
    ASSERT_EQ(pthread_key_create(&lateKey, [](void* kept) { AllocateAndFreeAWhile(static_cast<std::string*>(kept)); }),
              0);
    const std::uint32_t heapsBefore = MemoryManager::GetHeapPool().GetHeapCount();
    for (int round = 0; round < 8; ++round) {
        std::thread worker([lateKey] {
            // Each worker gets its own object, built when the thread reaches this line.
            thread_local ExitWork work;
            work.kept = new std::string(1000, 'z');
            // The value must not be null, as pthread calls a key's destructor for non-null values
            // alone.
            pthread_setspecific(lateKey, new std::string(2000, 'k'));
        });
        worker.join();
    }
    // Deleting a key runs no destructors, so the workers must have ended before this.
    pthread_key_delete(lateKey);
    // Allocates once more on the main thread, to show that the manager still works after those
    // exits.
    std::vector<std::string> after(50, std::string(64, 'a'));
    EXPECT_EQ(after.back().size(), 64u);
#ifndef KESTRUM_SANITIZE
    // A worker that took another heap during its late allocations and kept it could push the count
    // up round after round.
    EXPECT_LE(MemoryManager::GetHeapPool().GetHeapCount(), heapsBefore + 1) << "each exited thread gave its heap back";
#else
    static_cast<void>(heapsBefore);
#endif
}

TEST(MemoryManager, BlocksMayBeFreedOnAnotherThread)
{
    constexpr int Blocks = 5000;
    std::vector<std::string*> made;
    std::thread producer([&] {
        // Lengths run from 0 to 699. Short strings fit inside the string object, longer ones need
        // a second block, so the consumer frees blocks of many sizes.
        for (int index = 0; index < Blocks; ++index)
            made.push_back(new std::string(static_cast<std::size_t>(index % 700), 'p'));
    });
    // The producer has ended before the consumer starts, so the plain vector needs no lock.
    producer.join();
    std::thread consumer([&] {
        for (std::string* text : made)
            delete text;
    });
    consumer.join();
    // There is no value to compare; the test passes if all the frees return without a crash.
    SUCCEED();
}

} // namespace
} // namespace Kestrum
