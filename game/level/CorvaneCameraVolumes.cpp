/*
 * Keeps the camera's curve and box volumes and picks the one it should move to as the players'
 * focus moves. Volumes are added to the lists first; RebuildVolumeTree then orders the curves and
 * enters both kinds in one tree, and CheckAutoTransition asks that tree for nearby volumes, scores
 * them and hands the winner's name to TransitionTo. The current volume is a raw pointer into its
 * list and the tree's ids carry list indices, so growing, reordering or clearing a list must
 * repair the pointer, and the tree finds a new volume only after a rebuild.
 */
#include "core/math/MathFunctions.h"
#include "core/math/NurbsCurve.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/NamedIniRegistry.h"
#include "game/level/CorvaneCamera.h"
#include "game/level/SpawnManager.h"
#include "game/services/GameServices.h"

#include <cfloat>

namespace Kestrum {

namespace {

// How far a point may lie outside a box and still count as inside it.
constexpr float CameraVolumeInsideTolerance = 1.1920929e-7f;

// An unlocked camera gets the curve's point at the given point's x; y and z play no part, so this
// need not be the nearest point in space. A locked one stays at length 0, the start of the curve,
// wherever the point is.
Vector3D ClosestPointOnCameraCurve(const Vector3D& point, const NurbsCurve& curve, const bool locked)
{
    if (locked)
        return curve.GetSampledPosition(curve.GetParameterAtLength(0.0f));
    return curve.GetSampledPosition(curve.GetParameterAtX(point.x));
}

// Clamping each axis by itself gives the nearest point of the box, and a point already inside
// comes back unchanged, at distance 0. A locked box answers with its center for every point.
Vector3D ClosestPointInCameraBox(const Vector3D& point, const AABB& box, const bool locked)
{
    if (locked)
        return box.GetCenter();
    return Vector3D(Clamp(point.x, box.min.x, box.max.x), Clamp(point.y, box.min.y, box.max.y),
                    Clamp(point.z, box.min.z, box.max.z));
}

// Leaves out y, the default view direction, so depth does not count in the choice of a volume. The
// result stays squared, and what it is compared with must be squared too.
float CameraDistanceSquaredXZ(const Vector3D& a, const Vector3D& b)
{
    const float x = a.x - b.x;
    const float z = a.z - b.z;
    return x * x + z * z;
}

bool CameraBoxHolds(const AABB& box, const Vector3D& point)
{
    const float t = CameraVolumeInsideTolerance;
    return point.x >= box.min.x - t && point.x <= box.max.x + t && point.y >= box.min.y - t &&
           point.y <= box.max.y + t && point.z >= box.min.z - t && point.z <= box.max.z + t;
}

// The squared distance from a point to the nearer end of a curve; FLT_MAX for a curve without samples.
float DistanceSquaredToNearerCurveEnd(const NurbsCurve& curve, const Vector3D& point)
{
    const std::uint32_t count = curve.GetSampleCount();
    if (count == 0)
        return FLT_MAX;
    const float first = (curve.GetSample(0) - point).LengthSquared();
    const float last = (curve.GetSample(count - 1) - point).LengthSquared();
    return first < last ? first : last;
}

// The tree reports the volumes that meet the query box; they are evaluated in the order reported.
void CollectReportedCameraVolume(const CameraVolumeTree::Item& item, std::uint32_t, void* const reported, void*, void*)
{
    // The untyped pointer must be the very vector type CheckAutoTransition passes to Query, since
    // the cast cannot check it.
    static_cast<Vector<std::uint32_t, MemoryBudgets::Game>*>(reported)->PushBack(item.id);
}

// The "Camera" section of the key's registered settings over the defaults; false, with settings untouched, when
// the registry has no text for the key.
bool ReadCameraVolumeSettings(const NamedIniKey& key, const CameraSettings& defaults, CameraSettings& settings)
{
    const NamedIniRegistry* const registry = NamedIniRegistry::GetInstance();
    // A missing registry or a key without a name counts as having no text.
    const IniFile* const file = registry && !key.name.IsEmpty() ? registry->Find(key) : nullptr;
    if (!file)
        return false;
    settings.Load(*file, defaults);
    return true;
}

} // namespace

void CorvaneCamera::AddSplineVolume(const NurbsCurve* const curve)
{
    // Refusing null here is what lets the ordering and the search dereference each entry's curve
    // unchecked. The curve is kept by pointer, so it must outlive its entry.
    if (!curve)
        return;
    SplineVolume volume{curve, CameraSettings()};
    // Reads over the defaults as they stand at this call.
    ReadCameraVolumeSettings(curve->GetSettingsKey(), m_defaultSettings, volume.settings);
    // The current volume is kept by address: it moves with the list.
    const std::uint32_t current = m_currentSpline ? static_cast<std::uint32_t>(m_currentSpline - m_splineVolumes.GetData()) : 0;
    m_splineVolumes.PushBack(volume);
    if (m_currentSpline)
        m_currentSpline = &m_splineVolumes[current];
}

void CorvaneCamera::ClearSplineVolumes()
{
    // The tree holds boxes as well as curves, so after this the search finds no box either until
    // RebuildVolumeTree runs again.
    m_volumeTree.Clear();
    m_splineVolumes.Clear();
    m_currentSpline = nullptr;
}

void CorvaneCamera::AddBoxVolume(const String& name, const AABB& box, const CameraSettings& settings)
{
    // The push may move the boxes in memory, so the current one is remembered by index and its
    // address taken again afterwards.
    const std::uint32_t current = m_currentBox ? static_cast<std::uint32_t>(m_currentBox - m_boxVolumes.GetData()) : 0;
    // The three box lists run in parallel: one index names the box, its name and its settings, so
    // they must grow and clear together.
    m_boxVolumes.PushBack(box);
    m_boxVolumeNames.PushBack(name);
    m_boxVolumeSettings.PushBack(settings);
    if (m_currentBox)
        m_currentBox = &m_boxVolumes[current];
}

void CorvaneCamera::ClearBoxVolumes()
{
    m_volumeTree.Clear();
    m_boxVolumes.Clear();
    m_boxVolumeNames.Clear();
    m_boxVolumeSettings.Clear();
    m_currentBox = nullptr;
}

bool CorvaneCamera::HasBoxVolume(const String& name) const
{
    for (const String& boxName : m_boxVolumeNames) {
        if (boxName.CompareASCIICaseInsensitive(name) == 0)
            return true;
    }
    return false;
}

void CorvaneCamera::RebuildVolumeTree()
{
    const LevelService* const level = GameServices::Level();
    const SpawnManager* const spawns = level ? level->GetSpawnManager() : nullptr;
    const Object* spawn = spawns ? spawns->GetPlayerSpawnObject(0) : nullptr;
    if (!spawn && spawns)
        spawn = spawns->GetListedPlayerSpawnObject(0);
    if (!spawn)
        return;

    // Every peer orders the curves the same way from the same spawn point: the remote calls name volumes by index.
    const NurbsCurve* const currentCurve = m_currentSpline ? m_currentSpline->curve : nullptr;
    Vector<SplineVolume, MemoryBudgets::Game> rest = std::move(m_splineVolumes);
    m_splineVolumes.Clear();
    m_splineVolumes.Reserve(rest.GetSize());
    Vector3D from = spawn->GetPosition();
    // Greedy chain: each pass takes the curve with an end nearest to the last position, then
    // measures on from that curve's first sample. From a spawn at x = 0, with curves spanning 50
    // to 90 and 10 to 40 on x, the second goes first (100 against 2500) and the other is then
    // measured from 10.
    while (!rest.IsEmpty()) {
        std::uint32_t chosen = 0;
        float nearest = FLT_MAX;
        for (std::uint32_t index = 0; index < rest.GetSize(); ++index) {
            // A curve without samples gives FLT_MAX, which never beats the starting value, so such
            // curves come last in their list order and leave the position unchanged.
            const float distance = DistanceSquaredToNearerCurveEnd(*rest[index].curve, from);
            if (distance < nearest) {
                nearest = distance;
                chosen = index;
            }
        }
        m_splineVolumes.PushBack(rest[chosen]);
        const NurbsCurve& curve = *rest[chosen].curve;
        if (curve.GetSampleCount() > 0)
            from = curve.GetSample(0);
        rest.Erase(rest.Begin() + chosen);
    }
    m_currentSpline = nullptr;
    for (const SplineVolume& volume : m_splineVolumes) {
        if (currentCurve && volume.curve == currentCurve)
            m_currentSpline = &volume;
    }

    // Built only after the ordering, because each id holds the index a curve has in the final
    // list.
    Vector<CameraVolumeTree::Item, MemoryBudgets::Game> items;
    items.Reserve(m_splineVolumes.GetSize() + m_boxVolumes.GetSize());
    for (std::uint32_t index = 0; index < m_splineVolumes.GetSize(); ++index) {
        CameraVolumeTree::Item item;
        item.id = MakeVolumeId(SplineKind, index);
        item.box = m_splineVolumes[index].curve->GetBounds();
        items.PushBack(item);
    }
    for (std::uint32_t index = 0; index < m_boxVolumes.GetSize(); ++index) {
        CameraVolumeTree::Item item;
        item.id = MakeVolumeId(BoxKind, index);
        item.box = m_boxVolumes[index];
        items.PushBack(item);
    }
    m_volumeTree.Build(items);
}

void CorvaneCamera::SelectVolumeAt(const Vector3D& point)
{
    const float size = m_currentSettings.autoTransitionQuerySearchSize;
    // The query reaches five times as far along y as along x and z: a size of 4 gives 4, 20 and 4
    // to each side of the point.
    const AABB box = AABB::CreateFromCenterAndHalfExtents(point, Vector3D(size, 5.0f * size, size));
    CheckAutoTransition(box, point, FLT_MAX);
}

void CorvaneCamera::CheckAutoTransition(const AABB& queryBox, const Vector3D& focus, const float distanceSquared)
{
    // A disabled current volume overrides its own doNotAutoTransition, so the camera can still
    // leave it.
    const bool currentDisabled = m_currentSettings.disabled;
    if (!currentDisabled && m_currentSettings.doNotAutoTransition)
        return;
    m_bestCandidateDistance = FLT_MAX;
    m_bestCandidateId = 0;
    m_bestCandidatePrioritized = false;
    bool recorded = false;

    Vector<std::uint32_t, MemoryBudgets::Game> reported;
    m_volumeTree.Query(nullptr, queryBox, &CollectReportedCameraVolume, 0xFFFFFFFFu, &reported, nullptr, nullptr);

    for (const std::uint32_t id : reported) {
        // Undoes MakeVolumeId: curve 3 has the id 3 * 65536 + 1 = 196609, which splits into kind 1
        // and index 3.
        const std::uint32_t kind = id & 0xFFFFu;
        const std::uint32_t index = id >> 16;
        float distance = FLT_MAX;
        bool prioritized = false;
        bool valid = false;
        if (kind == SplineKind && index < m_splineVolumes.GetSize()) {
            const SplineVolume& volume = m_splineVolumes[index];
            const CameraSettings& settings = volume.settings;
            const bool disabled = settings.disabled;
            prioritized = settings.prioritize && !disabled;
            valid = true;
            if (&volume != m_currentSpline && !settings.doNotAutoTransition && !disabled) {
                // From inside a box, a curve is scored only if the box holds the curve's point for
                // the box's center, so that the two volumes meet.
                const bool ok = !m_currentBox || CameraBoxHolds(*m_currentBox, ClosestPointOnCameraCurve(m_currentBox->GetCenter(),
                                                                                                         *volume.curve, settings.locked));
                if (ok) {
                    distance = CameraDistanceSquaredXZ(focus, ClosestPointOnCameraCurve(focus, *volume.curve, settings.locked));
                    // The limit is squared to match the distance: with a minimum distance of 10, a
                    // squared distance of 144 exceeds 100 and is not valid.
                    valid = distance <= settings.priorityMinimumDistance * settings.priorityMinimumDistance;
                }
            }
        } else if (kind == BoxKind && index < m_boxVolumes.GetSize()) {
            const AABB& box = m_boxVolumes[index];
            const CameraSettings& settings = m_boxVolumeSettings[index];
            const bool disabled = settings.disabled;
            if (&box != m_currentBox && !settings.doNotAutoTransition && !disabled) {
                bool ok = true;
                if (m_currentSpline) {
                    // Only near either end of the current curve may a box take over from it.
                    const NurbsCurve& curve = *m_currentSpline->curve;
                    // With a curve running from length 0 to 100 and a tolerance of 5, the camera
                    // may leave for a box at 3 or 97 but not at 50. The tolerance is the current
                    // volume's, not the box's.
                    const float tolerance = m_currentSettings.autoTransitionSplineEndpointTolerance;
                    const std::int32_t order = curve.GetOrder();
                    const std::int32_t knots = curve.GetKnotCount();
                    // The curve's usable range begins at knot order - 1, not at knot 0; the checks
                    // on the counts keep both knot reads inside the list.
                    const float startLength = knots >= order && order >= 1 ? curve.GetLengthAtParameter(curve.GetKnot(order - 1)) : 0.0f;
                    const float endLength = knots > 0 ? curve.GetLengthAtParameter(curve.GetKnot(knots - 1)) : 0.0f;
                    ok = (m_splineDistance < startLength + tolerance || m_splineDistance > endLength - tolerance) &&
                         CameraBoxHolds(box, ClosestPointOnCameraCurve(box.GetCenter(), curve, settings.locked));
                }
                if (ok) {
                    prioritized = settings.prioritize && !disabled;
                    distance = CameraDistanceSquaredXZ(focus, ClosestPointInCameraBox(focus, box, settings.locked));
                    valid = distance <= settings.priorityMinimumDistance * settings.priorityMinimumDistance;
                }
            }
        } else {
            continue;
        }
        // A prioritized volume beats an unprioritized one at any distance; between equals the
        // nearer wins, and on a tie the one reported first stays.
        const bool better = (!m_bestCandidatePrioritized && prioritized) ||
                            (m_bestCandidatePrioritized == prioritized && distance < m_bestCandidateDistance);
        // The distance limit binds prioritized volumes only. One beyond it is dropped altogether
        // and does not compete as an ordinary volume.
        if (better && (!prioritized || valid)) {
            m_bestCandidateDistance = distance;
            m_bestCandidateId = id;
            m_bestCandidatePrioritized = prioritized;
            recorded = true;
        }
    }

    if (!recorded)
        return;
    const float hysteresis = m_currentSettings.autoTransitionHysteresis;
    // Priority, or a disabled current volume, skips the distance test. Otherwise the hysteresis is
    // squared to scale squared distances: at 0.5, with 100 passed in for the current target, a
    // candidate must come below 25, which is 5 units against 10.
    const bool passes = m_bestCandidatePrioritized || (currentDisabled && m_bestCandidateDistance < FLT_MAX) ||
                        m_bestCandidateDistance < distanceSquared * hysteresis * hysteresis;
    if (!passes)
        return;
    // The blend time comes from the volume being left, not from the one being entered.
    const float time = m_currentSettings.autoTransitionTime;
    const std::uint32_t index = m_bestCandidateId >> 16;
    // Only the two known kinds are ever recorded, so whatever is not a curve is a box, and its
    // index was checked against the list above.
    if ((m_bestCandidateId & 0xFFFFu) == SplineKind)
        TransitionTo(String(m_splineVolumes[index].curve->GetName()), time);
    else
        TransitionTo(String(m_boxVolumeNames[index]), time);
}

} // namespace Kestrum
