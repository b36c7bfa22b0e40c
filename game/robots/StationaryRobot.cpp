/*
 * Runs a robot that gravity, root motion or a campfire can move, but not facing changes or
 * knock-back. UpdateState settles the base state, then the collision group and the end of juggle
 * mode; UpdatePostState moves the object on the host, while a client follows the server position.
 * Both halves share m_bJugglePhysicsMode: hits switch it on, death or standing on the ground
 * switches it off, and it decides the collision group and the movement mask. Only the host writes
 * it here, and it is registered for replication.
 */
#include "game/robots/StationaryRobot.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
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

#include <cmath>

namespace Kestrum {

namespace {

// Collision groups of the robot's movement box, as the walkers use them: meeting players, passing through
// them, dead.
constexpr std::uint16_t StationaryPlayerCollidingGroup = 3;
constexpr std::uint16_t StationaryPlayerPassingGroup = 11;
constexpr std::uint16_t StationaryDeadGroup = 17;
constexpr std::uint32_t StationaryPlayerGroupBit = 0x20u;

OnlineComponent* StationaryOnlineOf(const Object* owner)
{
    // The cast has no run-time check; callers must handle null, which comes back for a missing
    // owner or component.
    return owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
}

} // namespace

// A missing owner counts as inactive, so callers need no null test of their own.
bool StationaryRobot::IsOwnerActive() const
{
    const Object* const owner = GetOwner();
    return owner && !owner->IsPendingDeletion();
}

void StationaryRobot::SetJugglePhysicsMode(const bool on)
{
    if (IsHost())
        m_bJugglePhysicsMode = on;
}

// Prefers the scene that the robot's own movement component is in and falls back to the engine's
// scene, so an object without a movement box still gets a value. With no scene from either,
// gravity is zero.
Vector3D StationaryRobot::GetGravity() const
{
    const RobotSettings* const settings = GetSettings();
    if (!settings || !settings->useGravity)
        return Vector3D();
    const Object* const owner = GetOwner();
    const auto* const movement = owner ? static_cast<const MovementComponent*>(owner->GetMovementComponent()) : nullptr;
    const PhysXScene* scene = movement ? movement->GetScene() : nullptr;
    if (!scene) {
        const GameStateService* const state = GameServices::State();
        const PhysXManager* const physics = state ? state->GetEngine().GetPhysicsManager() : nullptr;
        scene = physics ? physics->GetScene() : nullptr;
    }
    return scene ? scene->GetGravity() : Vector3D();
}

void StationaryRobot::RegisterReplicatedVariables()
{
    static const HString juggleMode("JugglePhysicsMode");
    if (OnlineComponent* const online = StationaryOnlineOf(GetOwner())) {
        // Registers the member by address, so its value is read or written in place.
        online->RegisterVariableKind0(&m_bJugglePhysicsMode, -1.0f, this, juggleMode, false);
        online->RegisterOrientation(Quaternion::Identity);
    }
    Robot::RegisterReplicatedVariables();
}

void StationaryRobot::InitializeAnimationControlParameters()
{
    Robot::InitializeAnimationControlParameters();
    if (OnlineComponent* const online = StationaryOnlineOf(GetOwner()))
        online->SetApplyOrientation(true);
}

void StationaryRobot::ApplyRobotSettings()
{
    Robot::ApplyRobotSettings();
    if (GetSettings())
        SetTakesDamageFromRobots(GetSettings()->canTakeDamageFromRobots);
}

// Ends juggle mode after the base has handled the death; on a client the second call changes
// nothing.
void StationaryRobot::Died()
{
    Robot::Died();
    SetJugglePhysicsMode(false);
}

void StationaryRobot::UpdateState(const float dt)
{
    // An object on its way out of the level only waits for its removal.
    if (!IsOwnerActive())
        return;
    RobotBehavior* const behavior = GetBehavior();
    if (!behavior)
        return;
    Robot::UpdateState(dt);
    behavior->OnStateChanged();

    if (IsHost()) {
        const RobotSettings* const settings = GetSettings();
        // The first matching case wins, so a dead robot that is still in juggle mode gets 17 and
        // not 11. The group is chosen before juggle mode may end below, so a robot that lands in
        // this update returns to group 3 in the next one.
        std::uint16_t group = StationaryPlayerCollidingGroup;
        if (IsDead())
            group = StationaryDeadGroup;
        else if ((settings && !settings->collidesWithPlayer) || m_bJugglePhysicsMode)
            group = StationaryPlayerPassingGroup;
        else if (behavior->IsCampfireControlled() && behavior->IsCampfireCollisionDisabled())
            group = StationaryPlayerPassingGroup;
        if (group != GetCollisionGroup())
            SetCollisionGroup(group);
    }
    // Never in the frame the mode came on: a robot knocked up from the ground first has to leave it.
    if (m_bJugglePhysicsMode && m_bJuggledLastFrame && IsOnGround())
        SetJugglePhysicsMode(false);
    if (IsOnGround() && IsBeingThrown())
        EndThrow();
    UpdateAggroTarget();
    // Stored last, so the landing test above sees the previous update's value. A hit before update
    // 1 leaves the mode on there, even on the ground; from update 2 on, standing on the ground
    // ends it.
    m_bJuggledLastFrame = m_bJugglePhysicsMode;
}

void StationaryRobot::UpdatePostState(const float dt)
{
    OnlineComponent* const online = StationaryOnlineOf(GetOwner());
    if (!IsHost()) {
        // A client takes its position from the server even when the object awaits deletion; only
        // the base update is skipped then. It never reaches ApplyMovement from here.
        if (online)
            online->ApplyServerPosition(dt, GetMovementCollisionMask());
        if (IsOwnerActive())
            Robot::UpdatePostState(dt);
        return;
    }
    if (!IsOwnerActive())
        return;
    Robot::UpdatePostState(dt);
    ApplyMovement(dt);
    // Must follow the move, so that the ground state belongs to the new position; the next
    // UpdateState reads IsOnGround for landing and throws.
    UpdateGroundState();
    OnPostStateUpdated();
}

void StationaryRobot::SetFacingDirection(const std::int32_t facing, const float step)
{
    (void)facing;
    (void)step;
}

bool StationaryRobot::IsCampfireControlled() const
{
    return GetBehavior() && GetBehavior()->IsCampfireControlled();
}

// Takes the player bit out during juggle mode and leaves the others: 0x29 becomes 0x09. Clients
// use this mask too, when they apply the server position.
std::uint32_t StationaryRobot::GetMovementCollisionMask() const
{
    const std::uint32_t mask = Robot::GetMovementCollisionMask();
    return m_bJugglePhysicsMode ? mask & ~StationaryPlayerGroupBit : mask;
}

void StationaryRobot::ApplyPendingAcceleration(Vector3D& acceleration, const float dt)
{
    (void)dt;
    // Overwrites what the caller passed in instead of adding to it, which is how other
    // accelerations are dropped.
    acceleration = GetGravity();
}

// The three hit handlers differ only in the base call; on a client they leave juggle mode as it
// is.
void StationaryRobot::OnSlideHit()
{
    Robot::OnSlideHit();
    SetJugglePhysicsMode(true);
}

void StationaryRobot::OnBodySlamHit()
{
    Robot::OnBodySlamHit();
    SetJugglePhysicsMode(true);
}

void StationaryRobot::OnMeleeHit()
{
    Robot::OnMeleeHit();
    SetJugglePhysicsMode(true);
}

// The damage behaviour decides alone when there is one; the base answer is only a fallback.
bool StationaryRobot::IsStunned() const
{
    const RobotDamageBehavior* const damage = GetDamageBehavior();
    return damage ? damage->IsInStunState() : Robot::IsStunned();
}

void StationaryRobot::ApplyNetFXFlags()
{
    Robot::ApplyNetFXFlags();
    // Clearing comes after the base call, so the base still finds the flags set.
    ClearNetEffectFlags();
}

// Tries three sources of movement in order, and the first that applies ends the call: root motion,
// campfire placement, then the computed step. Only the last one resets the facing and sets the
// velocity here.
void StationaryRobot::ApplyMovement(const float dt)
{
    Object* const owner = GetOwner();
    if (!owner)
        return;
    // Guards the division by dt below: a zero, tiny, negative or non-finite step leaves the
    // velocity unchanged.
    const bool timed = std::isfinite(dt) && dt > FloatEpsilon;
    auto* const animation = static_cast<AnimationComponent*>(owner->GetAnimationComponent());
    if (RobotMotion::ApplyRootMotion(*this, *owner, animation, dt))
        return;
    if (RobotMotion::IsMovedByCampfire(*this)) {
        // MoveBy takes an offset, so the target is turned into the difference from the current
        // position.
        MoveBy(GetCampfireTargetPosition() - owner->GetPosition());
        return;
    }
    const RobotSettings* const settings = GetSettings();
    if (!settings || !settings->rotationSpecifiedBySpawnerRotation)
        SetFacingAngle(0.0f);
    // The level's stand-ins have no movement box: they stay where the level put them.
    if (!owner->GetMovementComponent())
        return;
    const Vector3D before = owner->GetPosition();
    Vector3D displacement;
    ComputeMovement(displacement, dt, false);
    MoveBy(displacement);
    // Measured from the positions before and after, not from the requested displacement, so a move
    // that stops short gives a lower velocity. Covering 5 units in 0.05 s gives 100 units a
    // second.
    if (timed)
        SetVelocity((owner->GetPosition() - before) * (1.0f / dt));
}

} // namespace Kestrum
