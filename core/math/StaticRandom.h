#pragma once

#include <cstdint>

namespace Kestrum {

// A cheap repeatable random sequence: an index walking a fixed shuffled table that holds every k / 1001
// (k = 0..1000) once. Every peer uses the same table, so generators seeded alike draw the same values.
class StaticRandom {
public:
    static constexpr std::uint32_t TableSize = 1001;

    // The index becomes seed modulo 1001.
    void Seed(std::uint32_t seed) { m_index = seed % TableSize; }
    // Steps the index (wrapping to 0 at 1001) and returns the entry there, in [0, 1).
    float UniformRandomFloat32();

    std::uint32_t GetIndex() const { return m_index; }
    // Entry i of the shared table (i below 1001).
    static float GetTableEntry(std::uint32_t index);

    // The process-wide generator shared by the game's behaviours; other systems keep their own.
    static StaticRandom& GetShared();

private:
    std::uint32_t m_index = 0;
};

} // namespace Kestrum
