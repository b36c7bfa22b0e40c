/*
 * Builds plane tests and intersections on the signed distance a x + b y + c z + d. Sphere and box
 * classification reduce each shape to a centre and a reach along the normal, then share one
 * comparison, while the point test uses FloatEpsilon instead. Those results are true distances
 * only if the normal has unit length, which Normalize establishes.
 */
#include "core/math/Plane.h"

#include "core/math/AABB.h"
#include "core/math/Matrix4D.h"
#include "core/math/Sphere.h"

namespace Kestrum {

namespace {

// Touching counts as straddling: with reach 2, distances -2 and 2 straddle while -2.5 is behind.
Plane::Side ClassifyByReach(float distance, float reach)
{
    if (-reach > distance)
        return Plane::Behind;
    if (reach >= distance)
        return Plane::Straddling;
    return Plane::Front;
}

} // namespace

bool Plane::Normalize(float epsilon)
{
    const float normalLengthSquared = GetNormal().LengthSquared();
    if (normalLengthSquared < epsilon)
        return false;
    const float scale = 1.0f / Sqrt(normalLengthSquared);
    // d is scaled too, so the plane stays put: (0, 0, 2, -10) becomes (0, 0, 1, -5).
    a *= scale;
    b *= scale;
    c *= scale;
    d *= scale;
    return true;
}

Plane::Side Plane::Classify(const Vector3D& point) const
{
    const float distance = DistanceTo(point);
    if (distance < -FloatEpsilon)
        return Behind;
    if (distance > FloatEpsilon)
        return Front;
    return Straddling;
}

Plane::Side Plane::Classify(const Sphere& sphere) const
{
    return ClassifyByReach(DistanceTo(sphere.center), sphere.radius);
}

Plane::Side Plane::Classify(const AABB& box) const
{
    return ClassifyByReach(DistanceTo(box.GetCenter()), box.GetProjectedRadius(GetNormal()));
}

bool Plane::IntersectRay(Vector3D& point, const Plane& plane, const Vector3D& origin, const Vector3D& direction)
{
    // Cleared before origin and direction are read, so point must not refer to either.
    point = Vector3D::Zero;
    const Vector3D normal = plane.GetNormal();
    const float approach = normal.Dot(direction);
    if (Abs(approach) < FloatEpsilon)
        return false;
    // For plane (0, 0, 1, -5), origin zero and direction (0, 0, 2), t is 5 / 2 = 2.5.
    const float t = -(normal.Dot(origin) + plane.d) / approach;
    if (t < 0.0f)
        return false;
    point = origin + direction * t;
    return true;
}

// The rows (p0), (p1), (p2), (0, 0, 0, 1) map (x, y, z, 1) of the shared point to (0, 0, 0, 1), so the point is
// the last column of the inverse.
bool Plane::IntersectThreePlanes(Vector3D& point, const Plane& p0, const Plane& p1, const Plane& p2)
{
    const Matrix4D rows(p0.a, p0.b, p0.c, p0.d, p1.a, p1.b, p1.c, p1.d, p2.a, p2.b, p2.c, p2.d, 0.0f, 0.0f, 0.0f,
                        1.0f);
    if (Abs(rows.Determinant()) < FloatEpsilon) {
        point = Vector3D::Zero;
        return false;
    }
    point = rows.Inverse().GetTranslation();
    return true;
}

} // namespace Kestrum
