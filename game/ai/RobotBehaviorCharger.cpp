/*
 * Drives a charging robot through one update: the facing is turned first, then the host probes for
 * a hit and advances the state machine, while a client replays the state it received. SetState
 * filters a request and hands it to the base class, and OnStateChanged resets the timers, flags
 * and effects that the per-tick code then reads. The movement code turns the current state into an
 * acceleration, and contacts, ledges and damage events feed back through SetState or through
 * requests to the ground robot. Hop timing comes from a seeded random sequence, so host and
 * clients must draw from it in the same order.
 */
#include "game/ai/RobotBehaviorCharger.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/RobotTurnStep.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Projectile.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Bound under which a divisor (step time, mean speed, charge distance) or a hop height counts as
// zero.
constexpr float Epsilon = Character::FloatEpsilon;

// Null when the robot has no owner, so callers test the result before using it.
OnlineComponent* OnlineOf(const Robot& robot)
{
    const Object* const owner = robot.GetOwner();
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

// Registration and HandleEvent both take the name from here, so the comparison there cannot drift
// from the name that was registered.
const HString& DirectionVariableName()
{
    static const HString name("ReplicatedDirection");
    return name;
}

// Null while the game state or the physics manager is absent; UpdateAttackHit then casts no rays
// for that tick.
PhysXScene* GetPhysicsScene()
{
    GameStateService* const state = GameServices::State();
    PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
    return physics ? physics->GetScene() : nullptr;
}

// The fan's angle factors, in the order the rays are cast.
constexpr float ProbeFactors[RobotBehaviorCharger::ProbeRayCount] = {0.0f, 4.0f, -4.0f, 1.0f, -1.0f,
                                                                     3.0f, -3.0f, 2.0f, -2.0f};

} // namespace

// The cast to GroundRobot is done once here. For a robot of another class the pointer stays null,
// and the methods below skip effects, jumps, attack flags and gravity while the state machine
// still runs.
RobotBehaviorCharger::RobotBehaviorCharger(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Chopper), m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
{
    // The behaviour turns the robot from "ReplicatedDirection" itself, on every peer.
    robot.SetAppliesReplicatedFacing(false);
}

RobotBehaviorCharger::~RobotBehaviorCharger() = default;

const RobotSettings* RobotBehaviorCharger::GetRobotSettings() const
{
    return GetRobot().GetSettings();
}

// Points into the robot's settings record rather than at a copy, so it is valid only as long as
// that record is.
const HordeRobotSettings* RobotBehaviorCharger::GetHordeSettings() const
{
    const RobotSettings* const settings = GetRobotSettings();
    return settings ? &settings->horde : nullptr;
}

bool RobotBehaviorCharger::HasPlayerTarget() const
{
    return GetRobot().GetAggroTargetPlayer() != nullptr;
}

// A facing value other than 1 counts as -1, the same reading that the probe and the wall test use.
float RobotBehaviorCharger::GetFacingSign() const
{
    return GetRobot().GetFacing() == 1 ? 1.0f : -1.0f;
}

// The table is indexed by the state's value, so its order must follow the State enum. IsValidState
// guards the index, which matters because a replicated state can hold a number outside the table.
const char* RobotBehaviorCharger::GetStateName(const std::int32_t state)
{
    static const char* const names[StateCount] = {"Spawned",    "Patrol",       "ChaseTarget", "PreAttack",
                                                  "Attack",     "PostAttack",   "TakingDamage", "Campfire"};
    return IsValidState(state) ? names[state] : "Unknown";
}

// Replication.

void RobotBehaviorCharger::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    OnlineComponent* const online = OnlineOf(robot);
    if (!online)
        return;
    // Every peer seeds with the same replication id and makes the same three draws in the same
    // order. The draws come before the settings check, so the sequence stands at the same position
    // even where no settings were found.
    m_random.Seed(online->GetReplicationId());
    const float r1 = m_random.UniformRandomFloat32();
    const float r2 = m_random.UniformRandomFloat32();
    const float r3 = m_random.UniformRandomFloat32();
    if (const RobotSettings* const settings = GetRobotSettings()) {
        // A negative minimum reads as the maximum here; the kind's shared record stays as loaded.
        const float maximum = settings->maxAggroSpeed;
        const float minimum = settings->minAggroSpeed < 0.0f ? maximum : settings->minAggroSpeed;
        // Linear between the two speeds: with a minimum of 200, a maximum of 400 and r1 at 0.25
        // the robot chases at 250.
        m_fAggroSpeed = minimum + r1 * (maximum - minimum);
        const HordeRobotSettings& horde = settings->horde;
        // Only the interval and the height are set. The timer keeps its initial -1, so DriveHop
        // does nothing until RerollHop arms it.
        m_fHopInterval = Lerp(horde.jumpTimerMin, horde.jumpTimerMax, r2);
        m_fHopHeight = Lerp(horde.jumpHeightMin, horde.jumpHeightMax, r3);
    }
    // The field is registered by address, so a received value sits in m_iFacingDirection before it
    // has been checked; HandleEvent and UpdateFacing do the checking.
    online->RegisterVariableKind7WithPeriod(&m_iFacingDirection, -1.0f, &robot, DirectionVariableName(), false);
}

