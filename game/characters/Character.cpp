/*
 * Holds the behaviour characters share: health, facing, replication, movement, weapons, animation
 * access, damage numbers and footsteps. Most calls resolve the needed component from the owner on
 * the spot and return a neutral value when it is missing. Facing is kept as a direction and an
 * angle, and a separate 32-bit copy goes to the network. Replicated variables are registered by
 * address and name; HandleEvent later receives the name and checks the value before applying it.
 * Damage numbers are collected per type and wait until they are flushed.
 */
#include "game/characters/Character.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/characters/CampfireActorStates.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/characters/DamageInfo.h"
#include "game/services/DamageNumberService.h"
#include "game/services/GameServices.h"
#include "game/settings/EffectSettings.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/WorldGeometryComponent.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

constexpr float FacingHalfPi = Pi * 0.5f;
constexpr float FacingTwoPi = Pi * 2.0f;

AnimationComponent* GetAnimation(const Object* owner)
{
    // The cast is unchecked, so the owner's animation slot must hold an AnimationComponent or
    // null.
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

OnlineComponent* GetOnline(const Object* owner)
{
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

// Zero has a sign of its own, so an angle that lands exactly on the target also differs from its
// start and counts as a crossing in TurnTowardsFacing.
float FacingSign(const float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

} // namespace

Character::Character() = default;

HString Character::GetTypeName() const
{
    return HString("Character");
}

bool Character::IsHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    return !network || network->IsServer();
}

// Health.

void Character::SetMaxHealth(const float maxHealth)
{
    // A maximum that is negative or not finite becomes 0, and the test below then brings health
    // down to 0 too. Raising the maximum leaves health as it is.
    m_fMaxHealth = std::isfinite(maxHealth) && maxHealth > 0.0f ? maxHealth : 0.0f;
    if (m_fHealth > m_fMaxHealth)
        m_fHealth = m_fMaxHealth;
}

void Character::SetHealth(const float health)
{
    if (!std::isfinite(health))
        return;
    // With a maximum of 100, 150 becomes 100 and -5 becomes 0. The maximum must therefore be set
    // first: while it is 0, health stays at 0.
    m_fHealth = health < 0.0f ? 0.0f : (health > m_fMaxHealth ? m_fMaxHealth : health);
    // The previous value moves along here, while TakeDamage leaves it where it was.
    m_fPreviousHealth = m_fHealth;
}

float Character::TakeDamage(const float amount)
{
    if (!IsHost() || !std::isfinite(amount) || amount <= 0.0f)
        return 0.0f;
    // Returns what was really lost: a hit of 30 on 20 health takes 20 and leaves 0. Clients and
    // amounts that are not positive take nothing.
    const float taken = amount < m_fHealth ? amount : m_fHealth;
    m_fHealth -= taken;
    return taken;
}

// Facing.

void Character::SetFacingAngle(const float radians)
{
    if (!std::isfinite(radians))
        return;
    // The remainder lies within one full turn of zero, so at most one correction follows and the
    // result is within -pi to pi. 3pi/2 becomes -pi/2, for example.
    float angle = std::fmod(radians, FacingTwoPi);
    while (angle < -Pi)
        angle += FacingTwoPi;
    while (angle > Pi)
        angle -= FacingTwoPi;
    // The direction follows from the sign of the angle; exactly 0 counts as direction 1.
    m_iFacing = angle >= 0.0f ? 1 : 0;
    m_iReplicatedFacing = m_iFacing;
    m_fFacingAngle = angle;
    ApplyFacingRotation();
}

void Character::SetFacingDirection(const std::int32_t facing, const float step)
{
    TurnTowardsFacing(facing, step, true);
}

void Character::TurnTowardsFacing(const std::int32_t facing, float step, const bool rotateOwner)
{
    m_iFacing = facing;
    m_iReplicatedFacing = facing;
    // A zero step means turning at once, which is also what characters without gradual turning
    // get.
    if (!m_bAllowsGradualTurn || !std::isfinite(step))
        step = 0.0f;
    static const float Limit = FacingHalfPi * 3.0f;
    const bool right = facing == 1;
    if (!(std::fabs(step) > 0.0f)) {
        m_fFacingAngle = right ? FacingHalfPi : -FacingHalfPi;
    } else {
        // The angle moves by step towards the target; crossing the target (or its far image at -/+3pi/2)
        // snaps onto it.
        const float target = right ? FacingHalfPi : -FacingHalfPi;
        // The same orientation as the target, one full turn away: pi/2 and -3pi/2 for direction 1.
        // A negative step turns the other way round and reaches this image instead of the target.
        const float farImage = right ? -Limit : Limit;
        if (std::fabs(m_fFacingAngle - target) < FloatEpsilon || std::fabs(m_fFacingAngle - farImage) < FloatEpsilon) {
            if (rotateOwner)
                ApplyFacingRotation();
            return;
        }
        const float start = m_fFacingAngle;
        m_fFacingAngle = right ? m_fFacingAngle + step : m_fFacingAngle - step;
        // A sign change of the distance means the step passed the mark. Turning to direction 1
        // from 1.4 with a step of 0.3 gives 1.7, past 1.5708, so the angle becomes 1.5708. With a
        // negative step from -pi/2 the angle falls until it passes -3pi/2 and then becomes pi/2.
        if (FacingSign(start - target) != FacingSign(m_fFacingAngle - target) ||
            FacingSign(start - farImage) != FacingSign(m_fFacingAngle - farImage))
            m_fFacingAngle = target;
        m_fFacingAngle = std::fmod(m_fFacingAngle, FacingTwoPi);
    }
    if (rotateOwner)
        ApplyFacingRotation();
}

void Character::FaceTowards(const Vector3D& direction, const float step)
{
    // Only x decides; a direction with x at 0 keeps the present facing and makes no turning step.
    if (direction.x > 0.0f)
        SetFacingDirection(1, step);
    else if (direction.x < 0.0f)
        SetFacingDirection(0, step);
}

bool Character::IsTurning() const
{
    // Exact comparison works for a finished turn because TurnTowardsFacing assigns these same
    // constants. An angle of 0 set through SetFacingAngle matches neither and reads as turning.
    return m_fFacingAngle != (m_iFacing == 1 ? FacingHalfPi : -FacingHalfPi);
}

void Character::ApplyFacingRotation()
{
    if (Object* const owner = GetOwner())
        owner->SetRotation(Quaternion::CreateFromRotationZ(m_fFacingAngle));
}

// Replication.

void Character::RegisterReplicatedVariables()
{
    Object* const owner = GetOwner();
    OnlineComponent* const online = GetOnline(owner);
    if (!online)
        return;
    // These names must match the ones in HandleEvent, which tells the variables apart by them.
    static const HString health("Health");
    static const HString facing("FacingDirection");
    static const HString collisionGroup("CollisionGroup");
    static const HString netVelocity("NetVelocity");
    // The copies are brought up to date before registration, so the registered variables start
    // from the present facing and group.
    m_iReplicatedFacing = m_iFacing;
    m_iReplicatedCollisionGroup = m_uCollisionGroup;
    online->RegisterVariableKind1(&m_fHealth, this, health, false);
    online->RegisterVariableKind4(&m_iReplicatedFacing, this, facing, false);
    if (ReplicatesCollisionGroup())
        online->RegisterVariableKind4(&m_iReplicatedCollisionGroup, this, collisionGroup, false);
    // Characters that replicate movement their own way register neither velocity nor position
    // here.
    if (!HasOwnMovementReplication()) {
        online->RegisterVariableKind6(&m_vNetVelocity, this, netVelocity, true);
        online->RegisterPosition(owner->GetPosition(), SmoothsReplicatedPosition());
    }
}

void Character::HandleEvent(const HString name)
{
    static const HString health("Health");
    static const HString facing("FacingDirection");
    static const HString collisionGroup("CollisionGroup");
    static const HString netVelocity("NetVelocity");
    if (name == health) {
        // Non-finite values never arrive; a value outside 0 and the maximum is held to it.
        if (m_fHealth < 0.0f)
            m_fHealth = 0.0f;
        else if (m_fMaxHealth > 0.0f && m_fHealth > m_fMaxHealth)
            m_fHealth = m_fMaxHealth;
    } else if (name == facing) {
        // The local player's own facing is not overridden by the replicated one. Others turn at
        // once, since the step is 0, and a value other than 1 is read as direction 0.
        if (!IsLocalPlayer() && m_bAppliesReplicatedFacing)
            SetFacingDirection(m_iReplicatedFacing == 1 ? 1 : 0, 0.0f);
    } else if (name == collisionGroup) {
        // Checked while still 32 bits wide: the cast to 16 bits below would turn 65541 into 5, a
        // group that looks valid.
        if (!WorldGeometryComponent::IsCollisionGroupInRange(m_iReplicatedCollisionGroup)) {
            std::fprintf(stderr, "Character: replicated collision group %d of \"%s\" refused: groups are 0 to %d\n",
                         static_cast<int>(m_iReplicatedCollisionGroup),
                         GetOwner() ? GetOwner()->GetName().CStr() : "", WorldGeometryComponent::MaxCollisionGroup);
            // Puts the copy back to the group in use, so the refused value does not linger in the
            // replicated variable.
            m_iReplicatedCollisionGroup = m_uCollisionGroup;
            return;
        }
        ApplyCollisionGroup(static_cast<std::uint16_t>(m_iReplicatedCollisionGroup));
    } else if (name == netVelocity) {
        // A velocity that is not finite is dropped and its variable refilled from the present one,
        // which keeps it out of the movement code.
        if (m_vNetVelocity.IsFinite())
            SetVelocity(m_vNetVelocity);
        else
            m_vNetVelocity = GetVelocity();
    } else {
        GameComponent::HandleEvent(name);
    }
}

void Character::SendPeriodicState()
{
    OnlineComponent* const online = GetOnline(GetOwner());
    if (!online)
        return;
    online->ForceSend(OnlineComponent::GetOrientationVariableName());
    online->ForceSend(OnlineComponent::GetPositionVariableName());
}

// Movement and position.

void Character::SetGroundProbe(const bool hit, const Vector3D& normal)
{
    m_vGroundNormal = hit ? normal : Vector3D();
    // z is the cosine of the slope for a unit normal, so a limit of 0.7 accepts a normal with z
    // 0.8 and refuses one with 0.6. A steep hit still stores its normal although the character is
    // not on ground.
    m_bOnGround = hit && normal.z >= m_fWalkableGroundCosine;
}

void Character::MoveBy(const Vector3D& displacement)
{
    Object* const owner = GetOwner();
    if (!owner || !std::isfinite(displacement.x) || !std::isfinite(displacement.y) || !std::isfinite(displacement.z))
        return;
    // The position is measured before and after because collision can shorten the move or stop it;
    // the requested displacement does not tell whether the character moved.
    const Vector3D before = GetPosition();
    if (auto* const movement = static_cast<MovementComponent*>(owner->GetMovementComponent())) {
        movement->SetMinGroundNormalZ(m_fWalkableGroundCosine);
        movement->Move(displacement, GetMovementCollisionMask(), false);
    } else {
        owner->SetPosition(owner->GetPosition() + displacement);
    }
    const Vector3D after = GetPosition();
    constexpr float MovedTolerance = 0.001f;
    // The weapon is carried along only after a real change, more than 0.001 on at least one axis.
    if (std::fabs(after.x - before.x) > MovedTolerance || std::fabs(after.y - before.y) > MovedTolerance ||
        std::fabs(after.z - before.z) > MovedTolerance)
        CarryCurrentWeapon();
}

void Character::Translate(const Vector3D& displacement)
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    // Unlike MoveBy, this passes no collision mask, does not test the displacement for finite
    // values and does not carry the weapon along.
    if (auto* const movement = static_cast<MovementComponent*>(owner->GetMovementComponent()))
        movement->MovePosition(movement->GetPosition() + displacement);
    else
        owner->SetPosition(owner->GetPosition() + displacement);
}

