/*
 * Drives a robot through three state machines that run side by side: movement, attack and block.
 * Their states share one word, which the host writes and the other peers take over; when it
 * changes, each peer runs the work for leaving and entering states. On the host each tick updates
 * the three in turn, and when an action ends a new one is chosen: shoot, chase or, with no target,
 * patrol. Movement follows a shared waypoint, which chase, patrol, the grab and the search for a
 * firing position set. State setters can run handlers at once, so members a handler reads must be
 * set first.
 */
#include "game/ai/RobotBehaviorGorilla.h"

#include "core/math/AABB.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "engine/Engine.h"
#include "engine/sound/SoundManager.h"
#include "game/ai/RobotPhysicsScene.h"
#include "game/ai/RobotSounds.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotTurnStep.h"
#include "game/services/GameServices.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/DependencyComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"
#include "world/scene/SceneManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

// Stands for almost nothing in tests of times, distances and angles alike.
constexpr float GorillaEpsilon = 1.1920929e-7f;
constexpr float NormalizeThreshold = 1.4210855e-14f;
constexpr float HalfPi = 1.5707964f;
constexpr float TwoPi = 6.2831855f;
// Sent in place of a replication id to tell the clients that the target is gone.
constexpr std::uint16_t NoTarget = 0xFFFF;
// The rays of the line of sight and the firing-position search meet the level's static geometry only.
constexpr std::uint32_t SightCollisionMask = 2u;
// With this step and the limit below, the search makes at most 19 sight tests on a side, from 100
// to 1900.
constexpr float FiringProbeStep = 100.0f;
constexpr float FiringRoomLimit = 2000.0f;
constexpr float WaypointReachedDistance = 5.0f;

// Indexed by the state's number, as are the two tables below, so the order has to follow the state
// constants.
const char* const MovementStateNames[RobotBehaviorGorilla::MovementStateCount] = {"Spawned", "Idle", "Chase",
                                                                                  "Patrol", "Stunned"};
const char* const AttackStateNames[RobotBehaviorGorilla::AttackStateCount] = {
    "AttackNone",      "AttackRangedAim",  "AttackRangedFire",    "AttackRangedCooldown", "AttackMeleeGrab",
    "AttackMeleeThrow", "AttackMeleeSwipe", "AttackMeleeCooldown", "AttackAngeredAnim"};
const char* const BlockStateNames[RobotBehaviorGorilla::BlockStateCount] = {"BlockNone", "BlockShield",
                                                                            "BlockCooldown"};

// Gives 0 for 0 and for NaN, so a knockback multiplied by it vanishes when there is no direction.
float Sign(const float value)
{
    return value > 0.0f ? 1.0f : (value < 0.0f ? -1.0f : 0.0f);
}

// A vector too short to have a direction becomes zero instead of being divided by almost nothing.
Vector3D NormalizedOrZero(const Vector3D& vector)
{
    Vector3D copy = vector;
    if (!copy.Normalize(NormalizeThreshold))
        return Vector3D();
    return copy;
}

Player* PlayerOf(const Object* object)
{
    return object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
}

// Casts without a check, unlike PlayerOf, so it relies on this slot holding an AnimationComponent.
AnimationComponent* AnimationOf(const Object* object)
{
    return object ? static_cast<AnimationComponent*>(object->GetAnimationComponent()) : nullptr;
}

} // namespace

// m_pGroundRobot is null when the robot is of another kind, so its uses test it first. The
// animation ids stay invalid until InitializeAnimationControlParameters looks them up.
RobotBehaviorGorilla::RobotBehaviorGorilla(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Gorilla), m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
{
    for (std::uint16_t& id : m_auAnimationIds)
        id = Character::InvalidAnimationId;
    robot.SetAllowsGradualTurn(false);
    robot.SetJumpAllowed(true);
}

RobotBehaviorGorilla::~RobotBehaviorGorilla() = default;

// A robot without settings shares one default set, so callers get a usable reference in either
// case.
const GorillaRobotSettings& RobotBehaviorGorilla::GetGorillaSettings() const
{
    static const GorillaRobotSettings defaults;
    const RobotSettings* const settings = GetRobot().GetSettings();
    return settings ? settings->gorilla : defaults;
}

const char* RobotBehaviorGorilla::GetMovementStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(MovementStateNames, state, "Unknown Movement State");
}

const char* RobotBehaviorGorilla::GetAttackStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(AttackStateNames, state, "Unknown Attack State");
}

const char* RobotBehaviorGorilla::GetBlockStateName(const std::int32_t state)
{
    return RobotStateChecks::NameOf(BlockStateNames, state, "Unknown Block State");
}

String RobotBehaviorGorilla::GetDebugStateText(const std::int32_t word)
{
    String text;
    text.Printf("Movement State: %s\nAttack State: %s\nBlock State: %s", GetMovementStateName(GetMovementState(word)),
                GetAttackStateName(GetAttackState(word)), GetBlockStateName(GetBlockState(word)));
    return text;
}

String RobotBehaviorGorilla::GetDebugStateText() const
{
    return GetDebugStateText(GetState());
}

// State word.

void RobotBehaviorGorilla::SetMovementState(const std::int32_t state)
{
    // Movement takes bits 0 to 2, attack bits 3 to 6 and block bits 7 and 8. By the name tables,
    // Chase (2), AttackRangedFire (2) and BlockShield (1) make 2 + 16 + 128 = 146.
    SetState(RobotStateChecks::WithField(GetState(), 0, 0x7, state));
}

void RobotBehaviorGorilla::SetAttackState(const std::int32_t state)
{
    SetState(RobotStateChecks::WithField(GetState(), 3, 0xF, state));
}

void RobotBehaviorGorilla::SetBlockState(const std::int32_t state)
{
    SetState(RobotStateChecks::WithField(GetState(), 7, 0x3, state));
}

// On other peers this does nothing. The change handlers run there as well, and their calls to the
// setters must not alter a word that belongs to the host.
void RobotBehaviorGorilla::SetState(const std::int32_t value)
{
    if (IsHost())
        RobotBehavior::SetState(value);
}

// The host is the source of the word and has nothing to take over.
void RobotBehaviorGorilla::SyncReplicatedState()
{
    if (!IsHost())
        RobotBehavior::SyncReplicatedState();
}

// Splits the word, stores the parts as the current states and then runs the three handlers,
// movement first. The handlers are called even for a part that did not change and return by
// themselves when old and new are equal.
void RobotBehaviorGorilla::OnStateChanged()
{
    const std::int32_t word = GetState();
    // A field outside its table (only another machine's word can hold one) keeps the value applied last.
    std::int32_t movement = GetMovementState(word);
    std::int32_t attack = GetAttackState(word);
    std::int32_t block = GetBlockState(word);
    // The fields have room for more than the tables: movement can hold 0 to 7, attack 0 to 15 and
    // block 0 to 3.
    if (movement >= MovementStateCount)
        movement = m_iMovementState;
    if (attack >= AttackStateCount)
        attack = m_iAttackState;
    if (block >= BlockStateCount)
        block = m_iBlockState;
    const std::int32_t oldMovement = m_iMovementState;
    const std::int32_t oldAttack = m_iAttackState;
    const std::int32_t oldBlock = m_iBlockState;
    // The handlers may change further fields; those changes see these as the old values.
    m_iMovementState = movement;
    m_iAttackState = attack;
    m_iBlockState = block;
    if (movement != oldMovement || attack != oldAttack || block != oldBlock)
        std::fprintf(stderr, "Robots: gorilla %u: %s, %s, %s\n", static_cast<unsigned>(GetRobot().GetNetworkId()),
                     GetMovementStateName(movement), GetAttackStateName(attack), GetBlockStateName(block));
    OnMovementStateChanged(movement, oldMovement);
    OnAttackStateChanged(attack, oldAttack);
    OnBlockStateChanged(block, oldBlock);
}

// Set-up and replication.

void RobotBehaviorGorilla::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Without an online component nothing is registered.
    if (!online)
        return;
    // HandleEvent compares against the first three of these names, so a name must be changed in
    // both places.
    static const HString aimAngle("AimAngle");
    static const HString aggroed("Aggroed");
    static const HString waypoint("Waypoint");
    static const HString overrideWaypoint("OverrideAggroWaypoint");
    online->RegisterVariableKind1(&m_fAimAngle, &robot, aimAngle, false);
    online->RegisterVariableKind0WithInterval(&m_bAggroed, &robot, aggroed, false);
    online->RegisterVariableKind6WithPeriod(&m_vWaypoint, -1.0f, &robot, waypoint, false);
    online->RegisterVariableKind0(&m_bOverrideAggroWaypoint, -1.0f, &robot, overrideWaypoint, false);
}

// Acts on values that arrive from the host. An aim angle or waypoint that is not finite is
// replaced by the last good one, so that NaN does not reach aiming or movement.
void RobotBehaviorGorilla::HandleEvent(const HString name)
{
    static const HString aggroed("Aggroed");
    static const HString aimAngle("AimAngle");
    static const HString waypoint("Waypoint");
    if (name == aggroed) {
        if (m_pGroundRobot)
            m_pGroundRobot->SetAggro(m_bAggroed);
    } else if (name == aimAngle) {
        if (std::isfinite(m_fAimAngle))
            m_fLastGoodAimAngle = m_fAimAngle;
        else
            m_fAimAngle = m_fLastGoodAimAngle;
    } else if (name == waypoint) {
        if (m_vWaypoint.IsFinite())
            m_vLastGoodWaypoint = m_vWaypoint;
        else
            m_vWaypoint = m_vLastGoodWaypoint;
    }
}

