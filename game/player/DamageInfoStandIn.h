#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Character;
class Object;

// Damage types by number.
enum DamageType : std::int32_t {
    DamageTypeMelee = 1,
    DamageTypeSlide = 2,
    DamageTypeBodySlam = 3,
    DamageTypeExplosive = 4,
    DamageTypeNone = 6,
};

// One hit: who dealt it, how much, of which type, where from, and the knock-back the victim takes.
struct DamageInfo {
    Character* source = nullptr;
    Object* sourceObject = nullptr;
    Vector<String, MemoryBudgets::Game> hitNames;
    float amount = 0.0f;
    float damageScale = 1.0f;
    bool applyAcceleration = false;
    Vector3D acceleration;
    std::int32_t damageType = DamageTypeNone;
    float playerStunDurationOverride = -1.0f;
    Vector3D hitPosition;
    Vector3D hitDirection;
};

} // namespace Kestrum
