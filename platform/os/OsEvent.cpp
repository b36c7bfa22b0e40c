/*
 * Builds the event from a flag guarded by a mutex and a condition variable to sleep on. A wait
 * clears the flag under the same lock that Set takes, so one Set satisfies one wait, and several
 * sets before a wait count once.
 */
#include "platform/os/OsEvent.h"

#include <ctime>

namespace Kestrum::OS {

namespace {

timespec DeadlineAfter(std::uint32_t milliseconds)
{
    timespec deadline;
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(milliseconds / 1000);
    deadline.tv_nsec += static_cast<long>(milliseconds % 1000) * 1000000L;
    // Nanoseconds must stay below one second: 1500 ms after 10.7 s gives 11 s and 1200000000 ns,
    // carried to 12.2 s.
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_nsec -= 1000000000L;
        ++deadline.tv_sec;
    }
    return deadline;
}

} // namespace

AutoResetEvent::AutoResetEvent()
{
    pthread_mutex_init(&m_mutex, nullptr);
    pthread_condattr_t attributes;
    pthread_condattr_init(&attributes);
    // Must match the clock DeadlineAfter reads.
    pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
    pthread_cond_init(&m_condition, &attributes);
    pthread_condattr_destroy(&attributes);
}

AutoResetEvent::~AutoResetEvent()
{
    pthread_cond_destroy(&m_condition);
    pthread_mutex_destroy(&m_mutex);
}

void AutoResetEvent::Set()
{
    pthread_mutex_lock(&m_mutex);
    m_set = true;
    pthread_cond_signal(&m_condition);
    pthread_mutex_unlock(&m_mutex);
}

bool AutoResetEvent::Wait(std::uint32_t milliseconds)
{
    pthread_mutex_lock(&m_mutex);
    if (milliseconds == Infinite) {
        while (!m_set)
            pthread_cond_wait(&m_condition, &m_mutex);
    } else if (!m_set && milliseconds > 0) {
        const timespec deadline = DeadlineAfter(milliseconds);
        // Wake-ups can be spurious, so the flag decides.
        while (!m_set && pthread_cond_timedwait(&m_condition, &m_mutex, &deadline) == 0) {
        }
    }
    const bool wasSet = m_set;
    m_set = false;
    pthread_mutex_unlock(&m_mutex);
    return wasSet;
}

} // namespace Kestrum::OS