void RobotBehaviorCharger::HandleEvent(const HString name)
{
    if (name == DirectionVariableName()) {
        // The new value is already in place when the event arrives. With a last good value of 1, a
        // received 7 is put back to 1, and a received 0 becomes the new last good value.
        if (m_iFacingDirection == 0 || m_iFacingDirection == 1)
            m_iLastGoodFacingDirection = m_iFacingDirection;
        else
            m_iFacingDirection = m_iLastGoodFacingDirection;
        // The event is consumed here and does not reach the base class.
        return;
    }
    RobotBehavior::HandleEvent(name);
}

void RobotBehaviorCharger::SyncReplicatedState()
{
    std::int32_t* const state = GetStateAddress();
    // Checked before anything else uses the value, since an invalid state must not reach the entry
    // actions. A 9, for example, is overwritten with the previous state and no transition runs.
    if (!IsValidState(*state)) {
        *state = GetPreviousState();
        return;
    }
    if (*state == GetPreviousState())
        return;
    // The host sends every state it enters on its own, so each change arrives here in turn and the entry
    // actions (the hop's draws among them) run as they ran there.
    const std::int32_t value = *state;
    // SetState grants the same two permissions on the host. The lists of states must stay equal in
    // both places, or a client would turn or jump differently from the host.
    GetRobot().SetAllowsGradualTurn(value == State_Patrol || value == State_ChaseTarget || value == State_PreAttack ||
                                    value == State_Campfire);
    GetRobot().SetJumpAllowed(value == State_Patrol || value == State_ChaseTarget || value == State_Campfire);
    LogStateChange(value, GetPreviousState());
    RobotBehavior::SyncReplicatedState();
}

void RobotBehaviorCharger::LogStateChange(const std::int32_t state, const std::int32_t previous) const
{
    const Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" (robot %u) %s state %s from %s\n", owner ? owner->GetName().CStr() : "",
                 static_cast<unsigned>(robot.GetNetworkId()), robot.GetTypeName().CStr(), GetStateName(state),
                 GetStateName(previous));
}

String RobotBehaviorCharger::GetDebugStateText() const
{
    return String(GetStateName(GetState()));
}

// Update.

void RobotBehaviorCharger::Tick(const float dt)
{
    // Cleared once per tick, which limits OnOwnedHazardDamaged to one remote damage number per
    // tick, however many hits the shield takes.
    m_bDamageNumberSent = false;
    RobotBehavior::Tick(dt);
    // Runs before the state machine, so the facing follows the state left by the previous tick.
    UpdateFacing(dt);
    if (IsHost()) {
        // The probe comes before the state machine so that the last tick of a charge is still
        // tested before the state can move on to PostAttack. A charge that begins in this tick is
        // first probed in the next one.
        UpdateAttackHit(dt);
        UpdateStateMachine(dt);
    } else {
        SyncReplicatedState();
    }
}

void RobotBehaviorCharger::UpdateStateMachine(const float dt)
{
    // External control is settled before the normal transitions. A combat pause sends the robot to
    // Patrol and returns, so no target is picked up and no timer advances. When campfire control
    // ends there is no return, and the switch below already works on the state read after that
    // change.
    if (IsCampfireControlled()) {
        SetState(State_Campfire);
    } else if (IsCombatPaused()) {
        if (GetState() != State_Patrol)
            SetState(State_Patrol);
        return;
    } else if (GetState() == State_Campfire) {
        SetState(State_Patrol);
    }
    const RobotSettings* const settings = GetRobotSettings();
    if (!settings)
        return;
    Robot& robot = GetRobot();
    switch (GetState()) {
    case State_Spawned:
        if (robot.IsOnGround())
            SetState(State_Patrol);
        break;
    case State_Patrol:
        if (HasPlayerTarget())
            SetState(State_ChaseTarget);
        break;
    case State_ChaseTarget:
        if (!HasPlayerTarget())
            SetState(State_Patrol);
        // The wind-up waits for the ground, for a player in both ranges and for the end of a turn.
        // After ChaseTarget the facing is no longer taken from the target's offset, so the
        // direction held here is the one the charge inherits.
        if (robot.IsOnGround() &&
            robot.IsPlayerWithin(settings->enemyDetectionRangeHorizontal, settings->enemyDetectionRangeVertical) &&
            !robot.IsTurning())
            SetState(State_PreAttack);
        break;
    case State_PreAttack:
        // Counts from the zero set on entry. A preAttackTime of 0 passes the test on the first
        // tick.
        m_fPreAttackTime += dt;
        if (m_fPreAttackTime >= settings->preAttackTime)
            SetState(State_Attack);
        break;
    case State_Attack: {
        m_fAttackTime += dt;
        // Straight-line distance from where the charge began. The time limit is the second way
        // out, for a charge that is held up and does not cover its distance.
        const float travelled = (robot.GetPosition() - m_vAttackStart).Length();
        if (travelled >= settings->attackDistance || m_fAttackTime > m_fAttackDuration)
            SetState(State_PostAttack);
        break;
    }
    case State_PostAttack:
        m_fPostAttackTime += dt;
        if (m_fPostAttackTime >= settings->attackRecoveryTime)
            SetState(HasPlayerTarget() ? State_ChaseTarget : State_Patrol);
        break;
    // TakingDamage is left through OnExitDamageState, and Campfire through the check at the top of
    // this method.
    default:
        break;
    }
}

