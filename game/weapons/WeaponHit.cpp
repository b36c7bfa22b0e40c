/*
 * Works out what a weapon round does to the object it hits and which collision mask a shooter's
 * rounds use. ApplyWeaponDamage scales the damage by distance and deflection, packs it into a
 * DamageInfo and hands that to the character or projectile that was hit; other targets take
 * nothing.
 */
#include "game/weapons/WeaponHit.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/Projectile.h"

#include <cmath>

namespace Kestrum {

namespace {


} // namespace

std::uint32_t GetDefaultAreaOfEffectDamageMask()
{
    return 0x28E21000u;
}

void ApplyWeaponDamage(const ProjectileSettings* const settings, const float minimumDamage, const float maximumDamage,
                       const float damageScale, const ObjectHandle shooter, Object* const sourceObject,
                       Object* const target, const Vector3D& origin, const Vector3D& hitPosition, const Vector3D&,
                       const Vector3D& direction, const String& hitPart, const bool deflected,
                       const float deflectDamageScale, const bool critical, const float robotSlowdownModifier,
                       const float robotSlowdownDuration, const std::int32_t deflectingAttackId)
{
    // Written as a negated comparison so that a NaN damage is turned away along with zero and
    // negative values.
    if (!target || !(maximumDamage > 0.0f) || !settings || !IsFiniteVector(origin) || !IsFiniteVector(hitPosition) ||
        !IsFiniteVector(direction))
        return;
    const Object* const shooterObject = shooter.GetPtr();
    Character* const shooterCharacter =
        shooterObject ? dynamic_cast<Character*>(shooterObject->GetGameComponent()) : nullptr;
    // A missing shooter counts as not a player, so the robot rule below applies to it too.
    const bool shooterIsPlayer = dynamic_cast<PlayerCharacter*>(shooterCharacter) != nullptr;

    float amount = maximumDamage;
    const float start = settings->damageFalloffStartDistance;
    const float end = settings->maxTravelDistance;
    // Falloff needs both distances set; up to the start distance the full maximum applies.
    if (start > 0.0f && end > 0.0f && (hitPosition - origin).LengthSquared() > start * start) {
        const float distance = (hitPosition - origin).Length();
        // With falloff from 500 to 1500 and damage 10 to 40, a hit at 1000 gives t = 0.5 and 25
        // damage. Past the end t is held at 1, and an end not beyond the start goes straight to
        // the minimum.
        float t = end - start > FloatEpsilon ? (distance - start) / (end - start) : 1.0f;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        amount = (1.0f - t) * maximumDamage + t * minimumDamage;
    }
    if (deflected) {
        amount *= settings->deflectedDamageMultiplier;
        amount *= deflectDamageScale;
    }

    DamageInfo info;
    info.Source = shooterCharacter;
    info.SourceObject = sourceObject;
    info.HitParts.PushBack(hitPart);
    info.Amount = amount;
    info.DamageScale = damageScale;
    info.Type = DamageType_Projectile;
    info.IsCrit = critical;
    info.StunAnimationNumber = static_cast<std::int32_t>(settings->playerStunAnimationNumber);
    info.StunDurationOverride = settings->playerStunDurationOverride;
    info.SlowdownSpeedModifier = robotSlowdownModifier;
    info.SlowdownDuration = robotSlowdownDuration;
    info.DeflectingAttackId = deflectingAttackId;
    info.HitPosition = hitPosition;
    info.Direction = direction;

    Component* const component = target->GetGameComponent();
    if (auto* const character = dynamic_cast<Character*>(component)) {
        if (const auto* const robot = dynamic_cast<const Robot*>(character)) {
            if (!shooterIsPlayer && !robot->TakesDamageFromRobots())
                return;
        }
        // Applied only to characters, and not to a deflected round, which has had its own
        // multipliers above.
        if (!deflected && shooterCharacter)
            info.Amount *= shooterCharacter->GetDamageMultiplier(DamageType_Projectile);
        if (settings->projectileKnockBack > FloatEpsilon) {
            info.ApplyKnockback = true;
            info.Stuns = settings->stuns;
            // The upward part is added before normalizing, so it tilts the push without making it
            // stronger.
            Vector3D push = direction + Vector3D(0.0f, 0.0f, settings->projectileKnockBackAddedZDirection);
            push.Normalize(NormalizeEpsilon);
            info.Knockback = push * settings->projectileKnockBack;
            // Without a stun the target's own velocity is added, so the push builds on its current
            // movement instead of replacing it.
            if (!settings->stuns)
                info.Knockback = info.Knockback + character->GetVelocity();
        }
        character->TakeDamage(info);
        return;
    }
    if (target->GetObjectType() == ObjectType_Projectile) {
        if (auto* const projectile = dynamic_cast<Projectile*>(component))
            projectile->TakeDamage(info);
    }
}

std::uint32_t GetWeaponCollisionMask(const Component* const shooter)
{
    const Object* const owner = shooter ? shooter->GetOwner() : nullptr;
    // Without an owner the mask is the same as for a player whose rounds hit players.
    if (!owner)
        return 0xa8e0001eu;
    if (owner->GetObjectType() == ObjectType_Robot)
        return 0x8060001eu;
    // This mask differs from the last one only in leaving out bit 0x00400000.
    if (!CombatRules::PlayerRoundsHitPlayers())
        return 0xa8a0001eu;
    return 0xa8e0001eu;
}

} // namespace Kestrum
