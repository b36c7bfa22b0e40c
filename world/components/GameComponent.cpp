/*
 * Gives the game layer's hooks neutral defaults, so a derived class overrides just those it needs.
 * Cloning goes through CloneGameComponent, which yields null until a derived class supplies a
 * copy.
 */
#include "world/components/GameComponent.h"

#include "core/objects/Object.h"

namespace Kestrum {

GameComponent::GameComponent()
    : Component(ComponentTypes::Game, String("Unknown GameComponent"))
{
}

Component* GameComponent::Clone() const
{
    return CloneGameComponent();
}

HString GameComponent::GetTypeName() const
{
    static const HString typeName("Unknown GameComponent");
    return typeName;
}

GameComponent* GameComponent::CloneGameComponent() const
{
    return nullptr;
}

void GameComponent::OnContact(Object*, const char*, const char*, std::uint32_t, const Vector3D&, const Vector3D&,
                              const Vector3D&)
{
}

void GameComponent::RegisterReplicatedVariables() {}

void GameComponent::Deactivate() {}

void GameComponent::InitializeAnimationControlParameters() {}

bool GameComponent::OnPlayerInteract(ObjectHandle)
{
    return false;
}

void GameComponent::OnObjectAttached(ObjectHandle) {}

void GameComponent::OnObjectDetached(ObjectHandle) {}

float GameComponent::GetReplicationInterval() const
{
    return 0.1f;
}

PhysXContactListener* GameComponent::GetWorldDamageComponent() const
{
    // The listener is not a base of Component, so the cast has to cross between them at run time.
    // A missing owner, an empty slot and a component that is no listener all end as null.
    const Object* const owner = GetOwner();
    Component* const damage = owner ? owner->GetComponentByType(ComponentTypes::WorldDamage) : nullptr;
    return dynamic_cast<PhysXContactListener*>(damage);
}

} // namespace Kestrum
