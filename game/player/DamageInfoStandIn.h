#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Character;
class Object;

// The least hit record the area effect builds until the damage pipeline brings its own.
enum DamageType : std::int32_t {
    DamageType_Projectile = 0,
    DamageType_Melee = 1,
    DamageType_Slide = 2,
    DamageType_BodySlam = 3,
    DamageType_Explosive = 4,
    DamageType_World = 5,
    DamageType_None = 6,
};

struct DamageInfo {
    Character* Source = nullptr;
    Object* SourceObject = nullptr;
    Vector<String, MemoryBudgets::Game> HitParts;
    float Amount = 0.0f;
    float CritMultiplier = 0.0f;
    bool ApplyKnockback = false;
    Vector3D Knockback;
    bool ForceStun = false;
    bool Stuns = true;
    std::int32_t Type = DamageType_None;
    bool IgnoresHitImmunity = false;
    bool IsCrit = false;
    std::int32_t StunAnimationNumber = 0;
    float StunDurationOverride = -1.0f;
    float SlowdownSpeedModifier = 0.0f;
    float SlowdownDuration = 0.0f;
    std::uint32_t KillTallyId = 0;
    bool IsAreaEffect = false;
    Vector3D HitPosition;
    Vector3D Direction;
};

} // namespace Kestrum
