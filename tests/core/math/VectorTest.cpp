/*
 * Checks the two-, three- and four-component vectors against results worked out by hand. A
 * tolerance of 0 demands an exact result, which the small whole and half inputs make possible; the
 * small shared tolerance leaves room where a root or a division may round. The 3D tests go through
 * normalizing, products and component-wise operators, and the shorter 4D and 2D tests then check
 * that the same operations cover the right number of components.
 */
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/math/Vector4D.h"
#include "tests/core/math/MathTestPrinters.h"

#include <gtest/gtest.h>

#include <cfloat>

namespace Kestrum {
namespace {

constexpr float Tolerance = 1e-6f;

TEST(Vector3D, NormalizeLeavesShortVectorsAloneAndComparesTheSquaredLengthStrictly)
{
    // A row gives the vector, the limit for its squared length, whether Normalize should report a
    // division, and the vector left behind.
    struct Case {
        Vector3D input;
        float epsilon;
        bool normalized;
        Vector3D expected;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f}, NormalizeEpsilon, false, {0.0f, 0.0f, 0.0f}},
        {{3.0f, 0.0f, 4.0f}, NormalizeEpsilon, true, {0.6f, 0.0f, 0.8f}},
        // Squared length 0.25 equals the epsilon: still divided.
        {{0.5f, 0.0f, 0.0f}, 0.25f, true, {1.0f, 0.0f, 0.0f}},
        {{0.49f, 0.0f, 0.0f}, 0.25f, false, {0.49f, 0.0f, 0.0f}},
        {{1e-8f, 0.0f, 0.0f}, NormalizeEpsilon, false, {1e-8f, 0.0f, 0.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.input));
        Vector3D v = c.input;
        // Normalize works in place and returns whether it divided. Length 0.49 is above the limit
        // 0.25, but its square 0.2401 is below, so that row stays as it was.
        EXPECT_EQ(v.Normalize(c.epsilon), c.normalized);
        EXPECT_TRUE(v.Equals(c.expected, Tolerance)) << testing::PrintToString(v);
    }
    // Normalized returns the result instead of a flag, so a zero vector simply comes back as zero,
    // without a division by zero.
    EXPECT_TRUE(Vector3D(0.0f, -2.0f, 0.0f).Normalized().Equals({0.0f, -1.0f, 0.0f}, Tolerance));
    EXPECT_TRUE(Vector3D::Zero.Normalized().Equals(Vector3D::Zero, 0.0f));
}

TEST(Vector3D, CrossProductsAreRightHanded)
{
    EXPECT_TRUE(Vector3D::Cross(Vector3D::UnitX, Vector3D::UnitY).Equals(Vector3D::UnitZ, 0.0f));
    EXPECT_TRUE(Vector3D::Cross(Vector3D::UnitY, Vector3D::UnitZ).Equals(Vector3D::UnitX, 0.0f));
    EXPECT_TRUE(Vector3D::Cross(Vector3D::UnitZ, Vector3D::UnitX).Equals(Vector3D::UnitY, 0.0f));
    // By components: 2*6 - 3*5 = -3, 3*4 - 1*6 = 6 and 1*5 - 2*4 = -3.
    EXPECT_TRUE(Vector3D::Cross({1.0f, 2.0f, 3.0f}, {4.0f, 5.0f, 6.0f}).Equals({-3.0f, 6.0f, -3.0f}, 0.0f));

    // The plain cross product is (0, 0, 6); UnitCross scales it to length 1.
    EXPECT_TRUE(Vector3D::UnitCross({2.0f, 0.0f, 0.0f}, {0.0f, 3.0f, 0.0f}).Equals(Vector3D::UnitZ, Tolerance));
    // Parallel inputs have no normal: the zero cross product is returned as it is, not NaN.
    EXPECT_TRUE(Vector3D::UnitCross({1.0f, 1.0f, 0.0f}, {2.0f, 2.0f, 0.0f}).Equals(Vector3D::Zero, 0.0f));
}

TEST(Vector3D, ProjectAndTripleCrossSplitAVectorAlongAnother)
{
    const Vector3D b(2.0f, 0.0f, 0.0f);
    const Vector3D c(1.0f, 1.0f, 0.0f);
    // The first argument is the axis: (b.c / b.b) * b = 2/4 * (2, 0, 0) = (1, 0, 0).
    EXPECT_TRUE(Vector3D::Project(b, c).Equals({1.0f, 0.0f, 0.0f}, Tolerance));

    Vector3D perpendicular;
    // The result is written to the first argument.
    Vector3D::TripleCross(perpendicular, b, c);
    // The part of c perpendicular to b, scaled by |b|^2 = 4.
    EXPECT_TRUE(perpendicular.Equals({0.0f, 4.0f, 0.0f}, Tolerance));
    // c x b is (0, 0, -2), and b crossed with that is (0, 4, 0). Swapping the inner pair would
    // flip the sign.
    EXPECT_TRUE(perpendicular.Equals(Vector3D::Cross(b, Vector3D::Cross(c, b)), Tolerance));
}

