/*
 * Carries one shot from the trigger to its effect. FireRound settles the critical roll, ammo,
 * position, direction and slowdown, then hands over to at most one of three paths: an instant
 * trace, a salvo of delayed shells or a single projectile. The trace path deals its damage on the
 * host only. The other two spawn projectiles and, on an online host, can announce them by a remote
 * call that ClientCreateProjectile answers on the clients. The critical state has to be settled
 * before a path runs, because each path reads it through IsCritActive.
 */
#include "game/weapons/Weapon.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"
#include "game/characters/Character.h"
#include "game/services/MissingTargets.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/Robot.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/settings/ProjectileSettings.h"
#include "game/settings/WeaponSettings.h"
#include "game/weapons/HitscanHitCollector.h"
#include "game/weapons/HitscanTracerComponent.h"
#include "game/weapons/IndirectFireProjectile.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/WeaponHit.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "world/components/ScrollingTextureComponent.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {
namespace {

// Bit 22 of a collision mask: rounds can hit players.
constexpr std::uint32_t PlayersHitBit = 0x400000u;

// Without a holder the group is 0, and a negative answer from the holder is raised to 0 as well,
// because the narrowing cast would turn -1 into 65535.
std::uint16_t GetCollisionGroup(const Character* holder, const ProjectileSettings& settings)
{
    const std::int32_t group =
        holder ? holder->GetProjectileCollisionGroup(settings.collideWithAllSurfaces, settings.takeDamage) : 0;
    return static_cast<std::uint16_t>(group < 0 ? 0 : group);
}

} // namespace

// Bits 0 to 8 hold the id's offset from FirstNetworkId, bit 9 the critical flag and bit 10
// completesShot: offset 5 with only the critical flag set packs to 0x205. The offset has to stay
// below 512, since higher bits are masked away. UnpackProjectileSpawnInfo must follow any change
// of this layout.
std::uint16_t Weapon::PackProjectileSpawnInfo(const ProjectileSpawnInfo& info)
{
    const std::uint32_t id = static_cast<std::uint32_t>(info.networkId - ProjectileSpawnInfo::FirstNetworkId);
    return static_cast<std::uint16_t>((id & 0x1FFu) | ((static_cast<std::uint32_t>(info.critical) << 9) & 0x3FFu) |
                                      ((static_cast<std::uint32_t>(info.completesShot) << 10) & 0x7FFu));
}

ProjectileSpawnInfo Weapon::UnpackProjectileSpawnInfo(const std::uint16_t word)
{
    ProjectileSpawnInfo info;
    info.networkId = (word & 0x1FFu) + ProjectileSpawnInfo::FirstNetworkId;
    info.critical = (word & 0x200u) != 0;
    info.completesShot = (word & 0x400u) != 0;
    return info;
}

// The range comes without the critical multiplier: the hitscan path multiplies it in afterwards,
// while the projectile paths hand the multiplier to Projectile::Spawn separately.
void Weapon::ComputeRoundDamage(float& minimum, float& maximum) const
{
    minimum = m_vDamageRange.x;
    maximum = m_vDamageRange.y;
    if (m_bPlayerWeapon) {
        // A player weapon ignores m_vDamageRange: a base damage of 50 with a fraction of 0.4 gives
        // 20 to 50.
        maximum = GetWeaponBaseDamage(HString(GetName().CStr()));
        minimum = maximum * m_fMaxDistanceDamageFraction;
    }
}

