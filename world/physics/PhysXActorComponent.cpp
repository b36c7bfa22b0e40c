/*
 * Wraps one physics actor as a component of an engine object, converting between engine and
 * physics types and answering with neutral values when there is no actor. The constructor takes
 * the actor over and the destructor releases it; in between, the actor's user data carries the
 * owner's handle. Whether the body was simulated at creation is remembered, because Disable makes
 * such a body kinematic and Enable has to know whether to undo that. The collision group is stored
 * beside the actor for the same reason, as switching collision off overwrites the group on the
 * shapes. Calls that deal with velocity, force or sleep act only while IsSimulated holds.
 */
#include "world/physics/PhysXActorComponent.h"

#include "core/memory/MemoryBudgets.h"
#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"
#include "render/debug/DebugRenderer.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// Switched as one set by SetCollisionEnabled, so a disabled shape neither collides nor responds
// and is not found by raycasts or other scene queries.
constexpr std::uint32_t CollisionShapeFlags = Physics::ShapeFlags::DisableCollision |
                                              Physics::ShapeFlags::DisableRaycasting |
                                              Physics::ShapeFlags::DisableResponse |
                                              Physics::ShapeFlags::DisableSceneQueries;

Matrix4D ToMatrix(const Physics::Quat& rotation)
{
    return Matrix4D::CreateRotationFromQuaternion(ToEngine(rotation));
}

Matrix4D ToMatrix(const Physics::Pose& pose)
{
    return Matrix4D::CreateFromRotationAndTranslation(ToEngine(pose.rotation), ToEngine(pose.position));
}

// A matrix that cannot be turned into a quaternion gives the identity, so setting such a rotation
// resets the actor's orientation instead of failing.
Physics::Quat RotationOf(const Matrix4D& matrix)
{
    Quaternion rotation;
    if (!Quaternion::CreateFromMatrix4D(rotation, matrix))
        rotation = Quaternion::Identity;
    return ToPhysics(rotation);
}

// A physics pose has only a rotation and a position, so scale in the matrix has no place in it.
Physics::Pose PoseOf(const Matrix4D& matrix)
{
    return Physics::Pose{RotationOf(matrix), ToPhysics(matrix.GetTranslation())};
}

// Returns the first match in shape order. A null actor is accepted, which lets the dimension
// getters pass m_actor unchecked.
Physics::Shape* FindFirstShape(const Physics::Actor* actor, const Physics::ShapeType type)
{
    if (!actor)
        return nullptr;
    for (std::uint32_t i = 0; i < actor->GetShapeCount(); ++i) {
        Physics::Shape* const shape = actor->GetShape(i);
        if (shape->GetType() == type)
            return shape;
    }
    return nullptr;
}

// After the owner's attachment component, so a body attached to something moves with it first.
std::int32_t GetPriorityAfterAttachment(const Component& component, const std::int32_t minimum)
{
    const Object* const owner = component.GetOwner();
    const Component* const attachment = owner ? owner->GetAttachmentComponent() : nullptr;
    // With a minimum of 3, an attachment at priority 5 gives 6, while one at priority 1 gives 3.
    return attachment ? std::max(minimum, attachment->GetUpdatePriority() + 1) : minimum;
}

// Appends one formatted line of an actor listing.
void AppendLine(String& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendLine(String& text, const char* format, ...)
{
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    // Longer text is cut to 255 characters. The line break is appended separately, so a cut line
    // still ends properly.
    std::vsnprintf(line, sizeof(line), format, arguments);
    va_end(arguments);
    text.Append(line);
    text.Append("\n");
}

// The three rows of a pose's 3 x 4 matrix: rotation columns, then the translation.
void AppendPoseRows(String& text, const char* label, const Physics::Pose& pose)
{
    const Matrix4D matrix = ToMatrix(pose);
    for (std::uint32_t row = 0; row < 3; ++row) {
        // The label is printed on the first row only. The field width is the label's length, so
        // the other two rows are padded with blanks and their numbers line up below the first.
        AppendLine(text, "%-*s%f %f %f %f", int(std::strlen(label)), row == 0 ? label : "", matrix.GetElement(row, 0),
                   matrix.GetElement(row, 1), matrix.GetElement(row, 2), matrix.GetElement(row, 3));
    }
}

} // namespace

