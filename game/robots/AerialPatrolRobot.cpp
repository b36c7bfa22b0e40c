/*
 * Runs a flying patrol robot that picks a player, turns and aims at it, fires, and becomes a
 * falling wreck on death. In each update UpdateState chooses the target, lets the behavior act on
 * it, then turns the body and passes the results to the animation; UpdatePostState moves the
 * object afterwards. Animation ids stay invalid until InitializeAnimationControlParameters has
 * looked them up by name. The host raises the fire effect flag and deals the explosion damage,
 * while other machines replay the fire effect from that flag.
 */
#include "game/robots/AerialPatrolRobot.h"

#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotMotion.h"
#include "game/robots/RobotTurnStep.h"
#include "game/services/GameServices.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/RobotSettings.h"
#include "render/draw/TextureManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace Kestrum {

namespace {

constexpr float AerialHalfPi = 1.5707964f;
// The default area-of-effect mask of the weapons' explosions.
constexpr std::uint32_t AerialDefaultAreaOfEffectMask = 0x28E21000u;
// Below this share of the top speed the robot counts as still; above it the network shows at least the least.
constexpr float AerialMinMovingSpeedRatio = 0.001f;
constexpr float AerialMinShownSpeedRatio = 0.2f;

AnimationComponent* AerialAnimationOf(const Object* owner)
{
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

OnlineComponent* AerialOnlineOf(const Object* owner)
{
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

// Prefers the scene the object's own movement component uses and turns to the engine's only when
// there is none. The result is null when neither exists, so callers must test it.
const PhysXScene* AerialPhysicsSceneOf(const Object* owner)
{
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    if (const PhysXScene* const scene = movement ? movement->GetScene() : nullptr)
        return scene;
    const GameStateService* const state = GameServices::State();
    const PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return physics ? physics->GetScene() : nullptr;
}

const SceneManager* AerialSceneManagerOf(const Object* owner)
{
    // The cast is checked at run time because the object's owner need not be a scene manager; the
    // engine's manager is used then.
    if (const auto* const scene = owner ? dynamic_cast<const SceneManager*>(owner->GetOwner()) : nullptr)
        return scene;
    const GameStateService* const state = GameServices::State();
    return state ? state->GetEngine().GetSceneManager() : nullptr;
}

} // namespace

AerialPatrolRobot::AerialPatrolRobot() : Robot(HString("AerialPatrolRobot"))
{
    for (std::uint16_t& id : m_auAnimationIds)
        id = InvalidAnimationId;
}

AerialPatrolRobot::~AerialPatrolRobot() = default;

bool AerialPatrolRobot::IsOwnerActive() const
{
    const Object* const owner = GetOwner();
    return owner && !owner->IsPendingDeletion();
}

// Aiming and turning.

void AerialPatrolRobot::SetAiming(const bool aiming)
{
    // Only a change gets past this line, so the turn and the aim angle below are worked out once,
    // when aiming starts, and not on repeated calls.
    if (aiming == m_bAiming)
        return;
    // A pause in combat refuses the start of aiming but still lets it end.
    if (RobotBehavior::IsCombatPaused() && aiming)
        return;
    m_bAiming = aiming;
    if (!aiming)
        return;
    // Stays true when there is no target or the robot already faces it; only a needed turn clears
    // it.
    m_bFacedTargetAtAimStart = true;
    const PlayerCharacter* const target = GetAggroTargetPlayer();
    if (target && target->GetOwner()) {
        // With the robot at x 5 and the target at x 2 this is true, so a robot with facing 1 is
        // turned to 0.
        const bool rightOfTarget = GetPosition().x > target->GetPosition().x;
        // Right of the target it should face left (0), left of it right (1).
        if (rightOfTarget != (GetFacing() == 0)) {
            m_bFacedTargetAtAimStart = false;
            SetFacingDirection(rightOfTarget ? 0 : 1, 0.0f);
        }
    }
    // Uses the offset that UpdateAggroTarget stored last, not a newly measured one.
    UpdateAimAngle();
}

void AerialPatrolRobot::SetTurnTime(const float seconds)
{
    // A zero or negative time is ignored and leaves the parameter at its earlier value.
    if (seconds > FloatEpsilon)
        SetControlParameterFloat(m_auAnimationIds[Anim_TurnTime], seconds);
}

void AerialPatrolRobot::SetAttackTime(const float seconds)
{
    if (seconds > FloatEpsilon)
        SetControlParameterFloat(m_auAnimationIds[Anim_AttackTime], seconds);
}

void AerialPatrolRobot::TurnAround()
{
    if (IsHost())
        SetFacingDirection(GetFacing() == 0 ? 1 : 0, 0.0f);
}

Vector3D AerialPatrolRobot::GetGravity() const
{
    // A living robot has no gravity and hovers; once dead it falls with the gravity of its physics
    // scene.
    if (!IsDead())
        return Vector3D();
    const PhysXScene* const scene = AerialPhysicsSceneOf(GetOwner());
    return scene ? scene->GetGravity() : Vector3D();
}

float AerialPatrolRobot::SnapShootingAngle(const float* const allowed, const std::uint32_t count, const float degrees)
{
    float best = 0.0f;
    float bestDistance = FLT_MAX;
    for (std::uint32_t index = 0; index < count; ++index) {
        float distance = allowed[index] - degrees;
        // Brings angles that differ by a full turn together: for -90 degrees an allowed 270 is 360
        // away, which becomes 0 and matches exactly.
        if (distance > 180.0f)
            distance -= 360.0f;
        distance = std::fabs(distance);
        // The strict comparison keeps the earlier of two equally near angles. An empty list leaves
        // the result at 0.
        if (distance < bestDistance) {
            bestDistance = distance;
            best = allowed[index];
        }
    }
    return best;
}

float AerialPatrolRobot::ShootingAngleParameter(const float degrees, const bool outdated)
{
    if (outdated) {
        float value = degrees;
        // Angles pointing left are mirrored to the right side: 120 becomes 60 and 225 becomes -45.
        // Those above 270 lose a full turn below, so 300 becomes -60.
        if (value >= 90.0f && value <= 270.0f) {
            const float radians = DegreesToRadians(value);
            value = RadiansToDegrees(std::atan2(std::sin(radians), -std::cos(radians)));
        }
        if (value >= 270.0f)
            value -= 360.0f;
        return value;
    }
    // Gives the angle between the aim direction and the negative z axis, from 0 to 180 degrees.
    // Only the z part counts, so aiming left or right at the same height gives the same value.
    const Vector3D aim = Matrix4D::CreateRotationY(-DegreesToRadians(degrees)).TransformDirection(Vector3D(1.0f, 0.0f, 0.0f));
    // Rounding can push the value slightly past 1, for which acos would return NaN.
    const float cosine = std::clamp(-aim.z, -1.0f, 1.0f);
    return RadiansToDegrees(std::acos(cosine));
}

void AerialPatrolRobot::UpdateAimAngle()
{
    // Without a target the last shooting angle stays in force.
    if (!GetAggroTargetPlayer())
        return;
    const Vector3D& offset = GetAggroTargetOffset();
    // A target 3 to the right and 3 lower gives -45 degrees, which snaps to 315 when that is an
    // allowed angle.
    const float angle = RadiansToDegrees(std::atan2(offset.z, offset.x));
    const RobotSettings* const settings = GetSettings();
    m_fShootingAngle = settings ? SnapShootingAngle(settings->validShootAngles.GetData(),
                                                    settings->validShootAngles.GetSize(), angle)
                                : 0.0f;
    // The weapon receives the snapped angle, the same one the animation parameter is made from, so
    // the shot and the pose agree.
    if (GetWeaponCount() > 0)
        if (LevelService* const level = GameServices::Level())
            level->SetWeaponAimAngle(*this, 0, DegreesToRadians(m_fShootingAngle));
    if (AerialAnimationOf(GetOwner()))
        SetControlParameterFloat(m_auAnimationIds[Anim_ShootingAngle],
                                 ShootingAngleParameter(m_fShootingAngle, settings && settings->outdatedHoverbotAimSupport));
}

// With an animation component only the stored facing changes here, and UpdateState does the
// turning over time. The step matters only for an object without one.
void AerialPatrolRobot::SetFacingDirection(const std::int32_t facing, const float step)
{
    if (facing == GetFacing())
        return;
    // The network's update turns the robot toward the stored facing.
    if (AerialAnimationOf(GetOwner()))
        SetFacingValue(facing);
    else
        Character::SetFacingDirection(facing, step);
}

// Target choice.

void AerialPatrolRobot::UpdateAggroTarget()
{
    // Cleared first, so each early return below leaves the robot without a target instead of with
    // the previous one.
    SetAggroTarget(nullptr);
    // A wreck looks for nobody.
    if (IsDead())
        return;
    const float range = GetAggroRadius();
    const float rangeSquared = range * range;
    // Both limits start at the squared range, so a player farther away than the aggro radius is
    // not chosen.
    float bestVisible = rangeSquared;
    float nearest = rangeSquared;
    PlayerCharacter* nearestPlayer = nullptr;
    PlayerCharacter* visiblePlayer = nullptr;
    const Vector3D position = GetPosition();
    // Without the line-of-sight setting the scene stays null, no rays are cast and the nearest
    // player wins.
    const PhysXScene* const scene = m_bLineOfSight ? AerialPhysicsSceneOf(GetOwner()) : nullptr;
    for (PlayerCharacter* const* entry = PlayerCharacter::GetAllPlayerCharactersBegin();
         entry != PlayerCharacter::GetAllPlayerCharactersEnd(); ++entry) {
        PlayerCharacter* const player = *entry;
        if (!player || player->IsDead() || !player->GetOwner())
            continue;
        const Vector3D offset = player->GetPosition() - position;
        const float distanceSquared = offset.LengthSquared();
        if (distanceSquared <= nearest) {
            nearest = distanceSquared;
            nearestPlayer = player;
        }
        // A player farther than the best visible one cannot win, so its ray is saved.
        if (!scene || distanceSquared > bestVisible)
            continue;
        ++m_uLineOfSightRays;
        String hitName;
        const ObjectHandle hit =
            scene->Raycast(position, offset, range, hitName, nullptr, nullptr, LineOfSightGroups);
        // The player counts as visible only if the ray reports the player's own object; anything
        // else it reports is taken as cover.
        if (hit.IsValid() && hit == player->GetOwner()->GetHandle()) {
            bestVisible = distanceSquared;
            visiblePlayer = player;
        }
    }
    // Sight goes before distance: with a hidden player at 3 and a visible one at 8, the one at 8
    // is taken. The hidden one is chosen only when nobody is visible.
    PlayerCharacter* const target = visiblePlayer ? visiblePlayer : nearestPlayer;
    if (!target)
        return;
    SetAggroTarget(target->GetOwner());
    SetAggroTargetOffset(target->GetPosition() - position);
}

// The update.

void AerialPatrolRobot::UpdateState(const float dt)
{
    // An object on its way out of the level only waits for its removal.
    if (!IsOwnerActive())
        return;
    Robot::UpdateState(dt);
    // Must come before the behavior's turn and fire step, which would otherwise work with the
    // target of the previous update.
    UpdateAggroTarget();
    RobotBehavior* const behavior = GetBehavior();
    if (behavior && behavior->GetTypeCode() == RobotBehaviorType_AerialPatrol)
        behavior->UpdateTurnAndFire(dt);
    SetControlParameterBool(m_auAnimationIds[Anim_IsAiming], m_bAiming);

    const RobotSettings* const settings = GetSettings();
    // Calls the base version directly, because this class's own returns at once when the facing is
    // unchanged and a gradual turn would then make no progress.
    Character::SetFacingDirection(GetFacing(), GetTurnAroundStep(settings, dt));
    const float angle = GetFacingAngle();
    // A finished turn rests at plus or minus half pi; an angle in between means the robot is still
    // turning.
    const bool turning =
        std::fabs(angle - AerialHalfPi) > FloatEpsilon && std::fabs(angle + AerialHalfPi) > FloatEpsilon;
    SetControlParameterBool(m_auAnimationIds[Anim_IsTurning], turning);

    if (settings && settings->maxAirSpeed > FloatEpsilon) {
        const float scale = GetTimeScale();
        // The reference shrinks with the time scale, so slowed robots still show their full share:
        // with a top speed of 10 and a scale of 0.5, a speed of 5 gives 1. A scale near zero is
        // replaced by 1 to keep the division valid.
        const float reference = settings->maxAirSpeed * (scale > FloatEpsilon ? scale : 1.0f);
        float ratio = std::min(GetVelocity().Length(), reference) / reference;
        // A slow drift is raised to a visible share, so 0.05 becomes 0.2, while 0.0005 counts as
        // still and is passed on unchanged.
        if (ratio > AerialMinMovingSpeedRatio)
            ratio = std::max(ratio, AerialMinShownSpeedRatio);
        SetControlParameterFloat(m_auAnimationIds[Anim_MovementSpeed], ratio);
    }
}

void AerialPatrolRobot::UpdatePostState(const float dt)
{
    if (IsOwnerActive()) {
        Robot::UpdatePostState(dt);
        ApplyMovement(dt);
        return;
    }
    // For an object that is being removed, only machines other than the host go on following the
    // server's position.
    if (!IsHost())
        if (OnlineComponent* const online = AerialOnlineOf(GetOwner()))
            online->ApplyServerPosition(dt, GetMovementCollisionMask());
}

// Tries three sources of movement in order: root motion from the animation, the position a
// campfire sets, then the robot's own computed movement. The first one that applies ends the step.
void AerialPatrolRobot::ApplyMovement(const float dt)
{
    Object* const owner = GetOwner();
    if (!owner || !owner->GetMovementComponent())
        return;
    const bool timed = std::isfinite(dt) && dt > FloatEpsilon;
    AnimationComponent* const animation = AerialAnimationOf(owner);
    if (RobotMotion::ApplyRootMotion(*this, *owner, animation, dt))
        return;
    if (RobotMotion::IsMovedByCampfire(*this)) {
        MoveBy(GetCampfireTargetPosition() - owner->GetPosition());
        return;
    }
    const Vector3D before = owner->GetPosition();
    Vector3D displacement;
    ComputeMovement(displacement, dt, !IsCampfireControlled());
    MoveBy(displacement);
    // Measured from the positions before and after the move, so it reflects the distance covered
    // and not the one asked for. The timed check keeps a zero or non-finite dt out of the
    // division.
    if (timed)
        SetVelocity((owner->GetPosition() - before) * (1.0f / dt));
}

// Does nothing, so a call leaves this robot's vertical velocity as it is.
void AerialPatrolRobot::ResetVerticalVelocity()
{
}

bool AerialPatrolRobot::IsCampfireControlled() const
{
    return GetBehavior() && (GetBehavior()->GetFlags() & RobotBehavior::CampfireControlled) != 0;
}

// A wreck skips the base step; its effect colour is set to zero and its damaged textures are put
// on instead. A texture that is not set leaves the one on the model in place.
void AerialPatrolRobot::MoveStep(const float dt)
{
    if (!IsDead()) {
        Robot::MoveStep(dt);
        return;
    }
    ModelComponent* const model = GetOwner() ? static_cast<ModelComponent*>(GetOwner()->GetModelComponent()) : nullptr;
    if (!model)
        return;
    static const HString diffuseName("kestrum_DiffuseTexture");
    static const HString emissionName("kestrum_EmissionTexture");
    model->SetEffectColour(Vector4D(0.0f, 0.0f, 0.0f, 0.0f));
    if (!m_hDamagedTexture.IsEmpty())
        model->SetTextureParameter(m_hDamagedTexture, -1, diffuseName);
    if (!m_hDamagedEmissiveTexture.IsEmpty())
        model->SetTextureParameter(m_hDamagedEmissiveTexture, -1, emissionName);
}

// Settings, presentation and death.

void AerialPatrolRobot::ApplyRobotSettings()
{
    Robot::ApplyRobotSettings();
    const RobotSettings* const settings = GetSettings();
    if (!settings)
        return;
    SetTakesDamageFromRobots(settings->canTakeDamageFromRobots);
    // The handles are fetched here so that MoveStep needs no lookup; without a texture manager or
    // a valid name they are empty, which MoveStep tests for.
    TextureManager* const textures = TextureManager::GetCurrent();
    m_hDamagedTexture = textures && settings->damagedTexture.IsValid() ? textures->GetTexture(settings->damagedTexture)
                                                                       : TextureHandle();
    m_hDamagedEmissiveTexture = textures && settings->damagedTextureEmissive.IsValid()
                                    ? textures->GetTexture(settings->damagedTextureEmissive)
                                    : TextureHandle();
    Character::SetFacingDirection(GetFacing(), 0.0f);
}

void AerialPatrolRobot::InitializeAnimationControlParameters()
{
    const RobotSettings* const settings = GetSettings();
    // The jet effect starts with the animation setup and runs until Died stops it.
    if (settings)
        if (EffectService* const effects = GameServices::Effects())
            effects->StartEffectOnObject(settings->jetEffect, GetOwner(), 0);
    m_auAnimationIds[Anim_IsAiming] = GetControlParameterId(String("IsAiming"));
    m_auAnimationIds[Anim_ShootingAngle] = GetControlParameterId(String("shootingAngle"));
    m_auAnimationIds[Anim_TurnTime] = GetControlParameterId(String("turnTime"));
    m_auAnimationIds[Anim_AttackTime] = InvalidAnimationId;
    // The node names come from the settings, so without settings these ids stay invalid; the
    // parameter names are fixed.
    m_auAnimationIds[Anim_NormalBehaviorState] =
        settings ? GetAnimationNodeId(settings->animStateMachineNormalBehaviorName) : InvalidAnimationId;
    m_auAnimationIds[Anim_ShootRequestNode] =
        settings ? GetAnimationNodeId(settings->animStateMachineShootRequestName) : InvalidAnimationId;
    m_auAnimationIds[Anim_DeathState] =
        settings ? GetAnimationNodeId(settings->animStateMachineDeathName) : InvalidAnimationId;
    m_auAnimationIds[Anim_ParentStateMachine] =
        settings ? GetAnimationNodeId(settings->animStateMachineParentName) : InvalidAnimationId;
    m_auAnimationIds[Anim_OnFireRequest] = LookupRequest(String("OnFire"));
    m_auAnimationIds[Anim_IsTurning] = GetControlParameterId(String("IsTurning"));
    m_auAnimationIds[Anim_MovementSpeed] = GetControlParameterId(String("MovementSpeed"));
    Robot::InitializeAnimationControlParameters();
    SetAllowsGradualTurn(true);
}

void AerialPatrolRobot::Died()
{
    Robot::Died();
    if (AerialAnimationOf(GetOwner()))
        SetActiveState(m_auAnimationIds[Anim_ParentStateMachine], m_auAnimationIds[Anim_DeathState]);
    const RobotSettings* const settings = GetSettings();
    if (settings) {
        // The jet ends before the smoke begins, so the wreck does not show both.
        StopObjectEffect(settings->jetEffect);
        if (EffectService* const effects = GameServices::Effects())
            effects->StartEffectOnObject(settings->smokeEffect, GetOwner(), 0);
    }
    StopMovementLoopSound(false);
}

void AerialPatrolRobot::FireWeapon(const std::int32_t mode)
{
    // Returns before the base call, so a pause in combat holds back the effects along with the
    // shot.
    if (RobotBehavior::IsCombatPaused())
        return;
    Robot::FireWeapon(mode);
    PlayFireEffects();
}

void AerialPatrolRobot::PlayFireEffects()
{
    ++m_uFireEffects;
    // Only the host raises the flag; other machines come here through ApplyNetFXFlags and must not
    // raise it again.
    if (IsHost())
        FlagNetEffect(NetEffectFire);
    if (const RobotSettings* const settings = GetSettings())
        if (EffectService* const effects = GameServices::Effects())
            effects->StartEffectOnObject(settings->shootEffect, GetOwner(), 0);
    SendAnimationRequest(m_auAnimationIds[Anim_ShootRequestNode], m_auAnimationIds[Anim_OnFireRequest]);
}

void AerialPatrolRobot::ApplyNetFXFlags()
{
    Robot::ApplyNetFXFlags();
    if (!IsHost() && (GetNetEffectFlags() & NetEffectFire) != 0)
        PlayFireEffects();
    // Cleared last, after the base class and the check above have read the flags, so one flag does
    // not play the effect twice.
    ClearNetEffectFlags();
}

void AerialPatrolRobot::Explode(const bool visual, const DamageInfo* const damage)
{
    if (HasExploded())
        return;
    Robot::Explode(visual, damage);
    // A body that already left another way does not explode.
    if (!HasExploded() || !IsHost())
        return;
    const RobotSettings* const settings = GetSettings();
    AreaEffectService* const area = GameServices::AreaEffects();
    Object* const owner = GetOwner();
    if (!settings || !area || !owner)
        return;
    // A copy, so that this robot's own damage range does not change the settings it was read from.
    AreaOfEffectDamageSettings explosion = settings->explosionSettings;
    explosion.damageMin = GetExplosionDamageMin();
    explosion.damageMax = GetExplosionDamageMax();
    AreaEffectService::AreaEffectHits hits;
    ++m_uExplosionAreaDamage;
    // The excluded groups are taken out of the default mask, so objects in them are not hit by the
    // blast.
    area->ApplyAreaEffect(owner, this, owner->GetPosition(), explosion, AerialDefaultAreaOfEffectMask & ~ExplosionExcludedGroups,
                          hits, nullptr, ExplosionDamageType, 1.0f);
}

// Campfire control.

bool AerialPatrolRobot::BeginCampfireControl()
{
    return Robot::BeginCampfireControl();
}

void AerialPatrolRobot::EndCampfireControl()
{
    Robot::EndCampfireControl();
    if (AerialAnimationOf(GetOwner()))
        EndAnimationControl();
}

// Remote calls.

void AerialPatrolRobot::ClientReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                                           const Vector2D& velocity)
{
    // The robot core refuses other senders and values that are not numbers.
    if (!desired.IsFinite() || !objectPosition.IsFinite() || !velocity.IsFinite())
        return Robot::ClientReceiveDesiredVolumeLocation(desired, objectPosition, velocity);
    const SceneManager* const scene = AerialSceneManagerOf(GetOwner());
    const AABB bounds = scene ? scene->GetWorldBounds() : SceneManager::DefaultWorldBounds;
    // The 2D points hold world x and z, which is why y is held between the z limits. Invalid
    // bounds leave the point unchanged, as std::clamp needs a minimum that is not above the
    // maximum.
    const auto clampToWorld = [&bounds](const Vector2D& point) {
        if (!bounds.IsValid())
            return point;
        return Vector2D(std::clamp(point.x, bounds.min.x, bounds.max.x), std::clamp(point.y, bounds.min.z, bounds.max.z));
    };
    Vector2D heldVelocity = velocity;
    const RobotSettings* const settings = GetSettings();
    const float topSpeed = settings ? std::max(settings->maxAirSpeed, 0.0f) : 0.0f;
    const float speedSquared = velocity.x * velocity.x + velocity.y * velocity.y;
    // Comparing squares spares the root for speeds within the limit, and a speed above it cannot
    // be zero, so the division is valid. With a top speed of 5, the velocity (6, 8) of length 10
    // is scaled by 0.5 to (3, 4). Without settings the limit is 0 and the robot is held still.
    if (speedSquared > topSpeed * topSpeed) {
        const float scale = topSpeed / std::sqrt(speedSquared);
        heldVelocity = Vector2D(velocity.x * scale, velocity.y * scale);
    }
    Robot::ClientReceiveDesiredVolumeLocation(clampToWorld(desired), clampToWorld(objectPosition), heldVelocity);
}

} // namespace Kestrum