// Fires a single round along angle, in radians, measured in the XZ plane from +X towards +Z.
// Without projectile settings nothing is launched, yet the ammo, the steam counter and
// OnRoundFired are still handled.
void Weapon::FireRound(const float angle)
{
    ++m_uRoundsFired;
    const bool host = IsWeaponHost();
    // A burst tries for a critical once, on its first round, and m_bBurstIsCritical keeps the
    // outcome; with a burst count below 2, each round makes its own try.
    if (host && (m_iBurstCount < 2 || m_iRoundsFiredInBurst == 0)) {
        TryStartCrit();
        m_bBurstIsCritical = m_iBurstCount >= 2 && IsCritActive();
    }
    if (m_iAmmo > 0)
        --m_iAmmo;
    m_fSteamTimeSinceShot = 0.0f;
    // The counter goes up before the test, so a threshold of 3 starts steam on the third shot. A
    // threshold of zero or less switches the effect off.
    if (++m_iSteamShotCounter >= m_iSteamRoundsThreshold && m_iSteamRoundsThreshold > 0) {
        StartSteamEffect();
        m_iSteamShotCounter = 0;
    }
    Vector3D firePosition = GetFirePosition();
    Character* const holder = GetHolder();
    const Object* const holderObject = m_hHolder.GetPtr();
    // Covers nearly level shots in either direction, since the sine is close to 0 at both 0 and
    // pi. The weapon's height above the holder is taken out: a muzzle at z 1.4 on a weapon at 1.0,
    // with the holder at 0, fires from 0.4.
    if (m_bProjectilesIgnoreWeaponSlotZ && holderObject && GetOwner() && std::fabs(std::sin(angle)) <= 0.01f)
        firePosition.z += holderObject->GetPosition().z - GetOwner()->GetPosition().z;

    Quaternion rotation = Quaternion::Identity;
    Vector3D direction(1.0f, 0.0f, 0.0f);
    float aim = angle;
    // The frustum spreads rounds over a fan. One random r shifts both the start and the far point,
    // so paths fan out instead of crossing: caps of 2 and 6 with r = 0.5 shift the start by 0.5
    // and the far point by 1.5.
    if (m_bUseFiringFrustum && m_fFrustumRange > FloatEpsilon) {
        const Vector3D d = Quaternion::CreateFromRotationY(-angle).Rotate(Vector3D(1.0f, 0.0f, 0.0f));
        Vector3D far = firePosition + d * m_fFrustumRange;
        const Vector3D side = Vector3D::Cross(d, Vector3D(0.0f, 1.0f, 0.0f));
        const float r = 2.0f * GlobalRandom::UniformRandomFloat32() - 1.0f;
        firePosition += side * (m_fFrustumNearCap * 0.5f * r);
        far += side * (m_fFrustumFarCap * 0.5f * r);
        direction = (far - firePosition).Normalized();
        // The shifts change the heading, so aim and rotation are derived again from the final
        // direction; otherwise they would still follow the trigger angle.
        aim = std::atan2(direction.z, direction.x);
        rotation = Quaternion::CreateFromRotationY(-aim);
    } else {
        rotation = Quaternion::CreateFromRotationY(-angle);
        direction = rotation.Rotate(Vector3D(1.0f, 0.0f, 0.0f));
    }
    // Set last, so that hitscan and projectile rounds start on the play plane whatever depth the
    // muzzle has.
    firePosition.y = GetWeaponWorld().playPlaneDepth;

    float slowdownModifier = m_fRobotSlowdownSpeedModifier;
    float slowdownDuration = m_fRobotSlowdownDuration;
    if (holder) {
        float modifierFactor = 1.0f;
        float durationFactor = 1.0f;
        holder->GetSlowdownFactors(modifierFactor, durationFactor);
        slowdownModifier *= modifierFactor;
        slowdownDuration *= durationFactor;
    }

    // Hitscan wins when both flags are set. The two later paths return at once without a holder,
    // so a weapon nobody holds can launch hitscan rounds only.
    if (m_pProjectileSettings && m_pProjectileSettings->hitscan)
        FireHitscanRound(firePosition, direction, rotation, slowdownModifier, slowdownDuration);
    else if (m_pProjectileSettings && m_bIndirectFireWeapon)
        FireIndirectRound(direction, slowdownModifier, slowdownDuration);
    else if (m_pProjectileSettings)
        FireProjectileRound(firePosition, direction, rotation, aim, slowdownModifier, slowdownDuration);
    std::fprintf(stderr, "Weapon: \"%s\" fired a round at %.3f rad, ammo %d, clip %d\n", GetName().CStr(), angle,
                 static_cast<int>(m_iAmmo), static_cast<int>(m_iRoundsLeftInClip - (m_iClipSize != 0 ? 1 : 0)));
    OnRoundFired();
}