void RobotBehaviorCharger::SetState(const std::int32_t value)
{
    // Clients cannot change state through this method; theirs change in SyncReplicatedState. That
    // lets the event handlers below call it without asking who the host is.
    if (!IsHost() || !IsValidState(value))
        return;
    // While campfire control lasts, every other state is refused, TakingDamage included.
    if (IsCampfireControlled() && value != State_Campfire)
        return;
    Robot& robot = GetRobot();
    // A dead robot ends in TakingDamage whatever was asked for. The value is written directly, so
    // the base class call is skipped and neither the permissions nor the entry actions are
    // touched.
    if (robot.IsDead()) {
        *GetStateAddress() = State_TakingDamage;
        return;
    }
    // PreAttack may still turn but not jump. Spawned, Attack, PostAttack and TakingDamage get
    // neither permission.
    robot.SetAllowsGradualTurn(value == State_Patrol || value == State_ChaseTarget || value == State_PreAttack ||
                               value == State_Campfire);
    robot.SetJumpAllowed(value == State_Patrol || value == State_ChaseTarget || value == State_Campfire);
    // Logged before the entry actions, which may end the robot and so change the state again.
    if (value != GetState())
        LogStateChange(value, GetState());
    RobotBehavior::SetState(value);
}

// Both flags are written on each call, so passing false is what clears them.
void RobotBehaviorCharger::ApplyAttackFlags(const bool attacking, const bool passThrough)
{
    if (GroundRobot* const ground = GetGroundRobot()) {
        ground->SetAttacking(attacking);
        ground->SetPassThroughPlayers(passThrough);
    }
}

// Handles re-entry into the same state as well: timers and flags are set again, but the loop sound
// and the wind-up effect change only when the state really differs from the previous one.
void RobotBehaviorCharger::OnStateChanged()
{
    const std::int32_t state = GetState();
    const std::int32_t previous = GetPreviousState();
    const bool changed = state != previous;
    Robot& robot = GetRobot();
    GroundRobot* const ground = GetGroundRobot();
    const RobotSettings* const settings = GetRobotSettings();

    // The effect starts with the wind-up and plays on through the charge. It stops on entering
    // some other state from either of the two, so the step from PreAttack to Attack does not cut
    // it off.
    if (ground && state == State_PreAttack && changed)
        ground->PlayPrepareToAttackEffect();
    else if (ground && state != State_PreAttack && state != State_Attack &&
             (previous == State_PreAttack || previous == State_Attack))
        ground->StopPrepareToAttackEffect();
    // Cleared on leaving the charge so that the next one can play its wall effect again.
    if (previous == State_Attack && changed)
        m_uAttackFlags &= ~AttackFlag_HitWall;

    // States that do not raise these leave them false, and the call at the end then clears the
    // robot's flags.
    bool attacking = false;
    bool passThrough = false;
    switch (state) {
    case State_PreAttack:
        if (changed)
            robot.StopMovementLoopSound(false);
        m_fPreAttackTime = 0.0f;
        // With no wind-up time the robot is not marked as attacking until the charge itself.
        if (settings && settings->preAttackTime > 0.0f) {
            if (ground)
                ground->SetWindUpTime(settings->preAttackTime);
            attacking = true;
        }
        break;
    case State_Attack: {
        if (changed)
            robot.StopMovementLoopSound(false);
        // Origin for both the distance test in UpdateStateMachine and the speed curve in
        // ComputeMoveAcceleration.
        m_vAttackStart = robot.GetPosition();
        if (ground)
            ground->SetSlideVulnerable(false);
        attacking = true;
        // Lets the robot run through players during the charge; UpdateAttackHit takes it back as
        // soon as one is hit.
        passThrough = true;
        const float meanSpeed =
            settings ? (std::fabs(settings->attackStartSpeed) + std::fabs(settings->attackEndSpeed)) * 0.5f : 0.0f;
        // Time needed at the mean of the two speeds: 600 units at 400 rising to 800 gives a mean
        // of 600 and one second. Without a usable speed the duration is 0, and the charge ends on
        // the first tick that has any length. A mean above Epsilon also implies that settings is
        // not null, hence no separate test.
        m_fAttackDuration = meanSpeed > Epsilon ? settings->attackDistance / meanSpeed : 0.0f;
        m_fAttackTime = 0.0f;
        if (ground)
            ground->SetAttackTime(m_fAttackDuration);
        break;
    }
    case State_PostAttack:
        if (changed)
            robot.StopMovementLoopSound(false);
        m_fAttackDuration = 0.0f;
        m_fAttackTime = 0.0f;
        m_fPostAttackTime = 0.0f;
        if (ground)
            ground->SetSlideVulnerable(true);
        // Recovery still counts as attacking, but players are no longer passed through.
        attacking = true;
        break;
    case State_ChaseTarget:
    case State_Patrol:
        if (changed)
            robot.StartMovementLoopSound();
        if (ground)
            ground->SetAggro(state == State_ChaseTarget);
        // The chance is used as a switch: any positive value draws a new timing on each entry.
        // Both draws advance the shared sequence, so peers stay aligned only if they enter Patrol
        // and ChaseTarget the same number of times.
        if (settings && settings->horde.jumpChance > 0.0f)
            RerollHop();
        break;
    default:
        break;
    }
    ApplyAttackFlags(attacking, passThrough);
}

