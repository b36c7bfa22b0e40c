/*
 * Answers raycasts, box sweeps and overlap tests by converting engine values for the physics scene
 * and turning its reports back into object handles. Multi-hit queries put a small report object on
 * the stack and let it write into the caller's lists or delegate while the query runs. Shapes map
 * to objects through the user data of their actor, so a shape whose actor names no object yields
 * an invalid handle. Without a physics scene the queries return at once with an empty answer.
 */
#include "world/physics/PhysXScene.h"

#include "platform/physics/Actor.h"
#include "platform/physics/Scene.h"
#include "platform/physics/Shape.h"
#include "render/debug/DebugRenderer.h"
#include "world/physics/PhysXConversions.h"
#include "world/physics/PhysXManager.h"

namespace Kestrum {

namespace {

constexpr float QueryEpsilon = 0.001f;
// The next float above 1. A touch at the very end of the motion can come back a rounding step past
// 1 and still counts, while a larger value is taken as no hit within the motion.
constexpr float LatestTimeOfImpact = 1.0000001f;
// Debug lines of raycasts: green to the hit, red along a miss.
constexpr float RaycastLineLifetime = 0.01f;
constexpr Vector4D RaycastHitColour(0.0f, 1.0f, 0.0f, 0.5f);
constexpr Vector4D RaycastMissColour(1.0f, 0.0f, 0.0f, 0.5f);

using HandleList = Vector<ObjectHandle, MemoryBudgets::Physics>;
using NameRecordList = Vector<PhysXNameRecord, MemoryBudgets::Physics>;

// A ray that cannot hit anything is not cast.
bool PrepareRay(const Vector3D& direction, const float maxDistance, Vector3D& unitDirection)
{
    // Tested before normalizing, since a direction close to zero has no usable unit vector. A
    // refused ray leaves unitDirection untouched: a distance of 0.0005 is refused, 0.5 passes.
    if (Abs(maxDistance) < QueryEpsilon || direction.IsZero(QueryEpsilon))
        return false;
    unitDirection = direction;
    // With a unit direction, maxDistance is a length in world units whatever the caller's vector:
    // (0, 0, 10) with a distance of 5 reaches 5 units, not 50.
    unitDirection.Normalize(NormalizeEpsilon);
    return true;
}

ObjectHandle HandleOf(const Physics::Shape& shape) { return ToObjectHandle(shape.GetActor().GetUserData()); }

// Collects the hits of RaycastAll into the outputs that were given.
class TempRaycastReport : public Physics::RaycastReport {
public:
    TempRaycastReport(Vector<String, MemoryBudgets::Physics>* names, HandleList* handles,
                      Vector<Vector3D, MemoryBudgets::Physics>* positions, Vector<Vector3D, MemoryBudgets::Physics>* normals)
        : m_names(names)
        , m_handles(handles)
        , m_positions(positions)
        , m_normals(normals)
    {
        if (m_names)
            m_names->Clear();
        if (m_handles)
            m_handles->Clear();
        if (m_positions)
            m_positions->Clear();
        if (m_normals)
            m_normals->Clear();
    }

    bool OnHit(const Physics::RaycastHit& hit) override
    {
        const ObjectHandle handle = HandleOf(*hit.shape);
        // Skipped before the first push, so that the given lists stay parallel: entry 2 of the
        // handles and entry 2 of the positions belong to the same hit. Returning true lets the
        // query go on.
        if (!handle.IsValid())
            return true;
        if (m_handles)
            m_handles->PushBack(handle);
        if (m_names)
            m_names->PushBack(String(hit.shape->GetActor().GetName().c_str()));
        if (m_positions)
            m_positions->PushBack(ToEngine(hit.worldImpact));
        if (m_normals)
            m_normals->PushBack(ToEngine(hit.worldNormal));
        return true;
    }

private:
    Vector<String, MemoryBudgets::Physics>* m_names;
    HandleList* m_handles;
    Vector<Vector3D, MemoryBudgets::Physics>* m_positions;
    Vector<Vector3D, MemoryBudgets::Physics>* m_normals;
};

// Passes hits on to the caller's delegate one at a time and hands its answer to the physics scene,
// so the delegate can end the query early.
class CallbackRaycastAllHandler : public Physics::RaycastReport {
public:
    explicit CallbackRaycastAllHandler(const RaycastAllCallback& callback)
        : m_callback(callback)
    {
    }

