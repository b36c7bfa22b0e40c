/*
 * Settles what a landed round does to its target and which collision groups a shooter's trace may
 * touch. Damage is worked out in a fixed order, distance first and the shooter's multiplier
 * second, and it reaches the target only if the target's game component is a Character.
 */
#include "game/weapons/WeaponHit.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/player/Character.h"
#include "game/settings/ProjectileSettings.h"

#include <cstdio>

namespace Kestrum {

void ApplyWeaponDamage(const ProjectileSettings* const settings, const float minimumDamage, const float maximumDamage,
                       const float, const ObjectHandle shooter, const ObjectHandle, const ObjectHandle target,
                       const Vector3D& origin, const Vector3D& hitPosition, const Vector3D&, const Vector3D&,
                       const String&, const bool, const float, const bool critical, const float, const float,
                       const std::int32_t)
{
    Object* const targetObject = target.GetPtr();
    // Written as a negated comparison so that a NaN maximum returns here too.
    if (!targetObject || !(maximumDamage > 0.0f))
        return;
    float amount = maximumDamage;
    if (settings && settings->damageFalloffStartDistance > 0.0f && settings->maxTravelDistance > 0.0f) {
        const float start = settings->damageFalloffStartDistance;
        const float distance = (hitPosition - origin).Length();
        if (distance > start && settings->maxTravelDistance > start) {
            // With falloff starting at 10, a travel limit of 30 and a hit at 20, t is 0.5, so a
            // range of 40 to 100 gives 70.
            const float t = Clamp((distance - start) / (settings->maxTravelDistance - start), 0.0f, 1.0f);
            amount = (1.0f - t) * maximumDamage + t * minimumDamage;
        }
    }
    const Object* const shooterObject = shooter.GetPtr();
    const auto* const shooterCharacter =
        shooterObject ? dynamic_cast<const Character*>(shooterObject->GetGameComponent()) : nullptr;
    auto* const character = dynamic_cast<Character*>(targetObject->GetGameComponent());
    if (!character)
        return;
    if (shooterCharacter)
        amount *= shooterCharacter->GetDamageMultiplier(0);
    const float taken = character->TakeDamage(amount);
    std::fprintf(stderr, "Weapon: hit \"%s\" for %.1f%s\n", targetObject->GetName().CStr(), taken, critical ? " (critical)" : "");
}

std::uint32_t GetWeaponCollisionMask(const Component* const shooter)
{
    const Object* const owner = shooter ? shooter->GetOwner() : nullptr;
    if (!owner)
        return 0xa8e0001eu;
    // A robot's mask lacks bits 23, 27 and 29 of the default one; both contain bit 22.
    if (owner->GetObjectType() == ObjectType_Robot)
        return 0x8060001eu;
    return 0xa8e0001eu;
}

} // namespace Kestrum