PhysXActorComponent::PhysXActorComponent(PhysXScene* scene, Physics::Actor* actor)
    : Component(ComponentTypes::PhysXActor, String("Unknown PhysXActorComponent"))
    , m_scene(scene)
    , m_actor(actor)
{
    if (m_actor) {
        PhysXScene* const held = PhysXScene::FromNxScene(m_actor->GetScene());
        // The scene the actor really lives in takes precedence; the scene passed in serves when
        // that one has no engine counterpart.
        HoldActorsOf(held ? held : m_scene);
    }
    // Recorded once, because the kinematic flag changes later and no longer tells how the body
    // began.
    m_createdSimulated = IsSimulatedDynamic();
    // Also covers a missing actor, so the calls below need no check of their own. Static and
    // kinematic actors keep the sleep and solver settings they came with.
    if (!m_createdSimulated)
        return;
    m_actor->SetSleepAngularVelocity(SimulatedSleepAngularVelocity);
    m_actor->SetSleepLinearVelocity(SimulatedSleepLinearVelocity);
    m_actor->SetSolverIterationCount(SimulatedSolverIterationCount);
}

PhysXActorComponent::~PhysXActorComponent()
{
    // Cleared first, so that whoever reads the user data during the removal below no longer finds
    // the old owner.
    if (m_actor)
        m_actor->SetUserData(ToUserData(ObjectHandle()));
    // The scene lets go of the component while the actor still exists; releasing the actor has to
    // be the last step.
    if (m_scene)
        m_scene->RemoveActor(this, false);
    if (m_actor)
        m_actor->GetScene().ReleaseActor(*m_actor);
}

Component* PhysXActorComponent::Clone() const
{
    if (!m_actor)
        return nullptr;
    Physics::ActorDesc desc = m_actor->SaveToDesc();
    // The copy belongs to no object until it is attached; the source's owner must not hear its contacts.
    desc.userData = ToUserData(ObjectHandle());
    // The copy is created in the same physics scene as the source, from a snapshot of its current
    // state.
    Physics::Actor* const actor = m_actor->GetScene().CreateActor(desc);
    if (!actor)
        return nullptr;
    PhysXActorComponent* const clone = new (MemoryBudgets::Physics) PhysXActorComponent(m_scene, actor);
    // The stored group is copied because the shapes of a disabled source carry group 0, and Enable
    // on the copy needs the real one.
    clone->m_collisionGroup = m_collisionGroup;
    // A disabled source is kinematic at this moment, so the constructor would record the copy as
    // not simulated and Enable would leave it kinematic. The source's record overrides that.
    clone->m_createdSimulated = m_createdSimulated;
    return clone;
}

std::int32_t PhysXActorComponent::GetUpdatePriority() const
{
    return GetPriorityAfterAttachment(*this, MinimumUpdatePriority);
}

void PhysXActorComponent::BeginShutdown()
{
    // Disabling may change the kinematic flag and with it the owner's tick state, so it runs
    // before the base class begins its shutdown.
    Disable();
    Component::BeginShutdown();
}

void PhysXActorComponent::SetOwner(Object* owner)
{
    Component::SetOwner(owner);
    // The actor must name the new owner, since physics results are traced back to objects through
    // its user data. Detaching writes a default handle.
    SetOwnerHandle(owner ? owner->GetHandle() : ObjectHandle());
}

String PhysXActorComponent::GetActorName() const
{
    return m_actor ? String(m_actor->GetName().c_str()) : String();
}

ObjectHandle PhysXActorComponent::GetOwnerHandle() const
{
    return m_actor ? ToObjectHandle(m_actor->GetUserData()) : ObjectHandle();
}

void PhysXActorComponent::SetOwnerHandle(const ObjectHandle owner)
{
    if (m_actor)
        m_actor->SetUserData(ToUserData(owner));
}

// This, IsKinematic and IsStatic exclude one another: an actor satisfies exactly one of them, and
// without an actor all three are false.
bool PhysXActorComponent::IsSimulatedDynamic() const
{
    return m_actor && m_actor->IsDynamic() && !m_actor->ReadBodyFlag(Physics::BodyFlags::Kinematic);
}

bool PhysXActorComponent::IsKinematic() const
{
    return m_actor && m_actor->IsDynamic() && m_actor->ReadBodyFlag(Physics::BodyFlags::Kinematic);
}

