#pragma once

#include "core/objects/Object.h"
#include "world/components/MovementComponent.h"

namespace Kestrum::PlayerMovementInternal {

// Float zero tests of the player's movement.
constexpr float FloatEpsilon = 1.1920929e-07f;

inline MovementComponent* MovementOf(const Object* owner)
{
    return owner ? static_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr;
}

} // namespace Kestrum::PlayerMovementInternal
