#pragma once

#include "core/math/Matrix3x3.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"

#include <cassert>
#include <cstdint>

namespace Kestrum {

class Matrix3x4;
class Quaternion;

// A 4 x 4 float matrix stored column by column (element 4 * column + row), transforming column vectors as
// M * v; the translation sits in elements 12, 13 and 14. Read row by row, the same 16 floats are the row-vector
// matrix a shader constant expects, so matrices are uploaded without transposing.
class alignas(16) Matrix4D {
public:
    float m[16] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};

    static const Matrix4D Identity;

    // The identity.
    constexpr Matrix4D() = default;
    // The values are given row by row and stored column by column.
    constexpr Matrix4D(float m00, float m01, float m02, float m03, float m10, float m11, float m12, float m13,
                       float m20, float m21, float m22, float m23, float m30, float m31, float m32, float m33)
        : m{m00, m10, m20, m30, m01, m11, m21, m31, m02, m12, m22, m32, m03, m13, m23, m33}
    {
    }
    // The 3 x 3 in the upper left, zero translation, row 3 = (0, 0, 0, 1).
    explicit Matrix4D(const Matrix3x3& rotation);
    // Rows 0 to 2 from the 3 x 4, row 3 = (0, 0, 0, 1).
    explicit Matrix4D(const Matrix3x4& rows);

    float GetElement(std::uint32_t row, std::uint32_t column) const
    {
        assert(row < 4 && column < 4);
        return m[4 * column + row];
    }
    void SetElement(std::uint32_t row, std::uint32_t column, float value)
    {
        assert(row < 4 && column < 4);
        m[4 * column + row] = value;
    }
    Vector4D GetRow(std::uint32_t row) const
    {
        return {GetElement(row, 0), GetElement(row, 1), GetElement(row, 2), GetElement(row, 3)};
    }
    Vector4D GetColumn(std::uint32_t column) const
    {
        assert(column < 4);
        return {m[4 * column], m[4 * column + 1], m[4 * column + 2], m[4 * column + 3]};
    }

    Vector3D GetTranslation() const { return {m[12], m[13], m[14]}; }
    void SetTranslation(const Vector3D& translation);
    // The upper-left 3 x 3.
    Matrix3x3 GetMatrix3x3() const;

    // this * other
    Matrix4D operator*(const Matrix4D& other) const;
    // this = this * other
    Matrix4D& operator*=(const Matrix4D& other);
    // out = a * b; out may be a or b.
    static void Multiply(const Matrix4D& a, const Matrix4D& b, Matrix4D& out);

    // M * v over all four components.
    Vector4D Transform(const Vector4D& v) const;
    // M * (x, y, z, 1) without dividing by w.
    Vector3D TransformPosition(const Vector3D& position) const;
    // The upper 3 x 3 times v: no translation.
    Vector3D TransformDirection(const Vector3D& direction) const;

    Matrix4D Transpose() const;
    float Determinant() const;
    // The cofactors over the determinant; the identity when |determinant| < FloatEpsilon.
    Matrix4D Inverse() const;
    // For rigid transforms: the transposed rotation and the translation -(R^T t).
    Matrix4D OrthonormalInverse() const;
    bool Equals(const Matrix4D& other, float tolerance) const;
    // The upper 3 x 3 is orthonormal and row 3 is (0, 0, 0, 1), both within tolerance.
    bool IsRigid(float tolerance) const;

    // matrix with its upper 3 x 3 replaced by the transpose of its inverse (identity when singular) and row 3
    // set to (0, 0, 0, 1): carries surface directions.
    static Matrix4D CreateNormalMatrix(const Matrix4D& matrix);
    // Element by element, a x (1 - t) + b x t.
    static Matrix4D Lerp(const Matrix4D& a, const Matrix4D& b, float t);
    static Matrix4D CreateTranslation(float x, float y, float z);
    static Matrix4D CreateTranslation(const Vector3D& translation);
    static Matrix4D CreateScale(float scale);
    static Matrix4D CreateScale(float x, float y, float z);
    static Matrix4D CreateScale(const Vector3D& scale);
    static Matrix4D CreateRotationX(float radians);
    static Matrix4D CreateRotationY(float radians);
    static Matrix4D CreateRotationZ(float radians);
    // unitAxis is used as given, not normalised.
    static Matrix4D CreateRotationFromAxisAngle(const Vector3D& unitAxis, float radians);
    static Matrix4D CreateRotationFromQuaternion(const Quaternion& rotation);
    static Matrix4D CreateFromRotationAndTranslation(const Quaternion& rotation, const Vector3D& position);
    // The rotation turning unit direction from into unit direction to (see Quaternion::CreateFromDirections).
    static Matrix4D CreateFromDirections(const Vector3D& to, const Vector3D& from);
    // The mirror in the plane (a, b, c, d) with unit normal (a, b, c).
    static Matrix4D CreateReflection(const Vector4D& plane);

    // Splits the upper 3 x 3 into rotation * scaleAndShear (upper triangular) and copies the translation.
    // False, with rotation and scaleAndShear untouched, when the 3 x 3 is singular.
    static bool Decompose(const Matrix4D& matrix, Matrix3x3& scaleAndShear, Matrix3x3& rotation,
                          Vector3D& translation);

    // Right-handed projections looking down -Z that map the near plane to depth 0 and the far plane to 1.
    // left, right, bottom and top are measured on the near plane; near and far are positive distances.
    static Matrix4D CreatePerspectiveOffCenter(float left, float right, float bottom, float top, float near,
                                               float far);
    // fieldOfViewY is vertical, in radians; aspect is width / height.
    static Matrix4D CreatePerspectiveFromFieldOfView(float fieldOfViewY, float aspect, float near, float far);
    static Matrix4D CreateOrthographicOffCenter(float left, float right, float bottom, float top, float near,
                                                float far);
    // Reads back the distances from a perspective or orthographic projection built above.
    static void GetNearFarFromProjection(const Matrix4D& projection, float& near, float& far);
    static float GetFieldOfViewFromProjection(const Matrix4D& projection);
    static float GetAspectRatioFromProjection(const Matrix4D& projection);

private:
    // The transposed cofactor matrix; multiplied by 1 / determinant it is the inverse.
    Matrix4D GetAdjugate() const;
};

inline constexpr Matrix4D Matrix4D::Identity{};

} // namespace Kestrum
