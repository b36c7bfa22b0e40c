#pragma once

#include "platform/physics/PhysicsTypes.h"

#include <cstdint>

namespace Kestrum::Physics {

class Actor;
class PhysicsSdk;
class Shape;
struct SceneBackend;

// A fixed joint; released with either of its actors or by the scene.
class Joint;

struct SceneDesc {
    Vec3 gravity;
    // With bounds the broad phase covers that box only.
    bool hasMaxBounds = false;
    Bounds3 maxBounds;
    float maxTimestep = 1.0f / 60.0f;
    std::uint32_t maxIterations = 8;
    TimeStepMethod timeStepMethod = TimeStepMethod::Fixed;
};

// One simulated world: actors, collision groups, the step, queries and reports.
//
// Simulate runs the whole step on the calling thread; contacts and trigger crossings found during it
// are kept and handed to the reports by FetchResults, on FetchResults' thread. Every operation of the
// scene and of its actors and shapes takes the scene's lock, so calls from another thread during a
// step wait for the step to end.
class Scene {
public:
    PhysicsSdk& GetSdk() const { return *m_sdk; }
    // The caller's own word for the scene; null at first.
    void* GetUserData() const { return m_userData; }
    void SetUserData(void* userData) { m_userData = userData; }

    // Null, with an error on the SDK's output stream, for a description that makes no valid actor.
    Actor* CreateActor(const ActorDesc& desc);
    // Also releases the actor's joints; undelivered reports naming it name no actor.
    void ReleaseActor(Actor& actor);
    std::uint32_t GetActorCount() const;
    Actor* GetActor(std::uint32_t index) const;

    // Holds the two actors together; a null actor means the world. Null when both are null or an
    // actor belongs to another scene.
    Joint* CreateFixedJoint(Actor* actorA, Actor* actorB);
    void ReleaseJoint(Joint& joint);
    std::uint32_t GetJointCount() const;

    void SetGravity(const Vec3& gravity);
    Vec3 GetGravity() const;
    // Fixed: each Simulate runs as many steps of maxTimestep as the time accumulated so far holds, at
    // most maxIterations (the rest of the time is dropped). Variable: one step of the elapsed time.
    void SetTiming(float maxTimestep, std::uint32_t maxIterations, TimeStepMethod method);
    void GetTiming(float& maxTimestep, std::uint32_t& maxIterations, TimeStepMethod& method) const;

    void Simulate(float elapsedTime);
    void FlushStream() {}
    // Delivers the step's reports; true when a step's results were fetched.
    bool FetchResults(bool block);
    bool IsSimulating() const;
    void GetStats(SceneStats& stats) const;

    void SetUserContactReport(ContactReport* report);
    ContactReport* GetUserContactReport() const;
    void SetUserTriggerReport(TriggerReport* report);
    TriggerReport* GetUserTriggerReport() const;

    // Actor groups: what a pair reports (ContactPairFlags). Groups 0 to 31; pairs are symmetric.
    void SetActorGroupPairFlags(std::uint16_t groupA, std::uint16_t groupB, std::uint32_t flags);
    std::uint32_t GetActorGroupPairFlags(std::uint16_t groupA, std::uint16_t groupB) const;
    // Shape groups: whether two groups collide. Groups 0 to 31; pairs are symmetric; all collide at first.
    void SetGroupCollisionFlag(std::uint16_t groupA, std::uint16_t groupB, bool collide);
    bool GetGroupCollisionFlag(std::uint16_t groupA, std::uint16_t groupB) const;

    // Queries. groups is the active-groups mask: a shape of group g takes part when bit g is set.
    // Shapes with collision or scene queries disabled take no part; rays also skip shapes with
    // raycasting disabled, and rays and sweeps skip trigger shapes. The direction of a ray is used as
    // given (unit length expected).
    Shape* RaycastClosestShape(const Vec3& origin, const Vec3& direction, std::uint32_t shapesType, RaycastHit& hit,
                               std::uint32_t groups, float maxDistance) const;
    // Hits in no particular order; the number reported.
    std::uint32_t RaycastAllShapes(const Vec3& origin, const Vec3& direction, RaycastReport& report,
                                   std::uint32_t shapesType, std::uint32_t groups, float maxDistance) const;
    // Overlap queries report shapes in batches until the report answers false; the number reported.
    // Without accurate, shapes whose world bounds overlap the query's bounds count.
    std::uint32_t OverlapSphereShapes(const Vec3& center, float radius, std::uint32_t shapesType, ShapeReport& report,
                                      std::uint32_t groups, bool accurate) const;
    std::uint32_t OverlapAABBShapes(const Bounds3& bounds, std::uint32_t shapesType, ShapeReport& report,
                                    std::uint32_t groups, bool accurate) const;
    std::uint32_t OverlapCapsuleShapes(const Vec3& point0, const Vec3& point1, float radius, std::uint32_t shapesType,
                                       ShapeReport& report, std::uint32_t groups, bool accurate) const;
    // Whether any selected shape overlaps the box (the shapes themselves, not their bounds).
    bool CheckOverlapAABB(const Bounds3& bounds, std::uint32_t shapesType, std::uint32_t groups) const;
    // Sweeps an oriented box along motion. flags: SweepFlags (statics, dynamics, all hits; without all
    // hits only the closest hit is reported). The number of hits reported.
    std::uint32_t LinearOBBSweep(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, const Vec3& motion,
                                 std::uint32_t flags, SweepReport& report, std::uint32_t groups) const;
    // Sweeps an unrotated box along motion against one shape of this scene alone (its groups, flags and
    // trigger setting are the caller's to judge). True on a hit, with its fraction, point, normal (pointing
    // away from the shape) and the shape; hit is emptied otherwise.
    bool LinearBoxSweepShape(const Vec3& center, const Vec3& halfExtents, const Vec3& motion, Shape& shape,
                             SweepHit& hit) const;

    // Shapes an overlap query hands to its report at a time.
    static constexpr std::uint32_t OverlapBatchSize = 16;

private:
    friend class PhysicsSdk;
    friend class Actor;
    friend class Shape;
    friend struct SceneBackend;

    Scene(PhysicsSdk& sdk, const SceneDesc& desc);
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    PhysicsSdk* m_sdk;
    SceneBackend* m_backend;
    void* m_userData = nullptr;
};

} // namespace Kestrum::Physics
