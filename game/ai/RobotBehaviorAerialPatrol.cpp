/*
 * Flies a patrolling robot along a spawn path, within a movement box or to a home point, and
 * breaks off to turn or shoot. On the host, Tick runs timers and state changes, while
 * ComputeVelocity picks a destination and produces the acceleration towards it. A client takes the
 * state and path fraction from replicated variables and the box or home target from an RPC, then
 * runs the same OnStateChanged for its own timers and sounds. UpdateTurnAndFire counts down the
 * turn and shot timers set there, and OnContact leaves a bounce velocity for the next
 * ComputeVelocity.
 */
#include "game/ai/RobotBehaviorAerialPatrol.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/ai/RobotStateChecks.h"
#include "game/characters/DamageInfo.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "world/components/OnlineComponent.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Serves as the shortest usable time step, distance and path length, which keeps divisions by them
// finite, and as the slack at the faces of a box.
constexpr float PatrolTolerance = 1.1920929e-7f;
constexpr float PatrolNormalizeThreshold = 1.4210855e-14f;
// The path's first and last usable fractions of a path that does not loop.
constexpr float PatrolFirstFraction = 1.1920929e-7f;
constexpr float PatrolLastFraction = 0.9999999f;
// Near the ends of a path that does not loop the robot slows to this many units a second.
constexpr float PatrolPathEndSpeed = 10.0f;
// The desired position must move by more than this on an axis before the clients hear of it.
constexpr float PatrolSendThreshold = 1.0f;
// The largest finite float: taking a frame time from it leaves it unchanged, so a timer holding it
// does not run out.
constexpr float PatrolDeadStateSeconds = 3.4028235e38f;

// Registration and HandleEvent must use the same name, or a received fraction would go unchecked;
// both get it from here, built once on first use.
const HString& PatrolCurvePercentName()
{
    static const HString name("CurrentCurvePercent");
    return name;
}

// Each axis is compared alone: a shift of 0.9 on both x and z, about 1.27 units in all, still does
// not count as far.
bool PatrolMovedFar(const Vector3D& a, const Vector3D& b)
{
    return std::fabs(a.x - b.x) > PatrolSendThreshold || std::fabs(a.y - b.y) > PatrolSendThreshold ||
           std::fabs(a.z - b.z) > PatrolSendThreshold;
}

// The direction turned in the play plane by the angle.
Vector3D PatrolRotateAboutY(const Vector3D& direction, const float angle)
{
    // A quarter turn takes +x to -z, and a negative angle turns the other way. The angle is in
    // radians and y passes through untouched.
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector3D(direction.x * c + direction.z * s, direction.y, -direction.x * s + direction.z * c);
}

Vector3D PatrolClampInto(const Vector3D& point, const AABB& box)
{
    return Vector3D(Clamp(point.x, box.min.x, box.max.x), Clamp(point.y, box.min.y, box.max.y),
                    Clamp(point.z, box.min.z, box.max.z));
}

// Points on the faces count as inside, so a robot resting exactly on the border is not sent back
// to the centre by MoveInBox.
bool PatrolIsInside(const Vector3D& point, const AABB& box)
{
    return point.x >= box.min.x - PatrolTolerance && point.x <= box.max.x + PatrolTolerance &&
           point.y >= box.min.y - PatrolTolerance && point.y <= box.max.y + PatrolTolerance &&
           point.z >= box.min.z - PatrolTolerance && point.z <= box.max.z + PatrolTolerance;
}

// The level's own geometry: typed so, or an object of the level that the loader left untyped and that no game
// component drives (walls and floors of a level file).
bool PatrolIsWorldGeometry(const Object& object)
{
    const std::int32_t type = object.GetObjectType();
    return type == ObjectType_WorldGeometry || (type == ObjectType_Unknown && object.GetGameComponent() == nullptr);
}

} // namespace

// The cast gives null for a robot of another class. Uses of the pointer are guarded, so such a
// robot still patrols but skips the turn, aim and gravity calls.
RobotBehaviorAerialPatrol::RobotBehaviorAerialPatrol(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_AerialPatrol)
    , m_pAerialRobot(dynamic_cast<AerialPatrolRobot*>(&robot))
{
}

RobotBehaviorAerialPatrol::~RobotBehaviorAerialPatrol() = default;

const char* RobotBehaviorAerialPatrol::GetStateName(const std::int32_t state)
{
    // Indexed by state value, so a state added or moved in the enum needs the same change here.
    static const char* const names[StateCount] = {"Patrolling", "Turning", "Shooting",
                                                  "ShootingCooldown", "Dead", "Campfire"};
    return RobotStateChecks::NameOf(names, state, "Unknown");
}

const RobotSettings* RobotBehaviorAerialPatrol::GetSettings() const
{
    return GetRobot().GetSettings();
}

float RobotBehaviorAerialPatrol::GetTimeScale() const
{
    return GetRobot().GetTimeScale();
}

// Destinations take their y from here, so a robot off the players' plane is steered back onto it.
// Without a level service its own height is used and there is nothing to correct.
float RobotBehaviorAerialPatrol::GetPlayPlaneY() const
{
    if (const LevelService* const level = GameServices::Level())
        return level->GetPlayerPlaneY();
    return GetRobotPosition().y;
}

Vector3D RobotBehaviorAerialPatrol::GetRobotPosition() const
{
    const Object* const owner = GetRobot().GetOwner();
    return owner ? owner->GetPosition() : Vector3D();
}

// ---- Replication ----

