#pragma once

#include "game/level/HazardDamageQueue.h"
#include "online/EnginePCSteam.h"
#include "tests/engine/EngineTestSupport.h"

#include <cstdint>
#include <vector>

namespace Kestrum::Test {

// Records the hazard of every damage entry a hazard damage queue applies, in order.
struct DamageRecorder {
    std::vector<std::int32_t> hazards;
    void Apply(const HazardDamageEntry& entry) { hazards.push_back(entry.hazardHandle); }
};

using Arguments = std::vector<const char*>;

// The game's engine for the command line, starting from the base folder; the application that is given it
// owns it.
inline EnginePCSteam& MakeEngine(const String& baseFolder, const Arguments& arguments)
{
    EnginePCSteam* const engine = new EnginePCSteam(static_cast<int>(arguments.size()), arguments.data());
    engine->SetBaseFolder(baseFolder);
    return *engine;
}

inline EnginePCSteam& MakeEngine(const EngineContentFolder& content, const Arguments& arguments)
{
    return MakeEngine(String(content.GetBaseFolder().c_str()), arguments);
}

} // namespace Kestrum::Test