    bool OnHit(const Physics::RaycastHit& hit) override
    {
        const ObjectHandle handle = HandleOf(*hit.shape);
        // The delegate is not asked about a shape without an object, and an unbound delegate lets
        // the query run through.
        if (!handle.IsValid() || !m_callback.IsBound())
            return true;
        return m_callback(handle, hit.shape->GetActor().GetName().c_str(), ToEngine(hit.worldImpact), hit.distance);
    }

private:
    const RaycastAllCallback& m_callback;
};

// Each object once in the handles, a name record per shape; asks for every shape the scene has.
class UserEntityReportCallback : public Physics::ShapeReport {
public:
    UserEntityReportCallback(HandleList* handles, NameRecordList* names)
        : m_handles(handles)
        , m_names(names)
    {
    }

    // Shapes arrive in batches, so the lists grow across calls. An object with three shapes gives
    // three name records but one handle; a shape without an object gives a name record alone.
    bool OnEvent(const std::uint32_t count, Physics::Shape* const* shapes) override
    {
        for (std::uint32_t i = 0; i < count; ++i) {
            const ObjectHandle handle = HandleOf(*shapes[i]);
            if (m_names)
                m_names->PushBack(PhysXNameRecord{String(shapes[i]->GetActor().GetName().c_str()), ObjectHandle()});
            // The search also covers what the caller's list held before the query, so overlapping
            // twice into one list still gives one entry per object.
            if (m_handles && handle.IsValid() && !m_handles->Contains(handle))
                m_handles->PushBack(handle);
        }
        return true;
    }

private:
    HandleList* m_handles;
    NameRecordList* m_names;
};

// One result per object: its earliest hit.
class SweepCallback : public Physics::SweepReport {
public:
    SweepCallback(PhysXSweepHitList* results, const bool firstHitOnly)
        : m_results(results)
        , m_firstHitOnly(firstHitOnly)
    {
    }

