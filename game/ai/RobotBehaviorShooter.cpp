/*
 * Drives a robot that walks to a stand-off distance from its target, stops, aims, fires a burst
 * and starts over. On the host, Tick settles the facing, then handles aiming and shots, then moves
 * the state machine on. The state machine only sets a horizontal speed target, which
 * ComputeVelocity turns into acceleration. A client receives state, aim angle, facing, aggravation
 * and speed target through HandleEvent, which checks them before use. Each shot also queues a
 * timer, and a shell is spawned when that timer runs out.
 */
#include "game/ai/RobotBehaviorShooter.h"

#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/characters/PlayerCharacter.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/RobotTurnStep.h"
#include "game/services/GameServices.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "world/components/LifetimeComponent.h"
#include "world/components/OnlineComponent.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/SceneManager.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// How far, in radians, the facing angle may be from a quarter turn and still count as sideways in
// UpdateShooting. It is so small that the robot practically has to finish its turn before it aims.
constexpr float ShooterTolerance = 1.1920929e-7f;
constexpr float ShooterHalfPi = 1.5707964f;
constexpr float ShooterPi = 3.1415927f;
// Shells fade out over their last half second.
constexpr float ShooterShellFadeSeconds = 0.5f;
// No host sends a walking speed beyond this; a client refuses one.
constexpr float ShooterMaxReplicatedSpeed = 100000.0f;

// This name and the three below serve both registration and HandleEvent, so the two cannot drift
// apart. Function-local statics are built on first use, which avoids depending on the order of
// static initialization.
const HString& ShooterAimAngleName()
{
    static const HString name("ShootingAngle");
    return name;
}

const HString& ShooterFacingName()
{
    static const HString name("ReplicatedDirection");
    return name;
}

const HString& ShooterAggravatedName()
{
    static const HString name("Aggrivated");
    return name;
}

const HString& ShooterVelocityTargetName()
{
    static const HString name("HorizVelocityTarget");
    return name;
}

// A component of an allowed angle's direction that is zero but for rounding reads as zero, so that 90 degrees
// neither points behind a robot nor scores toward a target level with it.
float ShooterSnapped(const double value)
{
    return std::fabs(value) < 1.0e-6 ? 0.0f : static_cast<float>(value);
}

} // namespace

// A robot of another kind leaves m_pGroundRobot null, which is why its uses are guarded: such a
// robot still runs the states but has no ledge checks, gravity or aim pose from here.
RobotBehaviorShooter::RobotBehaviorShooter(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Shooter)
    , m_pGroundRobot(dynamic_cast<GroundRobot*>(&robot))
{
}

RobotBehaviorShooter::~RobotBehaviorShooter()
{
    m_aPendingShellTimers.Clear();
}

const char* RobotBehaviorShooter::GetStateName(const std::int32_t state)
{
    // The order must follow the state enum; the range check below keeps a bad value from indexing
    // past the table.
    static const char* const names[StateCount] = {"Waiting", "Movement", "ReadyToShoot",
                                                  "Shooting", "TakingDamage", "Campfire"};
    return IsValidState(state) ? names[state] : "Unknown";
}

void RobotBehaviorShooter::RegisterReplicatedVariables()
{
    RobotBehavior::RegisterReplicatedVariables();
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Without an online component none of the four variables is registered and the last good
    // values keep their initial contents.
    if (!online)
        return;
    online->RegisterVariableKind1WithPeriod(&m_fAimAngle, -1.0f, &robot, ShooterAimAngleName(), false);
    online->RegisterVariableKind4(&m_iFacingDirection, &robot, ShooterFacingName(), false);
    online->RegisterVariableKind0WithInterval(&m_bAggravated, &robot, ShooterAggravatedName(), false);
    online->RegisterVariableKind1WithPeriod(&m_fHorizontalVelocityTarget, -1.0f, &robot, ShooterVelocityTargetName(), false);
    // These copies are what HandleEvent restores when a received value is refused, so they start
    // from the values held at registration.
    m_iLastGoodState = GetState();
    m_fLastGoodAimAngle = m_fAimAngle;
    m_iLastGoodFacing = m_iFacingDirection;
    m_fLastGoodVelocityTarget = m_fHorizontalVelocityTarget;
}

