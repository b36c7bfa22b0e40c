/*
 * Keeps each shape's description in step with its Bullet counterpart. Setters take the owning
 * scene's lock, store the value in m_desc and, where Bullet holds a derived copy, update that too.
 * Some changes reach beyond the shape: resizing refreshes the actor's compound and broad-phase
 * box, and continuous collision is worked out for the whole body from all its shapes.
 */
#include "platform/physics/Shape.h"

#include "platform/physics/BulletBackend.h"

#include <algorithm>
#include <cmath>

namespace Kestrum::Physics {

namespace {

// The mutex belongs to the scene and is recursive, so a shape's method can run while the same
// thread already holds it.
std::recursive_mutex& LockOf(const Shape& shape) { return SceneBackend::Of(shape.GetActor().GetScene()).mutex; }

// Brings restitution into 0 to 1 and keeps friction from going negative: restitution 1.5 becomes
// 1, friction -0.2 becomes 0. NaN and infinity become 0; they are tested first because NaN would
// pass through std::clamp unchanged.
Material ValidMaterial(const Material& material)
{
    Material valid;
    valid.restitution = std::clamp(std::isfinite(material.restitution) ? material.restitution : 0.0f, 0.0f, 1.0f);
    valid.dynamicFriction = std::isfinite(material.dynamicFriction) ? std::max(material.dynamicFriction, 0.0f) : 0.0f;
    valid.staticFriction = std::isfinite(material.staticFriction) ? std::max(material.staticFriction, 0.0f) : 0.0f;
    return valid;
}

} // namespace

Shape::Shape(Actor& actor, const ShapeDesc& desc, const std::uint32_t index)
    : m_actor(&actor)
    , m_desc(desc)
    , m_index(index)
    , m_backend(new ShapeBackend())
{
    m_desc.material = ValidMaterial(desc.material);
    // A negative skin width stands for the SDK's default, so an unusable value falls back to that.
    if (!std::isfinite(m_desc.skinWidth))
        m_desc.skinWidth = -1.0f;
}

Shape::~Shape() { delete m_backend; }

void Shape::SetGroup(const std::uint16_t group)
{
    // An invalid group is reported and the old one kept. The limit matches the 32 bits of the
    // group masks used by queries.
    if (group >= 32) {
        ReportSceneError(m_actor->GetScene(), ErrorCode::InvalidParameter, "shape groups run from 0 to 31");
        return;
    }
    std::lock_guard lock(LockOf(*this));
    m_desc.group = group;
}

void Shape::SetFlag(const std::uint32_t flag, const bool on)
{
    std::lock_guard lock(LockOf(*this));
    if (on)
        m_desc.flags |= flag;
    else
        m_desc.flags &= ~flag;
    // The actor's collision response depends on its shapes' flags, so it is renewed under the same
    // lock as the change.
    SceneBackend::Of(m_actor->GetScene()).ApplyResponse(*m_actor);
}

void Shape::SetMaterial(const Material& material)
{
    std::lock_guard lock(LockOf(*this));
    m_desc.material = ValidMaterial(material);
}

float Shape::GetSkinWidth() const
{
    // The default is looked up at each call, so a shape without its own width follows later
    // changes of the SDK parameter.
    return m_desc.skinWidth >= 0.0f ? m_desc.skinWidth : m_actor->GetScene().GetSdk().GetParameter(Parameter::SkinWidth);
}

void Shape::SetSkinWidth(const float skinWidth)
{
    std::lock_guard lock(LockOf(*this));
    m_desc.skinWidth = std::isfinite(skinWidth) ? skinWidth : -1.0f;
}

void Shape::SetContinuousCollision(const bool on)
{
    std::lock_guard lock(LockOf(*this));
    m_desc.continuousCollision = on;
    // Bullet keeps these settings per body, not per shape, so they are recomputed from every shape
    // of the actor. The new flag is stored first because the loop reads it.
    ActorBackend& actor = *m_actor->m_backend;
    if (!actor.body)
        return;
    float radius = 0.0f;
    for (const Shape* const shape : m_actor->m_shapes) {
        if (!shape->m_desc.continuousCollision)
            continue;
        btVector3 centre;
        btScalar shapeRadius = 0;
        shape->m_backend->shape->getBoundingSphere(centre, shapeRadius);
        radius = std::max(radius, static_cast<float>(shapeRadius));
    }
    // Half the largest flagged bounding radius is used: radii 0.5 and 2 give 1.0, and unflagging
    // the larger leaves 0.25. With no flagged shape the result is 0, which turns continuous
    // collision off in Bullet.
    actor.body->setCcdMotionThreshold(radius * 0.5f);
    actor.body->setCcdSweptSphereRadius(radius * 0.5f);
}

Pose Shape::GetGlobalPose() const
{
    std::lock_guard lock(LockOf(*this));
    return FromBullet(GetShapeWorldTransform(*this));
}

Bounds3 Shape::GetWorldBounds() const
{
    // The lock keeps a running step from moving the actor while the bounds are computed.
    std::lock_guard lock(LockOf(*this));
    btVector3 min;
    btVector3 max;
    m_backend->shape->getAabb(GetShapeWorldTransform(*this), min, max);
    return Bounds3{FromBullet(min), FromBullet(max)};
}

Vec3 Shape::GetDimensions() const { return m_desc.type == ShapeType::Box ? m_desc.dimensions : Vec3{}; }

void Shape::SetDimensions(const Vec3& halfExtents)
{
    if (m_desc.type != ShapeType::Box)
        return;
    std::lock_guard lock(LockOf(*this));
    m_desc.dimensions = halfExtents;
    btBoxShape& box = static_cast<btBoxShape&>(*m_backend->shape);
    const btVector3 margin(box.getMargin(), box.getMargin(), box.getMargin());
    // Bullet stores a box's half extents without its collision margin, so the margin is taken off
    // first: 1.0 with a margin of 0.04 is stored as 0.96.
    box.setImplicitShapeDimensions((ToBullet(halfExtents) - margin).absolute());
    ActorBackend& actor = *m_actor->m_backend;
    // The compound's box must be renewed first, because updateSingleAabb derives the body's
    // broad-phase box from it.
    actor.compound->recalculateLocalAabb();
    SceneBackend::Of(m_actor->GetScene()).world->updateSingleAabb(actor.body.get());
}

float Shape::GetRadius() const
{
    return m_desc.type == ShapeType::Sphere || m_desc.type == ShapeType::Capsule ? m_desc.radius : 0.0f;
}

float Shape::GetHeight() const { return m_desc.type == ShapeType::Capsule ? m_desc.height : 0.0f; }

void Shape::SetHeight(const float height)
{
    if (m_desc.type != ShapeType::Capsule || height < 0.0f)
        return;
    std::lock_guard lock(LockOf(*this));
    m_desc.height = height;
    btCapsuleShape& capsule = static_cast<btCapsuleShape&>(*m_backend->shape);
    // Bullet keeps a Y capsule as radius, half height, radius. Height 2 with radius 0.5 is stored
    // as (0.5, 1, 0.5) and measures 3 from end to end.
    capsule.setImplicitShapeDimensions(btVector3(m_desc.radius, height * 0.5f, m_desc.radius));
    ActorBackend& actor = *m_actor->m_backend;
    actor.compound->recalculateLocalAabb();
    SceneBackend::Of(m_actor->GetScene()).world->updateSingleAabb(actor.body.get());
}

} // namespace Kestrum::Physics
