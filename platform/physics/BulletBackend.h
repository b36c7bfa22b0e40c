#pragma once

// Inside the physics layer only: the Bullet objects behind scenes, actors and shapes.

#include "platform/physics/Actor.h"
#include "platform/physics/PhysicsSdk.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"

#include <btBulletCollisionCommon.h>
#include <btBulletDynamicsCommon.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Physics {

inline btVector3 ToBullet(const Vec3& v) { return btVector3(v.x, v.y, v.z); }
inline Vec3 FromBullet(const btVector3& v) { return Vec3{v.x(), v.y(), v.z()}; }
inline btQuaternion ToBullet(const Quat& q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Quat FromBullet(const btQuaternion& q) { return Quat{q.x(), q.y(), q.z(), q.w()}; }
inline btTransform ToBullet(const Pose& pose) { return btTransform(ToBullet(pose.rotation), ToBullet(pose.position)); }
inline Pose FromBullet(const btTransform& transform)
{
    return Pose{FromBullet(transform.getRotation()), FromBullet(transform.getOrigin())};
}

struct ShapeBackend {
    std::unique_ptr<btCollisionShape> shape;
    // Triangle-mesh data the Bullet mesh shape points into.
    std::vector<btVector3> vertices;
    std::vector<int> indices;
    std::unique_ptr<btTriangleIndexVertexArray> meshData;
};

struct ActorBackend {
    // The actor's own shape when it has one shape at its origin, else a compound of its shapes.
    std::unique_ptr<btCompoundShape> compound;
    std::unique_ptr<btRigidBody> body;
    // Mass kept while the body is kinematic (Bullet moves kinematic bodies as if of infinite mass).
    float mass = 0.0f;
    btVector3 inertia{0, 0, 0};
    // Force and torque of mode Force, applied on every substep of the next Simulate.
    btVector3 pendingForce{0, 0, 0};
    btVector3 pendingTorque{0, 0, 0};
    bool hasMoveTarget = false;
    btTransform moveStart;
    btTransform moveTarget;
    std::vector<Joint*> joints;
};

} // namespace Kestrum::Physics

namespace Kestrum::Physics {

class Joint {
public:
    Actor* actorA = nullptr;
    Actor* actorB = nullptr;
    std::unique_ptr<btFixedConstraint> constraint;
};

// The Bullet world of a scene and what the scene keeps between steps.
class BulletWorld;

struct SceneBackend {
    // Two actors by serial (contacts), or a trigger shape and another shape by actor serial and shape
    // index (triggers); ordered so that reports come out in the same order on every run.
    struct PairKey {
        std::uint32_t a = 0;
        std::uint32_t b = 0;
        std::uint32_t c = 0;
        std::uint32_t d = 0;
        bool operator<(const PairKey& other) const
        {
            if (a != other.a)
                return a < other.a;
            if (b != other.b)
                return b < other.b;
            if (c != other.c)
                return c < other.c;
            return d < other.d;
        }
    };

    struct ContactState {
        Actor* actors[2] = {nullptr, nullptr};
        bool touching = false;
        bool aboveThreshold = false;
        // This Simulate.
        bool touchedAny = false;
        bool touchingAtEnd = false;
        btVector3 normalImpulse{0, 0, 0};
        btVector3 frictionImpulse{0, 0, 0};
        bool hasPoint = false;
        btVector3 firstPoint{0, 0, 0};
    };

    struct TriggerState {
        Shape* trigger = nullptr;
        Shape* other = nullptr;
        bool inside = false;
        bool touchedAny = false;
        bool touchingAtEnd = false;
    };

    struct PendingContact {
        ContactPair pair;
        std::uint32_t events = 0;
    };

    struct PendingTrigger {
        Shape* trigger = nullptr;
        Shape* other = nullptr;
        std::uint32_t status = 0;
    };

    explicit SceneBackend(Scene& owner, const SceneDesc& desc);
    ~SceneBackend();

    static SceneBackend& Of(const Scene& scene) { return *scene.m_backend; }