void RobotBehaviorAerialPatrol::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Seeded before the early return, so the first refused value already has something valid to
    // fall back to.
    m_iLastGoodState = GetState();
    m_fLastGoodPathFraction = m_fPathFraction;
    if (!online)
        return;
    // Sent with the periodic updates, unreliable and sequenced.
    online->RegisterVariableKind1WithPeriod(&m_fPathFraction, -1.0f, &robot, PatrolCurvePercentName(), true);
}

// The member already holds the received value when its event arrives, so checking means putting
// the last good value back. The state is checked before it is applied; otherwise an impossible
// state would reach the sounds and timers.
void RobotBehaviorAerialPatrol::HandleEvent(const HString name)
{
    if (name == GetStateVariableName()) {
        RobotStateChecks::KeepLastGood(*GetStateAddress(), m_iLastGoodState, IsValidState(GetState()),
                                       m_uRefusedValues);
        SyncReplicatedState();
        return;
    }
    if (name == PatrolCurvePercentName()) {
        // The host's -1 means "not on the path yet" (after a bounce, say).
        const bool good = RobotStateChecks::IsFraction(m_fPathFraction) || m_fPathFraction == -1.0f;
        RobotStateChecks::KeepLastGood(m_fPathFraction, m_fLastGoodPathFraction, good, m_uRefusedValues);
        return;
    }
    RobotBehavior::HandleEvent(name);
}

// The 2D values carry world x and z, with z in the second component. A message with one NaN or
// infinity is dropped whole and counted, before the robot is touched.
void RobotBehaviorAerialPatrol::ReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                                             const Vector2D& velocity)
{
    if (!desired.IsFinite() || !objectPosition.IsFinite() || !velocity.IsFinite()) {
        ++m_uRefusedValues;
        return;
    }
    const float y = GetPlayPlaneY();
    Vector3D wanted(desired.x, y, desired.y);
    Vector3D position(objectPosition.x, y, objectPosition.y);
    const GameStateService* const state = GameServices::State();
    const SceneManager* const scene = state ? state->GetEngine().GetSceneManager() : nullptr;
    // Without valid world bounds the two positions are used as received, with only their y
    // replaced.
    if (scene && scene->GetWorldBounds().IsValid()) {
        const AABB& bounds = scene->GetWorldBounds();
        wanted = PatrolClampInto(wanted, bounds);
        position = PatrolClampInto(position, bounds);
    }
    Vector3D flight(velocity.x, 0.0f, velocity.y);
    const float top = GetMoveSpeed();
    // A speed above the robot's own maximum is scaled down with its direction kept: 600 received
    // against a maximum of 300 halves the vector. A maximum of zero leaves no flight.
    const float speed = flight.Length();
    if (speed > top)
        flight = top > 0.0f ? flight * (top / speed) : Vector3D();
    m_vDesiredPosition = wanted;
    Robot& robot = GetRobot();
    if (Object* const owner = robot.GetOwner())
        owner->SetPosition(position);
    robot.SetVelocity(flight);
}

// Position and velocity travel with the desired position, so each message also corrects a client's
// drift. The counter rises only when the call succeeds; without a network manager or network
// object nothing is sent.
void RobotBehaviorAerialPatrol::SendDesiredVolumeLocation()
{
    if (!IsHost())
        return;
    const Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    const auto* const online = owner ? static_cast<const OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    const Net::NetworkIDObject* const target =
        online ? online->GetNetworkObject(Robot::RobotNetworkSubObject) : nullptr;
    NetworkManager* const network = NetworkManager::GetInstance();
    if (!network || !target)
        return;
    const Vector3D position = owner->GetPosition();
    const Vector3D& velocity = robot.GetVelocity();
    if (network->CallRPC(GetRPCName(RPCNames::Robot_ClientReceiveDesiredVolumeLocation), target,
                         Vector2D(m_vDesiredPosition.x, m_vDesiredPosition.z), Vector2D(position.x, position.z),
                         Vector2D(velocity.x, velocity.z), Net::UnassignedNetworkGuid))
        ++m_uDesiredLocationsSent;
}

// ---- The state machine ----

void RobotBehaviorAerialPatrol::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    // A client only catches up with the replicated state. The countdowns below feed decisions that
    // the host alone takes.
    if (!IsHost()) {
        SyncReplicatedState();
        return;
    }
    UpdateStates(dt);
    // Counts in whatever state the robot is, while the timers further down pause outside
    // Patrolling. It stops once below zero, which MoveInBox reads as the leg being over.
    if (m_fBoxLegTimer >= 0.0f)
        m_fBoxLegTimer -= dt;
    if (GetState() != Patrolling)
        return;
    // The attack timer starts only after the retarget timer has run out: with 3 and 2 seconds
    // drawn, an aggro target is shot at after about 5 seconds of patrolling.
    if (m_fRetargetTimer >= 0.0f)
        m_fRetargetTimer -= dt;
    else if (m_fAttackTimer >= 0.0f)
        m_fAttackTimer -= dt;
    if (m_fLoopingPathTimer >= 0.0f)
        m_fLoopingPathTimer -= dt;
}

