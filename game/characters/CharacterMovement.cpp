/*
 * Advances a character through a frame in two passes. Tick leads to UpdateState, which moves the
 * character and runs its timers, and PostTick leads to UpdatePostState, which applies the server's
 * position on clients and reads the ground. Time-sliced characters in play reach both passes
 * through queues, so an update may come frames later with gathered time. Velocity is integrated
 * either by ComputeMovement, which returns a displacement, or by UpdateCharacterMovement, which
 * moves the character itself. Both work on m_vVelocity, and the ground state kept between passes
 * steers slopes, landing and platform carrying.
 */
#include "game/characters/Character.h"

#include "core/math/GlobalRandom.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "game/characters/CharacterUpdateQueue.h"
#include "game/characters/MovingGeometry.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/components/OnlineComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

// Slack for comparing positions and distances, so that float rounding does not count as leaving
// the plane or being stopped.
constexpr float MovementEpsilon = 0.001f;

MovementComponent* GetMovement(const Object* owner)
{
    return owner ? static_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr;
}

// Queued characters are those of objects in play: in their scene and not on their way out.
bool IsInPlay(const Object* owner)
{
    return owner && owner->IsInScene() && !owner->IsPendingDeletion();
}

} // namespace

void Character::Tick(const float dt)
{
    // The flag says the ground update has carried the character this frame; moving geometry sets it again
    // in its own post-tick.
    m_bCarriedByPlatform = false;
    if (!UsesTimeSlicedUpdate()) {
        UpdateState(dt);
    } else {
        Object* const owner = GetOwner();
        const bool queued = IsInPlay(owner);
        if (queued) {
            UpdateQueued(GetUpdateStateQueue(), dt, this);
        } else {
            // An object out of play leaves the line before it updates directly. Otherwise its old
            // entry would run it a second time with the gathered seconds, which are dropped here.
            GetUpdateStateQueue().Remove(this);
            UpdateState(dt);
        }
        if (auto* const model = owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr)
            model->SetUpdateDeferred(queued && GetUpdateStateQueue().GetSize() > 0);
    }
    // Runs on every tick, also when the queue gave this frame's run to another character.
    OnTickEnd();
}

void Character::PostTick(const float dt)
{
    if (!UsesTimeSlicedUpdate()) {
        UpdatePostState(dt);
        return;
    }
    Object* const owner = GetOwner();
    const bool queued = IsInPlay(owner);
    if (queued) {
        // This queue is separate from the one in Tick, so a character's state and post-state runs
        // can fall in different frames.
        UpdateQueued(GetUpdatePostStateQueue(), dt, this);
    } else {
        GetUpdatePostStateQueue().Remove(this);
        UpdatePostState(dt);
    }
    if (auto* const model = owner ? static_cast<ModelComponent*>(owner->GetModelComponent()) : nullptr)
        model->SetUpdateDeferred(queued && GetUpdatePostStateQueue().GetSize() > 0);
}

// From the queue, dt is the time gathered since the last run, held to UpdateQueue::MaxRunSeconds,
// so the timers below count down by that and not by the frame time.
void Character::UpdateState(const float dt)
{
    MoveStep(dt);
    SetControlParameterFloat(m_uRandomParamId, GlobalRandom::UniformRandomFloat32());
    if (m_fMeleeImmunityTimer > 0.0f)
        m_fMeleeImmunityTimer -= dt;
    // Read before the timer goes down, so the update in which the time runs out still shows the
    // turn. With 0.05 s left and a step of 0.1 s, this update writes true and the next one false.
    const bool changing = m_fDirectionChangeTimer > 0.0f;
    if (m_uChangingDirectionParamId != InvalidAnimationId) {
        SetControlParameterBool(m_uChangingDirectionParamId, changing);
    } else if (changing || m_bChangingDirectionShown) {
        // Characters whose parameter ids were not looked up (the player keeps its own list) find the
        // parameter by its plain name while a turn shows.
        static const String parameter("IsChangingDirection");
        const std::uint16_t id = GetAnimationNodeId(parameter);
        auto* const animation = GetOwner() ? static_cast<AnimationComponent*>(GetOwner()->GetAnimationComponent()) : nullptr;
        if (animation && id != InvalidAnimationId)
            animation->SetControlParameter(id, changing);
        // Remembering the shown value allows one more pass after the turn ends, which writes
        // false. Without it the parameter would stay true.
        m_bChangingDirectionShown = changing;
    }
    if (changing)
        m_fDirectionChangeTimer -= dt;
    FlushDamageNumbers();

    const NetworkManager* const network = NetworkManager::GetInstance();
    const float period = GetStateSendPeriod();
    if (network && network->IsServer() && network->GetConnectionCount() > 0 && GetOwner() &&
        GetOwner()->GetOnlineComponent() && SendsPeriodicState() && period > FloatEpsilon) {
        m_fPeriodicSendTimer += dt;
        if (m_fPeriodicSendTimer >= period) {
            // Starts from zero and not from the overshoot, so there is at most one send per
            // update. With a period of 0.1 s and steps of 0.06 s, sends come every 0.12 s.
            m_fPeriodicSendTimer = 0.0f;
            SendPeriodicState();
        }
    }
}