    bool ShapesCanCollide(const Shape& a, const Shape& b) const;
    bool ActorsCanCollide(const Actor& a, const Actor& b) const;
    static Actor* ActorOf(const btCollisionObject* object);
    static Shape* ShapeOf(const Actor& actor, int childIndex);
    static btTransform ShapeWorldTransform(const Shape& shape)
    {
        return shape.m_actor->m_backend->body->getWorldTransform() * ToBullet(shape.m_desc.localPose);
    }
    static std::uint32_t SerialOf(const Actor& actor) { return actor.m_serial; }
    static ActorBackend& BackendOf(const Actor& actor) { return *actor.m_backend; }
    static ShapeBackend& BackendOf(const Shape& shape) { return *shape.m_backend; }

    // Per substep: records trigger overlaps and drops contact points that must not push.
    void FilterContactsAfterNarrowPhase();
    // Per substep, after the solver: contacts touching now.
    void GatherContacts(float substep);
    // After all substeps of a Simulate: turns the states into pending reports.
    void FinishStep(float elapsed);
    void ForgetActor(Actor& actor);

    // Builds the Bullet shape of a description; false with the reason when it makes none.
    bool BuildShape(const ShapeDesc& desc, ShapeBackend& backend, std::string& error) const;
    Shape* AddShape(Actor& actor, const ShapeDesc& desc);
    static float VolumeOf(const Shape& shape);
    // Bring the Bullet body in line with the actor's settings.
    void ApplyBodyFlags(Actor& actor);
    void ApplyResponse(Actor& actor);
    void ApplyDamping(Actor& actor);
    void ApplySleepThresholds(Actor& actor);
    // Per contact point, before the solver: the pair's friction, restitution and resting depth.
    void ApplySurfaceProperties(btManifoldPoint& point, const Shape& shapeA, const Shape& shapeB,
                                const btCollisionObject& bodyA, const btCollisionObject& bodyB,
                                btScalar stickingSpeedSquared) const;
    // Per substep: bodies at rest for long enough fall asleep.
    void UpdateSleeping(btAlignedObjectArray<btRigidBody*>& bodies, float substep) const;
    void Step(float substep);

    Scene& scene;
    std::recursive_mutex mutex;
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher;
    std::unique_ptr<btBroadphaseInterface> broadphase;
    std::unique_ptr<btOverlapFilterCallback> filter;
    btSequentialImpulseConstraintSolver solver;
    std::unique_ptr<BulletWorld> world;

    std::vector<Actor*> actors;
    std::vector<std::unique_ptr<Joint>> joints;
    // The fixed body joints to the world hold on to; the scene's own, so that nothing the SDK's allocator
    // gave outlives the SDK.
    std::unique_ptr<btRigidBody> worldAnchor;
    std::uint32_t nextSerial = 0;
    Vec3 gravity;
    float maxTimestep;
    std::uint32_t maxIterations;
    TimeStepMethod timeStepMethod;
    float accumulator = 0.0f;
    bool simulating = false;
    bool resultsPending = false;
    std::uint32_t lastSubstepCount = 0;

    ContactReport* contactReport = nullptr;
    TriggerReport* triggerReport = nullptr;
    // Bit j of row i: shape groups i and j collide.
    std::uint32_t groupCollision[32];
    std::uint32_t pairFlags[32][32] = {};

    std::map<PairKey, ContactState> contacts;
    std::map<PairKey, TriggerState> triggers;
    std::vector<PendingContact> pendingContacts;
    std::vector<PendingTrigger> pendingTriggers;
};

class BulletWorld : public btDiscreteDynamicsWorld {
public:
    BulletWorld(SceneBackend& scene, btDispatcher* dispatcher, btBroadphaseInterface* broadphase,
                btConstraintSolver* solver, btCollisionConfiguration* configuration)
        : btDiscreteDynamicsWorld(dispatcher, broadphase, solver, configuration)
        , m_scene(scene)
    {
    }

    void performDiscreteCollisionDetection() override
    {
        btDiscreteDynamicsWorld::performDiscreteCollisionDetection();
        m_scene.FilterContactsAfterNarrowPhase();
    }

protected:
    void updateActivationState(btScalar timeStep) override { m_scene.UpdateSleeping(m_nonStaticRigidBodies, timeStep); }

private:
    SceneBackend& m_scene;
};

inline btTransform GetShapeWorldTransform(const Shape& shape) { return SceneBackend::ShapeWorldTransform(shape); }
// Sends the message to the SDK's output stream.
void ReportSceneError(const Scene& scene, ErrorCode code, const std::string& message);

} // namespace Kestrum::Physics
