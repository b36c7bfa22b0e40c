/*
 * Runs the player's melee swings from input to hits. TryStartMelee picks the next state of the
 * chain in m_iCurrentMeleeState, pays its energy, sets m_fMeleeTimer and enters the Melee movement
 * state. UpdateMeleeTimers must then run every frame: it has UpdateMelee overlap a box at the
 * player and, once the timer has run out, returns to the Normal state. What the box finds is
 * damaged, pushed or, for projectiles, deflected, the last on the network authority alone.
 */
#include "game/player/Player.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/PlayerCalls.h"
#include "game/player/PlayerMoveFlags.h"
#include "game/player/PlayerMovementInternal.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "game/robots/Robot.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/ProjectileSettings.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// Lowest melee speed used as a divisor. A speed stat of 0 would divide by zero; with this floor a
// swing takes at most ten times its set duration.
constexpr float MeleeMinimumSpeed = 0.1f;
constexpr float MeleeDoubleEpsilon = 2.220446e-16f;
constexpr float MeleeNormaliseThreshold = 1.4210855e-14f;
// Added to the time left in the swing for the stamp a target gets: 0.2 left gives 0.25.
constexpr float MeleeStampMargin = 0.05f;

// The process-wide swing counter; 0 is skipped when it wraps.
std::uint32_t g_meleeAttackCounter = 0;

Vector3D MeleeFacingKnock(const Vector3D& knock, const bool right)
{
    return Vector3D(right ? knock.x : -knock.x, knock.y, knock.z);
}

} // namespace

const PlayerMeleeState* Player::GetCurrentMeleeState() const
{
    if (!m_pSettings || m_iCurrentMeleeState < 0 ||
        m_iCurrentMeleeState >= static_cast<std::int32_t>(m_pSettings->meleeStates.GetSize()))
        return nullptr;
    return &m_pSettings->meleeStates[static_cast<std::uint32_t>(m_iCurrentMeleeState)];
}

// A higher speed stat shortens the swing: a duration of 0.6 at speed 1.5 takes 0.4.
// GetMeleeFullExtentDuration divides by the same speed, so the growth of the box keeps its
// proportion.
float Player::GetMeleeDuration() const
{
    const PlayerMeleeState* const state = GetCurrentMeleeState();
    return state ? state->duration / std::max(m_oEquippedItems.GetStat(StatMeleeSpeed), MeleeMinimumSpeed) : 0.0f;
}

float Player::GetMeleeFullExtentDuration() const
{
    const PlayerMeleeState* const state = GetCurrentMeleeState();
    return state ? state->durationAtFullExtent / std::max(m_oEquippedItems.GetStat(StatMeleeSpeed), MeleeMinimumSpeed)
                 : 0.0f;
}

float Player::GetMeleeCooldown() const
{
    if (GetBuffAmount(BuffMeleeCooldownAndEnergy) > PlayerMovementInternal::FloatEpsilon)
        return 0.01f;
    return m_pSettings ? m_pSettings->meleeCooldown : 0.0f;
}

float Player::GetMeleeEnergyMax() const
{
    return m_pSettings ? m_pSettings->meleeEnergyMax : 0.0f;
}

// Drops the trigger so that a held fire button does not go on shooting through the swing.
// TryStartMelee saves the flags first, and UpdateMeleeTimers puts them back.
void Player::CancelFireInput()
{
    if (!IsLocalPlayer())
        return;
    m_oInput.m_bFire = false;
    if (Weapon* const weapon = GetCurrentWeaponComponent())
        weapon->ResetFiring();
}

