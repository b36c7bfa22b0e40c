#pragma once

#include "platform/physics/PhysicsTypes.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Physics {

class Scene;
class Shape;
struct ActorBackend;

// A rigid actor of a scene: static (no body) or dynamic (with a body, possibly kinematic). Made and
// released through its scene; every call locks the scene, so a call made while the scene simulates
// waits for the step to end.
class Actor {
public:
    Scene& GetScene() const { return *m_scene; }
    const std::string& GetName() const { return m_name; }
    void SetName(const std::string& name);
    std::int32_t GetUserData() const;
    void SetUserData(std::int32_t userData);

    bool IsDynamic() const { return m_hasBody; }
    std::uint16_t GetGroup() const;
    void SetGroup(std::uint16_t group);

    std::uint32_t GetShapeCount() const { return static_cast<std::uint32_t>(m_shapes.size()); }
    Shape* GetShape(std::uint32_t index) const { return index < m_shapes.size() ? m_shapes[index] : nullptr; }
    // Adds a shape to the actor; null (and an error) for a description the actor cannot take.
    Shape* CreateShape(const ShapeDesc& desc);

    // Pose. Setting teleports; moving carries a kinematic actor there during the next step.
    Pose GetGlobalPose() const;
    void SetGlobalPose(const Pose& pose);
    Vec3 GetGlobalPosition() const;
    void SetGlobalPosition(const Vec3& position);
    Quat GetGlobalOrientationQuat() const;
    void SetGlobalOrientationQuat(const Quat& rotation);
    void MoveGlobalPose(const Pose& pose);
    void MoveGlobalPosition(const Vec3& position);
    void MoveGlobalOrientationQuat(const Quat& rotation);
    // The centre of mass is the actor's origin.
    Pose GetCMassGlobalPose() const { return GetGlobalPose(); }
    Pose GetCMassLocalPose() const { return Pose{}; }

    // Body flags and state; ignored (or zero) on a static actor.
    bool ReadBodyFlag(std::uint32_t flag) const;
    void RaiseBodyFlag(std::uint32_t flag);
    void ClearBodyFlag(std::uint32_t flag);
    bool ReadActorFlag(std::uint32_t flag) const;
    void RaiseActorFlag(std::uint32_t flag);
    void ClearActorFlag(std::uint32_t flag);

    float GetMass() const;
    void SetMass(float mass);
    Vec3 GetMassSpaceInertia() const;
    // Mass from the shapes: totalMass when above zero, else density times their volume.
    bool UpdateMassFromShapes(float density, float totalMass);

    Vec3 GetLinearVelocity() const;
    void SetLinearVelocity(const Vec3& velocity);
    Vec3 GetAngularVelocity() const;
    void SetAngularVelocity(const Vec3& velocity);
    Vec3 GetLinearMomentum() const;
    void SetLinearMomentum(const Vec3& momentum);
    Vec3 GetAngularMomentum() const;
    void SetAngularMomentum(const Vec3& momentum);
    float GetLinearDamping() const;
    void SetLinearDamping(float damping);
    float GetAngularDamping() const;
    void SetAngularDamping(float damping);
    float GetMaxAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);

    void AddForce(const Vec3& force, ForceMode mode, bool wake = true);
    void AddForceAtPos(const Vec3& force, const Vec3& position, ForceMode mode, bool wake = true);
    void AddTorque(const Vec3& torque, ForceMode mode, bool wake = true);
    void AddLocalTorque(const Vec3& torque, ForceMode mode, bool wake = true);

    bool IsSleeping() const;
    void PutToSleep();
    void WakeUp(float wakeCounter = 0.4f);
    float GetSleepLinearVelocity() const;
    void SetSleepLinearVelocity(float velocity);
    float GetSleepAngularVelocity() const;
    void SetSleepAngularVelocity(float velocity);
    std::uint32_t GetSolverIterationCount() const;
    void SetSolverIterationCount(std::uint32_t count);
    float GetContactReportThreshold() const;
    void SetContactReportThreshold(float threshold);

    // The description this actor would be made from again, shapes and body included.
    ActorDesc SaveToDesc() const;

private:
    friend class Scene;
    friend class Shape;
    friend struct SceneBackend;

    Actor(Scene& scene, const ActorDesc& desc, std::uint32_t serial);
    ~Actor();
    Actor(const Actor&) = delete;
    Actor& operator=(const Actor&) = delete;

    Scene* m_scene;
    std::string m_name;
    std::int32_t m_userData;
    std::uint16_t m_group;
    std::uint32_t m_actorFlags;
    bool m_hasBody;
    BodyDesc m_body;
    float m_density;
    std::uint32_t m_serial;
    std::vector<Shape*> m_shapes;
    ActorBackend* m_backend = nullptr;
};

} // namespace Kestrum::Physics