void RobotBehaviorGorilla::InitializeAnimationControlParameters()
{
    Robot& robot = GetRobot();
    const GorillaRobotSettings& settings = GetGorillaSettings();
    static const char* const parameters[] = {"IsAiming",      "IsFiring",           "IsMeleeDistance",
                                             "IsThrowing",    "IsSwipeDistance",    "IsSwipeTargetBehind",
                                             "IsBlocking",    "IsAngered"};
    // The names fill slots 0 to 7, so their order has to match the Anim_ constants used as indices
    // elsewhere.
    for (std::uint32_t index = 0; index < 8; ++index)
        m_auAnimationIds[index] = robot.GetControlParameterId(String(parameters[index]));
    m_auAnimationIds[Anim_HitRequest] = robot.GetAnimationRequestId(settings.animTransitionHit);
    m_auAnimationIds[Anim_HitNode] = robot.GetAnimationNodeId(settings.animStateMachineHit);
    m_auAnimationIds[Anim_ReleasedPlayer] = robot.GetControlParameterId(String("ReleasedPlayer"));
    m_auAnimationIds[Anim_OnFireRequest] = robot.GetAnimationRequestId(settings.onFireMorphemeReqestName);
    m_auAnimationIds[Anim_OnFireNode] = robot.GetAnimationNodeId(settings.onFireMorphemeParentStateName);

    if (const AnimationComponent* const animation = AnimationOf(robot.GetOwner())) {
        std::int32_t bone = -1;
        // A bone that is not found is stored as -1. GetAimOrigin then falls back to the weapon,
        // and GetHandPosition reports failure, which rules out grabs and swipe damage.
        m_iAimBasisBone = animation->FindBoneIndex(settings.aimAngleBasisBoneName, bone) ? bone : -1;
        bone = -1;
        m_iMeleeBone = animation->FindBoneIndex(settings.meleePlayerBone, bone) ? bone : -1;
    }

    if (const SoundManager* const manager = SoundManager::GetInstance()) {
        // Listed in the order of the Sound_ constants, since the loop below stores them by
        // position.
        const SoundEventRef* const sounds[SoundCount] = {
            &settings.meleeSwipeSound,   &settings.meleeGrabSound,    &settings.meleeGrabStartSound,
            &settings.meleeThrowSound,   &settings.alertedSoundEvent, &settings.angeredSoundEvent,
            &settings.chaseSoundEvent,   &settings.shieldHitSoundEvent, &settings.aimSoundEvent};
        for (std::uint32_t sound = 0; sound < SoundCount; ++sound) {
            if (sounds[sound]->IsValid())
                manager->PrepareSoundEvent(*sounds[sound], m_aSounds[sound]);
        }
    }
    // Side 1 means the current leg runs to the right. PickPatrolWaypoint flips the side before it
    // walks, so a robot facing right starts with 0 and makes its first leg to the right.
    m_iPatrolSide = robot.IsFacingRight() ? 0 : 1;
    const RobotSettings* const robotSettings = robot.GetSettings();
    // Only the first pattern is used. Without one the list of points stays empty and the ranged
    // attack fires for fireDuration instead.
    if (robotSettings && !robotSettings->firingPatterns.IsEmpty())
        m_firingSettings = robotSettings->firingPatterns[0];
}

// The update.

void RobotBehaviorGorilla::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    if (IsHost()) {
        // A dead target is dropped before the updates below, so they do not chase or shoot at it.
        const Player* const target = GetTargetPlayer();
        if (target && target->IsDead()) {
            DropTarget();
            ChooseNextAction();
        }
        // Set by TakeSlideKnock in the middle of an attack update; the new decision waits until
        // here, at the start of the next tick.
        if (m_bSlideKnocked) {
            ChooseNextAction();
            m_bSlideKnocked = false;
        }
        // Movement comes first because it may start a grab, which the attack update then carries
        // on within the same tick.
        UpdateMovementState(dt);
        UpdateAttackState(dt);
        UpdateBlockState(dt);
    } else {
        // The word is taken over only when it differs from the one seen at the last tick.
        if (GetState() != m_iLastTickState)
            SyncReplicatedState();
        m_iLastTickState = GetState();
    }
    // Aim and sound positions are brought up to date on the host and the clients alike, after the
    // states have settled.
    UpdateAimParameter();
    UpdateSoundPositions();
}

// Adds to the acceleration passed in. Turning goes first because ComputeMoveAcceleration brakes
// while the robot is between its two side-on angles.
void RobotBehaviorGorilla::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    UpdateTurning(dt);
    acceleration += ComputeMoveAcceleration(dt);
    if (m_pGroundRobot)
        acceleration += m_pGroundRobot->GetGravity();
}

// Null if there is no target or the target's game component is not a Player.
Player* RobotBehaviorGorilla::GetTargetPlayer() const
{
    const ObjectHandle target = GetRobot().GetAggroTarget();
    return PlayerOf(target.IsValid() ? target.GetPtr() : nullptr);
}

// Targeting.

bool RobotBehaviorGorilla::WantsAggroTarget() const
{
    // The query doubles as the moment to refresh the target, hence the cast; clients wait to be
    // told by the host.
    if (IsHost())
        const_cast<RobotBehaviorGorilla*>(this)->UpdateTarget();
    return true;
}

// Keeps a target until it dies, is no longer a player or leaves the deaggro radius. With no target
// it takes the nearest living player inside the aggro ellipse, comparing squared distances to save
// the roots. Finding nobody passes null on, which amounts to a drop.
void RobotBehaviorGorilla::UpdateTarget()
{
    const Robot& robot = GetRobot();
    const Vector3D position = robot.GetPosition();
    if (robot.GetAggroTarget().IsValid()) {
        const Player* const target = GetTargetPlayer();
        const float deaggro = robot.GetDeaggroRadius();
        if (!target || target->IsDead() || (target->GetPosition() - position).LengthSquared() > deaggro * deaggro)
            DropTarget();
        // After a drop no replacement is sought in the same call; the next one does that.
        return;
    }
    Player* chosen = nullptr;
    float nearest = 3.4028235e38f;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if (!*player || (*player)->IsDead() || !(*player)->GetOwner())
            continue;
        const Vector3D at = (*player)->GetPosition();
        if (!IsInAggroEllipse(at))
            continue;
        const float distance = (at - position).LengthSquared();
        if (distance < nearest) {
            nearest = distance;
            chosen = *player;
        }
    }
    ReceiveAggroTarget(chosen ? chosen->GetOwner() : nullptr);
}

// Tests an ellipse in the XZ plane whose centre is shifted ahead of the robot; the settings give
// full axis lengths. With lengths 800 and 400, an offset of 100 and the robot at 0 facing right,
// the point (400, 0) gives (-300 / 400) squared = 0.56 and is inside. During a scripted sequence
// the whole level counts as inside.
bool RobotBehaviorGorilla::IsInAggroEllipse(const Vector3D& point) const
{
    const GameStateService* const state = GameServices::State();
    if (state && state->IsScriptedSequenceActive())
        return true;
    const GorillaRobotSettings& settings = GetGorillaSettings();
    const Robot& robot = GetRobot();
    Vector3D centre = robot.GetPosition();
    centre.x += robot.IsFacingRight() ? settings.aggroEllipseCenterXOffset : -settings.aggroEllipseCenterXOffset;
    const float halfX = settings.aggroEllipseXAxisLen / 2.0f;
    const float halfZ = settings.aggroEllipseZAxisLen / 2.0f;
    // An axis of zero or less would mean dividing by zero below, so such an ellipse contains
    // nothing.
    if (halfX <= 0.0f || halfZ <= 0.0f)
        return false;
    const float dx = (centre.x - point.x) / halfX;
    const float dz = (centre.z - point.z) / halfZ;
    return std::pow(dx, 2.0f) + std::pow(dz, 2.0f) <= 1.0f;
}

// Takes a new target, or drops the old one when given null. The change timer restarts even for the
// same target, which puts off the next switch in OnDamaged.
void RobotBehaviorGorilla::ReceiveAggroTarget(Object* const target)
{
    if (!target) {
        DropTarget();
        return;
    }
    Robot& robot = GetRobot();
    m_fTargetChangeTimer = 0.0f;
    // Has to be read before the target is stored, or it would be false in every case. It keeps the
    // host from sending the same target again.
    const bool changed = robot.GetAggroTarget() != target->GetHandle();
    robot.SetAggroTarget(target);
    m_bAggroed = true;
    if (m_pGroundRobot)
        m_pGroundRobot->SetAggro(true);
    if (IsHost() && changed) {
        const auto* const online = static_cast<const OnlineComponent*>(target->GetOnlineComponent());
        SendAggroTarget(online ? online->GetReplicationId() : NoTarget);
    }
}

// Clears the target and, on the host, ends the attack. A dead player in the hand is let go here
// without speed; a living one is let go by the handler when the attack state leaves grab or throw.
void RobotBehaviorGorilla::DropTarget()
{
    Robot& robot = GetRobot();
    if (m_bHoldingPlayer) {
        Object* const held = m_hHeldPlayer.IsValid() ? m_hHeldPlayer.GetPtr() : nullptr;
        Player* const player = PlayerOf(held);
        if (!player) {
            m_bHoldingPlayer = false;
            m_hHeldPlayer = ObjectHandle();
        } else if (player->IsDead()) {
            m_bHoldingPlayer = false;
            m_hHeldPlayer = ObjectHandle();
            if (IsHost())
                player->DetachFromRobot(held->GetPosition(), Vector3D());
        }
    }
    // Read before the fields are cleared, as the message at the end depends on it.
    const bool hadTarget = robot.GetAggroTarget().IsValid() || m_bAggroed;
    robot.SetAggroTarget(nullptr);
    if (m_pGroundRobot)
        m_pGroundRobot->SetAggro(false);
    m_bAggroed = false;
    if (IsHost()) {
        SetAttackState(Attack_None);
        // Lets Idle and Patrol decide again once a target is found; DecideAttack takes the
        // permission back.
        m_bMayDecide = true;
        // The clients hear of the drop once, not at every update that finds nobody.
        if (hadTarget)
            SendAggroTarget(NoTarget);
    }
}

