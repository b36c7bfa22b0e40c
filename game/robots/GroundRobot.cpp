/*
 * Runs a robot that walks, jumps, falls and is juggled, on the host and on clients, and passes its
 * state to the animation graph and to sounds. UpdateState comes first in a frame: it advances jump
 * preparation and turning, picks the collision group and writes the animation parameters.
 * UpdatePostState then moves the body, refreshes the ground state and probes for ledges. A jump
 * crosses both halves: UpdateJump only marks an impulse as pending, and ApplyPendingAcceleration
 * turns it into acceleration. Juggle mode is decided by the host and copied by clients, and it
 * changes gravity, collision and animation together.
 */
#include "game/robots/GroundRobot.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotMotion.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// Half of pi, the size of the facing angle on either side once a turn is complete; UpdateTurning
// takes any other size as a turn under way.
constexpr float HalfTurn = 1.5707964f;
// Collision groups of the robot's movement box: meeting players, passing through them, dead.
constexpr std::uint16_t PlayerCollidingGroup = 6;
constexpr std::uint16_t PlayerPassingGroup = 11;
constexpr std::uint16_t DeadGroup = 17;
// Taken out of the movement mask while the robot has to pass through players; the bit below it is
// taken out in every case.
constexpr std::uint32_t PlayerGroupBit = 0x20u;
constexpr std::uint32_t AlwaysIgnoredGroupBit = 0x4000000u;
// The preparation a quick jump counts as done.
constexpr float QuickJumpPrepTime = 0.3f;
// The jump timer doubles as a state: -2 is idle, -1 means the last request was used up, and zero
// or more is the preparation time gone by.
constexpr float JumpIdle = -2.0f;
constexpr float JumpStarted = -1.0f;
// Below this X speed (units a second) the robot does not look for ledges, nor counts as turning against its
// motion.
constexpr float LedgeProbeMinSpeed = 1.0f;
constexpr float WalkTurnMaxReverseSpeed = 1.0f;
constexpr float MinMovingSpeedRatio = 0.001f;
constexpr float MinShownSpeedRatio = 0.2f;

// Gives null for a null owner, so callers can pass GetOwner() straight in and test only the
// result.
AnimationComponent* GroundAnimationOf(const Object* owner)
{
    return owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
}

MovementComponent* GroundMovementOf(const Object* owner)
{
    return owner ? static_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr;
}

void BindGroundSound(SoundEvent& event, const SoundEventRef& reference)
{
    if (const SoundManager* const sound = SoundManager::GetInstance())
        sound->PrepareSoundEvent(reference, event);
}

} // namespace

GroundRobot::GroundRobot() : Robot(HString("GroundRobot"))
{
    // The ids stay invalid until InitializeAnimationControlParameters looks them up; SetAggro and
    // UpdateTurning compare with this value before they read a parameter.
    for (std::uint16_t& id : m_auAnimationIds)
        id = InvalidAnimationId;
}

GroundRobot::~GroundRobot()
{
    m_jumpSound.Stop(false);
    m_juggledLoopSound.Stop(false);
    m_landedSound.Stop(false);
}

// Lets callers read settings without a null check: a robot without settings reads one shared,
// default-built object. Code that must do nothing without settings, such as the effect methods and
// ApplyRobotSettings, tests GetSettings() itself.
const RobotSettings& GroundRobot::GetSettingsOrDefaults() const
{
    static const RobotSettings defaults;
    return GetSettings() ? *GetSettings() : defaults;
}

bool GroundRobot::IsOwnerActive() const
{
    const Object* const owner = GetOwner();
    return owner && !owner->IsPendingDeletion();
}

// The parameter is read before it is written, so the alert plays only on the change from calm to
// aggro. A first call with true reads 0 and sends the request; a second one reads the value just
// set and sends nothing.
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

// Ending an attack also cuts the attack sound, which SetWindUpTime starts.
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

// The graph takes a rate, not a duration: 0.5 seconds is written as 2. A time of zero or less is
// ignored, which avoids the division and leaves the previous rate in place.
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

// The sound depends on the parameter call: it starts only if the time is usable and
// SetControlParameterFloat returns true.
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

