/*
 * Checks the matrix types against hand-computed values, against the definitions of the operations
 * and against each other. The tests fix the conventions callers depend on: column vectors, storage
 * by column, a view along negative z and depth from 0 to 1. They also fix what happens on singular
 * input, where inverses fall back to identity and decompositions return false.
 */
#include "core/math/Matrix3x3.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "tests/core/math/MathTestPrinters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace Kestrum {
namespace {

// For results that go through rounding. Checks on values that are merely copied or set use a
// tolerance of zero instead.
constexpr float Tolerance = 1e-5f;

// The rightmost factor acts first: scale, then the rotations about x and y, then the translation.
// The uneven scale keeps the result from being rigid, so shortcuts valid only for rotations fail
// on it.
Matrix4D CreateSampleTransform()
{
    return Matrix4D::CreateTranslation(1.0f, -2.0f, 3.0f) * Matrix4D::CreateRotationY(0.7f) *
           Matrix4D::CreateRotationX(-0.3f) * Matrix4D::CreateScale(2.0f, 0.5f, 3.0f);
}

TEST(Matrix4D, StoresRowByRowArgumentsColumnByColumn)
{
    const Matrix4D m(1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f, 7.0f, 8.0f, 9.0f, 10.0f, 11.0f, 12.0f, 13.0f, 14.0f, 15.0f,
                     16.0f);
    // Element (row, column) sits at m[row + 4 * column]. The argument 4 is at row 0, column 3, and
    // so lands in m[12].
    const float expected[16] = {1, 5, 9, 13, 2, 6, 10, 14, 3, 7, 11, 15, 4, 8, 12, 16};
    for (std::uint32_t i = 0; i < 16; ++i)
        EXPECT_EQ(m.m[i], expected[i]) << i;
    EXPECT_EQ(m.GetElement(0, 3), 4.0f);
    EXPECT_EQ(m.GetElement(3, 0), 13.0f);
    EXPECT_TRUE(m.GetRow(1).Equals({5.0f, 6.0f, 7.0f, 8.0f}, 0.0f));
    EXPECT_TRUE(m.GetColumn(2).Equals({3.0f, 7.0f, 11.0f, 15.0f}, 0.0f));

    const Matrix4D transposed = m.Transpose();
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column)
            EXPECT_EQ(transposed.GetElement(row, column), m.GetElement(column, row));
    }
    // Sixteen floats fill the 64 bytes exactly, leaving no padding.
    EXPECT_EQ(alignof(Matrix4D), 16u);
    EXPECT_EQ(sizeof(Matrix4D), 64u);
}

