#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Kestrum::Physics {

class Actor;
class Shape;

struct Vec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
};

// The layer's quaternion order: x, y, z, w.
struct Quat {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;
};

struct Pose {
    Quat rotation;
    Vec3 position;
};

struct Bounds3 {
    Vec3 min;
    Vec3 max;
};

// Shape kinds, numbered as the engine's data and callers know them.
enum class ShapeType : std::uint32_t {
    Plane = 0,
    Sphere = 1,
    Box = 2,
    Capsule = 3,
    Convex = 5,
    TriangleMesh = 6,
};

namespace ShapeFlags {
enum : std::uint32_t {
    TriggerOnEnter = 1,
    TriggerOnLeave = 2,
    TriggerOnStay = 4,
    TriggerEnable = 7,
    Visualization = 8,
    DisableCollision = 16,
    DisableRaycasting = 64,
    DisableResponse = 4096,
    DisableSceneQueries = 16384,
};
} // namespace ShapeFlags

namespace ActorFlags {
enum : std::uint32_t {
    DisableCollision = 1,
    DisableResponse = 2,
};
} // namespace ActorFlags

namespace BodyFlags {
enum : std::uint32_t {
    DisableGravity = 1,
    FrozenPosX = 2,
    FrozenPosY = 4,
    FrozenPosZ = 8,
    FrozenRotX = 16,
    FrozenRotY = 32,
    FrozenRotZ = 64,
    Kinematic = 128,
};
} // namespace BodyFlags

// What an actor-group pair reports; also the events of a contact report.
namespace ContactPairFlags {
enum : std::uint32_t {
    NotifyOnStartTouch = 2,
    NotifyOnEndTouch = 4,
    NotifyOnTouch = 8,
    NotifyForces = 128,
    NotifyOnStartTouchForceThreshold = 256,
    NotifyOnEndTouchForceThreshold = 512,
    NotifyOnTouchForceThreshold = 1024,
};
} // namespace ContactPairFlags

// Which actors a query considers.
namespace ShapesTypes {
enum : std::uint32_t {
    Static = 1,
    Dynamic = 2,
    All = 3,
};
} // namespace ShapesTypes

namespace SweepFlags {
enum : std::uint32_t {
    Statics = 1,
    Dynamics = 2,
    AllHits = 8,
};
} // namespace SweepFlags

enum class ForceMode : std::uint32_t {
    Force = 0,
    Impulse = 1,
    VelocityChange = 2,
    SmoothImpulse = 3,
    SmoothVelocityChange = 4,
    Acceleration = 5,
};

enum class TimeStepMethod : std::uint32_t {
    Fixed = 0,
    Variable = 1,
};

// SDK-wide parameters, numbered as callers pass them. The bounce threshold is a closing speed, negative:
// slower contacts do not bounce. Bodies whose kinetic energy per unit of mass stays below the sleep energy
// (or whose speeds stay below their sleep velocities) fall asleep.
enum class Parameter : std::uint32_t {
    SkinWidth = 1,
    DefaultSleepLinearVelocitySquared = 2,
    DefaultSleepAngularVelocitySquared = 3,
    BounceThreshold = 4,
    ContinuousCollisionDetection = 8,
    VisualizationScale = 9,
    DefaultSleepEnergy = 77,
};

enum class ErrorCode : std::uint32_t {
    InvalidParameter = 1,
    InvalidOperation = 2,
    OutOfMemory = 3,
    InternalError = 4,
};

// How a shape's surface meets another's; a touching pair takes the average of the two. Static friction
// holds while the surfaces do not slide, dynamic friction brakes them while they do. A restitution of 1
// gives back the whole closing speed, if that is above the SDK's bounce threshold.
struct Material {
    float restitution = 0.0f;
    float dynamicFriction = 0.5f;
    float staticFriction = 0.5f;
};

// One solid of an actor, in the actor's frame.
struct ShapeDesc {
    ShapeType type = ShapeType::Box;
    Pose localPose;
    // Box half extents.
    Vec3 dimensions;
    // Sphere and capsule radius; a capsule lies along its local y axis, height being the distance
    // between the centres of its end spheres.
    float radius = 0.0f;
    float height = 0.0f;
    // Plane: the points p with dot(normal, p) = distance.
    Vec3 planeNormal{0.0f, 0.0f, 1.0f};
    float planeDistance = 0.0f;
    // Convex hull points, or triangle-mesh vertices with three indices per triangle.
    std::vector<Vec3> points;
    std::vector<std::uint32_t> triangles;
    // Collision group, 0 to 31.
    std::uint16_t group = 0;
    std::uint32_t flags = ShapeFlags::Visualization;
    Material material;
    // How deep the shape may sink into another at rest; a touching pair allows the larger of the two.
    // Negative: the SDK's skin width.
    float skinWidth = -1.0f;
    // Continuous collision for fast small bodies.
    bool continuousCollision = false;
    std::string name;
};