// Received values are already in the members when their event arrives. Each checked branch
// therefore repairs the member in place from its last good copy, counts the refusal, and then
// records the accepted value. The aggravated flag needs no check and is passed straight on.
void RobotBehaviorShooter::HandleEvent(const HString name)
{
    if (name == GetStateVariableName()) {
        // Restored through the address because SetState returns early on a client. After a refusal
        // the word usually equals the previous state again, and SyncReplicatedState then has
        // nothing to do.
        if (!IsValidState(GetState())) {
            *GetStateAddress() = m_iLastGoodState;
            ++m_uRefusedValues;
        }
        m_iLastGoodState = GetState();
        SyncReplicatedState();
        return;
    }
    if (name == ShooterAimAngleName()) {
        if (!std::isfinite(m_fAimAngle)) {
            m_fAimAngle = m_fLastGoodAimAngle;
            ++m_uRefusedValues;
        }
        m_fLastGoodAimAngle = m_fAimAngle;
        if (m_pGroundRobot)
            m_pGroundRobot->SetAimAngleDegrees(m_fAimAngle);
        return;
    }
    if (name == ShooterFacingName()) {
        if (m_iFacingDirection != 0 && m_iFacingDirection != 1) {
            m_iFacingDirection = m_iLastGoodFacing;
            ++m_uRefusedValues;
        }
        m_iLastGoodFacing = m_iFacingDirection;
        return;
    }
    if (name == ShooterVelocityTargetName()) {
        // Written as a negated comparison so that NaN is refused too: every comparison with NaN is
        // false, and a plain "greater than" test would let it through.
        if (!(std::fabs(m_fHorizontalVelocityTarget) <= ShooterMaxReplicatedSpeed)) {
            m_fHorizontalVelocityTarget = m_fLastGoodVelocityTarget;
            ++m_uRefusedValues;
        }
        m_fLastGoodVelocityTarget = m_fHorizontalVelocityTarget;
        return;
    }
    if (name == ShooterAggravatedName()) {
        if (m_pGroundRobot)
            m_pGroundRobot->SetAggro(m_bAggravated);
        return;
    }
    RobotBehavior::HandleEvent(name);
}

// A blocked walk ends the approach, and the robot shoots from where it stands.
void RobotBehaviorShooter::OnPathBlocked()
{
    if (!IsCampfireControlled() && GetState() == Movement)
        SetState(ReadyToShoot);
}

// Facing comes first because UpdateShooting only aims once the robot stands sideways. The state
// machine comes last, so a burst that ends in this tick is followed up at once: Waiting with a
// target becomes Movement. On the host the shell timers age in ComputeVelocity.
void RobotBehaviorShooter::Tick(const float dt)
{
    RobotBehavior::Tick(dt);
    UpdateFacing(dt);
    if (IsHost()) {
        UpdateShooting(dt);
        UpdateStateMachine(dt);
    } else {
        SyncReplicatedState();
        AgeShellTimers(dt);
    }
}

float RobotBehaviorShooter::GetTurnStep(const float dt) const
{
    return GetTurnAroundStep(GetRobot().GetSettings(), dt);
}

void RobotBehaviorShooter::FaceCampfireTarget(const float turnStep)
{
    Robot& robot = GetRobot();
    const Object* const owner = robot.GetOwner();
    const float x = owner ? owner->GetPosition().x : robot.GetPosition().x;
    // Only the x difference is passed on, so the robot turns left or right and is never tilted
    // toward a higher or lower target.
    robot.FaceTowards(Vector3D(robot.GetCampfireTargetPosition().x - x, 0.0f, 0.0f), turnStep);
}

