#include "game/level/SpawnComponent.h"

#include "core/settings/IniSection.h"

namespace Kestrum {

SpawnComponent::SpawnComponent() : Component(ComponentTypes::Unknown, String("SpawnComponent")) {}

void SpawnComponent::LoadSettings(const IniSection& section)
{
    m_sectionName = section.GetName();
    section.GetValue(String("SpawnList"), m_spawnList);
    section.GetValue(String("MaxSpawnCount"), m_maxSpawnCount);
}

} // namespace Kestrum
