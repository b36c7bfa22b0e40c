#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Plane.h"
#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

class Matrix4D;
class Sphere;

// Six planes whose normals point into the view volume.
class Frustum {
public:
    enum PlaneIndex : std::uint32_t {
        NearPlane = 0,
        FarPlane = 1,
        LeftPlane = 2,
        RightPlane = 3,
        TopPlane = 4,
        BottomPlane = 5,
        PlaneCount = 6,
    };
    enum Containment : std::int32_t {
        Inside = 0,
        Intersecting = 1,
        Outside = 2,
    };
    static constexpr std::uint32_t CornerCount = 8;

    // Takes the planes of projection * view and normalises them; returns whether the far plane normalised.
    bool Set(const Matrix4D& projection, const Matrix4D& view);
    static Frustum CreateFromViewProjection(const Matrix4D& projection, const Matrix4D& view);

    const Plane& GetPlane(std::uint32_t index) const;

    // A sphere or box touching a plane from inside counts as Intersecting.
    Containment Intersects(const Sphere& sphere) const;
    Containment Intersects(const AABB& box) const;
    Containment Intersects(const Vector3D& point) const;
    bool IntersectsRay(const Vector3D& origin, const Vector3D& direction) const;

    // Clears corners and appends near-top-left, near-top-right, near-bottom-right, near-bottom-left, then the
    // same four on the far plane; a corner whose planes do not meet is the zero vector.
    template <MemoryBudgets::Type Budget>
    void GetCorners(Vector<Vector3D, Budget>& corners) const;
    // The box around the corners that exist.
    AABB GetAABB() const;

private:
    static bool IsBehindPlane(float distance, float reach, Containment& result);
    Containment IntersectsByReach(const Vector3D& center, float reach) const;
    // Fills the eight corners in GetCorners' order and returns, bit per corner, which exist.
    std::uint32_t ComputeCorners(Vector3D (&corners)[CornerCount]) const;

    Plane m_planes[PlaneCount];
};

template <MemoryBudgets::Type Budget>
void Frustum::GetCorners(Vector<Vector3D, Budget>& corners) const
{
    Vector3D computed[CornerCount];
    ComputeCorners(computed);
    corners.Clear();
    for (const Vector3D& corner : computed)
        corners.PushBack(corner);
}

} // namespace Kestrum