// Sends only from the server, and only if the robot has its network object. It goes out for a
// changed target or a drop, not at each update.
void RobotBehaviorGorilla::SendAggroTarget(const std::uint16_t id) const
{
    const Object* const owner = GetRobot().GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const target = online ? online->GetNetworkObject(Robot::RobotNetworkSubObject) : nullptr;
    NetworkManager* const network = NetworkManager::GetInstance();
    if (network && target && network->IsServer())
        network->CallRPC(GetRPCName(RPCNames::Robot_ClientBehaviorReceiveAggroTarget), target, id,
                         Net::UnassignedNetworkGuid);
}

// Decisions.

void RobotBehaviorGorilla::ChooseNextAction()
{
    // Ends a walk to a firing position. This precedes DecideAttack, which would otherwise leave
    // the old waypoint in place.
    m_bOverrideAggroWaypoint = false;
    if (GetTargetPlayer()) {
        DecideAttack();
        return;
    }
    // The waypoint is chosen before the state is set, so the patrol starts with a valid goal.
    PickPatrolWaypoint();
    SetMovementState(Movement_Patrol);
    SetAttackState(Attack_None);
    SetBlockState(Block_None);
}

// Weighs shooting against chasing by chance: p is the probability of shooting and r the draw. At a
// distance beyond mediumRangeBoundaryXDistance with longRangeShootProb 0.8, a draw of 0.35 leads
// to aiming and 0.9 to a chase. A target outside the ellipse at a similar height leaves p at 0 and
// is chased.
void RobotBehaviorGorilla::DecideAttack()
{
    const Player* const target = GetTargetPlayer();
    if (!target)
        return;
    const GorillaRobotSettings& settings = GetGorillaSettings();
    const Vector3D position = GetRobot().GetPosition();
    const Vector3D targetPosition = target->GetPosition();
    const float dx = std::fabs(position.x - targetPosition.x);
    const float r = GlobalRandom::UniformRandomFloat32();
    float p = 0.0f;
    // A target far above or below is out of reach for a chase along the ground, so p becomes 1.
    if (std::fabs(position.z - targetPosition.z) > settings.aggroZDistToAlwaysShoot)
        p = 1.0f;
    else if (IsInAggroEllipse(targetPosition))
        p = dx > settings.mediumRangeBoundaryXDistance  ? settings.longRangeShootProb
            : dx > settings.shortRangeBoundaryXDistance ? settings.mediumRangeShootProb
                                                        : settings.shortRangeShootProb;
    if (p > r) {
        SetMovementState(Movement_Idle);
        SetAttackState(Attack_RangedAim);
    } else {
        m_fChaseTimer = settings.meleeChaseDuration;
        SetMovementState(Movement_Chase);
        SetAttackState(Attack_None);
        if (!m_bOverrideAggroWaypoint)
            m_vWaypoint = targetPosition;
    }
    // Blocks another decision from Idle or Patrol until the target is dropped.
    m_bMayDecide = false;
}

// Turns the patrol round and sets the next goal from where the robot stands, not from a fixed
// centre. With a range of 300, side 0 and x 1000 the goal is 1300; from there the next one is
// 1000.
void RobotBehaviorGorilla::PickPatrolWaypoint()
{
    const float range = GetGorillaSettings().patrolXRange;
    m_vWaypoint = GetRobot().GetPosition();
    if (m_iPatrolSide == 1) {
        m_iPatrolSide = 0;
        m_vWaypoint.x -= range;
    } else {
        m_iPatrolSide = 1;
        m_vWaypoint.x += range;
    }
}

// Compares x only, so a difference in height does not keep the robot from arriving.
void RobotBehaviorGorilla::CheckReachedWaypoint()
{
    if (std::fabs(GetRobot().GetPosition().x - m_vWaypoint.x) < WaypointReachedDistance)
        ChooseNextAction();
}

// The cases read m_iMovementState after the checks above them, so a stun set here takes effect in
// the same update.
void RobotBehaviorGorilla::UpdateMovementState(const float dt)
{
    Robot& robot = GetRobot();
    // Campfire control holds the robot in Idle and skips targets and decisions altogether.
    if (IsCampfireControlled()) {
        SetMovementState(Movement_Idle);
        return;
    }
    if (robot.IsStunned())
        SetMovementState(Movement_Stunned);
    switch (m_iMovementState) {
    case Movement_Spawned:
        if (robot.IsOnGround())
            ChooseNextAction();
        break;
    case Movement_Patrol:
        CheckReachedWaypoint();
        // A patrolling robot looks for targets just as an idle one does.
        [[fallthrough]];
    case Movement_Idle:
        UpdateTarget();
        if (GetTargetPlayer() && m_bMayDecide)
            DecideAttack();
        break;
    case Movement_Chase: {
        CheckReachedWaypoint();
        // Reaching the waypoint may have chosen another action; the chase checks below must not
        // act on top of it.
        if (m_iMovementState != Movement_Chase)
            break;
        const Player* const target = GetTargetPlayer();
        bool passed = false;
        const Vector3D position = robot.GetPosition();
        if (target) {
            const float a = target->GetPosition().x - position.x;
            const float b = m_vWaypoint.x - position.x;
            // A negative product means that target and waypoint lie on opposite sides, so the
            // robot has run past the player. At x 100 with the target at 80 and the waypoint at
            // 150 it is -20 * 50 = -1000.
            passed = a * b < -GorillaEpsilon;
        }
        m_fChaseTimer -= dt;
        // The chase ends when the target was passed or the time is up. Otherwise a grab starts
        // once the player is in range and the last melee cooldown has run out.
        if (passed || m_fChaseTimer <= 0.0f)
            ChooseNextAction();
        else if (m_fMeleeCooldownTimer <= 0.0f && target && IsInGrabRange(target->GetPosition()))
            StartGrab(target->GetOwner());
        break;
    }
    case Movement_Stunned:
        if (robot.IsStunned())
            break;
        // Reached once the stun is over. The target is checked again, as the old one may have died
        // or gone in the meantime.
        UpdateTarget();
        if (GetTargetPlayer() && m_bMayDecide)
            DecideAttack();
        else
            ChooseNextAction();
        break;
    default:
        break;
    }
}

// Movement.

Vector3D RobotBehaviorGorilla::ComputeMoveAcceleration(const float dt) const
{
    // A step of (almost) no time has no (x - v) / dt to take.
    if (!(dt > GorillaEpsilon))
        return Vector3D();
    const Robot& robot = GetRobot();
    const Vector3D velocity = robot.GetVelocity();
    const bool campfireStop = IsCampfireControlled() && (GetFlags() & CampfireMovementControl) == 0;
    // Cancels the sideways speed within one step: 300 at a dt of 0.02 gives -15000, and 300 -
    // 15000 * 0.02 = 0. It stands before the ground test, so it also holds in the air.
    if (campfireStop || IsCombatPaused() || robot.IsDead())
        return Vector3D(-velocity.x / dt, 0.0f, 0.0f);
    // In the air nothing steers the robot; it keeps the speed it jumped with.
    if (!robot.IsOnGround())
        return Vector3D();
    // A grab counts as moving until the player is held, because the lunge uses the chase code
    // although the movement state is Idle.
    const bool moving = m_iMovementState == Movement_Chase || m_iMovementState == Movement_Patrol ||
                        (m_iAttackState == Attack_MeleeGrab && !m_bHoldingPlayer);
    if (IsTurning() || !moving) {
        const Vector3D normal = robot.GetGroundNormal();
        // The ground normal turned by a quarter in the XZ plane: (0, 0, 1) gives (1, 0, 0), so the
        // braking follows the slope.
        const Vector3D along(normal.z, normal.y, -normal.x);
        return along * (-velocity.x / dt);
    }
    return ChaseAcceleration(dt);
}

// Asks for the speed that would reach the waypoint in exactly one step and caps it. With 1000 to
// go, dt 0.02 and a top speed of 400, 50000 is cut to 400; from a speed of 100 that takes an
// acceleration of 15000. With 4 to go it asks for 200, which ends on the goal without
// overshooting.
Vector3D RobotBehaviorGorilla::ChaseAcceleration(const float dt) const
{
    if (!(dt > GorillaEpsilon))
        return Vector3D();
    const Robot& robot = GetRobot();
    const Vector3D velocity = robot.GetVelocity();
    if (IsTurning())
        return velocity * (-1.0f / dt);
    const GorillaRobotSettings& settings = GetGorillaSettings();
    const RobotSettings* const robotSettings = robot.GetSettings();
    const Object* const owner = robot.GetOwner();
    const float x = owner ? owner->GetPosition().x : robot.GetPosition().x;
    float desired = (m_vWaypoint.x - x) / dt;
    // The lunge of a grab has its own top speed. Without robot settings the chase speed is 0 and
    // the robot stands still.
    const float top = (m_iAttackState == Attack_MeleeGrab ? settings.meleeGrabMaxSpeed
                                                           : (robotSettings ? robotSettings->maxAggroSpeed : 0.0f)) *
                      robot.GetTimeScale();
    if (std::fabs(desired) > top)
        desired = std::fabs(desired) > NormalizeThreshold ? Sign(desired) * top : 0.0f;
    // Applied after the cap, so a robot with its shield up or cooling down is slower even at top
    // speed.
    if (m_iBlockState != Block_None)
        desired *= settings.blockSpeedRatio;
    return Vector3D((desired - velocity.x) / dt, 0.0f, 0.0f);
}