TEST(Vector3D, ComponentWiseOperations)
{
    const Vector3D a(1.0f, -2.0f, 3.0f);
    const Vector3D b(-4.0f, 5.0f, 0.5f);
    EXPECT_TRUE((a + b).Equals({-3.0f, 3.0f, 3.5f}, 0.0f));
    EXPECT_TRUE((a - b).Equals({5.0f, -7.0f, 2.5f}, 0.0f));
    EXPECT_TRUE((-a).Equals({-1.0f, 2.0f, -3.0f}, 0.0f));
    EXPECT_TRUE((2.0f * a).Equals(a * 2.0f, 0.0f));
    EXPECT_TRUE((a / 2.0f).Equals({0.5f, -1.0f, 1.5f}, 0.0f));
    // Min picks per component, not per vector: x and z come from b, y from a.
    EXPECT_TRUE(Vector3D::Min(a, b).Equals({-4.0f, -2.0f, 0.5f}, 0.0f));
    EXPECT_TRUE(Vector3D::Max(a, b).Equals({1.0f, 5.0f, 3.0f}, 0.0f));
    EXPECT_TRUE(Vector3D::Abs(a).Equals({1.0f, 2.0f, 3.0f}, 0.0f));
    EXPECT_TRUE(Vector3D::Lerp(a, b, 0.5f).Equals({-1.5f, 1.5f, 1.75f}, Tolerance));
    EXPECT_FLOAT_EQ(Vector3D::Dot(a, b), -4.0f - 10.0f + 1.5f);
    // The squares 4 + 9 + 36 add up to 49.
    EXPECT_FLOAT_EQ(Vector3D(2.0f, 3.0f, 6.0f).Length(), 7.0f);

    // Adding b and taking a away leaves b; times 2 and divided by 4 makes it half of b.
    Vector3D c = a;
    c += b;
    c -= a;
    c *= 2.0f;
    c /= 4.0f;
    EXPECT_TRUE(c.Equals(b * 0.5f, Tolerance));
    // Indexing gives a reference, so the write must show up in y.
    c[1] = 9.0f;
    EXPECT_EQ(c.y, 9.0f);
    EXPECT_EQ(a[2], 3.0f);

    EXPECT_TRUE(a.GetXY().Equals({1.0f, -2.0f}, 0.0f));
    EXPECT_TRUE(a.GetXZ().Equals({1.0f, 3.0f}, 0.0f));
    EXPECT_TRUE(Vector3D(Vector2D(7.0f, 8.0f), 9.0f).Equals({7.0f, 8.0f, 9.0f}, 0.0f));
}

TEST(Vector3D, EqualsAndIsZeroUseTheirTolerancesPerComponent)
{
    const Vector3D a(1.0f, 2.0f, 3.0f);
    // A difference equal to the tolerance still passes: x and z are both off by exactly 0.5.
    EXPECT_TRUE(a.Equals({1.5f, 2.0f, 2.5f}, 0.5f));
    EXPECT_FALSE(a.Equals({1.0f, 2.0f, 3.6f}, 0.5f));
    EXPECT_TRUE(Vector3D(0.1f, -0.1f, 0.0f).IsZero(0.2f));
    // IsZero is stricter at the limit than Equals: a component of size 0.2 fails against a
    // tolerance of 0.2.
    EXPECT_FALSE(Vector3D(0.1f, -0.2f, 0.0f).IsZero(0.2f));
}

TEST(Vector3D, NamedConstants)
{
    EXPECT_TRUE(Vector3D::Zero.Equals({0.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(Vector3D::One.Equals({1.0f, 1.0f, 1.0f}, 0.0f));
    EXPECT_EQ(Vector3D::Largest.y, FLT_MAX);
    // Smallest is the most negative float, not the smallest positive one.
    EXPECT_EQ(Vector3D::Smallest.z, -FLT_MAX);
}

TEST(Vector4D, NormalizeAndOperationsUseAllFourComponents)
{
    Vector4D v(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_TRUE(v.Normalize(NormalizeEpsilon));
    // The length is the root of 4, so the components are halved. Leaving out w would divide by the
    // root of 3.
    EXPECT_TRUE(v.Equals({0.5f, 0.5f, 0.5f, 0.5f}, Tolerance));
    Vector4D zero;
    EXPECT_FALSE(zero.Normalize(NormalizeEpsilon));
    EXPECT_TRUE(zero.IsZero(Tolerance));

    const Vector4D a(Vector3D(1.0f, 2.0f, 3.0f), 4.0f);
    EXPECT_EQ(a.w, 4.0f);
    // 1 + 4 + 9 + 16 = 30; without w it would be 14.
    EXPECT_FLOAT_EQ(a.Dot(a), 30.0f);
    // Halfway between a vector and its negative lies zero, in w as well.
    EXPECT_TRUE(Vector4D::Lerp(a, -a, 0.5f).IsZero(Tolerance));
    EXPECT_TRUE(Vector4D::Max(a, {0.0f, 9.0f, 0.0f, 9.0f}).Equals({1.0f, 9.0f, 3.0f, 9.0f}, 0.0f));
    EXPECT_EQ(a[3], 4.0f);
}

TEST(Vector2D, DefaultsToZeroAndMeasuresLength)
{
    const Vector2D zero;
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
    EXPECT_FLOAT_EQ(Vector2D(3.0f, 4.0f).Length(), 5.0f);
    EXPECT_TRUE(Vector2D::Min({1.0f, 5.0f}, {2.0f, 4.0f}).Equals({1.0f, 4.0f}, 0.0f));
    EXPECT_TRUE((Vector2D(1.0f, 2.0f) - Vector2D(3.0f, 5.0f)).Equals({-2.0f, -3.0f}, 0.0f));
}

} // namespace
} // namespace Kestrum
