#pragma once

#include <cstdint>

namespace Kestrum {

class MovementComponent;
class Object;
class PhysXScene;

// The players' collision groups: the movement box and the damage volume that rounds hit.
constexpr std::uint16_t PlayerMovementCollisionGroup = 5;
constexpr std::uint16_t PlayerDamageCollisionGroup = 22;

// A spawned player's object as the level's physics meets it: a player object, its movement box in the players'
// group (so trigger volumes and bodies of the level meet it) and one damage volume the size of the box that
// follows the object in the damage group (so rounds and sweeps hit it). The volumes of the player's own physics
// asset replace the box when the player has one.
void SetUpPlayerCollision(Object& object, PhysXScene& physics, MovementComponent& movement);

} // namespace Kestrum