void RobotBehaviorAerialPatrol::UpdateStates(const float dt)
{
    if (IsCampfireControlled())
        SetState(Campfire);
    else if (GetState() == Campfire)
        SetState(Patrolling);
    // Checked after the campfire, so death has the last word when both hold. It also comes before
    // the follow-up below, which Dead clears, so a dead robot does not slip back into Patrolling.
    if (GetRobot().IsDead())
        SetState(Dead);
    // FollowPath raises the flag and it is used up here, once. With an aggro target the robot
    // shoots; without one it turns on an open path and simply flies on round a looping one.
    if (GetState() == Patrolling && m_bLegFinished) {
        m_bLegFinished = false;
        if (GetRobot().GetAggroTargetPlayer())
            SetState(Shooting);
        else if (CanTurn())
            SetState(Turning);
    }
    if (m_iNextState != NoNextState) {
        m_fStateTimer -= dt;
        // SetState takes its argument by value, which matters here because it clears m_iNextState
        // before using the new state. A duration of zero leads on within the same update.
        if (m_fStateTimer <= 0.0f)
            SetState(m_iNextState);
    }
}

// The path decides first, so a box is ignored when both are set. A robot with neither can turn; in
// a box the heading is changed by MoveInBox instead.
bool RobotBehaviorAerialPatrol::CanTurn() const
{
    if (const NurbsCurve* const path = GetSpawnPath())
        return !path->IsLooping();
    return !m_movementBox.IsValid();
}

// Asking for the current state does nothing, so repeated requests, such as contacts on several
// frames during a turn, do not restart its timers. On a client the call has no effect.
void RobotBehaviorAerialPatrol::SetState(const std::int32_t value)
{
    if (!IsHost() || value == GetState() || !IsValidState(value))
        return;
    const std::int32_t from = GetState();
    // Cleared before the switch so that the follow-up of the state being left cannot fire in the
    // new one. Patrolling, Dead and Campfire leave it empty and last until something else ends
    // them.
    m_iNextState = NoNextState;
    *GetStateAddress() = value;
    switch (value) {
    case Turning:
        m_iNextState = Patrolling;
        break;
    case Shooting:
        // Makes a robot without a path brake where it is, and tells the clients at once. On a path
        // the destination is the path point, which stands still because FollowPath runs only while
        // Patrolling.
        m_vDesiredPosition = GetRobotPosition();
        SendDesiredVolumeLocation();
        m_iNextState = ShootingCooldown;
        break;
    case ShootingCooldown:
        // The flag was set on entering Shooting, so it must be read here and not recomputed: by
        // now the robot has turned towards its target.
        m_iNextState = m_bTurnAfterCooldown ? Turning : Patrolling;
        break;
    default:
        break;
    }
    LogStateChange("", from, value);
    OnStateChanged();
}

// Runs the entry effects of the current state on host and client alike. The previous state is
// still the old one until the last line stores the new, so a second call for the same change
// returns early.
void RobotBehaviorAerialPatrol::OnStateChanged()
{
    const std::int32_t state = GetState();
    const std::int32_t previous = GetPreviousState();
    if (state == previous)
        return;
    Robot& robot = GetRobot();
    const RobotSettings* const settings = GetSettings();
    const float turnDuration = settings ? settings->turnAroundDuration : 0.0f;
    switch (state) {
    case Patrolling:
        robot.StartMovementLoopSound();
        break;
    case Turning:
        m_fStateTimer = turnDuration;
        // Two clocks over one duration: the state timer ends Turning in UpdateStates, the turn
        // timer ends the turn itself in UpdateTurnAndFire.
        m_fTurnTimer = turnDuration;
        if (m_pAerialRobot) {
            m_pAerialRobot->SetTurnTime(turnDuration);
            if (IsHost())
                m_pAerialRobot->TurnAround();
        }
        robot.StopMovementLoopSound(false);
        robot.StartIdleSound();
        break;
    case Shooting: {
        m_iShotsFired = 0;
        const float aim = settings ? settings->aimDuration : 0.0f;
        const float attack = settings ? settings->attackDuration : 0.0f;
        const std::int32_t shots = settings ? settings->numBurstFireShots : 0;
        // The turn is counted in whether or not one is needed, so the state lasts equally long
        // either way. With turn 0.5, aim 1 and attack 0.5 a single shot gives 2 seconds.
        m_fStateTimer = turnDuration + aim + attack;
        float attackTime = attack;
        // Whether it faced its target before aiming turned it there.
        const bool faced = FacesAggroTarget();
        if (m_pAerialRobot) {
            m_pAerialRobot->SetTurnTime(turnDuration);
            m_pAerialRobot->SetAiming(true);
        }
        m_fShotTimer = aim;
        if (shots > 1 && settings) {
            // Three shots 0.2 apart with 0.3 of preparation add 0.9 seconds to the state and to
            // the attack time. The first shot is delayed by the preparation alone, so aim 1 puts
            // it at 1.3 seconds. A single shot has no preparation.
            const float burst = static_cast<float>(shots) * settings->secondsBetweenBursts +
                                settings->secondsPreparingForBurst;
            m_fShotTimer += settings->secondsPreparingForBurst;
            m_fStateTimer += burst;
            attackTime += burst;
        }
        if (m_pAerialRobot)
            m_pAerialRobot->SetAttackTime(attackTime);
        // A robot that already faced its target fires without a turn delay and, on an open path,
        // turns back after the cooldown. One that had to turn fires later by the turn, 1.8 instead
        // of 1.3 seconds with a turn of 0.5, and needs no second turn.
        if (faced) {
            m_bTurnAfterCooldown = CanTurn();
            m_fTurnTimer = 0.0f;
        } else {
            m_bTurnAfterCooldown = false;
            m_fShotTimer += turnDuration;
            m_fTurnTimer = turnDuration;
        }
        robot.StopMovementLoopSound(false);
        robot.StartIdleSound();
        break;
    }
    case ShootingCooldown:
        m_fStateTimer = settings ? settings->flyerAttackCooldown : 0.0f;
        break;
    case Dead:
        m_fStateTimer = PatrolDeadStateSeconds;
        robot.StopMovementLoopSound(false);
        break;
    default:
        robot.StopMovementLoopSound(false);
        break;
    }
    // Aiming ends with the cooldown, or with an attack that a wall or death cut short.
    const bool attacking = state == Shooting || state == ShootingCooldown;
    if ((previous == Shooting || previous == ShootingCooldown) && !attacking && m_pAerialRobot)
        m_pAerialRobot->SetAiming(false);
    SetPreviousState(state);
}

