/*
 * Takes a thread object from construction through start and join, then checks the static helpers
 * and the process-wide main and special thread ids. Most tests run RunWork on a Work record: the
 * worker fills the record, then blocks on its gate, so the test can look at a running thread
 * before opening the gate and joining.
 */
#include "core/threads/Thread.h"

#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>

namespace Kestrum {
namespace {

struct Work {
    std::atomic<int> calls{0};
    std::atomic<std::uint32_t> seenId{0};
    // A plain pointer written by the worker, so it may be read only after the join, which orders
    // that write before the read.
    Thread* seenThread = nullptr;
    TestSupport::Gate release;
    std::uint32_t result = 42;
};

// The gate wait is bounded at ten seconds and its outcome is ignored, so a gate that stays shut
// delays the return of 42 but cannot hang the test.
std::uint32_t RunWork(Thread& thread, void* object)
{
    Work& work = *static_cast<Work*>(object);
    work.seenThread = &thread;
    work.seenId.store(Thread::GetThisThreadId());
    work.calls.fetch_add(1);
    work.release.Wait();
    return work.result;
}

TEST(Thread, RunsItsFunctionOnceWithTheObjectAndKeepsTheResult)
{
    Work work;
    Thread thread(&RunWork, &work);
    EXPECT_EQ(thread.GetState(), Thread::State::NotStarted);
    EXPECT_EQ(thread.GetResult(), Thread::NoResult);
    EXPECT_EQ(thread.GetThreadId(), 0u);

    ASSERT_TRUE(thread.Start());
    // This and the checks up to the opening of the gate hold because the worker cannot get past
    // its wait yet.
    EXPECT_EQ(thread.GetState(), Thread::State::Running);
    EXPECT_FALSE(thread.Start()) << "a thread starts once";
    EXPECT_NE(thread.GetThreadId(), 0u);
    EXPECT_NE(thread.GetThreadId(), Thread::GetThisThreadId());
    EXPECT_TRUE(Thread::IsThreadStillRunning(thread.GetThreadId()));
    EXPECT_EQ(thread.GetResult(), Thread::NoResult);

    work.release.Open();
    EXPECT_EQ(thread.WaitUntilThreadIsNotRunning(), 42u);
    EXPECT_EQ(thread.GetState(), Thread::State::Joined);
    EXPECT_EQ(thread.GetResult(), 42u);
    EXPECT_EQ(work.calls.load(), 1);
    EXPECT_EQ(work.seenThread, &thread);
    EXPECT_EQ(work.seenId.load(), thread.GetThreadId());
    EXPECT_FALSE(Thread::IsThreadStillRunning(thread.GetThreadId()));

    EXPECT_FALSE(thread.Start()) << "a joined thread is never restarted";
    EXPECT_EQ(thread.WaitUntilThreadIsNotRunning(), 42u);
    EXPECT_EQ(work.calls.load(), 1);
}

TEST(Thread, StartNowStartsInTheConstructorAndTheDestructorWaits)
{
    Work work;
    // Opened before the thread exists: the destructor below waits for the worker, which would
    // otherwise sit at the gate until its time ran out.
    work.release.Open();
    {
        Thread thread(&RunWork, &work, Thread::DefaultStackSize, true);
        EXPECT_EQ(thread.GetState(), Thread::State::Running);
    }
    // Certain to be 1 only because the destructor has joined; without that wait the worker might
    // not have run yet.
    EXPECT_EQ(work.calls.load(), 1);
}

TEST(Thread, WaitingForAThreadThatNeverStartedGivesNoResult)
{
    Work work;
    Thread thread(&RunWork, &work);
    EXPECT_EQ(thread.WaitUntilThreadIsNotRunning(), Thread::NoResult);
    EXPECT_EQ(thread.GetState(), Thread::State::NotStarted);
}

TEST(Thread, SetPriorityBeforeStartDoesNothing)
{
    Work work;
    work.release.Open();
    Thread thread(&RunWork, &work);
    for (const int level : {-1, 0, 1, 2, 3, 4})
        thread.SetPriority(level);
    EXPECT_EQ(thread.GetState(), Thread::State::NotStarted);
    ASSERT_TRUE(thread.Start());
    thread.SetPriority(Thread::PriorityLowest);
    // After the start, a priority of any value must leave the thread able to finish with its
    // normal result.
    thread.SetPriority(99);
    EXPECT_EQ(thread.WaitUntilThreadIsNotRunning(), 42u);
}

TEST(Thread, SmallStackSizesStillRunRealWork)
{
    struct Deep {
        static std::uint32_t Run(Thread&, void*)
        {
            // The buffer takes 256 KiB while the thread asks for 0x4000, or 16 KiB, so this passes
            // only if a small request is raised to a usable stack. Volatile keeps the writes to
            // both ends, and 1 + 2 gives the expected 3.
            volatile char buffer[256 * 1024];
            buffer[0] = 1;
            buffer[sizeof(buffer) - 1] = 2;
            return static_cast<std::uint32_t>(buffer[0] + buffer[sizeof(buffer) - 1]);
        }
    };
    Thread thread(&Deep::Run, nullptr, 0x4000, true);
    EXPECT_EQ(thread.WaitUntilThreadIsNotRunning(), 3u);
}

TEST(Thread, TagStartsAtZeroAndKeepsWhatIsSet)
{
    // The null object is harmless because this thread is never started; RunWork would dereference
    // it.
    Thread thread(&RunWork, nullptr);
    EXPECT_EQ(thread.GetTag(), 0u);
    thread.SetTag(Thread::SpecialWorkerTag);
    EXPECT_EQ(thread.GetTag(), 5u);
}

TEST(Thread, StillRunningAnswersForTheCallerAndNotForUnknownIds)
{
    EXPECT_TRUE(Thread::IsThreadStillRunning(Thread::GetThisThreadId()));
    for (const std::uint32_t id : {0u, 0x7FFFFFFFu})
        EXPECT_FALSE(Thread::IsThreadStillRunning(id)) << id;
}

TEST(Thread, StaticServicesAnswer)
{
    EXPECT_GE(Thread::GetProcessorCount(), 1u);
    EXPECT_EQ(Thread::GetThisThreadId(), Thread::GetThisThreadId());
    Thread::Sleep(0);
    Thread::Sleep(1);
    Thread::Yield();
}

// The identities are process-wide and other tests record them, so each check runs in a fresh process.
class ThreadIdentity : public testing::Test {
protected:
    // The threadsafe style runs the test binary again for each death test, so the child starts
    // with no id recorded.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }

    // The join comes before the read of answer, so a plain bool is enough.
    static bool OnOtherThread(bool (*query)())
    {
        bool answer = false;
        std::thread other([&] { answer = query(); });
        other.join();
        return answer;
    }
};

TEST_F(ThreadIdentity, EveryThreadIsMainUntilOneIsRecorded)
{
    // The child reports through its exit code, 0 only if both halves held. With no id recorded
    // both threads count as main; afterwards only the recorded one does.
    EXPECT_EXIT(
        {
            const bool before = IsMainThread() && OnOtherThread(&IsMainThread);
            SetMainThreadId(Thread::GetThisThreadId());
            const bool after = IsMainThread() && !OnOtherThread(&IsMainThread);
            std::_Exit(before && after ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(ThreadIdentity, NoThreadIsSpecialUntilOneIsRecorded)
{
    EXPECT_EXIT(
        {
            const bool before = !IsSpecialThread() && !OnOtherThread(&IsSpecialThread);
            SetSpecialThreadId(Thread::GetThisThreadId());
            const bool after = IsSpecialThread() && !OnOtherThread(&IsSpecialThread);
            std::_Exit(before && after ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Kestrum