struct BodyDesc {
    // Mass and local inertia; zero mass takes them from the actor's density and shapes.
    float mass = 0.0f;
    Vec3 massSpaceInertia;
    Vec3 linearVelocity;
    Vec3 angularVelocity;
    float linearDamping = 0.0f;
    float angularDamping = 0.05f;
    // Negative: no limit.
    float maxAngularVelocity = -1.0f;
    // Negative: the SDK's defaults.
    float sleepLinearVelocity = -1.0f;
    float sleepAngularVelocity = -1.0f;
    std::uint32_t solverIterationCount = 4;
    float contactReportThreshold = 3.4028235e38f;
    std::uint32_t flags = 0;
};

struct ActorDesc {
    Pose globalPose;
    std::vector<ShapeDesc> shapes;
    // Without a body the actor is static.
    bool hasBody = false;
    BodyDesc body;
    float density = 0.0f;
    std::uint16_t group = 0;
    std::uint32_t flags = 0;
    std::string name;
    // The owner's 32-bit value; -1 for none.
    std::int32_t userData = -1;
};

// Two actors whose shapes touched during a step, in the order they were created; the forces are those
// the first actor exerts on the second. An actor released before the report was delivered is null, with
// its deleted flag set.
struct ContactPair {
    Actor* actors[2] = {nullptr, nullptr};
    bool isDeletedActor[2] = {false, false};
    Vec3 sumNormalForce;
    Vec3 sumFrictionForce;
    bool hasContactPoint = false;
    Vec3 firstContactPoint;
};

struct RaycastHit {
    Shape* shape = nullptr;
    Vec3 worldImpact;
    Vec3 worldNormal;
    float distance = 0.0f;
};

struct SweepHit {
    // Fraction of the motion, 0 to 1.
    float t = 0.0f;
    Shape* hitShape = nullptr;
    Vec3 point;
    Vec3 normal;
};

struct SceneStats {
    std::uint32_t actorCount = 0;
    std::uint32_t dynamicActorCount = 0;
    std::uint32_t staticShapeCount = 0;
    std::uint32_t dynamicShapeCount = 0;
    std::uint32_t touchingPairCount = 0;
    std::uint32_t contactPointCount = 0;
    // Substeps run by the last Simulate.
    std::uint32_t lastSubstepCount = 0;
};

// Reports are called on the thread that calls FetchResults or the query they were given to; what they
// need must be copied before they return.
class ContactReport {
public:
    virtual ~ContactReport() = default;
    virtual void OnContactNotify(const ContactPair& pair, std::uint32_t events) = 0;
};

class TriggerReport {
public:
    virtual ~TriggerReport() = default;
    // status: one of TriggerOnEnter, TriggerOnLeave, TriggerOnStay.
    virtual void OnTrigger(Shape& triggerShape, Shape& otherShape, std::uint32_t status) = 0;
};

class RaycastReport {
public:
    virtual ~RaycastReport() = default;
    // False stops the query.
    virtual bool OnHit(const RaycastHit& hit) = 0;
};

class ShapeReport {
public:
    virtual ~ShapeReport() = default;
    // One batch of shapes; false stops the query.
    virtual bool OnEvent(std::uint32_t count, Shape* const* shapes) = 0;
};

class SweepReport {
public:
    virtual ~SweepReport() = default;
    virtual bool OnEvent(std::uint32_t count, const SweepHit* hits) = 0;
};

// Where the SDK's memory comes from.
class Allocator {
public:
    virtual ~Allocator() = default;
    virtual void* Allocate(std::size_t size, std::size_t alignment) = 0;
    virtual void Free(void* memory) = 0;
};

// Where the SDK's messages go.
class OutputStream {
public:
    virtual ~OutputStream() = default;
    virtual void ReportError(ErrorCode code, const char* message, const char* file, int line) = 0;
};

} // namespace Kestrum::Physics