// The previous state is the last one this machine acted on, so a difference means a replicated
// change still to be applied. When several arrive between two looks, only the newest is played.
// Both HandleEvent and Tick call this; whichever comes second finds nothing to do.
void RobotBehaviorAerialPatrol::SyncReplicatedState()
{
    const std::int32_t from = GetPreviousState();
    const std::int32_t state = GetState();
    if (state == from || !IsValidState(state))
        return;
    LogStateChange("follows the host: ", from, state);
    OnStateChanged();
}

String RobotBehaviorAerialPatrol::GetDebugStateText() const
{
    return String(GetStateName(GetState()));
}

void RobotBehaviorAerialPatrol::LogStateChange(const char* const how, const std::int32_t from,
                                               const std::int32_t to) const
{
    const Object* const owner = GetRobot().GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" patrol state %s\"%s\" -> \"%s\"\n", owner ? owner->GetName().CStr() : "", how,
                 GetStateName(from), GetStateName(to));
}

bool RobotBehaviorAerialPatrol::FacesAggroTarget() const
{
    const Robot& robot = GetRobot();
    const PlayerCharacter* const target = robot.GetAggroTargetPlayer();
    const Object* const targetObject = target ? target->GetOwner() : nullptr;
    if (!targetObject)
        return true;
    // Facing 0 looks towards -x and 1 towards +x. A robot at x 10 with its target at 4 is to the
    // right of it and faces it with 0. Having no target counts as facing it, so no turn is
    // planned.
    const bool rightOfTarget = GetRobotPosition().x > targetObject->GetPosition().x;
    return rightOfTarget == (robot.GetFacing() == 0);
}

void RobotBehaviorAerialPatrol::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // On a client this call is ignored; Dead reaches it as a replicated state.
    SetState(Dead);
}

void RobotBehaviorAerialPatrol::OnExitDamageState()
{
    if (GetRobot().IsDead())
        return;
    // The hit may have pushed the robot away from its place on the path, so -1 makes FollowPath
    // join again from the robot's present x.
    m_fPathFraction = -1.0f;
    SetState(Patrolling);
}

// ---- Flight ----

float RobotBehaviorAerialPatrol::GetMoveSpeed() const
{
    const RobotSettings* const settings = GetSettings();
    // The time scale is already included, so callers must not apply it again.
    return settings ? settings->maxAirSpeed * GetTimeScale() : 0.0f;
}

// Despite the name, the result is an acceleration for one step. Campfire or combat pause comes
// first, then a pending bounce, then stun or decay, and only then the rule of the current state;
// each of the earlier cases returns without reaching the later ones.
void RobotBehaviorAerialPatrol::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    // The same check as in UpdateStates, so the state is right here whichever of the two runs
    // first in a frame.
    if (IsCampfireControlled())
        SetState(Campfire);
    else if (GetState() == Campfire)
        SetState(Patrolling);
    acceleration = Vector3D();
    Robot& robot = GetRobot();
    const Vector3D velocity = robot.GetVelocity();
    // A step of no time gets no "(x - v) / dt" term.
    const bool timed = std::isfinite(dt) && dt > PatrolTolerance;

    if (IsCampfireControlled() || IsCombatPaused()) {
        const std::uint32_t flags = GetFlags();
        if (!timed)
            return;
        if ((flags & CampfireMovementControl) == 0) {
            // Cancels the x and z velocity within this one step and leaves y alone. This also
            // covers a combat pause in which no campfire moves the robot.
            acceleration = Vector3D(-velocity.x / dt, 0.0f, -velocity.z / dt);
        } else if ((flags & CampfireAnimationControl) == 0) {
            const Vector3D target = robot.GetCampfireTargetPosition();
            const Vector3D position = GetRobotPosition();
            // The velocity after the step equals the offset to the campfire target: 30 units away
            // gives 30 units a second, so the robot slows as it closes in. When animation has
            // control too, the acceleration stays zero.
            acceleration = Vector3D((target.x - position.x - velocity.x) / dt, 0.0f,
                                    (target.z - position.z - velocity.z) / dt);
        }
        return;
    }

    const bool dead = robot.IsDead();
    // Gravity pulls only on a dead robot. It is added after steering, so the limit on air
    // acceleration does not weaken the fall.
    const Vector3D fall = dead && m_pAerialRobot ? m_pAerialRobot->GetGravity() : Vector3D();
    // Set by OnContact. The change bypasses the limit in Steer: going from 50 to -50 units a
    // second in 0.02 seconds takes an acceleration of -5000.
    if (m_bBouncePending) {
        m_bBouncePending = false;
        if (timed) {
            // The bounce is this step's whole acceleration: steering would take it back at once.
            acceleration = (m_vBounceVelocity - velocity) * (1.0f / dt);
            acceleration += fall;
            return;
        }
    }
    // A stunned or decaying robot brakes to a hover whatever its patrol state, which is kept for
    // later. Dead ones are left out, since braking would hold them up against gravity.
    const RobotDamageBehavior* const damage = robot.GetDamageBehavior();
    if (damage && !dead) {
        const std::int32_t damageState = damage->GetDamageState();
        if (damageState == RobotDamageBehavior::Stunned || damageState == RobotDamageBehavior::StunRecovery ||
            damageState == RobotDamageBehavior::CorpseDecay) {
            acceleration = Steer(velocity, Vector3D(), dt);
            return;
        }
    }
    switch (GetState()) {
    case Patrolling: {
        UpdateDesiredPosition(dt);
        const NurbsCurve* const path = GetSpawnPath();
        // A path without length offers nothing to follow and adds no acceleration. Without a path,
        // the box or home position is the destination.
        if (!path || path->GetLength() > PatrolTolerance)
            acceleration = Steer(velocity, GetDesiredVelocity(dt), dt);
        break;
    }
    // The destination is no longer moved in these states, so the robot closes in on the last one
    // and stays there.
    case Turning:
    case Shooting:
        acceleration = Steer(velocity, GetDesiredVelocity(dt), dt);
        break;
    case ShootingCooldown:
        // A full stop in one step on all axes, without the limit in Steer, so the robot does not
        // drift during the cooldown.
        if (timed)
            acceleration = velocity * (-1.0f / dt);
        break;
    case Dead:
        break;
    default:
        acceleration = Steer(velocity, Vector3D(), dt);
        break;
    }
    acceleration += fall;
}