// Turns a thrown robot along its flight, and otherwise towards the waypoint or the target.
void RobotBehaviorGorilla::UpdateTurning(const float dt)
{
    Robot& robot = GetRobot();
    if (robot.IsBeingThrown()) {
        Vector3D direction(robot.GetVelocity().x, robot.GetVelocity().y, 0.0f);
        if (!direction.Normalize(NormalizeThreshold))
            direction = robot.IsFacingRight() ? Vector3D(1.0f, 0.0f, 0.0f) : Vector3D(-1.0f, 0.0f, 0.0f);
        // Facing angles are measured from the negative y axis: flying to +x gives half pi and,
        // with the sign change below, flying to -x gives minus half pi.
        float angle = std::acos(std::clamp(direction.Dot(Vector3D(0.0f, -1.0f, 0.0f)), -1.0f, 1.0f));
        if (direction.x < 0.0f)
            angle = -angle;
        robot.SetFacingAngle(angle);
        return;
    }
    if (!AllowsTurning())
        return;
    // A turn already under way keeps to its side; only a robot standing side-on picks a new
    // direction.
    Vector3D direction = GetFacingVector();
    if (!IsTurning()) {
        // While the robot walks to a firing position it faces its waypoint, even if the target is
        // on the other side.
        if (!GetTargetPlayer() || m_bOverrideAggroWaypoint)
            direction = m_vWaypoint - robot.GetPosition();
        else if (IsCampfireControlled())
            return;
        else
            direction = robot.GetAggroTargetOffset();
    }
    if (robot.IsOnGround())
        robot.FaceTowards(direction, GetTurnAroundStep(robot.GetSettings(), dt));
}

// These attacks are bound to the direction they began in; turning in the middle would swing the
// shot or the held player round.
bool RobotBehaviorGorilla::AllowsTurning() const
{
    return m_iAttackState != Attack_RangedFire && m_iAttackState != Attack_MeleeGrab &&
           m_iAttackState != Attack_MeleeThrow && m_iAttackState != Attack_AngeredAnim;
}

// Side-on is plus or minus half pi, and another angle means a turn is in progress. The negated
// comparison makes a NaN angle count as turning.
bool RobotBehaviorGorilla::IsTurning() const
{
    return !(std::fabs(std::fabs(GetRobot().GetFacingAngle()) - HalfPi) < GorillaEpsilon);
}

Vector3D RobotBehaviorGorilla::GetFacingVector() const
{
    return GetRobot().IsFacingRight() ? Vector3D(1.0f, 0.0f, 0.0f) : Vector3D(-1.0f, 0.0f, 0.0f);
}

// Contacts.

bool RobotBehaviorGorilla::IsIgnoredContact(const Object* const other) const
{
    const Robot& robot = GetRobot();
    // The robot's own shield and the objects in its dependency list touch it as a matter of course
    // and must not make it jump or turn.
    if (other == robot.GetShield())
        return true;
    const Object* const owner = robot.GetOwner();
    const auto* const dependencies =
        owner ? static_cast<const DependencyComponent*>(owner->FindComponentOfType18()) : nullptr;
    if (!dependencies)
        return false;
    for (std::uint32_t index = 0; index < dependencies->GetDependencyCount(); ++index) {
        if (dependencies->GetDependency(index) == other)
            return true;
    }
    return false;
}

// Reacts to obstacles on the host only: a patrolling robot turns round, one in another state tries
// to jump over. Contacts with players, projectiles, other robots and corpses are ignored.
void RobotBehaviorGorilla::OnContact(Object* const other, const char*, const char*, std::uint32_t,
                                     const Vector3D& normal, const Vector3D&, const Vector3D&)
{
    if (!IsHost() || !other)
        return;
    const ObjectType type = other->GetObjectType();
    if (type == ObjectType_Player || type == ObjectType_Projectile || type == ObjectType_Robot ||
        type == ObjectType_RobotCorpse || IsIgnoredContact(other))
        return;
    Robot& robot = GetRobot();
    const Vector3D ground = robot.GetGroundNormal();
    const float tolerance = GetGorillaSettings().maxDiffFromFloorNormalToJump;
    // A normal close to the ground's own in all three components means the contact is the floor,
    // not an obstacle.
    if (std::fabs(normal.x - ground.x) <= tolerance && std::fabs(normal.y - ground.y) <= tolerance &&
        std::fabs(normal.z - ground.z) <= tolerance)
        return;
    if (!robot.IsOnGround())
        return;
    if (m_iMovementState == Movement_Patrol) {
        const Vector3D leg = m_iPatrolSide == 1 ? Vector3D(1.0f, 0.0f, 0.0f) : Vector3D(-1.0f, 0.0f, 0.0f);
        // Counts only obstacles ahead: walking right, the leg (1, 0, 0) against a wall normal (-1,
        // 0, 0) gives -1. A contact from behind gives a positive value and is ignored.
        if (normal.Dot(leg) < 0.0f)
            ChooseNextAction();
        return;
    }
    if (m_pGroundRobot && robot.GetSettings())
        m_pGroundRobot->RequestJump(robot.GetSettings()->jumpVelocity, 0.0f);
}

void RobotBehaviorGorilla::OnPathBlocked()
{
    const Robot& robot = GetRobot();
    const RobotSettings* const settings = robot.GetSettings();
    if (IsCampfireControlled() || IsCombatPaused() || !robot.IsOnGround() || !settings || !settings->turnAroundAtLedge)
        return;
    // Flips the side and sets the new goal at once, without going through a decision. Other
    // movement states do not react to a blocked path.
    if (m_iMovementState == Movement_Patrol)
        PickPatrolWaypoint();
}

// Shield.

void RobotBehaviorGorilla::PlayHitReaction()
{
    // UpdateBlockState raises the shield while this timer runs, so a further hit prolongs the
    // block.
    m_fBlockTimer = GetGorillaSettings().blockTookDamageDuration;
    GetRobot().SendAnimationRequest(m_auAnimationIds[Anim_HitNode], m_auAnimationIds[Anim_HitRequest]);
}

// Goes round from none to shield to cooldown and back. The shield goes up after a hit unless the
// robot is grabbing or throwing, and comes down when the timer ends or the shield object is gone.
void RobotBehaviorGorilla::UpdateBlockState(const float dt)
{
    const Robot& robot = GetRobot();
    if (robot.IsDead())
        return;
    if (m_fBlockTimer > 0.0f)
        m_fBlockTimer -= dt;
    const bool shield = robot.GetShield() != nullptr;
    switch (m_iBlockState) {
    case Block_None:
        if (m_fBlockTimer > 0.0f && m_iAttackState != Attack_MeleeGrab && m_iAttackState != Attack_MeleeThrow && shield) {
            SetBlockState(Block_Shield);
            // Blocking breaks off the attack in progress; when the cooldown is over a new action
            // is chosen.
            SetAttackState(Attack_None);
        }
        break;
    case Block_Shield:
        if (m_fBlockTimer <= 0.0f || !shield)
            SetBlockState(Block_Cooldown);
        break;
    case Block_Cooldown:
        // Counts upwards, unlike the other timers; OnBlockStateChanged sets it to 0 when the
        // cooldown begins.
        m_fBlockCooldownTime += dt;
        if (GetGorillaSettings().blockCooldownDuration < m_fBlockCooldownTime)
            SetBlockState(Block_None);
        break;
    default:
        break;
    }
}

// The shield covers only what lies beyond the front edge of the collision box. At x 500 with a
// half width of 40 and facing right, a hit at 545 is absorbed and one at 530 goes through.
bool RobotBehaviorGorilla::AbsorbsDamage(const DamageInfo& damage) const
{
    const Robot& robot = GetRobot();
    if (m_iBlockState != Block_Shield || !robot.GetShield())
        return false;
    const float x = robot.GetPosition().x;
    const float half = robot.GetCollisionExtents().x;
    return robot.IsFacingRight() ? damage.HitPosition.x > x + half : damage.HitPosition.x < x - half;
}

void RobotBehaviorGorilla::OnOwnedHazardDamaged(const ObjectHandle hazard, const DamageInfo& damage)
{
    const Object* const shield = GetRobot().GetShield();
    // Sound and effect belong to the shield alone, while the hit reaction below also follows
    // damage to other hazards the robot owns.
    if (shield && hazard.IsValid() && hazard.GetPtr() == shield) {
        const GorillaRobotSettings& settings = GetGorillaSettings();
        StartSoundAt(Sound_ShieldHit, damage.HitPosition);
        StartEffectAt(settings.shieldHitEffect, damage.HitPosition,
                      Quaternion::CreateFromDirections(damage.Direction, Vector3D(0.0f, 0.0f, -1.0f)));
    }
    PlayHitReaction();
}

void RobotBehaviorGorilla::OnDamaged(const DamageInfo& damage)
{
    RobotBehavior::OnDamaged(damage);
    PlayHitReaction();
    // A shot can draw the robot to another player, but not while it grabs or throws, and not
    // before minTargetChangeTime has passed. Without that delay, two players shooting in turn
    // would make it switch back and forth.
    if (!IsHost() || m_iAttackState == Attack_MeleeGrab || m_iAttackState == Attack_MeleeThrow ||
        m_fTargetChangeTimer < GetGorillaSettings().minTargetChangeTime)
        return;
    Player* const source = dynamic_cast<Player*>(damage.Source);
    if (source && source->GetOwner() && source != GetTargetPlayer() && !source->IsDead()) {
        ReceiveAggroTarget(source->GetOwner());
        ChooseNextAction();
    }
}

void RobotBehaviorGorilla::OnWeaponFired(Weapon& weapon)
{
    (void)weapon;
    if (GetGorillaSettings().playOnFireAnimation)
        GetRobot().SendAnimationRequest(m_auAnimationIds[Anim_OnFireNode], m_auAnimationIds[Anim_OnFireRequest]);
}

void RobotBehaviorGorilla::OnThrowEnded()
{
    // Called for its side effect: on the host it renews the target on which the facing below
    // depends.
    WantsAggroTarget();
    Robot& robot = GetRobot();
    Vector3D direction;
    if (!GetTargetPlayer() || m_bOverrideAggroWaypoint)
        direction = m_vWaypoint - robot.GetPosition();
    else if (IsCampfireControlled())
        return;
    else
        direction = robot.GetAggroTargetOffset();
    robot.FaceTowards(direction, 0.0f);
}

void RobotBehaviorGorilla::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // Clears the held player first, so the handlers run by the state changes below find nothing
    // left to release.
    ReleaseHeldPlayer();
    SetMovementState(Movement_Idle);
    SetAttackState(Attack_None);
    SetBlockState(Block_None);
    // Comes last because the state changes can start sounds themselves, such as Sound_Alerted on
    // leaving Patrol.
    StopAllEffects();
}

