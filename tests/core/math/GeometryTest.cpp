/*
 * These tests check boxes, planes and view frustums against values worked out by hand. Planes keep
 * the points where normal · p + d is zero, with positive distances in front, and a frustum is made
 * of such planes facing inwards, so its answers build on those of the planes. Many cases sit
 * exactly on a border, because touching is where the rules differ: touching boxes intersect, and a
 * sphere touching a plane straddles it. Results that can be exact are compared with tolerance 0;
 * those that go through roots, angles or projections get some slack.
 */
#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Frustum.h"
#include "core/math/Matrix4D.h"
#include "core/math/Plane.h"
#include "core/math/Sphere.h"
#include "tests/core/math/MathTestPrinters.h"

#include <gtest/gtest.h>

namespace Kestrum {
namespace {

constexpr float Tolerance = 1e-5f;

// Shared by the box tests as the box from 0 to 1 on each axis. It is const, so a test that changes
// a box works on a copy.
const AABB UnitBox = AABB::CreateFromMinAndMax({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});

// The size is added to the whole extent, half on each side: 2 turns 0..1 into -1..2. Taking 4 from
// an extent of 3 then leaves min 1 above max 0, and such a box is not valid.
TEST(AABB, ExpandGrowsEveryExtentBySize)
{
    AABB box = UnitBox;
    box.Expand(2.0f);
    EXPECT_TRUE(box.min.Equals({-1.0f, -1.0f, -1.0f}, 0.0f));
    EXPECT_TRUE(box.max.Equals({2.0f, 2.0f, 2.0f}, 0.0f));
    box.Expand(-4.0f);
    EXPECT_FALSE(box.IsValid());

    // Empty is the start for collecting points: it is invalid until the first point, which makes a
    // valid box with zero extents. After the second point x runs from -1 to 1, y from -2 to 0 and
    // z from 3 to 5, which gives the centre and half extents below.
    AABB accumulated = AABB::Empty;
    EXPECT_FALSE(accumulated.IsValid());
    accumulated.ExpandToInclude({1.0f, -2.0f, 3.0f});
    EXPECT_TRUE(accumulated.IsValid());
    EXPECT_TRUE(accumulated.GetExtents().Equals(Vector3D::Zero, 0.0f));
    accumulated.ExpandToInclude({-1.0f, 0.0f, 5.0f});
    EXPECT_TRUE(accumulated.min.Equals({-1.0f, -2.0f, 3.0f}, 0.0f));
    EXPECT_TRUE(accumulated.max.Equals({1.0f, 0.0f, 5.0f}, 0.0f));
    EXPECT_TRUE(accumulated.GetCenter().Equals({0.0f, -1.0f, 4.0f}, 0.0f));
    EXPECT_TRUE(accumulated.GetHalfExtents().Equals({1.0f, 1.0f, 1.0f}, 0.0f));
}

TEST(AABB, BuildersFromCentreAndCollections)
{
    const AABB centred = AABB::CreateFromCenterAndHalfExtents({1.0f, 2.0f, 3.0f}, {0.5f, 1.0f, 2.0f});
    EXPECT_TRUE(centred.min.Equals({0.5f, 1.0f, 1.0f}, 0.0f));
    EXPECT_TRUE(centred.max.Equals({1.5f, 3.0f, 5.0f}, 0.0f));

    Vector<Vector3D> points;
    // No points give an invalid box, not a box at the origin, so callers can tell that there was
    // nothing to enclose.
    EXPECT_FALSE(AABB::CreateFromPoints(points).IsValid());
    points.PushBack({3.0f, 0.0f, -1.0f});
    points.PushBack({-2.0f, 4.0f, 0.0f});
    const AABB fromPoints = AABB::CreateFromPoints(points);
    EXPECT_TRUE(fromPoints.min.Equals({-2.0f, 0.0f, -1.0f}, 0.0f));
    EXPECT_TRUE(fromPoints.max.Equals({3.0f, 4.0f, 0.0f}, 0.0f));

    Vector<AABB> boxes;
    boxes.PushBack(UnitBox);
    boxes.PushBack(centred);
    // Collecting boxes and merging a pair must agree. The minimum comes from the unit box and the
    // maximum from the centred one, whose upper corner is (1.5, 3, 5).
    const AABB merged = AABB::CreateFromBoxes(boxes);
    EXPECT_TRUE(merged.min.Equals({0.0f, 0.0f, 0.0f}, 0.0f));
    EXPECT_TRUE(merged.max.Equals({1.5f, 3.0f, 5.0f}, 0.0f));
    EXPECT_TRUE(AABB::Merge(UnitBox, centred).max.Equals(merged.max, 0.0f));
}

// A shared face counts for both questions: the box that only touches at x = 1 intersects, and the
// inner box that reaches y = 1 is still contained. Intersecting is checked both ways round because
// it must be symmetric; containing is not, as the enclosing box shows.
TEST(AABB, IntersectsAndContainsCountSharedFaces)
{
    struct Case {
        const char* name;
        AABB other;
        bool intersects;
        bool contains;
    };
    const Case cases[] = {
        {"itself", UnitBox, true, true},
        {"inside", AABB::CreateFromMinAndMax({0.2f, 0.2f, 0.2f}, {0.8f, 1.0f, 0.5f}), true, true},
        {"touching face", AABB::CreateFromMinAndMax({1.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f}), true, false},
        {"overlapping", AABB::CreateFromMinAndMax({0.5f, 0.5f, 0.5f}, {2.0f, 2.0f, 2.0f}), true, false},
        {"apart on z", AABB::CreateFromMinAndMax({0.0f, 0.0f, 1.1f}, {1.0f, 1.0f, 2.0f}), false, false},
        {"apart below y", AABB::CreateFromMinAndMax({0.0f, -2.0f, 0.0f}, {1.0f, -0.1f, 1.0f}), false, false},
        {"enclosing", AABB::CreateFromMinAndMax({-1.0f, -1.0f, -1.0f}, {2.0f, 2.0f, 2.0f}), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UnitBox.Intersects(c.other), c.intersects);
        EXPECT_EQ(c.other.Intersects(UnitBox), c.intersects);
        EXPECT_EQ(UnitBox.Contains(c.other), c.contains);
    }
}

TEST(AABB, IntersectsSphereByItsBoundingCube)
{
    struct Case {
        Sphere sphere;
        bool intersects;
    };
    // The sphere at x = 2 with radius 1 has a cube starting at x = 1, which touches the box; with
    // radius 0.99 it starts at 1.01 and misses. The last sphere lies about 1.56 from the corner
    // (1, 1, 1), more than its radius, but its cube starts at 0.9 and so counts as a hit.
    const Case cases[] = {
        {Sphere({0.5f, 0.5f, 0.5f}, 0.1f), true},
        {Sphere({2.0f, 0.5f, 0.5f}, 1.0f), true},
        {Sphere({2.0f, 0.5f, 0.5f}, 0.99f), false},
        {Sphere({0.5f, -3.0f, 0.5f}, 2.0f), false},
        // Beyond the corner along the diagonal: outside the sphere, inside its cube.
        {Sphere({1.9f, 1.9f, 1.9f}, 1.0f), true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UnitBox.Intersects(c.sphere), c.intersects) << testing::PrintToString(c.sphere.center);
}

TEST(AABB, TransformEnclosesTheTransformedCorners)
{
    const AABB box = AABB::CreateFromMinAndMax({0.0f, 0.0f, 0.0f}, {2.0f, 1.0f, 1.0f});
    // The matrix on the right is applied first, so the box is turned and then moved. A quarter
    // turn takes (2, 1) to (-1, 2), so x runs from -1 to 0 and ends up at 9 to 10. In the other
    // order the move would be turned too and end up along y.
    const AABB turned = AABB::Transform(
        Matrix4D::CreateTranslation(10.0f, 0.0f, 0.0f) * Matrix4D::CreateRotationZ(Pi / 2.0f), box);
    EXPECT_TRUE(turned.min.Equals({9.0f, 0.0f, 0.0f}, Tolerance)) << testing::PrintToString(turned);
    EXPECT_TRUE(turned.max.Equals({10.0f, 2.0f, 1.0f}, Tolerance)) << testing::PrintToString(turned);

    // Turned by 45 degrees, the corner (1, 1) goes to (0, 2s), while (1, 0) and (0, 1) go to x = s
    // and x = -s. The new box is wider than the old one because it must enclose all turned
    // corners.
    const float s = Sqrt(0.5f);
    const AABB diagonal = AABB::Transform(Matrix4D::CreateRotationZ(Pi / 4.0f), UnitBox);
    EXPECT_TRUE(diagonal.min.Equals({-s, 0.0f, 0.0f}, Tolerance)) << testing::PrintToString(diagonal);
    EXPECT_TRUE(diagonal.max.Equals({s, 2.0f * s, 1.0f}, Tolerance)) << testing::PrintToString(diagonal);
}

// The radius is half the sum of each extent times the size of the matching direction part. The
// sign is dropped, so the parts 0.6 and -0.8 with extents 4 and 6 give 0.5 * (2.4 + 4.8) = 3.6.
TEST(AABB, ProjectedRadiusIsHalfTheProjectionLength)
{
    const AABB box = AABB::CreateFromMinAndMax({0.0f, 0.0f, 0.0f}, {2.0f, 4.0f, 6.0f});
    EXPECT_FLOAT_EQ(box.GetProjectedRadius(Vector3D::UnitX), 1.0f);
    EXPECT_FLOAT_EQ(box.GetProjectedRadius(-Vector3D::UnitY), 2.0f);
    EXPECT_FLOAT_EQ(box.GetProjectedRadius({0.0f, 0.6f, -0.8f}), 0.5f * (4.0f * 0.6f + 6.0f * 0.8f));
}

// The normal (0, 3, 4) has length 5, and d must be divided along with it: 10 becomes 2. If d were
// left alone, the plane would move and its distances would be wrong.
TEST(Plane, NormalizeDividesAllFourValues)
{
    Plane plane(0.0f, 3.0f, 4.0f, 10.0f);
    EXPECT_TRUE(plane.Normalize(DoubleEpsilon));
    EXPECT_TRUE(plane.GetVector4D().Equals({0.0f, 0.6f, 0.8f, 2.0f}, Tolerance));
    EXPECT_FLOAT_EQ(plane.DistanceTo({0.0f, 0.0f, 0.0f}), 2.0f);

    // A normal of length zero can't be scaled to one, so Normalize answers false and leaves d as
    // it was.
    Plane degenerate(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_FALSE(degenerate.Normalize(DoubleEpsilon));
    EXPECT_EQ(degenerate.d, 1.0f);
}

TEST(Plane, ClassifiesPointsSpheresAndBoxes)
{
    // z = 1, normal up.
    const Plane plane(0.0f, 0.0f, 1.0f, -1.0f);
    struct PointCase {
        float z;
        Plane::Side side;
    };
    // The band that counts as on the plane is thinner than 0.001: a point that far off on either
    // side is already Front or Behind. x and y are arbitrary, as only z matters for this plane.
    const PointCase points[] = {{2.0f, Plane::Front},
                                {1.0f + 1e-3f, Plane::Front},
                                {1.0f, Plane::Straddling},
                                {1.0f - 1e-3f, Plane::Behind},
                                {-5.0f, Plane::Behind}};
    for (const PointCase& c : points)
        EXPECT_EQ(plane.Classify(Vector3D(3.0f, -2.0f, c.z)), c.side) << c.z;

    struct SphereCase {
        float z;
        Plane::Side side;
    };
    // The distance is z - 1 and the radius 0.5. A sphere is Front only when its distance is
    // greater than the radius and Behind only when it is less than minus the radius; z = 0.4 gives
    // -0.6 and is behind.
    const SphereCase spheres[] = {
        {3.0f, Plane::Front},
        {1.5f, Plane::Straddling}, // distance equals the radius
        {0.5f, Plane::Straddling}, // distance equals minus the radius
        {0.4f, Plane::Behind},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(plane.Classify(Sphere({0.0f, 0.0f, c.z}, 0.5f)), c.side) << c.z;

    // For boxes the z range decides: 1.5 to 2 lies wholly above z = 1, 0.5 to 2 crosses it, and -1
    // to 0.5 lies wholly below.
    EXPECT_EQ(plane.Classify(AABB::CreateFromMinAndMax({0.0f, 0.0f, 1.5f}, {1.0f, 1.0f, 2.0f})), Plane::Front);
    EXPECT_EQ(plane.Classify(AABB::CreateFromMinAndMax({0.0f, 0.0f, 0.5f}, {1.0f, 1.0f, 2.0f})), Plane::Straddling);
    EXPECT_EQ(plane.Classify(AABB::CreateFromMinAndMax({0.0f, 0.0f, -1.0f}, {1.0f, 1.0f, 0.5f})), Plane::Behind);
}

TEST(Plane, IntersectRayHitsOnlyAheadOfTheOrigin)
{
    const Plane plane(0.0f, 1.0f, 0.0f, -2.0f); // y = 2
    struct Case {
        const char* name;
        Vector3D origin;
        Vector3D direction;
        bool hits;
        Vector3D point;
    };
    // The direction need not have length one: from y = 6 with slope -2 the ray reaches y = 2 after
    // two steps, at x = 2. A parallel ray and one whose crossing lies behind the origin both miss.
    const Case cases[] = {
        {"straight up", {1.0f, 0.0f, 3.0f}, {0.0f, 1.0f, 0.0f}, true, {1.0f, 2.0f, 3.0f}},
        {"slanted down", {0.0f, 6.0f, 0.0f}, {1.0f, -2.0f, 0.0f}, true, {2.0f, 2.0f, 0.0f}},
        {"parallel", {0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 1.0f}, false, Vector3D::Zero},
        {"pointing away", {0.0f, 0.0f, 0.0f}, {0.0f, -1.0f, 0.0f}, false, Vector3D::Zero},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts away from both the hits and zero, so that a miss that leaves the output untouched
        // would be noticed: a miss has to write the zero vector.
        Vector3D point(7.0f, 7.0f, 7.0f);
        EXPECT_EQ(Plane::IntersectRay(point, plane, c.origin, c.direction), c.hits);
        EXPECT_TRUE(point.Equals(c.point, Tolerance)) << testing::PrintToString(point);
    }
}

TEST(Plane, IntersectThreePlanesFindsTheSharedPoint)
{
    Vector3D point;
    EXPECT_TRUE(Plane::IntersectThreePlanes(point, Plane(1.0f, 0.0f, 0.0f, -1.0f), Plane(0.0f, 1.0f, 0.0f, -2.0f),
                                            Plane(0.0f, 0.0f, 1.0f, -3.0f)));
    EXPECT_TRUE(point.Equals({1.0f, 2.0f, 3.0f}, Tolerance));

    // Normalized, this is the plane x + y = 2. Together with x = 0 and z = -4 it gives the point
    // (0, 2, -4).
    const Plane slanted(Vector4D(Vector3D(1.0f, 1.0f, 0.0f).Normalized(), -Sqrt(2.0f)));
    EXPECT_TRUE(Plane::IntersectThreePlanes(point, slanted, Plane(1.0f, 0.0f, 0.0f, 0.0f),
                                            Plane(0.0f, 0.0f, 1.0f, 4.0f)));
    EXPECT_TRUE(point.Equals({0.0f, 2.0f, -4.0f}, Tolerance)) << testing::PrintToString(point);

    point = Vector3D(7.0f, 7.0f, 7.0f);
    // The planes x = 1 and x = -1 are parallel, so there is no shared point; the answer is false
    // and the output is set to zero.
    EXPECT_FALSE(Plane::IntersectThreePlanes(point, Plane(1.0f, 0.0f, 0.0f, -1.0f), Plane(1.0f, 0.0f, 0.0f, 1.0f),
                                             Plane(0.0f, 0.0f, 1.0f, 0.0f)));
    EXPECT_TRUE(point.Equals(Vector3D::Zero, 0.0f));
}

TEST(Frustum, IdentityMatricesGiveTheClipSpacePlanes)
{
    Frustum frustum;
    EXPECT_TRUE(frustum.Set(Matrix4D::Identity, Matrix4D::Identity));
    // This fixes the plane order as near, far, left, right, top, bottom. With identity matrices
    // the planes bound x and y to -1..1 and z to 0..1: the first says z >= 0 and the second 1 - z
    // >= 0.
    const Vector4D expected[Frustum::PlaneCount] = {
        {0.0f, 0.0f, 1.0f, 0.0f},  {0.0f, 0.0f, -1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f},
        {-1.0f, 0.0f, 0.0f, 1.0f}, {0.0f, -1.0f, 0.0f, 1.0f}, {0.0f, 1.0f, 0.0f, 1.0f},
    };
    for (std::uint32_t i = 0; i < Frustum::PlaneCount; ++i)
        EXPECT_TRUE(frustum.GetPlane(i).GetVector4D().Equals(expected[i], 0.0f)) << i;
}

// A frustum whose borders can be worked out in the head: at 90 degrees it reaches as far to each
// side as it is deep. Seen from x = 10, at z = -50 it spans x from -40 to 60 and y from -50 to 50.
// The view matrix moves the world by -10, which puts the viewer at +10.
class PerspectiveFrustum : public testing::Test {
protected:
    // Looks down -Z from the origin: 90 degrees each way, near 1, far 100; then moved 10 along +X.
    void SetUp() override
    {
        const Matrix4D projection = Matrix4D::CreatePerspectiveFromFieldOfView(Pi / 2.0f, 1.0f, 1.0f, 100.0f);
        const Matrix4D view = Matrix4D::CreateTranslation(-10.0f, 0.0f, 0.0f);
        ASSERT_TRUE(m_frustum.Set(projection, view));
    }

    Frustum m_frustum;
};

TEST_F(PerspectiveFrustum, PlanesPointIntoTheVolume)
{
    // A point in the middle has a positive distance to each plane, so the normals face inwards.
    // Their length must be one, or the distances below and the comparisons with a radius would be
    // in the wrong scale.
    for (std::uint32_t i = 0; i < Frustum::PlaneCount; ++i) {
        EXPECT_GT(m_frustum.GetPlane(i).DistanceTo({10.0f, 0.0f, -50.0f}), 0.0f) << i;
        EXPECT_NEAR(m_frustum.GetPlane(i).GetNormal().Length(), 1.0f, Tolerance) << i;
    }
    EXPECT_NEAR(m_frustum.GetPlane(Frustum::NearPlane).DistanceTo({10.0f, 0.0f, -3.0f}), 2.0f, 1e-4f);
    // The far plane gets more slack than the near one, since it comes from the difference of two
    // nearly equal matrix values and so loses float precision.
    EXPECT_NEAR(m_frustum.GetPlane(Frustum::FarPlane).DistanceTo({10.0f, 0.0f, -60.0f}), 40.0f, 1e-2f);
    // Plane 2 is the left one, x + 1 >= 0 for identity matrices, so the factory must give the same
    // plane as Set.
    EXPECT_EQ(Frustum::CreateFromViewProjection(Matrix4D::Identity, Matrix4D::Identity).GetPlane(2).d, 1.0f);
}

TEST_F(PerspectiveFrustum, ClassifiesSpheresBoxesAndPoints)
{
    struct SphereCase {
        const char* name;
        Sphere sphere;
        Frustum::Containment expected;
    };
    // Inside needs a distance greater than the radius to all planes, and one plane with less than
    // minus the radius is enough for Outside. The sphere at z = 5 is 6 behind the near plane with
    // radius 2 and is out; the one at z = 1 is exactly 2 behind it and still intersects.
    const SphereCase spheres[] = {
        {"well inside", Sphere({10.0f, 0.0f, -50.0f}, 1.0f), Frustum::Inside},
        {"across the near plane", Sphere({10.0f, 0.0f, -1.5f}, 1.0f), Frustum::Intersecting},
        // Touching the near plane from inside (distance = radius) already intersects.
        {"touching from inside", Sphere({10.0f, 0.0f, -3.0f}, 2.0f), Frustum::Intersecting},
        // Distance exactly minus the radius is not yet outside.
        {"touching from outside", Sphere({10.0f, 0.0f, 1.0f}, 2.0f), Frustum::Intersecting},
        {"behind the camera", Sphere({10.0f, 0.0f, 5.0f}, 2.0f), Frustum::Outside},
        {"beyond far", Sphere({10.0f, 0.0f, -120.0f}, 5.0f), Frustum::Outside},
        {"left of the cone", Sphere({-20.0f, 0.0f, -10.0f}, 1.0f), Frustum::Outside},
    };
    for (const SphereCase& c : spheres)
        EXPECT_EQ(m_frustum.Intersects(c.sphere), c.expected) << c.name;

    struct BoxCase {
        const char* name;
        AABB box;
        Frustum::Containment expected;
    };
    // At depth 20 the top border is at y = 20. The box from 19 to 21 crosses it, while the one
    // starting at 29 is above the border even at its deepest point.
    const BoxCase boxes[] = {
        {"inside", AABB::CreateFromCenterAndHalfExtents({10.0f, 0.0f, -50.0f}, {1.0f, 1.0f, 1.0f}), Frustum::Inside},
        {"across the top", AABB::CreateFromCenterAndHalfExtents({10.0f, 20.0f, -20.0f}, {1.0f, 1.0f, 1.0f}),
         Frustum::Intersecting},
        {"above", AABB::CreateFromCenterAndHalfExtents({10.0f, 30.0f, -20.0f}, {1.0f, 1.0f, 1.0f}), Frustum::Outside},
    };
    for (const BoxCase& c : boxes)
        EXPECT_EQ(m_frustum.Intersects(c.box), c.expected) << c.name;

    // Points follow the same rule with no radius: one on the near plane z = -1 intersects, and one
    // just in front of it at -0.9 is outside.
    EXPECT_EQ(m_frustum.Intersects(Vector3D(10.0f, 0.0f, -2.0f)), Frustum::Inside);
    EXPECT_EQ(m_frustum.Intersects(Vector3D(10.0f, 0.0f, -1.0f)), Frustum::Intersecting);
    EXPECT_EQ(m_frustum.Intersects(Vector3D(10.0f, 0.0f, -0.9f)), Frustum::Outside);
}

// The same sphere is asked about twice, and each answer belongs to its own enum: Plane::Side for
// the plane and Frustum::Containment for the frustum. At z = 5 it is 6 behind the near plane with
// radius 1, so it is clearly out for both.
TEST_F(PerspectiveFrustum, PlaneAndFrustumCodesDifferForTheSameSphere)
{
    const Sphere behindNear({10.0f, 0.0f, 5.0f}, 1.0f);
    EXPECT_EQ(m_frustum.GetPlane(Frustum::NearPlane).Classify(behindNear), Plane::Behind);
    EXPECT_EQ(m_frustum.Intersects(behindNear), Frustum::Outside);
}

TEST_F(PerspectiveFrustum, IntersectsRayThroughAnyFace)
{
    struct Case {
        const char* name;
        Vector3D origin;
        Vector3D direction;
        bool hits;
    };
    // The viewer's position is itself outside the volume, which begins one unit ahead, so the
    // first ray must enter through the near face. The second enters through a side face, and the
    // last stays at y = 200 where the volume reaches only 50.
    const Case cases[] = {
        {"from the camera forward", {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, -1.0f}, true},
        {"from the side through the volume", {-100.0f, 0.0f, -50.0f}, {1.0f, 0.0f, 0.0f}, true},
        {"from the camera backward", {10.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f}, false},
        {"passing above", {-100.0f, 200.0f, -50.0f}, {1.0f, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_frustum.IntersectsRay(c.origin, c.direction), c.hits) << c.name;
}

TEST_F(PerspectiveFrustum, CornersComeInTheirFixedOrder)
{
    Vector<Vector3D> corners;
    // Content put in beforehand must be gone afterwards: GetCorners replaces the vector's content
    // and leaves exactly eight corners.
    corners.PushBack({1.0f, 2.0f, 3.0f});
    m_frustum.GetCorners(corners);
    ASSERT_EQ(corners.GetSize(), 8u);
    // The near four come first, then the far four, each going top left, top right, bottom right,
    // bottom left. The half width equals the depth, so around x = 10 the near corners are at 9 and
    // 11 and the far ones at -90 and 110. The far corners are allowed a larger error.
    const Vector3D expected[8] = {
        {9.0f, 1.0f, -1.0f},      {11.0f, 1.0f, -1.0f},       {11.0f, -1.0f, -1.0f},      {9.0f, -1.0f, -1.0f},
        {-90.0f, 100.0f, -100.0f}, {110.0f, 100.0f, -100.0f}, {110.0f, -100.0f, -100.0f}, {-90.0f, -100.0f, -100.0f},
    };
    for (std::uint32_t i = 0; i < 8; ++i)
        EXPECT_TRUE(corners[i].Equals(expected[i], i < 4 ? 1e-4f : 0.05f)) << i << testing::PrintToString(corners[i]);

    // The near corners supply the highest z, -1, and the far ones supply the other limits.
    const AABB bounds = m_frustum.GetAABB();
    EXPECT_TRUE(bounds.min.Equals({-90.0f, -100.0f, -100.0f}, 0.05f)) << testing::PrintToString(bounds);
    EXPECT_TRUE(bounds.max.Equals({110.0f, 100.0f, -1.0f}, 0.05f)) << testing::PrintToString(bounds);
}

TEST(Frustum, BoundsSkipCornersThatDoNotExist)
{
    // An orthographic volume is a box: its bounds are the volume itself.
    const Matrix4D ortho = Matrix4D::CreateOrthographicOffCenter(-2.0f, 2.0f, -1.0f, 1.0f, 1.0f, 5.0f);
    const AABB bounds = Frustum::CreateFromViewProjection(ortho, Matrix4D::Identity).GetAABB();
    EXPECT_TRUE(bounds.min.Equals({-2.0f, -1.0f, -5.0f}, Tolerance)) << testing::PrintToString(bounds);
    EXPECT_TRUE(bounds.max.Equals({2.0f, 1.0f, -1.0f}, Tolerance)) << testing::PrintToString(bounds);

    // Row 0 = (0, 0, 1, 0) turns the left and right planes parallel to the near and far planes: no corner exists.
    Matrix4D degenerate = Matrix4D::Identity;
    // Left and right are formed from the last row plus and minus row 0. With row 0 as (0, 0, 1, 0)
    // they become z + 1 and 1 - z, so their normals lie along z like those of near and far.
    degenerate.SetElement(0, 0, 0.0f);
    degenerate.SetElement(0, 2, 1.0f);
    Frustum frustum;
    frustum.Set(degenerate, Matrix4D::Identity);
    EXPECT_FALSE(frustum.GetAABB().IsValid());
    // GetCorners still gives eight entries and puts zero where three planes share no point. The
    // bounds must leave those out, or the result would be a valid box at the origin instead of an
    // invalid one.
    Vector<Vector3D> corners;
    frustum.GetCorners(corners);
    ASSERT_EQ(corners.GetSize(), 8u);
    EXPECT_TRUE(corners[0].Equals(Vector3D::Zero, 0.0f));
}

} // namespace
} // namespace Kestrum