Vector3D Character::GetPosition() const
{
    const Object* const owner = GetOwner();
    return owner ? owner->GetPosition() : Vector3D();
}

Vector3D Character::GetCollisionExtents() const
{
    const Object* const owner = GetOwner();
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    return movement ? movement->GetExtents() : Vector3D();
}

void Character::SetCollisionExtents(const Vector3D& extents)
{
    Object* const owner = GetOwner();
    if (auto* const movement = owner ? static_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr)
        movement->SetExtents(extents);
}

Vector3D Character::ComputeAccelerationToward(const Vector3D& current, const Vector3D& target, const float time)
{
    // The change spread over the time: from 2 to 5 in 0.5 seconds gives 6. The time must not be
    // zero.
    return (target - current) * (1.0f / time);
}

Vector3D Character::ComputeAccelerationAlongSurface(const Vector3D& normal, const float speed, const float time) const
{
    // The double cross product leaves the part of the x axis that lies in the surface. A normal of
    // (-0.6, 0, 0.8) gives (0.64, 0, 0.48), normalized to (0.8, 0, 0.6), so a positive speed
    // climbs this slope and a negative one descends it.
    Vector3D along = Vector3D::Cross(normal, Vector3D::Cross(Vector3D(1.0f, 0.0f, 0.0f), normal));
    along.Normalize(1.4210855e-14f);
    return (along * speed - m_vVelocity) * (1.0f / time);
}

