#pragma once

#include "core/files/FileManager.h"
#include "game/app/MountPackages.h"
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

// The packages are mounted as the game mounts them, and only for the one test.
class ScopedPackageMounting {
public:
    ScopedPackageMounting() { FileManager::SetMountCallback(&MountPackages); }
    ~ScopedPackageMounting() { FileManager::SetMountCallback(nullptr); }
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

// A levels file whose "Levels" section names no "Van": start-up goes on, and the "Van" it starts has no level
// file, so no level loads.
inline void WriteEmptyLevelsFile(const EngineContentFolder& content)
{
    WriteTextFile(content.GetPath() / "Data" / "Config" / "levels.ini", "[Levels]\nUnused=Levels\\\\Unused.ini\n");
}

} // namespace Kestrum::Test