void RobotBehaviorShooter::UpdateFacing(const float dt)
{
    Robot& robot = GetRobot();
    const float turnStep = GetTurnStep(dt);
    if (IsCampfireControlled()) {
        const std::uint32_t flags = GetFlags();
        // Under campfire control the robot is turned here only when its movement is controlled and
        // its animation is not; in the other cases this method leaves the facing alone.
        if ((flags & CampfireMovementControl) != 0 && (flags & CampfireAnimationControl) == 0)
            FaceCampfireTarget(turnStep);
        return;
    }
    // A thrown robot looks along its flight. With almost no horizontal speed the direction cannot
    // be normalized, and the last facing is used instead.
    if (robot.IsBeingThrown()) {
        Vector3D direction = robot.GetVelocity();
        direction.z = 0.0f;
        if (!direction.Normalize(1.4210855e-14f))
            direction = Vector3D(m_iFacingDirection == 1 ? 1.0f : -1.0f, 0.0f, 0.0f);
        // Angles are measured from the negative y axis, so flying right gives a cosine of 0 and an
        // angle of +pi/2, and flying left gives -pi/2 after the sign change. The clamp matters
        // because rounding can push the cosine just past 1, where acos returns NaN.
        const float cosine = direction.Dot(Vector3D(0.0f, -1.0f, 0.0f));
        float angle = std::acos(cosine < -1.0f ? -1.0f : (cosine > 1.0f ? 1.0f : cosine));
        if (direction.x < 0.0f)
            angle = -angle;
        robot.SetFacingAngle(angle);
        return;
    }
    const std::int32_t state = GetState();
    // The host picks a side only in these three states, so the robot does not turn around in the
    // middle of a burst or while taking damage. 1 means the target is at a greater x; equal
    // positions give 0.
    if (IsHost() && (state == Waiting || state == Movement || state == ReadyToShoot)) {
        if (const PlayerCharacter* const target = robot.GetAggroTargetPlayer()) {
            const Object* const owner = robot.GetOwner();
            const Object* const targetObject = target->GetOwner();
            const float ownX = owner ? owner->GetPosition().x : robot.GetPosition().x;
            const float targetX = targetObject ? targetObject->GetPosition().x : target->GetPosition().x;
            m_iFacingDirection = ownX < targetX ? 1 : 0;
        }
    }
    robot.SetFacingDirection(m_iFacingDirection, turnStep);
}

bool RobotBehaviorShooter::FireAtTarget(const std::int32_t mode)
{
    // A combat pause counts as handled and returns true without a shot. False means that this
    // machine is not the host.
    if (IsCombatPaused())
        return true;
    if (!IsHost())
        return false;
    GetRobot().FireWeapon(mode);
    return true;
}

float RobotBehaviorShooter::GetShotInterval() const
{
    const RobotSettings* const settings = GetRobot().GetSettings();
    // -1 marks a robot that fires no rounds, which UpdateShooting tests for. Otherwise 600 rounds
    // per minute gives 0.1 seconds between shots.
    if (!settings || settings->roundsPerMinute <= 0)
        return -1.0f;
    return 60.0f / static_cast<float>(settings->roundsPerMinute);
}

void RobotBehaviorShooter::UpdateShooting(const float dt)
{
    Robot& robot = GetRobot();
    const RobotDamageBehavior* const damage = robot.GetDamageBehavior();
    // Returning before the timers advance freezes them, so time spent under campfire control,
    // stunned or juggled does not count toward the next burst.
    if (IsCampfireControlled() || (damage && damage->IsInStunState()) ||
        (m_pGroundRobot && m_pGroundRobot->IsInJugglePhysicsMode()))
        return;
    const RobotSettings* const settings = robot.GetSettings();
    if (!settings)
        return;
    // Both timers run in every state that gets this far. The burst timer restarts when Shooting is
    // entered, so the pause between bursts is measured from start to start.
    m_fTimeSinceLastShot += dt;
    m_fTimeSinceLastBurst += dt;
    const PlayerCharacter* const target = robot.GetAggroTargetPlayer();
    m_bAggravated = target != nullptr;
    if (m_pGroundRobot)
        m_pGroundRobot->SetAggro(m_bAggravated);

    const std::int32_t state = GetState();
    if (state == ReadyToShoot) {
        const Vector3D& velocity = robot.GetVelocity();
        // ReadyToShoot is entered while the robot may still be moving; ComputeVelocity brakes it
        // there, and aiming waits until each axis is below 0.5.
        const bool atRest = std::fabs(velocity.x) < 0.5f && std::fabs(velocity.y) < 0.5f && std::fabs(velocity.z) < 0.5f;
        const bool sideways = std::fabs(std::fabs(robot.GetFacingAngle()) - ShooterHalfPi) < ShooterTolerance;
        // The aim is refreshed on each tick of the preparation window and then kept for the burst.
        // With 3 seconds between bursts and 1 of preparation, aiming starts at 2 seconds and the
        // state changes to Shooting at 3. Without a target neither happens.
        if (target && atRest && sideways &&
            m_fTimeSinceLastBurst >= settings->secondsBetweenBursts - settings->secondsPreparingForBurst) {
            m_fAimAngle = ChooseAimAngle();
            if (m_pGroundRobot)
                m_pGroundRobot->SetAimAngleDegrees(m_fAimAngle);
            if (m_fTimeSinceLastBurst >= settings->secondsBetweenBursts)
                SetState(Shooting);
        }
        // The first round is fired no earlier than the next tick.
        return;
    }
    if (state != Shooting)
        return;
    m_fTimeInShooting += dt;
    // A kind that fires no rounds ("RoundsPerMinute" 0 or less) holds a burst of none.
    const float interval = GetShotInterval();
    const std::int32_t shots = interval < 0.0f ? 0 : settings->numBurstFireShots;
    // At most one round leaves per tick and the timer restarts from zero, so a long tick does not
    // cause several shots at once. The timer is not reset on entering Shooting, so the first round
    // does not wait if the interval has already passed.
    if (m_iShotsFired < shots && m_fTimeSinceLastShot >= interval) {
        m_fTimeSinceLastShot = 0.0f;
        if (Weapon* const weapon = robot.GetCurrentWeaponComponent()) {
            float angle = DegreesToRadians(m_fAimAngle);
            // The first round follows the chosen aim exactly; later ones are spread evenly to both
            // sides. A random draw of 0.75 with a maxKick of 0.1 adds (0.75 - 0.5) * 2 * 0.1 =
            // 0.05, in radians like the converted angle.
            if (m_iShotsFired > 0)
                angle += (GlobalRandom::UniformRandomFloat32() - 0.5f) * 2.0f * settings->maxKick;
            weapon->SetAimAngle(angle);
        }
        FireAtTarget(0);
        // One timer per round, starting at zero; AgeShellTimers spawns the shell once it reaches
        // the eject time.
        m_aPendingShellTimers.PushBack(0.0f);
        ++m_iShotsFired;
    }
    // The burst ends only when all rounds are out and the animation has had its full length, so a
    // short burst does not cut the animation off and a long one is not cut short by it.
    if (m_iShotsFired >= shots && m_fTimeInShooting >= settings->shootingAnimationLengthSeconds)
        SetState(Waiting);
}

