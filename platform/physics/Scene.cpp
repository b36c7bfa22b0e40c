/*
 * Runs actors, shapes and fixed joints on a Bullet world and turns Bullet's contacts into touch
 * and trigger reports. Simulate splits the elapsed time into substeps; Step runs each one and
 * GatherContacts adds up its impulses, then FinishStep compares the totals with the previous call
 * and queues events. FetchResults delivers the queue, and the next Simulate is refused until it
 * has run. Scene methods guard the shared backend with a recursive mutex, so a report may call
 * back into the scene. Actors, shapes and joints must leave the world and the event tables before
 * they are deleted.
 */
#include "platform/physics/Scene.h"

#include "platform/physics/BulletBackend.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletDynamics/ConstraintSolver/btFixedConstraint.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Kestrum::Physics {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

constexpr float Pi = 3.14159265358979f;
// Points closer than this count as touching.
constexpr btScalar TouchDistance = btScalar(0.01);
// Bullet needs more solver passes than the SDK's count for the same stiffness; fewer than the minimum let
// resting boxes creep.
constexpr std::uint32_t SolverPassesPerIteration = 4;
constexpr std::uint32_t MinimumSolverPasses = 10;
// Contacts of a convex polyhedron with a plane: Bullet finds one corner a step unless asked to look around
// it, and a flat box then sinks onto one corner at a time and wanders.
constexpr int PlaneContactPerturbations = 3;
constexpr int PlaneContactMinimumPoints = 3;
// The sweep broadphase reserves its handles up front, so this caps the bodies of a scene with
// bounds. The tree broadphase used without bounds grows as needed.
constexpr std::uint32_t BroadPhaseHandles = 65536;

// Pairs of two static actors are never looked at; everything else is decided per step, so that group
// and flag changes apply at once.
class StaticPairFilter : public btOverlapFilterCallback {
public:
    // Asked when two bounding boxes start to overlap; a refused pair never enters the pair cache.
    // Setting this callback replaces Bullet's own group and mask test. Objects without an actor
    // are let through.
    bool needBroadphaseCollision(btBroadphaseProxy* proxy0, btBroadphaseProxy* proxy1) const override
    {
        const Actor* const a = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(proxy0->m_clientObject));
        const Actor* const b = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(proxy1->m_clientObject));
        if (!a || !b)
            return true;
        return a->IsDynamic() || b->IsDynamic();
    }
};

// Pairs that may not collide lose their contacts and are not processed.
void FilteredNearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info)
{
    const Actor* const a = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(pair.m_pProxy0->m_clientObject));
    const Actor* const b = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(pair.m_pProxy1->m_clientObject));
    if (a && b && !SceneBackend::Of(a->GetScene()).ActorsCanCollide(*a, *b)) {
        // Destroying the algorithm also gives up its contact manifold, so points found before a
        // group or flag change reach neither the solver nor GatherContacts. The memory belongs to
        // the dispatcher, hence the explicit destructor call followed by the free. With the
        // pointer cleared, the default callback makes a new algorithm once the pair may collide
        // again.
        if (pair.m_algorithm) {
            pair.m_algorithm->~btCollisionAlgorithm();
            dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
            pair.m_algorithm = nullptr;
        }
        return;
    }
    btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
}

// The distance of a contact's surfaces when it was found; its distance for the solver also holds the depth
// the pair may sink.
btScalar SeparationOf(const btManifoldPoint& point)
{
    return (point.getPositionWorldOnA() - point.getPositionWorldOnB()).dot(point.m_normalWorldOnB);
}

// Shared by ApplyResponse, which decides for a whole body, and FilterContactsAfterNarrowPhase,
// which decides for each contact point.
bool HasNoResponse(const Shape& shape)
{
    return shape.IsTrigger() || shape.GetFlag(ShapeFlags::DisableResponse);
}

// Bullet damping is the fraction of velocity lost per second; the layer's is a rate.
btScalar ToBulletDamping(const float rate) { return btScalar(1.0) - std::exp(-std::max(rate, 0.0f)); }

btTransform Interpolate(const btTransform& from, const btTransform& to, const btScalar t)
{
    btTransform result;
    result.setOrigin(from.getOrigin().lerp(to.getOrigin(), t));
    result.setRotation(from.getRotation().slerp(to.getRotation(), t));
    return result;
}

} // namespace

// ---- SceneBackend ----

SceneBackend::SceneBackend(Scene& owner, const SceneDesc& desc)
    : scene(owner)
    , dispatcher(&configuration)
    , gravity(desc.gravity)
    , maxTimestep(desc.maxTimestep)
    , maxIterations(desc.maxIterations)
    , timeStepMethod(desc.timeStepMethod)
{
    // Known bounds allow the sweep-and-prune broadphase, which quantises positions inside them;
    // without bounds a dynamic tree takes its place.
    if (desc.hasMaxBounds)
        broadphase = std::make_unique<bt32BitAxisSweep3>(ToBullet(desc.maxBounds.min), ToBullet(desc.maxBounds.max),
                                                         BroadPhaseHandles);
    else
        broadphase = std::make_unique<btDbvtBroadphase>();
    filter = std::make_unique<StaticPairFilter>();
    // The pair cache keeps only the raw pointer, so the filter is a member of the backend and must
    // live as long as the broadphase.
    broadphase->getOverlappingPairCache()->setOverlapFilterCallback(filter.get());
    dispatcher.setNearCallback(&FilteredNearCallback);
    configuration.setPlaneConvexMultipointIterations(PlaneContactPerturbations, PlaneContactMinimumPoints);
    world = std::make_unique<BulletWorld>(*this, &dispatcher, broadphase.get(), &solver, &configuration);
    world->setGravity(ToBullet(gravity));
    // Each contact allows its own depth (ApplySurfaceProperties).
    world->getSolverInfo().m_linearSlop = 0;
    // Bit g of entry h tells whether groups h and g collide. At the start every group collides
    // with every other and with itself.
    std::fill(std::begin(groupCollision), std::end(groupCollision), 0xFFFFFFFFu);
}

SceneBackend::~SceneBackend()
{
    // Joints go first because their constraints refer to the bodies. ReleaseJoint removes the
    // joint from this list, which ends the loop.
    while (!joints.empty())
        scene.ReleaseJoint(*joints.back());
    for (Actor* const actor : actors) {
        // A body must leave the world before it is destroyed, since the world, broadphase and
        // contact manifolds hold pointers to it.
        world->removeRigidBody(actor->m_backend->body.get());
        delete actor;
    }
    actors.clear();
    world.reset();
}

// Null for an object whose user pointer was not set, such as the joints' world anchor. Callers
// treat that as a body without an actor.
Actor* SceneBackend::ActorOf(const btCollisionObject* object)
{
    return object ? static_cast<Actor*>(object->getUserPointer()) : nullptr;
}

// The compound's children and m_shapes are filled in the same order, so a child index is also a
// position in m_shapes. An index that names no child falls back to the first shape; the result is
// null only for an actor without shapes.
Shape* SceneBackend::ShapeOf(const Actor& actor, const int childIndex)
{
    if (actor.m_shapes.empty())
        return nullptr;
    if (childIndex < 0 || static_cast<std::size_t>(childIndex) >= actor.m_shapes.size())
        return actor.m_shapes.front();
    return actor.m_shapes[static_cast<std::size_t>(childIndex)];
}

