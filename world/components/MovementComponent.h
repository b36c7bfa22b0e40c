#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ComponentRoles.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "world/physics/PhysXActorHolder.h"

#include <cstdint>

namespace Kestrum {

namespace Physics {
class Actor;
} // namespace Physics

class PhysXScene;

// The collision box that moves an object through the physics scene without being simulated: a kinematic
// box actor in the scene. The game's subclass clones it, sweeps it and runs its movement step; this base
// owns the actor and keeps the box's position, extents, group and owner in step with it.
//
// The box's position is its centre; its object's position is the bottom of the box, extents.z lower.
//
// When the scene goes first, the component loses its actor and scene and answers as having neither.
class MovementComponent : public Component, public IObjectTransformDriver, public PhysXActorHolder {
public:
    static constexpr float BoxDensity = 10.0f;

    // Creates the kinematic box actor at the origin. Without an actor (the scene refused it) every setter
    // only stores its value.
    MovementComponent(const String& name, PhysXScene& scene, const Vector3D& extents);
    // Releases the actor.
    ~MovementComponent() override;

    Component* Clone() const override { return CloneMovementComponent(); }
    // Also stores the owner's handle in the actor's user data.
    void SetOwner(Object* owner) override;

    // What the game's subclass supplies.
    virtual MovementComponent* CloneMovementComponent() const = 0;
    // Sweeps the box from its position plus startOffset along motion against the shapes of the groups in
    // groups; on a hit gives the surface normal, the object hit and the distance travelled.
    virtual bool Sweep(Vector3D& normal, ObjectHandle& hitObject, float& distance, const Vector3D& motion,
                       std::uint32_t groups, const Vector3D& startOffset) = 0;
    // One movement step by displacement.
    virtual void Move(const Vector3D& displacement, std::uint32_t groups, bool keepGroundState) = 0;

    PhysXScene* GetScene() const { return m_scene; }
    Physics::Actor* GetActor() const { return m_actor; }

    const Vector3D& GetPosition() const { return m_vPosition; }
    // Teleports the box there.
    void SetPosition(const Vector3D& position);
    // The next step carries the box there, so contacts on the way are reported.
    void MovePosition(const Vector3D& position);
    void MoveTo(const Vector3D& position) { MovePosition(position); }
    // Puts the bottom of the box at base.
    void SetPositionFromBase(const Vector3D& base);

    const Vector3D& GetExtents() const { return m_vExtents; }
    // Resizes the box shape when the actor's first shape is a box.
    void SetExtents(const Vector3D& extents);
    void SetDimensions(const Vector3D& extents) { SetExtents(extents); }

    std::uint16_t GetCollisionGroup() const { return m_uCollisionGroup; }
    // Gives the group to every shape and to the actor; nothing when it is the stored group.
    void SetCollisionGroup(std::uint16_t group);
    // The actor's user data: the handle's value, -1 for an invalid handle.
    void SetOwnerHandle(ObjectHandle owner) override;

    float GetSkinWidth() const { return m_fSkinWidth; }
    float GetStepHeight() const { return m_fStepHeight; }
    void SetStepHeight(float height) { m_fStepHeight = height; }
    float GetMinGroundNormalZ() const { return m_fMinGroundNormalZ; }
    void SetMinGroundNormalZ(float z) { m_fMinGroundNormalZ = z; }

    bool IsOnGround() const { return m_bOnGround; }
    const Vector3D& GetGroundNormal() const { return m_vGroundNormal; }
    ObjectHandle GetGroundHandle() const { return m_hGround; }
    // Off clears the normal and the handle.
    void SetGroundState(bool onGround, const Vector3D& normal, ObjectHandle ground);

    // The subclass's state and the collision group (not the scene, position, extents or actor).
    void CopyStateTo(MovementComponent& other) const;

    // The object's transform: the bottom of the box; the box never turns and has no velocity of its own.
    Vector3D GetObjectPosition() const override;
    void SetObjectPosition(const Vector3D& position) override { SetPositionFromBase(position); }
    Quaternion GetObjectRotation() const override { return Quaternion::Identity; }
    void SetObjectRotation(const Quaternion&) override {}
    Vector3D GetObjectVelocity() const override { return Vector3D::Zero; }

protected:
    void OnPhysicsSceneGone(PhysXScene&) override
    {
        m_actor = nullptr;
        m_scene = nullptr;
    }

    bool m_bOnGround = false;
    Vector3D m_vGroundNormal;
    ObjectHandle m_hGround;
    PhysXScene* m_scene;
    Vector3D m_vPosition;
    Vector3D m_vExtents;
    float m_fSkinWidth = 2.0f;
    float m_fStepHeight = 0.0f;
    Physics::Actor* m_actor = nullptr;
    std::uint16_t m_uCollisionGroup = 0;
    float m_fMinGroundNormalZ = 0.1f;
};

} // namespace Kestrum