void RobotBehaviorShooter::UpdateStateMachine(const float dt)
{
    Robot& robot = GetRobot();
    // Leaves before the speed target is cleared, so a thrown robot keeps its last target.
    if (robot.IsBeingThrown()) {
        SetState(Movement);
        return;
    }
    const bool campfire = IsCampfireControlled();
    // Campfire control overrides the other states and is asserted again on each tick. When it
    // ends, the branch below leads back through ReadyToShoot, since nothing else would leave the
    // Campfire state.
    if (campfire) {
        SetState(Campfire);
    } else if (IsCombatPaused()) {
        SetState(Waiting);
        return;
    } else if (GetState() == Campfire) {
        SetState(ReadyToShoot);
    }
    // Cleared on each tick, so the robot stands still unless a case below asks for speed again.
    m_fHorizontalVelocityTarget = 0.0f;
    const RobotSettings* const settings = robot.GetSettings();
    if (!settings)
        return;
    if (!campfire) {
        // A robot that cannot move skips the approach and goes straight to shooting, whatever its
        // distance.
        if (!settings->canMove && (GetState() == Waiting || GetState() == Movement))
            SetState(ReadyToShoot);
    } else if ((GetFlags() & CampfireMovementControl) != 0 && (GetFlags() & CampfireAnimationControl) == 0) {
        FaceCampfireTarget(GetTurnStep(dt));
    }

    const PlayerCharacter* const target = robot.GetAggroTargetPlayer();
    switch (GetState()) {
    case Waiting:
        if (target)
            SetState(Movement);
        break;
    case Movement: {
        if (!target) {
            SetState(Waiting);
            break;
        }
        if (robot.IsDead())
            break;
        const Object* const owner = robot.GetOwner();
        const float ownX = owner ? owner->GetPosition().x : robot.GetPosition().x;
        // The goal is chosen once per approach and does not follow the target; OnStateChanged
        // clears the flag when Movement is entered again. It lies on the robot's own side of the
        // target: for a target at 10 and an ideal distance of 4, a robot at 0 walks to 6 and one
        // at 20 walks to 14.
        if (!m_bMoveTargetChosen) {
            const Object* const targetObject = target->GetOwner();
            m_vMoveTarget = targetObject ? targetObject->GetPosition() : target->GetPosition();
            if (m_vMoveTarget.x - ownX > 0.0f)
                m_vMoveTarget.x -= settings->idealShootingDistance;
            else
                m_vMoveTarget.x += settings->idealShootingDistance;
            m_bMoveTargetChosen = true;
        }
        const float d = m_vMoveTarget.x - ownX;
        // Side 2 blocks walking right and side 1 blocks walking left. A robot held at a ledge
        // keeps a speed target of zero until the time limit below ends the approach.
        const std::int32_t ledge = m_pGroundRobot ? m_pGroundRobot->GetLedgeSide() : 0;
        if (std::fabs(d) <= settings->idealShootingDistanceRadius)
            SetState(ReadyToShoot);
        else if (d > 0.0f && ledge != 2)
            m_fHorizontalVelocityTarget = GetMoveSpeed();
        else if (d < 0.0f && ledge != 1)
            m_fHorizontalVelocityTarget = -GetMoveSpeed();
        m_fMovementTime += dt;
        // Bounds the approach, so a goal that cannot be reached still ends in shooting.
        if (m_fMovementTime > settings->maxMoveTime)
            SetState(ReadyToShoot);
        break;
    }
    default:
        // A juggled robot takes its present speed as the target, signed by its facing, so the zero
        // set above does not brake it.
        if (m_pGroundRobot && m_pGroundRobot->IsInJugglePhysicsMode()) {
            const float speed = robot.GetVelocity().Length();
            m_fHorizontalVelocityTarget = robot.GetFacing() == 1 ? speed : -speed;
        }
        break;
    }
}