bool PhysXActorComponent::IsStatic() const
{
    return m_actor && !m_actor->IsDynamic();
}

bool PhysXActorComponent::IsSleeping() const
{
    return m_actor && m_actor->IsSleeping();
}

float PhysXActorComponent::GetMass() const
{
    return m_actor ? m_actor->GetMass() : 0.0f;
}

// Static actors have no body, so the call is ignored for them.
void PhysXActorComponent::RaiseBodyFlag(const std::uint32_t flag)
{
    if (!m_actor || !m_actor->IsDynamic())
        return;
    m_actor->RaiseBodyFlag(flag);
    // The kinematic bit decides whether the body is simulated, so the owner's tick state is worked
    // out again. The mask test also catches the bit when it is combined with others.
    if ((flag & Physics::BodyFlags::Kinematic) != 0)
        UpdateOwnerTickState();
}

void PhysXActorComponent::ClearBodyFlag(const std::uint32_t flag)
{
    if (!m_actor || !m_actor->IsDynamic())
        return;
    m_actor->ClearBodyFlag(flag);
    if ((flag & Physics::BodyFlags::Kinematic) != 0)
        UpdateOwnerTickState();
}

// Leaves m_createdSimulated as it is, so for a body created simulated a later Enable makes it
// dynamic again.
void PhysXActorComponent::MakeKinematic()
{
    RaiseBodyFlag(Physics::BodyFlags::Kinematic);
}

void PhysXActorComponent::SetGravityEnabled(const bool enabled)
{
    // The physics flag says "disable", hence the reversed sense.
    if (enabled)
        ClearBodyFlag(Physics::BodyFlags::DisableGravity);
    else
        RaiseBodyFlag(Physics::BodyFlags::DisableGravity);
}

std::uint16_t PhysXActorComponent::GetCollisionGroup() const
{
    // The first shape speaks for all of them. While collision is off this returns 0, the group the
    // shapes then carry; the stored group answers only when there is no actor or no shape.
    const Physics::Shape* const first = m_actor ? m_actor->GetShape(0) : nullptr;
    return first ? first->GetGroup() : m_collisionGroup;
}

void PhysXActorComponent::SetCollisionGroup(const std::uint16_t group)
{
    // Compared with the stored group, not with the group on the shapes.
    if (group == m_collisionGroup)
        return;
    // Stored even without an actor, so that GetCollisionGroup can still report it.
    m_collisionGroup = group;
    if (!m_actor)
        return;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->SetGroup(group);
    m_actor->SetGroup(group);
}

bool PhysXActorComponent::IsCollisionEnabled() const
{
    // Looks at the actor flag alone; SetCollisionEnabled changes the shape flags along with it.
    return m_actor && !m_actor->ReadActorFlag(Physics::ActorFlags::DisableCollision);
}

void PhysXActorComponent::SetCollisionEnabled(const bool enabled)
{
    if (!m_actor)
        return;
    if (enabled)
        m_actor->ClearActorFlag(Physics::ActorFlags::DisableCollision);
    else
        m_actor->RaiseActorFlag(Physics::ActorFlags::DisableCollision);
    // With a stored group of 5, switching off puts the shapes and the actor in group 0 and
    // switching on returns them to 5. m_collisionGroup itself is not touched, which is what makes
    // the return possible.
    const std::uint16_t group = enabled ? m_collisionGroup : 0;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i) {
        Physics::Shape* const shape = m_actor->GetShape(i);
        shape->SetFlag(CollisionShapeFlags, !enabled);
        shape->SetGroup(group);
    }
    m_actor->SetGroup(group);
}

void PhysXActorComponent::SetCCDEnabled(const bool enabled)
{
    if (!m_actor)
        return;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->SetContinuousCollision(enabled);
}

void PhysXActorComponent::SetMaterial(const float restitution, const float dynamicFriction, const float staticFriction)
{
    if (!m_actor)
        return;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->SetMaterial(Physics::Material{restitution, dynamicFriction, staticFriction});
}

void PhysXActorComponent::MakeTrigger()
{
    if (!m_actor)
        return;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->SetFlag(Physics::ShapeFlags::TriggerEnable, true);
}

Vector3D PhysXActorComponent::GetPosition() const
{
    // Without an actor the result is the origin, which a caller cannot tell from an actor that
    // stands there. The pose and rotation getters likewise return the identity.
    return m_actor ? ToEngine(m_actor->GetGlobalPosition()) : Vector3D::Zero;
}

