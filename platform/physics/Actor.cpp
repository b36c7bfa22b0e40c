/*
 * Implements the state changes and queries of a rigid actor on top of the Bullet body in its
 * backend. Settings such as flags and damping are stored in the actor first and then pushed to
 * that body by an Apply call of the SceneBackend, while pose and velocity go straight to the body.
 * Continuous forces and kinematic moves only leave pending values in the backend for the scene's
 * next step. Methods call each other while holding the scene's mutex, which is why it is
 * recursive.
 */
#include "platform/physics/Actor.h"

#include "platform/physics/BulletBackend.h"

#include <algorithm>
#include <cmath>

namespace Kestrum::Physics {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// The mutex belongs to the scene, so holding it for one actor also keeps out locked calls on the
// scene's other actors.
std::recursive_mutex& LockOf(const Actor& actor) { return SceneBackend::Of(actor.GetScene()).mutex; }

constexpr float Pi = 3.14159265358979f;

btVector3 Cross(const btVector3& a, const btVector3& b) { return a.cross(b); }

} // namespace

// The new backend holds no compound or rigid body yet. Pose and velocity calls dereference the
// body, so it must be filled in before they are used.
Actor::Actor(Scene& scene, const ActorDesc& desc, const std::uint32_t serial)
    : m_scene(&scene)
    , m_name(desc.name)
    , m_userData(desc.userData)
    , m_group(desc.group)
    , m_actorFlags(desc.flags)
    , m_hasBody(desc.hasBody)
    , m_body(desc.body)
    , m_density(desc.density)
    , m_serial(serial)
    , m_backend(new ActorBackend())
{
}

Actor::~Actor()
{
    // The actor owns its shapes through raw pointers. The rigid body and compound go with the
    // backend, the body first because it is declared last.
    for (Shape* const shape : m_shapes)
        delete shape;
    delete m_backend;
}

void Actor::SetName(const std::string& name)
{
    Lock lock(LockOf(*this));
    m_name = name;
}

std::int32_t Actor::GetUserData() const { return m_userData; }

void Actor::SetUserData(const std::int32_t userData)
{
    Lock lock(LockOf(*this));
    m_userData = userData;
}

std::uint16_t Actor::GetGroup() const { return m_group; }

void Actor::SetGroup(const std::uint16_t group)
{
    if (group >= 32) {
        ReportSceneError(*m_scene, ErrorCode::InvalidParameter, "actor groups run from 0 to 31");
        return;
    }
    Lock lock(LockOf(*this));
    m_group = group;
}

Shape* Actor::CreateShape(const ShapeDesc& desc)
{
    Lock lock(LockOf(*this));
    return SceneBackend::Of(*m_scene).AddShape(*this, desc);
}

// Valid for a static actor as well: m_hasBody tells whether the actor is dynamic, not whether a
// Bullet body exists.
Pose Actor::GetGlobalPose() const
{
    Lock lock(LockOf(*this));
    return FromBullet(m_backend->body->getWorldTransform());
}

void Actor::SetGlobalPose(const Pose& pose)
{
    Lock lock(LockOf(*this));
    btRigidBody& body = *m_backend->body;
    body.setWorldTransform(ToBullet(pose));
    // Bullet derives a kinematic body's velocity from the distance between its interpolation and
    // world transforms. Setting both keeps a teleport from appearing as a very fast movement.
    body.setInterpolationWorldTransform(body.getWorldTransform());
    // A move requested earlier is dropped; otherwise the next step would carry the actor away from
    // the pose just set.
    m_backend->hasMoveTarget = false;
    // Refreshes the broadphase box, which would otherwise stay at the old place until a later
    // update.
    SceneBackend::Of(*m_scene).world->updateSingleAabb(&body);
    // activate(true) forces the active state even on static objects, so static actors are left
    // out.
    if (m_hasBody)
        body.activate(true);
}

Vec3 Actor::GetGlobalPosition() const { return GetGlobalPose().position; }

