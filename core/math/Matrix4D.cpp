/*
 * Builds, combines and inverts 4x4 transforms for column vectors, and reads near, far, field of
 * view and aspect back out of projections. Element (row, column) is stored at m[4 * column + row],
 * while the sixteen-value constructor takes its values row by row, so the brace lists read like
 * the written matrix. Rotations and scales are made as Matrix3x3 and widened with an identity last
 * row and column. In a product the right-hand factor acts first. The projections look down -Z and
 * map depth to 0 at near and 1 at far.
 */
#include "core/math/Matrix4D.h"

#include "core/math/DirectionRotation.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Quaternion.h"

namespace Kestrum {

namespace {

Matrix4D CreateFromUpperLeft3x3(const Matrix3x3& upperLeft)
{
    const float* const r = upperLeft.m;
    return {r[0], r[1], r[2], 0.0f, r[3], r[4], r[5], 0.0f, r[6], r[7], r[8], 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
}

} // namespace

Matrix4D::Matrix4D(const Matrix3x3& rotation) : Matrix4D(CreateFromUpperLeft3x3(rotation)) {}

Matrix4D::Matrix4D(const Matrix3x4& rows)
{
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column)
            SetElement(row, column, rows.GetElement(row, column));
    }
    // These four are row 3, which the three source rows do not hold; (0, 0, 0, 1) keeps the
    // transform affine.
    m[3] = 0.0f;
    m[7] = 0.0f;
    m[11] = 0.0f;
    m[15] = 1.0f;
}

void Matrix4D::SetTranslation(const Vector3D& translation)
{
    // Overwrites the first three elements of column 3 and leaves the rest, so an earlier
    // translation is replaced, not added to.
    m[12] = translation.x;
    m[13] = translation.y;
    m[14] = translation.z;
}

// Steps of 4 walk along a row of the column-major storage, giving the row order that Matrix3x3
// takes.
Matrix3x3 Matrix4D::GetMatrix3x3() const { return {m[0], m[4], m[8], m[1], m[5], m[9], m[2], m[6], m[10]}; }

Matrix4D Matrix4D::operator*(const Matrix4D& other) const
{
    Matrix4D product;
    Multiply(*this, other, product);
    return product;
}

Matrix4D& Matrix4D::operator*=(const Matrix4D& other)
{
    Multiply(*this, other, *this);
    return *this;
}

// Column j of the product is the sum over k of b(k, j) times column k of a.
void Matrix4D::Multiply(const Matrix4D& a, const Matrix4D& b, Matrix4D& out)
{
    // The product is gathered here first because out may be a or b, as in operator*=; writing
    // straight to out would change inputs still to be read.
    alignas(16) float product[16];
    for (std::uint32_t column = 0; column < 4; ++column) {
        float* const target = product + 4 * column;
        const float* const weights = b.m + 4 * column;
        for (std::uint32_t row = 0; row < 4; ++row)
            target[row] = a.m[row] * weights[0] + a.m[4 + row] * weights[1] + a.m[8 + row] * weights[2] +
                          a.m[12 + row] * weights[3];
    }
    for (std::uint32_t i = 0; i < 16; ++i)
        out.m[i] = product[i];
}

Vector4D Matrix4D::Transform(const Vector4D& v) const
{
    return {m[0] * v.x + m[4] * v.y + m[8] * v.z + m[12] * v.w, m[1] * v.x + m[5] * v.y + m[9] * v.z + m[13] * v.w,
            m[2] * v.x + m[6] * v.y + m[10] * v.z + m[14] * v.w, m[3] * v.x + m[7] * v.y + m[11] * v.z + m[15] * v.w};
}

Vector3D Matrix4D::TransformPosition(const Vector3D& position) const
{
    // Row 3 is not applied and nothing is divided by w, so a point going through a perspective
    // matrix needs Transform with w = 1 instead.
    return TransformDirection(position) + GetTranslation();
}

