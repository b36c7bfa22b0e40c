/*
 * Moves a box through the physics scene by sweeping it against nearby shapes, with z as the
 * vertical and y as depth. Move gathers candidates once, then makes up to two sweeps: across and
 * down after a step up, or vertical and then across. SweepAndSlide shortens each leg at the first
 * hit and hands back a remainder along the surface, which is added to the second leg. The hits of
 * both legs then decide the ground state in GroundTest, and contacts are reported after the
 * position is updated.
 */
#include "game/player/CorvaneMovementComponent.h"

#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"
#include "world/physics/PhysXContactListener.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXScene.h"

#include <algorithm>
#include <cmath>

namespace Kestrum {

namespace {

constexpr float Epsilon = CorvaneMovementComponent::Tolerance;
// Compared with a squared length, so it corresponds to a length of about 1.19e-7.
constexpr float SmallestSquaredLength = 1.4210855e-14f;
// Tested against half of a shape's bounds, so a shape less than 2 units across on some axis counts
// as thin.
constexpr float ThinHalfSize = 1.0f;
// A unit normal passes this within about 18 degrees of the axis.
constexpr float FlatFaceNormal = 0.95f;

bool IsZero(const Vector3D& v)
{
    return std::fabs(v.x) <= Epsilon && std::fabs(v.y) <= Epsilon && std::fabs(v.z) <= Epsilon;
}

// Drops the depth part and rescales, so slopes are judged in the x-z plane: (0.3, 0.5, 0.4)
// becomes (0.6, 0, 0.8). A normal pointing purely along y gives the zero vector, which removes
// nothing from a slide.
Vector3D FlattenedNormal(const Vector3D& normal)
{
    Vector3D flat(normal.x, 0.0f, normal.z);
    const float length = std::sqrt(flat.x * flat.x + flat.z * flat.z);
    return length > 0.0f ? flat * (1.0f / length) : Vector3D();
}

AABB BoxAt(const Vector3D& centre, const Vector3D& extents)
{
    return AABB::CreateFromCenterAndHalfExtents(centre, extents);
}

// Boxes that merely touch count as overlapping.
bool Overlaps(const AABB& box, const Physics::Bounds3& bounds)
{
    return box.min.x <= bounds.max.x && box.max.x >= bounds.min.x && box.min.y <= bounds.max.y &&
           box.max.y >= bounds.min.y && box.min.z <= bounds.max.z && box.max.z >= bounds.min.z;
}

// Collects region-query shapes into a fixed array, stopping at its limit; only the shapes a move may
// collide with stay.
class CandidateCollector : public Physics::ShapeReport {
public:
    // The count is the caller's variable, held by reference and raised as shapes arrive; it must
    // outlive the query.
    CandidateCollector(Physics::Shape** shapes, std::uint32_t& count, const std::uint32_t limit,
                       const std::uint32_t groups, const Physics::Actor* own)
        : m_shapes(shapes)
        , m_count(count)
        , m_limit(limit)
        , m_groups(groups)
        , m_own(own)
    {
    }

