#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class Component;
class ProjectileSettings;

// The weapon hit handling the rounds use: turns a round's hit into damage for the target (only the host deals
// it).
void ApplyWeaponDamage(const ProjectileSettings* settings, float minimumDamage, float maximumDamage, float damageScale,
                       ObjectHandle shooter, ObjectHandle source, ObjectHandle target, const Vector3D& origin,
                       const Vector3D& hitPosition, const Vector3D& hitNormal, const Vector3D& direction,
                       const String& hitPart, bool deflected, float deflectDamageScale, bool critical,
                       float slowdownModifier, float slowdownDuration, std::int32_t deflectingAttackId);

// The collision groups a shooter's rounds can hit.
std::uint32_t GetWeaponCollisionMask(const Component* shooter);

} // namespace Kestrum