void PhysXActorComponent::SetPosition(const Vector3D& position)
{
    // Places the actor at once. The MoveTo methods use the actor's move calls instead, which in
    // PhysX are meant for kinematic bodies.
    if (m_actor)
        m_actor->SetGlobalPosition(ToPhysics(position));
}

Matrix4D PhysXActorComponent::GetRotation() const
{
    return m_actor ? ToMatrix(m_actor->GetGlobalOrientationQuat()) : Matrix4D::Identity;
}

void PhysXActorComponent::SetRotation(const Matrix4D& rotation)
{
    // Only the rotation part of the matrix is used; the actor keeps its position.
    if (m_actor)
        m_actor->SetGlobalOrientationQuat(RotationOf(rotation));
}

Quaternion PhysXActorComponent::GetOrientationQuat() const
{
    return m_actor ? ToEngine(m_actor->GetGlobalOrientationQuat()) : Quaternion::Identity;
}

void PhysXActorComponent::SetOrientationQuat(const Quaternion& rotation)
{
    if (m_actor)
        m_actor->SetGlobalOrientationQuat(ToPhysics(rotation));
}

Matrix4D PhysXActorComponent::GetGlobalPose() const
{
    return m_actor ? ToMatrix(m_actor->GetGlobalPose()) : Matrix4D::Identity;
}

void PhysXActorComponent::SetGlobalPose(const Matrix4D& pose)
{
    if (m_actor)
        m_actor->SetGlobalPose(PoseOf(pose));
}

void PhysXActorComponent::MoveToPosition(const Vector3D& position)
{
    // Asks for a move to the target rather than placing the actor there, so the position read
    // right afterwards may still be the old one.
    if (m_actor)
        m_actor->MoveGlobalPosition(ToPhysics(position));
}

void PhysXActorComponent::MoveToPose(const Matrix4D& pose)
{
    if (m_actor)
        m_actor->MoveGlobalPose(PoseOf(pose));
}

void PhysXActorComponent::MoveToRotation(const Matrix4D& rotation)
{
    if (m_actor)
        m_actor->MoveGlobalOrientationQuat(RotationOf(rotation));
}

void PhysXActorComponent::MoveToOrientationQuat(const Quaternion& rotation)
{
    if (m_actor)
        m_actor->MoveGlobalOrientationQuat(ToPhysics(rotation));
}

Vector3D PhysXActorComponent::GetCenterOfMassPosition() const
{
    // The centre of mass in world space, which can differ from the position of the actor's origin.
    return m_actor ? ToEngine(m_actor->GetCMassGlobalPose().position) : Vector3D::Zero;
}

Matrix4D PhysXActorComponent::GetCenterOfMassPose() const
{
    return m_actor ? ToMatrix(m_actor->GetCMassGlobalPose()) : Matrix4D::Identity;
}

Matrix4D PhysXActorComponent::GetCenterOfMassRotation() const
{
    return m_actor ? ToMatrix(m_actor->GetCMassGlobalPose().rotation) : Matrix4D::Identity;
}

Vector3D PhysXActorComponent::GetLocalCenterOfMassPosition() const
{
    // Relative to the actor's own frame, so it does not change as the body moves about.
    return m_actor ? ToEngine(m_actor->GetCMassLocalPose().position) : Vector3D::Zero;
}

Matrix4D PhysXActorComponent::GetLocalCenterOfMassPose() const
{
    return m_actor ? ToMatrix(m_actor->GetCMassLocalPose()) : Matrix4D::Identity;
}

Matrix4D PhysXActorComponent::GetLocalCenterOfMassRotation() const
{
    return m_actor ? ToMatrix(m_actor->GetCMassLocalPose().rotation) : Matrix4D::Identity;
}

// From here to WakeUp, IsSimulated guards each call: getters then return zero and setters do
// nothing. It has to be false when there is no actor, as m_actor is used without a further check.
Vector3D PhysXActorComponent::GetLinearVelocity() const
{
    return IsSimulated() ? ToEngine(m_actor->GetLinearVelocity()) : Vector3D::Zero;
}

Vector3D PhysXActorComponent::GetAngularVelocity() const
{
    return IsSimulated() ? ToEngine(m_actor->GetAngularVelocity()) : Vector3D::Zero;
}