// Draws the interval first and the height second, then arms the timer. With timer limits of 2 and
// 4, a draw of 0.25 gives a hop every 2.5 seconds. Swapping or dropping a draw would shift each
// later value in the sequence.
void RobotBehaviorCharger::RerollHop()
{
    const RobotSettings* const settings = GetRobotSettings();
    if (!settings)
        return;
    const HordeRobotSettings& horde = settings->horde;
    const float r = m_random.UniformRandomFloat32();
    const float r2 = m_random.UniformRandomFloat32();
    m_fHopInterval = Lerp(horde.jumpTimerMin, horde.jumpTimerMax, r);
    m_fHopHeight = Lerp(horde.jumpHeightMin, horde.jumpHeightMax, r2);
    m_fHopTimer = m_fHopInterval;
    std::fprintf(stderr, "Robots: robot %u hop timing drawn at random index %u: interval %.3f, height %.1f\n",
                 static_cast<unsigned>(GetRobot().GetNetworkId()), m_random.GetIndex(),
                 static_cast<double>(m_fHopInterval), static_cast<double>(m_fHopHeight));
}

// Counts down only when called, which is while the robot patrols or chases on the ground; in the
// air the timer stands still. The negated comparisons also reject NaN, and a timer at or below
// zero means that hopping is not armed.
void RobotBehaviorCharger::DriveHop(const float dt)
{
    if (!(m_fHopTimer > 0.0f) || !(m_fHopHeight > Epsilon))
        return;
    m_fHopTimer -= dt;
    if (m_fHopTimer > 0.0f)
        return;
    // Restarts from the full interval and drops the overshoot: 0.01 left with a step of 0.016 hops
    // now, and the next hop is due after the whole interval. Interval and height repeat until
    // RerollHop draws again.
    m_fHopTimer = m_fHopInterval;
    ++m_uHopCount;
    if (GroundRobot* const ground = GetGroundRobot())
        ground->RequestQuickJump(m_fHopHeight, 0.0f);
    std::fprintf(stderr, "Robots: robot %u hop %u at random index %u, height %.1f\n",
                 static_cast<unsigned>(GetRobot().GetNetworkId()), m_uHopCount, m_random.GetIndex(),
                 static_cast<double>(m_fHopHeight));
}

// Facing and movement.

void RobotBehaviorCharger::SetInitialFacing(const bool facingRight)
{
    // Sets the fallback too, so a bad value received before any good one returns to this facing.
    m_iFacingDirection = facingRight ? 1 : 0;
    m_iLastGoodFacingDirection = m_iFacingDirection;
}

float RobotBehaviorCharger::GetMoveSpeed() const
{
    // The speed drawn at registration replaces the base's while chasing, scaled by the robot's
    // time scale.
    if (GetState() == State_ChaseTarget)
        return GetRobot().GetTimeScale() * m_fAggroSpeed;
    return RobotBehavior::GetMoveSpeed();
}

