#pragma once

#include <pthread.h>

#include <cstddef>
#include <cstdint>

namespace Kestrum::OS {

// A started thread; joined at most once.
struct ThreadHandle {
    pthread_t thread{};
    bool valid = false;
};

using ThreadRoutine = void* (*)(void* argument);

enum class ThreadPriority { Lowest, Normal, Highest, TimeCritical };

// Starts routine(argument) on a new thread with at least the given stack size and a signal stack of its own,
// so that the crash handler also reports a thread that exhausted its stack.
bool StartThread(ThreadHandle& handle, ThreadRoutine routine, void* argument, std::size_t stackSize);

// Waits for the thread to end; the handle becomes invalid. False when it was not valid or the wait failed.
bool JoinThread(ThreadHandle& handle);

// The kernel id of the calling thread.
std::uint32_t GetCurrentThreadId();

// Best effort: raising a priority needs privileges, and a refusal is ignored.
void SetThreadPriority(std::uint32_t threadId, ThreadPriority priority);

// The processors this process may run on (at least 1).
std::uint32_t GetProcessorCount();

void SleepMilliseconds(std::uint32_t milliseconds);
void YieldThread();

} // namespace Kestrum::OS