void PhysXActorComponent::SetLinearVelocity(const Vector3D& velocity)
{
    if (IsSimulated())
        m_actor->SetLinearVelocity(ToPhysics(velocity));
}

void PhysXActorComponent::SetAngularVelocity(const Vector3D& velocity)
{
    if (IsSimulated())
        m_actor->SetAngularVelocity(ToPhysics(velocity));
}

Vector3D PhysXActorComponent::GetLinearMomentum() const
{
    return IsSimulated() ? ToEngine(m_actor->GetLinearMomentum()) : Vector3D::Zero;
}

Vector3D PhysXActorComponent::GetAngularMomentum() const
{
    return IsSimulated() ? ToEngine(m_actor->GetAngularMomentum()) : Vector3D::Zero;
}

void PhysXActorComponent::SetLinearMomentum(const Vector3D& momentum)
{
    // Momentum includes the mass: 10 along x on a body of mass 2 gives a speed of 5.
    if (IsSimulated())
        m_actor->SetLinearMomentum(ToPhysics(momentum));
}

void PhysXActorComponent::SetAngularMomentum(const Vector3D& momentum)
{
    if (IsSimulated())
        m_actor->SetAngularMomentum(ToPhysics(momentum));
}

void PhysXActorComponent::SetLinearDamping(const float damping)
{
    if (IsSimulated())
        m_actor->SetLinearDamping(damping);
}

void PhysXActorComponent::SetAngularDamping(const float damping)
{
    if (IsSimulated())
        m_actor->SetAngularDamping(damping);
}

void PhysXActorComponent::AddForceAtPosition(const Vector3D& force, const Vector3D& position)
{
    // A force away from the centre of mass also turns the body. The last argument wakes a sleeping
    // body, here and in the force and torque calls below.
    if (IsSimulated())
        m_actor->AddForceAtPos(ToPhysics(force), ToPhysics(position), Physics::ForceMode::Force, true);
}

void PhysXActorComponent::ApplyForce(const Vector3D& force)
{
    // A continuous force: its effect depends on the length of the step and the mass, so a lasting
    // push has to be applied again for each step.
    if (IsSimulated())
        m_actor->AddForce(ToPhysics(force), Physics::ForceMode::Force, true);
}

void PhysXActorComponent::ApplySmoothImpulse(const Vector3D& impulse)
{
    // The change in speed is the impulse divided by the mass: an impulse of 10 on a body of mass 2
    // adds 5.
    if (IsSimulated())
        m_actor->AddForce(ToPhysics(impulse), Physics::ForceMode::SmoothImpulse, true);
}

void PhysXActorComponent::AddForce(const Vector3D& velocityChange)
{
    // Despite the name, the argument is a change of velocity and the mass plays no part: (0, 5, 0)
    // adds 5 upward to a light and a heavy body alike.
    if (IsSimulated())
        m_actor->AddForce(ToPhysics(velocityChange), Physics::ForceMode::SmoothVelocityChange, true);
}

void PhysXActorComponent::AddTorque(const Vector3D& torque)
{
    // Also a velocity change, so this adds angular velocity directly, about world axes, without
    // regard to the body's inertia.
    if (IsSimulated())
        m_actor->AddTorque(ToPhysics(torque), Physics::ForceMode::SmoothVelocityChange, true);
}

void PhysXActorComponent::AddLocalTorque(const Vector3D& torque)
{
    // The same as AddTorque, but about the body's own axes.
    if (IsSimulated())
        m_actor->AddLocalTorque(ToPhysics(torque), Physics::ForceMode::SmoothVelocityChange, true);
}

void PhysXActorComponent::PutToSleep()
{
    if (IsSimulated())
        m_actor->PutToSleep();
}

void PhysXActorComponent::WakeUp()
{
    if (IsSimulated())
        m_actor->WakeUp(WakeUpCounter);
}

void PhysXActorComponent::Enable()
{
    // A body that was created kinematic must stay so; only one that Disable froze, or that was
    // made kinematic later, is returned to simulation.
    if (m_createdSimulated)
        ClearBodyFlag(Physics::BodyFlags::Kinematic);
    SetCollisionEnabled(true);
}