// Maps an angle to 0..1, where 0 is straight down (-90), 0.5 level and 1 straight up (90). The
// angle is first wrapped to -180..180, and one that points backwards is mirrored to the front: 45
// and 135 both give 0.75, -45 and -135 both give 0.25, and 180 gives 0.5. Input that is not finite
// counts as level.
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

// A client reaches this through ApplyNetFXFlags when the lowest net effect flag is set; the host
// test keeps clients from raising a flag of their own.
void GroundRobot::PlayAttackHitSound()
{
    if (IsHost())
        FlagNetEffect1();
    GetRobotSound(Sound_AttackHit).Start(GetPosition(), GetVelocity(), false);
}

// UpdateAnimationParameters calls this every frame, so the loop is started only when it is not
// already active; otherwise it would restart each frame of a juggle.
void GroundRobot::SetJuggled(const bool juggled)
{
    SetControlParameterBool(m_auAnimationIds[Anim_IsBeingJuggled], juggled);
    if (!juggled) {
        StopJuggledSound();
    } else if (!m_juggledLoopSound.IsActive()) {
        m_juggledLoopSound.Start(GetPosition(), GetVelocity(), false);
    }
}

void GroundRobot::StopJuggledSound()
{
    if (!m_juggledLoopSound.IsActive())
        return;
    const HString parameter = GetSettingsOrDefaults().juggledSoundLoopParameterName;
    // Without a parameter name there is nothing to key off, so the loop is stopped outright.
    if (parameter.IsEmpty()) {
        m_juggledLoopSound.Stop(false);
    } else {
        // The loop plays out past its sustain; the next juggle starts a new one.
        m_juggledLoopSound.KeyOffParameter(parameter);
        m_juggledLoopSound.ReleaseInstance();
    }
}

// Starts a preparation only from idle. A repeated request replaces the speeds but keeps the time
// already prepared, so asking every frame does not hold the jump back. After the timer has gone to
// -1, OnLanded has to return it to idle before this method can start another preparation.
void GroundRobot::RequestJump(const float verticalSpeed, const float horizontalSpeed)
{
    if (m_fJumpPrepTimer < JumpStarted)
        m_fJumpPrepTimer = 0.0f;
    m_fJumpVerticalSpeed = verticalSpeed;
    m_fJumpHorizontalSpeed = horizontalSpeed;
}
// Begins with 0.3 seconds of preparation already counted, whatever the timer held, and RequestJump
// leaves that value alone because it is not below -1. With a jumpPrepTime of 0.3 or less no
// preparation is left; with 0.5 about 0.2 seconds remain. Each call also halves the cooldown still
// to run, from 1 second to 0.5 for example, and the jump waits for the rest of it.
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

// The host writes the replicated copy as well. On a client a change made here lasts only until the
// next UpdateState, which overwrites it with the host's value.
void GroundRobot::SetJugglePhysicsMode(const bool on)
{
    if (IsHost())
        m_bReplicatedJugglePhysicsMode = on;
    m_bJugglePhysicsMode = on;
}

Vector3D GroundRobot::GetGravity() const
{
    // In the step that takes off from the ground gravity is left out, so it does not eat into the
    // jump speed that ApplyPendingAcceleration sets.
    if (IsOnGround() && m_bJumpImpulsePending)
        return Vector3D();
    float factor = 1.0f;
    const RobotDamageSettings& damage = GetSettingsOrDefaults().damage;
    // Juggle gravity is blended by vertical speed, from the minimum at rest to the maximum at
    // jugglePhysicsHighSpeed and beyond. With a minimum of 0.5, a maximum of 1 and a high speed of
    // 10, a vertical speed of -4 gives t = 0.4 and a factor of 0.5 * 0.6 + 1 * 0.4 = 0.7. The test
    // for a high speed above zero also guards the division.
    if (!IsOnGround() && m_bJugglePhysicsMode && damage.jugglePhysicsHighSpeed > 0.0f) {
        const float t = std::clamp(std::fabs(GetVelocity().z) / damage.jugglePhysicsHighSpeed, 0.0f, 1.0f);
        factor = damage.jugglePhysicsMinGravity * (1.0f - t) + damage.jugglePhysicsMaxGravity * t;
    }
    const MovementComponent* const movement = GroundMovementOf(GetOwner());
    const PhysXScene* scene = movement ? movement->GetScene() : nullptr;
    // A body without a scene of its own uses the engine's; if there is none either, gravity is
    // zero.
    if (!scene) {
        const GameStateService* const state = GameServices::State();
        const PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
        scene = physics ? physics->GetScene() : nullptr;
    }
    return scene ? scene->GetGravity() * factor : Vector3D();
}