void Player::TryStartMelee(const bool slamInput)
{
    if (!m_pSettings || !m_pMovementStateManager || IsInMeleeOrBodySlam() || IsStunned() || IsDead() ||
        IsHeldByRobot() || IsAttachedToObject() || IsInMovementState(MovementStateType::ThrownByRobot) ||
        IsInMovementState(MovementStateType::Incapacitated) || IsReviving())
        return;
    m_bMeleeSavedFirePressed = m_oInput.m_bFire;
    m_bMeleeSavedFireHeld = m_oInput.m_bFirePrev;
    CancelFireInput();

    const std::int32_t count = static_cast<std::int32_t>(m_pSettings->meleeStates.GetSize());
    bool swing = false;
    // On the ground a new chain waits for the cooldown, while the next state of a running chain
    // may start as soon as the swing before it has ended. With three states, 0 goes on to 1 and 2
    // without a cooldown; after 2 the chain begins again at 0 once the cooldown is over.
    if (IsOnGround()) {
        if (count > 0) {
            const float cooldown = GetMeleeCooldown();
            if (m_iCurrentMeleeState < 0)
                swing = m_fTimeSinceMelee >= cooldown;
            else if (m_iCurrentMeleeState + 1 < count)
                swing = true;
            else if (m_fTimeSinceMelee > cooldown) {
                m_iCurrentMeleeState = -1;
                swing = true;
            }
        }
    } else if (!slamInput || GetMeleeEnergy() < m_pSettings->bodySlamEnergyCost) {
        // In the air there is no cooldown test. Slam input without the energy for a body slam
        // becomes an ordinary swing.
        swing = true;
    } else {
        if (m_uAbilityFlags & 0x4u)
            StartBodySlam();
        return;
    }
    if (!swing)
        return;

    // The index moves first because GetCurrentMeleeState, and with it the cost and the duration,
    // reads it. When the state is missing or too costly the index moves back, so a failed try
    // neither advances the chain nor uses energy.
    ++m_iCurrentMeleeState;
    const PlayerMeleeState* const state = GetCurrentMeleeState();
    if (!state || state->energyCost > GetMeleeEnergy()) {
        --m_iCurrentMeleeState;
        PlayMeleeFailedEffects();
        return;
    }
    if (IsNetworkAuthority()) {
        if (++g_meleeAttackCounter == 0)
            ++g_meleeAttackCounter;
        m_uMeleeAttackId = g_meleeAttackCounter;
    }
    SetMoveActionFlag(PlayerMoveFlags::Melee);
    m_fMeleeTimer = GetMeleeDuration();
    m_fMeleeEnergy -= state->energyCost;
    m_fTimeSinceMelee = 0.0f;
    m_fTimeSinceMeleeEnergyUse = 0.0f;
    m_pMovementStateManager->SetState(MovementStateType::Melee);
    PlayMeleeAttackEffects();
}

void Player::UpdateMeleeTimers(const float dt)
{
    if (!m_pSettings || !m_pMovementStateManager)
        return;
    if (IsBodySlamming()) {
        m_fMeleeTimer = 0.0f;
    } else if (m_fMeleeTimer > 0.0f) {
        UpdateMelee(dt);
    } else if (IsInMovementState(MovementStateType::Melee)) {
        // The timer has reached zero but the movement state is still Melee, so this is the last
        // hit test of the swing, with the box at full height. The saved trigger returns before the
        // state goes back to Normal.
        UpdateMelee(dt);
        m_oInput.m_bFire = m_bMeleeSavedFirePressed;
        m_oInput.m_bFirePrev = m_bMeleeSavedFireHeld;
        m_bMeleeSavedFirePressed = false;
        m_bMeleeSavedFireHeld = false;
        m_pMovementStateManager->SetState(MovementStateType::Normal);
    } else if (m_fTimeSinceMelee < m_pSettings->meleeChainTime || m_fTimeSinceMelee < GetMeleeCooldown()) {
        // This clock stands still during a swing, so the chain time and the cooldown count from
        // the swing's end, although TryStartMelee sets it to zero at the start.
        m_fTimeSinceMelee += dt;
    }
    if (m_fTimeSinceMeleeEnergyUse < m_pSettings->meleeEnergyRegenDelay)
        m_fTimeSinceMeleeEnergyUse += dt;
    else if (m_fMeleeEnergy < m_pSettings->meleeEnergyMax)
        m_fMeleeEnergy = std::min(m_fMeleeEnergy + m_pSettings->meleeEnergyRegenRate * dt, m_pSettings->meleeEnergyMax);
    // The chain ends after its last state, or when the next swing does not come within the chain
    // time.
    const std::int32_t count = static_cast<std::int32_t>(m_pSettings->meleeStates.GetSize());
    if ((!IsInMeleeOrBodySlam() && m_iCurrentMeleeState + 1 >= count) || m_fTimeSinceMelee >= m_pSettings->meleeChainTime)
        m_iCurrentMeleeState = -1;
    // Counted down last, so the hit test above still used the time left at the start of this
    // frame.
    m_fMeleeTimer = std::max(m_fMeleeTimer - dt, 0.0f);
}

void Player::GetMeleeBox(Vector3D& centre, Vector3D& halfSize) const
{
    const PlayerMeleeState* const state = GetCurrentMeleeState();
    if (!state) {
        centre = GetPosition();
        halfSize = Vector3D();
        return;
    }
    // Here t is the time left in the swing, d its whole length and f the final part at full
    // height. The box grows as t falls from d to f: with d 0.5 and f 0.25, the extent is 0 at 0.5,
    // 0.5 at 0.375 and 1 from 0.25 on. When f is not shorter than d the box is full from the
    // start, which also avoids dividing by zero.
    const float t = m_fMeleeTimer;
    const float d = GetMeleeDuration();
    const float f = GetMeleeFullExtentDuration();
    float extent = 1.0f;
    if (!(t <= f || d <= f || d - f < MeleeDoubleEpsilon))
        extent = std::clamp(1.0f - (t - f) / (d - f), 0.0f, 1.0f);
    const Vector3D offset = MeleeFacingKnock(state->offset, IsFacingRight());
    halfSize = Vector3D(state->extents.x, state->extents.y, state->extents.z * extent);
    // Raising the centre by the current half height keeps the bottom edge fixed, so the box grows
    // upwards.
    centre = GetPosition() + offset + Vector3D(0.0f, 0.0f, halfSize.z);
}

