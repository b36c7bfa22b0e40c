#pragma once

#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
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

class DebugRenderer;
class PhysXScene;
class Vector4D;

// An object's rigid body: wraps one actor of the physics scene in the engine's vocabulary. The actor's user
// data holds the owner object's handle, which is how queries and reports name objects. The component owns
// the actor and releases it when destroyed; when its scene goes first, it loses the actor and the scene and
// answers as having neither.
//
// "Simulated" means dynamic and not kinematic; the velocity, momentum, damping, force and sleep operations do
// nothing on other actors, and their getters answer zero.
class PhysXActorComponent : public Component,
                            public IObjectTransformDriver,
                            public IObjectActorEnable,
                            public IObjectPoseSource,
                            public PhysXActorHolder {
public:
    static constexpr std::int32_t MinimumUpdatePriority = 250;
    static constexpr float SimulatedSleepAngularVelocity = 86.0f;
    static constexpr float SimulatedSleepLinearVelocity = 90.0f;
    static constexpr std::uint32_t SimulatedSolverIterationCount = 1;
    static constexpr float WakeUpCounter = 0.4f;

    // Takes over the actor. A simulated actor gets the engine's sleep thresholds and solver iterations.
    PhysXActorComponent(PhysXScene* scene, Physics::Actor* actor);
    // Clears the actor's user data, leaves the scene's list and releases the actor.
    ~PhysXActorComponent() override;

    // A new actor from this one's description and shapes in the same scene, wrapped in a new component that
    // the scene does not list. It names no object until it is given an owner.
    Component* Clone() const override;
    // Simulated actors tick, so their objects are posed while they move.
    bool NeedsTick() const override { return IsSimulatedDynamic(); }
    // After the owner's attachment component, and no earlier than MinimumUpdatePriority.
    std::int32_t GetUpdatePriority() const override;
    // Disables the actor first.
    void BeginShutdown() override;
    // Also stores the owner's handle in the actor's user data.
    void SetOwner(Object* owner) override;

    Physics::Actor* GetActor() const { return m_actor; }
    PhysXScene* GetScene() const { return m_scene; }
    String GetActorName() const;
    ObjectHandle GetOwnerHandle() const;
    void SetOwnerHandle(ObjectHandle owner) override;

    bool IsSimulatedDynamic() const;
    bool IsKinematic() const;
    bool IsStatic() const;
    bool IsSleeping() const;
    float GetMass() const;

    // Body flags: dynamic actors only. Turning kinematic on or off also refreshes the owner's tick state.
    void RaiseBodyFlag(std::uint32_t flag);
    void ClearBodyFlag(std::uint32_t flag);
    void MakeKinematic();
    void SetGravityEnabled(bool enabled);

    // The first shape's group; the stored group when the actor has no shape.
    std::uint16_t GetCollisionGroup() const;
    // Gives the group to every shape and to the actor; nothing when it is the stored group.
    void SetCollisionGroup(std::uint16_t group);
    bool IsCollisionEnabled() const;
    // Off takes every shape out of collision, responses, rays and queries and puts it in group 0; on restores
    // the stored group.
    void SetCollisionEnabled(bool enabled);
    void SetCCDEnabled(bool enabled);
    // Every shape's surface: restitution 0 to 1, frictions at or above 0 (the pair touching takes the
    // average of both sides').
    void SetMaterial(float restitution, float dynamicFriction, float staticFriction);
    // Every shape reports enter, leave and stay as a trigger.
    void MakeTrigger();

    // Global transform; zero position and identity rotation without an actor. Setting teleports.
    Vector3D GetPosition() const;
    void SetPosition(const Vector3D& position);
    Matrix4D GetRotation() const;
    void SetRotation(const Matrix4D& rotation);
    Quaternion GetOrientationQuat() const;
    void SetOrientationQuat(const Quaternion& rotation);
    Matrix4D GetGlobalPose() const;
    void SetGlobalPose(const Matrix4D& pose);
    // Kinematic moves: the next step carries the actor there.
    void MoveToPosition(const Vector3D& position);
    void MoveToPose(const Matrix4D& pose);
    void MoveToRotation(const Matrix4D& rotation);
    void MoveToOrientationQuat(const Quaternion& rotation);

    Vector3D GetCenterOfMassPosition() const;
    Matrix4D GetCenterOfMassPose() const;
    Matrix4D GetCenterOfMassRotation() const;
    Vector3D GetLocalCenterOfMassPosition() const;
    Matrix4D GetLocalCenterOfMassPose() const;
    Matrix4D GetLocalCenterOfMassRotation() const;

    Vector3D GetLinearVelocity() const;
    Vector3D GetAngularVelocity() const;
    void SetLinearVelocity(const Vector3D& velocity);
    void SetAngularVelocity(const Vector3D& velocity);
    Vector3D GetLinearMomentum() const;
    Vector3D GetAngularMomentum() const;
    void SetLinearMomentum(const Vector3D& momentum);
    void SetAngularMomentum(const Vector3D& momentum);
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);

    void AddForceAtPosition(const Vector3D& force, const Vector3D& position);
    void ApplyForce(const Vector3D& force);
    void ApplySmoothImpulse(const Vector3D& impulse);
    // A smooth velocity change.
    void AddForce(const Vector3D& velocityChange);
    void AddTorque(const Vector3D& torque);
    void AddLocalTorque(const Vector3D& torque);
    void PutToSleep();
    void WakeUp();

    // A component built simulated becomes dynamic again (or kinematic); then collision goes on (or off).
    void Enable() override;
    void Disable();

    // Sizes of the first shape of the kind, made non-negative; false with zero outputs when there is none.
    bool GetBoxDimensions(Vector3D& halfExtents) const;
    bool GetCapsuleDimensions(float& radius, float& height) const;
    bool GetSphereRadius(float& radius) const;
    // The union of the shapes' world bounds; AABB::Empty without an actor.
    AABB GetWorldBounds() const;

    // Each shape for lifetime seconds: a box as its box and a sphere as its sphere, at the shape's pose; any
    // other shape as its world bounds.
    void DebugDraw(DebugRenderer& renderer, const Vector4D& colour, float lifetime) const;

    // A listing of an actor's description for the log.
    static String DescribeActor(const Physics::Actor& actor);

    // The object's transform.
    Vector3D GetObjectPosition() const override { return GetPosition(); }
    void SetObjectPosition(const Vector3D& position) override { SetPosition(position); }
    Quaternion GetObjectRotation() const override { return GetOrientationQuat(); }
    void SetObjectRotation(const Quaternion& rotation) override { SetOrientationQuat(rotation); }
    Vector3D GetObjectVelocity() const override { return GetLinearVelocity(); }
    // An awake actor moves its object.
    bool NeedsPose() const override { return !IsSleeping(); }

private:
    friend class PhysXScene;

    // The scene is going with its actors: forget both.
    void OnPhysicsSceneGone(PhysXScene&) override
    {
        m_scene = nullptr;
        m_actor = nullptr;
    }
    bool IsSimulated() const { return m_actor && IsSimulatedDynamic(); }

    PhysXScene* m_scene;
    Physics::Actor* m_actor;
    std::uint16_t m_collisionGroup = 0;
    bool m_createdSimulated = false;
};

} // namespace Kestrum