// Weapons list.

ObjectHandle Character::GetWeapon(const std::uint32_t index) const
{
    return index < m_aWeapons.GetSize() ? m_aWeapons[index] : ObjectHandle();
}

bool Character::AddWeapon(const ObjectHandle weapon)
{
    if (!weapon.IsValid())
        return false;
    // A weapon already held is refused, so each handle has one index in the list.
    for (const ObjectHandle& held : m_aWeapons) {
        if (held == weapon)
            return false;
    }
    m_aWeapons.PushBack(weapon);
    return true;
}

bool Character::SetCurrentWeaponIndex(const std::uint32_t index)
{
    // A refused index leaves the current weapon unchanged; with an empty list even 0 is refused.
    if (index >= m_aWeapons.GetSize())
        return false;
    m_uCurrentWeapon = index;
    return true;
}

const Vector<HString, MemoryBudgets::Game>& Character::GetDefaultWeaponNames() const
{
    static const Vector<HString, MemoryBudgets::Game> none;
    return none;
}

const Vector<std::int32_t, MemoryBudgets::Game>& Character::GetDefaultWeaponIds() const
{
    static const Vector<std::int32_t, MemoryBudgets::Game> none;
    return none;
}

// Animation.

std::uint16_t Character::GetAnimationNodeId(const String& name) const
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    return animation && !name.IsEmpty() ? animation->GetNodeIDByName(name.CStr()) : InvalidAnimationId;
}