void Character::UpdatePostState(const float dt)
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    Object* const owner = GetOwner();
    auto* const online = owner ? static_cast<OnlineComponent*>(owner->GetOnlineComponent()) : nullptr;
    // Comes before the ground update, so the ground is read after any move made here.
    if (network && !network->IsServer() && online)
        online->ApplyServerPosition(dt, GetMovementCollisionMask());
    UpdateGroundState();
    OnPostStateUpdated();
}

void Character::MoveStep(float) {}

void Character::ComputeMovement(Vector3D& displacement, const float dt, const bool keepOnPlayPlane)
{
    displacement = Vector3D();
    // A step of no time integrates nothing: the pending velocity waits for a step that can reach it.
    if (!std::isfinite(dt) || dt <= FloatEpsilon)
        return;
    Vector3D acceleration;
    ResetVerticalVelocity();
    ApplyPendingAcceleration(acceleration, dt);
    IntegrateVelocity(acceleration, dt);
    displacement = (m_vVelocity + m_vPlatformVelocity) * dt;
    // Platform velocity counts for one step; whoever supplies it must set it again.
    m_vPlatformVelocity = Vector3D();
    const Object* const owner = GetOwner();
    const LevelService* const level = GameServices::Level();
    if (keepOnPlayPlane && owner && level) {
        // The way back to the play plane is made in one step, replacing the y from velocity: at y
        // 97 with the plane at 100, displacement.y becomes 3.
        const float depth = level->GetPlayerPlaneY();
        if (std::fabs(owner->GetPosition().y - depth) > MovementEpsilon)
            displacement.y = depth - owner->GetPosition().y;
    }
}

void Character::ApplyPendingAcceleration(Vector3D& acceleration, const float dt)
{
    if (!m_bDamageAccelerationPending || !std::isfinite(dt) || dt <= FloatEpsilon)
        return;
    // Chosen so that IntegrateVelocity lands on the wanted velocity before damping, whatever the
    // step. From 100 to 400 in 0.1 s this gives 3000, and 3000 * 0.1 adds the missing 300.
    acceleration = (m_vDamageAcceleration - m_vVelocity) * (1.0f / dt);
    m_bDamageAccelerationPending = false;
    m_vDamageAcceleration = Vector3D();
}

void Character::IntegrateVelocity(const Vector3D& acceleration, const float dt)
{
    if (!std::isfinite(dt) || dt <= FloatEpsilon || !acceleration.IsFinite())
        return;
    const float damping = GetVelocityDamping();
    m_vVelocity += acceleration * dt;
    // Damping is a share per step, not per second: 0.1 turns 400 into 360 however long the step
    // was. Components under 1 are then zeroed, so the decay comes to an end.
    m_vVelocity = m_vVelocity * (1.0f - damping);
    if (std::fabs(m_vVelocity.x) < 1.0f)
        m_vVelocity.x = 0.0f;
    if (std::fabs(m_vVelocity.y) < 1.0f)
        m_vVelocity.y = 0.0f;
    if (std::fabs(m_vVelocity.z) < 1.0f)
        m_vVelocity.z = 0.0f;
    if (IsHost())
        m_vNetVelocity = m_vVelocity;
}

