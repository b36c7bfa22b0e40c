/*
 * Turns a configured checkpoint name into an object handle at post-load and activates the
 * checkpoint behind that handle when the event fires. LoadSettings has to run before OnPostLoad,
 * which reads the name it stored. The handle stays empty when the name is empty or leads to no
 * checkpoint.
 */
#include "game/level/CheckpointEventComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "game/level/CheckpointComponent.h"
#include "world/components/LevelComponentFactory.h"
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
    // Cleared before the early returns, so a repeated post-load cannot keep the previous target.
    m_checkpoint = ObjectHandle();
    const Object* const owner = GetOwner();
    if (!owner || m_checkpointName.IsEmpty())
        return;
    const Object* const target = SceneManager::FindObjectNear(*owner, m_checkpointName);
    if (!GetCheckpointOf(target)) {
        std::fprintf(stderr, "Level: checkpoint event \"%s\" Checkpoint \"%s\" names no checkpoint\n",
                     owner->GetName().CStr(), m_checkpointName.CStr());
        return;
    }
    m_checkpoint = target->GetHandle();
}

void CheckpointEventComponent::ClientActivate()
{
    // The handle is resolved and the component looked up again on each firing; if either yields
    // nothing, the event does nothing.
    if (CheckpointComponent* const checkpoint = GetCheckpointOf(m_checkpoint.GetPtr()))
        checkpoint->Activate();
}

Component* CheckpointEventComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<CheckpointEventComponent>(object);
}

} // namespace Kestrum
