/*
 * Keeps a kinematic box actor in step with the position, extents and collision group held by the
 * component. The setters for these store the value first and then pass it to the actor, so the
 * getters answer the same with or without one. The stored position is the box's centre while
 * objects are placed by its bottom, and SetPositionFromBase and GetObjectPosition convert between
 * the two by extents.z.
 */
#include "world/components/MovementComponent.h"

#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXScene.h"

namespace Kestrum {

MovementComponent::MovementComponent(const String& name, PhysXScene& scene, const Vector3D& extents)
    : Component(ComponentTypes::Movement, name)
    , m_scene(&scene)
    , m_vExtents(extents)
{
    Physics::Scene* const nxScene = scene.GetNxScene();
    if (!nxScene)
        return;
    Physics::ActorDesc desc;
    desc.hasBody = true;
    desc.body.flags |= Physics::BodyFlags::Kinematic;
    Physics::ShapeDesc box;
    box.type = Physics::ShapeType::Box;
    box.dimensions = ToPhysics(extents);
    desc.shapes.push_back(box);
    desc.density = BoxDensity;
    desc.globalPose.position = ToPhysics(m_vPosition);
    m_actor = nxScene->CreateActor(desc);
    // When the scene goes first, OnPhysicsSceneGone nulls m_actor, and the destructor then has
    // nothing to release.
    if (m_actor)
        HoldActorsOf(&scene);
}

MovementComponent::~MovementComponent()
{
    if (!m_actor)
        return;
    // The member is cleared before the release, so code that reaches this component during it
    // finds no actor.
    Physics::Actor* const actor = m_actor;
    m_actor = nullptr;
    actor->GetScene().ReleaseActor(*actor);
}

void MovementComponent::SetOwner(Object* owner)
{
    Component::SetOwner(owner);
    SetOwnerHandle(owner ? owner->GetHandle() : ObjectHandle());
}

void MovementComponent::SetPosition(const Vector3D& position)
{
    m_vPosition = position;
    if (m_actor)
        m_actor->SetGlobalPosition(ToPhysics(position));
}

void MovementComponent::MovePosition(const Vector3D& position)
{
    m_vPosition = position;
    if (m_actor)
        m_actor->MoveGlobalPosition(ToPhysics(position));
}

// With extents.z 40, a base at z 10 puts the centre at 50, and GetObjectPosition gives 10 back.
void MovementComponent::SetPositionFromBase(const Vector3D& base)
{
    SetPosition(Vector3D(base.x, base.y, base.z + m_vExtents.z));
}

Vector3D MovementComponent::GetObjectPosition() const
{
    return Vector3D(m_vPosition.x, m_vPosition.y, m_vPosition.z - m_vExtents.z);
}

void MovementComponent::SetExtents(const Vector3D& extents)
{
    m_vExtents = extents;
    Physics::Shape* const first = m_actor ? m_actor->GetShape(0) : nullptr;
    if (first && first->GetType() == Physics::ShapeType::Box)
        first->SetDimensions(ToPhysics(extents));
}

void MovementComponent::SetCollisionGroup(const std::uint16_t group)
{
    if (group == m_uCollisionGroup)
        return;
    m_uCollisionGroup = group;
    if (!m_actor)
        return;
    for (std::uint32_t i = 0; i < m_actor->GetShapeCount(); ++i)
        m_actor->GetShape(i)->SetGroup(group);
    m_actor->SetGroup(group);
}

void MovementComponent::SetOwnerHandle(const ObjectHandle owner)
{
    if (m_actor)
        m_actor->SetUserData(ToUserData(owner));
}

void MovementComponent::SetGroundState(const bool onGround, const Vector3D& normal, const ObjectHandle ground)
{
    m_bOnGround = onGround;
    m_vGroundNormal = onGround ? normal : Vector3D::Zero;
    m_hGround = onGround ? ground : ObjectHandle();
}

void MovementComponent::CopyStateTo(MovementComponent& other) const
{
    other.m_bOnGround = m_bOnGround;
    other.m_vGroundNormal = m_vGroundNormal;
    other.m_hGround = m_hGround;
    other.m_fSkinWidth = m_fSkinWidth;
    other.m_fStepHeight = m_fStepHeight;
    other.m_fMinGroundNormalZ = m_fMinGroundNormalZ;
    // Goes through the setter, unlike the plain fields above, so that the other component's actor
    // and shapes get the group too.
    other.SetCollisionGroup(m_uCollisionGroup);
}

} // namespace Kestrum