// Tests the whole box on each call, so a living target that stays inside reaches MeleeHit on
// several frames of one swing.
void Player::UpdateMelee(float)
{
    const PlayerMeleeState* const state = GetCurrentMeleeState();
    const MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner());
    PhysXScene* const scene = movement ? movement->GetScene() : nullptr;
    if (!state || !scene || IsReviving())
        return;
    Vector3D centre;
    Vector3D halfSize;
    GetMeleeBox(centre, halfSize);
    Vector<ObjectHandle, MemoryBudgets::Physics> found;
    scene->OverlapBox(AABB::CreateFromCenterAndHalfExtents(centre, halfSize), GetMeleeQueryMask(), true, &found,
                      nullptr);
    for (const ObjectHandle handle : found) {
        Object* const object = handle.GetPtr();
        if (!object || object == GetOwner())
            continue;
        if (object->GetObjectType() == ObjectType_RobotCorpse) {
            PushWithMelee(*object, *state);
            continue;
        }
        Component* const game = object->GetGameComponent();
        if (!game)
            continue;
        const ObjectType type = object->GetObjectType();
        if (type == ObjectType_Robot || type == ObjectType_DamageableGeometry) {
            if (auto* const character = dynamic_cast<Character*>(game))
                MeleeHit(*character, *state, centre);
        } else if (type == ObjectType_Projectile) {
            if (auto* const projectile = dynamic_cast<Projectile*>(game))
                BroadcastMeleeDeflect(*projectile);
        }
    }
}

void Player::MeleeHit(Character& target, const PlayerMeleeState& state, const Vector3D& point)
{
    if (target.IsDead())
        return;
    target.SetMeleeStamp(m_fMeleeTimer + MeleeStampMargin);
    const Vector3D knock =
        MeleeFacingKnock(state.knockBack * m_oEquippedItems.GetStat(StatMeleeKnockback), IsFacingRight());
    // With a damage multiplier of 1.5, a state damage of 40 and a buff amount of 0.25, the amount
    // is 75. The hit position is the centre of the melee box, not a contact point.
    DamageInfo info;
    info.Source = this;
    info.SourceObject = GetOwner();
    // The melee damage stat is already in the multiplier for the melee type.
    info.Amount = GetDamageMultiplier(DamageType_Melee) * state.damage * (1.0f + GetBuffAmount(BuffMeleeDamage));
    info.ApplyKnockback = true;
    info.Knockback = knock;
    info.HitPosition = point;
    info.Direction = knock.LengthSquared() >= MeleeNormaliseThreshold ? knock.Normalized() : knock;
    info.Type = DamageType_Melee;
    target.TakeDamage(info);
    if (auto* const robot = dynamic_cast<Robot*>(&target))
        robot->OnMeleeHit();
    PlayMovementSound(PlayerSoundMeleeImpact);
    if (m_pSettings)
        StartAbilityEffectAt(m_pSettings->meleeImpactEffect, point, Quaternion::CreateFromRotationY(-m_fAimAngle),
                             "MeleeImpactEffect");
}

void Player::PushWithMelee(Object& object, const PlayerMeleeState& state)
{
    if (auto* const body = static_cast<PhysXActorComponent*>(object.GetPhysXActorComponent()))
        body->AddForce(MeleeFacingKnock(state.knockBack, IsFacingRight()));
}