float RobotBehaviorShooter::ChooseAimAngle() const
{
    const Robot& robot = GetRobot();
    const RobotSettings* const settings = robot.GetSettings();
    if (!settings)
        return 0.0f;
    return ChooseAimAngle(*settings, robot.GetFacing() == 1, robot.GetAggroTargetOffset());
}

// Returns degrees measured from +x toward +z. The listed angles are directions in the world, not
// relative to the facing, so a robot facing left needs entries such as 135 or 180.
float RobotBehaviorShooter::ChooseAimAngle(const RobotSettings& settings, const bool facingRight,
                                           const Vector3D& toTarget)
{
    // Free aim skips the list: a target at (1, 0, 1) gives 45 degrees.
    if (settings.shootAtAnyAngle)
        return RadiansToDegrees(std::atan2(toTarget.z, toTarget.x));
    const Vector3D forward(facingRight ? 1.0f : -1.0f, 0.0f, 0.0f);
    float best = 0.0f;
    float bestScore = 0.0f;
    for (const float angle : settings.validShootAngles) {
        if (!std::isfinite(angle))
            continue;
        const double radians = static_cast<double>(angle) * 0.017453292519943295;
        const Vector3D candidate(ShooterSnapped(std::cos(radians)), 0.0f, ShooterSnapped(std::sin(radians)));
        // Drops directions behind the robot: facing left, 45 degrees is skipped and 135 stays.
        // Straight up gives exactly 0 after the snapping and is kept for both sides.
        if (candidate.Dot(forward) < 0.0f)
            continue;
        // The candidates have unit length, so the highest dot product is the smallest angle to the
        // target. For a target at (3, 0, 2) the angles 0, 45 and 90 score 3, about 3.54 and 2, and
        // 45 wins. A tie keeps the earlier entry, and if nothing scores above zero the result is
        // 0.
        const float score = candidate.Dot(toTarget);
        if (score > bestScore) {
            best = angle;
            bestScore = score;
        }
    }
    return best;
}

// Ages the timers and compacts the list in place; kept never passes index, so no unread entry is
// overwritten. With an eject time of 0.35 and a step of 0.1, ages 0.1 and 0.3 become one kept
// timer at 0.2 and one shell due.
void RobotBehaviorShooter::AgeShellTimers(const float dt)
{
    if (m_aPendingShellTimers.IsEmpty())
        return;
    const RobotSettings* const settings = GetRobot().GetSettings();
    // Without settings every timer is due at once, and EjectShell then returns without spawning,
    // so the list still empties.
    const float ejectTime = settings ? settings->shellEjectTime : 0.0f;
    std::uint32_t kept = 0;
    std::uint32_t due = 0;
    for (std::uint32_t index = 0; index < m_aPendingShellTimers.GetSize(); ++index) {
        const float age = m_aPendingShellTimers[index] + dt;
        if (age >= ejectTime)
            ++due;
        else
            m_aPendingShellTimers[kept++] = age;
    }
    m_aPendingShellTimers.Resize(kept);
    // Shells are spawned only after the list has its final size, so the loop above never runs
    // while EjectShell is working.
    for (std::uint32_t shell = 0; shell < due; ++shell)
        EjectShell();
}

