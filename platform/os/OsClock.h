#pragma once

#include <cstdint>

namespace Kestrum::OS {

constexpr std::int64_t MonotonicTicksPerSecond = 1000000000;

// Nanoseconds of a clock that never goes back.
std::int64_t GetMonotonicTicks();

} // namespace Kestrum::OS