std::uint16_t Character::LookupRequest(const String& name) const
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    return animation && !name.IsEmpty() ? animation->GetMessageIDByName(name.CStr()) : InvalidAnimationId;
}

std::uint16_t Character::LookupStateMachine(const String& name) const
{
    return GetAnimationNodeId(name);
}

std::uint16_t Character::GetControlParameterId(const String& name) const
{
    if (!GetAnimation(GetOwner()))
        return InvalidAnimationId;
    // Parameters are looked up as nodes under this path prefix, so callers pass the bare name,
    // such as "Random".
    return GetAnimationNodeId(String("ControlParameters|") + name);
}

namespace {

// False without an animation component; an absent id writes nothing.
template <typename Value>
bool WriteControlParameter(Object* const owner, const std::uint16_t id, const Value value)
{
    AnimationComponent* const animation = GetAnimation(owner);
    if (!animation)
        return false;
    if (id != Character::InvalidAnimationId)
        animation->SetControlParameter(id, value);
    return true;
}

} // namespace

bool Character::SetControlParameterFloat(const std::uint16_t id, const float value)
{
    return WriteControlParameter(GetOwner(), id, value);
}

bool Character::SetControlParameterBool(const std::uint16_t id, const bool value)
{
    return WriteControlParameter(GetOwner(), id, value);
}

