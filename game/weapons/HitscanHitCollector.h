#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"

#include <cstdint>

namespace Kestrum {

// One object a hitscan round hit, where, and the name of the actor hit there (null when the query gave none;
// owned by the physics scene, good for the frame of the query).
struct HitscanHit {
    ObjectHandle object;
    Vector3D point;
    const char* part = nullptr;
};

using HitscanHitList = Vector<HitscanHit, MemoryBudgets::Game>;

// Turns the hits of an all-hits ray query, in any order, into the nearest distinct objects, nearest first.
// It lives on the stack for one query; the caller's list and the distances are sized to the capacity up
// front, so nothing is allocated while hits arrive.
class HitscanHitCollector {
public:
    HitscanHitCollector(std::int32_t capacity, const Vector3D& origin, HitscanHitList& hits, ObjectHandle firingObject);

    // The query's callback: keeps the hit and asks for more.
    bool OnRaycastHit(ObjectHandle object, const char* actorName, const Vector3D& point, float distance);
    void AddHit(ObjectHandle object, const Vector3D& point, float distance, const char* part = nullptr);
    // Cuts the list after the first hit on something that is neither a player nor a robot, then sizes the
    // caller's list to what is kept.
    void Finish();

    std::int32_t GetCount() const { return m_count; }
    float GetDistance(std::int32_t index) const { return m_distances[index]; }

private:
    static constexpr std::int32_t MaxCapacity = 15;

    std::int32_t m_capacity;
    Vector3D m_origin;
    HitscanHitList* m_hits;
    std::int32_t m_count = 0;
    float m_distances[MaxCapacity];
    ObjectHandle m_firingObject;
};

} // namespace Kestrum
