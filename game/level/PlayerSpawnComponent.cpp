/*
 * Turns a level object into an invisible spawn point: the creator attaches the component, and the
 * post-load step then passes the object's handle to the spawn manager.
 */
#include "game/level/PlayerSpawnComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "game/level/SpawnManager.h"
#include "world/components/LevelComponentFactory.h"

namespace Kestrum {

PlayerSpawnComponent::PlayerSpawnComponent() : Component(ComponentTypes::Unknown, String("PlayerSpawnComponent")) {}

void PlayerSpawnComponent::OnPostLoad()
{
    Component::OnPostLoad();
    Object* const owner = GetOwner();
    if (!owner)
        return;
    owner->SetHidden(true);
    // Without a spawn manager the object is still hidden but is not registered.
    if (SpawnManager* const spawns = SpawnManager::GetInstance())
        spawns->AddPlayerSpawn(owner->GetHandle());
}

Component* PlayerSpawnComponent::CreateForLevelObject(Object& object)
{
    return CreateFurtherLevelComponent<PlayerSpawnComponent>(object);
}

} // namespace Kestrum