Vector3D RobotBehaviorAerialPatrol::GetDesiredVelocity(const float dt) const
{
    const Vector3D delta = GetDestination() - GetRobotPosition();
    const float distance = delta.Length();
    // At the destination there is no direction to fly in.
    if (!(distance >= PatrolTolerance))
        return Vector3D();
    const float speed = GetArrivalSpeed();
    // Keeps the step from overshooting: at 3 units away, 200 units a second for 0.02 seconds would
    // cover 4, so the velocity becomes 3 / 0.02 = 150 and the step ends on the destination.
    if (distance >= speed * dt || !(dt > PatrolTolerance))
        return delta * (speed / distance);
    return delta * (1.0f / dt);
}

Vector3D RobotBehaviorAerialPatrol::Steer(const Vector3D& velocity, const Vector3D& desired, const float dt) const
{
    if (!std::isfinite(dt) || dt <= PatrolTolerance)
        return Vector3D();
    // The exact change is asked for first and then shortened to the limit in the same direction:
    // from rest to 100 in 0.02 seconds asks for 5000, and a limit of 400 leaves 400. A limit of
    // zero, as without settings, gives no acceleration.
    Vector3D a = (desired - velocity) * (1.0f / dt);
    const RobotSettings* const settings = GetSettings();
    const float limit = settings ? settings->airAcceleration : 0.0f;
    const float size = a.Length();
    if (size > limit)
        a = limit > 0.0f ? a * (limit / size) : Vector3D();
    return a;
}

Vector3D RobotBehaviorAerialPatrol::GetDestination() const
{
    return GetSpawnPath() ? m_vPathPoint : m_vDesiredPosition;
}

float RobotBehaviorAerialPatrol::GetArrivalSpeed() const
{
    const float speed = GetMoveSpeed();
    const RobotSettings* const settings = GetSettings();
    if (!settings || settings->airDecelDistance <= 0.0f)
        return speed;
    const float distance = (GetDestination() - GetRobotPosition()).Length();
    if (distance > settings->airDecelDistance)
        return speed;
    // With a slowing distance of 100, a minimum of 50 and a maximum of 250, a robot 25 units away
    // flies at 50 + 0.25 * 200 = 100. The minimum keeps it from creeping ever slower short of the
    // goal.
    return Lerp(settings->minAirSpeed * GetTimeScale(), speed, distance / settings->airDecelDistance);
}

void RobotBehaviorAerialPatrol::UpdateDesiredPosition(const float dt)
{
    if (IsCombatPaused())
        return;
    // Path following runs on clients too, since they work out the path point from the replicated
    // fraction. The box and home positions are chosen by the host alone and reach clients by RPC.
    if (GetSpawnPath()) {
        FollowPath(dt);
    } else if (IsHost()) {
        if (m_movementBox.IsValid()) {
            MoveInBox(dt);
        } else {
            // Home is wherever the robot is at its first patrol update with neither path nor box,
            // and it is not moved afterwards.
            if (!m_bHomeSet) {
                m_vHomePosition = GetRobotPosition();
                m_bHomeSet = true;
            }
            const Vector3D before = m_vDesiredPosition;
            m_vDesiredPosition = m_vHomePosition;
            m_vDesiredPosition.y = GetPlayPlaneY();
            if (PatrolMovedFar(before, m_vDesiredPosition))
                SendDesiredVolumeLocation();
        }
    }
    // Applied after either branch, because curve and box points need not lie in the play plane.
    const float y = GetPlayPlaneY();
    m_vDesiredPosition.y = y;
    m_vPathPoint.y = y;
}

// ---- The path ----

