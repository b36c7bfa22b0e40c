/*
 * Quaternion and 3x4 matrix math for animation poses, with conversions between the two forms. A
 * matrix holds a 3x3 part and a translation in column 3; its fourth row is taken as 0, 0, 0, 1. In
 * products of either kind the right operand acts first. Rotations expect unit quaternions, which
 * is why Blend and GetRotation normalize their results.
 */
#include "platform/anim/AnimMath.h"

#include <cmath>

namespace Kestrum::Anim {

Quat Quat::operator*(const Quat& o) const
{
    return {w * o.w - x * o.x - y * o.y - z * o.z, w * o.x + x * o.w + y * o.z - z * o.y,
            w * o.y - x * o.z + y * o.w + z * o.x, w * o.z + x * o.y - y * o.x + z * o.w};
}

Quat Quat::Normalized(const float epsilon) const
{
    const float lengthSquared = Dot(*this);
    // A length near zero gives no direction to scale to, so the value comes back unchanged instead
    // of being divided by almost nothing.
    if (std::fabs(lengthSquared) <= epsilon)
        return *this;
    const float scale = 1.0f / std::sqrt(lengthSquared);
    return {w * scale, x * scale, y * scale, z * scale};
}

Vec3 Quat::Rotate(const Vec3& v) const
{
    // The conjugate is the inverse only for a unit quaternion; one of length 2 would also scale
    // the vector by 4.
    const Quat result = *this * Quat{0.0f, v.x, v.y, v.z} * Conjugate();
    return {result.x, result.y, result.z};
}

Quat Blend(const Quat& a, const Quat& b, const float t)
{
    // q and -q are the same rotation, so b is flipped to the side of a for the shorter way round.
    // Halfway between w = 1 and w = -1 the sum would otherwise be zero.
    const float sign = a.Dot(b) < 0.0f ? -1.0f : 1.0f;
    const Quat q{a.w + (sign * b.w - a.w) * t, a.x + (sign * b.x - a.x) * t, a.y + (sign * b.y - a.y) * t,
                 a.z + (sign * b.z - a.z) * t};
    return q.Normalized();
}

Vec3 Lerp(const Vec3& a, const Vec3& b, const float t)
{
    return a + (b - a) * t;
}

Mat34 Mat34::operator*(const Mat34& o) const
{
    Mat34 r;
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column) {
            float value = At(row, 0) * o.At(0, column) + At(row, 1) * o.At(1, column) + At(row, 2) * o.At(2, column);
            if (column == 3)
                value += At(row, 3);
            r.At(row, column) = value;
        }
    }
    return r;
}

Vec3 Mat34::TransformPoint(const Vec3& p) const
{
    return {At(0, 0) * p.x + At(0, 1) * p.y + At(0, 2) * p.z + At(0, 3),
            At(1, 0) * p.x + At(1, 1) * p.y + At(1, 2) * p.z + At(1, 3),
            At(2, 0) * p.x + At(2, 1) * p.y + At(2, 2) * p.z + At(2, 3)};
}

float Mat34::Determinant3x3() const
{
    return At(0, 0) * (At(1, 1) * At(2, 2) - At(1, 2) * At(2, 1)) -
           At(0, 1) * (At(1, 0) * At(2, 2) - At(1, 2) * At(2, 0)) +
           At(0, 2) * (At(1, 0) * At(2, 1) - At(1, 1) * At(2, 0));
}

