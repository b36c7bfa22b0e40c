/*
 * Row-major 3x3 arithmetic: products, inverse, a QR split and rotation builders. Vectors are
 * columns, so in a product the right-hand factor acts first. Inverse and QRDecompose both guard
 * against dependent columns, the first by returning the identity and the second by returning
 * false.
 */
#include "core/math/Matrix3x3.h"

#include "core/math/Quaternion.h"

namespace Kestrum {

Matrix3x3 Matrix3x3::operator*(const Matrix3x3& other) const
{
    Matrix3x3 product;
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 3; ++column)
            product.SetElement(row, column, Vector3D::Dot(GetRow(row), other.GetColumn(column)));
    }
    return product;
}

Vector3D Matrix3x3::Transform(const Vector3D& v) const
{
    return {Vector3D::Dot(GetRow(0), v), Vector3D::Dot(GetRow(1), v), Vector3D::Dot(GetRow(2), v)};
}

float Matrix3x3::Determinant() const
{
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
           m[2] * (m[3] * m[7] - m[4] * m[6]);
}

Matrix3x3 Matrix3x3::Inverse() const
{
    const float determinant = Determinant();
    // The determinant is the cube of a uniform scale: 0.004 gives 6.4e-8, which is under the limit
    // and returns the identity, while 0.01 gives 1e-6 and is inverted.
    if (Abs(determinant) < FloatEpsilon)
        return Identity;
    const float scale = 1.0f / determinant;
    // The cofactors are written already transposed: the second value belongs to element (1, 0).
    return {(m[4] * m[8] - m[5] * m[7]) * scale, (m[2] * m[7] - m[1] * m[8]) * scale,
            (m[1] * m[5] - m[2] * m[4]) * scale, (m[5] * m[6] - m[3] * m[8]) * scale,
            (m[0] * m[8] - m[2] * m[6]) * scale, (m[2] * m[3] - m[0] * m[5]) * scale,
            (m[3] * m[7] - m[4] * m[6]) * scale, (m[1] * m[6] - m[0] * m[7]) * scale,
            (m[0] * m[4] - m[1] * m[3]) * scale};
}

Matrix3x3 Matrix3x3::Transpose() const { return {m[0], m[3], m[6], m[1], m[4], m[7], m[2], m[5], m[8]}; }

bool Matrix3x3::Equals(const Matrix3x3& other, float tolerance) const
{
    for (std::uint32_t i = 0; i < 9; ++i) {
        if (!Kestrum::Equals(m[i], other.m[i], tolerance))
            return false;
    }
    return true;
}

bool Matrix3x3::IsOrthonormal(float tolerance) const { return Inverse().Equals(Transpose(), tolerance); }

bool Matrix3x3::QRDecompose(Matrix3x3& q, Matrix3x3& r) const
{
    const Vector3D c0 = GetColumn(0);
    const Vector3D c1 = GetColumn(1);
    const Vector3D c2 = GetColumn(2);

    Vector3D u0 = c0;
    if (!u0.Normalize(NormalizeEpsilon))
        return false;
    // What remains of c1 is perpendicular to u0; if almost nothing remains, the two columns are
    // parallel and no basis exists.
    Vector3D u1 = c1 - Vector3D::Project(u0, c1);
    if (!u1.Normalize(NormalizeEpsilon))
        return false;
    Vector3D u2 = c2 - Vector3D::Project(u0, c2);
    // Projecting the remainder rather than c2 loses less orthogonality to rounding.
    u2 = u2 - Vector3D::Project(u1, u2);
    if (!u2.Normalize(NormalizeEpsilon))
        return false;

    // The columns were copied into locals and the outputs are written only now, so q or r may be
    // this matrix itself.
    q = {u0.x, u1.x, u2.x, u0.y, u1.y, u2.y, u0.z, u1.z, u2.z};
    r = {u0.Dot(c0), u0.Dot(c1), u0.Dot(c2), 0.0f, u1.Dot(c1), u1.Dot(c2), 0.0f, 0.0f, u2.Dot(c2)};
    return true;
}

Matrix3x3 Matrix3x3::CreateRotationX(float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    // A positive angle turns +Y towards +Z: a quarter turn takes (0, 1, 0) to (0, 0, 1).
    return {1.0f, 0.0f, 0.0f, 0.0f, c, -s, 0.0f, s, c};
}

Matrix3x3 Matrix3x3::CreateRotationY(float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    // The minus sign sits below the diagonal here because a positive angle turns +Z towards +X.
    return {c, 0.0f, s, 0.0f, 1.0f, 0.0f, -s, 0.0f, c};
}

Matrix3x3 Matrix3x3::CreateRotationZ(float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    // A positive angle turns +X towards +Y.
    return {c, -s, 0.0f, s, c, 0.0f, 0.0f, 0.0f, 1.0f};
}

Matrix3x3 Matrix3x3::CreateRotationFromQuaternion(const Quaternion& q)
{
    const float w = q.w;
    const float x = q.x;
    const float y = q.y;
    const float z = q.z;
    // Needs a unit quaternion. A quarter turn about Z, w = z = 0.7071, gives the first row 0, -1,
    // 0, as CreateRotationZ does.
    return {1.0f - 2.0f * y * y - 2.0f * z * z, 2.0f * x * y - 2.0f * w * z,        2.0f * x * z + 2.0f * w * y,
            2.0f * x * y + 2.0f * w * z,        1.0f - 2.0f * x * x - 2.0f * z * z, 2.0f * y * z - 2.0f * w * x,
            2.0f * x * z - 2.0f * w * y,        2.0f * y * z + 2.0f * w * x,        1.0f - 2.0f * x * x - 2.0f * y * y};
}

} // namespace Kestrum