void PhysXActorComponent::Disable()
{
    // Without collision a simulated body would fall through the level, so it is held in place as
    // kinematic until Enable.
    if (m_createdSimulated)
        RaiseBodyFlag(Physics::BodyFlags::Kinematic);
    SetCollisionEnabled(false);
}

bool PhysXActorComponent::GetBoxDimensions(Vector3D& halfExtents) const
{
    const Physics::Shape* const box = FindFirstShape(m_actor, Physics::ShapeType::Box);
    if (!box) {
        // The output is written in either case, so a caller that ignores the result reads zeros
        // and not leftovers.
        halfExtents = Vector3D::Zero;
        return false;
    }
    const Physics::Vec3 dimensions = box->GetDimensions();
    // Negative dimensions are turned positive: (-1, 2, 3) is reported as (1, 2, 3).
    halfExtents = Vector3D(std::fabs(dimensions.x), std::fabs(dimensions.y), std::fabs(dimensions.z));
    return true;
}

bool PhysXActorComponent::GetCapsuleDimensions(float& radius, float& height) const
{
    const Physics::Shape* const capsule = FindFirstShape(m_actor, Physics::ShapeType::Capsule);
    // Both outputs become zero when the actor has no capsule.
    radius = capsule ? std::fabs(capsule->GetRadius()) : 0.0f;
    height = capsule ? std::fabs(capsule->GetHeight()) : 0.0f;
    return capsule != nullptr;
}

bool PhysXActorComponent::GetSphereRadius(float& radius) const
{
    const Physics::Shape* const sphere = FindFirstShape(m_actor, Physics::ShapeType::Sphere);
    radius = sphere ? std::fabs(sphere->GetRadius()) : 0.0f;
    return sphere != nullptr;
}

AABB PhysXActorComponent::GetWorldBounds() const
{
    // Starts from the empty box so that the first merge yields just the first shape's bounds. An
    // actor without shapes, or no actor, returns the empty box.
    AABB bounds = AABB::Empty;
    if (!m_actor)
        return bounds;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i) {
        const Physics::Bounds3 shapeBounds = m_actor->GetShape(i)->GetWorldBounds();
        bounds = AABB::Merge(bounds, AABB(ToEngine(shapeBounds.min), ToEngine(shapeBounds.max)));
    }
    return bounds;
}

void PhysXActorComponent::DebugDraw(DebugRenderer& renderer, const Vector4D& colour, const float lifetime) const
{
    if (!m_actor)
        return;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i) {
        const Physics::Shape& shape = *m_actor->GetShape(i);
        if (shape.GetType() == Physics::ShapeType::Box) {
            // The dimensions are half extents, so (1, 2, 3) is drawn from (-1, -2, -3) to (1, 2,
            // 3) in the shape's own pose and turns with it.
            const Vector3D half = ToEngine(shape.GetDimensions());
            renderer.AddBox(ToMatrix(shape.GetGlobalPose()), colour, AABB(-half, half), false, lifetime);
        } else if (shape.GetType() == Physics::ShapeType::Sphere) {
            renderer.AddSphere(ToMatrix(shape.GetGlobalPose()), colour, Sphere(Vector3D::Zero, shape.GetRadius()),
                               lifetime);
        } else {
            // Capsules and other shapes are shown by their world bounds, a box along the world
            // axes that can be larger than the shape.
            const Physics::Bounds3 bounds = shape.GetWorldBounds();
            renderer.AddBox(colour, AABB(ToEngine(bounds.min), ToEngine(bounds.max)), false, lifetime);
        }
    }
}

