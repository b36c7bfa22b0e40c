/*
 * Derives six planes from a projection and a view matrix and tests shapes, points and rays against
 * them. Set fills the planes that the queries read, and normalises them so that a plane distance
 * can be compared directly with a radius. The containment tests pass each plane through
 * IsBehindPlane and stop at the first one that has the shape wholly behind it. Corners and bounds
 * come from intersecting the planes three at a time.
 */
#include "core/math/Frustum.h"

#include "core/math/Matrix4D.h"
#include "core/math/Sphere.h"

#include <cassert>

namespace Kestrum {

namespace {

constexpr float PlaneNormalizeEpsilon = DoubleEpsilon;

} // namespace

bool Frustum::Set(const Matrix4D& projection, const Matrix4D& view)
{
    // The view acts first on column vectors, so planes taken from the product's rows lie in the
    // space the view matrix transforms from.
    const Matrix4D viewProjection = projection * view;
    const Vector4D r0 = viewProjection.GetRow(0);
    const Vector4D r1 = viewProjection.GetRow(1);
    const Vector4D r2 = viewProjection.GetRow(2);
    const Vector4D r3 = viewProjection.GetRow(3);
    // Clip depth runs from 0 to w, so the near plane is row 2 alone; the sides come from -w <= x
    // <= w and -w <= y <= w.
    m_planes[NearPlane] = Plane(r2);
    m_planes[FarPlane] = Plane(r3 - r2);
    m_planes[LeftPlane] = Plane(r3 + r0);
    m_planes[RightPlane] = Plane(r3 - r0);
    m_planes[TopPlane] = Plane(r3 - r1);
    m_planes[BottomPlane] = Plane(r3 + r1);

    bool farPlaneNormalized = false;
    for (std::uint32_t i = 0; i < PlaneCount; ++i) {
        const bool normalized = m_planes[i].Normalize(PlaneNormalizeEpsilon);
        // With the far distance at infinity, rows 3 and 2 have equal xyz and this plane has no
        // normal, so its outcome is the one reported.
        if (i == FarPlane)
            farPlaneNormalized = normalized;
    }
    return farPlaneNormalized;
}

Frustum Frustum::CreateFromViewProjection(const Matrix4D& projection, const Matrix4D& view)
{
    Frustum frustum;
    // The far plane's result is dropped here; a caller that needs it uses Set.
    frustum.Set(projection, view);
    return frustum;
}

const Plane& Frustum::GetPlane(std::uint32_t index) const
{
    assert(index < PlaneCount);
    return m_planes[index];
}

// Folds one plane into result; true when the shape lies wholly behind the plane.
bool Frustum::IsBehindPlane(float distance, float reach, Containment& result)
{
    // result is raised but never reset, so one touched plane settles it for the whole loop. With
    // reach 2, distance 3 changes nothing, 1 and -2 give Intersecting, and -3 returns true.
    if (distance <= reach)
        result = Intersecting;
    return -reach > distance;
}

Frustum::Containment Frustum::IntersectsByReach(const Vector3D& center, float reach) const
{
    Containment result = Inside;
    for (const Plane& plane : m_planes) {
        if (IsBehindPlane(plane.DistanceTo(center), reach, result))
            return Outside;
    }
    return result;
}

Frustum::Containment Frustum::Intersects(const Sphere& sphere) const
{
    return IntersectsByReach(sphere.center, sphere.radius);
}

Frustum::Containment Frustum::Intersects(const AABB& box) const
{
    Containment result = Inside;
    const Vector3D center = box.GetCenter();
    for (const Plane& plane : m_planes) {
        // A box's reach depends on the plane's direction, so it is worked out per plane. A box
        // outside the volume but not wholly behind one plane is reported as Intersecting.
        if (IsBehindPlane(plane.DistanceTo(center), box.GetProjectedRadius(plane.GetNormal()), result))
            return Outside;
    }
    return result;
}

// A point is a sphere of radius FloatEpsilon: on a plane within that tolerance it intersects.
Frustum::Containment Frustum::Intersects(const Vector3D& point) const
{
    return IntersectsByReach(point, FloatEpsilon);
}

bool Frustum::IntersectsRay(const Vector3D& origin, const Vector3D& direction) const
{
    for (std::uint32_t i = 0; i < PlaneCount; ++i) {
        Vector3D hit;
        if (!Plane::IntersectRay(hit, m_planes[i], origin, direction))
            continue;
        bool insideOthers = true;
        for (std::uint32_t other = 0; other < PlaneCount && insideOthers; ++other) {
            // Plane i is left out because rounding may place the hit slightly behind the plane it
            // lies on.
            if (other != i && m_planes[other].DistanceTo(hit) < -FloatEpsilon)
                insideOthers = false;
        }
        if (insideOthers)
            return true;
    }
    return false;
}

std::uint32_t Frustum::ComputeCorners(Vector3D (&corners)[CornerCount]) const
{
    // Corners i and i + 4 share their side planes, so they are the two ends of one edge.
    static constexpr PlaneIndex cornerPlanes[CornerCount][3] = {
        {NearPlane, TopPlane, LeftPlane},    {NearPlane, TopPlane, RightPlane},
        {NearPlane, BottomPlane, RightPlane}, {NearPlane, BottomPlane, LeftPlane},
        {FarPlane, TopPlane, LeftPlane},     {FarPlane, TopPlane, RightPlane},
        {FarPlane, BottomPlane, RightPlane},  {FarPlane, BottomPlane, LeftPlane},
    };
    std::uint32_t existing = 0;
    for (std::uint32_t i = 0; i < CornerCount; ++i) {
        const PlaneIndex* const planes = cornerPlanes[i];
        if (Plane::IntersectThreePlanes(corners[i], m_planes[planes[0]], m_planes[planes[1]], m_planes[planes[2]]))
            existing |= 1u << i;
    }
    return existing;
}

AABB Frustum::GetAABB() const
{
    Vector3D corners[CornerCount];
    const std::uint32_t existing = ComputeCorners(corners);
    AABB bounds = AABB::Empty;
    for (std::uint32_t i = 0; i < CornerCount; ++i) {
        // A missing corner's zero vector would stretch the box to the origin; with no corners the
        // box stays Empty.
        if (existing & (1u << i))
            bounds.ExpandToInclude(corners[i]);
    }
    return bounds;
}

} // namespace Kestrum