void GroundRobot::CheckLedge(const float dt)
{
    // The time also adds up while the robot is too slow to probe, so a probe can follow as soon as
    // it gets moving.
    m_fLedgeTimer += dt;
    const Vector3D velocity = GetVelocity();
    if (m_fLedgeTimer < m_fLedgeProbeInterval || std::fabs(velocity.x) < LedgeProbeMinSpeed)
        return;
    MovementComponent* const movement = GroundMovementOf(GetOwner());
    if (!movement) {
        m_fLedgeTimer = 0.0f;
        return;
    }
    const RobotSettings& settings = GetSettingsOrDefaults();
    const float direction = velocity.x > 0.0f ? 1.0f : -1.0f;
    // The probe starts ahead of the robot in its direction of motion, raised by the step height,
    // and sweeps down to ledgeHeight below. With an X extent of 0.5, a step of 0.3 and a ledge
    // height of 1, it starts 1 unit ahead and 0.3 up and sweeps 1.3 down. Starting raised keeps a
    // step the robot could climb from blocking the start of the sweep.
    const Vector3D start(2.0f * direction * movement->GetExtents().x, 0.0f, settings.maxStepHeight);
    const Vector3D sweep(0.0f, 0.0f, -(settings.ledgeHeight + settings.maxStepHeight));
    Vector3D normal;
    ObjectHandle hit;
    float distance = 0.0f;
    const bool floorAhead = movement->Sweep(normal, hit, distance, sweep, GetMovementCollisionMask(), start);
    ++m_uLedgeProbes;
    // A robot in the air has no floor ahead either, but that is not a ledge.
    m_bAtLedge = IsOnGround() && !floorAhead;
    if (m_bAtLedge) {
        // Side 2 is a drop towards +X, side 1 towards -X and 0 none. Facing 1 looks along +X and 0
        // along -X, so a robot that backs up to an edge is marked as at the ledge but its
        // behaviour is not told that the path is blocked.
        m_iLedgeSide = velocity.x > 0.0f ? 2 : 1;
        const bool facingTheDrop = (m_iLedgeSide == 1 && GetFacing() == 0) || (m_iLedgeSide == 2 && GetFacing() == 1);
        if (GetBehavior() && facingTheDrop)
            GetBehavior()->OnPathBlocked();
    } else {
        m_iLedgeSide = 0;
    }
    // One interval is subtracted instead of clearing the timer, so the overshoot counts towards
    // the next probe: with an interval of 0.2, a timer of 0.25 goes on from 0.05.
    m_fLedgeTimer -= m_fLedgeProbeInterval;
}

// Only the height is kept. ApplyMovement applies it once, in the first step that neither root
// motion nor campfire control takes over.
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
    if (!GetSettings())
        return;
    const RobotSettings& settings = *GetSettings();
    BindGroundSound(m_jumpSound, settings.jumpSoundEvent);
    BindGroundSound(m_landedSound, settings.landedSoundEvent);
    BindGroundSound(m_juggledLoopSound, settings.juggledSoundLoopEvent);
    SetTakesDamageFromRobots(settings.canTakeDamageFromRobots);
    if (MovementComponent* const movement = GroundMovementOf(GetOwner()))
        movement->SetStepHeight(settings.maxStepHeight);
}

void GroundRobot::RegisterReplicatedVariables()
{
    static const HString juggleMode("NetJugglePhysicsMode");
    static const HString jumping("Jumping");
    if (auto* const online = GetOwner() ? static_cast<OnlineComponent*>(GetOwner()->GetOnlineComponent()) : nullptr) {
        // The replicated copy is registered, not the mode itself: clients take it over at the
        // start of UpdateState, so the mode cannot change in the middle of their frame through
        // replication.
        online->RegisterVariableKind0(&m_bReplicatedJugglePhysicsMode, -1.0f, this, juggleMode, false);
        online->RegisterVariableKind0WithInterval(&m_bJumping, this, jumping, false);
    }
    Robot::RegisterReplicatedVariables();
}

