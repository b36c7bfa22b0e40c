#pragma once

#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <cstdint>

namespace Kestrum {

class AABB;
class Sphere;

// The plane a x + b y + c z + d = 0 with normal (a, b, c). Distances are not divided by the normal's length:
// planes are normalised when built.
class Plane {
public:
    enum Side : std::int32_t {
        Front = 0,      // on the side the normal points to
        Behind = 1,
        Straddling = 2, // on the plane or crossing it
    };

    float a = 0.0f;
    float b = 0.0f;
    float c = 0.0f;
    float d = 0.0f;

    constexpr Plane() = default;
    constexpr Plane(float a_, float b_, float c_, float d_) : a(a_), b(b_), c(c_), d(d_) {}
    constexpr explicit Plane(const Vector4D& abcd) : a(abcd.x), b(abcd.y), c(abcd.z), d(abcd.w) {}

    constexpr Vector3D GetNormal() const { return {a, b, c}; }
    constexpr Vector4D GetVector4D() const { return {a, b, c, d}; }

    constexpr float DistanceTo(const Vector3D& point) const { return a * point.x + b * point.y + c * point.z + d; }
    // Divides all four values by the normal's length unless its square is below epsilon (then kept, false).
    bool Normalize(float epsilon);

    // Within FloatEpsilon of the plane counts as on it.
    Side Classify(const Vector3D& point) const;
    Side Classify(const Sphere& sphere) const;
    Side Classify(const AABB& box) const;

    // The point where the ray from origin along direction meets the plane; false (point zero) when the ray is
    // parallel to the plane or the plane lies behind the origin.
    static bool IntersectRay(Vector3D& point, const Plane& plane, const Vector3D& origin, const Vector3D& direction);
    // The point shared by three planes; false (point zero) when they do not meet in one point.
    static bool IntersectThreePlanes(Vector3D& point, const Plane& p0, const Plane& p1, const Plane& p2);
};

} // namespace Kestrum