// Can be called more than once: the first call clears flag and handle, and later ones return at
// the top. Both are cleared even if the player can no longer be found.
void RobotBehaviorGorilla::ReleaseHeldPlayer()
{
    if (!m_bHoldingPlayer && !m_hHeldPlayer.IsValid())
        return;
    Object* const held = m_hHeldPlayer.IsValid() ? m_hHeldPlayer.GetPtr() : nullptr;
    m_bHoldingPlayer = false;
    m_hHeldPlayer = ObjectHandle();
    Player* const player = PlayerOf(held);
    const Object* const owner = GetRobot().GetOwner();
    if (!player || !owner)
        return;
    Vector3D position = held->GetPosition();
    // Puts the player at the robot's own x, and no lower than the robot, instead of where the hand
    // happens to be.
    position.x = owner->GetPosition().x;
    position.z = std::max(owner->GetPosition().z, position.z);
    player->DetachFromRobot(position, Vector3D());
}

void RobotBehaviorGorilla::ReleaseHeldObject(Object* const object)
{
    if (!object || !m_hHeldPlayer.IsValid() || object->GetHandle() != m_hHeldPlayer)
        return;
    // The handle is cleared before DropTarget, whose state change would otherwise release the
    // player through ReleaseHeldPlayer.
    m_hHeldPlayer = ObjectHandle();
    m_bHoldingPlayer = false;
    DropTarget();
}

// State changes, on every peer.

void RobotBehaviorGorilla::OnMovementStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    const GorillaRobotSettings& settings = GetGorillaSettings();
    if (state == Movement_Chase) {
        StartSound(Sound_Chase);
        StartEffectOnRobot(settings.chaseParticleEffect);
        if (IsHost()) {
            const Player* const target = GetTargetPlayer();
            // A waypoint set by FindFiringPosition must survive the start of the chase, so the
            // target's position is taken only without the override.
            if (!m_bOverrideAggroWaypoint && target)
                m_vWaypoint = target->GetPosition();
            m_fChaseTimer = settings.meleeChaseDuration;
        }
    }
    if (old == Movement_Chase) {
        StopSound(Sound_Chase);
        StopEffect(settings.chaseParticleEffect);
    } else if (old == Movement_Patrol) {
        // Played on leaving Patrol whatever state comes next.
        StartSound(Sound_Alerted);
    } else if (old == Movement_Spawned) {
        StartEffectOnRobot(settings.exhaustParticleEffect);
    }
}

// Keeps the blocking animation and the two block timers in step with the state on each peer.
void RobotBehaviorGorilla::OnBlockStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    if (state == Block_None) {
        if (old == Block_Cooldown) {
            // Hits taken during the cooldown have set this timer again; without the reset the
            // shield would go straight back up.
            m_fBlockTimer = 0.0f;
            // A robot that died with its shield cooling down decides nothing more.
            if (IsHost() && !GetRobot().IsDead())
                ChooseNextAction();
        }
        SetControlBool(Anim_IsBlocking, false);
    } else if (state == Block_Shield && old == Block_None) {
        SetControlBool(Anim_IsBlocking, true);
    } else if (state == Block_Cooldown && old == Block_Shield) {
        SetControlBool(Anim_IsBlocking, false);
        m_fBlockCooldownTime = 0.0f;
        m_fBlockTimer = 0.0f;
    }
}

// Runs in two halves: the first undoes what the old state switched on, the second sets up the new
// one. A state set from inside the second half runs both halves again for that change, so those
// branches break right after it.
void RobotBehaviorGorilla::OnAttackStateChanged(const std::int32_t state, const std::int32_t old)
{
    if (state == old)
        return;
    const GorillaRobotSettings& settings = GetGorillaSettings();
    const bool host = IsHost();
    SetControlBool(Anim_ReleasedPlayer, false);
    switch (old) {
    case Attack_RangedAim:
        SetControlBool(Anim_IsAiming, false);
        StopSound(Sound_Aim);
        break;
    case Attack_RangedFire:
        SetControlBool(Anim_IsFiring, false);
        if (m_pGroundRobot) {
            m_pGroundRobot->SetAttacking(false);
            // The robot is open to a slide only while it fires: set on entering that state and
            // taken back here.
            m_pGroundRobot->SetSlideVulnerable(false);
        }
        m_bAimingWithoutLineOfSight = false;
        break;
    case Attack_MeleeGrab:
        SetControlBool(Anim_IsMeleeDistance, false);
        StopSound(Sound_Grab);
        StopEffect(settings.meleeGrabEffect);
        // Leaving the grab with empty hands means it failed, and the robot voices its anger.
        if (!m_bHoldingPlayer)
            StartSound(Sound_Angered);
        // A grab cut short (a stun, a lost target) lets the player go where he hangs: nothing else would.
        if (host && state != Attack_MeleeThrow)
            ReleaseHeldPlayer();
        break;
    case Attack_MeleeThrow:
        SetControlBool(Anim_IsThrowing, false);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(false);
        // Covers a throw that ends before its release point. After a normal release nobody is held
        // and the call does nothing.
        if (host)
            ReleaseHeldPlayer();
        break;
    case Attack_MeleeSwipe:
        SetControlBool(Anim_IsSwipeDistance, false);
        StopSound(Sound_Swipe);
        StopEffect(settings.meleeSwipeEffect);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(false);
        break;
    case Attack_MeleeCooldown:
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(false);
        SetControlBool(Anim_IsAngered, false);
        break;
    case Attack_AngeredAnim:
        SetControlBool(Anim_IsAngered, false);
        break;
    default:
        break;
    }

    switch (state) {
    case Attack_RangedAim: {
        const Player* const target = GetTargetPlayer();
        // The target can be lost between the decision and this point; without one there is nothing
        // to aim at.
        if (host && !target) {
            SetAttackState(Attack_None);
            SetMovementState(Movement_Idle);
            break;
        }
        const bool sight = host && target && HasLineOfSight(GetRobot().GetPosition(), target->GetPosition());
        // Without a clear view the robot first walks to a better place. Coming from Attack_None it
        // aims regardless; since the walk itself sets Attack_None, searches do not follow one
        // another without end.
        if (host && !sight && old != Attack_None) {
            FindFiringPosition();
            break;
        }
        m_fAimTimer = settings.aimDuration;
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(true);
        SetControlBool(Anim_IsAiming, true);
        StartSound(Sound_Aim);
        SetMovementState(Movement_Idle);
        m_bAimingWithoutLineOfSight = !sight;
        break;
    }
    case Attack_RangedFire: {
        Weapon* const weapon = GetRobot().GetCurrentWeaponComponent();
        // Each burst starts with full ammunition, so the pattern does not run dry halfway.
        if (host && weapon)
            weapon->SetAmmo(weapon->GetMaxAmmo());
        // Pattern points are timed from the start of the burst, so the clock has to begin at 0.
        m_fFireTime = 0.0f;
        SetMovementState(Movement_Idle);
        SetBlockState(Block_None);
        SetControlBool(Anim_IsFiring, true);
        if (m_pGroundRobot)
            m_pGroundRobot->SetSlideVulnerable(true);
        break;
    }
    case Attack_RangedCooldown:
        m_fRangedCooldownTimer = settings.fireCooldownDuration;
        // With no cooldown set, the timer code in UpdateAttackState would not fire, so the chase
        // starts right here.
        SetMovementState(m_fRangedCooldownTimer > GorillaEpsilon ? Movement_Idle : Movement_Chase);
        break;
    case Attack_MeleeGrab:
        StartSound(Sound_GrabStart);
        StartEffectAtRobot(settings.meleeGrabEffect);
        SetControlBool(Anim_IsMeleeDistance, true);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(true);
        m_fGrabTimer = settings.meleeGrabDuration;
        // The shield comes down for the grab, as UpdateBlockState does not raise it during one.
        SetBlockState(Block_None);
        break;
    case Attack_MeleeThrow:
        SetControlBool(Anim_IsThrowing, true);
        m_fThrowTimer = settings.meleeThrowDuration;
        break;
    case Attack_MeleeSwipe:
        SetControlBool(Anim_IsSwipeTargetBehind, m_bSwipeTargetBehind);
        SetControlBool(Anim_IsSwipeDistance, true);
        if (m_pGroundRobot)
            m_pGroundRobot->SetAttacking(true);
        break;
    case Attack_MeleeCooldown:
        // A missed grab has its own pause and an effect that may come later; a throw leads to the
        // ordinary cooldown.
        if (old == Attack_MeleeGrab) {
            m_fMeleeCooldownTimer = settings.meleeGrabFailedDuration;
            if (settings.grabFailedParticleEffectDelay > GorillaEpsilon) {
                m_fGrabFailedEffectDelay = settings.grabFailedParticleEffectDelay;
            } else {
                // A negative delay tells UpdateAttackState that no effect is pending, so it is not
                // played a second time.
                m_fGrabFailedEffectDelay = -1.0f;
                PlayGrabFailedEffect();
            }
        } else {
            m_fMeleeCooldownTimer = settings.meleeCooldownDuration;
        }
        break;
    case Attack_AngeredAnim:
        m_bAimingWithoutLineOfSight = false;
        m_fAngeredTimer = settings.angeredAnimDuration;
        SetControlBool(Anim_IsAngered, true);
        break;
    default:
        break;
    }
}

void RobotBehaviorGorilla::SetControlBool(const AnimationId id, const bool value)
{
    GetRobot().SetControlParameterBool(m_auAnimationIds[id], value);
}

// Attacks.

