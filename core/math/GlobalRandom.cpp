/*
 * Advances one shared atomic state by compare-and-swap, so concurrent callers each take their own
 * step of the sequence.
 */
#include "core/math/GlobalRandom.h"

#include <atomic>

namespace Kestrum {
namespace GlobalRandom {

namespace {

std::atomic<std::uint32_t> g_state{DefaultSeed};

constexpr std::uint32_t Step(std::uint32_t state) { return state * 214013u + 2531011u; }

} // namespace

void Seed(std::uint32_t seed) { g_state.store(seed, std::memory_order_relaxed); }

std::int32_t Rand()
{
    std::uint32_t state = g_state.load(std::memory_order_relaxed);
    std::uint32_t next = Step(state);
    // A failed exchange reloads state, so next must be computed again from it.
    while (!g_state.compare_exchange_weak(state, next, std::memory_order_relaxed))
        next = Step(state);
    // From seed 1 the first state is 2745024, which gives 41.
    return static_cast<std::int32_t>((next >> 16) & 0x7FFFu);
}

float UniformRandomFloat32() { return static_cast<float>(Rand()) / (static_cast<float>(RandMax) + 1.0f); }

} // namespace GlobalRandom
} // namespace Kestrum
