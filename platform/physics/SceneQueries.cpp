/*
 * Answers rays, overlaps and sweeps by running Bullet's tests and turning the hits back into
 * shapes. Input is checked first, then the scene's lock is held until the query returns. Rays and
 * scene-wide sweeps filter twice: whole actors by static or dynamic before the exact test, then
 * single shapes by flags and group as hits arrive. Overlaps gather actors from the broad phase and
 * narrow them down shape by shape. Reports are called after Bullet's test has ended but with the
 * lock still held; the mutex is recursive, so a report can query the scene again from the same
 * thread.
 */
#include "platform/physics/Scene.h"

#include "platform/physics/BulletBackend.h"

#include <algorithm>

namespace Kestrum::Physics {

namespace {

using Lock = std::lock_guard<std::recursive_mutex>;

// An actor is either dynamic or static, so just one bit of the mask decides; a mask with neither
// bit selects nothing.
bool IsSelected(const Actor& actor, const std::uint32_t shapesType)
{
    return (shapesType & (actor.IsDynamic() ? ShapesTypes::Dynamic : ShapesTypes::Static)) != 0;
}

// Shifts the group's bit down to bit 0: with groups 0x20, a shape of group 5 gives 1 and one of
// group 4 gives 0. The & 31 keeps the shift count below the width of the mask, since a shift by 32
// or more is undefined.
bool InGroups(const Shape& shape, const std::uint32_t groups) { return (groups >> (shape.GetGroup() & 31) & 1u) != 0; }

bool TakesPartInQueries(const Shape& shape, const std::uint32_t groups)
{
    return !shape.GetFlag(ShapeFlags::DisableSceneQueries) && InGroups(shape, groups);
}

// Rays and sweeps pass through triggers, while overlap queries use TakesPartInQueries directly and
// so do report them.
bool TakesPartInCasts(const Shape& shape, const std::uint32_t groups)
{
    return TakesPartInQueries(shape, groups) && !shape.IsTrigger();
}

// For a convex child of a compound Bullet stores the child's number in m_triangleIndex, which
// serves here as the shape's index in its actor. A hit without shape info counts as the first
// shape.
int ChildIndexOf(const btCollisionWorld::LocalShapeInfo* info) { return info ? info->m_triangleIndex : 0; }

// Gathers ray hits in one of two modes. Closest mode shortens the ray at each accepted hit and
// keeps one entry; the other mode leaves the ray at full length so that hits behind the first
// still arrive.
class RayCollector : public btCollisionWorld::RayResultCallback {
public:
    RayCollector(const btVector3& from, const btVector3& to, const std::uint32_t shapesType, const std::uint32_t groups,
                 const bool closestOnly)
        : m_from(from)
        , m_to(to)
        , m_length((to - from).length())
        , m_shapesType(shapesType)
        , m_groups(groups)
        , m_closestOnly(closestOnly)
    {
    }

    // Replaces Bullet's own filter masks, so an actor excluded from collisions by them can still
    // be found. Only the actor can be judged here, as the shape is not known until there is a hit.
    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const Actor* const actor = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return actor && IsSelected(*actor, m_shapesType);
    }

    btScalar addSingleResult(btCollisionWorld::LocalRayResult& result, const bool normalInWorldSpace) override
    {
        const Actor* const actor = SceneBackend::ActorOf(result.m_collisionObject);
        Shape* const shape = actor ? SceneBackend::ShapeOf(*actor, ChildIndexOf(result.m_localShapeInfo)) : nullptr;
        // Returning the unchanged fraction ignores the hit without shortening the ray, so a shape
        // behind a trigger or a filtered one can still be found.
        if (!shape || !TakesPartInCasts(*shape, m_groups) || shape->GetFlag(ShapeFlags::DisableRaycasting))
            return m_closestHitFraction;
        // Bullet gives the normal either in world space or in the object's space; the latter needs
        // the object's rotation, but no translation since it is a direction.
        const btVector3 normal = normalInWorldSpace
                                     ? result.m_hitNormalLocal
                                     : result.m_collisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        RaycastHit hit;
        hit.shape = shape;
        hit.worldNormal = FromBullet(normal);
        hit.worldImpact = FromBullet(m_from.lerp(m_to, result.m_hitFraction));
        // The fraction is scaled by the real length of the ray, not by maxDistance. With direction
        // (0, 0, 2) and maxDistance 10 the ray is 20 long, so a fraction of 0.25 gives a distance
        // of 5.
        hit.distance = result.m_hitFraction * m_length;
        // The base class's hasHit() looks at this field.
        m_collisionObject = result.m_collisionObject;
        if (m_closestOnly) {
            // No comparison is needed: Bullet passes on only hits that are no farther than
            // m_closestHitFraction, so a later hit replaces the earlier one. The fraction must be
            // lowered here for that to hold.
            m_hits.assign(1, hit);
            m_closestHitFraction = result.m_hitFraction;
            return result.m_hitFraction;
        }
        m_hits.push_back(hit);
        return m_closestHitFraction;
    }

