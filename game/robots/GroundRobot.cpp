#include "game/robots/GroundRobot.h"

#include "core/objects/Object.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "world/animation/AnimationComponent.h"

#include <cmath>

namespace Kestrum {

GroundRobot::GroundRobot() : Robot(HString("GroundRobot"))
{
    for (std::uint16_t& id : m_auAnimationIds)
        id = InvalidAnimationId;
}

GroundRobot::~GroundRobot() = default;

void GroundRobot::SetAggro(const bool aggro)
{
    const Object* const owner = GetOwner();
    if (!HasOwnAnimationControl() || !owner || !owner->GetAnimationComponent())
        return;
    const std::uint16_t id = m_auAnimationIds[Anim_IsAggro];
    if (aggro && id != InvalidAnimationId && GetControlParameterFloat(id) == 0.0f)
        SendAnimationRequest(m_auAnimationIds[Anim_ParentStateMachine], m_auAnimationIds[Anim_PlayAlerted]);
    SetControlParameterBool(id, aggro);
}

void GroundRobot::SetAttacking(const bool attacking)
{
    SetControlParameterBool(m_auAnimationIds[Anim_IsAttacking], attacking);
    if (!attacking)
        GetRobotSound(Sound_Attack).Stop(false);
}

void GroundRobot::SetRecoveringFromStun(const bool recovering)
{
    SetControlParameterBool(m_auAnimationIds[Anim_IsRecoveringFromStun], recovering);
}

void GroundRobot::SetTouchingFloor(const bool touching)
{
    SetControlParameterBool(m_auAnimationIds[Anim_IsTouchingFloor], touching);
}

void GroundRobot::SetBackingUp(const bool backingUp)
{
    SetControlParameterBool(m_auAnimationIds[Anim_IsBackingUp], backingUp);
}

void GroundRobot::SetMovementSpeed(const float speed)
{
    SetControlParameterFloat(m_auAnimationIds[Anim_MovementSpeed], speed);
}

void GroundRobot::SetAttackTime(const float seconds)
{
    if (seconds > FloatEpsilon)
        SetControlParameterFloat(m_auAnimationIds[Anim_InverseAttackTime], 1.0f / seconds);
}

void GroundRobot::SetStunRecoveryTime(const float seconds)
{
    if (seconds > FloatEpsilon)
        SetControlParameterFloat(m_auAnimationIds[Anim_InverseStunRecoveryTime], 1.0f / seconds);
}

void GroundRobot::SetWindUpTime(const float seconds)
{
    if (seconds > FloatEpsilon && SetControlParameterFloat(m_auAnimationIds[Anim_InverseWindUpTime], 1.0f / seconds))
        GetRobotSound(Sound_Attack).Start(GetPosition(), GetVelocity(), false);
}

void GroundRobot::SetShootTime(const float seconds)
{
    if (seconds >= FloatEpsilon)
        SetControlParameterFloat(m_auAnimationIds[Anim_ShootScale], 1.0f / seconds);
}

float GroundRobot::AimAngleParameter(float degrees)
{
    if (!std::isfinite(degrees))
        return 0.5f;
    degrees = std::remainder(degrees, 360.0f);
    if (degrees > 90.0f)
        return (180.0f - degrees) / 180.0f + 0.5f;
    if (degrees < -90.0f)
        return (-90.0f - degrees) / 180.0f;
    return (degrees + 90.0f) / 180.0f;
}

void GroundRobot::SetAimAngleDegrees(const float degrees)
{
    SetAimAngle(AimAngleParameter(degrees));
}

void GroundRobot::SetAimAngle(const float value)
{
    SetControlParameterFloat(m_auAnimationIds[Anim_AimAngle], value);
}

void GroundRobot::PlayExpelCartridge()
{
    SendAnimationRequest(m_auAnimationIds[Anim_ExpelCartridgeNode], m_auAnimationIds[Anim_ExpelCartridgeRequest]);
}

void GroundRobot::PlayPrepareToAttackEffect()
{
    EffectService* const effects = GameServices::Effects();
    if (effects && GetSettings() && GetSettings()->prepareToAttackEffect.IsValid())
        effects->StartEffectOnObject(GetSettings()->prepareToAttackEffect, GetOwner(), 0);
}

void GroundRobot::StopPrepareToAttackEffect()
{
    if (GetSettings())
        StopObjectEffect(GetSettings()->prepareToAttackEffect);
}

void GroundRobot::PlayHitWallEffect()
{
    EffectService* const effects = GameServices::Effects();
    if (effects && GetSettings() && GetSettings()->hitWallEffect.IsValid())
        effects->StartEffectOnObject(GetSettings()->hitWallEffect, GetOwner(), 0);
}

void GroundRobot::PlayAttackHitSound()
{
    if (IsHost())
        FlagNetEffect1();
    GetRobotSound(Sound_AttackHit).Start(GetPosition(), GetVelocity(), false);
}

void GroundRobot::SetJuggled(const bool juggled)
{
    SetControlParameterBool(m_auAnimationIds[Anim_IsBeingJuggled], juggled);
}

void GroundRobot::StopJuggledSound() {}

void GroundRobot::RequestJump(const float verticalSpeed, const float horizontalSpeed)
{
    if (m_fJumpPrepTimer < -1.0f)
        m_fJumpPrepTimer = 0.0f;
    m_fJumpVerticalSpeed = verticalSpeed;
    m_fJumpHorizontalSpeed = horizontalSpeed;
}

void GroundRobot::RequestQuickJump(const float verticalSpeed, const float horizontalSpeed)
{
    m_fJumpPrepTimer = 0.3f;
    m_fJumpCooldown *= 0.5f;
    RequestJump(verticalSpeed, horizontalSpeed);
}

void GroundRobot::FlipFacing()
{
    SetFacingValue(GetFacing() == 0 ? 1 : 0);
}

void GroundRobot::SetJugglePhysicsMode(const bool on)
{
    if (IsHost())
        m_bReplicatedJugglePhysicsMode = on;
    m_bJugglePhysicsMode = on;
}

Vector3D GroundRobot::GetGravity() const
{
    return Vector3D(0.0f, 0.0f, -980.0f);
}

void GroundRobot::CheckLedge(const float dt)
{
    (void)dt;
}

void GroundRobot::SetSpawnParameters(const Vector3D& position)
{
    m_bHeightSnapPending = true;
    m_fSnapHeight = position.z;
}

bool GroundRobot::IsStunned() const
{
    const RobotDamageBehavior* const damage = GetDamageBehavior();
    return damage ? damage->IsInStunState() : Robot::IsStunned();
}

void GroundRobot::ApplyRobotSettings()
{
    Robot::ApplyRobotSettings();
}

void GroundRobot::RegisterReplicatedVariables()
{
    Robot::RegisterReplicatedVariables();
}

void GroundRobot::InitializeAnimationControlParameters()
{
    Robot::InitializeAnimationControlParameters();
}

void GroundRobot::TakeDamage(const DamageInfo& info)
{
    Robot::TakeDamage(info);
}

void GroundRobot::Died()
{
    Robot::Died();
}

void GroundRobot::UpdateState(const float dt)
{
    Robot::UpdateState(dt);
}

void GroundRobot::UpdatePostState(const float dt)
{
    Robot::UpdatePostState(dt);
}

void GroundRobot::SetFacingDirection(const std::int32_t facing, const float step)
{
    Robot::SetFacingDirection(facing, step);
    SetControlParameterBool(m_auAnimationIds[Anim_FacingLeft], facing == 0);
}

bool GroundRobot::IsCampfireControlled() const
{
    return Robot::IsCampfireControlled();
}

std::uint32_t GroundRobot::GetMovementCollisionMask() const
{
    return Robot::GetMovementCollisionMask();
}

void GroundRobot::ApplyPendingAcceleration(Vector3D& acceleration, const float dt)
{
    Robot::ApplyPendingAcceleration(acceleration, dt);
}

void GroundRobot::OnLanded()
{
    Robot::OnLanded();
}

void GroundRobot::OnSlideHit()
{
    Robot::OnSlideHit();
}

void GroundRobot::OnBodySlamHit()
{
    Robot::OnBodySlamHit();
}

void GroundRobot::OnMeleeHit()
{
    Robot::OnMeleeHit();
}

void GroundRobot::ApplyNetFXFlags()
{
    Robot::ApplyNetFXFlags();
}

void GroundRobot::UpdateAnimationParameters() {}

void GroundRobot::ApplyMovement(const float dt)
{
    (void)dt;
}

} // namespace Kestrum
