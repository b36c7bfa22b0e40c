#pragma once

#include "core/math/Vector3D.h"

#include <cassert>
#include <cstdint>

namespace Kestrum {

class Quaternion;

// Nine floats stored row by row: m00, m01, m02, m10, ... Transforms column vectors as M * v.
class Matrix3x3 {
public:
    float m[9] = {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    static const Matrix3x3 Identity;

    // The identity.
    constexpr Matrix3x3() = default;
    constexpr Matrix3x3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                        float m22)
        : m{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }

    float GetElement(std::uint32_t row, std::uint32_t column) const
    {
        assert(row < 3 && column < 3);
        return m[3 * row + column];
    }
    void SetElement(std::uint32_t row, std::uint32_t column, float value)
    {
        assert(row < 3 && column < 3);
        m[3 * row + column] = value;
    }
    Vector3D GetColumn(std::uint32_t column) const
    {
        return {GetElement(0, column), GetElement(1, column), GetElement(2, column)};
    }
    Vector3D GetRow(std::uint32_t row) const { return {GetElement(row, 0), GetElement(row, 1), GetElement(row, 2)}; }

    Matrix3x3 operator*(const Matrix3x3& other) const;
    // M * v
    Vector3D Transform(const Vector3D& v) const;

    // Expanded along the first row.
    float Determinant() const;
    // The adjugate over the determinant; the identity when |determinant| < FloatEpsilon.
    Matrix3x3 Inverse() const;
    Matrix3x3 Transpose() const;
    bool Equals(const Matrix3x3& other, float tolerance) const;
    // The inverse equals the transpose within tolerance.
    bool IsOrthonormal(float tolerance) const;

    // Gram-Schmidt on the columns: this = q * r with q orthonormal and r upper triangular. False, with q and r
    // untouched, when the columns are linearly dependent.
    bool QRDecompose(Matrix3x3& q, Matrix3x3& r) const;

    static Matrix3x3 CreateRotationX(float radians);
    static Matrix3x3 CreateRotationY(float radians);
    static Matrix3x3 CreateRotationZ(float radians);
    static constexpr Matrix3x3 CreateScale(float x, float y, float z)
    {
        return {x, 0.0f, 0.0f, 0.0f, y, 0.0f, 0.0f, 0.0f, z};
    }
    static constexpr Matrix3x3 CreateScale(const Vector3D& scale) { return CreateScale(scale.x, scale.y, scale.z); }
    // R(q): R(q) * v equals q.Rotate(v).
    static Matrix3x3 CreateRotationFromQuaternion(const Quaternion& rotation);
};

inline constexpr Matrix3x3 Matrix3x3::Identity{};

} // namespace Kestrum
