/*
 * Runs an entry function on a platform thread and follows it through start, run and join. The new
 * thread hands its id and result back through atomics, while the state changes only in Start and
 * in the wait. A thread whose function has returned therefore still reads as Running until it is
 * joined. Two recorded ids separately answer whether the caller is the main or the special thread.
 */
#include "core/threads/Thread.h"

#include "platform/os/OsThreadRegistry.h"

namespace Kestrum {

namespace {

struct RecordedThread {
    std::atomic<std::uint32_t> id{0};
    std::atomic<bool> recorded{false};

    void Record(std::uint32_t threadId)
    {
        id.store(threadId);
        // Set after the id, so a reader that sees the flag also sees a stored id.
        recorded.store(true);
    }

    bool IsCaller() const { return recorded.load() && id.load() == OS::GetCurrentThreadId(); }
};

RecordedThread g_mainThread;
RecordedThread g_specialThread;

} // namespace

Thread::Thread(EntryFunction function, void* object, std::uint32_t stackSize, bool startNow)
    : m_stackSize(stackSize), m_function(function), m_object(object)
{
    if (startNow)
        Start();
}

// ThreadEntry writes m_result after the function returns, so the members must last until the join.
Thread::~Thread() { WaitUntilThreadIsNotRunning(); }

bool Thread::Start()
{
    if (m_state.load() != State::NotStarted || m_handle.valid)
        return false;
    // Stored before the launch because the entry function may query the state at once.
    m_state.store(State::Running);
    if (!OS::StartThread(m_handle, &Thread::ThreadEntry, this, m_stackSize)) {
        m_state.store(State::FailedToStart);
        return false;
    }
    // Without this wait the caller could still read a thread id of 0 after Start returns.
    m_started.Wait(OS::AutoResetEvent::Infinite);
    return true;
}

std::uint32_t Thread::WaitUntilThreadIsNotRunning()
{
    // Later calls find Joined and skip the join; a thread that never ran gives NoResult.
    if (m_state.load() == State::Running && OS::JoinThread(m_handle))
        m_state.store(State::Joined);
    return m_result.load();
}

void Thread::SetPriority(int level)
{
    if (m_state.load() != State::Running || level < PriorityLowest || level > PriorityTimeCritical)
        return;
    // Indexed by level, so the order must match the Priority constants: level 2 picks Highest.
    static constexpr OS::ThreadPriority priorities[] = {OS::ThreadPriority::Lowest, OS::ThreadPriority::Normal,
                                                        OS::ThreadPriority::Highest,
                                                        OS::ThreadPriority::TimeCritical};
    OS::SetThreadPriority(m_threadId.load(), priorities[level]);
}

void* Thread::ThreadEntry(void* argument)
{
    Thread& thread = *static_cast<Thread*>(argument);
    OS::RegisterCurrentThread();
    thread.m_threadId.store(OS::GetCurrentThreadId());
    thread.m_started.Set();
    thread.m_result.store(thread.m_function(thread, thread.m_object));
    return nullptr;
}

void Thread::Sleep(std::uint32_t milliseconds) { OS::SleepMilliseconds(milliseconds); }

void Thread::Yield() { OS::YieldThread(); }

std::uint32_t Thread::GetThisThreadId() { return OS::GetCurrentThreadId(); }

std::uint32_t Thread::GetProcessorCount() { return OS::GetProcessorCount(); }

bool Thread::IsThreadStillRunning(std::uint32_t threadId)
{
    // The caller is compared first because a thread not started here may be unregistered while
    // plainly running.
    return threadId == OS::GetCurrentThreadId() || OS::IsThreadRegistered(threadId);
}

void SetMainThreadId(std::uint32_t threadId) { g_mainThread.Record(threadId); }

void SetSpecialThreadId(std::uint32_t threadId) { g_specialThread.Record(threadId); }

bool IsMainThread() { return !g_mainThread.recorded.load() || g_mainThread.IsCaller(); }

bool IsSpecialThread() { return g_specialThread.IsCaller(); }

} // namespace Kestrum
