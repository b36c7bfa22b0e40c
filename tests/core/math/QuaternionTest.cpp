/*
 * Pins down the conventions of the quaternion type: component order, turning direction, product
 * order, angle order and the behaviour on degenerate input. Rotations are built by one route and
 * compared with another, such as a product against two separate turns, a matrix against Rotate, or
 * a quaternion against the one read back from its matrix. GetSampleRotation and SampleVectors
 * supply shared constant inputs, and no test changes them. Since q and -q turn vectors alike but
 * differ in Equals, the tests that compare components also fix the sign, apart from the matrix
 * read-back, which evens it out first.
 */
#include "core/math/Matrix3x3.h"
#include "core/math/Matrix3x4.h"
#include "core/math/Matrix4D.h"
#include "core/math/Quaternion.h"
#include "tests/core/math/MathTestPrinters.h"

#include <gtest/gtest.h>

#include <limits>

namespace Kestrum {
namespace {

constexpr float Tolerance = 1e-5f;
constexpr float HalfPi = Pi / 2.0f;

// The three axes determine a linear map completely; the fourth vector has unequal components and
// is not of unit length, so it also shows that lengths are kept.
const Vector3D SampleVectors[] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, {0.3f, -2.0f, 1.5f}};

// Covers no turn, one turn about each axis, a general axis and a half turn, where w is close to 0.
// The index wraps at 6. The axes given to CreateFromAxisAngle have unit length: (1, 2, -2) has
// length 3, and 0.36 + 0.64 = 1.
Quaternion GetSampleRotation(std::uint32_t index)
{
    const Quaternion rotations[] = {
        Quaternion::Identity,
        Quaternion::CreateFromRotationX(0.7f),
        Quaternion::CreateFromRotationY(-2.1f),
        Quaternion::CreateFromRotationZ(3.0f),
        Quaternion::CreateFromAxisAngle(Vector3D(1.0f, 2.0f, -2.0f) / 3.0f, 1.3f),
        Quaternion::CreateFromAxisAngle(Vector3D(0.0f, 0.6f, 0.8f), Pi),
    };
    return rotations[index % 6];
}

TEST(Quaternion, SingleAxisRotationsTurnCounterClockwise)
{
    struct Case {
        Quaternion rotation;
        Vector3D from;
        Vector3D to;
    };
    // Positive quarter turns follow the right-handed cycle X to Y, Y to Z, Z to X. About Y this
    // sends X to -Z, which is where a flipped sign is easiest to miss.
    const Case cases[] = {
        {Quaternion::CreateFromRotationZ(HalfPi), Vector3D::UnitX, Vector3D::UnitY},
        {Quaternion::CreateFromRotationX(HalfPi), Vector3D::UnitY, Vector3D::UnitZ},
        {Quaternion::CreateFromRotationY(HalfPi), Vector3D::UnitZ, Vector3D::UnitX},
        {Quaternion::CreateFromRotationY(HalfPi), Vector3D::UnitX, -Vector3D::UnitZ},
        {Quaternion::CreateFromAxisAngle(Vector3D::UnitZ, HalfPi), Vector3D::UnitX, Vector3D::UnitY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.rotation));
        const Vector3D turned = c.rotation.Rotate(c.from);
        EXPECT_TRUE(turned.Equals(c.to, Tolerance)) << testing::PrintToString(turned);
    }
    // A quaternion holds the half angle: a turn by 1 radian has w = cos(0.5) and y = sin(0.5).
    const Quaternion y = Quaternion::CreateFromRotationY(1.0f);
    EXPECT_NEAR(y.w, Cos(0.5f), Tolerance);
    EXPECT_NEAR(y.y, Sin(0.5f), Tolerance);
}