bool Character::SetActiveState(const std::uint16_t nodeId, const std::uint16_t stateId)
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    if (!animation)
        return false;
    // The result tells only whether there is an animation component: absent ids change nothing and
    // still return true. SendAnimationRequest below is stricter and returns false for them.
    if (nodeId != InvalidAnimationId && stateId != InvalidAnimationId)
        animation->SetActiveState(nodeId, stateId);
    return true;
}

bool Character::SendAnimationRequest(const std::uint16_t nodeId, const std::uint16_t requestId)
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    if (!animation || nodeId == InvalidAnimationId || requestId == InvalidAnimationId)
        return false;
    return animation->SendRequest(nodeId, requestId);
}

float Character::GetControlParameterFloat(const std::uint16_t id) const
{
    AnimationComponent* const animation = GetAnimation(GetOwner());
    // The two failures read differently: no component gives the special value, an absent id gives
    // 0.
    if (!animation)
        return NoControlParameterValue;
    return id != InvalidAnimationId ? animation->GetControlParameterFloat(id) : 0.0f;
}

void Character::InitializeAnimationControlParameters()
{
    // The ids are looked up once and kept. If the animation lacks a parameter, its id is the
    // invalid one and the write below does nothing.
    m_uRandomParamId = GetControlParameterId(String("Random"));
    m_uChangingDirectionParamId = GetControlParameterId(String("IsChangingDirection"));
    SetControlParameterFloat(m_uRandomParamId, GlobalRandom::UniformRandomFloat32());
    SetControlParameterBool(m_uChangingDirectionParamId, false);
}

// Damage numbers.

void Character::AddDamageNumber(const DamageInfo& damage, float scale, const bool flag)
{
    const float truncated = std::isfinite(damage.Amount) ? std::trunc(damage.Amount) : 0.0f;
    // The bound of 2.0e9 lies below the 32-bit limit of 2147483647, so the cast cannot overflow;
    // larger amounts count as 0. 7.8 becomes 7 and -7.8 becomes -7.
    const auto amount = static_cast<std::int32_t>(std::fabs(truncated) < 2.0e9f ? truncated : 0.0f);
    // One entry is kept per damage type. Hits of 10 and 5 of one type show as 15, with the scale,
    // colour and flag of the first hit, even if the second was critical.
    for (DamageNumberEntry& entry : m_aPendingDamageNumbers) {
        if (entry.type == damage.Type) {
            // Held within the counter's range: a long burst of large hits cannot wrap it round.
            const std::int64_t sum = static_cast<std::int64_t>(entry.amount) + amount;
            entry.amount = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
            return;
        }
    }
    if (damage.IsCrit) {
        const DamageNumberService* const numbers = GameServices::DamageNumbers();
        const float factor = numbers ? numbers->GetCriticalScaleFactor() : DefaultCriticalScaleFactor;
        const float limit = numbers ? numbers->GetCriticalScaleLimit() : DefaultCriticalScaleLimit;
        // With a factor of 0.5 and a limit of 2, a multiplier of 3 scales the number by 1.5, while
        // a multiplier of 10 is held at 2.
        const float grown = factor * damage.CritMultiplier;
        scale *= grown < limit ? grown : limit;
    }
    DamageNumberEntry entry;
    entry.type = damage.Type;
    entry.amount = amount;
    entry.scale = scale;
    entry.color = GetDamageNumberColor(damage.IsCrit);
    entry.flag = flag;
    m_aPendingDamageNumbers.PushBack(entry);
}

