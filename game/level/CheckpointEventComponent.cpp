#include "game/level/CheckpointEventComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/CheckpointComponent.h"
#include "world/scene/SceneManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

CheckpointComponent* GetCheckpointOf(const Object* const object)
{
    return object ? dynamic_cast<CheckpointComponent*>(object->GetGameComponent()) : nullptr;
}

} // namespace

CheckpointEventComponent::CheckpointEventComponent() = default;
CheckpointEventComponent::~CheckpointEventComponent() = default;

void CheckpointEventComponent::LoadSettings(const IniSection& section)
{
    EventComponent::LoadSettings(section);
    m_checkpointName = String();
    section.GetValue(String("Checkpoint"), m_checkpointName);
}

void CheckpointEventComponent::OnPostLoad()
{
    EventComponent::OnPostLoad();
    m_checkpoint = ObjectHandle();
    const Object* const owner = GetOwner();
    if (!owner || m_checkpointName.IsEmpty())
        return;
    const auto* const scene = dynamic_cast<const SceneManager*>(owner->GetOwner());
    const Object* const target = scene ? scene->FindObjectByPath(m_checkpointName, owner->GetPath()) : nullptr;
    if (!GetCheckpointOf(target)) {
        std::fprintf(stderr, "Level: checkpoint event \"%s\" Checkpoint \"%s\" names no checkpoint\n",
                     owner->GetName().CStr(), m_checkpointName.CStr());
        return;
    }
    m_checkpoint = target->GetHandle();
}

void CheckpointEventComponent::ClientActivate()
{
    if (CheckpointComponent* const checkpoint = GetCheckpointOf(m_checkpoint.GetPtr()))
        checkpoint->Activate();
}

Component* CheckpointEventComponent::CreateForLevelObject(Object& object)
{
    auto* const component = new (MemoryBudgets::Game) CheckpointEventComponent();
    object.AddComponent(component);
    return component;
}

} // namespace Kestrum