TEST(Matrix4D, TranslationLivesInElementsTwelveToFourteen)
{
    const Matrix4D translation = Matrix4D::CreateTranslation(1.0f, 2.0f, 3.0f);
    float expected[16];
    std::memcpy(expected, Matrix4D::Identity.m, sizeof(expected));
    expected[12] = 1.0f;
    expected[13] = 2.0f;
    expected[14] = 3.0f;
    // A byte comparison is stricter than float equality: even a -0.0 in place of 0.0 would fail.
    EXPECT_EQ(std::memcmp(translation.m, expected, sizeof(expected)), 0);
    EXPECT_TRUE(translation.GetTranslation().Equals({1.0f, 2.0f, 3.0f}, 0.0f));
    EXPECT_TRUE(translation.TransformPosition({1.0f, 1.0f, 1.0f}).Equals({2.0f, 3.0f, 4.0f}, 0.0f));
    EXPECT_TRUE(translation.TransformDirection({1.0f, 1.0f, 1.0f}).Equals({1.0f, 1.0f, 1.0f}, 0.0f));
    // The translation is scaled by w. With w = 0 it vanishes, and with w = 2 the x result is 1 + 2
    // * 1 = 3.
    EXPECT_TRUE(translation.Transform({1.0f, 1.0f, 1.0f, 0.0f}).Equals({1.0f, 1.0f, 1.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(translation.Transform({1.0f, 1.0f, 1.0f, 2.0f}).Equals({3.0f, 5.0f, 7.0f, 2.0f}, 0.0f));
}

TEST(Matrix4D, ProductsApplyTheRightFactorFirst)
{
    const Matrix4D translate = Matrix4D::CreateTranslation(5.0f, 0.0f, 0.0f);
    const Matrix4D rotate = Matrix4D::CreateRotationZ(Pi / 2.0f);
    const Vector3D point(1.0f, 0.0f, 0.0f);
    // Rotate (1, 0, 0) to (0, 1, 0), then move it.
    EXPECT_TRUE((translate * rotate).TransformPosition(point).Equals({5.0f, 1.0f, 0.0f}, Tolerance));
    // Move to (6, 0, 0), then rotate.
    EXPECT_TRUE((rotate * translate).TransformPosition(point).Equals({0.0f, 6.0f, 0.0f}, Tolerance));

    const Matrix4D a = CreateSampleTransform();
    const Matrix4D b = Matrix4D::CreatePerspectiveFromFieldOfView(1.0f, 1.5f, 0.5f, 50.0f);
    // Builds the product from its definition, row of a times column of b, as a reference
    // independent of the multiplication under test.
    Matrix4D expected;
    for (std::uint32_t row = 0; row < 4; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column)
            expected.SetElement(row, column, a.GetRow(row).Dot(b.GetColumn(column)));
    }
    EXPECT_TRUE((a * b).Equals(expected, Tolerance));

    // The result may be either operand.
    Matrix4D inPlace = a;
    inPlace *= b;
    EXPECT_TRUE(inPlace.Equals(expected, Tolerance));
    Matrix4D right = b;
    // The output aliases the right operand here and the left one above. A product written element
    // by element into its operand would read values it had already overwritten.
    Matrix4D::Multiply(a, right, right);
    EXPECT_TRUE(right.Equals(expected, Tolerance));
}

TEST(Matrix4D, InverseUndoesTheTransformAndFallsBackToIdentityWhenSingular)
{
    // One affine transform, one projection and one matrix with a general bottom row, so an inverse
    // that assumes a bottom row of (0, 0, 0, 1) cannot pass.
    const Matrix4D invertible[] = {
        CreateSampleTransform(),
        Matrix4D::CreatePerspectiveOffCenter(-1.0f, 2.0f, -0.5f, 1.0f, 0.1f, 100.0f),
        Matrix4D(2.0f, 1.0f, 0.0f, 0.0f, 1.0f, 3.0f, 1.0f, 0.0f, 0.0f, 1.0f, 4.0f, 1.0f, 1.0f, 0.0f, 0.0f, 2.0f),
    };
    for (const Matrix4D& m : invertible) {
        // Both orders are tried, with a wider tolerance because the errors of the inverse and of
        // the product add up.
        EXPECT_TRUE((m * m.Inverse()).Equals(Matrix4D::Identity, 1e-4f)) << testing::PrintToString(m);
        EXPECT_TRUE((m.Inverse() * m).Equals(Matrix4D::Identity, 1e-4f)) << testing::PrintToString(m);
    }
    EXPECT_NEAR(Matrix4D::CreateScale(2.0f, 3.0f, 4.0f).Determinant(), 24.0f, Tolerance);

    // The first has a zero axis, and in the second row 1 is twice row 0.
    const Matrix4D singular[] = {
        Matrix4D::CreateScale(1.0f, 0.0f, 1.0f),
        Matrix4D(1.0f, 2.0f, 3.0f, 4.0f, 2.0f, 4.0f, 6.0f, 8.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f),
        // Determinant 1e-8: below the threshold though not exactly singular.
        Matrix4D::CreateScale(1e-4f, 1e-4f, 1.0f),
    };
    // The fallback must be identity exactly, so callers get a usable matrix rather than
    // infinities.
    for (const Matrix4D& m : singular)
        EXPECT_TRUE(m.Inverse().Equals(Matrix4D::Identity, 0.0f)) << testing::PrintToString(m);
}

TEST(Matrix4D, RigidTransformsInvertByTransposition)
{
    // The axis (1, 2, 2) has length 3, so the division makes it a unit vector, as a rotation axis
    // has to be.
    const Matrix4D rigid = Matrix4D::CreateFromRotationAndTranslation(
        Quaternion::CreateFromAxisAngle(Vector3D(1.0f, 2.0f, 2.0f) / 3.0f, 2.0f), {4.0f, -1.0f, 0.5f});
    EXPECT_TRUE(rigid.IsRigid(Tolerance));
    // The shortcut must agree with the general inverse, which holds only for a rotation plus a
    // translation.
    EXPECT_TRUE(rigid.OrthonormalInverse().Equals(rigid.Inverse(), Tolerance));
    EXPECT_TRUE((rigid * rigid.OrthonormalInverse()).Equals(Matrix4D::Identity, Tolerance));

    EXPECT_FALSE(CreateSampleTransform().IsRigid(Tolerance));
    Matrix4D projective = rigid;
    // The rotation part is still orthonormal, so only a check of the bottom row can reject this
    // matrix.
    projective.SetElement(3, 0, 0.1f);
    EXPECT_FALSE(projective.IsRigid(Tolerance));
}

TEST(Matrix4D, NormalMatrixKeepsSurfaceDirectionsPerpendicular)
{
    const Matrix4D transform = CreateSampleTransform();
    const Matrix4D normalMatrix = Matrix4D::CreateNormalMatrix(transform);
    // The two vectors start perpendicular: 1 * 1 + 1 * -1 = 0. The scale turns the tangent into
    // (2, 0.5, 0); scaling the normal likewise would give a dot product of 3.75. The inverse
    // transpose gives (0.5, -2, 0) and 1 - 1 = 0, and the rotations that follow do not change it.
    const Vector3D tangent(1.0f, 1.0f, 0.0f);
    const Vector3D normal(1.0f, -1.0f, 0.0f);
    EXPECT_NEAR(Vector3D::Dot(transform.TransformDirection(tangent), normalMatrix.TransformDirection(normal)), 0.0f,
                Tolerance);
    // Only the upper 3x3 part is replaced; the translation is carried over unchanged.
    EXPECT_TRUE(normalMatrix.GetTranslation().Equals(transform.GetTranslation(), 0.0f));
    EXPECT_TRUE(normalMatrix.GetRow(3).Equals({0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));

    // The zero scale on y leaves no inverse to transpose, so the 3x3 part must become identity.
    const Matrix4D flat = Matrix4D::CreateScale(1.0f, 0.0f, 1.0f) * Matrix4D::CreateTranslation(1.0f, 2.0f, 3.0f);
    EXPECT_TRUE(Matrix4D::CreateNormalMatrix(flat).GetMatrix3x3().Equals(Matrix3x3::Identity, 0.0f));
}

TEST(Matrix4D, AxisAngleRotationMatchesTheQuaternion)
{
    struct Case {
        Vector3D axis;
        float angle;
    };
    // All axes have unit length, and the angles include a negative one and one close to half a
    // turn.
    const Case cases[] = {{Vector3D::UnitX, 0.4f},
                          {Vector3D::UnitY, -2.5f},
                          {Vector3D(0.0f, 0.6f, 0.8f), 1.0f},
                          {Vector3D(1.0f, -2.0f, 2.0f) / 3.0f, 3.1f}};
    for (const Case& c : cases) {
        const Matrix4D expected =
            Matrix4D::CreateRotationFromQuaternion(Quaternion::CreateFromAxisAngle(c.axis, c.angle));
        EXPECT_TRUE(Matrix4D::CreateRotationFromAxisAngle(c.axis, c.angle).Equals(expected, Tolerance))
            << testing::PrintToString(c.axis) << " " << c.angle;
    }
    // Ties the sense of rotation to CreateRotationZ, which the quaternion comparison alone would
    // not do.
    EXPECT_TRUE(Matrix4D::CreateRotationFromAxisAngle(Vector3D::UnitZ, 0.8f)
                    .Equals(Matrix4D::CreateRotationZ(0.8f), Tolerance));
}

TEST(Matrix4D, ReflectionMirrorsPointsInThePlane)
{
    // The plane y = 1.
    const Matrix4D mirror = Matrix4D::CreateReflection({0.0f, 1.0f, 0.0f, -1.0f});
    // The plane equation is y - 1 = 0, so y becomes 2 - y: 0 maps to 2, and a point at y = 1 stays
    // put.
    EXPECT_TRUE(mirror.TransformPosition({3.0f, 0.0f, 4.0f}).Equals({3.0f, 2.0f, 4.0f}, Tolerance));
    EXPECT_TRUE(mirror.TransformPosition({3.0f, 1.0f, 4.0f}).Equals({3.0f, 1.0f, 4.0f}, Tolerance));
    // A reflection is its own inverse.
    EXPECT_TRUE((mirror * mirror).Equals(Matrix4D::Identity, Tolerance));
    EXPECT_TRUE(mirror.GetRow(3).Equals({0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
}

TEST(Matrix4D, DecomposeSplitsRotationScaleAndTranslation)
{
    const Quaternion rotation = Quaternion::CreateFromAxisAngle(Vector3D(0.0f, 0.6f, 0.8f), 0.9f);
    // The scale is on the right and acts before the rotation, so the expected scale matrix is
    // diagonal.
    const Matrix4D transform = Matrix4D::CreateFromRotationAndTranslation(rotation, {1.0f, 2.0f, 3.0f}) *
                               Matrix4D::CreateScale(2.0f, 3.0f, 4.0f);
    Matrix3x3 scale;
    Matrix3x3 rotationPart;
    Vector3D translation;
    // Stops the test on failure, since the outputs read below would then hold no result.
    ASSERT_TRUE(Matrix4D::Decompose(transform, scale, rotationPart, translation));
    EXPECT_TRUE(rotationPart.Equals(Matrix3x3::CreateRotationFromQuaternion(rotation), Tolerance));
    EXPECT_TRUE(scale.Equals(Matrix3x3::CreateScale(2.0f, 3.0f, 4.0f), 1e-4f)) << testing::PrintToString(scale);
    EXPECT_TRUE(translation.Equals({1.0f, 2.0f, 3.0f}, 0.0f));

    // The nines are markers: when the input cannot be decomposed, both matrices must keep their
    // old contents.
    Matrix3x3 untouchedScale(9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f);
    Matrix3x3 untouchedRotation = untouchedScale;
    EXPECT_FALSE(Matrix4D::Decompose(Matrix4D::CreateScale(1.0f, 1.0f, 0.0f), untouchedScale, untouchedRotation,
                                     translation));
    EXPECT_EQ(untouchedScale.m[0], 9.0f);
    EXPECT_EQ(untouchedRotation.m[8], 9.0f);
}

TEST(Matrix4D, ProjectionsMapNearToDepthZeroAndFarToOne)
{
    struct Case {
        const char* name;
        Matrix4D projection;
        float near;
        float far;
    };
    const Case cases[] = {
        {"perspective", Matrix4D::CreatePerspectiveFromFieldOfView(1.2f, 16.0f / 9.0f, 0.5f, 200.0f), 0.5f, 200.0f},
        {"off-centre perspective", Matrix4D::CreatePerspectiveOffCenter(-1.0f, 3.0f, -2.0f, 1.0f, 2.0f, 40.0f), 2.0f,
         40.0f},
        {"orthographic", Matrix4D::CreateOrthographicOffCenter(-4.0f, 4.0f, -3.0f, 3.0f, 1.0f, 11.0f), 1.0f, 11.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The view looks along negative z, so a point at distance near has z = -near. Its x and y
        // are off the axis to show that they do not affect depth.
        const Vector4D nearPoint = c.projection.Transform({0.3f, -0.2f, -c.near, 1.0f});
        const Vector4D farPoint = c.projection.Transform({0.3f, -0.2f, -c.far, 1.0f});
        // Depth is z / w after the projection. For the orthographic case w is 1 and the division
        // changes nothing.
        EXPECT_NEAR(nearPoint.z / nearPoint.w, 0.0f, Tolerance);
        EXPECT_NEAR(farPoint.z / farPoint.w, 1.0f, Tolerance);
        float near = 0.0f;
        float far = 0.0f;
        Matrix4D::GetNearFarFromProjection(c.projection, near, far);
        // The tolerances scale with the distances. Far gets a looser one: for 200 it may be off by
        // 0.2, while near at 0.5 may be off by only 0.00005.
        EXPECT_NEAR(near, c.near, c.near * 1e-4f);
        EXPECT_NEAR(far, c.far, c.far * 1e-3f);
    }

    // The corners of the near rectangle land on the edges of clip space.
    const Matrix4D offCentre = Matrix4D::CreatePerspectiveOffCenter(-1.0f, 3.0f, -2.0f, 1.0f, 2.0f, 40.0f);
    // The bounds are left -1, right 3, bottom -2 and top 1 at distance 2, so this point is the
    // upper right corner and must reach (1, 1) after division by w.
    const Vector4D topRight = offCentre.Transform({3.0f, 1.0f, -2.0f, 1.0f});
    const Vector4D bottomLeft = offCentre.Transform({-1.0f, -2.0f, -2.0f, 1.0f});
    EXPECT_TRUE((Vector3D(topRight.x, topRight.y, 0.0f) / topRight.w).Equals({1.0f, 1.0f, 0.0f}, Tolerance));
    EXPECT_TRUE((Vector3D(bottomLeft.x, bottomLeft.y, 0.0f) / bottomLeft.w).Equals({-1.0f, -1.0f, 0.0f}, Tolerance));
    const Matrix4D ortho = Matrix4D::CreateOrthographicOffCenter(-4.0f, 2.0f, -3.0f, 5.0f, 1.0f, 11.0f);
    // No division is needed here, since w must stay 1. The point lies on the right and bottom
    // edges at the near distance, hence (1, -1, 0).
    EXPECT_TRUE(ortho.Transform({2.0f, -3.0f, -1.0f, 1.0f}).Equals({1.0f, -1.0f, 0.0f, 1.0f}, Tolerance));
}

TEST(Matrix4D, FieldOfViewProjectionElementsAndReaders)
{
    // Half of the 90 degree angle has a tangent of 1, so with a square aspect both scale elements
    // are 1.
    const Matrix4D projection = Matrix4D::CreatePerspectiveFromFieldOfView(Pi / 2.0f, 1.0f, 1.0f, 100.0f);
    EXPECT_NEAR(projection.GetElement(0, 0), 1.0f, Tolerance);
    EXPECT_NEAR(projection.GetElement(1, 1), 1.0f, Tolerance);
    // This is -far / (far - near), and the next element is -near * far / (far - near). They
    // coincide only because near is 1.
    EXPECT_NEAR(projection.GetElement(2, 2), -100.0f / 99.0f, Tolerance);
    EXPECT_NEAR(projection.GetElement(2, 3), -100.0f / 99.0f, Tolerance);
    // Copies -z into w, which makes the later division shrink distant points.
    EXPECT_EQ(projection.GetElement(3, 2), -1.0f);
    EXPECT_EQ(projection.GetElement(3, 3), 0.0f);
    float near = 0.0f;
    float far = 0.0f;
    Matrix4D::GetNearFarFromProjection(projection, near, far);
    EXPECT_NEAR(near, 1.0f, Tolerance);
    EXPECT_NEAR(far, 100.0f, 1e-3f);

    // With an aspect ratio of 2 the x and y scales differ, so a reader that takes the wrong one
    // gives a wrong answer.
    const Matrix4D wide = Matrix4D::CreatePerspectiveFromFieldOfView(0.8f, 2.0f, 1.0f, 10.0f);
    EXPECT_NEAR(Matrix4D::GetFieldOfViewFromProjection(wide), 0.8f, Tolerance);
    EXPECT_NEAR(Matrix4D::GetAspectRatioFromProjection(wide), 2.0f, Tolerance);
}

TEST(Matrix4D, ConvertsToAndFromTheSmallerMatrices)
{
    const Matrix4D transform = CreateSampleTransform();
    const Matrix3x4 rows(transform);
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t column = 0; column < 4; ++column)
            EXPECT_EQ(rows.GetElement(row, column), transform.GetElement(row, column));
    }
    Matrix4D projective = transform;
    // The smaller matrix has no fourth row, so this 5 is dropped, and widening restores (0, 0, 0,
    // 1). The round trip therefore equals the unmodified transform.
    projective.SetElement(3, 1, 5.0f);
    EXPECT_TRUE(Matrix4D(Matrix3x4(projective)).Equals(transform, 0.0f));
    Matrix3x4 assigned;
    assigned = rows;
    EXPECT_EQ(std::memcmp(assigned.m, rows.m, sizeof(rows.m)), 0);

    const Matrix3x3 upperLeft = transform.GetMatrix3x3();
    // A pair of mirrored elements is checked because a transposed copy would swap them.
    EXPECT_EQ(upperLeft.GetElement(2, 0), transform.GetElement(2, 0));
    EXPECT_EQ(upperLeft.GetElement(0, 2), transform.GetElement(0, 2));
    const Matrix4D widened(upperLeft);
    EXPECT_TRUE(widened.GetTranslation().Equals(Vector3D::Zero, 0.0f));
    EXPECT_TRUE(widened.GetMatrix3x3().Equals(upperLeft, 0.0f));
    EXPECT_TRUE(widened.GetRow(3).Equals({0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
}

TEST(Matrix3x3, InverseDeterminantAndTranspose)
{
    const Matrix3x3 m(2.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 4.0f);
    // Expanding along the first row: 2 * (3 * 4 - 0 * 1) + 1 * (1 * 1 - 3 * 0) = 25.
    EXPECT_NEAR(m.Determinant(), 25.0f, Tolerance);
    EXPECT_TRUE((m * m.Inverse()).Equals(Matrix3x3::Identity, Tolerance));
    EXPECT_TRUE((m.Inverse() * m).Equals(Matrix3x3::Identity, Tolerance));
    EXPECT_TRUE(m.Transpose().GetRow(0).Equals(m.GetColumn(0), 0.0f));
    // Row 1 is twice row 0, so the determinant is zero and the result is exactly identity.
    EXPECT_TRUE(Matrix3x3(1.0f, 2.0f, 3.0f, 2.0f, 4.0f, 6.0f, 0.0f, 0.0f, 1.0f).Inverse().Equals(Matrix3x3::Identity,
                                                                                                0.0f));
    EXPECT_TRUE(Matrix3x3::CreateRotationY(0.3f).IsOrthonormal(Tolerance));
    // The columns are still perpendicular, but one has length 2, so the lengths must be tested as
    // well.
    EXPECT_FALSE(Matrix3x3::CreateScale(Vector3D(1.0f, 2.0f, 1.0f)).IsOrthonormal(Tolerance));
    EXPECT_TRUE(Matrix3x3::CreateRotationZ(Pi / 2.0f).Transform(Vector3D::UnitX).Equals(Vector3D::UnitY, Tolerance));
}

TEST(Matrix3x3, QRDecomposeFactorsIntoRotationTimesUpperTriangle)
{
    // A general matrix, a product already in the form of rotation times upper triangle, and
    // identity, which needs no change.
    const Matrix3x3 matrices[] = {
        Matrix3x3(2.0f, 0.0f, 1.0f, 1.0f, 3.0f, 0.0f, 0.0f, 1.0f, 4.0f),
        Matrix3x3::CreateRotationX(1.0f) * Matrix3x3(1.0f, 0.5f, 0.0f, 0.0f, 2.0f, 0.3f, 0.0f, 0.0f, 3.0f),
        Matrix3x3::Identity,
    };
    for (const Matrix3x3& m : matrices) {
        SCOPED_TRACE(testing::PrintToString(m));
        Matrix3x3 q;
        Matrix3x3 r;
        ASSERT_TRUE(m.QRDecompose(q, r));
        EXPECT_TRUE(q.IsOrthonormal(Tolerance));
        EXPECT_TRUE((q * r).Equals(m, Tolerance));
        // The zeros below the diagonal must be exact, with no rounding residue, so callers can
        // treat r as triangular.
        EXPECT_EQ(r.GetElement(1, 0), 0.0f);
        EXPECT_EQ(r.GetElement(2, 0), 0.0f);
        EXPECT_EQ(r.GetElement(2, 1), 0.0f);
    }

    // The second column is twice the first, so removing its part along the first leaves nothing to
    // normalise.
    const Matrix3x3 dependentColumns(1.0f, 2.0f, 0.0f, 1.0f, 2.0f, 1.0f, 1.0f, 2.0f, 0.0f);
    Matrix3x3 q(9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f, 9.0f);
    Matrix3x3 r = q;
    EXPECT_FALSE(dependentColumns.QRDecompose(q, r));
    // As with Decompose, a failed call leaves the markers in both outputs.
    EXPECT_EQ(q.m[4], 9.0f);
    EXPECT_EQ(r.m[4], 9.0f);
}

} // namespace
} // namespace Kestrum