void RobotBehaviorShooter::EjectShell()
{
    Robot& robot = GetRobot();
    const RobotSettings* const settings = robot.GetSettings();
    // A robot without a shell file ejects nothing, and neither the counter nor the cartridge
    // effect below is touched.
    if (!settings || !settings->shellMeshFilename.IsValid())
        return;
    const GameStateService* const state = GameServices::State();
    SceneManager* const scene = state ? state->GetEngine().GetSceneManager() : nullptr;
    const Object* const owner = robot.GetOwner();
    if (!scene || !owner)
        return;
    const bool facingRight = robot.GetFacing() == 1;
    // The shell leaves backwards.
    const float side = facingRight ? -1.0f : 1.0f;
    // A robot facing left gets its shell turned half a circle about z, mirroring the right-facing
    // case. The spawn point is moved backwards by the collision extent, away from the robot's
    // centre.
    const Quaternion rotation = facingRight ? Quaternion::Identity : Quaternion::CreateFromRotationZ(ShooterPi);
    const Vector3D position = robot.GetPosition() + Vector3D(side * robot.GetCollisionExtents().x, 0.0f, 0.0f);
    SceneManager::ObjectHandleList created;
    scene->SpawnLevelFile(settings->shellMeshFilename, Matrix4D::CreateFromRotationAndTranslation(rotation, position), 0,
                          created, false);
    bool first = true;
    // The level file may create several objects, and each live one gets its own speed and
    // lifetime.
    for (const ObjectHandle handle : created) {
        Object* const shell = handle.GetPtr();
        if (!shell)
            continue;
        if (auto* const actor = static_cast<PhysXActorComponent*>(shell->GetPhysXActorComponent())) {
            // A random draw of 0.5 gives exactly the configured speed; lower and higher draws
            // scale it evenly around that, and side gives it the backward direction.
            const float speed = (GlobalRandom::UniformRandomFloat32() + 0.5f) * side * settings->shellEjectVelocity;
            actor->SetLinearVelocity(Vector3D(speed, 0.0f, 0.0f));
        }
        // The fade length is set before the component is activated. Without a lifetime the shells
        // would pile up in the scene.
        auto* const life = new (MemoryBudgets::Game) LifetimeComponent(settings->shellLifetime);
        life->SetFadeoutDuration(ShooterShellFadeSeconds);
        shell->AddComponent(life);
        life->Activate();
        // Remembers the first object that is still alive: null handles are skipped before the flag
        // is cleared.
        if (first)
            m_hLastShell = handle;
        first = false;
    }
    // Counts ejections, not objects, so a file with several parts adds one.
    ++m_uShellsEjected;
    if (m_pGroundRobot)
        m_pGroundRobot->PlayExpelCartridge();
}

void RobotBehaviorShooter::ComputeVelocity(Vector3D& acceleration, const float dt)
{
    Robot& robot = GetRobot();
    const Vector3D& velocity = robot.GetVelocity();
    if (!IsCampfireControlled() && !IsCombatPaused()) {
        if (robot.IsOnGround()) {
            // Cancels the whole velocity in one step, which lets the at-rest test in
            // UpdateShooting pass. The other states steer toward the speed target along the ground
            // instead, unless the robot is dead.
            if (GetState() == ReadyToShoot)
                acceleration += velocity * (-1.0f / dt);
            else if (!robot.IsDead())
                acceleration += robot.ComputeAccelerationAlongSurface(robot.GetGroundNormal(),
                                                                      m_fHorizontalVelocityTarget, dt);
        } else if (m_pGroundRobot) {
            acceleration += m_pGroundRobot->GetGravity();
        }
    } else {
        const std::uint32_t flags = GetFlags();
        const bool movementControl = (flags & CampfireMovementControl) != 0;
        const bool animationControl = (flags & CampfireAnimationControl) != 0;
        // These branches assign instead of adding, so they discard acceleration already collected
        // by the caller. Without movement control the robot just loses its x speed.
        if (!movementControl) {
            acceleration = Vector3D(-velocity.x / dt, 0.0f, 0.0f);
        } else if (!animationControl) {
            const Object* const owner = robot.GetOwner();
            const float x = owner ? owner->GetPosition().x : robot.GetPosition().x;
            // After one step the x velocity equals the remaining distance: 4 units away gives a
            // speed of 4, so the robot slows down as it gets close. When animation is controlled
            // as well, the acceleration is left as it came in.
            acceleration = Vector3D((robot.GetCampfireTargetPosition().x - x - velocity.x) / dt, 0.0f, 0.0f);
        }
    }
    AgeShellTimers(dt);
}