void Character::UpdateGroundState()
{
    MovementComponent* const movement = GetMovement(GetOwner());
    if (!movement)
        return;
    // Kept from the last update, since landing is the change from air to ground.
    const bool wasOnGround = m_bOnGround;
    m_vGroundNormal = Vector3D(0.0f, 0.0f, 1.0f);
    m_bOnGround = movement->IsOnGround();
    const Object* ground = nullptr;
    if (m_bOnGround) {
        m_vGroundNormal = movement->GetGroundNormal();
        ground = movement->GetGroundHandle().GetPtr();
    } else {
        // In the air the normal is the zero vector, so it must not be taken for a direction.
        m_vGroundNormal = Vector3D();
    }
    if (ground && ground->GetObjectType() == ObjectType_DynamicWorldGeometry) {
        // Carried along the level by the geometry's move since the last ground update on it.
        const auto* const geometry = dynamic_cast<const MovingGeometry*>(ground->GetGameComponent());
        // Without MovingGeometry the move is the difference from the stored position, which means
        // something only if this was the platform last time too. A platform seen at x 200 and now
        // at 205 carries the character by 5.
        if (!m_bCarriedByPlatform && (geometry || m_hPlatform == ground->GetHandle())) {
            const float moved =
                geometry ? geometry->GetLastMove().x : ground->GetPosition().x - m_vPlatformPosition.x;
            if (std::isfinite(moved) && moved != 0.0f)
                MoveBy(Vector3D(moved, 0.0f, 0.0f));
            m_bCarriedByPlatform = true;
        }
        m_hPlatform = ground->GetHandle();
        m_vPlatformPosition = ground->GetPosition();
        m_vPlatformVelocity.y = 0.0f;
    } else {
        m_hPlatform = ObjectHandle();
        m_vPlatformVelocity = Vector3D();
    }
    // Called last, so the handler sees the new normal and platform.
    if (!wasOnGround && m_bOnGround)
        OnLanded();
}

void Character::AlignDirectionToGround(Vector3D& out, const Vector3D& d, const float airScale) const
{
    if (!m_bOnGround) {
        out = d * airScale;
        return;
    }
    const Vector3D& n = m_vGroundNormal;
    const bool flat = std::fabs(n.x) <= FloatEpsilon && std::fabs(n.y) <= FloatEpsilon && std::fabs(n.z - 1.0f) <= FloatEpsilon;
    // Written as a negation so that a NaN normal also leaves the direction unturned.
    if (flat || !(n.z > 0.0f)) {
        out = d;
        return;
    }
    // The clamp keeps rounding from giving acos a value outside its range. For the normal (-0.6,
    // 0, 0.8) the angle is about 36.9 degrees, and the direction (1, 0, 0) becomes about (0.8, 0,
    // 0.6), up the slope.
    float angle = std::acos(std::clamp(n.z, -1.0f, 1.0f));
    // (n x up).y = -n.x: ground rising towards +x turns the direction up that way.
    if (-n.x > 0.0f)
        angle = -angle;
    out = Quaternion::CreateFromRotationY(angle).Rotate(d);
}

void Character::UpdateMovement(const float dt)
{
    UpdateCharacterMovement(dt);
}

void Character::ComputeMoveAcceleration(Vector3D& acceleration, float)
{
    acceleration = Vector3D(0.0f, 0.0f, m_fCharacterGravityZ);
}

std::uint32_t Character::GetMovementCollisionMask() const
{
    // All bits but 22, 23, 27 and 28, which is 0xE73FFFFF. Movement here and the server position
    // on clients use the same mask.
    return ~(0x400000u | 0x800000u | 0x8000000u | 0x10000000u);
}

void Character::UpdateWallProbes()
{
    const MovementComponent* const movement = GetMovement(GetOwner());
    if (movement)
        SetGroundProbe(movement->IsOnGround(), movement->GetGroundNormal());
}

Vector3D Character::ComputeGroundAccelerationTowards(const float targetSpeedX, const float dt,
                                                     const float maxAcceleration) const
{
    if (!(dt > 0.0f))
        return Vector3D();
    // The acceleration that would reach the target in one step, then limited. From rest to 300 in
    // 0.1 s needs 3000; a limit of 2000 gives 200 after this step.
    const float wanted = (targetSpeedX - m_vVelocity.x) / dt;
    const float limit = std::max(maxAcceleration, 0.0f);
    return Vector3D(std::clamp(wanted, -limit, limit), 0.0f, 0.0f);
}