// Resolves the round at once: trace, find the visible end, damage the hits, then show the tracer.
// The caller must have checked m_pProjectileSettings, which is dereferenced here without a test.
void Weapon::FireHitscanRound(const Vector3D& firePosition, const Vector3D& direction, const Quaternion&,
                              const float slowdownModifier, const float slowdownDuration)
{
    const ProjectileSettings& projectile = *m_pProjectileSettings;
    Character* const holder = GetHolder();
    const bool host = IsWeaponHost();
    const std::uint32_t mask = holder ? GetWeaponCollisionMask(holder) : m_uDefaultCollisionMask;
    // The trace starts behind the firing position, so it also meets targets the weapon already
    // reaches into. The range grows by the same distance to keep the far end in place: a backup of
    // 1 and a limit of 30 trace 31.
    const Vector3D origin = firePosition - direction * m_fHitscanTraceBackupDistance;
    float range = projectile.maxTravelDistance + m_fHitscanTraceBackupDistance;
    // A continuous weapon's reach grows from nothing: with a ramp of 2 seconds, half a second of
    // firing gives a quarter of the range. At zero range the trace below is skipped.
    if (m_bContinuousFiringEffects && m_fContinuousFireDistanceRampup > FloatEpsilon)
        range *= Clamp(static_cast<float>((GetWeaponWorld().time - m_dContinuousStartTime) /
                                          m_fContinuousFireDistanceRampup),
                       0.0f, 1.0f);

    std::uint32_t bonus = 0;
    float falloffFactor = 1.0f;
    float minimumFactor = 1.0f;
    if (holder)
        holder->GetBulletPenetration(bonus, falloffFactor, minimumFactor);
    // A negative depth becomes 0 before the unsigned cast, which would otherwise make it huge.
    // Depth 1 with a bonus of 2 asks for 3 hits, and MaxHitscanHits is the ceiling.
    std::uint32_t limit = Min(static_cast<std::uint32_t>(Max(m_iPenetrationDepth, 0)) + bonus, MaxHitscanHits);
    bool explosive = false;
    if (m_bPlayerWeapon && (projectile.explodeOnEnemyContact || projectile.explodeOnFriendlyContact ||
                            projectile.explodeOnWorldContact)) {
        limit = 1;
        explosive = true;
    }
    const float falloff = Clamp(falloffFactor * m_fPenetrationDamageFalloff, 0.0f, 1.0f);
    const float minimumFraction = Clamp(minimumFactor * m_fPenetrationMinDamageFraction, 0.0f, 1.0f);

    HitscanHitList hits;
    Vector3D normal(0.0f, 0.0f, 1.0f);
    String hitActor;
    PhysXScene* const physics = GetWeaponWorld().physics;
    if (physics && range > 0.0f) {
        // The collector can gather several hits, while the plain raycast reports one and also
        // fills normal and hitActor. After the collector, those two keep their starting values.
        if (limit > 2 || (m_bPlayerWeapon && (mask & PlayersHitBit) != 0)) {
            HitscanHitCollector collector(static_cast<std::int32_t>(limit), origin, hits, m_hHolder);
            physics->RaycastAllWithCallback(origin, direction, range,
                                            RaycastAllCallback::FromMember(&collector, &HitscanHitCollector::OnRaycastHit),
                                            mask);
            collector.Finish();
        } else {
            Vector3D point;
            const ObjectHandle hit = physics->Raycast(origin, direction, range, hitActor, &point, &normal, mask);
            if (hit.IsValid())
                hits.PushBack(HitscanHit{hit, point});
        }
    }

    Vector3D end = origin + direction * range;
    if (!hits.IsEmpty()) {
        const Object* const last = hits[hits.GetSize() - 1].object.GetPtr();
        // A robot as last hit, with hits still to spare, means the round went on past it: with a
        // limit of 3 and two robots hit, the tracer runs to full range. Any other last hit, or a
        // used-up limit, ends it at that point.
        const bool passedRobot = hits.GetSize() < limit && last && last->GetObjectType() == ObjectType_Robot;
        if (!passedRobot)
            end = hits[hits.GetSize() - 1].point;
    }
    m_vLastHitscanEnd = end;

    const bool critical = IsCritActive();
    const float criticalMultiplier = critical ? GetCritDamageMultiplier() : 1.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    ComputeRoundDamage(minimum, maximum);
    minimum *= criticalMultiplier;
    maximum *= criticalMultiplier;

    bool explodedAtLast = false;
    // The index doubles as the number of targets already passed, which drives the damage loss; an
    // entry whose object is gone is skipped but still counts.
    for (std::uint32_t i = 0; i < hits.GetSize(); ++i) {
        Object* const object = hits[i].object.GetPtr();
        if (!object)
            continue;
        const ObjectType type = object->GetObjectType();
        std::fprintf(stderr, "Weapon: \"%s\" hit \"%s\" at (%.1f, %.1f, %.1f)\n", GetName().CStr(),
                     object->GetName().CStr(), hits[i].point.x, hits[i].point.y, hits[i].point.z);
        bool explodesHere = false;
        if (explosive) {
            if (type == ObjectType_Robot)
                explodesHere = projectile.explodeOnEnemyContact;
            else if (type == ObjectType_Player)
                explodesHere = projectile.explodeOnFriendlyContact;
            else
                explodesHere = projectile.explodeOnWorldContact;
            explodedAtLast = explodesHere && i + 1 == hits.GetSize();
        }
        // The holder takes no damage from its own round, and a round that explodes on this contact
        // deals no direct damage.
        if (host && hits[i].object != m_hHolder && !(explosive && explodesHere)) {
            // A robot's rounds deal the robot's own damage; the weapon's (none for a robot's gun) and the
            // penetration fall-off do not apply.
            const float step = falloff * static_cast<float>(i);
            // The loss is linear with a floor: 100 damage, a falloff of 0.3 and a minimum fraction
            // of 0.5 give 100, 70 and then 50 in place of 40.
            float minimumI = Max(minimum - minimum * step, minimum * minimumFraction);
            float maximumI = Max(maximum - maximum * step, maximum * minimumFraction);
            if (const auto* const robot = dynamic_cast<const Robot*>(holder)) {
                minimumI = robot->GetDamageRange().x;
                maximumI = robot->GetDamageRange().y;
            }
            // Passing firePosition rather than origin keeps the backup distance out of the
            // distance falloff.
            ApplyWeaponDamage(m_pProjectileSettings, minimumI, maximumI, criticalMultiplier, m_hHolder, GetOwner(),
                              hits[i].object.GetPtr(), firePosition,
                              hits[i].point, normal, direction, hits[i].part ? String(hits[i].part) : hitActor, false,
                              1.0f, critical, slowdownModifier,
                              slowdownDuration, 0);
        }
        // The impact shows on every peer.
        if (i == 0 || m_iBurstCount < 2)
            StartSoundEventInRange(m_oImpactSound, hits[i].point, Vector3D(), false);
    }

    // The explosion is heard where the round ended: at the last contact if that kind of target
    // sets it off, or at the end of the range when nothing was hit and the settings ask for it.
    if (explosive && (explodedAtLast || (hits.IsEmpty() && projectile.explodeAtEndOfLifetime))) {
        StartSoundEventInRange(m_oExplosionSound, end, Vector3D(), false);
        const auto* const holderPlayer = dynamic_cast<const PlayerCharacter*>(holder);
        m_oExplosionSound.SetParameter(HString("nonlocal"), holderPlayer && !holderPlayer->IsLocalPlayer() ? 1.0f : 0.0f);
    }

    CreateHitscanTracer(GetMuzzlePosition(), end, direction);

    if (m_bContinuousEffectsActive && m_bOverrideContinuousFiringRallyPoint) {
        Object* const muzzle = m_hMuzzleEffectObject.GetPtr();
        if (auto* const particles = muzzle ? dynamic_cast<FxParticleComponent*>(muzzle->GetParticleComponent()) : nullptr)
            particles->SetEmitterTarget(m_oMuzzleFlashEffect.effect, true, end);
    }
}