    const std::vector<RaycastHit>& GetHits() const { return m_hits; }

private:
    btVector3 m_from;
    btVector3 m_to;
    btScalar m_length;
    std::uint32_t m_shapesType;
    std::uint32_t m_groups;
    bool m_closestOnly;
    std::vector<RaycastHit> m_hits;
};

// The sweep counterpart of RayCollector, with SweepFlags choosing both the actors and the mode. A
// hit's t is the fraction of the motion covered: with a motion of 10 units, t = 0.3 means contact
// after 3.
class SweepCollector : public btCollisionWorld::ConvexResultCallback {
public:
    SweepCollector(const std::uint32_t flags, const std::uint32_t groups)
        : m_flags(flags)
        , m_groups(groups)
    {
    }

    bool needsCollision(btBroadphaseProxy* proxy) const override
    {
        const Actor* const actor = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject));
        return actor && (m_flags & (actor->IsDynamic() ? SweepFlags::Dynamics : SweepFlags::Statics)) != 0;
    }

    btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, const bool normalInWorldSpace) override
    {
        const Actor* const actor = SceneBackend::ActorOf(result.m_hitCollisionObject);
        Shape* const shape = actor ? SceneBackend::ShapeOf(*actor, ChildIndexOf(result.m_localShapeInfo)) : nullptr;
        if (!shape || !TakesPartInCasts(*shape, m_groups))
            return m_closestHitFraction;
        const btVector3 normal =
            normalInWorldSpace ? result.m_hitNormalLocal
                               : result.m_hitCollisionObject->getWorldTransform().getBasis() * result.m_hitNormalLocal;
        SweepHit hit;
        hit.t = result.m_hitFraction;
        hit.hitShape = shape;
        // Taken without a transform because Bullet supplies this point in world space despite its
        // name; its own closest-hit callback does the same.
        hit.point = FromBullet(result.m_hitPointLocal);
        hit.normal = FromBullet(normal);
        // m_closestHitFraction stays at its start value in this mode, so the sweep is not cut
        // short and hits are kept in the order they arrive, not by distance.
        if (m_flags & SweepFlags::AllHits) {
            m_hits.push_back(hit);
            return m_closestHitFraction;
        }
        // The strict comparison keeps the first of two hits at the same fraction.
        if (m_hits.empty() || hit.t < m_hits.front().t)
            m_hits.assign(1, hit);
        m_closestHitFraction = hit.t;
        return hit.t;
    }

    const std::vector<SweepHit>& GetHits() const { return m_hits; }

private:
    std::uint32_t m_flags;
    std::uint32_t m_groups;
    std::vector<SweepHit> m_hits;
};

// Only collects candidates; type, group and exact shape are checked later by CollectOverlaps.
class AabbCollector : public btBroadphaseAabbCallback {
public:
    bool process(const btBroadphaseProxy* proxy) override
    {
        if (Actor* const actor = SceneBackend::ActorOf(static_cast<const btCollisionObject*>(proxy->m_clientObject)))
            actors.push_back(actor);
        return true;
    }

    std::vector<Actor*> actors;
};

// The children of one actor that the query shape touches.
class ChildContactCollector : public btCollisionWorld::ContactResultCallback {
public:
    explicit ChildContactCollector(const btCollisionObject* actorObject)
        : m_actorObject(actorObject)
    {
    }

    // The caller has already chosen the pair to test, so Bullet's filter masks have no say.
    bool needsCollision(btBroadphaseProxy*) const override { return true; }

    btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* object0, int, int index0,
                             const btCollisionObjectWrapper*, int, int index1) override
    {
        // Bullet also reports points that are close but still apart, with a positive distance;
        // only touching or penetrating ones count. The actor can be on either side of the pair, so
        // its object decides which index names the child. A child with several contact points is
        // listed several times, which does not matter as the list is only searched.
        if (point.getDistance() <= btScalar(0))
            children.push_back(object0->getCollisionObject() == m_actorObject ? index0 : index1);
        return 0;
    }

    std::vector<int> children;

private:
    const btCollisionObject* m_actorObject;
};

// The shapes an overlap query reports, in actor creation order.
std::vector<Shape*> CollectOverlaps(const SceneBackend& scene, const btCollisionShape& query, const btTransform& transform,
                                    const std::uint32_t shapesType, const std::uint32_t groups, const bool accurate,
                                    const bool firstOnly)
{
    // Works from cheap to costly: the broad phase yields actors, then each shape's type, flags,
    // group and bounds are checked, and only with accurate set does the exact contact test run.
    btVector3 queryMin;
    btVector3 queryMax;
    query.getAabb(transform, queryMin, queryMax);
    AabbCollector collector;
    scene.broadphase->aabbTest(queryMin, queryMax, collector);
    // The broad phase promises no order, so sorting by serial makes results repeatable. It also
    // fixes which shape comes first for a query that stops at one.
    std::sort(collector.actors.begin(), collector.actors.end(),
              [](const Actor* a, const Actor* b) { return SceneBackend::SerialOf(*a) < SceneBackend::SerialOf(*b); });

    std::vector<Shape*> found;
    // A temporary object that is never added to the world; it lends the query a place and shape
    // for contactPairTest. It does not own the shape, and the cast is there because the setter
    // takes a non-const pointer.
    btCollisionObject queryObject;
    queryObject.setCollisionShape(const_cast<btCollisionShape*>(&query));
    queryObject.setWorldTransform(transform);
    for (Actor* const actor : collector.actors) {
        if (!IsSelected(*actor, shapesType))
            continue;
        // One contact test serves all the shapes of an actor, and runs only once a shape has
        // passed the cheaper checks. The separate flag is needed because an empty list is also a
        // valid result and must not cause another test.
        std::vector<int> touched;
        bool touchedKnown = false;
        for (std::uint32_t i = 0; i < actor->GetShapeCount(); ++i) {
            Shape* const shape = actor->GetShape(i);
            if (!TakesPartInQueries(*shape, groups))
                continue;
            btVector3 shapeMin;
            btVector3 shapeMax;
            // The actor's bounds enclose all its shapes and the gaps between them. With small
            // shapes at x = 0 and x = 10, a small query at x = 5 finds the actor but neither
            // shape. Without accurate, this test alone decides.
            SceneBackend::BackendOf(*shape).shape->getAabb(SceneBackend::ShapeWorldTransform(*shape), shapeMin, shapeMax);
            if (!TestAabbAgainstAabb2(queryMin, queryMax, shapeMin, shapeMax))
                continue;
            if (accurate) {
                if (!touchedKnown) {
                    btCollisionObject* const body = SceneBackend::BackendOf(*actor).body.get();
                    ChildContactCollector contacts(body);
                    scene.world->contactPairTest(&queryObject, body, contacts);
                    touched = std::move(contacts.children);
                    touchedKnown = true;
                }
                // With one shape any contact belongs to it, so the reported index is not
                // consulted. With several, the shape's own index must be among the touched
                // children.
                const bool single = actor->GetShapeCount() == 1;
                if (!single && std::find(touched.begin(), touched.end(), static_cast<int>(i)) == touched.end())
                    continue;
                if (single && touched.empty())
                    continue;
            }
            found.push_back(shape);
            if (firstOnly)
                return found;
        }
    }
    return found;
}

// Hands out 40 shapes as 16, 16 and 8. A batch answered with false still counts, so a stop at the
// second returns 32. An empty list returns 0 without calling the report.
std::uint32_t ReportInBatches(const std::vector<Shape*>& shapes, ShapeReport& report)
{
    std::uint32_t reported = 0;
    while (reported < shapes.size()) {
        const std::uint32_t count =
            std::min<std::uint32_t>(Scene::OverlapBatchSize, static_cast<std::uint32_t>(shapes.size()) - reported);
        const bool more = report.OnEvent(count, shapes.data() + reported);
        reported += count;
        if (!more)
            break;
    }
    return reported;
}

} // namespace