void Player::BroadcastMeleeDeflect(Projectile& projectile)
{
    if (!IsNetworkAuthority() || !projectile.CanBeDeflected())
        return;
    Object* const object = projectile.GetOwner();
    auto* const body = object ? static_cast<PhysXActorComponent*>(object->GetPhysXActorComponent()) : nullptr;
    ++m_iDeflectedProjectiles;
    const float s = IsFacingRight() ? 1.0f : -1.0f;
    const Vector3D velocity = body ? body->GetLinearVelocity() : Vector3D();
    Vector3D direction;
    const float length = velocity.Length();
    const Vector3D v = length > PlayerMovementInternal::FloatEpsilon ? velocity * (1.0f / length) : Vector3D();
    // A projectile flying the way the player faces could come at the player if reversed, so it
    // gets a random direction ahead instead; the 0.01 keeps some forward part. Facing right,
    // random values of 0.5 and 0.75 give (0.51, 0, 0.5) before normalising. One flying against the
    // player's facing is sent back the way it came.
    if (length > PlayerMovementInternal::FloatEpsilon && v.Dot(Vector3D(s, 0.0f, 0.0f)) > PlayerMovementInternal::FloatEpsilon) {
        const float r1 = GlobalRandom::UniformRandomFloat32();
        const float r2 = GlobalRandom::UniformRandomFloat32();
        direction = Vector3D(s * (r1 + 0.01f), 0.0f, r2 * 2.0f - 1.0f);
    } else {
        direction = -v;
    }
    direction = direction.Normalized() * projectile.GetDeflectedSpeed();
    // Through the projectile: its own velocity is the value its copies on other machines receive.
    if (body)
        projectile.SetLinearVelocity(direction);

    Vector3D flat(direction.x, 0.0f, direction.z);
    flat = flat.Normalized();
    // The result of acos lies between 0 and pi and loses the sign of z, so the angle is negated
    // for a direction pointing down. The clamp is needed because rounding can push x just past 1,
    // where acos has no result.
    float angle = std::acos(std::clamp(flat.x, -1.0f, 1.0f));
    const float eps = PlayerMovementInternal::FloatEpsilon;
    if (flat.z < -eps || (std::fabs(flat.z) < eps && flat.x < -eps))
        angle = -angle;
    const Quaternion rotation = Quaternion::CreateFromRotationY(-angle);
    if (object)
        object->SetRotation(rotation);
    // The round is the player's now: it collides as the player's rounds do and its hits count as the player's.
    const ProjectileSettings* const settings = projectile.GetSettings();
    if (body && settings)
        body->SetCollisionGroup(static_cast<std::uint16_t>(
            GetProjectileCollisionGroup(settings->collideWithAllSurfaces, settings->takeDamage)));
    projectile.SetShooter(this, true);
    projectile.SetDeflected(true, static_cast<std::int32_t>(m_uMeleeAttackId));
    projectile.SetDeflectDamageScale(m_oEquippedItems.GetStat(StatDeflectedProjectileDamage) * GetDeflectedDamageLevelFactor());
    const Vector3D position = object ? object->GetPosition() : Vector3D();
    PlayMeleeDeflectEffects(position, rotation);
    // A knock-off velocity still waiting for the next tick would be added to the deflected one.
    projectile.ClearApplyVelocityPending();
    // The state goes out after the velocity, rotation, shooter and deflect values are set; sent
    // earlier, it could carry the old ones.
    if (auto* const online = object ? static_cast<OnlineComponent*>(object->GetOnlineComponent()) : nullptr)
        online->SendFullState();
    PlayerCalls::SendToClients(*this, RPCNames::Player_PlayMeleeDeflectEffects, position, rotation);
}

// Reads the current state, so it has to run after TryStartMelee has moved the index. The animation
// gets the number of the swing and its duration after the speed stat.
void Player::PlayMeleeAttackEffects()
{
    PlayMovementSound(PlayerSoundMeleeAttack);
    if (const PlayerMeleeState* const state = GetCurrentMeleeState())
        PlayAttachedEffect(IsFacingRight() ? state->attackEffectRight : state->attackEffectLeft);
    SetAnimationParameter(PlayerAnimMeleeAttackNumber, static_cast<float>(m_iCurrentMeleeState));
    SetAnimationParameter(PlayerAnimMeleeAttackDuration, GetMeleeDuration());
    SetWeaponHidden(true);
}

void Player::PlayMeleeFailedEffects()
{
    ++m_uMeleeFailedEffects;
    PlayMovementSound(PlayerSoundMeleeFailed);
    if (IsNetworkAuthority() && !IsLocalPlayer())
        PlayerCalls::SendToClients(*this, RPCNames::Player_PlayMeleeFailedEffects);
}

void Player::PlayMeleeDeflectEffects(const Vector3D& position, const Quaternion& rotation)
{
    ++m_uMeleeDeflectEffects;
    PlayMovementSound(PlayerSoundMeleeDeflect);
    if (m_pSettings)
        StartAbilityEffectAt(m_pSettings->meleeImpactEffect, position, rotation, "MeleeDeflectEffect");
}

void Player::ReceiveMeleeDeflectEffects(const Vector3D& position, const Quaternion& rotation)
{
    // The values come from another machine. If one is NaN or infinite the call is refused, so that
    // no effect is placed with it.
    if (!IsFiniteVector(position) || !IsFiniteQuaternion(rotation)) {
        RefuseAbilityCall("melee deflect effects");
        return;
    }
    PlayMeleeDeflectEffects(position, rotation);
}

} // namespace Kestrum