void GroundRobot::InitializeAnimationControlParameters()
{
    const RobotSettings& settings = GetSettingsOrDefaults();
    std::uint16_t* const ids = m_auAnimationIds;
    ids[Anim_ParentStateMachine] = LookupStateMachine(settings.animStateMachineParentName);
    ids[Anim_HitReactionState] = GetAnimationNodeId(settings.animStateMachineHitReactionName);
    ids[Anim_JuggledState] = GetAnimationNodeId(settings.animStateMachineBeingJuggledName);
    ids[Anim_NormalBehaviorState] = GetAnimationNodeId(settings.animStateMachineNormalBehaviorName);
    ids[Anim_CampfireEndState] = GetAnimationNodeId(settings.animParamCFMEndStateName);
    ids[Anim_CampfireEndNode] = LookupStateMachine(settings.animParamCFMEndNodeName);
    ids[Anim_ExpelCartridgeNode] = LookupStateMachine(settings.animStateMachineExpelCartridge);
    ids[Anim_ExpelCartridgeRequest] = LookupRequest(settings.animRequestExpelCartridge);
    // Each row gives a parameter name and, where there is one, the name to try when the first is
    // not found. The row order must match the Anim_ enumerators from Anim_InverseAttackTime to
    // Anim_IsBeingThrown, because the loop below stores each id by its position.
    static const char* const parameters[][2] = {
        {"InverseAttackTime", nullptr},
        {"InverseAttackRecoveryTime", nullptr},
        {"InverseStunRecoveryTime", nullptr},
        {"InverseWindUpTime", nullptr},
        {"IsAggro", nullptr},
        {"IsAttacking", nullptr},
        {"IsBeingJuggled", nullptr},
        {"IsRecoveringFromStun", nullptr},
        {"IsTouchingFloor", nullptr},
        {"IsTurning", nullptr},
        {"MovementSpeed", nullptr},
        {"ShootScale", nullptr},
        {"IsBackingUp", nullptr},
        {"IsWalkTurning", nullptr},
        {"Const_WalkTurnTime", nullptr},
        {"Const_RunTurnTime", nullptr},
        {"AimAngle", "FiringDirection"},
        {"FacingLeft", nullptr},
        {"IsBeingThrown", "IsBeingJuggled"},
    };
    // Checks only the number of rows; two rows in the wrong order would still compile and swap
    // their parameters.
    static_assert(sizeof(parameters) / sizeof(parameters[0]) == Anim_IsBeingThrown - Anim_InverseAttackTime + 1);
    for (std::uint32_t index = 0; index < sizeof(parameters) / sizeof(parameters[0]); ++index) {
        std::uint16_t id = GetControlParameterId(String(parameters[index][0]));
        if (id == InvalidAnimationId && parameters[index][1])
            id = GetControlParameterId(String(parameters[index][1]));
        ids[Anim_InverseAttackTime + index] = id;
    }
    ids[Anim_PlayAlerted] = LookupRequest(String("PlayAlerted"));
    ids[Anim_PlayHitReaction] = LookupRequest(String("PlayHitReaction"));
    ids[Anim_PlayJumpPrep] = LookupRequest(String("PlayJumpPrep"));
    ids[Anim_IsElite] = GetControlParameterId(String("IsElite"));
    ids[Anim_IsJumping] = GetControlParameterId(String("IsJumping"));

    // These values do not change during play, so they are written once here, after the lookups
    // that supply their ids.
    SetControlParameterBool(ids[Anim_IsElite], settings.isElite);
    if (settings.attackRecoveryTime > FloatEpsilon)
        SetControlParameterFloat(ids[Anim_InverseAttackRecoveryTime], 1.0f / settings.attackRecoveryTime);
    Robot::InitializeAnimationControlParameters();
}

