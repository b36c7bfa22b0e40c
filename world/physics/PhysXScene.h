#pragma once

#include "core/containers/Delegate.h"
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "platform/physics/PhysicsTypes.h"
#include "world/physics/PhysXContactReport.h"

#include <cstdint>

namespace Kestrum {

namespace Physics {
class Actor;
class Scene;
} // namespace Physics

class Object;
class DebugRenderer;
class PhysXActorComponent;
class PhysXActorHolder;
class PhysXManager;
class PhysXShapeDesc;

// One pair of collision groups that do (or do not) collide; groups are 16-bit values, 0 to 31.
struct PhysXGroupCollision {
    std::uint32_t groupA = 0;
    std::uint32_t groupB = 0;
    bool collide = true;
};
using PhysXGroupCollisionList = Vector<PhysXGroupCollision, MemoryBudgets::Physics>;

// What a box sweep hit: the fraction of the motion at the first touch, the object and where.
struct PhysXSweepHit {
    float timeOfImpact = 0.0f;
    ObjectHandle handle;
    Vector3D point;
    Vector3D normal;
};
using PhysXSweepHitList = Vector<PhysXSweepHit, MemoryBudgets::Physics>;

// An object's actor name as an overlap query reports it; the handle part stays invalid.
struct PhysXNameRecord {
    String name;
    ObjectHandle handle;
};

// Receives each hit of RaycastAllWithCallback: object, actor name, hit position and distance; answers
// whether to go on.
using RaycastAllCallback = Delegate<bool(ObjectHandle, const char*, const Vector3D&, float)>;

// The physics scene of the running level: creates actors from shape descriptions, answers raycasts, sweeps
// and overlap tests, and owns the contact and trigger reports. The physics manager creates and owns it.
// Main thread, between steps.
class PhysXScene {
public:
    // The group pairs whose actors report contacts: start of touch, with forces, and start of touch above the
    // force threshold.
    static constexpr std::uint32_t DefaultPairFlags = 386;

    PhysXScene(PhysXManager& manager, Physics::Scene& scene, const Vector3D& gravity,
               const PhysXGroupCollisionList* groupCollisions);
    // Tells every holder of its actors that they go (listed and unlisted actor components, movement
    // components, damage volumes: each then answers as having none), takes the reports off the scene and lets
    // the manager release it with its actors.
    virtual ~PhysXScene();

    // The scene that wraps the physics scene; null for none.
    static PhysXScene* FromNxScene(const Physics::Scene& scene);
    // The components and others that hold actors of this scene.
    std::uint32_t GetActorHolderCount() const { return m_holderCount; }

    PhysXScene(const PhysXScene&) = delete;
    PhysXScene& operator=(const PhysXScene&) = delete;

    using ActorComponentList = Vector<PhysXActorComponent*, MemoryBudgets::Physics>;

    // The actor components made by CreateActor, oldest first; the scene does not delete them.
    virtual std::uint32_t GetActorCount() const { return m_actors.GetSize(); }
    // Null past the end.
    virtual PhysXActorComponent* GetActor(std::uint32_t index) const;
    // Takes the component off the list (nothing when it is not listed), and with destroy deletes it.
    virtual void RemoveActor(PhysXActorComponent* component, bool destroy);
    // The description's actor wrapped in a new listed component; null when it makes no actor.
    virtual PhysXActorComponent* CreateActor(const PhysXShapeDesc& desc);
    // An actor of this scene made elsewhere (a collection) wrapped in a new listed component.
    PhysXActorComponent* AddActorComponent(Physics::Actor* actor);
    // Holds the two objects' actors together with a fixed joint (one without an actor means the world);
    // nothing when neither has one. The joint lives until one of the actors goes.
    virtual void JoinActors(Object* objectA, Object* objectB);
    // Puts every listed component's actor to sleep; the game calls it once the level is loaded.
    void SleepAllActors();
    // Whether a listed component wraps the actor.
    bool ContainsActor(const Physics::Actor* actor) const;
    // The component of the actor: the physics actor component of the object its user data names when that
    // component wraps it, else the listed component that does; null for none.
    PhysXActorComponent* FindActorComponent(const Physics::Actor* actor) const;
    // The actor of the object's physics actor component, else of its movement component; null for none.
    static Physics::Actor* GetObjectActor(const Object* object);

    // The gravity given at creation.
    virtual Vector3D GetGravity() const { return m_gravity; }
    // Tuning values for the code that builds actors from collections: skin width, B, angular damping and
    // maximum angular velocity.
    virtual float GetValueA() const { return m_valueA; }
    virtual float GetValueB() const { return m_valueB; }
    virtual float GetValueC() const { return m_valueC; }
    virtual float GetValueD() const { return m_valueD; }
    void SetValueA(float value) { m_valueA = value; }
    void SetValueC(float value) { m_valueC = value; }
    void SetValueD(float value) { m_valueD = value; }