    bool OnEvent(const std::uint32_t count, Physics::Shape* const* shapes) override
    {
        for (std::uint32_t i = 0; i < count && m_count < m_limit; ++i) {
            Physics::Shape* const shape = shapes[i];
            if (!shape || &shape->GetActor() == m_own)
                continue;
            if (shape->GetActor().ReadActorFlag(Physics::ActorFlags::DisableCollision) ||
                shape->GetFlag(Physics::ShapeFlags::DisableCollision) || shape->IsTrigger())
                continue;
            // The group number itself is tested against the mask, not a bit made from it.
            const std::uint32_t group = shape->GetGroup();
            // Group 0 passes any mask. With mask 4, group 6 stays because the two share a bit,
            // while group 3 is dropped.
            if (group != 0 && (group & m_groups) == 0)
                continue;
            m_shapes[m_count++] = shape;
        }
        // Returning false once the array is full ends the query early.
        return m_count < m_limit;
    }

private:
    Physics::Shape** m_shapes;
    std::uint32_t& m_count;
    std::uint32_t m_limit;
    std::uint32_t m_groups;
    const Physics::Actor* m_own;
};

// Gives null for a missing object, and also for one whose game component does not listen to
// contacts.
PhysXContactListener* ContactListenerOf(Object* object)
{
    return object ? dynamic_cast<PhysXContactListener*>(object->GetGameComponent()) : nullptr;
}

} // namespace

CorvaneMovementComponent::CorvaneMovementComponent(PhysXScene& scene, const Vector3D& extents)
    : MovementComponent(String("Unknown CorvaneMovementComponent"), scene, extents)
{
}

MovementComponent* CorvaneMovementComponent::Create(PhysXScene& scene, const Vector3D& position, const Vector3D& extents)
{
    CorvaneMovementComponent* const movement = new (MemoryBudgets::Game) CorvaneMovementComponent(scene, extents);
    movement->SetPosition(position);
    return movement;
}

// The constructor needs a scene, so a component without one cannot be cloned and gives null.
MovementComponent* CorvaneMovementComponent::CloneMovementComponent() const
{
    if (!m_scene)
        return nullptr;
    CorvaneMovementComponent* const copy = new (MemoryBudgets::Game) CorvaneMovementComponent(*m_scene, m_vExtents);
    CopyStateTo(*copy);
    return copy;
}

// A query that leaves the component where it is. The outputs are reset first, so a miss leaves a
// zero normal, an empty handle and a distance of -1.
bool CorvaneMovementComponent::Sweep(Vector3D& normal, ObjectHandle& hitObject, float& distance, const Vector3D& motion,
                                     const std::uint32_t groups, const Vector3D& startOffset)
{
    normal = Vector3D();
    hitObject = ObjectHandle();
    distance = -1.0f;
    if (!m_scene)
        return false;
    PhysXSweepHitList hits;
    m_scene->SweepBox(BoxAt(m_vPosition + startOffset, m_vExtents), motion, groups, &hits, false);
    const ObjectHandle own = GetOwner() ? GetOwner()->GetHandle() : ObjectHandle();
    const PhysXSweepHit* closest = nullptr;
    // Hits on the owner itself are passed over; of equal times the first one is kept.
    for (const PhysXSweepHit& hit : hits) {
        if (hit.handle != own && (!closest || hit.timeOfImpact < closest->timeOfImpact))
            closest = &hit;
    }
    if (!closest)
        return false;
    normal = closest->normal;
    hitObject = closest->handle;
    // The time of impact is a fraction of the motion: a motion of length 10 hit at 0.25 gives 2.5.
    distance = motion.Length() * closest->timeOfImpact;
    return true;
}

void CorvaneMovementComponent::GatherCandidates(const Vector3D& d, const std::uint32_t groups,
                                                Candidates& candidates) const
{
    candidates.count = 0;
    const Physics::Scene* const scene = m_scene ? m_scene->GetNxScene() : nullptr;
    if (!scene)
        return;
    // The region spans the box at its start, after the full move and raised by the step height.
    // Being axis-aligned, it thereby also takes in the raised box at the far end of the move.
    AABB region = BoxAt(m_vPosition, m_vExtents);
    const AABB moved = BoxAt(m_vPosition + d, m_vExtents);
    const AABB raised = BoxAt(m_vPosition + Vector3D(0.0f, 0.0f, m_fStepHeight), m_vExtents);
    for (const AABB* box : {&moved, &raised}) {
        region.ExpandToInclude(box->min);
        region.ExpandToInclude(box->max);
    }
    const Vector3D grow(2.0f * m_fSkinWidth, 2.0f * m_fSkinWidth, 2.0f * m_fSkinWidth);
    region.min = region.min - grow;
    region.max = region.max + grow;

    // Statics and dynamics have separate limits, so a crowd of one kind cannot push out the other.
    // The dynamics are written right behind the statics: with 12 statics they start at index 12.
    std::uint32_t staticCount = 0;
    CandidateCollector statics(candidates.shapes, staticCount, MaxStaticCandidates, groups, m_actor);
    scene->OverlapAABBShapes(ToPhysics(region), Physics::ShapesTypes::Static, statics, groups, false);
    std::uint32_t dynamicCount = 0;
    CandidateCollector dynamics(candidates.shapes + staticCount, dynamicCount, MaxDynamicCandidates, groups, m_actor);
    scene->OverlapAABBShapes(ToPhysics(region), Physics::ShapesTypes::Dynamic, dynamics, groups, false);
    candidates.count = staticCount + dynamicCount;
}

// Compares world bounds, not exact shapes, so a slanted shape whose bounds reach into the raised
// box prevents the step even if its surface does not. It looks only at the space above the present
// position; what lies ahead is left to the sweep.
bool CorvaneMovementComponent::RaisedBoxIsFree(const Candidates& candidates) const
{
    const AABB raised = BoxAt(m_vPosition + Vector3D(0.0f, 0.0f, m_fStepHeight), m_vExtents);
    for (std::uint32_t i = 0; i < candidates.count; ++i) {
        if (Overlaps(raised, candidates.shapes[i]->GetWorldBounds()))
            return false;
    }
    return true;
}

// With no hit, move is all of m and rest is zero. For m of 10 along x, a skin of 0.5 and a surface
// 6 away, the box moves 5.5 and 4.5 is left. A wall facing it takes all of that; a slope with
// normal (-0.6, 0, 0.8) turns it into a rest of (2.88, 0, 2.16).
void CorvaneMovementComponent::SweepAndSlide(const Candidates& candidates, const Vector3D& centre, const Vector3D& m,
                                             MoveHit& hit, Vector3D& move, Vector3D& rest) const
{
    hit = MoveHit();
    rest = Vector3D();
    move = m;
    const float s = m_fSkinWidth;
    const float lengthSquared = m.LengthSquared();
    // A motion too short to normalise is used as it is, which avoids dividing by zero.
    const Vector3D dir = lengthSquared < SmallestSquaredLength ? m : m * (1.0f / std::sqrt(lengthSquared));
    // The sweep reaches one skin width further than the motion, so a surface just past the end
    // still stops the box at skin distance.
    const Vector3D swept = m + dir * s;
    const Physics::Scene* const scene = m_scene ? m_scene->GetNxScene() : nullptr;
    if (!scene)
        return;
    const AABB start = BoxAt(centre, m_vExtents);
    // A shape whose bounds stay clear of the whole swept box cannot be hit: its sweep is skipped.
    AABB reach = start;
    reach.ExpandToInclude(start.min + swept);
    reach.ExpandToInclude(start.max + swept);

    MoveHit best;
    bool found = false;
    for (std::uint32_t i = 0; i < candidates.count; ++i) {
        Physics::Shape& shape = *candidates.shapes[i];
        if (!Overlaps(reach, shape.GetWorldBounds()))
            continue;
        Physics::SweepHit sweep;
        if (!scene->LinearBoxSweepShape(ToPhysics(centre), ToPhysics(m_vExtents), ToPhysics(swept), shape, sweep))
            continue;
        const Vector3D normal = ToEngine(sweep.normal);
        // Only the flat face of a plate counts, not its edges; a box already part-way through a plate (past
        // its edge, or dropped through it) goes on through.
        const Physics::Bounds3 bounds = shape.GetWorldBounds();
        // The half sizes come from the world bounds, so a thin plate that is turned out of the
        // axes may not count as thin.
        const float half[3] = {(bounds.max.x - bounds.min.x) * 0.5f, (bounds.max.y - bounds.min.y) * 0.5f,
                               (bounds.max.z - bounds.min.z) * 0.5f};
        const float component[3] = {normal.x, normal.y, normal.z};
        bool edge = false;
        bool thin = false;
        for (std::uint32_t axis = 0; axis < 3; ++axis) {
            thin = thin || half[axis] < ThinHalfSize;
            // A floor plate 0.5 thick has a half size of 0.25 on z: a hit from above with normal z
            // of 1 counts, one on its side with normal z of 0 is an edge. A shape thin on two axes
            // never blocks, as a unit normal cannot reach 0.95 on both.
            edge = edge || (half[axis] < ThinHalfSize && std::fabs(component[axis]) < FlatFaceNormal);
        }
        if (edge || (thin && Overlaps(start, bounds)))
            continue;
        if (!found || sweep.t < best.t) {
            best.t = sweep.t;
            best.shape = &shape;
            best.point = ToEngine(sweep.point);
            best.normal = normal;
            found = true;
        }
    }
    // Without a hit inside the swept length the outputs keep the values set at the top.
    if (!found || !(best.t < 1.0f))
        return;

    hit = best;
    // Stops one skin width short of the surface. The lower limit of 0 keeps a box that is already
    // closer than that from being pushed back.
    const float e = std::max(swept.Length() * best.t - s, 0.0f);
    move = dir * e;
    const Vector3D n = FlattenedNormal(best.normal);
    const Vector3D q = dir * std::max(m.Length() - e, 0.0f);
    // Removes the part of the remainder that points along the normal. As the flattened normal has
    // no y, depth motion is left whole.
    rest = q - n * q.Dot(n);
}

// Picks the hit whose normal points further up, hitA on a tie, and stores its normal and object as
// the ground. d is the wanted motion and c the one achieved.
bool CorvaneMovementComponent::GroundTest(const Vector3D& d, const Vector3D& c, const MoveHit& hitA,
                                          const MoveHit& hitB)
{
    const Vector3D na = FlattenedNormal(hitA.normal);
    const Vector3D nb = FlattenedNormal(hitB.normal);
    // A body that wanted to go down but did not is held up by something, so it counts as grounded
    // even on a surface steeper than the walkable limit.
    const bool blocked = d.z < -Epsilon && c.z >= -Epsilon;
    const auto handleOf = [](const MoveHit& hit) {
        return hit.shape ? ToObjectHandle(hit.shape->GetActor().GetUserData()) : ObjectHandle();
    };
    if (nb.z <= na.z && (blocked || na.z >= m_fMinGroundNormalZ)) {
        m_vGroundNormal = na;
        m_hGround = handleOf(hitA);
        return true;
    }
    if (nb.z > na.z && (blocked || nb.z >= m_fMinGroundNormalZ)) {
        m_vGroundNormal = nb;
        m_hGround = handleOf(hitB);
        return true;
    }
    m_vGroundNormal = Vector3D();
    m_hGround = ObjectHandle();
    return false;
}

void CorvaneMovementComponent::MoveBy(Vector3D v, const bool depth)
{
    v.x = std::fabs(v.x) < Epsilon ? 0.0f : v.x;
    // Without intended depth motion any y offset is discarded, so the body cannot drift out of its
    // plane.
    v.y = std::fabs(v.y) < Epsilon || !depth ? 0.0f : v.y;
    v.z = std::fabs(v.z) < Epsilon ? 0.0f : v.z;
    MoveTo(m_vPosition + v);
}

// Tells the listeners on both sides, each from its own view: object and names are exchanged and
// the normal is negated for the other. Without an owner nobody is told.
void CorvaneMovementComponent::ReportContact(const MoveHit& hit) const
{
    Object* const own = GetOwner();
    if (!hit.shape || !own)
        return;
    const Physics::Actor& hitActor = hit.shape->GetActor();
    const ObjectHandle otherHandle = ToObjectHandle(hitActor.GetUserData());
    Object* const other = otherHandle.IsValid() ? otherHandle.GetPtr() : nullptr;
    const char* const hitName = hitActor.GetName().c_str();
    const char* const ownName = m_actor ? m_actor->GetName().c_str() : "";
    if (PhysXContactListener* const game = ContactListenerOf(own))
        game->OnContact(other, hitName, ownName, ContactCode, hit.normal, hit.point, Vector3D());
    if (PhysXContactListener* const game = ContactListenerOf(other))
        game->OnContact(own, ownName, hitName, ContactCode, -hit.normal, hit.point, Vector3D());
}

void CorvaneMovementComponent::Move(const Vector3D& d, const std::uint32_t groups, const bool keepGroundState)
{
    const bool g0 = m_bOnGround;
    // A grounded body moving level keeps its ground state untouched, so a caller must include some
    // downward motion for it to notice that the ground has ended.
    const bool updateGround = !(keepGroundState || (g0 && std::fabs(d.z) <= Epsilon));
    // False only for a grounded body without x motion; it is used below to rule out stepping and
    // sliding sideways.
    const bool horizontal = !g0 || std::fabs(d.x) > Epsilon;
    const bool depth = std::fabs(d.y) >= Epsilon;

    Candidates candidates;
    GatherCandidates(d, groups, candidates);
    m_uLastCandidateCount = candidates.count;
    // With nothing nearby the whole motion is applied, and the body is airborne if the ground is
    // being updated.
    if (candidates.count == 0) {
        MoveBy(d, depth);
        if (updateGround)
            SetGroundState(false, Vector3D(), ObjectHandle());
        return;
    }

    const bool stepUp = updateGround && g0 && horizontal && m_fStepHeight > Epsilon && RaisedBoxIsFree(candidates);
    Vector3D u;
    Vector3D first;
    Vector3D second;
    bool swapped = false;
    if (stepUp) {
        // The raise itself is not swept, because RaisedBoxIsFree has already cleared that space.
        // With a step height of 20 and d of (5, 0, -2), the body goes up 20, across 5 and down at
        // most 22: over open space it ends 2 lower, as in a plain move, and on a ledge 15 high it
        // comes to rest on top.
        u = Vector3D(0.0f, 0.0f, m_fStepHeight);
        first = Vector3D(d.x, d.y, 0.0f);
        second = Vector3D(0.0f, 0.0f, d.z - m_fStepHeight);
    } else {
        first = Vector3D(0.0f, 0.0f, d.z);
        second = Vector3D(d.x, d.y, 0.0f);
        // With no vertical motion the horizontal leg goes first, so that its slide remainder can
        // still be used by the second sweep.
        if (IsZero(first) && !IsZero(second)) {
            std::swap(first, second);
            swapped = true;
        }
    }

    Vector3D c = u;
    MoveHit hitA;
    Vector3D move;
    Vector3D rest;
    SweepAndSlide(candidates, m_vPosition + u, first, hitA, move, rest);
    c += move;
    // Keeps a standing body from creeping down a slope when gravity presses it into the surface.
    if (!horizontal)
        rest.x = 0.0f;

    MoveHit hitB;
    // The remainder of this second sweep is dropped, so a move slides along at most one surface.
    if (!(IsZero(second) && IsZero(rest))) {
        Vector3D ignoredRest;
        SweepAndSlide(candidates, m_vPosition + c, second + rest, hitB, move, ignoredRest);
        c += move;
    }

    // Has to run before the slope check below, which compares against the ground normal stored
    // here.
    if (updateGround)
        m_bOnGround = GroundTest(d, c, hitA, hitB);
    // A body walking on the ground into walkable ground that rises ahead (the foot of a slope) stands on that
    // from now on, so that its next step goes along it instead of into it.
    const bool walkedIntoSlope = updateGround && g0 && !stepUp && !swapped && hitB.shape &&
                                 FlattenedNormal(hitB.normal).z >= m_fMinGroundNormalZ &&
                                 FlattenedNormal(hitB.normal).z < m_vGroundNormal.z;
    // GroundTest prefers the more upright normal and would keep the flat floor. With a walkable
    // limit of 0.7, a slope of normal z 0.8 met while standing on a floor of 1 replaces it as the
    // ground.
    if (walkedIntoSlope) {
        m_bOnGround = true;
        m_vGroundNormal = FlattenedNormal(hitB.normal);
        m_hGround = ToObjectHandle(hitB.shape->GetActor().GetUserData());
    }
    // The position and ground state are final before the reports go out, so listeners see the
    // result of the move.
    MoveBy(c, depth);

    // Hits too steep to walk on are reported on every move that meets them.
    for (const MoveHit* hit : {&hitA, &hitB}) {
        if (hit->shape && hit->normal.z < m_fMinGroundNormalZ)
            ReportContact(*hit);
    }
    // Walkable hits are reported only when the ground state changes, such as on landing, so
    // walking along a floor does not raise a contact each move.
    if (updateGround && m_bOnGround != g0) {
        for (const MoveHit* hit : {&hitA, &hitB}) {
            if (hit->shape && hit->normal.z >= m_fMinGroundNormalZ)
                ReportContact(*hit);
        }
    }
}

} // namespace Kestrum
