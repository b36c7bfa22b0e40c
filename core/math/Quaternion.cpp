/*
 * Implements rotation arithmetic on quaternions whose vector part is the axis times the sine of
 * half the angle and whose w is the cosine of that half. Angles, axes and direction pairs are
 * turned into quaternions through these half-angle forms, and Euler angles chain three of them
 * with the product. The 3x4 and 4x4 matrix readers both end in the 3x3 one, which holds the
 * extraction. Rotate and Slerp expect unit input and do not normalise it first.
 */
#include "core/math/Quaternion.h"

#include "core/math/DirectionRotation.h"
#include "core/math/Matrix3x3.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"

namespace Kestrum {

Quaternion Quaternion::operator*(const Quaternion& other) const
{
    const Quaternion& a = *this;
    const Quaternion& b = other;
    // The signs of the cross terms depend on operand order, so swapping a and b generally gives a
    // different rotation.
    return {a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z, a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w};
}

bool Quaternion::Normalize(float epsilon)
{
    const float normSquared = Dot(*this);
    if (Abs(normSquared) < epsilon)
        return false;
    *this = *this * (1.0f / Sqrt(normSquared));
    return true;
}

bool Quaternion::Equals(const Quaternion& other, float tolerance) const
{
    // Compares components, not rotations: q and -q turn vectors identically yet are unequal here.
    return Kestrum::Equals(w, other.w, tolerance) && Kestrum::Equals(x, other.x, tolerance) &&
           Kestrum::Equals(y, other.y, tolerance) && Kestrum::Equals(z, other.z, tolerance);
}

Vector3D Quaternion::Rotate(const Vector3D& v) const
{
    const Vector3D axis = GetXYZ();
    // Used twice below, which avoids two full quaternion products. The formula holds for unit
    // quaternions: with w = 0 and axis (0, 0, 1), v = (1, 0, 0) gives axisCrossV (0, 1, 0), and v
    // plus twice (-1, 0, 0) is (-1, 0, 0), a half turn.
    const Vector3D axisCrossV = Vector3D::Cross(axis, v);
    return v + axisCrossV * (2.0f * w) + Vector3D::Cross(axis, axisCrossV) * 2.0f;
}

// A quarter turn about X has x equal to w, so the arctangent is pi / 4 and doubling restores pi /
// 2.
float Quaternion::GetRotationAngleX() const { return 2.0f * Atan2(x, w); }

float Quaternion::GetRotationAngleY() const { return 2.0f * Atan2(y, w); }

float Quaternion::GetRotationAngleZ() const { return 2.0f * Atan2(z, w); }

Quaternion Quaternion::CreateFromRotationX(float radians)
{
    return {Cos(radians * 0.5f), Sin(radians * 0.5f), 0.0f, 0.0f};
}

Quaternion Quaternion::CreateFromRotationY(float radians)
{
    return {Cos(radians * 0.5f), 0.0f, Sin(radians * 0.5f), 0.0f};
}

Quaternion Quaternion::CreateFromRotationZ(float radians)
{
    return {Cos(radians * 0.5f), 0.0f, 0.0f, Sin(radians * 0.5f)};
}

Quaternion Quaternion::CreateFromAxisAngle(const Vector3D& unitAxis, float radians)
{
    return {Cos(radians * 0.5f), unitAxis * Sin(radians * 0.5f)};
}

Quaternion Quaternion::CreateFromEulerAngles(float yRadians, float xRadians, float zRadians)
{
    return CreateFromRotationZ(zRadians) * CreateFromRotationX(xRadians) * CreateFromRotationY(yRadians);
}

Quaternion Quaternion::CreateFromEulerAnglesYXZ(float zRadians, float xRadians, float yRadians)
{
    return CreateFromRotationY(yRadians) * CreateFromRotationX(xRadians) * CreateFromRotationZ(zRadians);
}

Quaternion Quaternion::CreateFromDirections(const Vector3D& to, const Vector3D& from)
{
    Vector3D axis;
    float radians = 0.0f;
    GetRotationBetweenDirections(to, from, axis, radians);
    return CreateFromAxisAngle(axis, radians);
}

// Reads the rotation from the largest of the trace and the diagonal terms, so the square root stays well away
// from zero. A diagonal term that is not a number fails like one that is too small.
bool Quaternion::CreateFromMatrix3x3(Quaternion& out, const Matrix3x3& matrix)
{
    const float m00 = matrix.GetElement(0, 0);
    const float m01 = matrix.GetElement(0, 1);
    const float m02 = matrix.GetElement(0, 2);
    const float m10 = matrix.GetElement(1, 0);
    const float m11 = matrix.GetElement(1, 1);
    const float m12 = matrix.GetElement(1, 2);
    const float m20 = matrix.GetElement(2, 0);
    const float m21 = matrix.GetElement(2, 1);
    const float m22 = matrix.GetElement(2, 2);

    Quaternion result;
    const float trace = m00 + m11 + m22;
    if (trace > 0.0f) {
        // For a rotation matrix s is 2w and f is 1 / (4w), and m21 - m12 equals 4wx. The identity
        // has trace 3, so s = 2 and w = 1.
        const float s = Sqrt(trace + 1.0f);
        const float f = 0.5f / s;
        result = {s * 0.5f, (m21 - m12) * f, (m02 - m20) * f, (m10 - m01) * f};
    } else if (m00 >= m11 && m00 >= m22) {
        // Here e is 4x squared. A half turn about X has diagonal (1, -1, -1), so e = 4, s = 2 and
        // x = 1, while w comes out as zero from the symmetric off-diagonal terms.
        const float e = m00 + 1.0f - m11 - m22;
        if (!(e >= DoubleEpsilon))
            return false;
        const float s = Sqrt(e);
        const float f = 0.5f / s;
        result = {(m21 - m12) * f, s * 0.5f, (m01 + m10) * f, (m02 + m20) * f};
    } else if (m11 >= m22) {
        const float e = m11 + (1.0f - m00) - m22;
        if (!(e >= DoubleEpsilon))
            return false;
        const float s = Sqrt(e);
        const float f = 0.5f / s;
        result = {(m02 - m20) * f, (m01 + m10) * f, s * 0.5f, (m12 + m21) * f};
    } else {
        const float e = m22 + (1.0f - m00 - m11);
        if (!(e >= DoubleEpsilon))
            return false;
        const float s = Sqrt(e);
        const float f = 0.5f / s;
        result = {(m10 - m01) * f, (m02 + m20) * f, (m12 + m21) * f, s * 0.5f};
    }
    // Absorbs small drift in the matrix. Assigning out only afterwards keeps it untouched on the
    // failing paths.
    result.Normalize(QuaternionNormalizeEpsilon);
    out = result;
    return true;
}

bool Quaternion::CreateFromMatrix3x4(Quaternion& out, const Matrix3x4& matrix)
{
    return CreateFromMatrix4D(out, Matrix4D(matrix));
}

bool Quaternion::CreateFromMatrix4D(Quaternion& out, const Matrix4D& matrix)
{
    return CreateFromMatrix3x3(out, matrix.GetMatrix3x3());
}

Quaternion Quaternion::Slerp(const Quaternion& q0, const Quaternion& q1, float t)
{
    const float d = q0.Dot(q1);
    // Rounding can push the dot product of two unit quaternions just past 1, where the arccosine
    // is undefined.
    if (Abs(d) <= 1.0f) {
        const float angle = Acos(d);
        if (angle >= FloatEpsilon) {
            const float s = Sin(angle);
            // The weights are 1 and 0 at t = 0 and swap at t = 1. The angle test above keeps s
            // from vanishing when the inputs nearly coincide.
            return q0 * (Sin((1.0f - t) * angle) / s) + q1 * (Sin(t * angle) / s);
        }
    }
    // A straight blend cuts inside the unit sphere, so this path, unlike the sine one, rescales
    // its result.
    Quaternion blend = q0 * (1.0f - t) + q1 * t;
    blend.Normalize(QuaternionNormalizeEpsilon);
    return blend;
}

} // namespace Kestrum
