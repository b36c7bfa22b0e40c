/*
 * Axis-aligned box arithmetic on two corner vectors: growing, merging, transforming and overlap
 * tests, each worked out axis by axis. Accumulation starts from the inverted Empty value, so the
 * first point added sets both corners.
 */
#include "core/math/AABB.h"

#include "core/math/Matrix4D.h"
#include "core/math/Sphere.h"

namespace Kestrum {

AABB AABB::Merge(const AABB& a, const AABB& b)
{
    return {Vector3D::Min(a.min, b.min), Vector3D::Max(a.max, b.max)};
}

AABB AABB::Transform(const Matrix4D& matrix, const AABB& box)
{
    AABB transformed = Empty;
    for (std::uint32_t corner = 0; corner < 8; ++corner) {
        // Bits 0, 1 and 2 of corner choose max over min on x, y and z: corner 5 (binary 101) is
        // max.x, min.y, max.z.
        const Vector3D point((corner & 1) ? box.max.x : box.min.x, (corner & 2) ? box.max.y : box.min.y,
                             (corner & 4) ? box.max.z : box.min.z);
        transformed.ExpandToInclude(matrix.TransformPosition(point));
    }
    return transformed;
}

void AABB::ExpandToInclude(const Vector3D& point)
{
    min = Vector3D::Min(min, point);
    max = Vector3D::Max(max, point);
}

void AABB::Expand(float size)
{
    const Vector3D half(size / 2.0f, size / 2.0f, size / 2.0f);
    min -= half;
    max += half;
}

bool AABB::Intersects(const AABB& other) const
{
    return !(max.x < other.min.x || other.max.x < min.x || max.y < other.min.y || other.max.y < min.y ||
             max.z < other.min.z || other.max.z < min.z);
}

bool AABB::Contains(const AABB& other) const
{
    return min.x <= other.min.x && min.y <= other.min.y && min.z <= other.min.z && max.x >= other.max.x &&
           max.y >= other.max.y && max.z >= other.max.z;
}

bool AABB::Intersects(const Sphere& sphere) const
{
    // A hit can be reported near a box corner that the sphere misses: a unit box at the origin and
    // radius 1 around (1.9, 1.9, 1.9) overlap here.
    const Vector3D reach(sphere.radius, sphere.radius, sphere.radius);
    const Vector3D high = sphere.center + reach;
    const Vector3D low = sphere.center - reach;
    return !(min.x > high.x || min.y > high.y || min.z > high.z || max.x < low.x || max.y < low.y ||
             max.z < low.z);
}

float AABB::GetProjectedRadius(const Vector3D& normal) const
{
    // The absolute normal makes every axis add to the length: extents (2, 4, 6) and normal (0, -1,
    // 0) give 2.
    return 0.5f * Vector3D::Dot(GetExtents(), Vector3D::Abs(normal));
}

} // namespace Kestrum