// The base class applies the damage first, so IsDead() already reflects this hit: a killing blow,
// or one with no damage, does not enter the hit reaction.
void GroundRobot::TakeDamage(const DamageInfo& info)
{
    Robot::TakeDamage(info);
    if (!IsDead() && info.Amount > 0.0f)
        SetActiveState(m_auAnimationIds[Anim_ParentStateMachine], m_auAnimationIds[Anim_HitReactionState]);
}

void GroundRobot::Died()
{
    Robot::Died();
    SetJugglePhysicsMode(false);
    SetJumpAllowed(false);
    GetRobotSound(Sound_MovementLoop).Stop(false);
    StopJuggledSound();
    // The stop is carried out by a later ApplyPendingAcceleration; a jump impulse still pending
    // goes first, and the stop then waits for the step after it.
    m_bCancelHorizontalVelocityOnce = true;
}

void GroundRobot::UpdateState(const float dt)
{
    const bool host = IsHost();
    if (!host)
        m_bJugglePhysicsMode = m_bReplicatedJugglePhysicsMode;
    // An object on its way out of the level only waits for its removal.
    if (!IsOwnerActive())
        return;
    Robot::UpdateState(dt);

    const Vector3D position = GetPosition();
    const Vector3D velocity = GetVelocity();
    m_jumpSound.Set3DAttributes(position, velocity);
    m_juggledLoopSound.Set3DAttributes(position, velocity);
    m_landedSound.Set3DAttributes(position, velocity);

    // The cooldown runs only on the ground, so time spent in the air does not shorten it.
    if (IsOnGround())
        m_fJumpCooldown = std::max(m_fJumpCooldown - dt, 0.0f);
    UpdateJump(dt);
    UpdateTurning(dt);

    if (host) {
        const RobotBehavior* const behavior = GetBehavior();
        // Death outranks everything else, and any single reason is enough to pass through players.
        // The group is written only when it differs from the current one, and only by the host.
        std::uint16_t group = PlayerCollidingGroup;
        if (IsDead())
            group = DeadGroup;
        else if (!GetSettingsOrDefaults().collidesWithPlayer || m_bJugglePhysicsMode || m_bPassThroughPlayers ||
                 (behavior && behavior->IsCampfireCollisionDisabled()))
            group = PlayerPassingGroup;
        if (group != GetCollisionGroup())
            SetCollisionGroup(group);
    }

    // Never in the frame the mode came on: a robot knocked up from the ground first has to leave it.
    if (m_bJugglePhysicsMode && m_bJuggledLastFrame && IsOnGround()) {
        SetJugglePhysicsMode(false);
        EndJuggle();
    }
    if (IsOnGround() && IsBeingThrown())
        EndThrow();
    UpdateAggroTarget();
    UpdateAnimationParameters();
    // Must come after the landing check above, which needs last frame's value. A robot hit on the
    // ground has the mode on but this flag still off, so the check skips that frame; from the next
    // frame on, touching the ground ends the juggle.
    m_bJuggledLastFrame = m_bJugglePhysicsMode;

    // A robot whose impulse is still pending stands on the ground until the movement step, so
    // without that test the jumping flag would be cleared in the frame that set it. Clients leave
    // the flag alone because it is replicated to them.
    if (!IsOnGround())
        StopMovementLoopSound(false);
    else if (host && !m_bJumpImpulsePending)
        m_bJumping = false;
}

// Does nothing until the cooldown is over and a request is open. The preparation animation is
// requested in each frame that gets past this test. With a jumpPrepTime of 0.5 and frames of 0.25,
// two frames prepare and the third jumps.
void GroundRobot::UpdateJump(const float dt)
{
    if (m_fJumpCooldown > 0.0f || m_fJumpPrepTimer < 0.0f)
        return;
    SendAnimationRequest(m_auAnimationIds[Anim_NormalBehaviorState], m_auAnimationIds[Anim_PlayJumpPrep]);
    const RobotSettings& settings = GetSettingsOrDefaults();
    if (m_fJumpPrepTimer < settings.jumpPrepTime) {
        m_fJumpPrepTimer += dt;
        return;
    }
    // The request is used up before the conditions are tested, so a jump that is refused here is
    // not tried again in the next frame.
    m_fJumpPrepTimer = JumpStarted;
    if (!IsJumpAllowed() || !(m_fJumpVerticalSpeed > 0.0f) || m_bJugglePhysicsMode || !IsOnGround())
        return;
    m_fJumpCooldown = settings.jumpCooldown;
    m_bJumpImpulsePending = true;
    m_bJumping = true;
    m_jumpSound.Start(GetPosition(), GetVelocity(), false);
    // No stepping while the robot leaves the ground; OnLanded restores the height from the
    // settings.
    if (MovementComponent* const movement = GroundMovementOf(GetOwner()))
        movement->SetStepHeight(0.0f);
}