Shape* Scene::RaycastClosestShape(const Vec3& origin, const Vec3& direction, const std::uint32_t shapesType,
                                  RaycastHit& hit, const std::uint32_t groups, const float maxDistance) const
{
    // Cleared before any early return, so the caller never sees an old hit after a miss.
    hit = RaycastHit{};
    // Written as a negated comparison so that NaN is rejected along with zero and negative
    // distances.
    if (!(maxDistance > 0.0f))
        return nullptr;
    Lock lock(m_backend->mutex);
    const btVector3 from = ToBullet(origin);
    const btVector3 to = from + ToBullet(direction) * maxDistance;
    RayCollector collector(from, to, shapesType, groups, true);
    m_backend->world->rayTest(from, to, collector);
    if (collector.GetHits().empty())
        return nullptr;
    hit = collector.GetHits().front();
    return hit.shape;
}

std::uint32_t Scene::RaycastAllShapes(const Vec3& origin, const Vec3& direction, RaycastReport& report,
                                      const std::uint32_t shapesType, const std::uint32_t groups,
                                      const float maxDistance) const
{
    if (!(maxDistance > 0.0f))
        return 0;
    Lock lock(m_backend->mutex);
    const btVector3 from = ToBullet(origin);
    const btVector3 to = from + ToBullet(direction) * maxDistance;
    RayCollector collector(from, to, shapesType, groups, false);
    m_backend->world->rayTest(from, to, collector);
    std::uint32_t reported = 0;
    // The hits were copied into the collector first, so the report never runs inside Bullet's
    // traversal. The hit at which the report stops is included in the count.
    for (const RaycastHit& hit : collector.GetHits()) {
        ++reported;
        if (!report.OnHit(hit))
            break;
    }
    return reported;
}

std::uint32_t Scene::OverlapSphereShapes(const Vec3& center, const float radius, const std::uint32_t shapesType,
                                         ShapeReport& report, const std::uint32_t groups, const bool accurate) const
{
    if (!(radius >= 0.0f))
        return 0;
    Lock lock(m_backend->mutex);
    // A radius of zero is allowed and queries a tiny sphere, in effect a point.
    btSphereShape sphere(std::max(radius, 1e-4f));
    const btTransform transform(btQuaternion::getIdentity(), ToBullet(center));
    return ReportInBatches(CollectOverlaps(*m_backend, sphere, transform, shapesType, groups, accurate, false), report);
}

std::uint32_t Scene::OverlapAABBShapes(const Bounds3& bounds, const std::uint32_t shapesType, ShapeReport& report,
                                       const std::uint32_t groups, const bool accurate) const
{
    const btVector3 min = ToBullet(bounds.min);
    const btVector3 max = ToBullet(bounds.max);
    // Rejects inverted bounds and NaN on any axis, while flat bounds with min equal to max pass.
    if (!(min.x() <= max.x() && min.y() <= max.y() && min.z() <= max.z()))
        return 0;
    Lock lock(m_backend->mutex);
    // Bullet's box is centred and takes half extents: min (0, 0, 0) and max (4, 2, 2) become half
    // extents (2, 1, 1) around the centre (2, 1, 1).
    btBoxShape box(((max - min) * btScalar(0.5)).absolute());
    const btTransform transform(btQuaternion::getIdentity(), (min + max) * btScalar(0.5));
    return ReportInBatches(CollectOverlaps(*m_backend, box, transform, shapesType, groups, accurate, false), report);
}

std::uint32_t Scene::OverlapCapsuleShapes(const Vec3& point0, const Vec3& point1, const float radius,
                                          const std::uint32_t shapesType, ShapeReport& report,
                                          const std::uint32_t groups, const bool accurate) const
{
    if (!(radius >= 0.0f))
        return 0;
    Lock lock(m_backend->mutex);
    const btVector3 p0 = ToBullet(point0);
    const btVector3 p1 = ToBullet(point1);
    const btVector3 axis = p1 - p0;
    const btScalar height = axis.length();
    btQuaternion rotation = btQuaternion::getIdentity();
    // Bullet's capsule lies along its Y axis, so Y is turned onto the segment. Points that nearly
    // coincide give no direction to divide out; the rotation then stays identity and the capsule
    // is practically a sphere.
    if (height > btScalar(1e-6))
        rotation = shortestArcQuat(btVector3(0, 1, 0), axis / height);
    // The height is the distance between the cap centres, without the caps. Points (0, 0, 0) and
    // (4, 0, 0) give height 4, centred at (2, 0, 0).
    btCapsuleShape capsule(std::max(radius, 1e-4f), height);
    const btTransform transform(rotation, (p0 + p1) * btScalar(0.5));
    return ReportInBatches(CollectOverlaps(*m_backend, capsule, transform, shapesType, groups, accurate, false), report);
}