Vector3D Matrix4D::TransformDirection(const Vector3D& direction) const
{
    // Translation is left out, but scale is not: a unit direction can come back with another
    // length.
    return {m[0] * direction.x + m[4] * direction.y + m[8] * direction.z,
            m[1] * direction.x + m[5] * direction.y + m[9] * direction.z,
            m[2] * direction.x + m[6] * direction.y + m[10] * direction.z};
}

Matrix4D Matrix4D::Transpose() const
{
    // Handing the values over in storage order to a constructor that reads rows is what swaps rows
    // and columns.
    return {m[0], m[1], m[2],  m[3],  m[4],  m[5],  m[6],  m[7],
            m[8], m[9], m[10], m[11], m[12], m[13], m[14], m[15]};
}

Matrix4D Matrix4D::GetAdjugate() const
{
    // Each entry is a signed 3x3 cofactor, already transposed, so this matrix times the adjugate
    // is the determinant times the identity. Nothing is divided, so singular matrices have one
    // too.
    Matrix4D adjugate;
    float* const a = adjugate.m;
    a[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    a[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    a[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    a[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    a[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    a[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    a[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    a[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    a[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    a[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    a[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    a[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    a[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    a[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    a[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    a[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    return adjugate;
}

float Matrix4D::Determinant() const
{
    const Matrix4D adjugate = GetAdjugate();
    // Expansion down column 0: m[0] to m[3] are multiplied by their cofactors, which form row 0 of
    // the adjugate.
    return m[0] * adjugate.m[0] + m[1] * adjugate.m[4] + m[2] * adjugate.m[8] + m[3] * adjugate.m[12];
}

Matrix4D Matrix4D::Inverse() const
{
    Matrix4D inverse = GetAdjugate();
    // The same sum as in Determinant, repeated here so that the adjugate is computed only once.
    const float determinant = m[0] * inverse.m[0] + m[1] * inverse.m[4] + m[2] * inverse.m[8] + m[3] * inverse.m[12];
    // A nearly singular matrix gives the identity with no other signal; a caller that must tell
    // the cases apart has to check Determinant itself.
    if (Abs(determinant) < FloatEpsilon)
        return Identity;
    const float scale = 1.0f / determinant;
    for (float& element : inverse.m)
        element *= scale;
    return inverse;
}

Matrix4D Matrix4D::OrthonormalInverse() const
{
    // Holds only for a rigid matrix (see IsRigid), where the transpose undoes the rotation; scale
    // would not be undone.
    Matrix4D inverse(GetMatrix3x3().Transpose());
    // The old translation has to be rotated back before it is negated. For a quarter turn about Z
    // with translation (5, 0, 0), the inverse has translation (0, 5, 0).
    inverse.SetTranslation(-inverse.TransformDirection(GetTranslation()));
    return inverse;
}

bool Matrix4D::Equals(const Matrix4D& other, float tolerance) const
{
    for (std::uint32_t i = 0; i < 16; ++i) {
        if (!Kestrum::Equals(m[i], other.m[i], tolerance))
            return false;
    }
    return true;
}

bool Matrix4D::IsRigid(float tolerance) const
{
    // A mirror passes as well, since its inverse also equals its transpose.
    return GetMatrix3x3().IsOrthonormal(tolerance) && GetRow(3).Equals(Vector4D(0.0f, 0.0f, 0.0f, 1.0f), tolerance);
}

Matrix4D Matrix4D::CreateNormalMatrix(const Matrix4D& matrix)
{
    // The inverse transpose keeps normals perpendicular to their surface under uneven scale: a
    // scale of (2, 1, 1) becomes (0.5, 1, 1). Transformed normals may need normalising, and a
    // singular upper part leaves them unturned.
    Matrix4D normalMatrix(matrix.GetMatrix3x3().Inverse().Transpose());
    normalMatrix.SetTranslation(matrix.GetTranslation());
    return normalMatrix;
}

Matrix4D Matrix4D::CreateTranslation(float x, float y, float z)
{
    Matrix4D translation;
    translation.SetTranslation({x, y, z});
    return translation;
}

Matrix4D Matrix4D::CreateTranslation(const Vector3D& translation)
{
    return CreateTranslation(translation.x, translation.y, translation.z);
}

Matrix4D Matrix4D::CreateScale(float scale) { return CreateScale(scale, scale, scale); }

Matrix4D Matrix4D::CreateScale(float x, float y, float z) { return Matrix4D(Matrix3x3::CreateScale(x, y, z)); }

Matrix4D Matrix4D::CreateScale(const Vector3D& scale) { return CreateScale(scale.x, scale.y, scale.z); }

Matrix4D Matrix4D::CreateRotationX(float radians) { return Matrix4D(Matrix3x3::CreateRotationX(radians)); }

Matrix4D Matrix4D::CreateRotationY(float radians) { return Matrix4D(Matrix3x3::CreateRotationY(radians)); }

Matrix4D Matrix4D::CreateRotationZ(float radians) { return Matrix4D(Matrix3x3::CreateRotationZ(radians)); }

Matrix4D Matrix4D::CreateRotationFromAxisAngle(const Vector3D& unitAxis, float radians)
{
    const float c = Cos(radians);
    const float s = Sin(radians);
    const float t = 1.0f - c;
    const float x = unitAxis.x;
    const float y = unitAxis.y;
    const float z = unitAxis.z;
    // The axis must have unit length, or the result is no longer a pure rotation. For the Z axis
    // this reduces to CreateRotationZ.
    return Matrix4D(Matrix3x3(c + x * x * t, x * y * t - z * s, x * z * t + y * s, x * y * t + z * s, c + y * y * t,
                              y * z * t - x * s, x * z * t - y * s, y * z * t + x * s, c + z * z * t));
}

Matrix4D Matrix4D::CreateRotationFromQuaternion(const Quaternion& rotation)
{
    return Matrix4D(Matrix3x3::CreateRotationFromQuaternion(rotation));
}

Matrix4D Matrix4D::CreateFromRotationAndTranslation(const Quaternion& rotation, const Vector3D& position)
{
    Matrix4D transform = CreateRotationFromQuaternion(rotation);
    // Set after the rotation is built, so points are rotated about the origin first and then
    // moved.
    transform.SetTranslation(position);
    return transform;
}

Matrix4D Matrix4D::CreateFromDirections(const Vector3D& to, const Vector3D& from)
{
    Vector3D axis;
    float radians = 0.0f;
    // Both directions must be unit vectors, because the angle is the arc cosine of their plain dot
    // product.
    GetRotationBetweenDirections(to, from, axis, radians);
    return CreateRotationFromAxisAngle(axis, radians);
}

Matrix4D Matrix4D::CreateReflection(const Vector4D& plane)
{
    // The plane is n.p + w = 0 with n of unit length. For (0, 1, 0, -2), the plane y = 2, the
    // translation is +4 and y = 5 maps to -5 + 4 = -1.
    const Vector3D n = plane.GetXYZ();
    Matrix4D reflection(Matrix3x3(1.0f - 2.0f * n.x * n.x, -2.0f * n.x * n.y, -2.0f * n.x * n.z,
                                  -2.0f * n.y * n.x, 1.0f - 2.0f * n.y * n.y, -2.0f * n.y * n.z,
                                  -2.0f * n.z * n.x, -2.0f * n.z * n.y, 1.0f - 2.0f * n.z * n.z));
    reflection.SetTranslation(n * (-2.0f * plane.w));
    return reflection;
}

bool Matrix4D::Decompose(const Matrix4D& matrix, Matrix3x3& scaleAndShear, Matrix3x3& rotation,
                         Vector3D& translation)
{
    translation = matrix.GetTranslation();
    // The upper part equals rotation * scaleAndShear, so scale and shear act first. The factor's
    // diagonal is positive, which puts any mirroring into rotation. On false only translation has
    // been written.
    return matrix.GetMatrix3x3().QRDecompose(rotation, scaleAndShear);
}

Matrix4D Matrix4D::CreatePerspectiveOffCenter(float left, float right, float bottom, float top, float near,
                                              float far)
{
    const float width = right - left;
    const float height = top - bottom;
    const float depth = far - near;
    // Row 3 sets w to -z, the distance in front of the eye. With near 1 and far 101, both depth
    // terms are -1.01: z = -1 gives depth 0, and z = -101 gives 101 / 101 = 1.
    return {2.0f * near / width, 0.0f, (right + left) / width, 0.0f,
            0.0f, 2.0f * near / height, (top + bottom) / height, 0.0f,
            0.0f, 0.0f, -far / depth, -near * far / depth,
            0.0f, 0.0f, -1.0f, 0.0f};
}

Matrix4D Matrix4D::CreatePerspectiveFromFieldOfView(float fieldOfViewY, float aspect, float near, float far)
{
    // The angle is the full vertical one in radians, so half of it reaches the top edge: a right
    // angle with near 1 gives top 1. aspect is width over height.
    const float top = near * Tan(fieldOfViewY * 0.5f);
    const float right = top * aspect;
    return CreatePerspectiveOffCenter(-right, right, -top, top, near, far);
}

Matrix4D Matrix4D::CreateOrthographicOffCenter(float left, float right, float bottom, float top, float near,
                                               float far)
{
    const float width = right - left;
    const float height = top - bottom;
    const float depth = far - near;
    // w stays 1, so size does not change with distance and depth is linear: with near 1 and far
    // 11, z = -6 gives 0.5.
    return {2.0f / width, 0.0f, 0.0f, -(right + left) / width,
            0.0f, 2.0f / height, 0.0f, -(top + bottom) / height,
            0.0f, 0.0f, -1.0f / depth, -near / depth,
            0.0f, 0.0f, 0.0f, 1.0f};
}

void Matrix4D::GetNearFarFromProjection(const Matrix4D& projection, float& near, float& far)
{
    const float m22 = projection.GetElement(2, 2);
    const float m23 = projection.GetElement(2, 3);
    // Element (3, 2) is -1 in the perspective matrices built above and 0 in the orthographic ones.
    const bool isPerspective = projection.GetElement(3, 2) < 0.0f;
    near = m23 / m22;
    // In perspective, m22 + 1 is -near / depth, so the division leaves far: -1.01 / -0.01 is 101.
    // In orthographic, -1 / m22 is the depth range, added to near.
    far = isPerspective ? m23 / (m22 + 1.0f) : near - 1.0f / m22;
}

float Matrix4D::GetFieldOfViewFromProjection(const Matrix4D& projection)
{
    // Element (1, 1) is the cotangent of half the angle when top and bottom are symmetric; a value
    // of 1 gives a right angle.
    return 2.0f * Atan(1.0f / projection.GetElement(1, 1));
}

float Matrix4D::GetAspectRatioFromProjection(const Matrix4D& projection)
{
    // These are 2 * near / height and 2 * near / width, so near cancels out and width / height
    // remains; orthographic matrices give the same ratio.
    return projection.GetElement(1, 1) / projection.GetElement(0, 0);
}

Matrix4D Matrix4D::Lerp(const Matrix4D& a, const Matrix4D& b, const float t)
{
    Matrix4D result;
    // Blending element by element does not keep rotations rigid: halfway between the identity and
    // a half turn about Z, the x and y axes shrink to zero.
    for (std::uint32_t i = 0; i < 16; ++i)
        result.m[i] = a.m[i] * (1.0f - t) + b.m[i] * t;
    return result;
}

} // namespace Kestrum