    // Single-shape actors: box, capsule and sphere actors are dynamic with a mass from the density; a plane
    // is static. Null when the description makes no actor.
    virtual Physics::Actor* CreateBoxActor(const PhysXShapeDesc& desc);
    virtual Physics::Actor* CreateCapsuleActor(const PhysXShapeDesc& desc);
    virtual Physics::Actor* CreatePlaneActor(const PhysXShapeDesc& desc);
    virtual Physics::Actor* CreateSphereActor(const PhysXShapeDesc& desc);
    // Dispatches on the description's kind; null for kinds outside 0 to 3.
    Physics::Actor* CreateShapeActor(const PhysXShapeDesc& desc);

    virtual void SetDebugDraw(bool on) { m_debugDraw = on; }
    bool IsDebugDrawn() const { return m_debugDraw; }

    // Queries; groups is the active-groups mask (a bit per collision group, 0xFFFFFFFF for all).
    // The handle of the closest object hit (invalid on no hit or when the actor has no object); position,
    // normal and name are written on any hit.
    virtual ObjectHandle Raycast(const Vector3D& start, const Vector3D& direction, float maxDistance, String& name,
                                 Vector3D* hitPosition, Vector3D* hitNormal, std::uint32_t groups) const;
    // True when any shape was hit.
    virtual bool RaycastAllWithCallback(const Vector3D& start, const Vector3D& direction, float maxDistance,
                                        const RaycastAllCallback& callback, std::uint32_t groups) const;
    // Each output that is given is emptied, then holds the hits on objects in the order found. True when any
    // shape was hit.
    virtual bool RaycastAll(const Vector3D& start, const Vector3D& direction, float maxDistance,
                            Vector<String, MemoryBudgets::Physics>* names,
                            Vector<ObjectHandle, MemoryBudgets::Physics>* handles,
                            Vector<Vector3D, MemoryBudgets::Physics>* positions,
                            Vector<Vector3D, MemoryBudgets::Physics>* normals, std::uint32_t groups) const;
    // Appends one result per object hit (its earliest hit) to results.
    virtual void SweepBox(const AABB& box, const Vector3D& motion, std::uint32_t groups, PhysXSweepHitList* results,
                          bool firstHitOnly) const;
    // Append each object touched once to handles and a name record per shape to names (both optional).
    virtual void OverlapBox(const AABB& box, std::uint32_t groups, bool accurate,
                            Vector<ObjectHandle, MemoryBudgets::Physics>* handles,
                            Vector<PhysXNameRecord, MemoryBudgets::Physics>* names) const;
    virtual void OverlapSphere(const Vector3D& centre, float radius, std::uint32_t groups, bool accurate,
                               Vector<ObjectHandle, MemoryBudgets::Physics>* handles,
                               Vector<PhysXNameRecord, MemoryBudgets::Physics>* names) const;
    // The capsule stands on z: from (x, y, z - height / 2) to (x, y, z + height / 2).
    virtual void OverlapCapsule(const Vector3D& position, float radius, float height, std::uint32_t groups,
                                bool accurate, Vector<ObjectHandle, MemoryBudgets::Physics>* handles,
                                Vector<PhysXNameRecord, MemoryBudgets::Physics>* names) const;
    bool CheckOverlapBox(const AABB& box, std::uint32_t groups, bool staticShapes, bool dynamicShapes) const;

    Physics::Scene* GetNxScene() const { return m_scene; }
    bool GetGroupCollisionFlag(std::uint16_t groupA, std::uint16_t groupB) const;

    // The step, for the physics manager.
    void SetTiming(float substep, std::uint32_t substeps);
    void Simulate(float seconds);
    // Delivers the step's reports into the queues and refreshes the statistics.
    bool FetchResults();
    const Physics::SceneStats& GetStatistics() const { return m_statistics; }

    PhysXContactReport& GetContactReport() { return m_contactReport; }
    PhysXTriggerCallback& GetTriggerReport() { return m_triggerReport; }

private:
    friend class PhysXManager;
    friend class PhysXActorHolder;

    void LinkHolder(PhysXActorHolder& holder);
    void UnlinkHolder(PhysXActorHolder& holder);

    Physics::Actor* CreateDynamicActor(const PhysXShapeDesc& desc, const Physics::ShapeDesc& shape, float mass);

    PhysXManager& m_manager;
    ActorComponentList m_actors;
    Physics::SceneStats m_statistics;
    Physics::Scene* m_scene;
    PhysXContactReport m_contactReport;
    PhysXTriggerCallback m_triggerReport;
    Vector3D m_gravity;
    float m_valueA = 2.0f;
    float m_valueB = 0.0f;
    float m_valueC = 0.05f;
    float m_valueD = 1000.0f;
    bool m_debugDraw = false;
    PhysXActorHolder* m_firstHolder = nullptr;
    std::uint32_t m_holderCount = 0;
};

} // namespace Kestrum