void RobotBehaviorGorilla::UpdateAttackState(const float dt)
{
    Robot& robot = GetRobot();
    if (robot.IsDead())
        return;
    const GorillaRobotSettings& settings = GetGorillaSettings();
    // A stun ends the attack; if a player is held, the change of state lets him go.
    if (robot.IsStunned())
        SetAttackState(Attack_None);
    // A player who comes close is swiped at whatever the robot is doing, unless it is already
    // swiping, grabbing or throwing.
    if (m_iAttackState != Attack_MeleeSwipe && m_iAttackState != Attack_MeleeGrab &&
        m_iAttackState != Attack_MeleeThrow) {
        if (Player* const player = FindPlayerInSwipeBox()) {
            const float offset = player->GetPosition().x - robot.GetPosition().x;
            // Behind means on the side the robot is not facing: facing right, a player at a
            // negative offset. It selects the swipe animation.
            StartSwipe(*player, robot.IsFacingRight() ? offset < 0.0f : offset > 0.0f);
            return;
        }
    }

    switch (m_iAttackState) {
    case Attack_RangedAim:
        if (IsTurning()) {
            // The aim time starts afresh while the robot turns, so the player has the full
            // duration after the turn is finished.
            m_fAimTimer = settings.aimDuration;
        } else {
            m_fAimTimer -= dt;
            if (m_fAimTimer <= 0.0f)
                SetAttackState(Attack_RangedFire);
        }
        break;
    case Attack_RangedFire: {
        if (IsTurning())
            SetAttackState(Attack_RangedAim);
        // Behind the shield the burst pauses, and its clock stands still with it.
        if (m_iBlockState != Block_None)
            break;
        if (const PhysXScene* const scene = GetPhysicsScene()) {
            const Object* const owner = robot.GetOwner();
            Vector<ObjectHandle, MemoryBudgets::Physics> handles;
            if (owner)
                scene->OverlapBox(AABB::CreateFromCenterAndHalfExtents(owner->GetPosition(), robot.GetCollisionExtents()),
                                  0xFFFFFFFFu, false, &handles, nullptr);
            for (const ObjectHandle& handle : handles) {
                Player* const player = PlayerOf(handle.IsValid() ? handle.GetPtr() : nullptr);
                if (player && player->IsSliding()) {
                    TakeSlideKnock(*player);
                    break;
                }
            }
        }
        // Shots are due between the previous and the new time, so a point is fired once even if a
        // long update jumps over it.
        const float previous = m_fFireTime;
        m_fFireTime += dt;
        bool done = false;
        if (!m_firingSettings.points.IsEmpty()) {
            FirePatternShots(m_fFireTime, previous);
            done = !AnyPatternPointAfter(m_fFireTime);
        } else if (m_fFireTime < settings.fireDuration) {
            FireAtAngle(m_fAimAngle, false);
        } else {
            done = true;
        }
        if (done) {
            // A burst fired without a view of the target ends in the angered animation instead of
            // the cooldown.
            if (m_bAimingWithoutLineOfSight) {
                SetMovementState(Movement_Idle);
                SetAttackState(Attack_AngeredAnim);
            } else {
                SetAttackState(Attack_RangedCooldown);
            }
        }
        break;
    }
    case Attack_MeleeGrab:
        // The difference is the time since the grab began: a duration of 1.0 with 0.6 left means
        // 0.4 has passed, so with an attach delay of 0.3 the hand may now catch. It is tried at
        // each update until it succeeds.
        if (settings.grabPlayerAttachDelay < settings.meleeGrabDuration - m_fGrabTimer)
            TryGrabPlayer();
        m_fGrabTimer -= dt;
        if (m_fGrabTimer <= 0.0f)
            SetAttackState(m_bHoldingPlayer ? Attack_MeleeThrow : Attack_MeleeCooldown);
        break;
    case Attack_MeleeThrow:
        m_fThrowTimer -= dt;
        // The player leaves the hand meleeThrowReleaseDuration after the start: a throw of 1.2
        // with a release of 0.5 lets go when the timer falls to 0.7. Clearing the flag keeps this
        // to one release.
        if (m_bHoldingPlayer && m_fThrowTimer <= settings.meleeThrowDuration - settings.meleeThrowReleaseDuration) {
            m_bHoldingPlayer = false;
            Object* const held = m_hHeldPlayer.IsValid() ? m_hHeldPlayer.GetPtr() : nullptr;
            Player* const player = PlayerOf(held);
            if (held && !player)
                break;
            m_hHeldPlayer = ObjectHandle();
            if (player) {
                Vector3D velocity = settings.meleeThrowReleaseVelocity;
                // The velocity in the settings is meant for facing right and is mirrored for
                // facing left.
                velocity.x *= robot.IsFacingRight() ? 1.0f : -1.0f;
                const Vector3D release = GetThrowReleasePosition();
                player->DetachFromRobot(release, velocity);
                std::fprintf(stderr, "Robots: gorilla %u throws player %u from (%.1f, %.1f) at (%.1f, %.1f)\n",
                             static_cast<unsigned>(robot.GetNetworkId()), player->GetSessionSlot(), release.x, release.z,
                             velocity.x, velocity.z);
                StartSound(Sound_Throw);
                StartEffectAtRobot(settings.meleeThrowEffect);
                SetControlBool(Anim_ReleasedPlayer, true);
            }
        }
        if (m_fThrowTimer <= 0.0f)
            SetAttackState(Attack_MeleeCooldown);
        break;
    case Attack_MeleeSwipe:
        // The swipe goes on as long as a player stays in the box, and damage is tried at each
        // update.
        if (FindPlayerInSwipeBox())
            ApplySwipeDamage();
        else
            ChooseNextAction();
        break;
    case Attack_AngeredAnim:
        m_fAngeredTimer -= dt;
        if (m_fAngeredTimer <= 0.0f)
            ChooseNextAction();
        break;
    default:
        break;
    }

    // This cooldown runs outside the switch, so it goes on while another attack state is active; a
    // chase waits for it before the next grab.
    if (m_fMeleeCooldownTimer > 0.0f) {
        m_fMeleeCooldownTimer -= dt;
        // A new action is chosen only if the robot is still resting from this attack and nothing
        // else has taken over.
        if (m_fMeleeCooldownTimer <= 0.0f && m_iMovementState == Movement_Idle && m_iAttackState == Attack_MeleeCooldown)
            ChooseNextAction();
        if (m_fGrabFailedEffectDelay > 0.0f) {
            m_fGrabFailedEffectDelay -= dt;
            if (m_fGrabFailedEffectDelay <= 0.0f)
                PlayGrabFailedEffect();
        }
    }
    if (m_fRangedCooldownTimer > 0.0f) {
        m_fRangedCooldownTimer -= dt;
        if (m_fRangedCooldownTimer <= 0.0f && m_iMovementState == Movement_Idle &&
            m_iAttackState == Attack_RangedCooldown)
            SetMovementState(Movement_Chase);
    }
    if (m_fTargetChangeTimer < settings.minTargetChangeTime)
        m_fTargetChangeTimer += dt;
}

// The host works out the angle, the others use the one they received, and each peer turns it into
// the parameter that poses the arm.
void RobotBehaviorGorilla::UpdateAimParameter()
{
    if (IsHost()) {
        // With a pattern that neither follows the player nor keeps the weapon fixed, the angle
        // comes from the pattern; in the other cases it points at the target.
        if (m_firingSettings.points.IsEmpty() || m_firingSettings.aimAtPlayer || m_firingSettings.fixedWeaponRotation) {
            const Player* const target = GetTargetPlayer();
            if (!target)
                return;
            const Vector3D offset = target->GetPosition() - GetAimOrigin();
            const float angle = std::atan2(offset.z, offset.x);
            // Tiny differences are not written, so the replicated angle stays as it is while
            // nobody moves.
            if (std::fabs(angle - m_fAimAngle) > GorillaEpsilon)
                m_fAimAngle = angle;
        } else {
            m_fAimAngle = GetPatternAngle(m_fFireTime);
        }
    }
    if (std::isfinite(m_fAimAngle))
        m_fLastGoodAimAngle = m_fAimAngle;
    else
        m_fAimAngle = m_fLastGoodAimAngle;
    float a = m_fAimAngle;
    // Mirrored angles can leave the range: Pi + 0.5 = 3.64 becomes -2.64. One turn is taken off or
    // added, which is enough for values less than a full turn outside.
    if (a > Pi)
        a -= TwoPi;
    if (a < -Pi)
        a += TwoPi;
    // Maps the angle to its elevation: straight down gives 0, level 0.5 and straight up 1, the
    // same to the left and to the right.
    float s = 0.5f;
    if (a >= -HalfPi && a <= HalfPi)
        s = (a + HalfPi) / Pi;
    else if (a >= HalfPi && a <= Pi)
        s = (Pi - a) / Pi + 0.5f;
    else if (a >= -Pi && a <= -HalfPi)
        s = (-a - HalfPi) / Pi;
    if (s > 0.5f) {
        // Above level, aiming over the back goes on past 1 instead of coming down again, and the
        // upper part is then squeezed by two thirds. Straight up becomes 0.83; up and back at 45
        // degrees goes from 0.75 to 1.25 and ends at 1.0.
        if (Vector3D(std::cos(a), 0.0f, std::sin(a)).Dot(GetFacingVector()) < 0.0f)
            s = 2.0f - s;
        s = (s - 0.5f) * 0.6666667f + 0.5f;
    }
    m_fAimParameter = s;
    if (m_pGroundRobot)
        m_pGroundRobot->SetAimAngle(s);
}

// Prefers the basis bone, then the weapon's fire position and lastly the robot itself, so there is
// an origin even without animation or weapon.
Vector3D RobotBehaviorGorilla::GetAimOrigin() const
{
    Vector3D hand;
    const Robot& robot = GetRobot();
    if (m_iAimBasisBone >= 0) {
        if (AnimationComponent* const animation = AnimationOf(robot.GetOwner()))
            return animation->GetBoneWorldPosition(m_iAimBasisBone);
    }
    if (const Weapon* const weapon = robot.GetCurrentWeaponComponent())
        return weapon->GetFirePosition();
    return robot.GetPosition();
}

