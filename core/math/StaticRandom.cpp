#include "core/math/StaticRandom.h"

#include <array>

namespace Kestrum {

namespace {

// The numerators of the table. The first six are fixed; the rest follow from a Fisher-Yates shuffle
// driven by a fixed linear congruential sequence, so the table is identical in every build.
constexpr std::array<std::uint16_t, StaticRandom::TableSize> MakeNumerators()
{
    constexpr std::uint16_t leading[] = {557, 419, 508, 344, 162, 4};
    constexpr std::uint32_t leadingCount = sizeof(leading) / sizeof(leading[0]);
    std::array<std::uint16_t, StaticRandom::TableSize> table{};
    std::array<bool, StaticRandom::TableSize> used{};
    for (std::uint32_t i = 0; i < leadingCount; ++i) {
        table[i] = leading[i];
        used[leading[i]] = true;
    }
    std::uint32_t next = leadingCount;
    for (std::uint32_t k = 0; k < StaticRandom::TableSize; ++k)
        if (!used[k])
            table[next++] = static_cast<std::uint16_t>(k);
    std::uint32_t state = 0x1234567u;
    for (std::uint32_t i = StaticRandom::TableSize - 1; i > leadingCount; --i) {
        state = state * 1664525u + 1013904223u;
        const std::uint32_t j = leadingCount + (state >> 8) % (i - leadingCount + 1);
        const std::uint16_t swap = table[i];
        table[i] = table[j];
        table[j] = swap;
    }
    return table;
}

constexpr std::array<std::uint16_t, StaticRandom::TableSize> Numerators = MakeNumerators();

} // namespace

float StaticRandom::GetTableEntry(std::uint32_t index)
{
    return static_cast<float>(Numerators[index % TableSize]) / static_cast<float>(TableSize);
}

float StaticRandom::UniformRandomFloat32()
{
    ++m_index;
    if (m_index >= TableSize)
        m_index = 0;
    return GetTableEntry(m_index);
}

StaticRandom& StaticRandom::GetShared()
{
    static StaticRandom shared;
    return shared;
}

} // namespace Kestrum