void Actor::SetGlobalPosition(const Vec3& position)
{
    Lock lock(LockOf(*this));
    // Reading and writing back under one lock keeps another thread from changing the rotation in
    // between.
    Pose pose = GetGlobalPose();
    pose.position = position;
    SetGlobalPose(pose);
}

Quat Actor::GetGlobalOrientationQuat() const { return GetGlobalPose().rotation; }

void Actor::SetGlobalOrientationQuat(const Quat& rotation)
{
    Lock lock(LockOf(*this));
    Pose pose = GetGlobalPose();
    pose.rotation = rotation;
    SetGlobalPose(pose);
}

void Actor::MoveGlobalPose(const Pose& pose)
{
    Lock lock(LockOf(*this));
    if (!m_hasBody || !ReadBodyFlag(BodyFlags::Kinematic)) {
        ReportSceneError(*m_scene, ErrorCode::InvalidOperation, "only kinematic actors can be moved");
        return;
    }
    // Only the target is recorded here, so GetGlobalPose still returns the old pose until a step
    // has run.
    m_backend->hasMoveTarget = true;
    m_backend->moveTarget = ToBullet(pose);
}

void Actor::MoveGlobalPosition(const Vec3& position)
{
    Lock lock(LockOf(*this));
    // Starting from a pending target lets moves combine. After MoveGlobalOrientationQuat(r) and
    // then MoveGlobalPosition(p), the target holds both r and p; starting from the current pose
    // would lose r.
    Pose pose = m_backend->hasMoveTarget ? FromBullet(m_backend->moveTarget) : GetGlobalPose();
    pose.position = position;
    MoveGlobalPose(pose);
}

void Actor::MoveGlobalOrientationQuat(const Quat& rotation)
{
    Lock lock(LockOf(*this));
    Pose pose = m_backend->hasMoveTarget ? FromBullet(m_backend->moveTarget) : GetGlobalPose();
    pose.rotation = rotation;
    MoveGlobalPose(pose);
}

// A mask of several bits reads as true when at least one is set: flags 5 with mask 6 give 4, hence
// true.
bool Actor::ReadBodyFlag(const std::uint32_t flag) const { return m_hasBody && (m_body.flags & flag) != 0; }

void Actor::RaiseBodyFlag(const std::uint32_t flag)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.flags |= flag;
    SceneBackend::Of(*m_scene).ApplyBodyFlags(*this);
}

void Actor::ClearBodyFlag(const std::uint32_t flag)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.flags &= ~flag;
    SceneBackend::Of(*m_scene).ApplyBodyFlags(*this);
}

bool Actor::ReadActorFlag(const std::uint32_t flag) const { return (m_actorFlags & flag) != 0; }

void Actor::RaiseActorFlag(const std::uint32_t flag)
{
    Lock lock(LockOf(*this));
    m_actorFlags |= flag;
    SceneBackend::Of(*m_scene).ApplyResponse(*this);
}

void Actor::ClearActorFlag(const std::uint32_t flag)
{
    Lock lock(LockOf(*this));
    m_actorFlags &= ~flag;
    SceneBackend::Of(*m_scene).ApplyResponse(*this);
}

// Comes from the backend's stored mass, so a kinematic actor still reports the mass it was given.
float Actor::GetMass() const { return m_hasBody ? m_backend->mass : 0.0f; }

void Actor::SetMass(const float mass)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values.
    if (!m_hasBody || !(mass > 0.0f))
        return;
    Lock lock(LockOf(*this));
    ActorBackend& backend = *m_backend;
    // Inertia is proportional to mass for a fixed mass distribution, so scaling keeps its
    // proportions: going from mass 2 to 6 multiplies it by 3. Without an earlier mass there is no
    // ratio, and the inertia is computed from the compound shape instead.
    if (backend.mass > 0.0f)
        backend.inertia *= mass / backend.mass;
    else
        backend.compound->calculateLocalInertia(mass, backend.inertia);
    backend.mass = mass;
    SceneBackend::Of(*m_scene).ApplyBodyFlags(*this);
}