void RobotBehaviorCharger::UpdateFacing(const float dt)
{
    Robot& robot = GetRobot();
    const RobotSettings* const settings = GetRobotSettings();
    const float step = GetTurnAroundStep(settings, dt);
    if (IsCampfireControlled() || IsCombatPaused()) {
        const std::uint32_t flags = GetFlags();
        // Only when movement is controlled and animation is not does the robot turn here, toward
        // the x of its campfire target. Otherwise its facing is left alone, and in both cases the
        // replicated direction keeps its value.
        if ((flags & CampfireMovementControl) != 0 && (flags & CampfireAnimationControl) == 0)
            robot.FaceTowards(Vector3D(robot.GetCampfireTargetPosition().x - robot.GetPosition().x, 0.0f, 0.0f), step);
        return;
    }
    if (robot.IsBeingThrown()) {
        Vector3D direction = robot.GetVelocity();
        direction.z = 0.0f;
        // A throw straight up or down has no horizontal part to normalize, so the current facing
        // stands in for it.
        if (!direction.Normalize(NormalizeEpsilon))
            direction = Vector3D(m_iFacingDirection == 1 ? 1.0f : -1.0f, 0.0f, 0.0f);
        // The angle is measured from -Y. Flight along +X gives a dot product of 0 and a quarter
        // turn; along -X the sign is flipped to minus a quarter turn. The clamp is needed because
        // rounding can push the dot product just past 1, where acos returns NaN.
        float angle = std::acos(std::clamp(direction.Dot(Vector3D(0.0f, -1.0f, 0.0f)), -1.0f, 1.0f));
        if (direction.x < 0.0f)
            angle = -angle;
        robot.SetFacingAngle(angle);
        return;
    }
    if (IsHost()) {
        // In the air the host keeps the last direction. On the ground a chase looks at the side
        // the target is on, with an offset of exactly 0 counting as left, and other states copy
        // the robot's own facing so that a turn made elsewhere gets replicated.
        if (robot.IsOnGround()) {
            if (GetState() == State_ChaseTarget)
                m_iFacingDirection = robot.GetAggroTargetOffset().x > 0.0f ? 1 : 0;
            else
                m_iFacingDirection = robot.GetFacing() == 1 ? 1 : 0;
        }
    } else if (m_iFacingDirection != 0 && m_iFacingDirection != 1) {
        m_iFacingDirection = m_iLastGoodFacingDirection;
    }
    // By now the value is 0 or 1 on host and client alike, so it can serve as the fallback.
    m_iLastGoodFacingDirection = m_iFacingDirection;
    robot.SetFacingDirection(m_iFacingDirection, step);
}

// The result is an acceleration, not a velocity. Gravity is added even when the movement part
// returns early, so a ground robot in Spawned still falls to the floor that this state waits for.
void RobotBehaviorCharger::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    ComputeMoveAcceleration(acceleration, dt);
    if (const GroundRobot* const ground = GetGroundRobot())
        acceleration += ground->GetGravity();
}