TEST(Quaternion, ProductAppliesTheRightOperandFirst)
{
    // All 36 ordered pairs are tried, because turns about different axes do not commute and
    // swapped operands would show up there.
    for (std::uint32_t i = 0; i < 6; ++i) {
        for (std::uint32_t j = 0; j < 6; ++j) {
            const Quaternion a = GetSampleRotation(i);
            const Quaternion b = GetSampleRotation(j);
            for (const Vector3D& v : SampleVectors) {
                const Vector3D composed = (a * b).Rotate(v);
                EXPECT_TRUE(composed.Equals(a.Rotate(b.Rotate(v)), Tolerance)) << i << " " << j;
            }
        }
    }
    // The Hamilton product's component formulas, checked on i * j = k.
    const Quaternion k = Quaternion(0.0f, 1.0f, 0.0f, 0.0f) * Quaternion(0.0f, 0.0f, 1.0f, 0.0f);
    // The constructor takes w first, so k is the fourth component. The inputs are zeros and ones,
    // which lets the result be compared exactly.
    EXPECT_TRUE(k.Equals({0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
}

TEST(Quaternion, RotationMatricesAgreeWithRotate)
{
    for (std::uint32_t i = 0; i < 6; ++i) {
        const Quaternion q = GetSampleRotation(i);
        const Matrix3x3 m3 = Matrix3x3::CreateRotationFromQuaternion(q);
        // The matrix rotates first and then adds the translation, so (1, 2, 3) arrives unrotated
        // in the expected position.
        const Matrix4D m4 = Matrix4D::CreateFromRotationAndTranslation(q, {1.0f, 2.0f, 3.0f});
        for (const Vector3D& v : SampleVectors) {
            EXPECT_TRUE(m3.Transform(v).Equals(q.Rotate(v), Tolerance)) << i;
            EXPECT_TRUE(m4.TransformPosition(v).Equals(q.Rotate(v) + Vector3D(1.0f, 2.0f, 3.0f), Tolerance)) << i;
        }
    }
    // Compares with the matrices built directly from an angle, so a sign error shared by Rotate
    // and the quaternion conversion would still be noticed.
    const float angle = 0.9f;
    EXPECT_TRUE(Matrix3x3::CreateRotationFromQuaternion(Quaternion::CreateFromRotationX(angle))
                    .Equals(Matrix3x3::CreateRotationX(angle), Tolerance));
    EXPECT_TRUE(Matrix3x3::CreateRotationFromQuaternion(Quaternion::CreateFromRotationY(angle))
                    .Equals(Matrix3x3::CreateRotationY(angle), Tolerance));
    EXPECT_TRUE(Matrix3x3::CreateRotationFromQuaternion(Quaternion::CreateFromRotationZ(angle))
                    .Equals(Matrix3x3::CreateRotationZ(angle), Tolerance));
}

TEST(Quaternion, EulerBuildersApplyTheirRotationsInOrder)
{
    // Y first: X turns to -Z, then X turns -Z to Y.
    EXPECT_TRUE(Quaternion::CreateFromEulerAngles(HalfPi, HalfPi, 0.0f).Rotate(Vector3D::UnitX).Equals(
        Vector3D::UnitY, Tolerance));
    // Z first: X turns to Y, then X turns Y to Z.
    EXPECT_TRUE(Quaternion::CreateFromEulerAnglesYXZ(HalfPi, HalfPi, 0.0f).Rotate(Vector3D::UnitX).Equals(
        Vector3D::UnitZ, Tolerance));

    // The arguments are the angles about Y, X and Z in that order, and they are applied in that
    // order too, so Y stands rightmost in the product. Three different angles, one of them
    // negative, expose any two that were swapped.
    const Quaternion zxy = Quaternion::CreateFromEulerAngles(0.3f, -0.4f, 1.1f);
    const Quaternion expected = Quaternion::CreateFromRotationZ(1.1f) * Quaternion::CreateFromRotationX(-0.4f) *
                                Quaternion::CreateFromRotationY(0.3f);
    EXPECT_TRUE(zxy.Equals(expected, Tolerance));
}

TEST(Quaternion, RotationAnglesReadBackSingleAxisRotations)
{
    // The angles stay between -Pi and Pi. Within that range a single-axis turn reads back with its
    // sign: -3 must return as -3 and not as 2 * Pi - 3.
    const float angles[] = {-3.0f, -1.0f, 0.0f, 0.25f, 2.5f};
    for (const float angle : angles) {
        EXPECT_NEAR(Quaternion::CreateFromRotationX(angle).GetRotationAngleX(), angle, Tolerance);
        EXPECT_NEAR(Quaternion::CreateFromRotationY(angle).GetRotationAngleY(), angle, Tolerance);
        EXPECT_NEAR(Quaternion::CreateFromRotationZ(angle).GetRotationAngleZ(), angle, Tolerance);
    }
}

TEST(Quaternion, CreateFromDirectionsTurnsFromOntoTo)
{
    // The target comes first, as in the parameters of CreateFromDirections. Both vectors have unit
    // length.
    struct Case {
        Vector3D to;
        Vector3D from;
    };
    const Case cases[] = {
        {Vector3D::UnitY, Vector3D::UnitX},
        {Vector3D::UnitX, Vector3D::UnitZ},
        {Vector3D(1.0f, 2.0f, 2.0f) / 3.0f, Vector3D(0.0f, 0.6f, -0.8f)},
        // Opposite directions: a half turn about a perpendicular fall-back axis.
        {-Vector3D::UnitY, Vector3D::UnitY},
        {-Vector3D::UnitZ, Vector3D::UnitZ},
        {Vector3D::UnitX, -Vector3D::UnitX},
        {Vector3D(0.0f, -0.6f, 0.8f), Vector3D(0.0f, 0.6f, -0.8f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.from) + " -> " + testing::PrintToString(c.to));
        const Quaternion q = Quaternion::CreateFromDirections(c.to, c.from);
        // The result must be a unit quaternion even for opposite directions, where the cross
        // product of the two vectors is zero and supplies no axis.
        EXPECT_NEAR(q.Dot(q), 1.0f, Tolerance);
        EXPECT_TRUE(q.Rotate(c.from).Equals(c.to, Tolerance)) << testing::PrintToString(q.Rotate(c.from));
        // The matrix builder has to reach the same target, including in the half-turn cases.
        EXPECT_TRUE(Matrix4D::CreateFromDirections(c.to, c.from).TransformDirection(c.from).Equals(c.to, Tolerance));
    }

    const Vector3D v(0.0f, 0.6f, 0.8f);
    // Equal directions also have a zero cross product, but here the answer is no turn at all.
    EXPECT_TRUE(Quaternion::CreateFromDirections(v, v).Equals(Quaternion::Identity, Tolerance));
    // Opposite directions turn about UnitCross(from, helper axis); the helper is picked by comparing from's
    // signed y and x, then the magnitudes.
    struct HalfTurnCase {
        Vector3D from;
        Quaternion expected;
    };
    // In a half turn w = cos(90 degrees) = 0, so the other three components are the axis itself.
    // For (0, 0.6, 0.8) and helper X the cross product is (0, 0.8, -0.6). The sign is compared
    // too, so swapping the cross product's operands would fail although the rotation stays the
    // same.
    const HalfTurnCase halfTurns[] = {
        {Vector3D::UnitX, {0.0f, 0.0f, -1.0f, 0.0f}},       // helper Z: axis -Y
        {Vector3D(-0.6f, 0.0f, 0.8f), {0.0f, 0.0f, 1.0f, 0.0f}}, // 0 > -0.6 and 0.8 > 0.6: helper X, axis Y
        {Vector3D(0.0f, 0.6f, 0.8f), {0.0f, 0.0f, 0.8f, -0.6f}}, // 0.6 > 0 and 0.8 > 0: helper X
        {Vector3D(0.8f, 0.0f, 0.6f), {0.0f, -0.6f, 0.0f, 0.8f}}, // 0 < 0.8 and 0.6 > 0: helper Y
    };
    for (const HalfTurnCase& c : halfTurns) {
        const Quaternion q = Quaternion::CreateFromDirections(-c.from, c.from);
        EXPECT_TRUE(q.Equals(c.expected, Tolerance)) << testing::PrintToString(c.from) << testing::PrintToString(q);
    }
}

TEST(Quaternion, CreateFromMatrixReadsBackEveryBranch)
{
    // The identity reads through the trace; the half turns through each diagonal term.
    const Quaternion rotations[] = {
        Quaternion::Identity,
        Quaternion::CreateFromAxisAngle(Vector3D(1.0f, 2.0f, -2.0f) / 3.0f, 1.3f),
        Quaternion::CreateFromRotationX(Pi),
        Quaternion::CreateFromRotationY(Pi),
        Quaternion::CreateFromRotationZ(Pi),
        Quaternion::CreateFromAxisAngle(Vector3D(0.0f, 0.6f, 0.8f), 3.0f),
    };
    for (const Quaternion& rotation : rotations) {
        SCOPED_TRACE(testing::PrintToString(rotation));
        // The translation must leave no trace in the quaternion; the 3x4 and 4x4 readers are given
        // it along with the rotation.
        const Matrix4D matrix = Matrix4D::CreateFromRotationAndTranslation(rotation, {5.0f, 6.0f, 7.0f});
        // Starts as all zeros, which is no rotation, so a reader that reports success without
        // writing its output fails the comparison.
        Quaternion fromMatrix3x3(0.0f, 0.0f, 0.0f, 0.0f);
        Quaternion fromMatrix3x4(0.0f, 0.0f, 0.0f, 0.0f);
        Quaternion fromMatrix4D(0.0f, 0.0f, 0.0f, 0.0f);
        ASSERT_TRUE(Quaternion::CreateFromMatrix3x3(fromMatrix3x3, matrix.GetMatrix3x3()));
        ASSERT_TRUE(Quaternion::CreateFromMatrix3x4(fromMatrix3x4, Matrix3x4(matrix)));
        ASSERT_TRUE(Quaternion::CreateFromMatrix4D(fromMatrix4D, matrix));
        // q and -q are the same rotation.
        const float sign = fromMatrix3x3.Dot(rotation) < 0.0f ? -1.0f : 1.0f;
        EXPECT_TRUE((fromMatrix3x3 * sign).Equals(rotation, Tolerance)) << testing::PrintToString(fromMatrix3x3);
        // The three layouts hold the same rotation values, so their results must match exactly,
        // sign included.
        EXPECT_TRUE(fromMatrix3x4.Equals(fromMatrix3x3, 0.0f));
        EXPECT_TRUE(fromMatrix4D.Equals(fromMatrix3x3, 0.0f));
    }
}

TEST(Quaternion, CreateFromMatrixRefusesAMatrixWithoutARotation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Quaternion untouched(0.5f, 0.5f, 0.5f, 0.5f);
    Quaternion q = untouched;
    // NaN compares false with any number, so this diagonal has neither a positive trace nor a
    // largest term to start from. The call reports failure and leaves the output as it was, so a
    // caller can keep a default in it.
    EXPECT_FALSE(Quaternion::CreateFromMatrix3x3(q, Matrix3x3(nan, 0.0f, 0.0f, 0.0f, nan, 0.0f, 0.0f, 0.0f, nan)));
    EXPECT_TRUE(q.Equals(untouched, 0.0f));
}

TEST(Quaternion, SlerpFollowsTheArcFromTheFirstToTheSecond)
{
    const Quaternion q0 = Quaternion::CreateFromRotationZ(0.2f);
    const Quaternion q1 = Quaternion::CreateFromRotationZ(1.4f);
    EXPECT_TRUE(Quaternion::Slerp(q0, q1, 0.0f).Equals(q0, Tolerance));
    EXPECT_TRUE(Quaternion::Slerp(q0, q1, 1.0f).Equals(q1, Tolerance));
    // A quarter of the way from 0.2 to 1.4 radians is 0.2 + 0.25 * 1.2 = 0.5.
    EXPECT_TRUE(Quaternion::Slerp(q0, q1, 0.25f).Equals(Quaternion::CreateFromRotationZ(0.5f), Tolerance));

    // A negative dot product is not flipped: halfway from 0 to 270 degrees is 135 degrees, not -45.
    const Quaternion threeQuarterTurn = Quaternion::CreateFromRotationZ(1.5f * Pi);
    const Quaternion longWay = Quaternion::Slerp(Quaternion::Identity, threeQuarterTurn, 0.5f);
    EXPECT_TRUE(longWay.Equals(Quaternion::CreateFromRotationZ(0.75f * Pi), Tolerance))
        << testing::PrintToString(longWay);

    // Equal inputs take the linear path, which normalises.
    const Quaternion doubled(2.0f, 0.0f, 0.0f, 0.0f);
    // The inputs have length 2, and plain interpolation between them would keep that length.
    EXPECT_TRUE(Quaternion::Slerp(doubled, doubled, 0.3f).Equals(Quaternion::Identity, Tolerance));
}

TEST(Quaternion, ArithmeticAndNormalize)
{
    const Quaternion a(1.0f, 2.0f, 3.0f, 4.0f);
    EXPECT_TRUE((a + a).Equals(a * 2.0f, 0.0f));
    // Scaling acts on all four components, w included. These values are exact in float, hence the
    // zero tolerance.
    EXPECT_TRUE((0.5f * a).Equals({0.5f, 1.0f, 1.5f, 2.0f}, 0.0f));
    Quaternion n(0.0f, 0.0f, 3.0f, 4.0f);
    EXPECT_TRUE(n.Normalize());
    EXPECT_TRUE(n.Equals({0.0f, 0.0f, 0.6f, 0.8f}, Tolerance));
    Quaternion zero(0.0f, 0.0f, 0.0f, 0.0f);
    // A zero quaternion has no direction to scale to length 1, so Normalize reports failure
    // instead of success; n above has length 5 and becomes (0, 0, 0.6, 0.8).
    EXPECT_FALSE(zero.Normalize());
    EXPECT_TRUE(Quaternion(3.0f, Vector3D(4.0f, 5.0f, 6.0f)).Equals({3.0f, 4.0f, 5.0f, 6.0f}, 0.0f));
}

} // namespace
} // namespace Kestrum
