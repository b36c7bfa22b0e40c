/*
 * Holds the physics actors that stand for an object's damage volumes and moves them with the
 * object or its bones on every Tick. Volumes enter through AddVolume, may be tied to bones by
 * name, and have collision and group switched singly or together. The component owns the actors it
 * accepts and releases them to their scene, unless that scene goes first. An entry can therefore
 * outlive its actor, which is why the methods check for a null actor before using one. Live actors
 * all belong to the one held scene.
 */
#include "world/physics/PhysXDamageCollisionComponent.h"

#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXScene.h"

#include <cstdio>

namespace Kestrum {

namespace {

constexpr std::uint32_t VolumeShapeFlags = Physics::ShapeFlags::DisableCollision | Physics::ShapeFlags::DisableRaycasting;

// The actor pose describing the same transform as an engine matrix without scale or reflection.
Physics::Pose ToPhysicsPose(const Matrix4D& matrix)
{
    // The quaternion is made from a copy without translation; the position is read from the
    // untouched matrix.
    Matrix4D rotationPart = matrix;
    rotationPart.SetTranslation(Vector3D());
    Quaternion rotation = Quaternion::Identity;
    Quaternion::CreateFromMatrix4D(rotation, rotationPart);
    Physics::Pose pose;
    pose.rotation = ToPhysics(rotation);
    pose.position = ToPhysics(matrix.GetTranslation());
    return pose;
}

} // namespace

PhysXDamageCollisionComponent::PhysXDamageCollisionComponent()
    : Component(ComponentTypes::PhysXDamageCollision, String("Unknown PhysXDamageCollisionComponent"))
{
}

// Without this the actors would stay in the scene, still carrying the owner's handle.
PhysXDamageCollisionComponent::~PhysXDamageCollisionComponent()
{
    ReleaseVolumes();
}

// Shutdown only turns the volumes off; their actors live on until the destructor releases them.
void PhysXDamageCollisionComponent::BeginShutdown()
{
    DisableCollision();
    Component::BeginShutdown();
}

void PhysXDamageCollisionComponent::AddVolume(Physics::Actor* const actor, const std::int32_t bone)
{
    if (actor)
        AddVolume(String(actor->GetName().c_str()), actor, bone);
}

// The volume name may differ from the actor's name. Bone binding and SetVolumeGroup go by the
// volume name, FindVolumeByActorName by the actor's.
void PhysXDamageCollisionComponent::AddVolume(const String& name, Physics::Actor* const actor, const std::int32_t bone)
{
    if (!actor)
        return;
    PhysXScene* const scene = PhysXScene::FromNxScene(actor->GetScene());
    if (scene != GetHeldScene()) {
        // The held scene may change only while no entry has a live actor; entries emptied by a
        // vanished scene don't count. A refused actor is left untouched and stays with the caller.
        if (GetHeldScene() && HasVolumeActors()) {
            std::fprintf(stderr, "Kestrum: the damage volume %s belongs to another physics scene than the others\n",
                         name.CStr());
            return;
        }
        HoldActorsOf(scene);
    }
    m_volumes.PushBack({name, actor, bone});
    const Object* const owner = GetOwner();
    // Contact and trigger reports find the owner through this value; without an owner it is the
    // invalid handle.
    actor->SetUserData(ToUserData(owner ? owner->GetHandle() : ObjectHandle()));
}

// The returned pointer belongs to the volume entry, so it must not be kept across changes to the
// list. On false, name is left as it was.
bool PhysXDamageCollisionComponent::GetVolumeName(const char*& name, const std::uint32_t index) const
{
    if (index >= m_volumes.GetSize())
        return false;
    name = m_volumes[index].name.CStr();
    return true;
}

String PhysXDamageCollisionComponent::GetVolumeActorName(const std::uint32_t index) const
{
    if (index >= m_volumes.GetSize())
        return String("Unknown Actor");
    if (!m_volumes[index].actor)
        return String("NULL Actor");
    return String(m_volumes[index].actor->GetName().c_str());
}

std::int32_t PhysXDamageCollisionComponent::FindVolumeByActorName(const String& name) const
{
    for (std::uint32_t index = 0; index < m_volumes.GetSize(); ++index) {
        const Physics::Actor* const actor = m_volumes[index].actor;
        if (actor && name.CompareASCIICaseInsensitive(actor->GetName().c_str()) == 0)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

// -1 stands both for a volume without a bone and for an index out of range.
std::int32_t PhysXDamageCollisionComponent::GetVolumeBone(const std::uint32_t index) const
{
    return index < m_volumes.GetSize() ? m_volumes[index].bone : -1;
}

bool PhysXDamageCollisionComponent::GetVolumeGroup(std::uint16_t& group, const std::uint32_t index) const
{
    if (index >= m_volumes.GetSize() || !m_volumes[index].actor)
        return false;
    // The first shape speaks for the whole actor, because SetVolumeGroupOf gives the same group to
    // every shape.
    const Physics::Shape* const shape = m_volumes[index].actor->GetShape(0);
    if (!shape)
        return false;
    group = shape->GetGroup();
    return true;
}

AABB PhysXDamageCollisionComponent::GetVolumeBounds(const std::uint32_t index) const
{
    if (index >= m_volumes.GetSize() || !m_volumes[index].actor)
        return AABB();
    const Physics::Actor& actor = *m_volumes[index].actor;
    // Merging starts from the empty box so that it adds nothing of its own: shapes spanning x 0 to
    // 1 and 2 to 3 give 0 to 3. An actor without shapes yields a default box instead of the empty
    // one.
    AABB bounds = AABB::Empty;
    for (std::uint32_t shape = 0; shape < actor.GetShapeCount(); ++shape) {
        const Physics::Bounds3 world = actor.GetShape(shape)->GetWorldBounds();
        bounds = AABB::Merge(bounds, AABB(ToEngine(world.min), ToEngine(world.max)));
    }
    return actor.GetShapeCount() > 0 ? bounds : AABB();
}

// The volume must have an actor. The flags are of the disabling kind, so enabling clears them, on
// the actor as well as on each shape.
void PhysXDamageCollisionComponent::SetVolumeCollision(const DamageVolume& volume, const bool enabled)
{
    Physics::Actor& actor = *volume.actor;
    if (enabled)
        actor.ClearActorFlag(Physics::ActorFlags::DisableCollision);
    else
        actor.RaiseActorFlag(Physics::ActorFlags::DisableCollision);
    for (std::uint32_t shape = 0; shape < actor.GetShapeCount(); ++shape) {
        actor.GetShape(shape)->SetFlag(Physics::ShapeFlags::DisableCollision, !enabled);
        actor.GetShape(shape)->SetFlag(Physics::ShapeFlags::DisableRaycasting, !enabled);
    }
}

void PhysXDamageCollisionComponent::SetVolumeGroupOf(const DamageVolume& volume, const std::uint16_t group)
{
    Physics::Actor& actor = *volume.actor;
    for (std::uint32_t shape = 0; shape < actor.GetShapeCount(); ++shape)
        actor.GetShape(shape)->SetGroup(group);
    actor.SetGroup(group);
}

bool PhysXDamageCollisionComponent::EnableVolume(const std::uint32_t index)
{
    if (index >= m_volumes.GetSize() || !m_volumes[index].actor)
        return false;
    SetVolumeCollision(m_volumes[index], true);
    return true;
}

bool PhysXDamageCollisionComponent::DisableVolume(const std::uint32_t index)
{
    if (index >= m_volumes.GetSize() || !m_volumes[index].actor)
        return false;
    SetVolumeCollision(m_volumes[index], false);
    return true;
}

void PhysXDamageCollisionComponent::EnableCollision(const std::uint16_t group)
{
    for (const DamageVolume& volume : m_volumes) {
        if (!volume.actor)
            continue;
        SetVolumeCollision(volume, true);
        SetVolumeGroupOf(volume, group);
    }
}

// The earlier group is not remembered: EnableCollision must be given it again, while EnableVolume
// changes only the flags and leaves the volume in group 0.
void PhysXDamageCollisionComponent::DisableCollision()
{
    for (const DamageVolume& volume : m_volumes) {
        if (!volume.actor)
            continue;
        SetVolumeCollision(volume, false);
        SetVolumeGroupOf(volume, 0);
    }
}

bool PhysXDamageCollisionComponent::SetVolumeGroup(const String& name, const std::uint16_t group)
{
    for (auto volume = m_volumes.begin(); volume != m_volumes.end(); ++volume) {
        if (volume->name != name)
            continue;
        if (!volume->actor) {
            // A dead entry is removed on being found, so indices obtained earlier may no longer
            // match. The erase invalidates the iterator, hence the immediate return.
            m_volumes.Erase(volume);
            return false;
        }
        SetVolumeGroupOf(*volume, group);
        return true;
    }
    return false;
}

// Call this once the volumes are added and the owner has its animation component. A volume whose
// name matches no bone keeps the bone it had.
void PhysXDamageCollisionComponent::BindVolumesToBones()
{
    const Object* const owner = GetOwner();
    AnimationComponent* const animation =
        owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation)
        return;
    for (DamageVolume& volume : m_volumes) {
        std::int32_t bone = -1;
        if (animation->FindBoneIndex(volume.name, bone))
            volume.bone = bone;
    }
}

void PhysXDamageCollisionComponent::Tick(float)
{
    const Object* const owner = GetOwner();
    AnimationComponent* const animation =
        owner ? dynamic_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    Matrix4D ownerPose = Object::GetWorldTransform(owner);
    // In this mode the owner's rotation and the bones are ignored, and every volume shares one
    // upright pose. With the owner at z 10 and a movement extent of 90, that pose is at z 100.
    if (m_followOwnerPosition && owner) {
        Vector3D position = owner->GetPosition();
        if (const auto* const movement = dynamic_cast<const MovementComponent*>(owner->GetMovementComponent()))
            position.z += movement->GetExtents().z;
        ownerPose = Matrix4D::CreateTranslation(position);
    }
    const Physics::Pose ownerActorPose = ToPhysicsPose(ownerPose);

    for (const DamageVolume& volume : m_volumes) {
        if (!volume.actor)
            continue;
        if (!m_followOwnerPosition && animation && volume.bone != -1) {
            Matrix4D bone(animation->GetBoneTransform(volume.bone, false));
            // Dropping the bone's rotation leaves the volume turned like the owner.
            if (m_boneTranslationOnly)
                bone = Matrix4D::CreateTranslation(bone.GetTranslation());
            // The bone transform is relative to the owner: a bone at (0, 0, 50) under an
            // unrotated, unscaled owner at (100, 0, 0) puts the volume at (100, 0, 50).
            volume.actor->MoveGlobalPose(ToPhysicsPose(ownerPose * bone));
        } else {
            volume.actor->MoveGlobalPose(ownerActorPose);
        }
        if (!m_depthDirty)
            continue;
        for (std::uint32_t index = 0; index < volume.actor->GetShapeCount(); ++index) {
            Physics::Shape& shape = *volume.actor->GetShape(index);
            // The depth replaces a box's z dimension or a capsule's height; other shape types keep
            // their size.
            if (shape.GetType() == Physics::ShapeType::Box) {
                Physics::Vec3 dimensions = shape.GetDimensions();
                dimensions.z = m_depth;
                shape.SetDimensions(dimensions);
            } else if (shape.GetType() == Physics::ShapeType::Capsule) {
                shape.SetHeight(m_depth);
            }
        }
    }
    // Cleared only after the loop, or the volumes after the first would miss the new depth.
    m_depthDirty = false;
}

bool PhysXDamageCollisionComponent::HasVolumeActors() const
{
    for (const DamageVolume& volume : m_volumes) {
        if (volume.actor)
            return true;
    }
    return false;
}

// The pointers are dropped without releasing the actors, and ReleaseVolumes later skips them. The
// actors are still read here, so this must run before they are destroyed.
void PhysXDamageCollisionComponent::OnPhysicsSceneGone(PhysXScene& scene)
{
    for (DamageVolume& volume : m_volumes) {
        if (volume.actor && &volume.actor->GetScene() == scene.GetNxScene())
            volume.actor = nullptr;
    }
}

void PhysXDamageCollisionComponent::ReleaseVolumes()
{
    for (const DamageVolume& volume : m_volumes) {
        if (!volume.actor)
            continue;
        // The owner's handle is removed before the release, so nothing that reads the actor from
        // here on is led to the owner.
        volume.actor->SetUserData(ToUserData(ObjectHandle()));
        volume.actor->GetScene().ReleaseActor(*volume.actor);
    }
    m_volumes.Clear();
}

} // namespace Kestrum