// Launches a salvo of shells in groups. Each group gets its own slice of the horizontal range and
// a launch slot in random order, so the groups need not go off in a sweep from near to far.
void Weapon::FireIndirectRound(const Vector3D& direction, const float slowdownModifier, const float slowdownDuration)
{
    Character* const holder = GetHolder();
    if (m_iIndirectGroupCount <= 0 || !holder || !GetOwner())
        return;
    // Mirrors the range for a weapon aimed towards -X: 4 to 10 becomes -4 to -10. A direction with
    // no x part collapses the range onto the weapon's own x.
    const float side = direction.x > 0.0f ? 1.0f : (direction.x < 0.0f ? -1.0f : 0.0f);
    const Vector2D range(m_vIndirectRange.x * side, m_vIndirectRange.y * side);
    const bool critical = IsCritActive();
    const float criticalMultiplier = critical ? GetCritDamageMultiplier() : 1.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    ComputeRoundDamage(minimum, maximum);
    // Three groups over 4 to 10 get slices of 2, so group 1 has its base between 6 and 8.
    const float width = (range.y - range.x) / static_cast<float>(m_iIndirectGroupCount);
    float idleStep = m_vIndirectGroupIdleTime.y - m_vIndirectGroupIdleTime.x;
    // Idle times of 0.5 to 1.5 over three groups step by 0.5. Two groups take the whole span as
    // their step, and a single group uses slot 0 only, so it needs no step and must not divide by
    // zero.
    if (m_iIndirectGroupCount > 2)
        idleStep /= static_cast<float>(m_iIndirectGroupCount - 1);
    std::int32_t order[64];
    std::int32_t remaining[64];
    const std::int32_t groups = Min(m_iIndirectGroupCount, 64);
    for (std::int32_t g = 0; g < groups; ++g)
        remaining[g] = g;
    // Draws a random order without repeats: each pick leaves remaining by closing the gap behind
    // it. The cap at left - 1 keeps the index valid should the product round up to left.
    for (std::int32_t g = 0, left = groups; g < groups; ++g, --left) {
        const std::int32_t pick =
            Min(static_cast<std::int32_t>(static_cast<float>(left) * GlobalRandom::UniformRandomFloat32()), left - 1);
        order[g] = remaining[pick];
        for (std::int32_t k = pick; k + 1 < left; ++k)
            remaining[k] = remaining[k + 1];
    }
    NetworkManager* const network = GetWeaponNetwork();
    const bool announce = IsWeaponHost() && m_pProjectileSettings->clientsStayInSync && network &&
                          network->GetNetworkMode() != NetworkMode::Offline && GetNetworkObject();
    const std::uint16_t group = GetCollisionGroup(holder, *m_pProjectileSettings);
    for (std::int32_t g = 0; g < groups; ++g) {
        Vector3D base = GetOwner()->GetPosition();
        base.x += Lerp(static_cast<float>(g) * width, static_cast<float>(g + 1) * width,
                       GlobalRandom::UniformRandomFloat32()) +
                  range.x;
        base.z += m_fIndirectVerticalOffset;
        // The group's slot sets its wait: with a step and a first delay of 0.5 each, slot 2 waits
        // 1.5, to which each shell adds its own random delay.
        const float groupDelay = static_cast<float>(order[g]) * idleStep + m_vIndirectGroupIdleTime.x;
        for (std::int32_t p = 0; p < m_iIndirectProjectilesPerGroup; ++p) {
            Vector3D position = base;
            position.x += Lerp(m_vIndirectGroupRange.x, m_vIndirectGroupRange.y, GlobalRandom::UniformRandomFloat32());
            const float delay = Lerp(m_vIndirectPerProjectileIdleTime.x, m_vIndirectPerProjectileIdleTime.y,
                                     GlobalRandom::UniformRandomFloat32()) +
                                groupDelay;
            Object* const spawned = Projectile::Spawn(
                m_pProjectileSettings, holder, group, position, Quaternion::Identity, Vector3D(),
                Vector2D(minimum, maximum), m_vExplosiveDamageRange, critical, criticalMultiplier,
                &m_oParticleTrailEffect, slowdownModifier, slowdownDuration);
            auto* const shell = spawned ? dynamic_cast<IndirectFireProjectile*>(spawned->GetGameComponent()) : nullptr;
            if (shell && IsWeaponHost())
                shell->SetLaunchDelay(delay);
            auto* const online = spawned ? dynamic_cast<OnlineComponent*>(spawned->GetOnlineComponent()) : nullptr;
            const Net::NetworkIDObject* const id = online ? online->GetNetworkObject(ProjectileNetworkObjectIndex) : nullptr;
            if (announce && id) {
                ProjectileSpawnInfo info;
                info.networkId = id->GetNetworkID();
                info.critical = critical;
                // Clients run OnRoundFired when this flag arrives, so the shells of later groups
                // do not trigger it again.
                info.completesShot = g == 0;
                network->CallRPC(GetRPCName(RPCNames::Weapon_ClientCreateProjectile), GetNetworkObject(),
                                 PackProjectileSpawnInfo(info), Vector2D(position.x, position.z), Vector2D(), 0.0f,
                                 minimum, maximum, Net::UnassignedNetworkGuid);
                if (auto* const announced = dynamic_cast<Projectile*>(spawned->GetGameComponent()))
                    announced->BroadcastHomingTarget();
            }
        }
    }
}