void GroundRobot::UpdateTurning(const float dt)
{
    if (!AllowsGradualTurn()) {
        m_fTurnTimer = -1.0f;
        m_bWasTurning = false;
        SetControlParameterBool(m_auAnimationIds[Anim_IsTurning], false);
        return;
    }
    const bool turning = std::fabs(std::fabs(GetFacingAngle()) - HalfTurn) > FloatEpsilon;
    // Runs when a turn begins and again when its time is up, not in between, so the turn animation
    // gets its full time. With a duration of 0.5, an angle that settles after 0.3 keeps IsTurning
    // set until the timer reaches 0.5; if the robot is still turning then, a new period starts.
    if ((turning && !m_bWasTurning) || (m_fTurnTimer >= m_fTurnDuration)) {
        const float vx = GetVelocity().x;
        // A walk turn is one made without notable speed against the new facing: facing +X, a speed
        // of -0.5 still gives a walk turn, while -3 gives a run turn.
        const bool walkTurn = (vx >= -WalkTurnMaxReverseSpeed && GetFacing() == 1) ||
                              (vx <= WalkTurnMaxReverseSpeed && GetFacing() == 0);
        if (GroundAnimationOf(GetOwner())) {
            SetControlParameterBool(m_auAnimationIds[Anim_IsWalkTurning], walkTurn);
            SetControlParameterBool(m_auAnimationIds[Anim_IsTurning], turning);
            m_fTurnTimer = turning ? 0.0f : -1.0f;
            const std::uint16_t id = m_auAnimationIds[walkTurn ? Anim_WalkTurnTime : Anim_RunTurnTime];
            m_fTurnDuration = id != InvalidAnimationId ? GetControlParameterFloat(id) : 0.0f;
        }
    } else if (m_fTurnTimer >= 0.0f) {
        m_fTurnTimer += dt;
    }
    m_bWasTurning = turning;
}

// The order matters. A client takes the host's position before it moves, the ground state is
// refreshed from where the move ended, and CheckLedge needs both that state and the velocity
// ApplyMovement has set. An object that is no longer active still follows the host but does not
// move by itself.
void GroundRobot::UpdatePostState(const float dt)
{
    Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    if (!IsOwnerActive()) {
        if (!IsHost() && online)
            online->ApplyServerPosition(dt, GetMovementCollisionMask());
        return;
    }
    if (!IsHost() && online)
        online->ApplyServerPosition(dt, GetMovementCollisionMask());
    Robot::UpdatePostState(dt);
    ApplyMovement(dt);
    UpdateGroundState();
    OnPostStateUpdated();
    CheckLedge(dt);
}

void GroundRobot::SetFacingDirection(const std::int32_t facing, const float step)
{
    Robot::SetFacingDirection(facing, step);
    SetControlParameterBool(m_auAnimationIds[Anim_FacingLeft], facing == 0);
}

bool GroundRobot::IsCampfireControlled() const
{
    return GetBehavior() && GetBehavior()->IsCampfireControlled();
}

bool GroundRobot::IsCampfireMovementControlled() const
{
    return RobotMotion::IsMovedByCampfire(*this);
}

std::uint32_t GroundRobot::GetMovementCollisionMask() const
{
    std::uint32_t mask = Robot::GetMovementCollisionMask();
    const RobotBehavior* const behavior = GetBehavior();
    // Being in the air is enough to sweep through players here, though it does not by itself
    // change the collision group in UpdateState.
    if (m_bJugglePhysicsMode || !IsOnGround() || m_bPassThroughPlayers ||
        (behavior && behavior->IsCampfireCollisionDisabled()))
        mask &= ~PlayerGroupBit;
    return mask & ~AlwaysIgnoredGroupBit;
}

