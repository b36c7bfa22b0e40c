#pragma once

#include "core/objects/Component.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniSection;

// A level's spawner, made for a "Spawn_<type>" object from the spawn settings' section "Spawn_<type>". The
// least the level load needs: the section's name and the robot list it spawns from.
class SpawnComponent : public Component {
public:
    SpawnComponent();

    void LoadSettings(const IniSection& section);
    const String& GetSectionName() const { return m_sectionName; }
    const String& GetSpawnList() const { return m_spawnList; }
    std::int32_t GetMaxSpawnCount() const { return m_maxSpawnCount; }

private:
    String m_sectionName;
    String m_spawnList;
    std::int32_t m_maxSpawnCount = 0;
};

} // namespace Kestrum
