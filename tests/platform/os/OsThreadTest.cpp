/*
 * Starts real threads, lets each write what it saw into variables on the test's stack, and reads
 * them back after the join, which orders the accesses so that no lock is needed. Registry tests
 * compare with a count taken beforehand, because the registry outlives a single test and may
 * already hold entries. The event tests pair a wait with sets made before it or from another
 * thread.
 */
#include "platform/os/OsEvent.h"
#include "platform/os/OsThread.h"
#include "platform/os/OsThreadRegistry.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>

namespace Kestrum::OS {
namespace {

struct ThreadReport {
    std::uint32_t id = 0;
    bool registeredInside = false;
};

void* ReportThread(void* argument)
{
    ThreadReport& report = *static_cast<ThreadReport*>(argument);
    // Registers before asking, so the lookup below happens while the thread is still running.
    RegisterCurrentThread();
    report.id = GetCurrentThreadId();
    report.registeredInside = IsThreadRegistered(report.id);
    return nullptr;
}

// The exit callback takes no argument, so its count has to be global; tests compare it with an
// earlier reading.
std::atomic<int> g_exitCallbacks{0};
void CountExit() { g_exitCallbacks.fetch_add(1); }

TEST(OsThread, StartedThreadRunsAndIsJoinedOnce)
{
    ThreadReport report;
    ThreadHandle handle;
    ASSERT_TRUE(StartThread(handle, &ReportThread, &report, 0x20000));
    EXPECT_FALSE(StartThread(handle, &ReportThread, &report, 0x20000)) << "a handle in use starts nothing";
    EXPECT_TRUE(JoinThread(handle));
    EXPECT_FALSE(JoinThread(handle));
    EXPECT_NE(report.id, 0u);
    EXPECT_NE(report.id, GetCurrentThreadId());
}

TEST(OsThread, RegisteredThreadLeavesTheRegistryWhenItExits)
{
    SetThreadExitCallback(&CountExit);
    const int exitsBefore = g_exitCallbacks.load();
    const std::size_t countBefore = GetRegisteredThreadCount();

    ThreadReport report;
    ThreadHandle handle;
    ASSERT_TRUE(StartThread(handle, &ReportThread, &report, 0));
    ASSERT_TRUE(JoinThread(handle));
    // Cleared after the join, so this thread's exit is counted and later ones are not.
    SetThreadExitCallback(nullptr);

    EXPECT_TRUE(report.registeredInside);
    EXPECT_FALSE(IsThreadRegistered(report.id));
    EXPECT_EQ(g_exitCallbacks.load(), exitsBefore + 1);
    EXPECT_EQ(GetRegisteredThreadCount(), countBefore);
}

TEST(OsThread, RegistryDoesNotGrowWithEndedThreads)
{
    const std::size_t countBefore = GetRegisteredThreadCount();
    // No round unregisters by hand; entries left behind would add up to 64.
    for (int round = 0; round < 64; ++round) {
        std::thread worker([] { RegisterCurrentThread(); });
        worker.join();
    }
    EXPECT_EQ(GetRegisteredThreadCount(), countBefore);
}

TEST(OsThread, RegisteringTwiceKeepsOneEntry)
{
    std::size_t countInside = 0;
    const std::size_t countBefore = GetRegisteredThreadCount();
    std::thread worker([&] {
        RegisterCurrentThread();
        RegisterCurrentThread();
        // Read inside the worker, since its entry goes when the thread ends.
        countInside = GetRegisteredThreadCount();
    });
    worker.join();
    EXPECT_EQ(countInside, countBefore + 1);
}

TEST(OsThread, UnknownIdsAreNotRegistered)
{
    for (const std::uint32_t id : {0u, 0x7FFFFFFFu, 0xFFFFFFFFu})
        EXPECT_FALSE(IsThreadRegistered(id)) << id;
}

TEST(OsThread, ThreadIdsAreStablePerThreadAndDistinct)
{
    const std::uint32_t mine = GetCurrentThreadId();
    EXPECT_EQ(GetCurrentThreadId(), mine);
    std::uint32_t other = 0;
    std::thread worker([&] { other = GetCurrentThreadId(); });
    worker.join();
    EXPECT_NE(other, 0u);
    EXPECT_NE(other, mine);
}

TEST(OsThread, AForkedChildAnswersItsOwnId)
{
    // Asked before the fork, so an id remembered by the parent would show up in the child as a
    // wrong answer.
    const std::uint32_t parent = GetCurrentThreadId();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child reports through its exit status and leaves with _exit, which skips the parent's
    // exit handlers and the rest of the tests.
    if (child == 0)
        _exit(GetCurrentThreadId() == static_cast<std::uint32_t>(getpid()) && GetCurrentThreadId() != parent ? 0 : 1);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(OsThread, ProcessorCountIsPositive) { EXPECT_GE(GetProcessorCount(), 1u); }

TEST(OsEvent, SetBeforeWaitReleasesExactlyOneWait)
{
    AutoResetEvent event;
    EXPECT_FALSE(event.Wait(0));
    event.Set();
    event.Set();
    EXPECT_TRUE(event.Wait(0));
    EXPECT_FALSE(event.Wait(0)) << "the event resets itself; sets do not add up";
    EXPECT_FALSE(event.Wait(5));
}

TEST(OsEvent, SetWakesAWaitingThread)
{
    AutoResetEvent ready;
    AutoResetEvent go;
    bool woke = false;
    std::thread waiter([&] {
        ready.Set();
        woke = go.Wait(AutoResetEvent::Infinite);
    });
    ASSERT_TRUE(ready.Wait(10000));
    // The waiter may not have reached its wait yet; the set is kept until then, so either order
    // passes.
    go.Set();
    waiter.join();
    EXPECT_TRUE(woke);
}

} // namespace
} // namespace Kestrum::OS