bool Scene::CheckOverlapAABB(const Bounds3& bounds, const std::uint32_t shapesType, const std::uint32_t groups) const
{
    const btVector3 min = ToBullet(bounds.min);
    const btVector3 max = ToBullet(bounds.max);
    if (!(min.x() <= max.x() && min.y() <= max.y() && min.z() <= max.z()))
        return false;
    Lock lock(m_backend->mutex);
    btBoxShape box(((max - min) * btScalar(0.5)).absolute());
    const btTransform transform(btQuaternion::getIdentity(), (min + max) * btScalar(0.5));
    // The exact test is on, and the search ends at the first shape found, since only its existence
    // matters.
    return !CollectOverlaps(*m_backend, box, transform, shapesType, groups, true, true).empty();
}

std::uint32_t Scene::LinearOBBSweep(const Vec3& center, const Vec3& halfExtents, const Quat& rotation, const Vec3& motion,
                                    const std::uint32_t flags, SweepReport& report, const std::uint32_t groups) const
{
    const btVector3 move = ToBullet(motion);
    // Compares squared lengths, so a motion shorter than 1e-6 counts as none and reports nothing,
    // even if the box already overlaps something.
    if (move.length2() < btScalar(1e-12))
        return 0;
    Lock lock(m_backend->mutex);
    btBoxShape box(ToBullet(halfExtents).absolute());
    const btTransform from(ToBullet(rotation), ToBullet(center));
    // Both ends share one rotation, so the box slides without turning.
    const btTransform to(ToBullet(rotation), ToBullet(center) + move);
    SweepCollector collector(flags, groups);
    m_backend->world->convexSweepTest(&box, from, to, collector);
    const std::vector<SweepHit>& hits = collector.GetHits();
    if (hits.empty())
        return 0;
    // All hits go out in a single call, unlike the batches of the overlap queries, and the report
    // is not called when there are none.
    report.OnEvent(static_cast<std::uint32_t>(hits.size()), hits.data());
    return static_cast<std::uint32_t>(hits.size());
}

bool Scene::LinearBoxSweepShape(const Vec3& center, const Vec3& halfExtents, const Vec3& motion, Shape& shape,
                                SweepHit& hit) const
{
    hit = SweepHit{};
    const btVector3 move = ToBullet(motion);
    // A shape of another scene is refused before locking, because this scene's lock would not
    // guard it.
    if (move.length2() < btScalar(1e-12) || &shape.GetActor().GetScene() != this)
        return false;
    Lock lock(m_backend->mutex);
    btBoxShape box(ToBullet(halfExtents).absolute());
    const btTransform from(btQuaternion::getIdentity(), ToBullet(center));
    const btTransform to(btQuaternion::getIdentity(), ToBullet(center) + move);
    btCollisionObject* const body = SceneBackend::BackendOf(shape.GetActor()).body.get();
    btCollisionShape* const target = SceneBackend::BackendOf(shape).shape.get();
    btCollisionWorld::ClosestConvexResultCallback closest(from.getOrigin(), to.getOrigin());
    // Tests one child shape directly, without the broad phase or the collectors' filters. The
    // child's own world transform is passed because the shape is placed relative to its actor, not
    // at the body's origin.
    btCollisionWorld::objectQuerySingle(&box, from, to, body, target, SceneBackend::ShapeWorldTransform(shape), closest,
                                        btScalar(0));
    if (!closest.hasHit())
        return false;
    hit.t = closest.m_closestHitFraction;
    hit.hitShape = &shape;
    hit.point = FromBullet(closest.m_hitPointWorld);
    hit.normal = FromBullet(closest.m_hitNormalWorld);
    return true;
}

} // namespace Kestrum::Physics