void Character::FlushDamageNumbers()
{
    if (m_aPendingDamageNumbers.IsEmpty())
        return;
    if (DamageNumberService* const numbers = GameServices::DamageNumbers()) {
        const Vector3D position = GetDamageNumberPosition();
        for (const DamageNumberEntry& entry : m_aPendingDamageNumbers) {
            // A negative sum (healing hits) shows as 0, which only a character that shows zero draws.
            const auto amount = static_cast<std::uint32_t>(entry.amount > 0 ? entry.amount : 0);
            numbers->Spawn(amount, position, entry.color, entry.scale, entry.flag);
        }
    }
    // Cleared even without a service, so old hits do not pile up and appear later.
    m_aPendingDamageNumbers.Clear();
}

Vector3D Character::GetDamageNumberPosition() const
{
    // Raised by the z extent of the collision shape; without a movement component the extents are
    // zero and the number appears at the position itself.
    return GetPosition() + Vector3D(0.0f, 0.0f, GetCollisionExtents().z);
}

std::uint32_t Character::GetDamageNumberColor(const bool isCrit) const
{
    const DamageNumberService* const numbers = GameServices::DamageNumbers();
    if (!numbers)
        return DefaultDamageNumberColor;
    return isCrit ? numbers->GetCriticalColour() : numbers->GetNormalColour();
}

// Effects and contacts.

bool Character::StopParticleEffect(const EffectSettings& effect)
{
    const Object* const owner = GetOwner();
    auto* const particles = owner ? dynamic_cast<FxParticleComponent*>(owner->GetParticleComponent()) : nullptr;
    if (!particles || !effect.IsValid())
        return false;
    particles->StopFx(effect.effect);
    return true;
}

void Character::OnContact(Object* const other, const char* const otherActorName, const char* const ownActorName,
                          const std::uint32_t events, const Vector3D& normal, const Vector3D& contactPoint,
                          const Vector3D& friction)
{
    // Contacts matter here only to a character with a world damage component; the others ignore
    // them.
    if (PhysXContactListener* const damage = GetWorldDamageComponent())
        damage->OnContact(other, otherActorName, ownActorName, events, normal, contactPoint, friction);
}

// Footsteps.

bool Character::TraceFootstep(const Vector3D& start, const float distance)
{
    const Object* const owner = GetOwner();
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    const PhysXScene* const scene = movement ? movement->GetScene() : nullptr;
    // Written as a negated comparison so that a distance that is not a number is refused along
    // with zero and negative ones.
    if (!scene || !(distance > 0.0f))
        return false;
    String name;
    // The NaN marks a point that has not been written. A ray can hit something that yields no
    // valid object handle, and a changed x then still shows that there was a hit.
    Vector3D point(std::nanf(""), 0.0f, 0.0f);
    Vector3D normal;
    // The ray runs against the ground normal, so on a slope it meets the surface at a right angle
    // instead of going straight down.
    const ObjectHandle hit = scene->Raycast(start, -m_vGroundNormal, distance, name, &point, &normal,
                                            GetFootstepTraceFilter());
    if (!hit.IsValid() && std::isnan(point.x))
        return false;
    PlayFootstep(point, normal);
    return true;
}

void Character::PlayFootstep(const Vector3D& point, const Vector3D&)
{
    if (m_oFootstepSound.HasEvent())
        m_oFootstepSound.Start(point, m_vVelocity, false);
}

float Character::GetCampfireFloatState(const std::int32_t state) const
{
    // State 0 is the facing in degrees, read absolute; the other states belong to the flipbook and
    // give 0 without an owner.
    if (state == 0)
        return GetFacingAngle() * CampfireActorStates::DegreesPerRadian;
    const Object* const owner = GetOwner();
    return owner ? CampfireActorStates::GetFlipbookFrame(*owner, state) : 0.0f;
}

void Character::SetCampfireFloatState(const ICampfireActorHolder* const moment, const std::int32_t state,
                                      const float value)
{
    if (!std::isfinite(value))
        return;
    // The angle is made relative to the moment first and then passes through SetFacingAngle, which
    // wraps it and updates the direction and its replicated copy.
    if (state == 0)
        SetFacingAngle(CampfireActorStates::ToFacingAngle(moment, value));
    else if (Object* const owner = GetOwner())
        CampfireActorStates::SetFlipbookFrame(*owner, state, value);
}

} // namespace Kestrum