float RobotBehaviorAerialPatrol::GetFractionNearestX(const NurbsCurve& curve, const float x)
{
    // Only x is compared, so the robot's z plays no part in where it joins the path. A result that
    // is not finite falls back to the path's start.
    const float fraction = curve.ParameterToNormalized(curve.GetParameterAtX(x));
    return std::isfinite(fraction) ? Clamp(fraction, 0.0f, 1.0f) : 0.0f;
}

Vector3D RobotBehaviorAerialPatrol::GetPositionAtFraction(const NurbsCurve& curve, const float fraction)
{
    return curve.GetSampledPosition(curve.NormalizedToParameter(fraction));
}

float RobotBehaviorAerialPatrol::GetPathUnitsPerSecond(const float moveSpeed, const float fraction,
                                                       const bool looping, const float curveDecelPercent)
{
    // Without a slowing share at the ends the robot flies the whole path at full speed.
    if (fraction < 0.0f || looping || curveDecelPercent <= 0.0f)
        return moveSpeed;
    // The distance from the middle runs from 0 there to 1 at both ends. With a slowing share of
    // 0.2, k is 0.6: fraction 0.8 still gives full speed, 0.9 gives t = 0.5 and the end gives the
    // end speed. At a move speed of 210, fraction 0.9 yields 110.
    const float fromMiddle = 2.0f * std::fabs(fraction - 0.5f);
    const float k = 1.0f - 2.0f * curveDecelPercent;
    const float t = Clamp(1.0f - (fromMiddle - k) / (1.0f - k), 0.0f, 1.0f);
    return Lerp(PatrolPathEndSpeed, moveSpeed, t);
}

float RobotBehaviorAerialPatrol::GetPathSpeed() const
{
    const NurbsCurve* const path = GetSpawnPath();
    if (!path)
        return 0.0f;
    const float length = path->GetLength();
    if (!(length >= PatrolTolerance))
        return 0.0f;
    const RobotSettings* const settings = GetSettings();
    const float decel = settings ? settings->curveDecelPercent : 0.0f;
    // Dividing by the length turns units into path fractions: 200 units a second on a path of 1000
    // is 0.2 a second. The length check above also turns away a NaN.
    return GetPathUnitsPerSecond(GetMoveSpeed(), m_fPathFraction, path->IsLooping(), decel) / length;
}

void RobotBehaviorAerialPatrol::SetSpawnPath(const NurbsCurve* const path)
{
    RobotBehavior::SetSpawnPath(path);
    // Tells whether the fraction grows towards +x or -x. FollowPath multiplies it by the facing,
    // so a robot looking left on a path that runs right to left still moves forward along it.
    m_fPathDirection = 1.0f;
    if (path && GetPositionAtFraction(*path, PatrolFirstFraction).x > GetPositionAtFraction(*path, PatrolLastFraction).x)
        m_fPathDirection = -1.0f;
}

void RobotBehaviorAerialPatrol::FollowPath(const float dt)
{
    const NurbsCurve* const path = GetSpawnPath();
    if (!path)
        return;
    const RobotSettings* const settings = GetSettings();
    const float y = GetPlayPlaneY();
    if (IsHost()) {
        if (m_fPathFraction >= 0.0f) {
            const float facing = GetRobot().GetFacing() == 1 ? 1.0f : -1.0f;
            // A turn needs no other bookkeeping: once the facing flips, the fraction runs the
            // other way.
            m_fPathFraction += GetPathSpeed() * dt * facing * m_fPathDirection;
            const bool before = m_fPathFraction < 0.0f;
            const bool after = m_fPathFraction > 1.0f;
            if (before || after) {
                if (path->IsLooping()) {
                    // Wraps in both directions: 1.03 becomes 0.03 and -0.02 becomes 0.98.
                    m_fPathFraction -= std::floor(m_fPathFraction);
                    // A looping path ends a leg only when its seam is passed after the timer has
                    // run out; a new random wait is then drawn. This spaces out the attacks
                    // instead of tying one to each round.
                    if (m_fLoopingPathTimer < 0.0f) {
                        m_bLegFinished = true;
                        const float low = settings ? settings->flyerLoopingSplinePatrollingTimerMin : 0.0f;
                        const float high = settings ? settings->flyerLoopingSplinePatrollingTimerMax : 0.0f;
                        m_fLoopingPathTimer = Lerp(low, high, GlobalRandom::UniformRandomFloat32());
                    }
                } else {
                    m_fPathFraction = before ? PatrolFirstFraction : PatrolLastFraction;
                    Vector3D end = GetPositionAtFraction(*path, m_fPathFraction);
                    end.y = y;
                    const float reach = settings ? settings->maxSplineAttackDist : 0.0f;
                    // The path point runs ahead of the robot, so being clamped to the end is not
                    // enough: the leg is finished only when the robot itself is within reach.
                    // Until then the point waits there.
                    if ((end - GetRobotPosition()).Length() < reach) {
                        if (!m_bLegFinished) {
                            const Object* const owner = GetRobot().GetOwner();
                            std::fprintf(stderr, "Robots: \"%s\" patrol reached the %s of its path\n",
                                         owner ? owner->GetName().CStr() : "", before ? "start" : "end");
                        }
                        m_bLegFinished = true;
                    }
                }
            }
        }
        // Joins the path at the robot's own x, and moves along it only from the next step.
        if (m_fPathFraction < 0.0f)
            m_fPathFraction = GetFractionNearestX(*path, GetRobotPosition().x);
    }
    // A client that has not heard where the host is on the path has no path point.
    if (m_fPathFraction < 0.0f || !std::isfinite(m_fPathFraction))
        return;
    m_fPathFraction = Clamp(m_fPathFraction, 0.0f, 1.0f);
    m_vPathPoint = GetPositionAtFraction(*path, m_fPathFraction);
    m_vPathPoint.y = y;
}