    bool OnEvent(const std::uint32_t count, const Physics::SweepHit* hits) override
    {
        if (!m_results)
            return false;
        for (std::uint32_t i = 0; i < count; ++i) {
            const Physics::SweepHit& hit = hits[i];
            if (!hit.hitShape || hit.t > LatestTimeOfImpact)
                continue;
            const ObjectHandle handle = HandleOf(*hit.hitShape);
            if (!handle.IsValid())
                continue;
            const PhysXSweepHit result{hit.t, handle, ToEngine(hit.point), ToEngine(hit.normal)};
            PhysXSweepHit* existing = nullptr;
            // Linear search by handle, also over entries the caller already had. For hits of one
            // object at 0.8, 0.3 and 0.5, the first is appended, the second overwrites it in place
            // and the third is dropped, so results are not sorted by time of impact.
            for (PhysXSweepHit& held : *m_results) {
                if (held.handle == handle) {
                    existing = &held;
                    break;
                }
            }
            if (!existing)
                m_results->PushBack(result);
            else if (result.timeOfImpact < existing->timeOfImpact)
                *existing = result;
        }
        return !m_firstHitOnly;
    }

private:
    PhysXSweepHitList* m_results;
    bool m_firstHitOnly;
};

} // namespace

ObjectHandle PhysXScene::Raycast(const Vector3D& start, const Vector3D& direction, const float maxDistance, String& name,
                                 Vector3D* hitPosition, Vector3D* hitNormal, const std::uint32_t groups) const
{
    Vector3D unit;
    // An early return leaves name, hitPosition and hitNormal as they were; a miss further down
    // does the same.
    if (!m_scene || !PrepareRay(direction, maxDistance, unit))
        return ObjectHandle();
    Physics::RaycastHit hit;
    const Physics::Shape* const shape =
        m_scene->RaycastClosestShape(ToPhysics(start), ToPhysics(unit), Physics::ShapesTypes::All, hit, groups, maxDistance);
    if (m_debugDraw) {
        if (DebugRenderer* const debug = m_manager.GetDebugRenderer()) {
            if (shape)
                debug->AddLine(RaycastHitColour, start, ToEngine(hit.worldImpact), RaycastLineLifetime);
            else
                debug->AddLine(RaycastMissColour, start, start + unit * maxDistance, RaycastLineLifetime);
        }
    }
    if (!shape)
        return ObjectHandle();
    if (hitPosition)
        *hitPosition = ToEngine(hit.worldImpact);
    if (hitNormal)
        *hitNormal = ToEngine(hit.worldNormal);
    name = shape->GetActor().GetName().c_str();
    return HandleOf(*shape);
}

bool PhysXScene::RaycastAllWithCallback(const Vector3D& start, const Vector3D& direction, const float maxDistance,
                                        const RaycastAllCallback& callback, const std::uint32_t groups) const
{
    Vector3D unit;
    if (!m_scene || !PrepareRay(direction, maxDistance, unit))
        return false;
    CallbackRaycastAllHandler handler(callback);
    // The count comes from the physics scene, not from the handler, so the result can be true
    // although the delegate was not called, as for a shape without an object.
    return m_scene->RaycastAllShapes(ToPhysics(start), ToPhysics(unit), handler, Physics::ShapesTypes::All, groups,
                                     maxDistance) > 0;
}

bool PhysXScene::RaycastAll(const Vector3D& start, const Vector3D& direction, const float maxDistance,
                            Vector<String, MemoryBudgets::Physics>* names, HandleList* handles,
                            Vector<Vector3D, MemoryBudgets::Physics>* positions,
                            Vector<Vector3D, MemoryBudgets::Physics>* normals, const std::uint32_t groups) const
{
    Vector3D unit;
    if (!m_scene || !PrepareRay(direction, maxDistance, unit))
        return false;
    TempRaycastReport report(names, handles, positions, normals);
    return m_scene->RaycastAllShapes(ToPhysics(start), ToPhysics(unit), report, Physics::ShapesTypes::All, groups,
                                     maxDistance) > 0;
}

void PhysXScene::SweepBox(const AABB& box, const Vector3D& motion, const std::uint32_t groups, PhysXSweepHitList* results,
                          const bool firstHitOnly) const
{
    if (!m_scene || !results)
        return;
    SweepCallback callback(results, firstHitOnly);
    std::uint32_t flags = Physics::SweepFlags::Statics | Physics::SweepFlags::Dynamics;
    // With AllHits the sweep reports shapes beyond the first touch as well; SweepCallback then
    // reduces them to one entry per object.
    if (!firstHitOnly)
        flags |= Physics::SweepFlags::AllHits;
    // The motion vector carries both direction and distance: with a motion of (10, 0, 0), a time
    // of impact of 0.3 means the box touched after 3 units.
    m_scene->LinearOBBSweep(ToPhysics(box.GetCenter()), ToPhysics(box.GetHalfExtents()), Physics::Quat{},
                            ToPhysics(motion), flags, callback, groups);
}

void PhysXScene::OverlapBox(const AABB& box, const std::uint32_t groups, const bool accurate, HandleList* handles,
                            NameRecordList* names) const
{
    if (!m_scene)
        return;
    UserEntityReportCallback callback(handles, names);
    m_scene->OverlapAABBShapes(ToPhysics(box), Physics::ShapesTypes::All, callback, groups, accurate);
}

void PhysXScene::OverlapSphere(const Vector3D& centre, const float radius, const std::uint32_t groups,
                               const bool accurate, HandleList* handles, NameRecordList* names) const
{
    if (!m_scene)
        return;
    UserEntityReportCallback callback(handles, names);
    m_scene->OverlapSphereShapes(ToPhysics(centre), radius, Physics::ShapesTypes::All, callback, groups, accurate);
}

void PhysXScene::OverlapCapsule(const Vector3D& position, const float radius, const float height,
                                const std::uint32_t groups, const bool accurate, HandleList* handles,
                                NameRecordList* names) const
{
    if (!m_scene)
        return;
    UserEntityReportCallback callback(handles, names);
    // The end points lie half the height either way from the position: height 2 at z 5 gives z 4
    // and z 6.
    const Vector3D halfHeight(0.0f, 0.0f, height * 0.5f);
    m_scene->OverlapCapsuleShapes(ToPhysics(position - halfHeight), ToPhysics(position + halfHeight), radius,
                                  Physics::ShapesTypes::All, callback, groups, accurate);
}

bool PhysXScene::CheckOverlapBox(const AABB& box, const std::uint32_t groups, const bool staticShapes,
                                 const bool dynamicShapes) const
{
    // Builds the shape mask from the two switches. With both off it is 0, and the function answers
    // false without asking the scene.
    const std::uint32_t shapesType =
        (staticShapes ? Physics::ShapesTypes::Static : 0u) | (dynamicShapes ? Physics::ShapesTypes::Dynamic : 0u);
    if (!m_scene || shapesType == 0)
        return false;
    return m_scene->CheckOverlapAABB(ToPhysics(box), shapesType, groups);
}

} // namespace Kestrum
