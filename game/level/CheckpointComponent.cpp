#include "game/level/CheckpointComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"

namespace Kestrum {

CheckpointComponent::CheckpointComponent() = default;
CheckpointComponent::~CheckpointComponent() = default;

void CheckpointComponent::LoadSettings(const IniSection& section)
{
    GameComponent::LoadSettings(section);
}

void CheckpointComponent::OnPostLoad()
{
    GameComponent::OnPostLoad();
}

void CheckpointComponent::Activate() {}

String CheckpointComponent::GetSpawnName(const std::uint32_t index) const
{
    return index < m_spawnNames.GetSize() ? m_spawnNames[index] : String();
}

Component* CheckpointComponent::CreateForLevelObject(Object& object)
{
    auto* const component = new (MemoryBudgets::Game) CheckpointComponent();
    object.SetGameComponent(component);
    return component;
}

} // namespace Kestrum