// ---- The box ----

void RobotBehaviorAerialPatrol::SetMovementVolume(const AABB& box)
{
    m_movementBox = box;
    m_aggroBox = box;
}

void RobotBehaviorAerialPatrol::ResetBoxTimers()
{
    const RobotSettings* const settings = GetSettings();
    if (!settings)
        return;
    const float r1 = GlobalRandom::UniformRandomFloat32();
    const float r2 = GlobalRandom::UniformRandomFloat32();
    m_fRetargetTimer =
        Lerp(settings->flyerPatrollingVolumeMovementTimerMin, settings->flyerPatrollingVolumeMovementTimerMax, r1);
    m_fAttackTimer = Lerp(settings->flyerAggroVolumeMovementTimerMin, settings->flyerAggroVolumeMovementTimerMax, r2);
}

void RobotBehaviorAerialPatrol::TurnBoxHeading(const AABB& box, const float dt)
{
    const RobotSettings* const settings = GetSettings();
    const float changeTime = settings ? settings->flyerVolumeAngleChangeTime : 0.0f;
    // Without a time to turn over, the whole turn happens at once.
    const float share = changeTime > 0.0f ? dt / changeTime : 1.0f;
    // Each call turns by a share of the whole angle: 1 radian over 0.5 seconds with steps of 0.1
    // gives 0.2 radians a call.
    m_vBoxHeading = PatrolRotateAboutY(m_vBoxHeading, m_fHeadingTurn * share);
    // Aims far out along the heading, relying on the caller to clamp the point back into the box,
    // which leaves it at the border.
    m_vDesiredPosition = box.GetCenter() + m_vBoxHeading * box.GetExtents().Length();
}

void RobotBehaviorAerialPatrol::MoveInBox(const float dt)
{
    const RobotSettings* const settings = GetSettings();
    if (!settings)
        return;
    Robot& robot = GetRobot();
    const Vector3D start = m_vDesiredPosition;
    // A local copy: the aggro box may replace it for this update while the movement box stays
    // whole.
    AABB box = m_movementBox;
    if (m_fRetargetTimer <= 0.0f) {
        const PlayerCharacter* const target = robot.GetAggroTargetPlayer();
        const Object* const targetObject = target ? target->GetOwner() : nullptr;
        if (targetObject) {
            const Vector3D centre = m_movementBox.GetCenter();
            Vector3D half = m_movementBox.GetHalfExtents();
            const float share = settings->flyerAggroVolumePct;
            // The narrowed box follows the target's x but stays within the movement box. With
            // centre 0, half width 100 and share 0.4 the reach is 60: a target at 90 gives a
            // centre of 60 and a box from 20 to 100.
            const float reach = (1.0f - share) * half.x;
            const Vector3D aggroCentre(Clamp(targetObject->GetPosition().x, centre.x - reach, centre.x + reach),
                                       centre.y, centre.z);
            half.x *= share;
            m_aggroBox = AABB::CreateFromCenterAndHalfExtents(aggroCentre, half);
            box = m_aggroBox;
            if (m_fAttackTimer <= 0.0f) {
                SetState(Shooting);
                ResetBoxTimers();
            }
        } else {
            // Without a target both waits are drawn again, so one that turns up later is not
            // attacked at once.
            ResetBoxTimers();
        }
    }
    const Vector3D position = GetRobotPosition();
    const float changeTime = settings->flyerVolumeAngleChangeTime > 0.0f ? settings->flyerVolumeAngleChangeTime : 0.0f;
    // Also true when the box has just narrowed around a target, and then this is what brings the
    // robot over to it.
    if (!PatrolIsInside(position, box)) {
        m_vDesiredPosition = box.GetCenter();
        Vector3D heading = m_vDesiredPosition - position;
        heading.y = 0.0f;
        if (heading.Normalize(PatrolNormalizeThreshold))
            m_vBoxHeading = heading;
    } else if (m_fBoxLegTimer < 0.0f) {
        // A zero heading would stay zero however far it is turned, and the robot would hover at
        // the centre.
        if (m_vBoxHeading.IsZero(PatrolTolerance))
            m_vBoxHeading = Vector3D::UnitX;
        const float r1 = GlobalRandom::UniformRandomFloat32();
        const float r2 = GlobalRandom::UniformRandomFloat32();
        // The size is drawn between the two limits and the other draw decides the side, so left
        // and right turns are equally likely.
        m_fHeadingTurn = Lerp(settings->flyerVolumeMinAngleChange, settings->flyerVolumeMaxAngleChange, r2);
        if (r1 > 0.5f)
            m_fHeadingTurn = -m_fHeadingTurn;
        TurnBoxHeading(box, dt);
        m_fBoxLegTimer = settings->flyerVolumeChangeDirectionTime;
    } else {
        const float dx = m_vDesiredPosition.x - position.x;
        const float dz = m_vDesiredPosition.z - position.z;
        // Reaching the target ends the leg early. The heading is pointed at the centre first, so
        // the random turn of the next leg starts from there and not towards the border just
        // reached.
        if (std::sqrt(dx * dx + dz * dz) <= settings->maxSplineAttackDist) {
            m_fBoxLegTimer = -1.0f;
            Vector3D heading = box.GetCenter() - position;
            heading.y = 0.0f;
            if (heading.Normalize(PatrolNormalizeThreshold))
                m_vBoxHeading = heading;
        } else if (changeTime > 0.0f && m_fBoxLegTimer >= settings->flyerVolumeChangeDirectionTime - changeTime) {
            // The turn is spread over the start of the leg only: with a leg of 3 seconds and a
            // change time of 0.5, it goes on while the timer is at least 2.5, and the rest is
            // flown straight.
            TurnBoxHeading(box, dt);
        }
    }
    m_vDesiredPosition = PatrolClampInto(m_vDesiredPosition, box);
    // Set after the clamp, since the box's height range need not include the play plane.
    m_vDesiredPosition.y = GetPlayPlaneY();
    if (PatrolMovedFar(start, m_vDesiredPosition))
        SendDesiredVolumeLocation();
    // The state may have become Shooting further up; the facing then belongs to the aim and must
    // not be overwritten.
    if (GetState() == Patrolling)
        robot.SetFacingDirection(position.x < m_vDesiredPosition.x ? 1 : 0, 0.0f);
}