PhysXScene* RobotBehaviorGorilla::GetPhysicsScene() const
{
    return FindRobotPhysicsScene(GetRobot());
}

// Sends one ray no longer than the distance to the goal, so geometry beyond it does not count.
// With no scene, or with both points in the same place, the view counts as clear.
bool RobotBehaviorGorilla::HasLineOfSight(const Vector3D& from, const Vector3D& to) const
{
    const PhysXScene* const scene = GetPhysicsScene();
    if (!scene)
        return true;
    const Vector3D offset = to - from;
    const float distance = offset.Length();
    if (!(distance > GorillaEpsilon))
        return true;
    String name;
    constexpr float NoHit = std::numeric_limits<float>::infinity();
    // Starts at infinity, which marks a ray that met nothing; a finite value means the view is
    // blocked.
    Vector3D hit(NoHit, NoHit, NoHit);
    scene->Raycast(from, offset * (1.0f / distance), distance, name, &hit, nullptr, SightCollisionMask);
    return !hit.IsFinite();
}

// Looks for a place on the robot's left or right from which the target can be seen, and walks
// there. The room is limited to maxXDistFromAggroToMoveToFire around the target: with the robot at
// 0, the target at 500 and a reach of 800 there are 300 to the left and 1300 to the right.
void RobotBehaviorGorilla::FindFiringPosition()
{
    const Player* const target = GetTargetPlayer();
    if (!target)
        return;
    const float reach = GetGorillaSettings().maxXDistFromAggroToMoveToFire;
    const Vector3D robotPosition = GetRobot().GetPosition();
    const Vector3D targetPosition = target->GetPosition();
    float left = std::clamp(robotPosition.x - (targetPosition.x - reach), 0.0f, FiringRoomLimit);
    float right = std::clamp(targetPosition.x + reach - robotPosition.x, 0.0f, FiringRoomLimit);
    // A wall on either side shortens that side's room to the distance of the hit.
    if (const PhysXScene* const scene = GetPhysicsScene()) {
        constexpr float NoHit = std::numeric_limits<float>::infinity();
        String name;
        if (left > GorillaEpsilon) {
            Vector3D hit(NoHit, NoHit, NoHit);
            scene->Raycast(robotPosition, Vector3D(-1.0f, 0.0f, 0.0f), left, name, &hit, nullptr, SightCollisionMask);
            if (hit.IsFinite())
                left = std::min(left, std::fabs(robotPosition.x - hit.x));
        }
        if (right > GorillaEpsilon) {
            Vector3D hit(NoHit, NoHit, NoHit);
            scene->Raycast(robotPosition, Vector3D(1.0f, 0.0f, 0.0f), right, name, &hit, nullptr, SightCollisionMask);
            if (hit.IsFinite())
                right = std::min(right, std::fabs(hit.x - robotPosition.x));
        }
    }
    // The fallback if no place has a clear view: the full room on one side, the larger side being
    // the likelier. With 300 and 1300 the robot goes right when the draw is above 0.23.
    float offset = left < GlobalRandom::UniformRandomFloat32() * right ? right : -left;
    // Moves outwards on both sides together, so the nearest clear place wins and left wins a tie.
    // A place has to lie within the room, short of a wall that was hit.
    for (float step = FiringProbeStep; step <= std::max(left, right); step += FiringProbeStep) {
        if (step < left &&
            HasLineOfSight(Vector3D(robotPosition.x - step, robotPosition.y, robotPosition.z), targetPosition)) {
            offset = -step;
            break;
        }
        if (step < right &&
            HasLineOfSight(Vector3D(robotPosition.x + step, robotPosition.y, robotPosition.z), targetPosition)) {
            offset = step;
            break;
        }
    }
    m_vWaypoint = robotPosition;
    m_vWaypoint.x += offset;
    // Set before the change to Chase, whose handler would otherwise replace the waypoint with the
    // target's position.
    m_bOverrideAggroWaypoint = true;
    SetMovementState(Movement_Chase);
    SetAttackState(Attack_None);
}

float RobotBehaviorGorilla::MirrorAngleForFacing(const float angle) const
{
    return GetRobot().IsFacingRight() ? angle : Pi - angle;
}

void RobotBehaviorGorilla::FireAtAngle(const float angle, const bool single)
{
    Weapon* const weapon = GetRobot().GetCurrentWeaponComponent();
    if (IsTurning() || !weapon)
        return;
    // The angle of the shot becomes the aim angle too, so the arm's pose agrees with it.
    m_fAimAngle = angle;
    weapon->SetAimAngle(angle);
    if (single)
        weapon->FireRound(m_fAimAngle);
    else
        weapon->Fire(2);
}

// Fires what the pattern holds for this update. Continuous fire finds the pair of points around
// the time and blends their angles: from 0 at time 0 to 0.6 at time 1, a time of 0.5 gives 0.3.
// Otherwise it fires one round for each point passed since the last update, which may be several.
void RobotBehaviorGorilla::FirePatternShots(const float time, const float previousTime)
{
    const auto& points = m_firingSettings.points;
    const std::uint32_t count = points.GetSize();
    const bool right = GetRobot().IsFacingRight();
    const auto mirror = [right](const float angle) { return right ? angle : Pi - angle; };
    if (m_firingSettings.continuousFire && count >= 2) {
        for (std::uint32_t index = 0; index + 1 < count; ++index) {
            const auto& a = points[index];
            const auto& b = points[index + 1];
            // Open at the start and closed at the end, so a time that falls on a point belongs to
            // one pair and does not fire twice.
            if (a.time < time && time <= b.time) {
                const float f = a.time < b.time ? (time - a.time) / (b.time - a.time) : 1.0f;
                FireAtAngle(mirror(a.angle + (b.angle - a.angle) * f), false);
            }
        }
        return;
    }
    for (std::uint32_t index = 0; index < count; ++index) {
        const auto& point = points[index];
        if (!(previousTime < point.time && point.time <= time))
            continue;
        if (m_firingSettings.fixedWeaponRotation || m_firingSettings.aimAtPlayer)
            FireAtAngle(mirror(point.angle), true);
        else
            FireAtAngle(m_fAimAngle, true);
    }
}

// Looks at the whole list and so does not depend on the points being in order of time.
bool RobotBehaviorGorilla::AnyPatternPointAfter(const float time) const
{
    for (const auto& point : m_firingSettings.points) {
        if (time < point.time)
            return true;
    }
    return false;
}

// Gives the angle for a moment of the pattern, mirrored to the robot's side. Single shots aim
// ahead at the next point: with points at 0.5 and 1.0, the time 0.7 already uses the second angle.
// This takes the points to be sorted by time.
float RobotBehaviorGorilla::GetPatternAngle(const float time) const
{
    const auto& points = m_firingSettings.points;
    const std::uint32_t count = points.GetSize();
    if (count == 0)
        return MirrorAngleForFacing(0.0f);
    if (m_firingSettings.continuousFire && count > 1) {
        for (std::uint32_t index = 0; index + 1 < count; ++index) {
            const auto& a = points[index];
            const auto& b = points[index + 1];
            if (a.time < time && time <= b.time) {
                const float f = a.time < b.time ? (time - a.time) / (b.time - a.time) : 1.0f;
                return MirrorAngleForFacing(a.angle + (b.angle - a.angle) * f);
            }
        }
    } else {
        for (const auto& point : points) {
            if (time < point.time)
                return MirrorAngleForFacing(point.angle);
        }
    }
    // Past the last point the last angle is held; if no pair matched before that, the first angle
    // is used.
    return MirrorAngleForFacing(time >= points[count - 1].time ? points[count - 1].angle : points[0].angle);
}

// Lets a sliding player damage and knock up the robot, but only while it is open to slides and not
// already being juggled.
void RobotBehaviorGorilla::TakeSlideKnock(Player& player)
{
    if (!m_pGroundRobot || m_pGroundRobot->IsInJugglePhysicsMode() || !m_pGroundRobot->IsSlideVulnerable())
        return;
    const PlayerSettings* const settings = player.GetSettings();
    const float slideDamage = settings ? settings->slideDashDamage : 0.0f;
    const Vector3D juggle = settings ? settings->slideDashRobotJuggleVelocity : Vector3D();
    DamageInfo damage;
    damage.Source = &player;
    damage.SourceObject = player.GetOwner();
    damage.Amount = player.GetDamageMultiplier(DamageType_Slide) * slideDamage;
    // The robot is thrown the way the player slides; a player with no sideways speed gives only
    // the upward part.
    damage.Knockback = Vector3D(juggle.x * Sign(player.GetVelocity().x), 0.0f, juggle.z);
    damage.ApplyKnockback = true;
    damage.HitPosition = player.GetPosition();
    damage.Direction = NormalizedOrZero(player.GetVelocity());
    damage.Type = DamageType_Slide;
    m_pGroundRobot->OnSlideHit();
    m_pGroundRobot->TakeDamage(damage);
    m_bSlideKnocked = true;
}

// The settings give the full size of the box, so half of it lies on either side; y plays no part.
bool RobotBehaviorGorilla::IsInSwipeBox(const Vector3D& point) const
{
    const GorillaRobotSettings& settings = GetGorillaSettings();
    const Vector3D position = GetRobot().GetPosition();
    return std::fabs(point.x - position.x) <= settings.meleeSwipeDistanceX / 2.0f &&
           std::fabs(point.z - position.z) <= settings.meleeSwipeDistanceZ / 2.0f;
}

// Returns the first living player in the box, not the nearest.
Player* RobotBehaviorGorilla::FindPlayerInSwipeBox() const
{
    if (m_pGroundRobot && m_pGroundRobot->IsInJugglePhysicsMode())
        return nullptr;
    for (Player* const* player = Player::GetAllPlayersBegin(); player != Player::GetAllPlayersEnd(); ++player) {
        if (!*player || !(*player)->GetOwner() || (*player)->IsDead() || !IsInSwipeBox((*player)->GetPosition()))
            continue;
        // Ends the whole search, not only this player's turn: a slide into a firing robot is to
        // reach the knock code in UpdateAttackState and not be met with a swipe.
        if (m_iAttackState == Attack_RangedFire && (*player)->IsSliding())
            return nullptr;
        return *player;
    }
    return nullptr;
}

