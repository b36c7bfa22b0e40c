#include "platform/os/OsClock.h"

#include <ctime>

namespace Kestrum::OS {

std::int64_t GetMonotonicTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * MonotonicTicksPerSecond + now.tv_nsec;
}

} // namespace Kestrum::OS
