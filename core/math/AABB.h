#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"

#include <cfloat>

namespace Kestrum {

class Matrix4D;
class Sphere;

// An axis-aligned box; valid when max >= min on all three axes.
class AABB {
public:
    Vector3D min;
    Vector3D max;

    // min = (FLT_MAX, ...), max = (-FLT_MAX, ...): the starting value for accumulating points.
    static const AABB Empty;

    constexpr AABB() = default;
    constexpr AABB(const Vector3D& min_, const Vector3D& max_) : min(min_), max(max_) {}

    static constexpr AABB CreateFromMinAndMax(const Vector3D& min, const Vector3D& max) { return {min, max}; }
    static constexpr AABB CreateFromCenterAndHalfExtents(const Vector3D& center, const Vector3D& halfExtents)
    {
        return {center - halfExtents, center + halfExtents};
    }
    template <MemoryBudgets::Type Budget>
    static AABB CreateFromPoints(const Vector<Vector3D, Budget>& points);
    template <MemoryBudgets::Type Budget>
    static AABB CreateFromBoxes(const Vector<AABB, Budget>& boxes);
    // The smallest box holding both.
    static AABB Merge(const AABB& a, const AABB& b);
    // The axis-aligned box around the eight transformed corners of box.
    static AABB Transform(const Matrix4D& matrix, const AABB& box);

    constexpr Vector3D GetCenter() const { return (min + max) / 2.0f; }
    constexpr Vector3D GetExtents() const { return max - min; }
    constexpr Vector3D GetHalfExtents() const { return (max - min) / 2.0f; }
    constexpr bool IsValid() const { return max.x >= min.x && max.y >= min.y && max.z >= min.z; }

    void ExpandToInclude(const Vector3D& point);
    // Grows every extent by size (half on each side); a negative size shrinks the box and may invalidate it.
    void Expand(float size);

    // Touching boxes intersect.
    bool Intersects(const AABB& other) const;
    // A shared face still counts as contained.
    bool Contains(const AABB& other) const;
    // Tests against the sphere's bounding cube.
    bool Intersects(const Sphere& sphere) const;

    // Half the length of the box's projection on normal.
    float GetProjectedRadius(const Vector3D& normal) const;
};

inline constexpr AABB AABB::Empty{{FLT_MAX, FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX, -FLT_MAX}};

template <MemoryBudgets::Type Budget>
AABB AABB::CreateFromPoints(const Vector<Vector3D, Budget>& points)
{
    AABB box = Empty;
    for (const Vector3D& point : points)
        box.ExpandToInclude(point);
    return box;
}

template <MemoryBudgets::Type Budget>
AABB AABB::CreateFromBoxes(const Vector<AABB, Budget>& boxes)
{
    AABB merged = Empty;
    for (const AABB& box : boxes)
        merged = Merge(merged, box);
    return merged;
}

} // namespace Kestrum