Vec3 Actor::GetMassSpaceInertia() const { return m_hasBody ? FromBullet(m_backend->inertia) : Vec3{}; }

bool Actor::UpdateMassFromShapes(const float density, const float totalMass)
{
    if (!m_hasBody)
        return false;
    Lock lock(LockOf(*this));
    float mass = totalMass;
    // A totalMass above zero wins and density is then ignored. Otherwise the shape volumes are
    // summed: density 1000 and volumes 0.002 and 0.003 give mass 5.
    if (!(mass > 0.0f)) {
        float volume = 0.0f;
        for (const Shape* const shape : m_shapes)
            volume += SceneBackend::VolumeOf(*shape);
        mass = density * volume;
    }
    // With no usable mass, for example no shapes and no totalMass, the earlier mass and inertia
    // stay in force.
    if (!(mass > 0.0f))
        return false;
    ActorBackend& backend = *m_backend;
    backend.mass = mass;
    // The inertia must be updated before ApplyBodyFlags, which brings the Bullet body in line with
    // the stored values.
    backend.compound->calculateLocalInertia(mass, backend.inertia);
    SceneBackend::Of(*m_scene).ApplyBodyFlags(*this);
    return true;
}

Vec3 Actor::GetLinearVelocity() const
{
    Lock lock(LockOf(*this));
    return m_hasBody ? FromBullet(m_backend->body->getLinearVelocity()) : Vec3{};
}

void Actor::SetLinearVelocity(const Vec3& velocity)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_backend->body->setLinearVelocity(ToBullet(velocity));
    m_backend->body->activate(true);
}

Vec3 Actor::GetAngularVelocity() const
{
    Lock lock(LockOf(*this));
    return m_hasBody ? FromBullet(m_backend->body->getAngularVelocity()) : Vec3{};
}

void Actor::SetAngularVelocity(const Vec3& velocity)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_backend->body->setAngularVelocity(ToBullet(velocity));
    m_backend->body->activate(true);
}

Vec3 Actor::GetLinearMomentum() const
{
    Lock lock(LockOf(*this));
    return m_hasBody ? FromBullet(m_backend->body->getLinearVelocity() * m_backend->mass) : Vec3{};
}

void Actor::SetLinearMomentum(const Vec3& momentum)
{
    // A positive mass is required because the velocity is momentum divided by mass.
    if (!m_hasBody || !(m_backend->mass > 0.0f))
        return;
    Lock lock(LockOf(*this));
    m_backend->body->setLinearVelocity(ToBullet(momentum) / m_backend->mass);
    m_backend->body->activate(true);
}

Vec3 Actor::GetAngularMomentum() const
{
    Lock lock(LockOf(*this));
    if (!m_hasBody)
        return Vec3{};
    const btRigidBody& body = *m_backend->body;
    const btMatrix3x3& basis = body.getWorldTransform().getBasis();
    // The stored inertia is diagonal in the actor's own axes, so the angular velocity is turned
    // into them, multiplied per axis and turned back. The transpose serves as the inverse of a
    // rotation matrix.
    const btVector3 local = basis.transpose() * body.getAngularVelocity();
    return FromBullet(basis * (local * m_backend->inertia));
}

void Actor::SetAngularMomentum(const Vec3& momentum)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    btRigidBody& body = *m_backend->body;
    const btMatrix3x3& basis = body.getWorldTransform().getBasis();
    btVector3 local = basis.transpose() * ToBullet(momentum);
    const btVector3& inertia = m_backend->inertia;
    // Reverses GetAngularMomentum per axis; an axis without inertia gets zero instead of a
    // division by zero. Inertia (2, 4, 0) and local momentum (4, 4, 5) give the local angular
    // velocity (2, 1, 0).
    local = btVector3(inertia.x() > 0 ? local.x() / inertia.x() : 0, inertia.y() > 0 ? local.y() / inertia.y() : 0,
                      inertia.z() > 0 ? local.z() / inertia.z() : 0);
    body.setAngularVelocity(basis * local);
    body.activate(true);
}

