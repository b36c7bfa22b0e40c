#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Character;
class Object;

// What a hit is: the damage types, as their codes travel in damage records and remote calls.
enum DamageType : std::int32_t {
    DamageType_Projectile = 0,
    DamageType_Melee = 1,
    DamageType_Slide = 2,
    DamageType_BodySlam = 3,
    DamageType_Explosive = 4,
    DamageType_World = 5,
    DamageType_None = 6,
};

// "Projectile" ... "World" for codes 0 to 5, "Unknown Damage Type" for every other value.
const String& DamageTypeToString(std::int32_t type);

// One hit, built on the stack by whatever dealt it and handed to the victim's TakeDamage. The pointers are not
// owned and hold only during that call.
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
    // Self-inflicted: passes a robot's filter of sources and credits no killer.
    bool IsSelfDamage = false;
    // The scale the dealer applied on top of its own multipliers; kept for the damage number.
    float DamageScale = 1.0f;
    // The melee attack that deflected the round that dealt this hit; 0 for none.
    std::int32_t DeflectingAttackId = 0;
};

} // namespace Kestrum