// Answers for one pair of shapes and leaves actor flags to ActorsCanCollide. Shapes without
// response still pass, since a trigger needs contacts to notice anything.
bool SceneBackend::ShapesCanCollide(const Shape& a, const Shape& b) const
{
    if (a.GetFlag(ShapeFlags::DisableCollision) || b.GetFlag(ShapeFlags::DisableCollision))
        return false;
    if (a.IsTrigger() && b.IsTrigger())
        return false;
    // The shift binds tighter than the mask: for groups 3 and 5 this reads bit 5 of entry 3. The
    // setter writes both directions, so the order of a and b does not matter.
    return (groupCollision[a.GetGroup() & 31] >> (b.GetGroup() & 31) & 1u) != 0;
}

// One permitted pair of shapes is enough to let the two actors through. Single pairs are then
// sorted out by ChildShapesCollide, the callback installed by PhysicsSdk::Create.
bool SceneBackend::ActorsCanCollide(const Actor& a, const Actor& b) const
{
    if (!a.IsDynamic() && !b.IsDynamic())
        return false;
    if (a.ReadActorFlag(ActorFlags::DisableCollision) || b.ReadActorFlag(ActorFlags::DisableCollision))
        return false;
    for (const Shape* const shapeA : a.m_shapes) {
        for (const Shape* const shapeB : b.m_shapes) {
            if (ShapesCanCollide(*shapeA, *shapeB))
                return true;
        }
    }
    return false;
}

// Checks the description and fills the backend with the Bullet shape. It does not touch the actor
// or the world, so on false the caller only has to delete its new Shape and pass on the error. The
// range tests are negated so that NaN fails them.
bool SceneBackend::BuildShape(const ShapeDesc& desc, ShapeBackend& backend, std::string& error) const
{
    if (desc.group >= 32) {
        error = "shape groups run from 0 to 31";
        return false;
    }
    switch (desc.type) {
    case ShapeType::Box:
        if (!(desc.dimensions.x >= 0.0f && desc.dimensions.y >= 0.0f && desc.dimensions.z >= 0.0f)) {
            error = "a box needs non-negative half extents";
            return false;
        }
        backend.shape = std::make_unique<btBoxShape>(ToBullet(desc.dimensions));
        break;
    case ShapeType::Sphere:
        if (!(desc.radius > 0.0f)) {
            error = "a sphere needs a radius above zero";
            return false;
        }
        backend.shape = std::make_unique<btSphereShape>(desc.radius);
        break;
    case ShapeType::Capsule:
        if (!(desc.radius > 0.0f) || !(desc.height >= 0.0f)) {
            error = "a capsule needs a radius above zero and a height of at least zero";
            return false;
        }
        // Bullet's capsule also lies along y and takes the distance between the end centres, so
        // its full length is height + 2 * radius.
        backend.shape = std::make_unique<btCapsuleShape>(desc.radius, desc.height);
        break;
    case ShapeType::Plane: {
        const btVector3 normal = ToBullet(desc.planeNormal);
        // A squared length below 1e-12 means a normal shorter than 1e-6, too short to normalise
        // reliably.
        if (normal.length2() < btScalar(1e-12)) {
            error = "a plane needs a normal";
            return false;
        }
        backend.shape = std::make_unique<btStaticPlaneShape>(normal.normalized(), desc.planeDistance);
        break;
    }
    case ShapeType::Convex: {
        if (desc.points.size() < 4) {
            error = "a convex shape needs at least four points";
            return false;
        }
        auto hull = std::make_unique<btConvexHullShape>();
        // Passing false puts off the bounding-box update, which then runs once for the whole hull
        // instead of once per point.
        for (const Vec3& point : desc.points)
            hull->addPoint(ToBullet(point), false);
        hull->recalcLocalAabb();
        backend.shape = std::move(hull);
        break;
    }
    case ShapeType::TriangleMesh: {
        if (desc.points.empty() || desc.triangles.empty() || desc.triangles.size() % 3 != 0) {
            error = "a triangle mesh needs points and three indices per triangle";
            return false;
        }
        // Bullet does not check indices when it reads the mesh, so one out of range would read
        // past the vertex array.
        for (const std::uint32_t index : desc.triangles) {
            if (index >= desc.points.size()) {
                error = "a triangle-mesh index is out of range";
                return false;
            }
        }
        // The vertex array object only points at its data. The copies therefore live in the
        // backend beside the shape and must not be resized while the shape exists.
        for (const Vec3& point : desc.points)
            backend.vertices.push_back(ToBullet(point));
        for (const std::uint32_t index : desc.triangles)
            backend.indices.push_back(static_cast<int>(index));
        // The vertex stride is the size of btVector3, which holds four scalars, not three.
        backend.meshData = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(backend.indices.size() / 3), backend.indices.data(), static_cast<int>(3 * sizeof(int)),
            static_cast<int>(backend.vertices.size()), &backend.vertices[0][0], static_cast<int>(sizeof(btVector3)));
        backend.shape = std::make_unique<btBvhTriangleMeshShape>(backend.meshData.get(), true);
        break;
    }
    default:
        error = "unknown shape type " + std::to_string(static_cast<unsigned>(desc.type));
        return false;
    }
    return true;
}

// Used by CreateActor to get a mass from the density. Each shape counts in full, so overlapping
// shapes add up. Planes and triangle meshes count as zero.
float SceneBackend::VolumeOf(const Shape& shape)
{
    const ShapeDesc& desc = shape.m_desc;
    switch (desc.type) {
    case ShapeType::Box:
        // The dimensions are half extents, so the factor is 2 * 2 * 2.
        return 8.0f * desc.dimensions.x * desc.dimensions.y * desc.dimensions.z;
    case ShapeType::Sphere:
        return 4.0f / 3.0f * Pi * desc.radius * desc.radius * desc.radius;
    case ShapeType::Capsule:
        // A sphere plus a cylinder: radius 0.5 and height 1 give about 0.524 + 0.785 = 1.309.
        return Pi * desc.radius * desc.radius * (4.0f / 3.0f * desc.radius + desc.height);
    case ShapeType::Convex: {
        // A hull counts as its bounding box in its own frame, which is at least as large as the
        // hull itself.
        btVector3 min;
        btVector3 max;
        shape.m_backend->shape->getAabb(btTransform::getIdentity(), min, max);
        const btVector3 size = max - min;
        return size.x() * size.y() * size.z();
    }
    default:
        return 0.0f;
    }
}

// Adds a shape to an actor that already exists. The actor's mass and inertia stay as they are.
// Null, with a report, when the shape does not fit or its description is bad.
Shape* SceneBackend::AddShape(Actor& actor, const ShapeDesc& desc)
{
    if (actor.m_hasBody && !actor.ReadBodyFlag(BodyFlags::Kinematic) &&
        (desc.type == ShapeType::Plane || desc.type == ShapeType::TriangleMesh)) {
        ReportSceneError(scene, ErrorCode::InvalidParameter,
                         "a simulated dynamic actor cannot take a plane or triangle-mesh shape");
        return nullptr;
    }
    // The index is taken before the push, so it equals the position in m_shapes and the child
    // index in the compound. Trigger keys and ShapeOf rely on that.
    Shape* const shape = new Shape(actor, desc, static_cast<std::uint32_t>(actor.m_shapes.size()));
    std::string error;
    if (!BuildShape(desc, *shape->m_backend, error)) {
        ReportSceneError(scene, ErrorCode::InvalidParameter, error);
        delete shape;
        return nullptr;
    }
    shape->m_backend->shape->setUserPointer(shape);
    actor.m_shapes.push_back(shape);
    ActorBackend& backend = *actor.m_backend;
    backend.compound->addChildShape(ToBullet(desc.localPose), shape->m_backend->shape.get());
    if (backend.body) {
        // The compound has grown, so the broadphase box is refreshed now instead of at the next
        // step. The response is worked out again because it depends on all shapes together.
        world->updateSingleAabb(backend.body.get());
        ApplyResponse(actor);
    }
    return shape;
}