// Adds to the acceleration passed in and does not reset it. Spawned robots and robots without
// settings get no movement term.
void RobotBehaviorCharger::ComputeMoveAcceleration(Vector3D& acceleration, const float dt)
{
    const std::int32_t state = GetState();
    const RobotSettings* const settings = GetRobotSettings();
    if (state == State_Spawned || !settings)
        return;
    Robot& robot = GetRobot();
    // Every term that reaches a velocity within the step divides by it: a step of no time adds none of them.
    const bool timed = std::isfinite(dt) && dt > Epsilon;
    const float inverseDt = timed ? 1.0f / dt : 0.0f;
    const Vector3D velocity = robot.GetVelocity();
    const std::uint32_t flags = GetFlags();
    const bool movementControl = (flags & CampfireMovementControl) != 0;
    const bool animationControl = (flags & CampfireAnimationControl) != 0;
    if ((IsCampfireControlled() && !movementControl) || IsCombatPaused()) {
        // Dividing by the step makes a change of velocity complete within it: 300 at a step of
        // 0.02 yields -15000, which takes away exactly 300. The same pattern of wanted minus
        // current speed recurs below.
        acceleration.x += -velocity.x * inverseDt;
        return;
    }
    const float sign = GetFacingSign();
    // Standing still counts as forward for either facing, so a robot at rest takes the
    // accelerating branch.
    const bool forward = (velocity.x >= 0.0f && sign > 0.0f) || (velocity.x <= 0.0f && sign < 0.0f);
    const float maxSpeed = GetMoveSpeed();
    const float speed = velocity.Length();
    // Airborne robots are brought to full horizontal speed in one step, without the acceleration
    // distances. TakingDamage is exempt, so a robot knocked into the air is not forced back to
    // walking speed.
    if (!robot.IsOnGround() && state != State_TakingDamage) {
        acceleration.x += (sign * maxSpeed - velocity.x) * inverseDt;
        return;
    }
    const bool walking = state == State_Patrol || state == State_ChaseTarget;
    float distance = 0.0f;
    if (state == State_PreAttack) {
        distance = settings->preAttackStopDistance;
    } else if (walking) {
        const bool chasing = state == State_ChaseTarget;
        // The acceleration distance applies only when moving forward below the top speed. Moving
        // too fast, or backwards, uses the deceleration distance.
        if (maxSpeed > speed && forward)
            distance = chasing ? settings->aggroAccelerationDistance : settings->calmAccelerationDistance;
        else
            distance = chasing ? settings->aggroDecelerationDistance : settings->calmDecelerationDistance;
    }
    if (movementControl && !animationControl) {
        const Object* const owner = robot.GetOwner();
        const float objectX = owner ? owner->GetPosition().x : robot.GetPosition().x;
        // The remaining offset is used as the wanted speed, so the robot slows down as it closes
        // in. With the target at 500, the object at 440 and a velocity of 20, the wanted speed is
        // 60 and the step adds 40.
        acceleration.x += (robot.GetCampfireTargetPosition().x - objectX - velocity.x) * inverseDt;
        return;
    }

    float forwardAcceleration = 0.0f;
    if (state == State_Attack) {
        const float travelled = (robot.GetPosition() - m_vAttackStart).Length();
        // Capped at 1 so that overshooting the distance holds the end speed. A distance near zero
        // goes straight to the end speed and avoids the division. Halfway through a charge from
        // 400 to 800 the target is 600.
        const float t = settings->attackDistance > Epsilon ? std::min(travelled / settings->attackDistance, 1.0f) : 1.0f;
        const float target =
            ((1.0f - t) * settings->attackStartSpeed + t * settings->attackEndSpeed) * robot.GetTimeScale();
        forwardAcceleration = (target - speed) * inverseDt;
    } else if (std::fabs(distance) > 0.001f) {
        // Constant acceleration that builds up or sheds maxSpeed over the given distance, v²/(2d):
        // 300 over 150 units gives 300. A distance near zero leaves the acceleration at 0 instead
        // of dividing by it.
        forwardAcceleration = maxSpeed * maxSpeed / (2.0f * distance);
    }

    if (state == State_PreAttack) {
        if (speed - forwardAcceleration * dt < 0.0f)
            forwardAcceleration = 0.0f;
        // The value is relative to the facing. Running forward, the brake must be negative;
        // sliding backwards, a positive value already opposes the motion.
        if (forward)
            forwardAcceleration = -forwardAcceleration;
    } else if (walking) {
        // The last step is shortened to land on the top speed. At 298 of 300 with an acceleration
        // of 300 and a step of 0.02 the speed would reach 304, so the acceleration drops to 100.
        // The branch below limits braking from above in the same way, and a robot moving backwards
        // keeps the full push toward its facing.
        if (forward && speed <= maxSpeed) {
            if (speed + forwardAcceleration * dt > maxSpeed)
                forwardAcceleration = (maxSpeed - speed) * inverseDt;
        } else if (forward) {
            forwardAcceleration = -forwardAcceleration;
            if (speed + forwardAcceleration * dt < maxSpeed)
                forwardAcceleration = (maxSpeed - speed) * inverseDt;
        }
        DriveHop(dt);
    } else if (state == State_TakingDamage) {
        forwardAcceleration = 0.0f;
    }
    // Converts from facing-relative to world X. The override below must come after this line
    // because it is already in world X.
    forwardAcceleration *= sign;

    const RobotDamageBehavior* const damage = robot.GetDamageBehavior();
    const std::int32_t damageState = damage ? damage->GetDamageState() : RobotDamageBehavior::NotInDamageState;
    // Recovery, stun and decay discard everything computed so far and stop the robot's x motion
    // within the step.
    if (state == State_PostAttack || damageState == RobotDamageBehavior::Stunned ||
        damageState == RobotDamageBehavior::StunRecovery || damageState == RobotDamageBehavior::CorpseDecay)
        forwardAcceleration = -velocity.x * inverseDt;

    const Vector3D& normal = robot.GetGroundNormal();
    // The floor normal turned a quarter in the XZ plane, so that the push follows a slope. On flat
    // ground (0, 0, 1) becomes (1, 0, 0).
    const Vector3D tangent(normal.z, normal.y, -normal.x);
    acceleration += tangent * forwardAcceleration;
    // Cancels the part of the velocity that points into or away from the floor, which keeps the
    // robot on the surface.
    acceleration -= normal * (velocity.Dot(normal) * inverseDt);
}

// The charge's probe.