float Actor::GetLinearDamping() const { return m_hasBody ? m_body.linearDamping : 0.0f; }

void Actor::SetLinearDamping(const float damping)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.linearDamping = std::max(damping, 0.0f);
    SceneBackend::Of(*m_scene).ApplyDamping(*this);
}

float Actor::GetAngularDamping() const { return m_hasBody ? m_body.angularDamping : 0.0f; }

void Actor::SetAngularDamping(const float damping)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.angularDamping = std::max(damping, 0.0f);
    SceneBackend::Of(*m_scene).ApplyDamping(*this);
}

float Actor::GetMaxAngularVelocity() const { return m_hasBody ? m_body.maxAngularVelocity : 0.0f; }

void Actor::SetMaxAngularVelocity(const float velocity)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.maxAngularVelocity = velocity;
}

// The position passed on is the actor's origin, which is also its centre of mass, so the lever arm
// is zero and no torque arises.
void Actor::AddForce(const Vec3& force, const ForceMode mode, const bool wake)
{
    AddForceAtPos(force, GetGlobalPosition(), mode, wake);
}

void Actor::AddForceAtPos(const Vec3& force, const Vec3& position, const ForceMode mode, const bool wake)
{
    Lock lock(LockOf(*this));
    if (!m_hasBody || ReadBodyFlag(BodyFlags::Kinematic))
        return;
    ActorBackend& backend = *m_backend;
    btRigidBody& body = *backend.body;
    const btVector3 f = ToBullet(force);
    // The offset from the centre of mass turns a force into torque: a force of (0, 10, 0) at
    // offset (2, 0, 0) gives (0, 0, 20).
    const btVector3 arm = ToBullet(position) - body.getCenterOfMassPosition();
    switch (mode) {
    case ForceMode::Force:
        // Added to a running sum, so several calls before a step act together, whereas the impulse
        // modes below change the velocity at once.
        backend.pendingForce += f;
        backend.pendingTorque += Cross(arm, f);
        break;
    case ForceMode::Acceleration:
        // Multiplying by the mass makes the effect independent of it: acceleration 2 on mass 3 is
        // stored as force 6.
        backend.pendingForce += f * backend.mass;
        backend.pendingTorque += Cross(arm, f * backend.mass);
        break;
    case ForceMode::Impulse:
    case ForceMode::SmoothImpulse:
        body.applyImpulse(f, arm);
        break;
    case ForceMode::VelocityChange:
    case ForceMode::SmoothVelocityChange:
        // applyImpulse divides by the mass again, so the linear velocity changes by f itself.
        body.applyImpulse(f * backend.mass, arm);
        break;
    }
    if (wake)
        body.activate(true);
}

void Actor::AddTorque(const Vec3& torque, const ForceMode mode, const bool wake)
{
    Lock lock(LockOf(*this));
    if (!m_hasBody || ReadBodyFlag(BodyFlags::Kinematic))
        return;
    ActorBackend& backend = *m_backend;
    btRigidBody& body = *backend.body;
    const btVector3 t = ToBullet(torque);
    switch (mode) {
    case ForceMode::Force:
        backend.pendingTorque += t;
        break;
    case ForceMode::Acceleration:
        // The inverse of the world-space inverse inertia is the inertia tensor, which turns an
        // angular acceleration into a torque.
        backend.pendingTorque += body.getInvInertiaTensorWorld().inverse() * t;
        break;
    case ForceMode::Impulse:
    case ForceMode::SmoothImpulse:
        body.applyTorqueImpulse(t);
        break;
    case ForceMode::VelocityChange:
    case ForceMode::SmoothVelocityChange:
        // The angular factor scales each axis, so an axis with factor 0 gains no spin. The impulse
        // call above applies the same factor inside Bullet.
        body.setAngularVelocity(body.getAngularVelocity() + t * body.getAngularFactor());
        break;
    }
    if (wake)
        body.activate(true);
}