void Weapon::FireProjectileRound(const Vector3D& firePosition, const Vector3D& direction, const Quaternion& rotation,
                                 const float aim, const float slowdownModifier, const float slowdownDuration)
{
    Character* const holder = GetHolder();
    if (!holder)
        return;
    const ProjectileSettings& projectile = *m_pProjectileSettings;
    const float speed = projectile.projectileClass == ProjectileSettings::Rocket ? projectile.rocketMaxSpeed
                                                                                 : m_fProjectileSpeed;
    Vector3D velocity = direction * speed;
    const bool critical = IsCritActive();
    const float criticalMultiplier = critical ? GetCritDamageMultiplier() : 1.0f;
    float minimum = 0.0f;
    float maximum = 0.0f;
    ComputeRoundDamage(minimum, maximum);
    const WeaponWorld& world = GetWeaponWorld();
    // Only weapons that are not player weapons are scaled by difficulty, with 0 standing in when
    // there is no game info. Clients receive the scaled velocity, so ClientCreateProjectile must
    // not scale it again.
    if (!m_bPlayerWeapon && world.settings) {
        const NetworkManager* const manager = GetWeaponNetwork();
        const GameInfo* const info = manager ? manager->GetGameInfo() : nullptr;
        velocity = velocity * world.settings->GetProjectileSpeedMultiplier(info ? info->GetDifficulty() : 0);
    }
    Object* const spawned = Projectile::Spawn(m_pProjectileSettings, holder, GetCollisionGroup(holder, projectile),
                                              firePosition, rotation, velocity, Vector2D(minimum, maximum),
                                              m_vExplosiveDamageRange, critical, criticalMultiplier,
                                              &m_oParticleTrailEffect, slowdownModifier, slowdownDuration);
    NetworkManager* const network = GetWeaponNetwork();
    auto* const online = spawned ? dynamic_cast<OnlineComponent*>(spawned->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const id = online ? online->GetNetworkObject(ProjectileNetworkObjectIndex) : nullptr;
    if (IsWeaponHost() && projectile.clientsStayInSync && network && id && GetNetworkObject() &&
        network->GetNetworkMode() != NetworkMode::Offline) {
        ProjectileSpawnInfo info;
        info.networkId = id->GetNetworkID();
        info.critical = critical;
        info.completesShot = true;
        // Position and velocity travel as x and z only; the receiver puts them back with y at 0.
        network->CallRPC(GetRPCName(RPCNames::Weapon_ClientCreateProjectile), GetNetworkObject(),
                         PackProjectileSpawnInfo(info), Vector2D(firePosition.x, firePosition.z),
                         Vector2D(velocity.x, velocity.z), aim, minimum, maximum, Net::UnassignedNetworkGuid);
        // The clients' copies exist now: a homing rocket's target follows its announcement.
        if (auto* const announced = dynamic_cast<Projectile*>(spawned->GetGameComponent()))
            announced->BroadcastHomingTarget();
    }
}

// From the host only (the call's sender rule); values that are not finite drop the call.
void Weapon::ClientCreateProjectile(const std::uint16_t word, const Vector2D& position, const Vector2D& velocity,
                                    const float angle, const float damageMin, const float damageMax)
{
    if (!position.IsFinite() || !velocity.IsFinite() || !std::isfinite(angle) || !std::isfinite(damageMin) ||
        !std::isfinite(damageMax)) {
        std::fprintf(stderr, "Weapon: a projectile for \"%s\" with values out of range was dropped\n",
                     GetName().CStr());
        return;
    }
    // The host already holds the projectile it announced, and going on would make a second one.
    if (IsWeaponHost())
        return;
    const ProjectileSpawnInfo info = UnpackProjectileSpawnInfo(word);
    // Word of a projectile's end can arrive before its creation. Making it then would bring back a
    // projectile that is already over; this return also skips OnRoundFired.
    if (MissingTargets* const spawns = GetWeaponWorld().spawns; spawns && spawns->IsEarlyDestroyedNetworkId(info.networkId)) {
        std::fprintf(stderr, "Weapon: the projectile with network id %llu of \"%s\" had already ended; not made\n",
                     static_cast<unsigned long long>(info.networkId), GetName().CStr());
        return;
    }
    Character* const holder = GetHolder();
    if (!holder || !m_pProjectileSettings)
        return;
    // Damage, velocity and the critical flag come from the host, the explosive range and the
    // critical multiplier from this peer's weapon. The negated angle matches the rotation built in
    // FireRound.
    Object* const spawned = Projectile::Spawn(
        m_pProjectileSettings, holder, GetCollisionGroup(holder, *m_pProjectileSettings),
        Vector3D(position.x, 0.0f, position.y), Quaternion::CreateFromRotationY(-angle),
        Vector3D(velocity.x, 0.0f, velocity.y), Vector2D(damageMin, damageMax), m_vExplosiveDamageRange,
        info.critical, info.critical ? GetCritDamageMultiplier() : 1.0f, &m_oParticleTrailEffect, 0.0f, 0.0f);
    if (auto* const online = spawned ? dynamic_cast<OnlineComponent*>(spawned->GetOnlineComponent()) : nullptr) {
        // The copy takes over the host's id in the same slot, so both peers name the projectile
        // alike.
        online->SetNetworkObjectID(ProjectileNetworkObjectIndex, info.networkId);
        Projectile::LogSpawnedNetworkId(*m_pProjectileSettings, info.networkId);
    }
    if (info.completesShot)
        OnRoundFired();
}

// Shows the shot in two independent ways: it stretches the weapon's beam object, if there is one,
// and creates a tracer with its trail. It relies on m_pProjectileSettings being set, which holds
// for calls from FireHitscanRound.
void Weapon::CreateHitscanTracer(const Vector3D& start, const Vector3D& end, const Vector3D& direction)
{
    Object* const beam = m_hBeamObject.GetPtr();
    if (m_bBeamWeapon && beam && m_fBeamLength > FloatEpsilon) {
        // A beam 10 long drawn over a distance of 25 gets a ratio of 2.5. The texture's U scale
        // grows by the same ratio, so the pattern repeats instead of being stretched.
        const float ratio = (end - start).Length() / m_fBeamLength;
        beam->SetLocalMatrix(Matrix3x3::CreateScale(ratio * m_fBeamUniformScale, m_fBeamUniformScale,
                                                    m_fBeamUniformScale));
        for (std::uint32_t index = 0; index < beam->GetAttachmentCount(); ++index) {
            Component* const component = beam->GetAttachment(index);
            if (component && component->GetType() == ComponentTypes::ScrollingTexture) {
                static_cast<ScrollingTextureComponent*>(component)->SetUVScale(
                    Vector2D(m_vBeamUVScale.x * ratio, m_vBeamUVScale.y));
                break;
            }
        }
        beam->SetHidden(false);
        beam->RequestPose();
    }
    const Vector3D d = end - start;
    // Comparing squares spares a square root. The second test drops a tracer that would run
    // backwards, as when the muzzle reaches past the point that was hit.
    if (d.LengthSquared() < m_fMinHitscanTracerDistance * m_fMinHitscanTracerDistance || Vector3D::Dot(direction, d) < 0.0f)
        return;
    Object* const owner = GetOwner();
    auto* const scene = owner ? dynamic_cast<SceneManager*>(owner->GetOwner()) : nullptr;
    if (!scene)
        return;
    Object* const tracer = scene->CreateObject(String());
    tracer->AddComponent(new (MemoryBudgets::Game) HitscanTracerComponent(start, end, m_fProjectileSpeed));
    const EffectSettings& trail =
        m_oParticleTrailEffect.IsValid() ? m_oParticleTrailEffect : m_pProjectileSettings->particleTrailEffect;
    EffectService* const app = GameServices::Effects();
    if (trail.IsValid() && app) {
        auto* const particles = new (MemoryBudgets::Game) FxParticleComponent();
        tracer->SetParticleComponent(particles);
        app->StartEffect(trail, particles, 0);
    }
}

} // namespace Kestrum
