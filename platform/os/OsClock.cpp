/*
 * Reads the monotonic clock as one nanosecond count and sleeps until an absolute point on that
 * same count.
 */
#include "platform/os/OsClock.h"

#include <cerrno>
#include <ctime>

namespace Kestrum::OS {

std::int64_t GetMonotonicTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * MonotonicTicksPerSecond + now.tv_nsec;
}

void SleepUntilMonotonicTicks(const std::int64_t ticks)
{
    if (ticks <= 0)
        return;
    const timespec until{static_cast<time_t>(ticks / MonotonicTicksPerSecond),
                         static_cast<long>(ticks % MonotonicTicksPerSecond)};
    // The deadline is absolute, so sleeping again after an interrupting signal adds no drift.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
}

} // namespace Kestrum::OS