void RobotBehaviorGorilla::StartSwipe(Player& player, const bool behind)
{
    // Set before the state changes, because the handler for the swipe reads it to choose the
    // animation.
    m_bSwipeTargetBehind = behind;
    ReceiveAggroTarget(player.GetOwner());
    SetMovementState(Movement_Idle);
    SetAttackState(Attack_MeleeSwipe);
}

// On failure the caller must not use the position, which may be unset or not finite.
bool RobotBehaviorGorilla::GetHandPosition(Vector3D& position) const
{
    if (m_iMeleeBone < 0)
        return false;
    AnimationComponent* const animation = AnimationOf(GetRobot().GetOwner());
    if (!animation)
        return false;
    position = animation->GetBoneWorldPosition(m_iMeleeBone);
    return position.IsFinite();
}

// Squared so that callers can compare with LengthSquared and need no root.
float RobotBehaviorGorilla::GetGrabDistanceSquared() const
{
    return std::pow(GetGorillaSettings().playerBoneGrabDist, 2.0f);
}

float RobotBehaviorGorilla::GetSwipeDistanceSquared() const
{
    return std::pow(GetGorillaSettings().playerBoneSwipeDist, 2.0f);
}

// Hits the players near the hand bone, not only the target. As it runs at each update of the
// swipe, stunned players are left out and not struck again while they are down.
void RobotBehaviorGorilla::ApplySwipeDamage()
{
    Vector3D hand;
    if (!GetHandPosition(hand))
        return;
    Robot& robot = GetRobot();
    const RobotSettings* const settings = robot.GetSettings();
    const float reach = GetSwipeDistanceSquared();
    for (Player* const* entry = Player::GetAllPlayersBegin(); entry != Player::GetAllPlayersEnd(); ++entry) {
        Player* const player = *entry;
        if (!player || !player->GetOwner() || player->IsStunned())
            continue;
        Vector3D offset = hand - player->GetPosition();
        // The distance is taken in the XZ plane, so the hand's sideways offset in y does not make
        // the swipe miss.
        offset.y = 0.0f;
        if (offset.LengthSquared() > reach)
            continue;
        Vector3D knockback = settings ? settings->attackVictimKnockBack : Vector3D();
        // Pushes away from the robot: a player to its left gets a factor of -1.
        knockback.x *= Sign(player->GetPosition().x - robot.GetPosition().x);
        DamageInfo damage;
        damage.Source = &robot;
        damage.SourceObject = robot.GetOwner();
        damage.Amount = robot.GetMeleeDamage();
        damage.ApplyKnockback = true;
        damage.Knockback =
            player->AdjustKnockback(knockback, settings ? settings->attackVictimKnockBackInAirModifier : 1.0f);
        damage.Type = DamageType_Melee;
        damage.HitPosition = hand;
        damage.Direction = NormalizedOrZero(damage.Knockback);
        player->TakeDamage(damage);
    }
}

// The range lies only in front, starting at the robot's own x: at 100 facing right with a
// meleeGrabDistanceX of 150 it runs from 100 to 250. In height it reaches half the setting up and
// down.
bool RobotBehaviorGorilla::IsInGrabRange(const Vector3D& point) const
{
    const GorillaRobotSettings& settings = GetGorillaSettings();
    const Robot& robot = GetRobot();
    const Vector3D position = robot.GetPosition();
    const bool ahead = robot.IsFacingRight()
                           ? position.x <= point.x && point.x <= position.x + settings.meleeGrabDistanceX
                           : position.x - settings.meleeGrabDistanceX <= point.x && point.x <= position.x;
    return ahead && position.z - settings.meleeGrabDistanceZ / 2.0f <= point.z &&
           point.z <= position.z + settings.meleeGrabDistanceZ / 2.0f;
}

void RobotBehaviorGorilla::StartGrab(Object* const target)
{
    (void)target;
    SetMovementState(Movement_Idle);
    SetAttackState(Attack_MeleeGrab);
    // The goal of the lunge, straight ahead. ChaseAcceleration drives the robot there at the
    // grab's own speed until a player is caught.
    m_vWaypoint = GetRobot().GetPosition() + GetFacingVector() * GetGorillaSettings().meleeGrabMoveDistanceX;
    m_bHoldingPlayer = false;
}

// Catches the target when the hand bone is close enough; being inside the grab box at the start is
// not sufficient. A player held by another robot is left alone.
void RobotBehaviorGorilla::TryGrabPlayer()
{
    if (m_bHoldingPlayer)
        return;
    Player* const target = GetTargetPlayer();
    if (!target || target->IsHeldByRobot() || target->IsDead())
        return;
    Vector3D hand;
    Robot& robot = GetRobot();
    Object* const owner = robot.GetOwner();
    if (!owner || !GetHandPosition(hand))
        return;
    if ((hand - target->GetPosition()).LengthSquared() > GetGrabDistanceSquared())
        return;
    const GorillaRobotSettings& settings = GetGorillaSettings();
    // DropTarget and the release methods find the player through this handle, so it must be set
    // together with the flag.
    m_hHeldPlayer = target->GetOwner()->GetHandle();
    m_bHoldingPlayer = true;
    target->AttachToRobot(*owner, settings.meleePlayerBone, settings.grabPlayerTranslationOffset,
                          settings.grabPlayerRotationOffset);
    std::fprintf(stderr, "Robots: gorilla %u grabs player %u at \"%s\"\n", static_cast<unsigned>(robot.GetNetworkId()),
                 target->GetSessionSlot(), settings.meleePlayerBone.CStr());
    DamageInfo damage;
    damage.Source = &robot;
    damage.SourceObject = owner;
    damage.Amount = settings.meleeGrabPlayerDamage;
    damage.HitPosition = target->GetPosition();
    damage.Direction = NormalizedOrZero(target->GetVelocity());
    damage.Type = DamageType_Melee;
    target->TakeDamage(damage);
    StartSound(Sound_Grab);
}

// The sideways offset is mirrored with the facing: an offset of 60 at x 500 gives 560 facing right
// and 440 facing left.
Vector3D RobotBehaviorGorilla::GetThrowReleasePosition() const
{
    Vector3D offset = GetGorillaSettings().meleeThrowReleaseOffset;
    offset.x *= GetRobot().IsFacingRight() ? 1.0f : -1.0f;
    return GetRobot().GetPosition() + offset;
}

// Sounds and effects.

void RobotBehaviorGorilla::HandleAnimationEvent(const HString name)
{
    static const HString swipe("Swipefx");
    // The swipe's sound and effect wait for this event of the animation, not for the change of
    // state, so they match the movement of the arm.
    if (name != swipe)
        return;
    StartSound(Sound_Swipe);
    StartEffectAtRobot(GetGorillaSettings().meleeSwipeEffect);
}

// Moves the sounds along with the robot, since starting one fixes its position only for that
// moment.
void RobotBehaviorGorilla::UpdateSoundPositions()
{
    const Object* const owner = GetRobot().GetOwner();
    const Vector3D position = owner ? owner->GetPosition() : GetRobot().GetPosition();
    const Vector3D velocity = GetRobot().GetVelocity();
    for (SoundEvent& sound : m_aSounds)
        sound.Set3DAttributes(position, velocity);
}

void RobotBehaviorGorilla::StartSound(const Sound sound)
{
    const Object* const owner = GetRobot().GetOwner();
    StartSoundAt(sound, owner ? owner->GetPosition() : GetRobot().GetPosition());
}

void RobotBehaviorGorilla::StartSoundAt(const Sound sound, const Vector3D& position)
{
    // A sound without a valid event in the settings was not prepared and stays silent.
    if (m_aSounds[sound].HasEvent())
        m_aSounds[sound].Start(position, GetRobot().GetVelocity(), false);
}

void RobotBehaviorGorilla::StopSound(const Sound sound)
{
    m_aSounds[sound].Stop(false);
}

void RobotBehaviorGorilla::StartEffectAtRobot(const EffectSettings& effect) const
{
    StartEffectAt(effect, GetRobot().GetPosition(), Quaternion::Identity);
}

void RobotBehaviorGorilla::StartEffectAt(const EffectSettings& effect, const Vector3D& position,
                                         const Quaternion& rotation) const
{
    EffectService* const effects = GameServices::Effects();
    if (effects && effect.IsValid())
        effects->StartEffectAtPosition(effect, position, rotation, 0);
}

void RobotBehaviorGorilla::StartEffectOnRobot(const EffectSettings& effect) const
{
    // The qualified name selects the free function; without it the lookup would find this class's
    // own method.
    Kestrum::StartEffectOnRobot(GetRobot(), effect);
}

void RobotBehaviorGorilla::StopEffect(const EffectSettings& effect) const
{
    GetRobot().StopObjectEffect(effect);
}

void RobotBehaviorGorilla::PlayGrabFailedEffect() const
{
    StartEffectOnRobot(GetGorillaSettings().grabFailedParticleEffect);
}

void RobotBehaviorGorilla::StopEffects()
{
    RobotBehavior::StopEffects();
    StopAllEffects();
}

// Serves both death and the general stop. One-off sounds such as the throw and the shield hit are
// left to run out.
void RobotBehaviorGorilla::StopAllEffects()
{
    const GorillaRobotSettings& settings = GetGorillaSettings();
    StopSound(Sound_Swipe);
    StopEffect(settings.meleeSwipeEffect);
    StopSound(Sound_Grab);
    StopEffect(settings.meleeGrabEffect);
    StopSound(Sound_Alerted);
    StopSound(Sound_Chase);
    StopEffect(settings.chaseParticleEffect);
    StopSound(Sound_Angered);
    StopSound(Sound_Aim);
    StopEffect(settings.exhaustParticleEffect);
}

} // namespace Kestrum
