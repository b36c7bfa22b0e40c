/*
 * Sorts a world's objects into containers for culling and ticking. A drawable object sits in the
 * kd-tree, or in the unpartitioned list when it has no bounds to cull by, and an object with a
 * ticking component also sits in the update list. BeginTickQuery copies the frusta and has
 * RunTickQuery fill the back lists on a job or inline; FinishTickQuery waits for it and brings
 * those lists to the front. RefreshUpdatedBounds then recomputes the bounds of the updated objects
 * and moves their tree entries. Queries walk both drawable containers, and SetKeyLight fits the
 * light's volume to a viewer and supplies the frustum for the next tick query.
 */
#include "world/scene/kdTreeSceneManager.h"

#include "core/jobs/JobManager.h"
#include "core/objects/Component.h"
#include "core/objects/Object.h"
#include "render/draw/Camera.h"
#include "render/draw/Renderer.h"
#include "world/components/DirectionalLightComponent.h"

#include <cmath>

namespace Kestrum {

namespace {

constexpr std::int32_t TickQueryPriority = 1;
constexpr float IntersectionCost = 1.0f;
constexpr float StraddleCost = 1.0f;
constexpr std::int32_t TreeDepth = 26;

// The cast is unchecked, so userData must point at a TickList, as RunTickQuery passes it. The
// priority is read once here and stored beside the component.
void AppendToTickList(void* userData, Component* component)
{
    auto& list = *static_cast<SceneManager::TickList*>(userData);
    list.PushBack(SceneManager::TickEntry{component, component->GetUpdatePriority()});
}

// A null part simply does not match, so the result of GetDrawablePart can be passed straight in.
// Visibility is asked at query time because the tree's masks hold render tags only.
bool PartMatches(const IPoseable* part, const std::uint32_t queryMask)
{
    return part && (part->GetRenderTags().GetBits() & queryMask) != 0 && part->IsVisible();
}

// The tree's callback carries plain words, so the part callback and its two words travel together
// behind one pointer. The struct lives on the stack of QueryObjects, which is long enough because
// the tree calls back before Query returns.
struct TreeQueryContext {
    kdTreeSceneManager::PartCallback callback;
    std::uintptr_t userA;
    std::uintptr_t userB;
};

// An entry's mask is the union of its parts' tags, so each part is tested again here. With a model
// tagged 1 and a light tagged 2, the entry's mask is 3; a query for 2 reaches the object, but only
// the light is passed on.
bool VisitTreeEntry(const kdTree<Object>::Entry& entry, const AABB&, const std::uint32_t queryMask,
                    const std::uintptr_t user1, std::uintptr_t, std::uintptr_t)
{
    const TreeQueryContext& context = *reinterpret_cast<const TreeQueryContext*>(user1);
    const Object& object = *entry.object;
    for (const std::int32_t type : {ComponentTypes::Model, ComponentTypes::Particle, ComponentTypes::Light}) {
        IPoseable* const part = kdTreeSceneManager::GetDrawablePart(object, type);
        if (PartMatches(part, queryMask))
            context.callback(part, context.userA, context.userB);
    }
    return true;
}

struct RenderQueryContext {
    RenderScene::Callback callback;
    void* data;
};

// The dereference relies on both query paths filtering through PartMatches first, which rejects
// null.
void ForwardToRenderCallback(IPoseable* part, const std::uintptr_t userA, std::uintptr_t)
{
    const RenderQueryContext& context = *reinterpret_cast<const RenderQueryContext*>(userA);
    context.callback(*part, context.data);
}

} // namespace

kdTreeSceneManager::TickQueryJob::TickQueryJob(kdTreeSceneManager& manager)
    : Job(true, TickQueryPriority, -1, false)
    , m_manager(manager)
{
}

// Execute works through a reference to the manager, so a running job must end before the job
// object goes.
kdTreeSceneManager::TickQueryJob::~TickQueryJob()
{
    WaitUntilJobIsNotRunning();
}

JobState kdTreeSceneManager::TickQueryJob::Execute()
{
    m_manager.RunTickQuery();
    return JobState::Complete;
}

kdTreeSceneManager::kdTreeSceneManager(const Engine* engine)
    : SceneManager(engine)
    , m_tree(IntersectionCost, StraddleCost, TreeDepth)
    , m_job(*this)
{
    m_backTickList.Reserve(ReservedRecords);
    m_backUpdatedObjects.Reserve(ReservedRecords);
    m_sortScratch.Reserve(ReservedRecords);
    // The renderer's cameras ask the newest scene manager.
    RenderScene::SetCurrent(this);
}

kdTreeSceneManager::~kdTreeSceneManager()
{
    // The job reads the update list and writes the back lists, so it must have stopped before
    // those members are destroyed.
    m_job.WaitUntilJobIsNotRunning();
    // A manager created later may have registered itself since; clearing without this test would
    // disconnect that one.
    if (RenderScene::GetCurrent() == this)
        RenderScene::SetCurrent(nullptr);
}

// Gives null both when the object has no component of the type and when the component is not an
// IPoseable.
IPoseable* kdTreeSceneManager::GetDrawablePart(const Object& object, const std::int32_t type)
{
    Component* const component = object.GetComponentByType(type);
    return component ? dynamic_cast<IPoseable*>(component) : nullptr;
}

// The result is 0 when no drawable part carries a tag. The tree stores the mask with the entry,
// and an entry stored with 0 is passed over by each query, since it shares no bit.
std::uint32_t kdTreeSceneManager::GetQueryMask(const Object& object)
{
    std::uint32_t mask = 0;
    for (const std::int32_t type : {ComponentTypes::Light, ComponentTypes::Model, ComponentTypes::Particle}) {
        if (const IPoseable* const part = GetDrawablePart(object, type))
            mask |= part->GetRenderTags().GetBits();
    }
    return mask;
}

// The sum steers the tree's split heuristic. It is taken when the object is inserted; later
// updates and rebuilds carry the stored weight along, so a changed primitive count counts only
// after the object leaves and enters the tree again.
std::int32_t kdTreeSceneManager::GetWeight(const Object& object)
{
    std::int32_t weight = 0;
    for (const std::int32_t type : {ComponentTypes::Light, ComponentTypes::Model, ComponentTypes::Particle}) {
        if (const IPoseable* const part = GetDrawablePart(object, type))
            weight += static_cast<std::int32_t>(part->GetPrimitiveCount());
    }
    return weight;
}

// True for NaN or infinite areas and, because of the factor, for finite ones close to the float
// limit. A cube with sides of 4e18 has an area of 9.6e37 and passes; with sides of 5e18 the area
// is 1.5e38, which overflows once multiplied by 2.5. A flat box with area 0 is not degenerate.
bool kdTreeSceneManager::IsDegenerate(const AABB& box)
{
    return !std::isfinite(Tree::GetSurfaceArea(box) * 2.5f);
}

// Merges the local boxes of the drawable parts that have one. Without such a part the result is
// false and local stays AABB::Empty. The parts' transforms are updated on the way, although the
// object is const.
bool kdTreeSceneManager::HasLocalBounds(const Object& object, AABB& local)
{
    local = AABB::Empty;
    bool any = false;
    for (const std::int32_t type : {ComponentTypes::Light, ComponentTypes::Model, ComponentTypes::Particle}) {
        IPoseable* const part = GetDrawablePart(object, type);
        if (!part)
            continue;
        part->UpdateTransform();
        AABB partBounds;
        if (part->GetLocalBounds(partBounds)) {
            local = AABB::Merge(local, partBounds);
            any = true;
        }
    }
    return any;
}

// The degenerate test looks at the local box, before the transform. On failure bounds is left
// untouched, so callers must not read it then.
bool kdTreeSceneManager::ComputeWorldBounds(const Object& object, AABB& bounds)
{
    AABB local;
    if (!HasLocalBounds(object, local) || IsDegenerate(local))
        return false;
    bounds = AABB::Transform(Object::GetWorldTransform(&object), local);
    return true;
}

// Searches from the back and removes one occurrence per call, the last one. False when the list
// lacks the object.
bool kdTreeSceneManager::RemoveFromList(ObjectList& list, const Object* object)
{
    for (std::uint32_t i = list.GetSize(); i > 0; --i) {
        if (list[i - 1] == object) {
            list.Erase(list.Begin() + (i - 1));
            return true;
        }
    }
    return false;
}

// Scans the entries of all nodes by pointer, so the answer does not depend on the object's bounds,
// but the cost grows with the whole tree.
bool kdTreeSceneManager::IsInTree(const Object& object) const
{
    for (std::uint32_t i = 0; i < m_tree.GetNodeCount(); ++i) {
        for (const Tree::Entry& entry : m_tree.GetNode(i).entries) {
            if (entry.object == &object)
                return true;
        }
    }
    return false;
}

// The object's flag and bounds must be final before the call: the flag picks the container and the
// bounds pick the tree node.
void kdTreeSceneManager::EnterContainer(Object& object)
{
    if (object.HasFlag(Object::FlagUnpartitioned))
        m_unpartitionedObjects.PushBack(&object);
    else
        m_tree.Insert(object.GetBounds(), &object, GetWeight(object), GetQueryMask(object));
}

// The current flag says where to look, so this must run while it still matches the container the
// object is in. Stale bounds only cost time, because the tree's Remove falls back to searching all
// nodes.
void kdTreeSceneManager::LeaveContainer(Object& object)
{
    if (object.HasFlag(Object::FlagUnpartitioned))
        RemoveFromList(m_unpartitionedObjects, &object);
    else
        m_tree.Remove(object.GetBounds(), &object);
}

void kdTreeSceneManager::AddObject(Object& object)
{
    AABB bounds;
    if (ComputeWorldBounds(object, bounds))
        object.SetBounds(bounds);
    else
        object.SetUnpartitioned(true);
    // This comes after the bounds step because EnterContainer reads the flag and the bounds set
    // there. An object without drawable parts gets bounds too, but enters neither container.
    if ((object.GetComponentTypeMask() & DrawableKinds) != 0)
        EnterContainer(object);
    if (object.HasFlag(Object::FlagHasTickingComponent))
        m_updateList.PushBack(&object);
}

void kdTreeSceneManager::RemoveObject(Object& object, const bool force)
{
    // A forced removal does not trust the flags and tries each container. A miss does no harm, but
    // a tree without the object is searched completely.
    if (force) {
        RemoveFromList(m_updateList, &object);
        RemoveFromList(m_unpartitionedObjects, &object);
        m_tree.Remove(object.GetBounds(), &object);
        return;
    }
    if (object.HasFlag(Object::FlagHasTickingComponent))
        RemoveFromList(m_updateList, &object);
    if ((object.GetComponentTypeMask() & DrawableKinds) != 0)
        LeaveContainer(object);
}

void kdTreeSceneManager::Clear()
{
    // The job walks the update list and appends to the back lists, so they must not be cleared
    // under it.
    m_job.WaitUntilJobIsNotRunning();
    m_keyLightFrustumEnabled = false;
    m_backTickList.Clear();
    m_backUpdatedObjects.Clear();
    m_updateList.Clear();
    m_tree.Clear();
}

void kdTreeSceneManager::ApplyObjectFlagsChange(Object& object, const std::int32_t oldFlags, std::int32_t newFlags)
{
    // Bounds that cannot be culled keep the object out of the tree.
    if (IsDegenerate(object.GetBounds()) || !object.GetBounds().IsValid()) {
        object.SetUnpartitioned(true);
        newFlags |= Object::FlagUnpartitioned;
    }
    constexpr std::int32_t Ticking = Object::FlagHasTickingComponent;
    if ((oldFlags & Ticking) && !(newFlags & Ticking))
        RemoveFromList(m_updateList, &object);
    else if (!(oldFlags & Ticking) && (newFlags & Ticking))
        m_updateList.PushBack(&object);

    constexpr std::int32_t Unpartitioned = Object::FlagUnpartitioned;
    const bool wasUnpartitioned = (oldFlags & Unpartitioned) != 0;
    // Compares with the object's own flag, not newFlags, because the bounds check above may have
    // set it again. If the flag was just cleared on an object with degenerate bounds, it is set
    // once more, equals the old state, and the object stays in its list.
    if (wasUnpartitioned == object.HasFlag(Object::FlagUnpartitioned))
        return;
    // Objects without drawable parts are in neither container, so for them the flag alone changes.
    if ((object.GetComponentTypeMask() & DrawableKinds) == 0)
        return;
    if (object.HasFlag(Object::FlagUnpartitioned)) {
        m_tree.Remove(object.GetBounds(), &object);
        m_unpartitionedObjects.PushBack(&object);
    } else {
        RemoveFromList(m_unpartitionedObjects, &object);
        m_tree.Insert(object.GetBounds(), &object, GetWeight(object), GetQueryMask(object));
    }
}

// Only the step between no drawable kind and at least one moves the object. Going from a light to
// a light and a model leaves it in its container.
void kdTreeSceneManager::ApplyObjectKindsChange(Object& object, const std::uint32_t oldMask, const std::uint32_t newMask)
{
    const bool wasDrawable = (oldMask & DrawableKinds) != 0;
    const bool isDrawable = (newMask & DrawableKinds) != 0;
    if (wasDrawable && !isDrawable) {
        LeaveContainer(object);
    } else if (!wasDrawable && isDrawable) {
        // The new part may be the first to give the object bounds, so they are computed before the
        // object enters the tree. An object already unpartitioned keeps its flag and goes to the
        // list.
        if (!object.HasFlag(Object::FlagUnpartitioned)) {
            AABB bounds;
            if (ComputeWorldBounds(object, bounds))
                object.SetBounds(bounds);
            else
                object.SetUnpartitioned(true);
        }
        EnterContainer(object);
    }
}

void kdTreeSceneManager::ProcessPendingChanges()
{
    SceneManager::ProcessPendingChanges();
    RefreshUpdatedBounds();
}

// Bounds must be refreshed before the list is dropped, or the tree would keep the old boxes. The
// flag avoids a second pass when ProcessPendingChanges has already done it.
void kdTreeSceneManager::ClearUpdatedObjects()
{
    if (!m_updatedObjectsRefreshed)
        RefreshUpdatedBounds();
    m_updatedObjects.Clear();
}

void kdTreeSceneManager::RefreshUpdatedBounds()
{
    m_updatedObjectsRefreshed = true;
    for (Object* const object : m_updatedObjects) {
        // A copy, since SetBounds overwrites the object's own box and the tree needs the old one
        // to find the entry's node quickly.
        const AABB oldBounds = object->GetBounds();
        AABB local;
        if (HasLocalBounds(*object, local)) {
            const AABB newBounds = AABB::Transform(Object::GetWorldTransform(object), local);
            object->SetBounds(newBounds);
            // Unpartitioned objects take the new bounds but stay in their list. A query mask of 0
            // makes the tree keep the entry's previous mask.
            if (!object->HasFlag(Object::FlagUnpartitioned) && (object->GetComponentTypeMask() & DrawableKinds))
                m_tree.Update(oldBounds, newBounds, object, GetQueryMask(*object));
        } else {
            // With no bounds left there is nothing to cull by, so a drawable object moves from the
            // tree to the unpartitioned list. The removal uses the old box because the object's
            // own is already empty.
            object->SetBounds(AABB::Empty);
            if (!object->HasFlag(Object::FlagUnpartitioned)) {
                object->SetUnpartitioned(true);
                if (object->GetComponentTypeMask() & DrawableKinds) {
                    m_tree.Remove(oldBounds, object);
                    m_unpartitionedObjects.PushBack(object);
                }
            }
        }
    }
}

void kdTreeSceneManager::BeginTickQuery()
{
    // What CanBeginTickQuery prepares for the job must not change under a query still running.
    m_job.WaitUntilJobIsNotRunning();
    if (!CanBeginTickQuery())
        return;
    m_cameraFrustum = m_gameCameraFrustum;
    // The pose step sets the key light while the query runs, so the query works on a copy.
    m_queryKeyLightFrustum = m_keyLightFrustum;
    m_queryKeyLightFrustumEnabled = m_keyLightFrustumEnabled;
    if (!JobManager::GetInstance()) {
        // Without workers the query runs here, so the frame still ticks.
        RunTickQuery();
        return;
    }
    m_job.StartJob(true);
}

void kdTreeSceneManager::FinishTickQuery()
{
    m_job.WaitUntilJobIsNotRunning();
    TakeTickList(m_backTickList);
    // The swap hands over the new records and brings the previous front list to the back, where it
    // is emptied for the next query.
    m_updatedObjects.Swap(m_backUpdatedObjects);
    m_backUpdatedObjects.Clear();
    // An empty list has nothing to refresh, so it counts as done.
    m_updatedObjectsRefreshed = m_updatedObjects.IsEmpty();
}

// Runs on a worker or, without a JobManager, on the calling thread. It writes to the objects and
// the back lists, which others may use again only after the job has been waited for.
void kdTreeSceneManager::RunTickQuery()
{
    const Frustum camera = m_cameraFrustum;
    const Frustum keyLight = m_queryKeyLightFrustum;
    const bool keyLightEnabled = m_queryKeyLightFrustumEnabled;
    for (Object* const object : m_updateList) {
        // Such an object adds neither tick entries nor a refresh, and its view flags keep their
        // last values.
        if (object->IsPendingDeletion())
            continue;
        const AABB& bounds = object->GetBounds();
        const bool inCamera = camera.Intersects(bounds) != Frustum::Outside;
        const bool inKeyLight = keyLightEnabled && keyLight.Intersects(bounds) != Frustum::Outside;
        // The view flags are stored before relevance is asked, and relevance before the components
        // are visited, so code called in these steps finds this query's values and not the
        // previous ones.
        object->SetInView(inCamera);
        object->SetInSecondaryView(inKeyLight);
        object->SetRelevant(IsObjectRelevant(*object));
        bool needsRefresh = false;
        object->VisitActiveComponents(&AppendToTickList, &m_backTickList, needsRefresh);
        if (needsRefresh)
            m_backUpdatedObjects.PushBack(object);
    }
    SortTickList(m_backTickList, m_sortScratch);
}

// Rebuilding reuses the stored boxes, weights and masks and changes only how entries are spread
// over nodes. Inserts never create nodes: after Clear, 1000 inserted objects all sit in the single
// root, and each query tests every one whose mask matches until the tree is rebuilt.
void kdTreeSceneManager::RebuildTree()
{
    Update(false);
    m_job.WaitUntilJobIsNotRunning();
    Tree::BuildStats stats;
    m_tree.Rebuild(stats);
    OnTreeRebuilt();
    Update(false);
}

kdTreeSceneManager::QueryStats kdTreeSceneManager::QueryObjects(const Frustum& frustum, const PartCallback callback,
                                                                const RenderTagMask queryMask, const std::uintptr_t userA,
                                                                const std::uintptr_t userB,
                                                                const bool skipUnpartitioned) const
{
    QueryStats stats;
    const std::uint32_t mask = queryMask.GetBits();
    if (!skipUnpartitioned) {
        for (const Object* const object : m_unpartitionedObjects) {
            // Counted before the mask test, whereas the tree counts an entry only after its mask
            // matched. There is no frustum test here: a matching mask is enough to be accepted.
            ++stats.entriesTested;
            if ((GetQueryMask(*object) & mask) == 0)
                continue;
            ++stats.entriesAccepted;
            for (const std::int32_t type :
                 {ComponentTypes::Light, ComponentTypes::Model, ComponentTypes::Particle}) {
                IPoseable* const part = GetDrawablePart(*object, type);
                if (PartMatches(part, mask))
                    callback(part, userA, userB);
            }
        }
    }
    const TreeQueryContext context{callback, userA, userB};
    QueryStats treeStats;
    m_tree.Query(treeStats, frustum, &VisitTreeEntry, mask, reinterpret_cast<std::uintptr_t>(&context), 0, 0);
    // The tree reports one query per call and the loop above reports none, so the sum counts each
    // call once.
    stats += treeStats;
    return stats;
}

void kdTreeSceneManager::QueryObjects(const Camera& camera, const RenderTagMask tags, const RenderScene::Callback callback,
                                      void* const data, RenderStats& stats)
{
    const RenderQueryContext context{callback, data};
    const QueryStats found = QueryObjects(camera.GetFrustum(), &ForwardToRenderCallback, tags,
                                          reinterpret_cast<std::uintptr_t>(&context), 0, false);
    AddQueryStats(found, stats);
}

// The counter order is fixed: queries, entries tested, nodes visited, entries accepted. Values are
// added, so several queries can share one RenderStats.
void kdTreeSceneManager::AddQueryStats(const QueryStats& found, RenderStats& stats)
{
    stats.counters[0] += static_cast<std::int32_t>(found.queries);
    stats.counters[1] += static_cast<std::int32_t>(found.entriesTested);
    stats.counters[2] += static_cast<std::int32_t>(found.nodesVisited);
    stats.counters[3] += static_cast<std::int32_t>(found.entriesAccepted);
}

// Encloses the viewer's shortened frustum in a sphere and fits an orthographic light volume around
// it. On each early return the matrices and the key light frustum keep their previous values.
void kdTreeSceneManager::SetKeyLight(const IPoseable* const viewer, const DirectionalLightComponent& light,
                                     Matrix4D& view, Matrix4D& projection)
{
    if (!viewer)
        return;
    const Vector3D direction = light.GetWorldDirection();
    const Frustum viewerFrustum =
        Frustum::CreateFromViewProjection(viewer->GetProjectionMatrix(), viewer->GetViewMatrix());
    Vector<Vector3D, MemoryBudgets::Game> corners;
    viewerFrustum.GetCorners(corners);
    if (corners.GetSize() != Frustum::CornerCount)
        return;
    // Only the part of the view within the range casts and receives the key light's shadows.
    for (std::uint32_t index = 0; index < 4; ++index) {
        const Vector3D edge = corners[index + 4] - corners[index];
        const float length = edge.Length();
        // Corner index + 4 lies at the far end of the edge that starts at corner index. With a
        // range of 100, an edge of 500 is scaled by 0.2. The second test prevents a division by
        // zero if the range is negative.
        if (length > m_keyLightRange && length > 0.0f)
            corners[index + 4] = corners[index] + edge * (m_keyLightRange / length);
    }
    Vector3D centre = Vector3D::Zero;
    for (const Vector3D& corner : corners)
        centre = centre + corner;
    // The mean of the corners is the centre and the farthest corner gives the radius. The radius
    // follows from the frustum's shape, so turning the viewer does not resize the light volume.
    centre = centre * (1.0f / static_cast<float>(Frustum::CornerCount));
    float radius = 0.0f;
    for (const Vector3D& corner : corners)
        radius = std::fmax(radius, (corner - centre).Length());
    // One NaN corner makes the centre NaN and with it all distances; fmax ignores those, the
    // radius stays 0, and this test rejects it.
    if (!(radius > 0.0f) || !std::isfinite(radius))
        return;

    // The eye stands two radii before the centre, so the sphere covers depths from one to three
    // radii and the far plane touches its back. With a radius of 50 the eye is 100 away, the
    // sphere spans 50 to 150, and the first 50 leave room for casters between the light and the
    // view.
    const Vector3D eye = centre - direction * (2.0f * radius);
    const Matrix4D lightWorld =
        Matrix4D::CreateTranslation(eye) * Matrix4D::CreateFromDirections(direction, Vector3D(0.0f, 0.0f, -1.0f));
    // The cheap inverse is valid because lightWorld holds only a rotation and a translation.
    view = lightWorld.OrthonormalInverse();
    projection = Matrix4D::CreateOrthographicOffCenter(-radius, radius, -radius, radius, 0.0f, 3.0f * radius);

    if (Renderer* const renderer = Renderer::GetCurrent()) {
        static const HString colourName("KeyLightColor");
        static const HString directionName("KeyLightWorldDirection");
        static const HString inverseViewName("KeyLightInverseViewTransform");
        static const HString projectionName("KeyLightProjectionTransform");
        static const HString extentsName("KeyLightVolumeExtents");
        static const HString centreName("KeyLightVolumeWorldSpaceCenter");
        renderer->SetGlobalMaterialParameter(colourName, light.GetShaderColor());
        renderer->SetGlobalMaterialParameter(directionName, direction);
        renderer->SetGlobalMaterialParameter(inverseViewName, lightWorld);
        renderer->SetGlobalMaterialParameter(projectionName, projection);
        // These are half sizes. The depth runs from 0 to three radii, so half of it is 1.5 radii,
        // and the volume's centre lies that far from the eye: 75 for a radius of 50, which is 25
        // before the sphere's centre.
        renderer->SetGlobalMaterialParameter(extentsName, Vector3D(radius, radius, 1.5f * radius));
        renderer->SetGlobalMaterialParameter(centreName, eye + direction * (1.5f * radius));
    }
    // Set even without a renderer, so the tick query can still test objects against the light's
    // volume.
    SetKeyLightFrustum(Frustum::CreateFromViewProjection(projection, view));
    SetKeyLightFrustumEnabled(true);
}

} // namespace Kestrum
