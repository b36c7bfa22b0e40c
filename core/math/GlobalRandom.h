#pragma once

#include <cstdint>

namespace Kestrum {

// The engine's process-wide 15-bit random generator, the same on every peer and platform: the linear
// congruential step x = x * 214013 + 2531011 (mod 2^32), giving (x >> 16) & 0x7FFF. Safe to call from any thread.
namespace GlobalRandom {

constexpr std::int32_t RandMax = 32767;
constexpr std::uint32_t DefaultSeed = 1;

// Starts the sequence again from seed; the generator starts from DefaultSeed.
void Seed(std::uint32_t seed);
// The next value in [0, RandMax].
std::int32_t Rand();
// Rand() / (RandMax + 1): in [0, 1), never 1.
float UniformRandomFloat32();

} // namespace GlobalRandom
} // namespace Kestrum