void Actor::AddLocalTorque(const Vec3& torque, const ForceMode mode, const bool wake)
{
    Lock lock(LockOf(*this));
    // Only the rotation part is used, since a torque is a direction and must not be shifted by the
    // actor's position.
    const btVector3 world = m_backend->body->getWorldTransform().getBasis() * ToBullet(torque);
    AddTorque(FromBullet(world), mode, wake);
}

bool Actor::IsSleeping() const
{
    Lock lock(LockOf(*this));
    return m_hasBody && m_backend->body->getActivationState() == ISLAND_SLEEPING;
}

void Actor::PutToSleep()
{
    if (!m_hasBody || ReadBodyFlag(BodyFlags::Kinematic))
        return;
    Lock lock(LockOf(*this));
    btRigidBody& body = *m_backend->body;
    // Velocities are cleared first so that the body does not resume its old motion when something
    // wakes it.
    body.setLinearVelocity(btVector3(0, 0, 0));
    body.setAngularVelocity(btVector3(0, 0, 0));
    // Bullet ignores this change for a body whose deactivation is disabled; such a body stays
    // awake, but its velocities are zero.
    body.setActivationState(ISLAND_SLEEPING);
}

void Actor::WakeUp(float)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_backend->body->activate(true);
}

float Actor::GetSleepLinearVelocity() const
{
    // Read from the Bullet body rather than from m_body, so it shows the threshold in force there.
    return m_hasBody ? static_cast<float>(m_backend->body->getLinearSleepingThreshold()) : 0.0f;
}

void Actor::SetSleepLinearVelocity(const float velocity)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.sleepLinearVelocity = velocity;
    SceneBackend::Of(*m_scene).ApplySleepThresholds(*this);
}

float Actor::GetSleepAngularVelocity() const
{
    return m_hasBody ? static_cast<float>(m_backend->body->getAngularSleepingThreshold()) : 0.0f;
}

void Actor::SetSleepAngularVelocity(const float velocity)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.sleepAngularVelocity = velocity;
    SceneBackend::Of(*m_scene).ApplySleepThresholds(*this);
}

std::uint32_t Actor::GetSolverIterationCount() const { return m_hasBody ? m_body.solverIterationCount : 0; }

void Actor::SetSolverIterationCount(const std::uint32_t count)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    // Kept within 1 to 255: 0 becomes 1 and 300 becomes 255.
    m_body.solverIterationCount = std::clamp<std::uint32_t>(count, 1, 255);
}

float Actor::GetContactReportThreshold() const { return m_hasBody ? m_body.contactReportThreshold : 0.0f; }

void Actor::SetContactReportThreshold(const float threshold)
{
    if (!m_hasBody)
        return;
    Lock lock(LockOf(*this));
    m_body.contactReportThreshold = std::max(threshold, 0.0f);
}

ActorDesc Actor::SaveToDesc() const
{
    Lock lock(LockOf(*this));
    ActorDesc desc;
    desc.globalPose = GetGlobalPose();
    for (const Shape* const shape : m_shapes)
        desc.shapes.push_back(shape->SaveToDesc());
    desc.hasBody = m_hasBody;
    if (m_hasBody) {
        // Copied first, because the lines below overwrite the mass, inertia and velocities with
        // the backend's current values. A pending force or move target is not part of the
        // description.
        desc.body = m_body;
        desc.body.mass = m_backend->mass;
        desc.body.massSpaceInertia = FromBullet(m_backend->inertia);
        desc.body.linearVelocity = GetLinearVelocity();
        desc.body.angularVelocity = GetAngularVelocity();
    }
    desc.density = m_density;
    desc.group = m_group;
    desc.flags = m_actorFlags;
    desc.name = m_name;
    desc.userData = m_userData;
    return desc;
}

} // namespace Kestrum::Physics