void GroundRobot::ApplyPendingAcceleration(Vector3D& acceleration, const float dt)
{
    Robot::ApplyPendingAcceleration(acceleration, dt);
    const RobotDamageBehavior* const damage = GetDamageBehavior();
    if (IsDead() && damage && damage->IsStationaryCorpse())
        return;
    // A body without a behaviour (the sample robot) only falls, and stands still once on the ground.
    if (!GetBehavior() && std::isfinite(dt) && dt > FloatEpsilon) {
        acceleration += GetGravity();
        // Cancels the whole X speed in one step: at 2 units a second and a step of 0.5 the
        // acceleration is -4.
        if (IsOnGround() && !m_bJugglePhysicsMode)
            acceleration.x = -GetVelocity().x / dt;
    }
    // A hit's knock-back: the velocity it sets replaces what the behaviour asked for.
    Character::ApplyPendingAcceleration(acceleration, dt);
    // A step of no (scaled) time cannot reach a velocity: the impulse and the stop wait for the next one.
    const float scale = GetTimeScale();
    if (!std::isfinite(dt) || !(dt * scale > FloatEpsilon))
        return;
    const Vector3D velocity = GetVelocity();
    // The impulse is the acceleration that reaches the jump speed in this one step: from rest to 8
    // in a step of 0.02 it is 400, or 200 at a time scale of 0.5. It is added to what has been
    // gathered so far, while the stop below replaces the X part, so that nothing asked for earlier
    // keeps the body moving. X changes only for a horizontal speed above zero.
    if (m_bJumpImpulsePending) {
        Vector3D impulse(0.0f, 0.0f, (m_fJumpVerticalSpeed - velocity.z) / dt);
        if (m_fJumpHorizontalSpeed > 0.0f)
            impulse.x = (m_fJumpHorizontalSpeed - velocity.x) / dt;
        acceleration += impulse * scale;
        m_bJumpImpulsePending = false;
    } else if (m_bCancelHorizontalVelocityOnce) {
        m_bCancelHorizontalVelocityOnce = false;
        acceleration.x = -velocity.x / dt;
    }
}

void GroundRobot::ResetVerticalVelocity()
{
    // While the robot is thrown or under campfire control, its velocity is left as it is.
    if (IsBeingThrown() || IsCampfireControlled())
        return;
    // The vertical speed is the robot's own in the air (jumps, juggles, falls); the ground stops a fall.
    Vector3D velocity = GetVelocity();
    if (IsOnGround() && velocity.z < 0.0f) {
        velocity.z = 0.0f;
        SetVelocity(velocity);
    }
}

void GroundRobot::OnLanded()
{
    Robot::OnLanded();
    if (MovementComponent* const movement = GroundMovementOf(GetOwner()))
        movement->SetStepHeight(GetSettingsOrDefaults().maxStepHeight);
    // Back to idle, so RequestJump can start again; a preparation still running at the moment of
    // landing is dropped with it.
    m_fJumpPrepTimer = JumpIdle;
    m_landedSound.Start(GetPosition(), GetVelocity(), false);
    StartMovementLoopSound();
    SetJugglePhysicsMode(false);
    EndJuggle();
    m_bJumping = false;
}

void GroundRobot::BeginJuggle()
{
    Robot::BeginJuggle();
    SetJugglePhysicsMode(true);
}

void GroundRobot::OnSlideHit()
{
    Robot::OnSlideHit();
    SetJugglePhysicsMode(true);
}

void GroundRobot::OnBodySlamHit()
{
    Robot::OnBodySlamHit();
    SetJugglePhysicsMode(true);
}

void GroundRobot::OnMeleeHit()
{
    Robot::OnMeleeHit();
    // A Suppressor takes the melee hit but does not enter juggle physics; a robot without a
    // behaviour does.
    if (!GetBehavior() || GetBehavior()->GetTypeCode() != RobotBehaviorType_Suppressor)
        SetJugglePhysicsMode(true);
}

void GroundRobot::ApplyNetFXFlags()
{
    Robot::ApplyNetFXFlags();
    if (!IsHost() && (GetNetEffectFlags() & 1u))
        PlayAttackHitSound();
    // Cleared on host and client alike, so that one flag plays its effect once.
    ClearNetEffectFlags();
}

