#pragma once

#include "core/math/MathFunctions.h"

#include <cstdint>

namespace Kestrum {

constexpr std::uint32_t ParticleTableSize = 32;

// Entry positions and blend of a lookup at t; t is held to 0..1 so nothing reads past the table.
inline void GetTableLookup(float t, std::uint32_t& low, std::uint32_t& high, float& fraction)
{
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const float f = t * static_cast<float>(ParticleTableSize - 1);
    const float lowFloor = Floor(f);
    low = static_cast<std::uint32_t>(lowFloor);
    high = static_cast<std::uint32_t>(Ceil(f));
    if (high > ParticleTableSize - 1)
        high = ParticleTableSize - 1;
    if (low > high)
        low = high;
    fraction = f - lowFloor;
}

// Linear lookup of a 32-sample table (floats and the vector types).
template <typename T>
T SampleTable(const T (&table)[ParticleTableSize], float t)
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    float fraction = 0.0f;
    GetTableLookup(t, low, high, fraction);
    return table[low] * (1.0f - fraction) + table[high] * fraction;
}

// Packed ARGB blended per byte.
inline std::uint32_t LerpColor(std::uint32_t a, std::uint32_t b, float t)
{
    std::uint32_t result = 0;
    for (std::uint32_t shift = 0; shift < 32; shift += 8) {
        const float from = static_cast<float>((a >> shift) & 0xFFu);
        const float to = static_cast<float>((b >> shift) & 0xFFu);
        const float value = Clamp(from + (to - from) * t, 0.0f, 255.0f);
        result |= static_cast<std::uint32_t>(value) << shift;
    }
    return result;
}

inline std::uint32_t SampleColorTable(const std::uint32_t (&table)[ParticleTableSize], float t)
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    float fraction = 0.0f;
    GetTableLookup(t, low, high, fraction);
    return LerpColor(table[low], table[high], fraction);
}

template <typename T>
void FillTable(T (&table)[ParticleTableSize], const T& value)
{
    for (T& entry : table)
        entry = value;
}

} // namespace Kestrum
