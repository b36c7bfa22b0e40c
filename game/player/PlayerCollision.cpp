/*
 * Gives a spawned player its object type, its movement group and a box-shaped damage volume built
 * from the movement component's extents and position.
 */
#include "game/player/PlayerCollision.h"

#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/physics/PhysXShapeDesc.h"

namespace Kestrum {

void SetUpPlayerCollision(Object& object, PhysXScene& physics, MovementComponent& movement)
{
    object.SetObjectType(ObjectType_Player);
    movement.SetCollisionGroup(PlayerMovementCollisionGroup);
    PhysXShapeDesc box;
    box.kind = PhysXShapeDesc::Box;
    box.halfExtents = movement.GetExtents();
    box.density = 1.0f;
    box.position = movement.GetPosition();
    box.collisionGroup = PlayerDamageCollisionGroup;
    box.owner = object.GetHandle();
    Physics::Actor* const actor = physics.CreateShapeActor(box);
    // Without an actor the object keeps its type and movement group but gets no damage component.
    if (!actor)
        return;
    actor->SetName("PlayerBody");
    // A kinematic body is placed by code and not pushed by forces, which suits a volume that
    // follows its owner.
    actor->RaiseBodyFlag(Physics::BodyFlags::Kinematic);
    auto* const damage = new (MemoryBudgets::Game) PhysXDamageCollisionComponent();
    object.AddComponent(damage);
    damage->SetFollowOwnerPosition(true);
    damage->AddVolume(actor, -1);
    damage->EnableCollision(PlayerDamageCollisionGroup);
}

} // namespace Kestrum
