#pragma once

#include "core/math/Vector3D.h"

namespace Kestrum {

class Matrix3x3;
class Matrix3x4;
class Matrix4D;

// A rotation stored w first. The rotation of q1 * q2 applies q2 first.
class Quaternion {
public:
    float w = 1.0f;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    static const Quaternion Identity;

    // The identity rotation.
    constexpr Quaternion() = default;
    constexpr Quaternion(float w_, float x_, float y_, float z_) : w(w_), x(x_), y(y_), z(z_) {}
    constexpr Quaternion(float w_, const Vector3D& xyz) : w(w_), x(xyz.x), y(xyz.y), z(xyz.z) {}

    constexpr Vector3D GetXYZ() const { return {x, y, z}; }

    // Hamilton product, this first.
    Quaternion operator*(const Quaternion& other) const;
    constexpr Quaternion operator+(const Quaternion& other) const
    {
        return {w + other.w, x + other.x, y + other.y, z + other.z};
    }
    constexpr Quaternion operator*(float scale) const { return {w * scale, x * scale, y * scale, z * scale}; }

    constexpr float Dot(const Quaternion& other) const
    {
        return w * other.w + x * other.x + y * other.y + z * other.z;
    }
    // Divides by the norm unless |squared norm| < epsilon (then kept, false).
    bool Normalize(float epsilon = QuaternionNormalizeEpsilon);
    bool Equals(const Quaternion& other, float tolerance) const;

    // v + 2w (q x v) + 2 q x (q x v), q = (x, y, z).
    Vector3D Rotate(const Vector3D& v) const;

    // 2 atan2(component, w); meaningful for a rotation about that one axis.
    float GetRotationAngleX() const;
    float GetRotationAngleY() const;
    float GetRotationAngleZ() const;

    static Quaternion CreateFromRotationX(float radians);
    static Quaternion CreateFromRotationY(float radians);
    static Quaternion CreateFromRotationZ(float radians);
    // unitAxis is used as given, not normalised.
    static Quaternion CreateFromAxisAngle(const Vector3D& unitAxis, float radians);
    // RotationZ(zRadians) * RotationX(xRadians) * RotationY(yRadians): Y applies first, then X, then Z.
    static Quaternion CreateFromEulerAngles(float yRadians, float xRadians, float zRadians);
    // RotationY(yRadians) * RotationX(xRadians) * RotationZ(zRadians): Z applies first, then X, then Y.
    static Quaternion CreateFromEulerAnglesYXZ(float zRadians, float xRadians, float yRadians);
    // The rotation turning unit direction from into unit direction to; opposite directions give a half turn
    // about an axis perpendicular to from.
    static Quaternion CreateFromDirections(const Vector3D& to, const Vector3D& from);

    // False, with out untouched, when the matrix holds no rotation that can be read back.
    static bool CreateFromMatrix3x3(Quaternion& out, const Matrix3x3& matrix);
    static bool CreateFromMatrix3x4(Quaternion& out, const Matrix3x4& matrix);
    static bool CreateFromMatrix4D(Quaternion& out, const Matrix4D& matrix);

    // Follows the arc from q0 to q1 even when it is the longer one; the result is not renormalised.
    static Quaternion Slerp(const Quaternion& q0, const Quaternion& q1, float t);
};

constexpr Quaternion operator*(float scale, const Quaternion& q) { return q * scale; }

inline constexpr Quaternion Quaternion::Identity{1.0f, 0.0f, 0.0f, 0.0f};

} // namespace Kestrum