String PhysXActorComponent::DescribeActor(const Physics::Actor& actor)
{
    // Most values come from this snapshot; the centre of mass pose and the mass are asked of the
    // actor itself.
    const Physics::ActorDesc desc = actor.SaveToDesc();
    String text;
    AppendPoseRows(text, "  globalPose:         ", desc.globalPose);
    if (desc.hasBody) {
        const Physics::BodyDesc& body = desc.body;
        AppendLine(text, "  body:");
        AppendPoseRows(text, "    massLocalPose:    ", actor.GetCMassLocalPose());
        AppendLine(text, "    massSpaceInertia:     %f %f %f", body.massSpaceInertia.x, body.massSpaceInertia.y,
                   body.massSpaceInertia.z);
        AppendLine(text, "    mass:                 %f", actor.GetMass());
        AppendLine(text, "    linearVelocity:       %f %f %f", body.linearVelocity.x, body.linearVelocity.y,
                   body.linearVelocity.z);
        AppendLine(text, "    angularVelocity:      %f %f %f", body.angularVelocity.x, body.angularVelocity.y,
                   body.angularVelocity.z);
        // Prints the constant that WakeUp uses, not the time this body has left before it sleeps.
        AppendLine(text, "    wakeUpCounter:        %f", WakeUpCounter);
        AppendLine(text, "    linearDamping:        %f", body.linearDamping);
        AppendLine(text, "    angularDamping:       %f", body.angularDamping);
        AppendLine(text, "    maxAngularVelocity:   %f", body.maxAngularVelocity);
        // A literal, as are the other fixed numbers in this listing; they say nothing about the
        // state of the actor.
        AppendLine(text, "    CCDMotionThreshold:   %f", 0.0f);
        AppendLine(text, "    flags:                0x%08x", body.flags);
        AppendLine(text, "    sleepLinearVelocity:  %f", body.sleepLinearVelocity);
        AppendLine(text, "    sleepAngularVelocity: %f", body.sleepAngularVelocity);
        AppendLine(text, "    solverIterationCount: %u", body.solverIterationCount);
        AppendLine(text, "    sleepEnergyThreshold: %f", 0.0f);
        AppendLine(text, "    sleepDamping:         %f", 0.0f);
        AppendLine(text, "    contactReportThreshold: %f", body.contactReportThreshold);
    }
    AppendLine(text, "  density:            %f", desc.density);
    AppendLine(text, "  flags:              0x%08x", desc.flags);
    AppendLine(text, "  group:              %u", unsigned(desc.group));
    AppendLine(text, "  dominanceGroup:     %u", 0u);
    AppendLine(text, "  contactReportFlags: 0x%08x", 0u);
    AppendLine(text, "  forceFieldMaterial: %u", 0u);
    AppendLine(text, "  userData:           %d", desc.userData);
    AppendLine(text, "  name:               %s", desc.name.c_str());
    AppendLine(text, "  compartment:        %p", static_cast<const void*>(nullptr));
    // Having a body is what separates dynamic from static here, so a kinematic actor is listed as
    // dynamic; its flags line tells the difference.
    AppendLine(text, "  type:               %s", desc.hasBody ? "DYNAMIC" : "STATIC");
    AppendLine(text, "  shapes (%d):", int(desc.shapes.size()));
    for (std::size_t i = 0; i < desc.shapes.size(); ++i) {
        const Physics::ShapeDesc& shape = desc.shapes[i];
        AppendLine(text, "    shapes[%d]:", int(i));
        if (shape.type == Physics::ShapeType::Box) {
            AppendLine(text, "      type:          BOX");
            AppendLine(text, "      dimensions:    [%f %f %f]", shape.dimensions.x, shape.dimensions.y,
                       shape.dimensions.z);
        } else if (shape.type == Physics::ShapeType::Capsule) {
            AppendLine(text, "      type:          CAPSULE");
            AppendLine(text, "      height:        %f", shape.height);
            AppendLine(text, "      radius:        %f", shape.radius);
        } else {
            // Only the dimensions are missing for other shape types; the common lines below still
            // follow.
            AppendLine(text, "      type: UNKNOWN");
        }
        AppendPoseRows(text, "      localPose:     ", shape.localPose);
        AppendLine(text, "      shapeFlags:    0x%08x", shape.flags);
        AppendLine(text, "      group:         %u", unsigned(shape.group));
        AppendLine(text, "      materialIndex: %u", 0u);
        AppendLine(text, "      ccdSkeleton:   %s", shape.continuousCollision ? "yes" : "none");
        // This is the actor's density, repeated for each shape.
        AppendLine(text, "      density:       %f", desc.density);
        AppendLine(text, "      mass:          %f", -1.0f);
        AppendLine(text, "      skinWidth:     %f", shape.skinWidth);
        AppendLine(text, "      userData:      %d", 0);
        AppendLine(text, "      name:          %s", shape.name.c_str());
        AppendLine(text, "      groupsMask:    0x%08x 0x%08x 0x%08x 0x%08x", 0u, 0u, 0u, 0u);
        AppendLine(text, "      nonInteractingCompartmentTypes: 0x%08x", 0u);
    }
    return text;
}

} // namespace Kestrum