void Character::UpdateCharacterMovement(const float dt)
{
    Object* const owner = GetOwner();
    MovementComponent* const movement = GetMovement(owner);
    if (!owner || !(dt > 0.0f))
        return;

    UpdateWallProbes();
    Vector3D acceleration;
    ComputeMoveAcceleration(acceleration, dt);
    if (!acceleration.IsFinite())
        acceleration = Vector3D();
    // The pending change is a velocity, so it is added whole and once, not scaled by dt.
    Vector3D velocity = m_vVelocity + acceleration * dt + m_vPendingVelocityChange;
    m_vPendingVelocityChange = Vector3D();
    // The floor of 0 lets strong friction stop the character but not reverse it: friction 8 over
    // 0.2 s would give a factor of -0.6.
    velocity.x *= std::max(0.0f, 1.0f - GetFriction() * dt);
    m_vVelocity = velocity;
    // Works on the member, hence the store before it and the read back after it.
    ClearDepthVelocity();
    velocity = m_vVelocity;

    if (!movement) {
        owner->SetPosition(owner->GetPosition() + velocity * dt);
        return;
    }
    const bool wasOnGround = movement->IsOnGround();
    const Vector3D groundBefore = m_vGroundNormal;
    const Vector3D before = movement->GetPosition();
    movement->SetMinGroundNormalZ(GetWalkableGroundCosine());
    const std::uint32_t mask = GetMovementCollisionMask();
    movement->Move(velocity * dt, mask, false);

    // Walking down a slope, off a step or over the top of a slope leaves the ground for a moment; within the
    // ground-check distance (and the height just climbed along a slope) the box is put back on walkable ground
    // below it, unless it moves off the ground.
    const float checkDistance = GetGroundCheckDistance();
    // Tells walking from jumping. With the normal (-0.6, 0, 0.8), climbing at (80, 0, 60) has a
    // dot product of 0 and may snap, while a jump at (0, 0, 300) gives 240 and is left alone.
    const bool alongGround = velocity.z <= 0.0f || velocity.Dot(groundBefore) <= 0.0f;
    if (wasOnGround && !movement->IsOnGround() && alongGround && !m_bLandingPending && checkDistance > 0.0f) {
        const float snap = checkDistance + std::max(0.0f, movement->GetPosition().z - before.z);
        Vector3D normal;
        ObjectHandle hit;
        // Starts negative, so a sweep that reports no distance cannot cause a snap.
        float distance = -1.0f;
        if (movement->Sweep(normal, hit, distance, Vector3D(0.0f, 0.0f, -snap), mask, Vector3D()) &&
            normal.z >= GetWalkableGroundCosine() && distance >= 0.0f)
            movement->Move(Vector3D(0.0f, 0.0f, -(distance + movement->GetSkinWidth())), mask, false);
    }

    // Taken again after the snap, which may have put the character back on the ground.
    SetGroundProbe(movement->IsOnGround(), movement->GetGroundNormal());
    const Vector3D moved = movement->GetPosition() - before;
    // The speed the move really made: walls and floors take what they stopped.
    if (std::fabs(moved.x) + MovementEpsilon < std::fabs(velocity.x * dt))
        m_vVelocity.x = moved.x / dt;
    // Falling at -300 for 0.1 s wants -30; if the floor stops it at -12, the speed becomes -120.
    // An upward push gives 0, not a rise.
    if (velocity.z < 0.0f && moved.z > velocity.z * dt + MovementEpsilon)
        m_vVelocity.z = std::min(0.0f, moved.z / dt);
    if (velocity.z > 0.0f && moved.z + MovementEpsilon < velocity.z * dt)
        m_vVelocity.z = std::max(0.0f, moved.z / dt);
}

void Character::SetCollisionGroup(const std::uint16_t group)
{
    // A client's group is the host's, as it arrives.
    if (!IsHost())
        return;
    m_iReplicatedCollisionGroup = group;
    ApplyCollisionGroup(group);
}

void Character::ApplyCollisionGroup(const std::uint16_t group)
{
    // Kept even without a movement component to pass it to.
    m_uCollisionGroup = group;
    if (MovementComponent* const movement = GetMovement(GetOwner()))
        movement->SetCollisionGroup(group);
}

} // namespace Kestrum
