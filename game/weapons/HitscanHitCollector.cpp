/*
 * Gathers ray hits into the caller's list, sorted by distance with one entry per object. The
 * constructor opens the list to full capacity, hits are inserted as they arrive, and Finish must
 * run last, because until then the list also holds unused slots. m_distances runs parallel to the
 * list and moves with it.
 */
#include "game/weapons/HitscanHitCollector.h"

#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"

namespace Kestrum {

HitscanHitCollector::HitscanHitCollector(const std::int32_t capacity, const Vector3D& origin, HitscanHitList& hits,
                                         const ObjectHandle firingObject)
    : m_capacity(Clamp(capacity, 0, MaxCapacity))
    , m_origin(origin)
    , m_hits(&hits)
    , m_firingObject(firingObject)
{
    m_hits->Resize(static_cast<std::uint32_t>(m_capacity));
    for (float& distance : m_distances)
        distance = 3.4028235e38f;
}

bool HitscanHitCollector::OnRaycastHit(const ObjectHandle object, const char* const actorName, const Vector3D& point,
                                       const float distance)
{
    AddHit(object, point, distance, actorName);
    return true;
}

void HitscanHitCollector::AddHit(const ObjectHandle object, const Vector3D& point, const float distance,
                                 const char* const part)
{
    if (object == m_firingObject)
        return;
    HitscanHitList& hits = *m_hits;
    // The object test comes before the distance test, so a farther second hit on a kept object is
    // ignored.
    for (std::int32_t i = 0; i < m_count; ++i) {
        if (hits[i].object == object) {
            if (distance <= m_distances[i]) {
                hits[i].point = point;
                hits[i].part = part;
                m_distances[i] = distance;
            }
            return;
        }
        if (distance > m_distances[i])
            continue;
        // Insert at i; an older, farther hit on the same object further on is dropped by the shift.
        HitscanHit carried{object, point, part};
        float carriedDistance = distance;
        // Shifts the farther hits back by one. With A at 5 and B at 9, C at 7 gives A, C, B; B at
        // 3 gives B, A and the count stays 2. In a full list the farthest hit falls off.
        for (std::int32_t j = i; j < m_count; ++j) {
            const HitscanHit moved = hits[j];
            const float movedDistance = m_distances[j];
            hits[j] = carried;
            m_distances[j] = carriedDistance;
            if (moved.object == object)
                return;
            carried = moved;
            carriedDistance = movedDistance;
        }
        if (m_count < m_capacity) {
            hits[m_count] = carried;
            m_distances[m_count] = carriedDistance;
            ++m_count;
        }
        return;
    }
    if (m_count < m_capacity) {
        hits[m_count] = HitscanHit{object, point, part};
        m_distances[m_count] = distance;
        ++m_count;
    }
}

void HitscanHitCollector::Finish()
{
    HitscanHitList& hits = *m_hits;
    // Player, wall, robot keeps the first two. An object that no longer exists has unknown type
    // and ends the list as a wall does.
    for (std::int32_t i = 0; i < m_count; ++i) {
        const Object* const object = hits[i].object.GetPtr();
        const ObjectType type = object ? object->GetObjectType() : ObjectType_Unknown;
        if (type != ObjectType_Player && type != ObjectType_Robot) {
            m_count = i + 1;
            break;
        }
    }
    hits.Resize(static_cast<std::uint32_t>(m_count));
}

} // namespace Kestrum