// Carries the actor's body flags over to Bullet. It sets the complete state each time, so it can
// be called again after any flag change. Static actors are left alone.
void SceneBackend::ApplyBodyFlags(Actor& actor)
{
    if (!actor.m_hasBody)
        return;
    ActorBackend& backend = *actor.m_backend;
    btRigidBody& body = *backend.body;
    const std::uint32_t flags = actor.m_body.flags;
    if (flags & BodyFlags::Kinematic) {
        // Setting a zero mass makes Bullet mark the body as static, so the flag change must come
        // after it: it clears that mark and sets the kinematic one.
        body.setMassProps(0, btVector3(0, 0, 0));
        body.setCollisionFlags((body.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                               btCollisionObject::CF_KINEMATIC_OBJECT);
        body.setLinearVelocity(btVector3(0, 0, 0));
        body.setAngularVelocity(btVector3(0, 0, 0));
        // Kinematic bodies move by pose, not by velocity, so Bullet would otherwise judge them at
        // rest and put them to sleep.
        body.forceActivationState(DISABLE_DEACTIVATION);
    } else {
        // The real mass and inertia stay in the backend while the body is kinematic, so they can
        // be restored here.
        body.setMassProps(backend.mass, backend.inertia);
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_KINEMATIC_OBJECT &
                               ~btCollisionObject::CF_STATIC_OBJECT);
        // A plain setActivationState is ignored in the DISABLE_DEACTIVATION state, so leaving it
        // takes the forced call.
        if (body.getActivationState() == DISABLE_DEACTIVATION)
            body.forceActivationState(ACTIVE_TAG);
        body.activate(true);
    }
    // The world-space inverse inertia is derived from the local one, which has just changed.
    body.updateInertiaTensor();
    body.setLinearFactor(btVector3(flags & BodyFlags::FrozenPosX ? 0 : 1, flags & BodyFlags::FrozenPosY ? 0 : 1,
                                   flags & BodyFlags::FrozenPosZ ? 0 : 1));
    body.setAngularFactor(btVector3(flags & BodyFlags::FrozenRotX ? 0 : 1, flags & BodyFlags::FrozenRotY ? 0 : 1,
                                    flags & BodyFlags::FrozenRotZ ? 0 : 1));
    // The flag keeps the world from handing its own gravity to this body when gravity changes or
    // the body is added.
    if (flags & BodyFlags::DisableGravity) {
        body.setFlags(body.getFlags() | BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(btVector3(0, 0, 0));
    } else {
        body.setFlags(body.getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
        body.setGravity(ToBullet(gravity));
    }
}

// Switches off contact response for the whole body only if the actor says so or none of its shapes
// responds. A solid box with a trigger sphere keeps its response; the sphere's points are removed
// one by one in FilterContactsAfterNarrowPhase. The test for an empty list is needed because
// all_of is true for no elements.
void SceneBackend::ApplyResponse(Actor& actor)
{
    btRigidBody& body = *actor.m_backend->body;
    bool noResponse = actor.ReadActorFlag(ActorFlags::DisableResponse);
    if (!noResponse && !actor.m_shapes.empty())
        noResponse = std::all_of(actor.m_shapes.begin(), actor.m_shapes.end(), [](const Shape* s) { return HasNoResponse(*s); });
    if (noResponse)
        body.setCollisionFlags(body.getCollisionFlags() | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    else
        body.setCollisionFlags(body.getCollisionFlags() & ~btCollisionObject::CF_NO_CONTACT_RESPONSE);
}

// A damping rate of 0.05 becomes 1 - exp(-0.05), about 0.0488 lost per second, which leaves
// exp(-0.05) of the velocity after one second.
void SceneBackend::ApplyDamping(Actor& actor)
{
    if (actor.m_hasBody)
        actor.m_backend->body->setDamping(ToBulletDamping(actor.m_body.linearDamping),
                                          ToBulletDamping(actor.m_body.angularDamping));
}

void SceneBackend::ApplySleepThresholds(Actor& actor)
{
    if (!actor.m_hasBody)
        return;
    const PhysicsSdk& sdk = scene.GetSdk();
    // A negative value means the SDK's default, which is stored squared: 0.0225 gives a threshold
    // of 0.15. The default is read at this moment, so the body keeps it until this method runs
    // again.
    const float linear = actor.m_body.sleepLinearVelocity >= 0.0f
                             ? actor.m_body.sleepLinearVelocity
                             : std::sqrt(sdk.GetParameter(Parameter::DefaultSleepLinearVelocitySquared));
    const float angular = actor.m_body.sleepAngularVelocity >= 0.0f
                              ? actor.m_body.sleepAngularVelocity
                              : std::sqrt(sdk.GetParameter(Parameter::DefaultSleepAngularVelocitySquared));
    actor.m_backend->body->setSleepingThresholds(linear, angular);
}

// Must run between Bullet's narrow phase and its solver. It notes trigger touches, removes the
// points that must not push, and gives the others their friction, restitution and allowed depth,
// which the solver then reads.
void SceneBackend::FilterContactsAfterNarrowPhase()
{
    // Below this tangential speed a contact counts as sticking (static friction): what gravity adds in a step.
    const btScalar stickingSpeed = ToBullet(gravity).length() * maxTimestep;
    const btScalar stickingSpeedSquared = stickingSpeed * stickingSpeed;
    const int manifoldCount = dispatcher.getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m) {
        btPersistentManifold* const manifold = dispatcher.getManifoldByIndexInternal(m);
        Actor* const a = ActorOf(manifold->getBody0());
        Actor* const b = ActorOf(manifold->getBody1());
        if (!a || !b)
            continue;
        const bool actorNoResponse =
            a->ReadActorFlag(ActorFlags::DisableResponse) || b->ReadActorFlag(ActorFlags::DisableResponse);
        // The narrow phase leaves the points of resting pairs as they were, surface properties included.
        const bool refreshed = manifold->getBody0()->isActive() || manifold->getBody1()->isActive();
        // Runs backwards because removing a point moves the last one into its place; that one has
        // been handled already.
        for (int i = manifold->getNumContacts() - 1; i >= 0; --i) {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            Shape* const shapeA = ShapeOf(*a, point.m_index0);
            Shape* const shapeB = ShapeOf(*b, point.m_index1);
            if (!shapeA || !shapeB)
                continue;
            // Exactly one of the two must be a trigger; two triggers do not notice each other. The
            // plain distance is good enough here, as points of triggers never get a skin width
            // added.
            if (shapeA->IsTrigger() != shapeB->IsTrigger() && point.getDistance() <= TouchDistance) {
                Shape* const trigger = shapeA->IsTrigger() ? shapeA : shapeB;
                Shape* const other = shapeA->IsTrigger() ? shapeB : shapeA;
                // The trigger comes first in the key, so the pair finds the same entry whichever
                // body Bullet lists first.
                const PairKey key{trigger->m_actor->m_serial, trigger->m_index, other->m_actor->m_serial, other->m_index};
                TriggerState& state = triggers[key];
                state.trigger = trigger;
                state.other = other;
                // touchedAny lasts for the whole Simulate call, while touchingAtEnd is cleared by
                // Step before each substep and so describes the last one.
                state.touchedAny = true;
                state.touchingAtEnd = true;
            }
            // Comes after the trigger was noted, since this removes the very point that showed the
            // touch.
            if (actorNoResponse || HasNoResponse(*shapeA) || HasNoResponse(*shapeB))
                manifold->removeContactPoint(i);
            else if (refreshed)
                ApplySurfaceProperties(manifold->getContactPoint(i), *shapeA, *shapeB, *manifold->getBody0(),
                                       *manifold->getBody1(), stickingSpeedSquared);
        }
    }
}

void SceneBackend::ApplySurfaceProperties(btManifoldPoint& point, const Shape& shapeA, const Shape& shapeB,
                                          const btCollisionObject& bodyA, const btCollisionObject& bodyB,
                                          const btScalar stickingSpeedSquared) const
{
    // Both values are averages, in place of the products Bullet forms by default: frictions of 0.5
    // and 0.9 give 0.7.
    const Material& a = shapeA.GetMaterial();
    const Material& b = shapeB.GetMaterial();
    // Sliding: the surfaces move along each other faster than gravity moves a body in one step.
    const btRigidBody* const rigidA = btRigidBody::upcast(&bodyA);
    const btRigidBody* const rigidB = btRigidBody::upcast(&bodyB);
    // The velocity at the contact point includes the body's spin, so the offset from the centre of
    // mass is passed in. An object that is not a rigid body counts as standing still.
    const btVector3 velocityA = rigidA ? rigidA->getVelocityInLocalPoint(point.getPositionWorldOnA() - rigidA->getCenterOfMassPosition())
                                       : btVector3(0, 0, 0);
    const btVector3 velocityB = rigidB ? rigidB->getVelocityInLocalPoint(point.getPositionWorldOnB() - rigidB->getCenterOfMassPosition())
                                       : btVector3(0, 0, 0);
    const btVector3 relative = velocityA - velocityB;
    const btVector3& normal = point.m_normalWorldOnB;
    // Taking away the part along the normal leaves the sliding motion; approach and bounce must
    // not count as sliding.
    const btVector3 tangential = relative - normal * relative.dot(normal);
    const bool sliding = tangential.length2() > stickingSpeedSquared;
    point.m_combinedFriction =
        btScalar(0.5) * (sliding ? a.dynamicFriction + b.dynamicFriction : a.staticFriction + b.staticFriction);
    point.m_combinedRestitution = btScalar(0.5) * (a.restitution + b.restitution);
    // Makes the solver see the surfaces further apart than they are. With a skin of 0.025, a depth
    // of 0.02 is passed on as a gap of 0.005 and is not pushed out. The sum is only right on a
    // distance freshly computed by the narrow phase, because adding it every step would let the
    // pair sink ever deeper; hence the refreshed test in the caller.
    point.m_distance1 += std::max(shapeA.GetSkinWidth(), shapeB.GetSkinWidth());
}

// Decides which bodies may fall asleep, with an energy test beside Bullet's two speed thresholds.
// A body that passes either test gathers resting time, and wantsSleeping turns true once that time
// exceeds Bullet's global limit.
void SceneBackend::UpdateSleeping(btAlignedObjectArray<btRigidBody*>& bodies, const float substep) const
{
    const btScalar sleepEnergy = scene.GetSdk().GetParameter(Parameter::DefaultSleepEnergy);
    for (int i = 0; i < bodies.size(); ++i) {
        btRigidBody* const body = bodies[i];
        if (!body)
            continue;
        const int state = body->getActivationState();
        if (state != ISLAND_SLEEPING && state != DISABLE_DEACTIVATION) {
            const btScalar linear = body->getLinearSleepingThreshold();
            const btScalar angular = body->getAngularSleepingThreshold();
            const bool slow = body->getLinearVelocity().length2() < linear * linear &&
                              body->getAngularVelocity().length2() < angular * angular;
            // Kinetic energy per unit of mass.
            btScalar energy = btScalar(0.5) * body->getLinearVelocity().length2();
            if (body->getInvMass() > btScalar(0)) {
                // Turns the angular velocity into the body's own frame, where the inertia is a
                // diagonal and can be multiplied component by component.
                const btVector3 spin = body->getWorldTransform().getBasis().transpose() * body->getAngularVelocity();
                energy += btScalar(0.5) * spin.dot(spin * body->getLocalInertia()) * body->getInvMass();
            }
            // With the default energy of 0.005, a body that does not spin passes below 0.1, since
            // 0.5 * 0.1 * 0.1 = 0.005.
            if (slow || energy < sleepEnergy) {
                body->setDeactivationTime(body->getDeactivationTime() + substep);
            } else {
                body->setDeactivationTime(0);
                // wantsSleeping stays true for a body in the WANTS_DEACTIVATION state whatever its
                // resting time. Leaving that state here lets the code below mark a moving body as
                // active again.
                body->setActivationState(0);
            }
        }
        // As Bullet's own pass goes on.
        if (body->wantsSleeping()) {
            if (body->isStaticOrKinematicObject()) {
                body->setActivationState(ISLAND_SLEEPING);
            } else {
                if (body->getActivationState() == ACTIVE_TAG)
                    body->setActivationState(WANTS_DEACTIVATION);
                if (body->getActivationState() == ISLAND_SLEEPING) {
                    // A sleeping body is not integrated, so leftover velocity would come back when
                    // it wakes.
                    body->setAngularVelocity(btVector3(0, 0, 0));
                    body->setLinearVelocity(btVector3(0, 0, 0));
                }
            }
        } else if (body->getActivationState() != DISABLE_DEACTIVATION) {
            body->setActivationState(ACTIVE_TAG);
        }
    }
}

// Runs after each substep and adds its impulses to the entry of each touching pair. The sums are
// kept until FinishStep; only touchingAtEnd starts afresh, so in the end it describes the last
// substep.
void SceneBackend::GatherContacts(const float substep)
{
    (void)substep;
    for (auto& [key, state] : contacts)
        state.touchingAtEnd = false;
    const int manifoldCount = dispatcher.getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m) {
        btPersistentManifold* const manifold = dispatcher.getManifoldByIndexInternal(m);
        if (manifold->getNumContacts() == 0)
            continue;
        Actor* a = ActorOf(manifold->getBody0());
        Actor* b = ActorOf(manifold->getBody1());
        if (!a || !b)
            continue;
        bool touching = false;
        bool hasPoint = false;
        btVector3 normal(0, 0, 0);
        btVector3 friction(0, 0, 0);
        btVector3 firstPoint(0, 0, 0);
        for (int i = 0; i < manifold->getNumContacts(); ++i) {
            const btManifoldPoint& point = manifold->getContactPoint(i);
            // Measures from the surface points, because the stored distance has the skin width
            // added. A pair resting inside its skin would otherwise seem to be apart.
            if (SeparationOf(point) > TouchDistance)
                continue;
            touching = true;
            // Both impulses are summed as vectors, so pushes in opposite directions cancel out.
            normal += point.m_normalWorldOnB * point.m_appliedImpulse;
            friction += point.m_lateralFrictionDir1 * point.m_appliedImpulseLateral1 +
                        point.m_lateralFrictionDir2 * point.m_appliedImpulseLateral2;
            if (!hasPoint) {
                hasPoint = true;
                firstPoint = point.getPositionWorldOnB();
            }
        }
        if (!touching)
            continue;
        // The impulses above act on the manifold's first body. The pair is kept in creation order and
        // reports what acts on its second actor.
        if (b->m_serial < a->m_serial) {
            std::swap(a, b);
        } else {
            normal = -normal;
            friction = -friction;
        }
        // The key names actors, not shapes, so all manifolds between the same two actors share one
        // entry. The serials are in ascending order by now.
        ContactState& state = contacts[PairKey{a->m_serial, b->m_serial, 0, 0}];
        state.actors[0] = a;
        state.actors[1] = b;
        state.touchedAny = true;
        state.touchingAtEnd = true;
        state.normalImpulse += normal;
        state.frictionImpulse += friction;
        // Keeps the first point of the earliest touching substep; later substeps do not replace
        // it.
        if (!state.hasPoint && hasPoint) {
            state.hasPoint = true;
            state.firstPoint = firstPoint;
        }
    }
}

// Compares what the substeps collected with the state kept from the previous call, queues the
// resulting events and carries the state over. The elapsed time must be the time actually
// simulated, or the forces come out wrong.
void SceneBackend::FinishStep(const float elapsed)
{
    const btScalar inverseTime = elapsed > 0.0f ? btScalar(1.0) / elapsed : btScalar(0.0);
    for (auto it = contacts.begin(); it != contacts.end();) {
        ContactState& state = it->second;
        Actor* const a = state.actors[0];
        Actor* const b = state.actors[1];
        // The average force over the call: three substeps of 1/60 with an impulse of 0.5 each give
        // 1.5 / 0.05 = 30.
        const btVector3 force = state.normalImpulse * inverseTime;
        // The lower threshold of the dynamic actors counts, and static actors have no say.
        // Infinity means that no force is above it.
        float threshold = std::numeric_limits<float>::infinity();
        if (a->IsDynamic())
            threshold = std::min(threshold, a->GetContactReportThreshold());
        if (b->IsDynamic())
            threshold = std::min(threshold, b->GetContactReportThreshold());
        const bool above = state.touchedAny && force.length() > threshold;
        std::uint32_t events = 0;
        if (state.touchedAny) {
            events |= ContactPairFlags::NotifyOnTouch;
            if (!state.touching)
                events |= ContactPairFlags::NotifyOnStartTouch;
        }
        // Covers a pair that met and parted within one call as well; it reports start, touch and
        // end together.
        if ((state.touching || state.touchedAny) && !state.touchingAtEnd)
            events |= ContactPairFlags::NotifyOnEndTouch;
        if (above) {
            events |= ContactPairFlags::NotifyOnTouchForceThreshold;
            if (!state.aboveThreshold)
                events |= ContactPairFlags::NotifyOnStartTouchForceThreshold;
        }
        if (state.aboveThreshold && !above)
            events |= ContactPairFlags::NotifyOnEndTouchForceThreshold;
        const std::uint32_t flags = pairFlags[a->GetGroup() & 31][b->GetGroup() & 31];
        std::uint32_t reported = events & flags;
        if (reported != 0) {
            PendingContact pending;
            pending.pair.actors[0] = a;
            pending.pair.actors[1] = b;
            // The forces are filled in only on request, and the flag is added to the events so
            // that the receiver can tell real forces from zeros.
            if (flags & ContactPairFlags::NotifyForces) {
                reported |= ContactPairFlags::NotifyForces;
                pending.pair.sumNormalForce = FromBullet(force);
                pending.pair.sumFrictionForce = FromBullet(state.frictionImpulse * inverseTime);
            }
            pending.pair.hasContactPoint = state.hasPoint;
            pending.pair.firstContactPoint = FromBullet(state.firstPoint);
            pending.events = reported;
            pendingContacts.push_back(pending);
        }
        state.touching = state.touchingAtEnd;
        state.aboveThreshold = above;
        state.touchedAny = false;
        state.normalImpulse.setZero();
        state.frictionImpulse.setZero();
        state.hasPoint = false;
        // A pair that has parted but was above its threshold stays for one more call. There
        // touchedAny is false, so above is false and the end of the threshold is reported before
        // the entry goes.
        if (!state.touching && !state.aboveThreshold)
            it = contacts.erase(it);
        else
            ++it;
    }

    for (auto it = triggers.begin(); it != triggers.end();) {
        TriggerState& state = it->second;
        const btRigidBody& triggerBody = *state.trigger->m_actor->m_backend->body;
        const btRigidBody& otherBody = *state.other->m_actor->m_backend->body;
        // A pair of resting bodies is not looked at again, so it stays as it was.
        const bool resting = !triggerBody.isActive() && !otherBody.isActive();
        // Inside means touching in the last substep, or inside before with no touch seen while
        // both bodies rest. Without the second case a trigger would report a leave as soon as the
        // bodies in it fell asleep.
        const bool inside = state.touchingAtEnd || (state.inside && !state.touchedAny && resting);
        const std::uint32_t flags = state.trigger->GetFlags();
        // Enter needs a new touch and stay needs the pair to have been inside before, so the first
        // call reports enter alone. A pair that came and went between two calls reports enter and
        // leave together.
        if (state.touchedAny && !state.inside && (flags & ShapeFlags::TriggerOnEnter))
            pendingTriggers.push_back({state.trigger, state.other, ShapeFlags::TriggerOnEnter});
        if (state.inside && inside && (flags & ShapeFlags::TriggerOnStay))
            pendingTriggers.push_back({state.trigger, state.other, ShapeFlags::TriggerOnStay});
        if ((state.inside || state.touchedAny) && !inside && (flags & ShapeFlags::TriggerOnLeave))
            pendingTriggers.push_back({state.trigger, state.other, ShapeFlags::TriggerOnLeave});
        state.inside = inside;
        state.touchedAny = false;
        state.touchingAtEnd = false;
        if (!state.inside)
            it = triggers.erase(it);
        else
            ++it;
    }
}

// Removes every trace of an actor that is about to be deleted. It must run while the actor and its
// shapes still exist, because it asks the shapes for their actor.
void SceneBackend::ForgetActor(Actor& actor)
{
    for (auto it = contacts.begin(); it != contacts.end();) {
        if (it->second.actors[0] == &actor || it->second.actors[1] == &actor)
            it = contacts.erase(it);
        else
            ++it;
    }
    for (auto it = triggers.begin(); it != triggers.end();) {
        if (&it->second.trigger->GetActor() == &actor || &it->second.other->GetActor() == &actor)
            it = triggers.erase(it);
        else
            ++it;
    }
    // Queued entries are blanked rather than erased, since FetchResults may be walking the list by
    // index when a report releases an actor. Contacts are still delivered, with the deleted flag;
    // triggers lose both shapes and are skipped.
    for (PendingContact& pending : pendingContacts) {
        for (int side = 0; side < 2; ++side) {
            if (pending.pair.actors[side] == &actor) {
                pending.pair.actors[side] = nullptr;
                pending.pair.isDeletedActor[side] = true;
            }
        }
    }
    for (PendingTrigger& pending : pendingTriggers) {
        if ((pending.trigger && &pending.trigger->GetActor() == &actor) || (pending.other && &pending.other->GetActor() == &actor)) {
            pending.trigger = nullptr;
            pending.other = nullptr;
        }
    }
}

// One substep: prepare the bodies, let Bullet step, collect the contacts, then limit the spin. The
// solver has a single pass count for the world, so the most demanding actor sets it for all.
void SceneBackend::Step(const float substep)
{
    std::uint32_t iterations = 1;
    for (Actor* const actor : actors) {
        if (!actor->m_hasBody)
            continue;
        iterations = std::max(iterations, actor->m_body.solverIterationCount);
        ActorBackend& backend = *actor->m_backend;
        const std::uint32_t frozen = actor->m_body.flags;
        if (frozen & (BodyFlags::FrozenPosX | BodyFlags::FrozenPosY | BodyFlags::FrozenPosZ | BodyFlags::FrozenRotX |
                      BodyFlags::FrozenRotY | BodyFlags::FrozenRotZ)) {
            // Bullet's factors only hold back impulses and forces. Velocity that was set directly
            // along a frozen axis has to be taken out here.
            backend.body->setLinearVelocity(backend.body->getLinearVelocity() * backend.body->getLinearFactor());
            backend.body->setAngularVelocity(backend.body->getAngularVelocity() * backend.body->getAngularFactor());
        }
        if (!actor->ReadBodyFlag(BodyFlags::Kinematic) &&
            (!backend.pendingForce.fuzzyZero() || !backend.pendingTorque.fuzzyZero())) {
            // Bullet clears its forces after each step, so they are applied again in each substep
            // and act over the whole simulated time. Simulate clears the pending values at the
            // end.
            backend.body->applyCentralForce(backend.pendingForce);
            backend.body->applyTorque(backend.pendingTorque);
        }
    }
    btContactSolverInfo& solverInfo = world->getSolverInfo();
    // A count of 4 gives 16 passes, a count of 1 is raised from 4 to 10, and a count of 100 is cut
    // from 400 to 255.
    solverInfo.m_numIterations = static_cast<int>(
        std::clamp<std::uint32_t>(iterations * SolverPassesPerIteration, MinimumSolverPasses, 255));
    // The SDK keeps the threshold as a negative closing speed and Bullet wants a positive one: -2
    // becomes 2.
    solverInfo.m_restitutionVelocityThreshold = std::fabs(scene.GetSdk().GetParameter(Parameter::BounceThreshold));
    for (auto& [key, state] : triggers)
        state.touchingAtEnd = false;
    // Zero as the maximum number of substeps makes Bullet take exactly one step of the given
    // length, without its own time keeping.
    world->stepSimulation(substep, 0, substep);
    GatherContacts(substep);
    for (Actor* const actor : actors) {
        if (!actor->m_hasBody || actor->m_body.maxAngularVelocity < 0.0f)
            continue;
        btRigidBody& body = *actor->m_backend->body;
        const btScalar speed = body.getAngularVelocity().length();
        // Scales the whole vector, so the axis of rotation is kept and only the speed drops to the
        // limit.
        if (speed > actor->m_body.maxAngularVelocity)
            body.setAngularVelocity(body.getAngularVelocity() * (actor->m_body.maxAngularVelocity / speed));
    }
}

// ---- Scene ----

Scene::Scene(PhysicsSdk& sdk, const SceneDesc& desc)
    : m_sdk(&sdk)
    , m_backend(nullptr)
{
    m_backend = new SceneBackend(*this, desc);
}

// The backend's destructor calls ReleaseJoint on this scene, which goes through m_backend, so the
// pointer must stay set while the delete runs.
Scene::~Scene() { delete m_backend; }

void ReportSceneError(const Scene& scene, const ErrorCode code, const std::string& message)
{
    scene.GetSdk().ReportError(code, message, __FILE__, __LINE__);
}

// Checks the description, builds the shapes, works out the mass, makes the body and adds it to the
// world, in that order. On bad input it reports the reason and returns null, and nothing has
// entered the world by then.
Actor* Scene::CreateActor(const ActorDesc& desc)
{
    Lock lock(m_backend->mutex);
    SceneBackend& backend = *m_backend;
    const bool kinematic = desc.hasBody && (desc.body.flags & BodyFlags::Kinematic) != 0;
    std::string error;
    if (desc.shapes.empty())
        error = "an actor needs at least one shape";
    else if (desc.group >= 32)
        error = "actor groups run from 0 to 31";
    else if (desc.hasBody && !(desc.body.mass > 0.0f) && !(desc.density > 0.0f))
        error = "a dynamic actor needs a mass or a density";
    for (const ShapeDesc& shape : desc.shapes) {
        if (error.empty() && desc.hasBody && !kinematic &&
            (shape.type == ShapeType::Plane || shape.type == ShapeType::TriangleMesh))
            error = "a simulated dynamic actor cannot take a plane or triangle-mesh shape";
    }
    if (!error.empty()) {
        ReportSceneError(*this, ErrorCode::InvalidParameter, "actor \"" + desc.name + "\" not created: " + error);
        return nullptr;
    }

    // Serials only ever rise, so they give the creation order that contact pairs are sorted by. An
    // actor that fails below still uses one up.
    Actor* const actor = new Actor(*this, desc, backend.nextSerial++);
    ActorBackend& actorBackend = *actor->m_backend;
    actorBackend.compound = std::make_unique<btCompoundShape>(false);
    for (const ShapeDesc& shapeDesc : desc.shapes) {
        Shape* const shape = new Shape(*actor, shapeDesc, static_cast<std::uint32_t>(actor->m_shapes.size()));
        if (!backend.BuildShape(shapeDesc, *shape->m_backend, error)) {
            // The failed shape is not in m_shapes yet, so it has to be deleted separately from the
            // actor.
            delete shape;
            delete actor;
            ReportSceneError(*this, ErrorCode::InvalidParameter, "actor \"" + desc.name + "\" not created: " + error);
            return nullptr;
        }
        shape->m_backend->shape->setUserPointer(shape);
        actor->m_shapes.push_back(shape);
        actorBackend.compound->addChildShape(ToBullet(shapeDesc.localPose), shape->m_backend->shape.get());
    }

    if (desc.hasBody) {
        float mass = desc.body.mass;
        // A given mass wins over the density. Otherwise density 1000 and a box with half extents
        // of 0.5 give 1000 * 1 = 1000.
        if (!(mass > 0.0f)) {
            float volume = 0.0f;
            for (const Shape* const shape : actor->m_shapes)
                volume += SceneBackend::VolumeOf(*shape);
            mass = desc.density * volume;
        }
        if (!(mass > 0.0f)) {
            // Shapes without volume (a kinematic mesh, say) still move as a body.
            mass = 1.0f;
        }
        actorBackend.mass = mass;
        const Vec3& inertia = desc.body.massSpaceInertia;
        // A given inertia counts only if all three components are above zero; otherwise Bullet
        // estimates it from the compound's bounding box.
        if (inertia.x > 0.0f && inertia.y > 0.0f && inertia.z > 0.0f)
            actorBackend.inertia = ToBullet(inertia);
        else
            actorBackend.compound->calculateLocalInertia(mass, actorBackend.inertia);
    }
    // Zero mass is how Bullet recognises a static body. Without a motion state, the body's own
    // transform is the one to read and write.
    btRigidBody::btRigidBodyConstructionInfo info(desc.hasBody ? actorBackend.mass : 0.0f, nullptr,
                                                  actorBackend.compound.get(),
                                                  desc.hasBody ? actorBackend.inertia : btVector3(0, 0, 0));
    info.m_startWorldTransform = ToBullet(desc.globalPose);
    info.m_friction = 0.5;
    info.m_restitution = 0.0;
    actorBackend.body = std::make_unique<btRigidBody>(info);
    btRigidBody& body = *actorBackend.body;
    body.setUserPointer(actor);
    // The flags must be set before the body is added, because Bullet files it as static, kinematic
    // or dynamic at that moment. They are applied again afterwards, since adding a body lets the
    // world set its gravity.
    backend.ApplyBodyFlags(*actor);
    backend.ApplyResponse(*actor);
    backend.world->addRigidBody(&body);
    backend.ApplyBodyFlags(*actor);
    if (desc.hasBody) {
        backend.ApplyDamping(*actor);
        backend.ApplySleepThresholds(*actor);
        if (!kinematic) {
            body.setLinearVelocity(ToBullet(desc.body.linearVelocity));
            body.setAngularVelocity(ToBullet(desc.body.angularVelocity));
        }
        for (Shape* const shape : actor->m_shapes) {
            if (shape->GetContinuousCollision()) {
                shape->SetContinuousCollision(true);
                break;
            }
        }
    }
    backend.actors.push_back(actor);
    return actor;
}

// Safe order matters here: joints first, as they refer to the body, then the event tables, then
// the world, and the actor itself last. Later actors move down by one index, so a loop over
// GetActor has to allow for that.
void Scene::ReleaseActor(Actor& actor)
{
    Lock lock(m_backend->mutex);
    SceneBackend& backend = *m_backend;
    const auto found = std::find(backend.actors.begin(), backend.actors.end(), &actor);
    if (found == backend.actors.end()) {
        ReportSceneError(*this, ErrorCode::InvalidParameter, "the actor to release belongs to another scene");
        return;
    }
    // ReleaseJoint also removes the joint from the actor's list, which ends the loop.
    while (!actor.m_backend->joints.empty())
        ReleaseJoint(*actor.m_backend->joints.back());
    backend.ForgetActor(actor);
    backend.world->removeRigidBody(actor.m_backend->body.get());
    backend.actors.erase(found);
    delete &actor;
}

std::uint32_t Scene::GetActorCount() const
{
    Lock lock(m_backend->mutex);
    return static_cast<std::uint32_t>(m_backend->actors.size());
}

Actor* Scene::GetActor(const std::uint32_t index) const
{
    Lock lock(m_backend->mutex);
    return index < m_backend->actors.size() ? m_backend->actors[index] : nullptr;
}

// Ties two actors together in their present relative pose. One of them may be null, which fixes
// the other to the world. The scene keeps ownership of the joint.
Joint* Scene::CreateFixedJoint(Actor* actorA, Actor* actorB)
{
    Lock lock(m_backend->mutex);
    if ((!actorA && !actorB) || (actorA && &actorA->GetScene() != this) || (actorB && &actorB->GetScene() != this) ||
        actorA == actorB) {
        ReportSceneError(*this, ErrorCode::InvalidParameter, "a fixed joint needs two different actors of its scene");
        return nullptr;
    }
    // The anchor is a massless body without a shape. It is made at the first need, shared by all
    // joints and not added to the world.
    if (!m_backend->worldAnchor)
        m_backend->worldAnchor = std::make_unique<btRigidBody>(0, nullptr, nullptr);
    btRigidBody& bodyA = actorA ? *actorA->m_backend->body : *m_backend->worldAnchor;
    btRigidBody& bodyB = actorB ? *actorB->m_backend->body : *m_backend->worldAnchor;
    const btTransform worldA = actorA ? bodyA.getWorldTransform() : btTransform::getIdentity();
    const btTransform worldB = actorB ? bodyB.getWorldTransform() : btTransform::getIdentity();
    auto joint = std::make_unique<Joint>();
    joint->actorA = actorA;
    joint->actorB = actorB;
    // Both frames must meet at the same place when the joint is made: B * (inverse B * A) = A.
    // Without rotation, A at x = 1 and B at x = 3 give an offset of -2 in B, and 3 - 2 = 1.
    joint->constraint = std::make_unique<btFixedConstraint>(bodyA, bodyB, btTransform::getIdentity(),
                                                            worldB.inverse() * worldA);
    // True switches off collision between the two linked bodies, which may well overlap.
    m_backend->world->addConstraint(joint->constraint.get(), true);
    Joint* const result = joint.get();
    if (actorA)
        actorA->m_backend->joints.push_back(result);
    if (actorB)
        actorB->m_backend->joints.push_back(result);
    m_backend->joints.push_back(std::move(joint));
    return result;
}

// Ignores a joint that this scene does not hold. The search compares addresses only and does not
// look inside the joint before it is found.
void Scene::ReleaseJoint(Joint& joint)
{
    Lock lock(m_backend->mutex);
    auto& joints = m_backend->joints;
    const auto found = std::find_if(joints.begin(), joints.end(), [&joint](const auto& held) { return held.get() == &joint; });
    if (found == joints.end())
        return;
    // The constraint must leave the world before the erase below destroys it.
    m_backend->world->removeConstraint(joint.constraint.get());
    for (Actor* const actor : {joint.actorA, joint.actorB}) {
        if (actor)
            std::erase(actor->m_backend->joints, &joint);
    }
    joints.erase(found);
}

std::uint32_t Scene::GetJointCount() const
{
    Lock lock(m_backend->mutex);
    return static_cast<std::uint32_t>(m_backend->joints.size());
}

void Scene::SetGravity(const Vec3& gravity)
{
    Lock lock(m_backend->mutex);
    // The backend's copy serves GetGravity, ApplyBodyFlags and the sticking speed, so it has to
    // change together with the world's.
    m_backend->gravity = gravity;
    m_backend->world->setGravity(ToBullet(gravity));
}

Vec3 Scene::GetGravity() const
{
    Lock lock(m_backend->mutex);
    return m_backend->gravity;
}

// Invalid values leave the old timing in place. Time still waiting in the accumulator is kept and
// is divided by the new step.
void Scene::SetTiming(const float maxTimestep, const std::uint32_t maxIterations, const TimeStepMethod method)
{
    Lock lock(m_backend->mutex);
    if (!(maxTimestep > 0.0f) || maxIterations == 0) {
        ReportSceneError(*this, ErrorCode::InvalidParameter, "the scene's timing is invalid");
        return;
    }
    m_backend->maxTimestep = maxTimestep;
    m_backend->maxIterations = maxIterations;
    m_backend->timeStepMethod = method;
}

void Scene::GetTiming(float& maxTimestep, std::uint32_t& maxIterations, TimeStepMethod& method) const
{
    Lock lock(m_backend->mutex);
    maxTimestep = m_backend->maxTimestep;
    maxIterations = m_backend->maxIterations;
    method = m_backend->timeStepMethod;
}

// Does the whole simulation before it returns, but holds the reports back for FetchResults.
// Negative time counts as none.
void Scene::Simulate(const float elapsedTime)
{
    Lock lock(m_backend->mutex);
    SceneBackend& backend = *m_backend;
    if (backend.resultsPending) {
        ReportSceneError(*this, ErrorCode::InvalidOperation, "simulate called before the last results were fetched");
        return;
    }
    std::uint32_t substeps = 0;
    float substep = 0.0f;
    if (backend.timeStepMethod == TimeStepMethod::Fixed) {
        substep = backend.maxTimestep;
        backend.accumulator += std::max(elapsedTime, 0.0f);
        // With steps of 0.02, an elapsed 0.05 gives 2 steps and leaves 0.01 for the next call. The
        // small addend stops a quotient such as 2.99999 from losing a step; the remainder can then
        // fall just below zero and is clamped.
        const float count = std::floor(backend.accumulator / substep + 1e-4f);
        substeps = static_cast<std::uint32_t>(std::max(count, 0.0f));
        backend.accumulator = std::max(backend.accumulator - static_cast<float>(substeps) * substep, 0.0f);
        // The limit comes after the remainder was taken, so time beyond it is dropped instead of
        // piling up. One second at 0.02 is 50 steps; with a limit of 8, the other 42 are never
        // run.
        substeps = std::min(substeps, backend.maxIterations);
    } else if (elapsedTime > 0.0f) {
        substeps = 1;
        substep = elapsedTime;
    }

    for (Actor* const actor : backend.actors) {
        ActorBackend& actorBackend = *actor->m_backend;
        // The start pose is saved once, before the first substep, because each substep overwrites
        // the body's transform.
        if (actorBackend.hasMoveTarget)
            actorBackend.moveStart = actorBackend.body->getWorldTransform();
    }
    for (std::uint32_t i = 0; i < substeps; ++i) {
        // Four substeps place the body at 0.25, 0.5, 0.75 and 1 of the way, so the last one ends
        // on the target and the body sweeps past others instead of jumping.
        const btScalar fraction = btScalar(i + 1) / btScalar(substeps);
        for (Actor* const actor : backend.actors) {
            ActorBackend& actorBackend = *actor->m_backend;
            if (!actorBackend.hasMoveTarget)
                continue;
            actorBackend.body->setWorldTransform(Interpolate(actorBackend.moveStart, actorBackend.moveTarget, fraction));
        }
        backend.Step(substep);
    }
    // If no substep was due, targets and forces are kept for the next call, so input given in a
    // short frame is not lost.
    if (substeps > 0) {
        for (Actor* const actor : backend.actors) {
            ActorBackend& actorBackend = *actor->m_backend;
            actorBackend.hasMoveTarget = false;
            actorBackend.pendingForce.setZero();
            actorBackend.pendingTorque.setZero();
        }
        backend.FinishStep(substep * static_cast<float>(substeps));
    }
    backend.lastSubstepCount = substeps;
    // Set even when no substep ran, so each accepted Simulate needs its own FetchResults.
    backend.resultsPending = true;
}

// Returns false if there is nothing to fetch. The argument is ignored, as Simulate has finished
// its work and there is nothing to wait for.
bool Scene::FetchResults(bool)
{
    Lock lock(m_backend->mutex);
    SceneBackend& backend = *m_backend;
    if (!backend.resultsPending)
        return false;
    backend.resultsPending = false;
    // By index: a report may release actors, which clears them from the entries not yet delivered.
    if (backend.contactReport) {
        for (std::size_t i = 0; i < backend.pendingContacts.size(); ++i) {
            // A copy, so the receiver's data stays as it was even if the report releases one of
            // the actors.
            const SceneBackend::PendingContact pending = backend.pendingContacts[i];
            backend.contactReport->OnContactNotify(pending.pair, pending.events);
        }
    }
    backend.pendingContacts.clear();
    if (backend.triggerReport) {
        for (std::size_t i = 0; i < backend.pendingTriggers.size(); ++i) {
            const SceneBackend::PendingTrigger pending = backend.pendingTriggers[i];
            // ForgetActor clears both shapes when either actor is released, and such an entry is
            // skipped.
            if (pending.trigger && pending.other)
                backend.triggerReport->OnTrigger(*pending.trigger, *pending.other, pending.status);
        }
    }
    backend.pendingTriggers.clear();
    return true;
}

bool Scene::IsSimulating() const
{
    Lock lock(m_backend->mutex);
    return m_backend->resultsPending;
}

void Scene::GetStats(SceneStats& stats) const
{
    Lock lock(m_backend->mutex);
    const SceneBackend& backend = *m_backend;
    stats = SceneStats{};
    for (const Actor* const actor : backend.actors) {
        ++stats.actorCount;
        if (actor->IsDynamic()) {
            ++stats.dynamicActorCount;
            stats.dynamicShapeCount += actor->GetShapeCount();
        } else {
            stats.staticShapeCount += actor->GetShapeCount();
        }
    }
    // Counts the pairs kept by the last FinishStep. The points below come straight from the
    // manifolds and include those with a gap, so there may be points without a touching pair.
    stats.touchingPairCount = static_cast<std::uint32_t>(backend.contacts.size());
    const int manifoldCount = m_backend->dispatcher.getNumManifolds();
    for (int m = 0; m < manifoldCount; ++m)
        stats.contactPointCount += static_cast<std::uint32_t>(m_backend->dispatcher.getManifoldByIndexInternal(m)->getNumContacts());
    stats.lastSubstepCount = backend.lastSubstepCount;
}

// Null is allowed; FetchResults then throws the queued contacts away.
void Scene::SetUserContactReport(ContactReport* report)
{
    Lock lock(m_backend->mutex);
    m_backend->contactReport = report;
}

ContactReport* Scene::GetUserContactReport() const { return m_backend->contactReport; }

void Scene::SetUserTriggerReport(TriggerReport* report)
{
    Lock lock(m_backend->mutex);
    m_backend->triggerReport = report;
}

TriggerReport* Scene::GetUserTriggerReport() const { return m_backend->triggerReport; }

void Scene::SetActorGroupPairFlags(const std::uint16_t groupA, const std::uint16_t groupB, const std::uint32_t flags)
{
    if (groupA >= 32 || groupB >= 32) {
        ReportSceneError(*this, ErrorCode::InvalidParameter, "actor groups run from 0 to 31");
        return;
    }
    Lock lock(m_backend->mutex);
    // Stored both ways round, because FinishStep looks the pair up in creation order, which says
    // nothing about the order of the groups.
    m_backend->pairFlags[groupA][groupB] = flags;
    m_backend->pairFlags[groupB][groupA] = flags;
}

std::uint32_t Scene::GetActorGroupPairFlags(const std::uint16_t groupA, const std::uint16_t groupB) const
{
    if (groupA >= 32 || groupB >= 32)
        return 0;
    Lock lock(m_backend->mutex);
    return m_backend->pairFlags[groupA][groupB];
}

// Takes effect at the next step, since FilteredNearCallback asks again each time. Groups out of
// range must be stopped before the shift and the table access.
void Scene::SetGroupCollisionFlag(const std::uint16_t groupA, const std::uint16_t groupB, const bool collide)
{
    if (groupA >= 32 || groupB >= 32) {
        ReportSceneError(*this, ErrorCode::InvalidParameter, "collision groups run from 0 to 31");
        return;
    }
    Lock lock(m_backend->mutex);
    std::uint32_t* const table = m_backend->groupCollision;
    if (collide) {
        // For groups 3 and 5 this sets bit 5 of entry 3 and bit 3 of entry 5. ShapesCanCollide
        // reads only one of them, so the two must agree.
        table[groupA] |= 1u << groupB;
        table[groupB] |= 1u << groupA;
    } else {
        table[groupA] &= ~(1u << groupB);
        table[groupB] &= ~(1u << groupA);
    }
}

bool Scene::GetGroupCollisionFlag(const std::uint16_t groupA, const std::uint16_t groupB) const
{
    if (groupA >= 32 || groupB >= 32)
        return false;
    Lock lock(m_backend->mutex);
    return (m_backend->groupCollision[groupA] >> groupB & 1u) != 0;
}

} // namespace Kestrum::Physics
