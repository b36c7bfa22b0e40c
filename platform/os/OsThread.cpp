#include "platform/os/OsThread.h"

#include <cerrno>
#include <ctime>
#include <limits.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

namespace Kestrum::OS {

namespace {

// Small requested stacks were only a first commitment where the engine came from; the reserve was larger.
constexpr std::size_t MinimumStackSize = 1024 * 1024;

std::size_t RoundUpToPage(std::size_t size)
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t pageSize = page > 0 ? static_cast<std::size_t>(page) : 4096;
    return (size + pageSize - 1) / pageSize * pageSize;
}

int NiceValueOf(ThreadPriority priority)
{
    switch (priority) {
    case ThreadPriority::Lowest:
        return 5;
    case ThreadPriority::Normal:
        return 0;
    case ThreadPriority::Highest:
        return -5;
    case ThreadPriority::TimeCritical:
        return -10;
    }
    return 0;
}

// Stays valid while the thread lives; the first query per thread makes the system call.
thread_local std::uint32_t t_threadId = 0;

// A forked child's one thread has a new id.
void ForgetThreadIdInChild() { t_threadId = 0; }

pthread_once_t g_forkHandlerOnce = PTHREAD_ONCE_INIT;

// Each started thread gets a signal stack of its own, so that a fault from a thread's exhausted stack can
// still be handled (the crash handler runs on the signal stack). One mapping holds the start record at its
// front and the signal stack after it; the thread gives it back when it ends.
constexpr std::size_t StartRecordBytes = 4096;
constexpr std::size_t SignalStackBytes = 128 * 1024;

struct StartRecord {
    ThreadRoutine routine;
    void* argument;
};

struct SignalStackOwner {
    void* mapping = nullptr;
    ~SignalStackOwner()
    {
        if (!mapping)
            return;
        stack_t off;
        off.ss_sp = nullptr;
        off.ss_size = 0;
        off.ss_flags = SS_DISABLE;
        ::sigaltstack(&off, nullptr);
        ::munmap(mapping, StartRecordBytes + SignalStackBytes);
    }
};

thread_local SignalStackOwner t_signalStack;

void* RunStartedThread(void* mapping)
{
    const StartRecord record = *static_cast<const StartRecord*>(mapping);
    // A signal stack set up by someone else (a sanitizer runtime does) stays.
    stack_t current;
    if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) {
        ::munmap(mapping, StartRecordBytes + SignalStackBytes);
        return record.routine(record.argument);
    }
    stack_t stack;
    stack.ss_sp = static_cast<std::uint8_t*>(mapping) + StartRecordBytes;
    stack.ss_size = SignalStackBytes;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) == 0) {
        t_signalStack.mapping = mapping;
    } else {
        ::munmap(mapping, StartRecordBytes + SignalStackBytes);
    }
    return record.routine(record.argument);
}

void InstallForkHandler() { pthread_atfork(nullptr, nullptr, &ForgetThreadIdInChild); }

} // namespace

bool StartThread(ThreadHandle& handle, ThreadRoutine routine, void* argument, std::size_t stackSize)
{
    if (handle.valid)
        return false;
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    std::size_t size = stackSize < MinimumStackSize ? MinimumStackSize : stackSize;
    if (size < static_cast<std::size_t>(PTHREAD_STACK_MIN))
        size = PTHREAD_STACK_MIN;
    pthread_attr_setstacksize(&attributes, RoundUpToPage(size));
    void* const mapping =
        ::mmap(nullptr, StartRecordBytes + SignalStackBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        pthread_attr_destroy(&attributes);
        return false;
    }
    *static_cast<StartRecord*>(mapping) = StartRecord{routine, argument};
    const bool started = pthread_create(&handle.thread, &attributes, &RunStartedThread, mapping) == 0;
    pthread_attr_destroy(&attributes);
    if (!started)
        ::munmap(mapping, StartRecordBytes + SignalStackBytes);
    handle.valid = started;
    return started;
}

bool JoinThread(ThreadHandle& handle)
{
    if (!handle.valid)
        return false;
    if (pthread_join(handle.thread, nullptr) != 0)
        return false;
    handle.valid = false;
    return true;
}

std::uint32_t GetCurrentThreadId()
{
    if (t_threadId == 0) {
        pthread_once(&g_forkHandlerOnce, &InstallForkHandler);
        t_threadId = static_cast<std::uint32_t>(gettid());
    }
    return t_threadId;
}

void SetThreadPriority(std::uint32_t threadId, ThreadPriority priority)
{
    setpriority(PRIO_PROCESS, static_cast<id_t>(threadId), NiceValueOf(priority));
}

std::uint32_t GetProcessorCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0)
            return static_cast<std::uint32_t>(count);
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<std::uint32_t>(online) : 1;
}

void SleepMilliseconds(std::uint32_t milliseconds)
{
    timespec remaining{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

void YieldThread() { sched_yield(); }

} // namespace Kestrum::OS