void GroundRobot::UpdateAnimationParameters()
{
    const Vector3D velocity = GetVelocity();
    const float speed = std::sqrt(velocity.x * velocity.x + velocity.y * velocity.y);
    const float scale = GetTimeScale();
    // The top speed is scaled with the robot's time, so slow motion does not turn a run into a
    // walk: with a maximum of 10 and a scale of 0.5, a speed of 5 still gives a ratio of 1.
    const float reference = GetSettingsOrDefaults().maxAggroSpeed * (scale > FloatEpsilon ? scale : 1.0f);
    float ratio = reference > FloatEpsilon ? std::min(speed, reference) / reference : 0.0f;
    // A robot that creeps is shown at no less than 0.2, so a ratio of 0.05 becomes 0.2; at 0.001
    // or below it counts as standing and the ratio stays as it is.
    if (ratio > MinMovingSpeedRatio)
        ratio = std::max(ratio, MinShownSpeedRatio);
    SetMovementSpeed(ratio);
    SetTouchingFloor(IsOnGround());
    // IsBeingThrown and IsBeingJuggled can share one id when the graph lacks the first. Each
    // branch that switches one on therefore leaves the other untouched, since clearing it could
    // undo the value just written.
    if (m_bJugglePhysicsMode || IsStunned()) {
        SetJuggled(true);
    } else if (IsBeingThrown()) {
        SetControlParameterBool(m_auAnimationIds[Anim_IsBeingThrown], true);
    } else {
        SetControlParameterBool(m_auAnimationIds[Anim_IsBeingThrown], false);
        SetJuggled(false);
    }
    SetBackingUp((velocity.x > 0.0f && GetFacing() == 0) || (velocity.x < 0.0f && GetFacing() == 1));
    SetControlParameterBool(m_auAnimationIds[Anim_IsJumping], m_bJumping);
}

void GroundRobot::ApplyMovement(const float dt)
{
    Object* const owner = GetOwner();
    // The level's stand-ins have no movement box: they stay where the level put them.
    if (!owner || !GroundMovementOf(owner))
        return;
    const bool timed = std::isfinite(dt) && dt > FloatEpsilon;
    AnimationComponent* const animation = GroundAnimationOf(owner);
    // Root motion comes first, then campfire control; either one takes the whole step, and the
    // code below, including the velocity update, does not run.
    if (RobotMotion::ApplyRootMotion(*this, *owner, animation, dt))
        return;
    if (IsCampfireMovementControlled()) {
        MoveBy(GetCampfireTargetPosition() - owner->GetPosition());
        return;
    }
    if (m_bHeightSnapPending) {
        MoveBy(Vector3D(0.0f, 0.0f, m_fSnapHeight - owner->GetPosition().z));
        m_bHeightSnapPending = false;
    }
    // Taken after the height snap, so that the jump to the spawn height does not count as speed.
    const Vector3D before = owner->GetPosition();
    Vector3D displacement;
    ComputeMovement(displacement, dt, !IsCampfireControlled() && !IsBeingThrown());
    MoveBy(displacement);
    // The velocity comes from the distance really covered, not the one asked for: a body that gets
    // only 0.1 units along in a step of 0.1 has a speed of 1. Without a usable step length the old
    // velocity stays, which avoids dividing by zero.
    if (timed)
        SetVelocity((owner->GetPosition() - before) * (1.0f / dt));
}

bool GroundRobot::BeginCampfireControl()
{
    if (GroundAnimationOf(GetOwner()))
        SetActiveState(m_auAnimationIds[Anim_ParentStateMachine], m_auAnimationIds[Anim_NormalBehaviorState]);
    return Robot::BeginCampfireControl();
}

// The base class lets go first; only then is animation control ended and the graph sent to its
// campfire end state. An owner without an animation component needs just the first part.
void GroundRobot::EndCampfireControl()
{
    Robot::EndCampfireControl();
    if (!GroundAnimationOf(GetOwner()))
        return;
    EndAnimationControl();
    SetActiveState(m_auAnimationIds[Anim_CampfireEndNode], m_auAnimationIds[Anim_CampfireEndState]);
}

} // namespace Kestrum
