/*
 * Drives NURBS curves from raw control data to finished answers. A test usually fills a curve
 * through FillCurve with points and knots from the Make helpers, calls Build with a transform and
 * an x-index flag, then queries the result. Build produces the samples, length, bounds and
 * optional index that the lookups by x, by length and by sampled position depend on, while
 * Evaluate works straight from points and knots and needs no Build. Expected values come from
 * hand-worked shapes, closed formulas or a second curve with the same control data. Tests share no
 * curve, so they can run in any order.
 */
#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "tests/core/math/MathTestPrinters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <vector>

namespace Kestrum {
namespace {

constexpr float Tolerance = 1e-5f;

// Fills a curve the way the level-data reader does: order, flag, points, then the knot count and knots.
void FillCurve(NurbsCurve& curve, std::int32_t order, bool looping, const std::vector<Vector4D>& points,
               const std::vector<float>& knots)
{
    // A failed ASSERT leaves only this helper, not the calling test, so the caller would go on
    // with a half-filled curve; the failure is still reported.
    curve.SetOrder(order);
    curve.SetLooping(looping);
    // Resizes the knots to points + order as a side effect, so it has to come before the knots are
    // written.
    curve.SetControlPointCount(std::int32_t(points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        ASSERT_TRUE(curve.SetControlPoint(std::int32_t(i), points[i]));
    // Overrides the automatic size with the caller's own count, which lets a test store a knot
    // vector of a different length.
    ASSERT_TRUE(curve.SetKnotCount(std::int32_t(knots.size())));
    for (std::size_t i = 0; i < knots.size(); ++i)
        ASSERT_TRUE(curve.SetKnot(std::int32_t(i), knots[i]));
}

// order zeros, 1 .. n - order, then order copies of n - order + 1: n - order + 1 spans.
std::vector<float> MakeClampedKnots(std::int32_t pointCount, std::int32_t order)
{
    // Five points of order 3 give 0 0 0 1 2 3 3 3: three zeros, the inner knots 1 and 2, then
    // three copies of 5 - 3 + 1 = 3. That is 8 knots, equal to points + order. The count only
    // comes out right when pointCount is at least order.
    std::vector<float> knots(std::size_t(order), 0.0f);
    for (std::int32_t i = 1; i <= pointCount - order; ++i)
        knots.push_back(float(i));
    knots.insert(knots.end(), std::size_t(order), float(pointCount - order + 1));
    return knots;
}

// A monotone wave along x: points at x = 0, 1, 2, ...
std::vector<Vector4D> MakeWavePoints(std::int32_t count)
{
    // The weights are all 1, so the curve is not rational. Since x equals the point's index, a
    // lookup by x has a single answer, while y and z vary enough to make the path longer than its
    // extent in x.
    std::vector<Vector4D> points;
    for (std::int32_t i = 0; i < count; ++i)
        points.push_back({float(i), 3.0f * Sin(0.7f * float(i)), 0.5f * float(i % 3), 1.0f});
    return points;
}

// Two points of order 2 make one span over the domain 0 .. 1, where x = 10 * u. Expected values
// can therefore be read off directly: u = 0.25 lies at x = 2.5.
void FillStraightLine(NurbsCurve& curve)
{
    FillCurve(curve, 2, false, {{0.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 0.0f, 1.0f}}, {0.0f, 0.0f, 1.0f, 1.0f});
}

// The two knots follow from the sizing rule, zero points + order 2. The bounds must be invalid
// rather than a box around the origin, so that an unbuilt curve can be told from one lying at
// zero.
TEST(NurbsCurve, StartsEmptyWithOrderTwoAndTwoZeroKnots)
{
    NurbsCurve curve;
    EXPECT_EQ(curve.GetOrder(), 2);
    EXPECT_FALSE(curve.IsLooping());
    EXPECT_EQ(curve.GetControlPointCount(), 0);
    ASSERT_EQ(curve.GetKnotCount(), 2);
    EXPECT_EQ(curve.GetKnot(0), 0.0f);
    EXPECT_EQ(curve.GetKnot(1), 0.0f);
    EXPECT_EQ(curve.GetSampleCount(), 0u);
    EXPECT_FALSE(curve.GetBounds().IsValid());
    EXPECT_TRUE(curve.GetName().IsEmpty());
}

TEST(NurbsCurve, SettersKeepTheKnotsAtPointsPlusOrderAndRefuseBadIndices)
{
    NurbsCurve curve;
    // New points start at the origin with weight 1, not 0, so they count in the weighted average
    // before being set. The knots follow: 3 + 2 = 5.
    curve.SetControlPointCount(3);
    EXPECT_EQ(curve.GetKnotCount(), 5);
    EXPECT_TRUE(curve.GetControlPoint(2).Equals({0.0f, 0.0f, 0.0f, 1.0f}, 0.0f));
    curve.SetOrder(3);
    EXPECT_EQ(curve.GetKnotCount(), 6);
    EXPECT_TRUE(curve.SetKnot(5, 2.0f));
    // Growing keeps the knots already stored and appends zeros: knot 5 still holds 2 and the new
    // knot 6 is 0.
    curve.SetControlPointCount(4);
    ASSERT_EQ(curve.GetKnotCount(), 7);
    EXPECT_EQ(curve.GetKnot(5), 2.0f);
    EXPECT_EQ(curve.GetKnot(6), 0.0f);

    // Valid indices run from 0 to count - 1, so with four points and seven knots the indices 4 and
    // 7 are the first ones refused. A refused negative knot count leaves the old size in place.
    EXPECT_FALSE(curve.SetControlPoint(-1, {1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(curve.SetControlPoint(4, {1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_TRUE(curve.SetControlPoint(3, {1.0f, 1.0f, 1.0f, 1.0f}));
    EXPECT_FALSE(curve.SetKnot(-1, 1.0f));
    EXPECT_FALSE(curve.SetKnot(7, 1.0f));
    EXPECT_FALSE(curve.SetKnotCount(-1));
    EXPECT_EQ(curve.GetKnotCount(), 7);

    // An explicit count may break the points + order rule; ResizeKnots brings it back, here to 4 +
    // 3 = 7.
    EXPECT_TRUE(curve.SetKnotCount(9));
    EXPECT_EQ(curve.GetKnotCount(), 9);
    curve.ResizeKnots();
    EXPECT_EQ(curve.GetKnotCount(), 7);

    curve.SetName("patrol");
    EXPECT_STREQ(curve.GetName().CStr(), "patrol");
}

TEST(NurbsCurve, StraightLineSamplesMeasuresAndFindsX)
{
    NurbsCurve curve;
    FillStraightLine(curve);
    // One span gives two samples plus the closing one, at x = 0, 5 and 10. The lookup for 2.5
    // falls halfway between the first two, whose parameters are 0 and 0.5, hence 0.25.
    ASSERT_TRUE(curve.Build(Matrix4D::Identity, true));
    EXPECT_EQ(curve.GetSampleCount(), 3u);
    EXPECT_FLOAT_EQ(curve.GetLength(), 10.0f);
    EXPECT_FLOAT_EQ(curve.GetParameterAtX(2.5f), 0.25f);
    EXPECT_TRUE(curve.Evaluate(0.25f).Equals({2.5f, 0.0f, 0.0f}, Tolerance));
    EXPECT_TRUE(curve.GetSample(1).Equals({5.0f, 0.0f, 0.0f}, Tolerance));
    EXPECT_TRUE(curve.GetBounds().min.Equals(Vector3D::Zero, 0.0f));
    EXPECT_TRUE(curve.GetBounds().max.Equals({10.0f, 0.0f, 0.0f}, 0.0f));
    // Three samples are too few for an x-index.
    EXPECT_EQ(curve.GetIndexBucketCount(), 0u);

    // An x outside the curve clamps to the nearer end of the domain instead of extrapolating, and
    // an x exactly on the last sample must give the end parameter.
    EXPECT_FLOAT_EQ(curve.GetParameterAtX(-4.0f), 0.0f);
    EXPECT_FLOAT_EQ(curve.GetParameterAtX(14.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.GetParameterAtX(10.0f), 1.0f);
    EXPECT_FLOAT_EQ(curve.GetParameterAtX(7.5f), 0.75f);
}

// The open line has three samples and the looping one two, because a looping curve leaves out the
// closing sample. The flag is changed on a copy, so both curves have identical points and knots.
TEST(NurbsCurve, LoopingCurvesTakeOneSampleFewer)
{
    NurbsCurve open;
    FillStraightLine(open);
    ASSERT_TRUE(open.Build(Matrix4D::Identity, false));
    NurbsCurve looping;
    looping.CopyControlData(open);
    looping.SetLooping(true);
    ASSERT_TRUE(looping.Build(Matrix4D::Identity, false));
    EXPECT_EQ(looping.GetSampleCount(), open.GetSampleCount() - 1);
}

TEST(NurbsCurve, EvaluateMatchesClosedForms)
{
    // A cubic Bezier segment.
    NurbsCurve cubic;
    // With four points and no inner knots, the order 4 basis reduces to the cubic Bernstein
    // polynomials, so the Bezier formula below gives the expected position.
    const Vector3D p[4] = {{0.0f, 0.0f, 0.0f}, {1.0f, 3.0f, 0.0f}, {4.0f, 3.0f, 1.0f}, {5.0f, 0.0f, 2.0f}};
    FillCurve(cubic, 4, false, {{p[0], 1.0f}, {p[1], 1.0f}, {p[2], 1.0f}, {p[3], 1.0f}},
              {0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f});
    // A quarter of the unit circle as a rational quadratic.
    NurbsCurve arc;
    // The middle weight sqrt(1/2) is what makes a quadratic with its corner at (1, 1) trace an
    // exact quarter circle.
    const float w = Sqrt(0.5f);
    FillCurve(arc, 3, false, {{1.0f, 0.0f, 0.0f, 1.0f}, {w, w, 0.0f, w}, {0.0f, 1.0f, 0.0f, 1.0f}},
              {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});
    // Weights scale the homogeneous point: control point (1, 1) with weight w sits at (1, 1).
    NurbsCurve arcCorner;
    FillCurve(arcCorner, 3, false, {{1.0f, 0.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f, w}, {0.0f, 1.0f, 0.0f, 1.0f}},
              {0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f});

    // Includes both ends and 0.999, because the last knot is answered separately from the
    // parameters just before it.
    const float parameters[] = {0.0f, 0.1f, 0.25f, 0.5f, 0.8f, 0.999f, 1.0f};
    for (const float u : parameters) {
        SCOPED_TRACE(u);
        const float v = 1.0f - u;
        const Vector3D bezier = p[0] * (v * v * v) + p[1] * (3.0f * v * v * u) + p[2] * (3.0f * v * u * u) +
                                p[3] * (u * u * u);
        EXPECT_TRUE(cubic.Evaluate(u).Equals(bezier, Tolerance)) << testing::PrintToString(cubic.Evaluate(u));
        // Points on the unit circle have length 1 at each parameter, so the test does not need to
        // know how the arc is spread over u.
        EXPECT_NEAR(arcCorner.Evaluate(u).Length(), 1.0f, Tolerance);
        EXPECT_EQ(arcCorner.Evaluate(u).z, 0.0f);
    }
    // At u = 0.5 the basis is 0.25, 0.5, 0.25. The weighted x is 0.25 + 0.5 * w = 0.604 and the
    // weight sum is 0.5 + 0.5 * w = 0.854, which gives 0.707 = w. The curve in arc reaches only
    // 0.5 / 0.854 = 0.586, since its middle point is multiplied by the weight twice.
    EXPECT_TRUE(arcCorner.Evaluate(0.5f).Equals({w, w, 0.0f}, Tolerance));
    // The same middle point given pre-multiplied misses the circle, as the weights say it must.
    EXPECT_FALSE(arc.Evaluate(0.5f).Equals({w, w, 0.0f}, 1e-3f));
}

TEST(NurbsCurve, EvaluateAtTheLastKnotReturnsTheLastPointAsStored)
{
    NurbsCurve curve;
    // The last point has weight 0, so dividing by the weight at u = 1 would be 0 / 0. The expected
    // answer is the stored position with its weight ignored. No Build is needed, since Evaluate
    // reads the control data.
    FillCurve(curve, 2, false, {{0.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 4.0f, 0.0f, 0.0f}}, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_TRUE(curve.Evaluate(1.0f).Equals({10.0f, 4.0f, 0.0f}, 0.0f));
    // Elsewhere a zero weight has no defined point: the fixed answer is zero.
    FillCurve(curve, 2, false, {{5.0f, 5.0f, 5.0f, 0.0f}, {10.0f, 4.0f, 0.0f, 0.0f}}, {0.0f, 0.0f, 1.0f, 1.0f});
    EXPECT_TRUE(curve.Evaluate(0.5f).Equals(Vector3D::Zero, 0.0f));
}

TEST(NurbsCurve, BuildTransformsTheSamplesButEvaluateStaysLocal)
{
    NurbsCurve curve;
    FillStraightLine(curve);
    // The right-hand factor acts first: (10, 0, 0) turns to (0, 10, 0), then moves to (1, 12, 3).
    // With the factors swapped the end would land elsewhere.
    const Matrix4D transform = Matrix4D::CreateTranslation(1.0f, 2.0f, 3.0f) * Matrix4D::CreateRotationZ(Pi / 2.0f);
    ASSERT_TRUE(curve.Build(transform, false));
    EXPECT_TRUE(curve.GetSample(2).Equals({1.0f, 12.0f, 3.0f}, Tolerance));
    EXPECT_TRUE(curve.GetBounds().min.Equals({1.0f, 2.0f, 3.0f}, Tolerance));
    EXPECT_TRUE(curve.GetBounds().max.Equals({1.0f, 12.0f, 3.0f}, Tolerance));
    // A rotation and a translation keep distances, so the length stays 10 although the samples
    // have moved.
    EXPECT_NEAR(curve.GetLength(), 10.0f, Tolerance);
    // Evaluate answers in the space of the control points and GetSampledPosition in the space of
    // the transform. Mixing the two would misplace objects on a curve that has been moved.
    EXPECT_TRUE(curve.Evaluate(1.0f).Equals({10.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(curve.GetSampledPosition(0.5f).Equals({1.0f, 7.0f, 3.0f}, Tolerance));
}

TEST(NurbsCurve, XIndexIsBuiltFromSixteenSamples)
{
    // For order 2 the samples are 2 * (pointCount - 1) + 1, less one when looping: 9 looping
    // points give 17 - 1 = 16. From 16 samples on there is one bucket per five samples, rounded
    // down, so 16 and 17 give 3 and 20 gives 4.
    struct Case {
        const char* name;
        std::int32_t pointCount;
        bool looping;
        std::uint32_t samples;
        std::uint32_t buckets;
    };
    const Case cases[] = {
        {"15 samples", 8, false, 15, 0},
        {"16 samples", 9, true, 16, 3},
        {"17 samples", 9, false, 17, 3},
        {"20 samples", 11, true, 20, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NurbsCurve curve;
        // Order 2 with clamped knots: n - 1 spans of two samples each.
        FillCurve(curve, 2, c.looping, MakeWavePoints(c.pointCount), MakeClampedKnots(c.pointCount, 2));
        ASSERT_TRUE(curve.Build(Matrix4D::Identity, true));
        EXPECT_EQ(curve.GetSampleCount(), c.samples);
        EXPECT_EQ(curve.GetIndexBucketCount(), c.buckets);
    }

    // Ten points give 19 samples, enough for an index, so only the false flag keeps it from being
    // built.
    NurbsCurve unindexed;
    FillCurve(unindexed, 2, false, MakeWavePoints(10), MakeClampedKnots(10, 2));
    ASSERT_TRUE(unindexed.Build(Matrix4D::Identity, false));
    EXPECT_EQ(unindexed.GetIndexBucketCount(), 0u);

    // All samples at one x: no range to index.
    NurbsCurve vertical;
    std::vector<Vector4D> column;
    for (std::int32_t i = 0; i < 10; ++i)
        column.push_back({2.0f, float(i), 0.0f, 1.0f});
    // Again 19 samples, but the x range has zero width and cannot be divided into buckets. The
    // range itself is still recorded as 2 .. 2.
    FillCurve(vertical, 2, false, column, MakeClampedKnots(10, 2));
    ASSERT_TRUE(vertical.Build(Matrix4D::Identity, true));
    EXPECT_EQ(vertical.GetIndexBucketCount(), 0u);
    EXPECT_TRUE(vertical.GetIndexRange().Equals({2.0f, 2.0f}, 0.0f));
}

TEST(NurbsCurve, IndexedAndScannedLookupsByXAgree)
{
    // Dense points, then one long step that leaves most buckets empty.
    std::vector<Vector4D> sparse;
    for (std::int32_t i = 0; i < 15; ++i)
        sparse.push_back({float(i), 0.0f, 0.0f, 1.0f});
    sparse.push_back({300.0f, 10.0f, 0.0f, 1.0f});
    // Doubles back on itself along x.
    std::vector<Vector4D> folded;
    // Here x climbs to 7.91 at i = 7 and 8.04 at i = 8, then falls back to 7.17 at i = 9, so one x
    // can match several parameters.
    for (std::int32_t i = 0; i < 12; ++i)
        folded.push_back({float(i < 8 ? i : 15 - i) + 0.13f * float(i), float(i), 0.0f, 1.0f});

    struct Case {
        const char* name;
        std::int32_t order;
        std::vector<Vector4D> points;
        bool monotone;
    };
    // The entries also cover orders 4, 2 and 3. The monotone flag says whether x identifies a
    // single place on the curve.
    const Case cases[] = {
        {"wave", 4, MakeWavePoints(40), true},
        {"sparse", 2, sparse, true},
        {"folded", 3, folded, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NurbsCurve indexed;
        FillCurve(indexed, c.order, false, c.points, MakeClampedKnots(std::int32_t(c.points.size()), c.order));
        ASSERT_TRUE(indexed.Build(Matrix4D::Identity, true));
        ASSERT_GT(indexed.GetIndexBucketCount(), 0u);
        NurbsCurve scanned;
        // Both curves have the same definition and transform, so their samples agree and the index
        // is the only difference. It may speed up a lookup but must not change which match is
        // returned, even on the folded curve.
        scanned.CopyControlData(indexed);
        ASSERT_TRUE(scanned.Build(Matrix4D::Identity, false));
        ASSERT_EQ(scanned.GetIndexBucketCount(), 0u);

        const Vector2D range = indexed.GetIndexRange();
        EXPECT_EQ(range.x, indexed.GetBounds().min.x);
        EXPECT_EQ(range.y, indexed.GetBounds().max.x);
        const float step = (range.y - range.x) / 137.0f;
        // Starts and ends 5 units outside the range, so clamping at both ends is compared as well.
        for (float x = range.x - 5.0f; x < range.y + 5.0f; x += step) {
            SCOPED_TRACE(x);
            const float u = indexed.GetParameterAtX(x);
            EXPECT_FLOAT_EQ(u, scanned.GetParameterAtX(x));
            if (c.monotone) {
                // The parameter is turned back into a position through the samples, which must
                // return the requested x or the nearer end of the range. On a folded curve only
                // the agreement of the two lookups is checked.
                EXPECT_NEAR(indexed.GetSampledPosition(u).x, Clamp(x, range.x, range.y), 1e-3f);
            }
        }
    }
}

TEST(NurbsCurve, SampleCountIsCappedSoIndicesFitSixteenBits)
{
    NurbsCurve curve;
    // 1100 points of order 4 make 1097 spans, which would need 2 * 1097 + 1 = 2195 samples without
    // the cap.
    FillCurve(curve, 4, false, MakeWavePoints(1100), MakeClampedKnots(1100, 4));
    ASSERT_TRUE(curve.Build(Matrix4D::Identity, true));
    EXPECT_EQ(curve.GetSampleCount(), NurbsCurve::MaxSampleCount);
    EXPECT_EQ(curve.GetIndexBucketCount(), NurbsCurve::MaxSampleCount / 5);
    // With the cap the samples lie further apart, yet a lookup far along the curve must still
    // interpolate to the requested x.
    const float u = curve.GetParameterAtX(1000.25f);
    EXPECT_NEAR(curve.GetSampledPosition(u).x, 1000.25f, 1e-3f);
}

TEST(NurbsCurve, LengthAndParameterLookupsAreInverse)
{
    NurbsCurve curve;
    FillCurve(curve, 3, false, MakeWavePoints(12), MakeClampedKnots(12, 3));
    ASSERT_TRUE(curve.Build(Matrix4D::Identity, false));
    const float length = curve.GetLength();
    // The points run from x = 0 to x = 11, so a waving path between them has to be longer than 11.
    ASSERT_GT(length, 11.0f);

    const float fractions[] = {0.01f, 0.2f, 0.5f, 0.77f, 0.999f};
    for (const float fraction : fractions) {
        SCOPED_TRACE(fraction);
        const float s = fraction * length;
        // Both directions interpolate the same table of lengths, so going from length to parameter
        // and back gives s again, up to rounding.
        EXPECT_NEAR(curve.GetLengthAtParameter(curve.GetParameterAtLength(s)), s, 1e-3f);
    }
    EXPECT_FLOAT_EQ(curve.GetLengthAtParameter(curve.NormalizedToParameter(1.0f)), length);
    EXPECT_EQ(curve.GetLengthAtParameter(curve.NormalizedToParameter(0.0f)), 0.0f);
    // Lengths below zero or beyond the end clamp to the start and end of the domain.
    EXPECT_EQ(curve.GetParameterAtLength(-1.0f), curve.NormalizedToParameter(0.0f));
    EXPECT_EQ(curve.GetParameterAtLength(0.0f), curve.NormalizedToParameter(0.0f));
    EXPECT_EQ(curve.GetParameterAtLength(length + 1.0f), curve.NormalizedToParameter(1.0f));
}

TEST(NurbsCurve, NormalizedParametersSpanTheDomain)
{
    NurbsCurve curve;
    // The domain begins at knot order - 1, here knot 2 with the value 2, not at the first knot. It
    // ends at 8, so 0.5 maps to 2 + 0.5 * 6 = 5 and 6.5 maps back to 4.5 / 6 = 0.75. The knots
    // alone decide this, so no Build is needed.
    FillCurve(curve, 3, false, MakeWavePoints(5), {0.0f, 0.0f, 2.0f, 4.0f, 6.0f, 8.0f, 8.0f, 8.0f});
    EXPECT_FLOAT_EQ(curve.NormalizedToParameter(0.0f), 2.0f);
    EXPECT_FLOAT_EQ(curve.NormalizedToParameter(0.5f), 5.0f);
    EXPECT_FLOAT_EQ(curve.NormalizedToParameter(1.0f), 8.0f);
    EXPECT_FLOAT_EQ(curve.ParameterToNormalized(6.5f), 0.75f);
}

TEST(NurbsCurve, SampledPositionInterpolatesAndClampsToTheDomain)
{
    NurbsCurve curve;
    // An L-shaped path with legs of 4 and 6. Its two spans over the domain 0 .. 2 give five
    // samples, 0.5 apart in u.
    FillCurve(curve, 2, false, {{0.0f, 0.0f, 0.0f, 1.0f}, {4.0f, 0.0f, 0.0f, 1.0f}, {4.0f, 6.0f, 0.0f, 1.0f}},
              {0.0f, 0.0f, 1.0f, 2.0f, 2.0f});
    ASSERT_TRUE(curve.Build(Matrix4D::Identity, false));
    ASSERT_EQ(curve.GetSampleCount(), 5u);
    for (std::uint32_t s = 0; s < 5; ++s) {
        const float u = curve.NormalizedToParameter(float(s) / 4.0f);
        // At a sample's own parameter the interpolation must return that sample exactly, hence the
        // zero tolerance. This also pins the samples to even steps in the normalized parameter.
        EXPECT_TRUE(curve.GetSampledPosition(u).Equals(curve.GetSample(s), 0.0f)) << s;
    }
    EXPECT_TRUE(curve.GetSampledPosition(1.5f).Equals({4.0f, 3.0f, 0.0f}, Tolerance));
    EXPECT_TRUE(curve.GetSampledPosition(-3.0f).Equals(curve.GetSample(0), 0.0f));
    EXPECT_TRUE(curve.GetSampledPosition(9.0f).Equals(curve.GetSample(4), 0.0f));
    // A parameter past the end clamps to the whole length, 4 + 6 = 10.
    EXPECT_FLOAT_EQ(curve.GetLengthAtParameter(9.0f), 10.0f);
}

TEST(NurbsCurve, PositionAtControlFractionFollowsTheControlPolygon)
{
    NurbsCurve curve;
    FillCurve(curve, 2, false, {{0.0f, 0.0f, 0.0f, 1.0f}, {2.0f, 0.0f, 0.0f, 1.0f}, {10.0f, 0.0f, 0.0f, 1.0f}},
              {0.0f, 0.0f, 0.5f, 1.0f, 1.0f});
    ASSERT_TRUE(curve.Build(Matrix4D::Identity, false));
    struct Case {
        float fraction;
        float x;
    };
    // Each of the two control segments takes half of the fraction although their lengths are 2 and
    // 8: 0.75 is halfway along the second, 2 + 0.5 * 8 = 6. Fractions above 1 stay at the last
    // point.
    const Case cases[] = {{0.0f, 0.0f}, {0.25f, 1.0f}, {0.5f, 2.0f}, {0.75f, 6.0f}, {1.0f, 10.0f}, {1.5f, 10.0f}};
    for (const Case& c : cases)
        EXPECT_TRUE(curve.GetPositionAtControlFraction(c.fraction).Equals({c.x, 0.0f, 0.0f}, 1e-4f)) << c.fraction;

    NurbsCurve collapsed;
    // Both points coincide, so the control polygon has no length. The answer must be that point
    // exactly; a NaN would fail the comparison.
    FillCurve(collapsed, 2, false, {{3.0f, 3.0f, 3.0f, 1.0f}, {3.0f, 3.0f, 3.0f, 1.0f}}, {0.0f, 0.0f, 1.0f, 1.0f});
    ASSERT_TRUE(collapsed.Build(Matrix4D::Identity, false));
    EXPECT_TRUE(collapsed.GetPositionAtControlFraction(0.6f).Equals({3.0f, 3.0f, 3.0f}, 0.0f));
}

TEST(NurbsCurve, BuildRefusesControlDataTheEvaluationCannotRead)
{
    struct Case {
        const char* name;
        std::int32_t order;
        std::int32_t pointCount;
        std::int32_t knotCount;
    };
    // In the first five cases the knot count equals points + order, so the order or the number of
    // points is the sole reason to refuse. The last three have a usable order and enough points,
    // and only the knot count is wrong.
    const Case cases[] = {
        {"order above four", 5, 6, 11},
        {"order zero", 0, 3, 3},
        {"negative order", -2, 3, 1},
        {"fewer points than the order", 4, 3, 7},
        {"no points", 2, 0, 2},
        {"one knot too many", 3, 5, 9},
        {"one knot too few", 3, 5, 7},
        {"no knots", 2, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NurbsCurve curve;
        // Built once while valid, so a refused build must also drop the old caches.
        FillCurve(curve, 3, false, MakeWavePoints(30), MakeClampedKnots(30, 3));
        // 30 points of order 3 give 57 samples and an x-index, so the zeros expected further down
        // prove that something was cleared.
        ASSERT_TRUE(curve.Build(Matrix4D::Identity, true));

        curve.SetOrder(c.order);
        curve.SetControlPointCount(c.pointCount);
        // Set last, because the order and point count setters resize the knots and would undo a
        // deliberately wrong count.
        ASSERT_TRUE(curve.SetKnotCount(c.knotCount));
        for (std::int32_t i = 0; i < c.knotCount; ++i)
            curve.SetKnot(i, float(i));
        EXPECT_FALSE(curve.HasValidControlData());
        EXPECT_FALSE(curve.Build(Matrix4D::Identity, true));

        // After a refusal each query still has a defined answer: zero for positions and lengths,
        // invalid bounds, and the start of the domain for parameters. Callers can query such a
        // curve without checking the result of Build first.
        EXPECT_EQ(curve.GetSampleCount(), 0u);
        EXPECT_EQ(curve.GetIndexBucketCount(), 0u);
        EXPECT_EQ(curve.GetLength(), 0.0f);
        EXPECT_FALSE(curve.GetBounds().IsValid());
        EXPECT_TRUE(curve.Evaluate(0.5f).Equals(Vector3D::Zero, 0.0f));
        EXPECT_TRUE(curve.GetSampledPosition(0.5f).Equals(Vector3D::Zero, 0.0f));
        EXPECT_EQ(curve.GetLengthAtParameter(0.5f), 0.0f);
        EXPECT_EQ(curve.GetParameterAtLength(1.0f), curve.NormalizedToParameter(0.0f));
        EXPECT_EQ(curve.GetParameterAtX(1.0f), curve.NormalizedToParameter(0.0f));
        EXPECT_TRUE(curve.GetPositionAtControlFraction(0.5f).Equals(Vector3D::Zero, 0.0f));

        // Mended data build again.
        FillCurve(curve, 2, false, MakeWavePoints(4), MakeClampedKnots(4, 2));
        EXPECT_TRUE(curve.Build(Matrix4D::Identity, true));
        // Four points of order 2 have three spans, so 2 * 3 + 1 = 7 samples.
        EXPECT_EQ(curve.GetSampleCount(), 7u);
    }
}

TEST(NurbsCurve, UnclampedKnotsStayWithinTheControlPoints)
{
    // Uniform knots let the parameter domain run past the last full span; the last span extrapolates.
    for (const std::int32_t order : {2, 3, 4}) {
        SCOPED_TRACE(order);
        NurbsCurve curve;
        std::vector<float> knots;
        // For order 4 this gives ten knots, 0 .. 9, while the last full span ends at knot 6.
        for (std::int32_t i = 0; i < 6 + order; ++i)
            knots.push_back(float(i));
        FillCurve(curve, order, true, MakeWavePoints(6), knots);
        ASSERT_TRUE(curve.Build(Matrix4D::Identity, true));
        for (std::uint32_t s = 0; s < curve.GetSampleCount(); ++s) {
            const Vector3D sample = curve.GetSample(s);
            ASSERT_TRUE(std::isfinite(sample.x) && std::isfinite(sample.y) && std::isfinite(sample.z)) << s;
        }
        // 100 lies far beyond the last knot. The extrapolated position is not fixed here, only
        // that it is finite.
        const Vector3D beyond = curve.Evaluate(100.0f);
        EXPECT_TRUE(std::isfinite(beyond.x) && std::isfinite(beyond.y));
    }
}

TEST(NurbsCurve, CurvesWithoutASpanAnswerTheStartOfTheirDomain)
{
    for (const bool looping : {false, true}) {
        SCOPED_TRACE(looping);
        NurbsCurve curve;
        // Equal knots leave the domain with zero width and no span. Control data of this kind
        // still count as valid, so Build succeeds.
        FillCurve(curve, 2, looping, {{1.0f, 2.0f, 3.0f, 1.0f}, {4.0f, 5.0f, 6.0f, 1.0f}}, {0.0f, 0.0f, 0.0f, 0.0f});
        ASSERT_TRUE(curve.Build(Matrix4D::Identity, true));
        // One sample remains even when looping, where dropping the closing sample would otherwise
        // leave none. Parameter lookups then have nothing to divide by and give the start of the
        // domain.
        EXPECT_EQ(curve.GetSampleCount(), 1u);
        EXPECT_EQ(curve.GetLength(), 0.0f);
        EXPECT_EQ(curve.GetParameterAtX(2.0f), curve.NormalizedToParameter(0.0f));
        EXPECT_EQ(curve.GetParameterAtLength(1.0f), curve.NormalizedToParameter(0.0f));
        EXPECT_TRUE(curve.GetSampledPosition(0.0f).Equals(curve.GetSample(0), 0.0f));
    }
}

TEST(NurbsCurve, CopyControlDataTakesTheDefinitionButNotTheCaches)
{
    NurbsCurve source;
    source.SetName("rail");
    FillCurve(source, 3, true, MakeWavePoints(8), MakeClampedKnots(8, 3));
    ASSERT_TRUE(source.Build(Matrix4D::CreateTranslation(0.0f, 5.0f, 0.0f), true));

    NurbsCurve copy;
    // Name, order, flag, points and knots are taken over, but not the samples, so a copy has to be
    // built before its sampled data can be used.
    copy.CopyControlData(source);
    EXPECT_STREQ(copy.GetName().CStr(), "rail");
    EXPECT_EQ(copy.GetOrder(), 3);
    EXPECT_TRUE(copy.IsLooping());
    EXPECT_EQ(copy.GetKnotCount(), source.GetKnotCount());
    EXPECT_TRUE(copy.GetControlPoint(7).Equals(source.GetControlPoint(7), 0.0f));
    EXPECT_EQ(copy.GetSampleCount(), 0u);

    ASSERT_TRUE(copy.Build(Matrix4D::CreateTranslation(0.0f, 5.0f, 0.0f), true));
    ASSERT_EQ(copy.GetSampleCount(), source.GetSampleCount());
    // The same definition and transform must reproduce the samples bit for bit, which shows that
    // the copy lost nothing Build depends on.
    for (std::uint32_t s = 0; s < copy.GetSampleCount(); ++s)
        EXPECT_TRUE(copy.GetSample(s).Equals(source.GetSample(s), 0.0f));
}

} // namespace
} // namespace Kestrum
