#include "game/characters/Character.h"

#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/text/String.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

constexpr float MovementEpsilon = 0.001f;

MovementComponent* GetMovement(const Object* owner)
{
    return owner ? static_cast<MovementComponent*>(owner->GetMovementComponent()) : nullptr;
}

bool IsFiniteAcceleration(const Vector3D& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

void Character::UpdateState(const float dt)
{
    const bool changing = m_fDirectionChangeTimer > 0.0f;
    if (changing || m_bChangingDirectionShown) {
        static const String parameter("IsChangingDirection");
        const std::uint16_t id = GetAnimationNodeId(parameter);
        auto* const animation = GetOwner() ? static_cast<AnimationComponent*>(GetOwner()->GetAnimationComponent()) : nullptr;
        if (animation && id != InvalidAnimationId)
            animation->SetControlParameter(id, changing);
        m_bChangingDirectionShown = changing;
    }
    if (changing)
        m_fDirectionChangeTimer -= dt;
}

void Character::AlignDirectionToGround(Vector3D& out, const Vector3D& d, const float airScale) const
{
    if (!m_bOnGround) {
        out = d * airScale;
        return;
    }
    const Vector3D& n = m_vGroundNormal;
    constexpr float FloatEpsilon = 1.1920929e-07f;
    const bool flat = std::fabs(n.x) <= FloatEpsilon && std::fabs(n.y) <= FloatEpsilon && std::fabs(n.z - 1.0f) <= FloatEpsilon;
    if (flat || !(n.z > 0.0f)) {
        out = d;
        return;
    }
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
    if (!IsFiniteAcceleration(acceleration))
        acceleration = Vector3D();
    Vector3D velocity = m_vVelocity + acceleration * dt + m_vPendingVelocityChange;
    m_vPendingVelocityChange = Vector3D();
    velocity.x *= std::max(0.0f, 1.0f - GetFriction() * dt);
    m_vVelocity = velocity;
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
    const bool alongGround = velocity.z <= 0.0f || velocity.Dot(groundBefore) <= 0.0f;
    if (wasOnGround && !movement->IsOnGround() && alongGround && !m_bLandingPending && checkDistance > 0.0f) {
        const float snap = checkDistance + std::max(0.0f, movement->GetPosition().z - before.z);
        Vector3D normal;
        ObjectHandle hit;
        float distance = -1.0f;
        if (movement->Sweep(normal, hit, distance, Vector3D(0.0f, 0.0f, -snap), mask, Vector3D()) &&
            normal.z >= GetWalkableGroundCosine() && distance >= 0.0f)
            movement->Move(Vector3D(0.0f, 0.0f, -(distance + movement->GetSkinWidth())), mask, false);
    }

    SetGroundProbe(movement->IsOnGround(), movement->GetGroundNormal());
    const Vector3D moved = movement->GetPosition() - before;
    // The speed the move really made: walls and floors take what they stopped.
    if (std::fabs(moved.x) + MovementEpsilon < std::fabs(velocity.x * dt))
        m_vVelocity.x = moved.x / dt;
    if (velocity.z < 0.0f && moved.z > velocity.z * dt + MovementEpsilon)
        m_vVelocity.z = std::min(0.0f, moved.z / dt);
    if (velocity.z > 0.0f && moved.z + MovementEpsilon < velocity.z * dt)
        m_vVelocity.z = std::max(0.0f, moved.z / dt);
}

void Character::SetCollisionGroup(const std::uint16_t group)
{
    m_iReplicatedCollisionGroup = group;
    ApplyCollisionGroup(group);
}

void Character::ApplyCollisionGroup(const std::uint16_t group)
{
    m_uCollisionGroup = group;
    if (MovementComponent* const movement = GetMovement(GetOwner()))
        movement->SetCollisionGroup(group);
}

} // namespace Kestrum
