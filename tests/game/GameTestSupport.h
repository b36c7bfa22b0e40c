#pragma once

#include "game/level/HazardDamageQueue.h"

#include <cstdint>
#include <vector>

namespace Kestrum::Test {

// Records the hazard of every damage entry a hazard damage queue applies, in order.
struct DamageRecorder {
    std::vector<std::int32_t> hazards;
    void Apply(const HazardDamageEntry& entry) { hazards.push_back(entry.hazardHandle); }
};

} // namespace Kestrum::Test
