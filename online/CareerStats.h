#pragma once

#include <cstdint>

namespace Kestrum {

// The 60 bytes of career counters at the start of a player profile, fifteen signed 32-bit fields; the first is
// the career experience, the fifth the robots killed ("CareerNumBots"). Written and read field by field.
struct CareerStats {
    static constexpr std::uint32_t FieldCount = 15;
    static constexpr std::uint32_t ExperienceField = 0;
    static constexpr std::uint32_t RobotsKilledField = 4;

    std::int32_t fields[FieldCount] = {};
};

static_assert(sizeof(CareerStats) == 60);

} // namespace Kestrum