Mat34 Mat34::Inverse() const
{
    const float determinant = Determinant3x3();
    // A determinant of exactly 0 gives an all-zero matrix rather than infinities, so callers get
    // no error.
    const float inverse = determinant != 0.0f ? 1.0f / determinant : 0.0f;
    Mat34 r;
    r.At(0, 0) = (At(1, 1) * At(2, 2) - At(1, 2) * At(2, 1)) * inverse;
    r.At(0, 1) = (At(0, 2) * At(2, 1) - At(0, 1) * At(2, 2)) * inverse;
    r.At(0, 2) = (At(0, 1) * At(1, 2) - At(0, 2) * At(1, 1)) * inverse;
    r.At(1, 0) = (At(1, 2) * At(2, 0) - At(1, 0) * At(2, 2)) * inverse;
    r.At(1, 1) = (At(0, 0) * At(2, 2) - At(0, 2) * At(2, 0)) * inverse;
    r.At(1, 2) = (At(0, 2) * At(1, 0) - At(0, 0) * At(1, 2)) * inverse;
    r.At(2, 0) = (At(1, 0) * At(2, 1) - At(1, 1) * At(2, 0)) * inverse;
    r.At(2, 1) = (At(0, 1) * At(2, 0) - At(0, 0) * At(2, 1)) * inverse;
    r.At(2, 2) = (At(0, 0) * At(1, 1) - At(0, 1) * At(1, 0)) * inverse;
    // The translation is the inverted 3x3 part applied to the negated old one, so those nine
    // elements must be filled first.
    for (std::uint32_t row = 0; row < 3; ++row)
        r.At(row, 3) = -(r.At(row, 0) * At(0, 3) + r.At(row, 1) * At(1, 3) + r.At(row, 2) * At(2, 3));
    return r;
}

Mat34 Mat34::FromRotationTranslation(const Quat& q, const Vec3& t)
{
    Mat34 r;
    // A quarter turn about z has w = z = 0.7071, giving 0 here, -1 at (0, 1) and 1 at (1, 0): x
    // turns to y.
    r.At(0, 0) = 1.0f - 2.0f * (q.y * q.y + q.z * q.z);
    r.At(0, 1) = 2.0f * (q.x * q.y - q.w * q.z);
    r.At(0, 2) = 2.0f * (q.x * q.z + q.w * q.y);
    r.At(1, 0) = 2.0f * (q.x * q.y + q.w * q.z);
    r.At(1, 1) = 1.0f - 2.0f * (q.x * q.x + q.z * q.z);
    r.At(1, 2) = 2.0f * (q.y * q.z - q.w * q.x);
    r.At(2, 0) = 2.0f * (q.x * q.z - q.w * q.y);
    r.At(2, 1) = 2.0f * (q.y * q.z + q.w * q.x);
    r.At(2, 2) = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    r.At(0, 3) = t.x;
    r.At(1, 3) = t.y;
    r.At(2, 3) = t.z;
    return r;
}

Quat Mat34::GetRotation() const
{
    const float trace = At(0, 0) + At(1, 1) + At(2, 2);
    Quat q;
    // Each branch divides by four times a component known to be large enough, which keeps the
    // division stable. The identity has trace 3, so s = 4 and w = 1; a half turn about x has trace
    // -1 and takes the next branch, with s = 4 and x = 1. The 3x3 part must be free of scale and
    // mirroring.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {0.25f * s, (At(2, 1) - At(1, 2)) / s, (At(0, 2) - At(2, 0)) / s, (At(1, 0) - At(0, 1)) / s};
    } else if (At(0, 0) > At(1, 1) && At(0, 0) > At(2, 2)) {
        const float s = std::sqrt(1.0f + At(0, 0) - At(1, 1) - At(2, 2)) * 2.0f;
        q = {(At(2, 1) - At(1, 2)) / s, 0.25f * s, (At(0, 1) + At(1, 0)) / s, (At(0, 2) + At(2, 0)) / s};
    } else if (At(1, 1) > At(2, 2)) {
        const float s = std::sqrt(1.0f + At(1, 1) - At(0, 0) - At(2, 2)) * 2.0f;
        q = {(At(0, 2) - At(2, 0)) / s, (At(0, 1) + At(1, 0)) / s, 0.25f * s, (At(1, 2) + At(2, 1)) / s};
    } else {
        const float s = std::sqrt(1.0f + At(2, 2) - At(0, 0) - At(1, 1)) * 2.0f;
        q = {(At(1, 0) - At(0, 1)) / s, (At(0, 2) + At(2, 0)) / s, (At(1, 2) + At(2, 1)) / s, 0.25f * s};
    }
    return q.Normalized();
}

} // namespace Kestrum::Anim