void RobotBehaviorShooter::OnRobotDied()
{
    RobotBehavior::OnRobotDied();
    // Once IsDead is true, SetState stores TakingDamage whatever value is passed.
    SetState(Waiting);
    if (m_pGroundRobot)
        m_pGroundRobot->SetRecoveringFromStun(false);
}

void RobotBehaviorShooter::OnEnterDamageState()
{
    SetState(TakingDamage);
}

void RobotBehaviorShooter::OnExitDamageState()
{
    if (m_pGroundRobot)
        m_pGroundRobot->SetRecoveringFromStun(false);
    // A dead robot has its recovery flag cleared but does not go back into the state cycle.
    if (GetRobot().IsDead())
        return;
    // Makes the robot wait a full shot interval after being hit before the next round.
    m_fTimeSinceLastShot = 0.0f;
    SetState(Waiting);
}

void RobotBehaviorShooter::SetState(const std::int32_t value)
{
    if (!IsHost())
        return;
    Robot& robot = GetRobot();
    const std::int32_t from = GetState();
    // Death pins the word to TakingDamage. It is written directly, past the base class's SetState,
    // so no later request brings a dead robot back into the cycle.
    if (robot.IsDead()) {
        *GetStateAddress() = TakingDamage;
    } else {
        // Only the states that may turn toward a target allow a gradual turn. SyncReplicatedState
        // repeats this list for clients, and the two must stay the same.
        robot.SetAllowsGradualTurn(value == Waiting || value == Movement || value == ReadyToShoot);
        robot.SetJumpAllowed(false);
        RobotBehavior::SetState(value);
    }
    // The state machine requests the same state on many ticks, so only a real change is logged.
    if (GetState() != from)
        LogStateChange("", from, GetState());
}

// Resets what the entered state counts on: a new walk needs a fresh goal and time limit, and a new
// burst needs zeroed shot and time counters, or it would end at once on the old ones.
void RobotBehaviorShooter::OnStateChanged()
{
    const std::int32_t state = GetState();
    if (state == Movement) {
        m_fMovementTime = 0.0f;
        m_bMoveTargetChosen = false;
    } else if (state == Shooting) {
        m_fTimeSinceLastBurst = 0.0f;
        m_iShotsFired = 0;
        m_fTimeInShooting = 0.0f;
        const RobotSettings* const settings = GetRobot().GetSettings();
        if (m_pGroundRobot && settings)
            m_pGroundRobot->SetShootTime(settings->shootingAnimationLengthSeconds);
    }
    // Runs on every change, so leaving Shooting for any state also clears the attack flag.
    if (m_pGroundRobot)
        m_pGroundRobot->SetAttacking(state == Shooting);
}

void RobotBehaviorShooter::SyncReplicatedState()
{
    // Read before the base class handles the change, so the log line below still has the old
    // state. Returning when nothing changed makes it cheap to call on each tick.
    const std::int32_t from = GetPreviousState();
    const std::int32_t state = GetState();
    if (state == from || !IsValidState(state))
        return;
    // Done here because SetState, which sets this on the host, returns early on a client.
    GetRobot().SetAllowsGradualTurn(state == Waiting || state == Movement || state == ReadyToShoot);
    RobotBehavior::SyncReplicatedState();
    LogStateChange("follows the host: ", from, state);
}

String RobotBehaviorShooter::GetDebugStateText() const
{
    return String(GetStateName(GetState()));
}

void RobotBehaviorShooter::LogStateChange(const char* const how, const std::int32_t from, const std::int32_t to) const
{
    const Object* const owner = GetRobot().GetOwner();
    std::fprintf(stderr, "Robots: \"%s\" shooter state %s%s -> %s\n", owner ? owner->GetName().CStr() : "", how,
                 GetStateName(from), GetStateName(to));
}

} // namespace Kestrum
