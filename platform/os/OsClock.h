#pragma once

#include <cstdint>

namespace Kestrum::OS {

constexpr std::int64_t MonotonicTicksPerSecond = 1000000000;

// Nanoseconds of a clock that never goes back.
std::int64_t GetMonotonicTicks();

// Sleeps the calling thread until GetMonotonicTicks reaches ticks, on the system's precise timer; returns at once
// when it has already.
void SleepUntilMonotonicTicks(std::int64_t ticks);

} // namespace Kestrum::OS
