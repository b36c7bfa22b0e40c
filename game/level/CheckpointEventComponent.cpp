#include "game/level/CheckpointEventComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"

namespace Kestrum {

CheckpointEventComponent::CheckpointEventComponent() = default;
CheckpointEventComponent::~CheckpointEventComponent() = default;

void CheckpointEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
}

void CheckpointEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
}

void CheckpointEventComponent::ClientActivate() {}

Component* CheckpointEventComponent::CreateForLevelObject(Object& object)
{
    auto* const component = new (MemoryBudgets::Game) CheckpointEventComponent();
    object.AddComponent(component);
    return component;
}

} // namespace Kestrum