std::uint32_t RobotBehaviorCharger::ComputeProbeRays(const Vector3D& position, const Vector3D& velocity,
                                                     const bool facingRight, const float angle1Degrees,
                                                     const float angle2Degrees, const float hitLength,
                                                     ProbeRay (&rays)[ProbeRayCount])
{
    // The ray reaches from behind the robot, where it was a step ago, to the reach ahead of it, whichever way
    // it faces and runs.
    const float back = std::fabs(velocity.x) + 0.1f;
    // With a velocity of 600 and a hit length of 100 the ray starts 600.1 behind the robot, is
    // 700.1 long and ends 100 ahead of it.
    const float length = back + hitLength;
    // Also catches a NaN or infinite velocity. The array is then left unwritten, so callers must
    // go by the returned count.
    if (!(length > 0.0f) || !std::isfinite(length))
        return 0;
    const float sign = facingRight ? 1.0f : -1.0f;
    const float spread = std::max(angle1Degrees, angle2Degrees) - std::min(angle1Degrees, angle2Degrees);
    // Only the difference between the two angles matters, not their order or where they lie; the
    // fan is centred on the facing. Angles of -45 and 45 give a step of 10 degrees and outer rays
    // at 40 up and down. Equal angles still give 2 degrees and a fan of 8 each way.
    const float step = std::max(spread / 9.0f, 2.0f);
    Vector3D origin = position;
    origin.x -= sign * back;
    for (std::uint32_t index = 0; index < ProbeRayCount; ++index) {
        const float angle = DegreesToRadians(step * ProbeFactors[index]);
        rays[index].origin = origin;
        // The fan lies in the XZ plane, with positive angles pointing up. Only x is mirrored for a
        // robot facing left, so the casting order is the same on both sides.
        rays[index].direction = Vector3D(sign * std::cos(angle), 0.0f, std::sin(angle));
        rays[index].length = length;
    }
    return ProbeRayCount;
}

// Casts the rays in turn, straight ahead first, then from the outermost pair inwards. A ray that
// finds something other than a player does not end the search, and the return after a hit limits
// one probe to one victim.
void RobotBehaviorCharger::UpdateAttackHit(const float dt)
{
    (void)dt;
    if (!IsHost() || GetState() != State_Attack || IsCampfireControlled() || IsCombatPaused())
        return;
    const RobotSettings* const settings = GetRobotSettings();
    PhysXScene* const scene = GetPhysicsScene();
    if (!settings || !scene)
        return;
    Robot& robot = GetRobot();
    const bool facingRight = robot.GetFacing() == 1;
    ProbeRay rays[ProbeRayCount];
    const std::uint32_t count =
        ComputeProbeRays(robot.GetPosition(), robot.GetVelocity(), facingRight, settings->attackAngle1,
                         settings->attackAngle2, settings->attackHitLength, rays);
    for (std::uint32_t index = 0; index < count; ++index) {
        String name;
        Vector3D hit;
        const ObjectHandle found =
            scene->Raycast(rays[index].origin, rays[index].direction, rays[index].length, name, &hit, nullptr,
                           GetAttackProbeMask());
        Object* const object = found.GetPtr();
        auto* const player = object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
        if (!player)
            continue;
        Vector3D knockback = settings->attackVictimKnockBack;
        // The settings describe the knockback for a charge to the right, so x is mirrored for the
        // other side.
        if (!facingRight)
            knockback.x = -knockback.x;
        DamageInfo damage;
        damage.Source = &robot;
        damage.SourceObject = robot.GetOwner();
        damage.Amount = robot.GetMeleeDamage();
        damage.ApplyKnockback = true;
        damage.Knockback = player->AdjustKnockback(knockback, settings->attackVictimKnockBackInAirModifier);
        damage.Type = DamageType_Melee;
        damage.HitPosition = hit;
        // The damage direction is the adjusted knockback at unit length, not the direction of the
        // ray that hit.
        damage.Direction = damage.Knockback;
        damage.Direction.Normalize(NormalizeEpsilon);
        player->TakeDamage(damage);
        ++m_uAttackHits;
        std::fprintf(stderr, "Robots: robot %u charges into player %d\n", static_cast<unsigned>(robot.GetNetworkId()),
                     player->GetPlayerID());
        if (GroundRobot* const ground = GetGroundRobot()) {
            ground->PlayAttackHitSound();
            ground->SetPassThroughPlayers(false);
        }
        return;
    }
}

// Contacts, ledges, damage states.