// ---- Turning, shots and contacts ----

void RobotBehaviorAerialPatrol::UpdateTurnAndFire(const float dt)
{
    ++m_uTurnAndFireUpdates;
    Robot& robot = GetRobot();
    // Above zero means running; 0 means no turn was needed and -1 that it is over, so the end is
    // handled once.
    if (m_fTurnTimer > 0.0f) {
        m_fTurnTimer -= dt;
        if (m_fTurnTimer <= 0.0f) {
            m_fTurnTimer = -1.0f;
            robot.SetFacingDirection(robot.GetFacing(), 0.0f);
        }
    }
    if (m_fShotTimer > 0.0f) {
        m_fShotTimer -= dt;
        if (m_fShotTimer <= 0.0f) {
            m_fShotTimer = -1.0f;
            // The timer also runs on clients, but only the host fires. A turn or death that cut
            // the attack short cancels the shot still pending.
            if (IsHost() && GetState() == Shooting) {
                ++m_iShotsFired;
                robot.FireWeapon(0);
                const RobotSettings* const settings = GetSettings();
                // Re-arms the timer until the burst is complete: with three shots, the counts 1
                // and 2 start another wait and 3 leaves it at -1.
                if (settings && m_iShotsFired < settings->numBurstFireShots)
                    m_fShotTimer = settings->secondsBetweenBursts;
            }
        }
    }
}

void RobotBehaviorAerialPatrol::OnContact(Object* const other, const char* const otherActorName,
                                          const char* const ownActorName, const std::uint32_t events,
                                          const Vector3D& normal, const Vector3D& contactPoint,
                                          const Vector3D& friction)
{
    (void)otherActorName;
    (void)events;
    (void)friction;
    if (!IsHost() || !other)
        return;
    Robot& robot = GetRobot();
    Vector3D n = normal;
    n.Normalize(PatrolNormalizeThreshold);
    const bool dead = GetState() == Dead;
    if (!dead) {
        const Vector3D ahead(robot.GetFacing() == 1 ? 1.0f : -1.0f, 0.0f, 0.0f);
        // The normal points from the obstacle to the robot: facing right into a wall with normal
        // (-1, 0, 0) gives -1 and a turn. A contact from behind leaves the facing alone. This
        // comes before the geometry test, so other objects turn the robot too.
        if (ahead.Dot(n) < 0.0f) {
            SetState(Turning);
            m_fPathFraction = -1.0f;
        }
        // Anything but level geometry stops here: it can turn the robot, but causes neither bounce
        // nor collision damage.
        if (!PatrolIsWorldGeometry(*other))
            return;
        // A robot moved by its movement box has no physics velocity of its own: its flight is the robot's.
        const Object* const owner = robot.GetOwner();
        Vector3D u = owner ? owner->GetVelocity() : Vector3D();
        if (u.IsZero(PatrolTolerance))
            u = robot.GetVelocity();
        const RobotSettings* const settings = GetSettings();
        const float multiplier = settings ? settings->aerialCollideSpeedMultiplier : 1.0f;
        // Mirrors the velocity at the surface, scaled by the multiplier. Flying at 50 into a wall
        // with normal (-1, 0, 0), a multiplier of 1 gives -50, 0.75 gives -25 and 0.5 just stops
        // the motion into the wall.
        m_vBounceVelocity = u + n * (-2.0f * u.Dot(n) * multiplier);
        m_bBouncePending = true;
        m_fPathFraction = -1.0f;
        DamageInfo hit;
        hit.Type = DamageType_World;
        hit.Amount = settings ? settings->aerialCollideDamage : 0.0f;
        hit.SourceObject = other;
        if (ownActorName && *ownActorName)
            hit.HitParts.PushBack(String(ownActorName));
        hit.HitPosition = contactPoint;
        hit.Direction = n;
        std::fprintf(stderr, "Robots: \"%s\" patrol bounced off \"%s\"\n", owner ? owner->GetName().CStr() : "",
                     other->GetName().CStr());
        if (hit.Amount > 0.0f)
            robot.TakeDamage(hit);
        return;
    }
    const std::int32_t type = other->GetObjectType();
    // A falling wreck explodes at its first contact with something other than a player or
    // projectile. Contacts can repeat, so HasExploded keeps it to one explosion.
    if (type != ObjectType_Projectile && type != ObjectType_Player && !robot.HasExploded())
        robot.Explode(true, nullptr);
}

} // namespace Kestrum
