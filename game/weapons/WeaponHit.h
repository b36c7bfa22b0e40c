#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Component;
class Object;
class ProjectileSettings;

// The collision groups area damage hits by default.
std::uint32_t GetDefaultAreaOfEffectDamageMask();

// Turns one round's hit (a projectile's contact or a hitscan test) into a damage record for the target: distance
// falloff between the maximum (near) and minimum (far) damage, deflection, the shooter's multiplier and the
// knock-back; a character takes it (a robot shot by a robot only when it takes damage from robots), a projectile
// that can be shot down takes it as well.
void ApplyWeaponDamage(const ProjectileSettings* settings, float minimumDamage, float maximumDamage, float damageScale,
                       ObjectHandle shooter, Object* sourceObject, Object* target, const Vector3D& origin,
                       const Vector3D& hitPosition, const Vector3D& hitNormal, const Vector3D& direction,
                       const String& hitPart, bool deflected, float deflectDamageScale, bool critical,
                       float robotSlowdownModifier, float robotSlowdownDuration, std::int32_t deflectingAttackId);

// The collision groups a shooter's rounds can hit at all.
std::uint32_t GetWeaponCollisionMask(const Component* shooter);

} // namespace Kestrum
