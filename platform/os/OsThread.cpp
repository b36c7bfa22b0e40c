#include "platform/os/OsThread.h"

#include <cerrno>
#include <ctime>
#include <limits.h>
#include <sched.h>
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
    const bool started = pthread_create(&handle.thread, &attributes, routine, argument) == 0;
    pthread_attr_destroy(&attributes);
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