void RobotBehaviorCharger::OnContact(Object* const other, const char* const otherActorName,
                                     const char* const ownActorName, const std::uint32_t events,
                                     const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction)
{
    (void)otherActorName;
    (void)ownActorName;
    (void)events;
    (void)contactPoint;
    (void)friction;
    if (!other)
        return;
    Robot& robot = GetRobot();
    // Projectiles never count as walls. Being shot by a player gives an idle robot its target, on
    // the host only, and does not replace a target it already has.
    if (const auto* const projectile = dynamic_cast<const Projectile*>(other->GetGameComponent())) {
        auto* const shooter = dynamic_cast<PlayerCharacter*>(projectile->GetShooter());
        if (IsHost() && shooter && !HasPlayerTarget())
            robot.SetAggroTarget(shooter->GetOwner());
        return;
    }
    const RobotSettings* const settings = GetRobotSettings();
    if (!settings || !normal.IsFinite())
        return;
    // A slope of angle a has a normal with |x| = sin(a), so this is the steepest floor still
    // treated as a ramp. For 45 degrees the limit is about 0.707, and a larger x means a wall.
    const float wall = std::sin(DegreesToRadians(std::fabs(settings->maxRampUpDegrees)));
    const bool facingRight = robot.GetFacing() == 1;
    // Only a surface that faces against the robot blocks it: facing right, the normal must point
    // to -X. Walls behind it are ignored.
    const bool isWall = (!facingRight && normal.x > wall) || (facingRight && normal.x < -wall);
    if (!isWall)
        return;
    GroundRobot* const ground = GetGroundRobot();
    if (IsCampfireControlled()) {
        const std::uint32_t flags = GetFlags();
        if (ground && (flags & CampfireMovementControl) != 0 && (flags & CampfireAnimationControl) == 0 &&
            robot.IsOnGround())
            ground->RequestJump(settings->jumpVelocity, 0.0f);
        return;
    }
    // Bumping into its own target must not make the robot jump, turn or play the wall effect.
    const PlayerCharacter* const target = robot.GetAggroTargetPlayer();
    if (target && target->GetOwner() == other)
        return;
    const std::int32_t state = GetState();
    // Contacts can repeat while the robot presses on the wall. The bit limits sound and effect to
    // once per charge, until OnStateChanged clears it.
    if (state == State_Attack && (m_uAttackFlags & AttackFlag_HitWall) == 0) {
        m_uAttackFlags |= AttackFlag_HitWall;
        if (ground) {
            ground->PlayAttackHitSound();
            ground->PlayHitWallEffect();
        }
    }
    if (!ground || !robot.IsOnGround())
        return;
    // The same wall is an obstacle to jump for a chasing robot and a reason to turn back for a
    // patrolling one. Other states do neither.
    if (state == State_ChaseTarget)
        ground->RequestJump(settings->jumpVelocity, 0.0f);
    else if (state == State_Patrol)
        ground->FlipFacing();
}

void RobotBehaviorCharger::OnPathBlocked()
{
    const RobotSettings* const settings = GetRobotSettings();
    GroundRobot* const ground = GetGroundRobot();
    if (!settings || !ground || IsCampfireControlled() || IsCombatPaused() || !ground->IsOnGround())
        return;
    // A chasing robot is not turned back here, so a ledge does not stop it from following its
    // target.
    if (settings->turnAroundAtLedge && GetState() == State_Patrol)
        ground->FlipFacing();
}

void RobotBehaviorCharger::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    SetState(State_TakingDamage);
}

void RobotBehaviorCharger::OnEnterDamageState()
{
    SetState(State_TakingDamage);
}

void RobotBehaviorCharger::OnExitDamageState()
{
    // Done before the death check so that the stun flag is cleared for a dead robot as well.
    if (GroundRobot* const ground = GetGroundRobot())
        ground->SetRecoveringFromStun(false);
    // A dead robot stays in TakingDamage and does not resume patrol or chase.
    if (GetRobot().IsDead())
        return;
    SetState(HasPlayerTarget() ? State_ChaseTarget : State_Patrol);
}

void RobotBehaviorCharger::OnOwnedHazardDamaged(const ObjectHandle hazard, const DamageInfo& damage)
{
    Robot& robot = GetRobot();
    const Object* const shield = robot.GetShield();
    if (!IsHost() || !shield || shield->GetHandle() != hazard)
        return;
    const auto* const player = dynamic_cast<const PlayerCharacter*>(damage.Source);
    // Damage without a player behind it, or dealt by the player on this machine, is shown here
    // directly and needs no network call. It is also not subject to the limit of one per tick.
    if (!player || player->IsLocalPlayer()) {
        robot.AddHazardTookDamageNumber();
        return;
    }
    if (m_bDamageNumberSent)
        return;
    // Set before the lookups below, so a tick in which no call can be made still uses up its one
    // number.
    m_bDamageNumberSent = true;
    NetworkManager* const network = NetworkManager::GetInstance();
    const OnlineComponent* const online = OnlineOf(robot);
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(Robot::RobotNetworkObject) : nullptr;
    const Net::NetworkGuid machine = player->GetOwnerMachineGUID();
    // Sent only to the machine of the player who dealt the damage, which needs a network object to
    // address and a machine id that has been assigned.
    if (network && target && machine != Net::UnassignedNetworkGuid)
        network->CallRPC(GetRPCName(RPCNames::Robot_AddHazardTookDamageNumber), target, machine);
}

} // namespace Kestrum
