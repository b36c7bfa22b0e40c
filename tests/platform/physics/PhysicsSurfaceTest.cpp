/*
 * Steps small scenes through a few seconds of simulation and compares where bodies end up with
 * closed-form mechanics: resting height, rebound height, sliding distance, slope friction, sleep
 * and skin depth. The helpers build descriptions and read angles out of orientations. A test with
 * a case table rebuilds the SDK and scene for each simulated case, so parameters and actors do not
 * carry over. Global parameters therefore have to be set again after each SetUp, before the case's
 * actors are made. Expected values come from the numbers in the case, with tolerances wide enough
 * for a 0.02 second step.
 */
#include "tests/platform/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace Kestrum::Physics::Test {
namespace {

using SurfaceTest = PhysicsSceneFixture;

ActorDesc Plane(float height)
{
    // GroundPlane adds exactly one shape, so index 0 is the plane itself.
    ActorDesc desc = GroundPlane();
    desc.shapes[0].planeDistance = height;
    return desc;
}

// Gives the body a density rather than a mass, so a larger sphere is also a heavier one; the
// density is the one DynamicBox uses.
ActorDesc DynamicSphere(const Vec3& position, float radius)
{
    ActorDesc desc;
    desc.globalPose.position = position;
    ShapeDesc sphere;
    sphere.type = ShapeType::Sphere;
    sphere.radius = radius;
    desc.shapes.push_back(sphere);
    desc.hasBody = true;
    desc.density = 0.001f;
    return desc;
}

// The angle between the actor's up axis and the world's, in degrees.
float TiltDegrees(const Actor& actor)
{
    const Quat q = actor.GetGlobalOrientationQuat();
    // The z component of the rotated z axis for a unit quaternion. A turn about z alone has x and
    // y of 0 and gives 1, so no tilt; a quarter turn about x has x 0.7071 and gives 0, so 90
    // degrees.
    const float upZ = 1.0f - 2.0f * (q.x * q.x + q.y * q.y);
    // Rounding may carry the value just outside -1 to 1, where acos returns NaN; the clamp keeps
    // the comparison meaningful.
    return std::acos(std::clamp(upZ, -1.0f, 1.0f)) * 57.2957795f;
}

// The angle turned about the world's up axis, in degrees and without a sign. It reads z as the
// sine of half the angle, which is exact only for a body that has not tilted, so the caller checks
// the tilt as well. A z of 0.7071 gives 90 degrees.
float TurnDegrees(const Actor& actor)
{
    const Quat q = actor.GetGlobalOrientationQuat();
    return 2.0f * std::asin(std::min(std::fabs(q.z), 1.0f)) * 57.2957795f;
}

TEST_F(SurfaceTest, BoxesAndSpheresDroppedOnPlanesRestOnThemWithoutDrift)
{
    const struct {
        bool sphere;
        float size;
        float planeHeight;
        float dropHeight;
    } cases[] = {
        {false, 10.0f, 0.0f, 5.0f},  {false, 10.0f, 0.0f, 100.0f}, {false, 25.0f, 0.0f, 300.0f},
        {false, 25.0f, -80.0f, 40.0f}, {false, 4.0f, 120.0f, 60.0f}, {true, 10.0f, 0.0f, 100.0f},
        {true, 25.0f, -80.0f, 250.0f}, {true, 3.0f, 50.0f, 20.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.sphere ? "sphere " : "box ") << c.size << " onto " << c.planeHeight
                                        << " from " << c.dropHeight);
        // The fixture sets up once per test, so each case replaces the SDK and scene by hand.
        // Otherwise the planes and bodies of earlier cases would still be there to collide with.
        // The calls stay paired: the framework's own TearDown releases the last SDK.
        TearDown();
        SetUp();
        scene->CreateActor(Plane(c.planeHeight));
        // The drop height is the gap under the body, not the height of its centre: size 25 dropped
        // 40 onto a plane at -80 starts with its centre at -15 and its underside at -40.
        const Vec3 start{30.0f, -20.0f, c.planeHeight + c.size + c.dropHeight};
        Actor* const body = scene->CreateActor(c.sphere ? DynamicSphere(start, c.size)
                                                        : DynamicBox(start, {c.size, c.size, c.size}));
        ASSERT_NE(body, nullptr);
        // The engine's bodies solve with one iteration.
        body->SetSolverIterationCount(1);
        // Six seconds at 0.02 a frame. The longest fall, 300 units, takes about 0.8 seconds, which
        // leaves the rest for settling and for any slow drift to show.
        Run(300);
        const Vec3 rest = body->GetGlobalPosition();
        const float skin = sdk->GetParameter(Parameter::SkinWidth);
        // A resting body sinks into the plane by the skin width: with a skin of 0.025, a size 10
        // box on a plane at 0 settles at 9.975.
        EXPECT_NEAR(rest.z, c.planeHeight + c.size - skin, 0.1f);
        EXPECT_NEAR(rest.x, start.x, 0.25f);
        EXPECT_NEAR(rest.y, start.y, 0.25f);
        if (!c.sphere) {
            EXPECT_LT(TiltDegrees(*body), 0.5f);
            EXPECT_LT(TurnDegrees(*body), 0.5f);
        }
    }
}

TEST_F(SurfaceTest, BoxOverlapChecksAskTheShapesNotTheirBounds)
{
    scene->CreateActor(GroundPlane());
    // Spans x 490 to 510, so the probe ending at x 489 stops one unit short and the one ending at
    // 491 reaches one unit in.
    scene->CreateActor(StaticBox({500.0f, 0.0f, 100.0f}, {10.0f, 10.0f, 10.0f}));
    const struct {
        Bounds3 box;
        bool overlaps;
    } cases[] = {
        {{{-10.0f, -10.0f, 200.0f}, {10.0f, 10.0f, 220.0f}}, false},
        {{{-10.0f, -10.0f, 0.5f}, {10.0f, 10.0f, 20.0f}}, false},
        {{{-10.0f, -10.0f, -5.0f}, {10.0f, 10.0f, 5.0f}}, true},
        {{{-10.0f, -10.0f, -50.0f}, {10.0f, 10.0f, -40.0f}}, true},
        // The box beside the static box: inside its bounds' corner region, but not touching... and touching.
        {{{485.0f, -5.0f, 95.0f}, {489.0f, 5.0f, 105.0f}}, false},
        {{{485.0f, -5.0f, 95.0f}, {491.0f, 5.0f, 105.0f}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.box.min.z << " to " << c.box.max.z << ", x from " << c.box.min.x);
        EXPECT_EQ(scene->CheckOverlapAABB(c.box, ShapesTypes::All, 0xFFFFFFFFu), c.overlaps);
    }
    // Only the shapes asked for.
    const Bounds3 crossing{{-10.0f, -10.0f, -5.0f}, {10.0f, 10.0f, 5.0f}};
    // The ground has no body, so a query for dynamic shapes passes it over.
    EXPECT_FALSE(scene->CheckOverlapAABB(crossing, ShapesTypes::Dynamic, 0xFFFFFFFFu));
    // The mask leaves out bit 0, which stands for group 0, the group GroundPlane gets by default.
    EXPECT_FALSE(scene->CheckOverlapAABB(crossing, ShapesTypes::All, 0xFFFFFFFEu));
}

// The highest point a body reaches after it first touched the ground.
float HighestAfterFirstBounce(Scene& scene, const Actor& body, float restHeight)
{
    bool landed = false;
    // Stays this low if the ball never lands, so the caller's comparison fails instead of passing
    // by chance.
    float highest = -1e9f;
    for (int frame = 0; frame < 250; ++frame) {
        scene.Simulate(0.02f);
        scene.FetchResults(true);
        const Vec3 position = body.GetGlobalPosition();
        if (!landed) {
            // Counts as landed once the centre is within one unit of its resting height. That
            // frame is not measured, so the height of the fall itself cannot be taken for a
            // rebound.
            landed = position.z < restHeight + 1.0f;
            continue;
        }
        highest = std::max(highest, position.z);
    }
    return highest;
}

TEST_F(SurfaceTest, ADroppedBallReboundsAsItsRestitutionGivesAboveTheBounceThreshold)
{
    const struct {
        float restitution;
        // Rebound height goes with the square of the speed kept, so the share is the restitution
        // squared: 0.8 gives 0.64, or 64 units from a drop of 100.
        float dropHeight;
        // Of the drop height; 0 for no bounce.
        float reboundShare;
    } cases[] = {
        // Impact speeds sqrt(2 g h): 443 and 626 are above the threshold of 200, 140 is below.
        {0.8f, 100.0f, 0.64f},
        {0.5f, 200.0f, 0.25f},
        {0.0f, 200.0f, 0.0f},
        {0.8f, 10.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "restitution " << c.restitution << " from " << c.dropHeight);
        TearDown();
        SetUp();
        // Without a skin the ball rests at exactly its radius, the height from which the rebound
        // is measured.
        sdk->SetParameter(Parameter::SkinWidth, 0.0f);
        sdk->SetParameter(Parameter::BounceThreshold, -200.0f);
        ActorDesc ground = GroundPlane();
        ground.shapes[0].material.restitution = c.restitution;
        scene->CreateActor(ground);
        const float radius = 5.0f;
        ActorDesc ball = DynamicSphere({0.0f, 0.0f, radius + c.dropHeight}, radius);
        // Ball and ground share one restitution, so averaging the two or taking the smaller or
        // larger gives the same value.
        ball.shapes[0].material.restitution = c.restitution;
        Actor* const body = scene->CreateActor(ball);
        const float rebound = HighestAfterFirstBounce(*scene, *body, radius) - radius;
        const float expected = c.reboundShare * c.dropHeight;
        // The tolerance is 15 percent of the expected rebound plus 1.5 units: 64 may be off by
        // 11.1, while a case without a bounce may rise only 1.5.
        EXPECT_NEAR(rebound, expected, 0.15f * c.dropHeight * c.reboundShare + 1.5f);
    }
}

TEST_F(SurfaceTest, FrictionStopsASlidingBoxSooner)
{
    const float speed = 300.0f;
    const float gravity = 981.0f;
    float previousDistance = 1e9f;
    // Must stay in ascending order, because each distance is required to be shorter than the one
    // before.
    for (const float friction : {0.2f, 0.5f, 0.9f}) {
        SCOPED_TRACE(testing::Message() << "friction " << friction);
        TearDown();
        SetUp();
        ActorDesc slab = StaticBox({0.0f, 0.0f, -50.0f}, {5000.0f, 500.0f, 50.0f});
        // The fields are restitution, dynamic friction and static friction, in that order.
        slab.shapes[0].material = Material{0.0f, friction, friction};
        scene->CreateActor(slab);
        ActorDesc box = DynamicBox({0.0f, 0.0f, 10.0f}, {10.0f, 10.0f, 10.0f});
        box.shapes[0].material = Material{0.0f, friction, friction};
        box.body.linearVelocity = Vec3{speed, 0.0f, 0.0f};
        Actor* const body = scene->CreateActor(box);
        // Three seconds. The slowest stop, at friction 0.2, takes 300 / (0.2 * 981), about 1.5
        // seconds.
        Run(150);
        const float distance = body->GetGlobalPosition().x;
        // Friction takes away speed at friction times gravity, so the box stops after v squared /
        // (2 * friction * g): about 229, 92 and 51 units for the three frictions, each allowed 20
        // percent.
        EXPECT_NEAR(distance, speed * speed / (2.0f * friction * gravity), 0.2f * speed * speed / (2.0f * friction * gravity));
        EXPECT_LT(distance, previousDistance);
        EXPECT_LT(std::fabs(body->GetLinearVelocity().x), 1.0f);
        previousDistance = distance;
    }
}

TEST_F(SurfaceTest, StaticFrictionHoldsWhatDynamicFrictionWouldLetSlide)
{
    // A slope of 30 degrees: tan 30 = 0.58 lies between the two frictions.
    const float angle = 0.5235988f;
    // A turn about x, so the ramp descends towards negative y.
    const Quat slope{std::sin(0.5f * angle), 0.0f, 0.0f, std::cos(0.5f * angle)};
    const struct {
        Material material;
        bool slides;
    } cases[] = {{Material{0.0f, 0.3f, 0.9f}, false}, {Material{0.0f, 0.3f, 0.3f}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "static friction " << c.material.staticFriction);
        TearDown();
        SetUp();
        ActorDesc ramp = StaticBox({0.0f, 0.0f, 0.0f}, {200.0f, 400.0f, 10.0f});
        ramp.globalPose.rotation = slope;
        ramp.shapes[0].material = c.material;
        scene->CreateActor(ramp);
        // Resting on the ramp's top face, at its centre.
        ActorDesc box = DynamicBox({0.0f, -20.0f * std::sin(angle), 20.0f * std::cos(angle)}, {10.0f, 10.0f, 10.0f});
        box.globalPose.rotation = slope;
        box.shapes[0].material = c.material;
        Actor* const body = scene->CreateActor(box);
        Run(50);
        const Vec3 moved = body->GetGlobalPosition();
        // With both frictions at 0.3 the box gains about 236 units per second squared down the
        // slope, so in one second it slides some 118 units and drops 59, ending well below z 0.
        // The held box may settle by 2 units at most.
        if (c.slides)
            EXPECT_LT(moved.z, 0.0f);
        else
            EXPECT_NEAR(moved.z, 20.0f * std::cos(angle), 2.0f);
    }
}

TEST_F(SurfaceTest, BodiesFallAsleepBelowTheSleepEnergy)
{
    const struct {
        float sleepEnergy;
        bool sleeps;
    } cases[] = {{0.005f, false}, {1000.0f, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "sleep energy " << c.sleepEnergy);
        TearDown();
        SetUp();
        sdk->SetParameter(Parameter::DefaultSleepEnergy, c.sleepEnergy);
        // A box sliding without friction at 30 units a second: well above its sleep velocities, but with a
        // kinetic energy of 450 per unit of mass.
        ActorDesc slab = StaticBox({0.0f, 0.0f, -50.0f}, {5000.0f, 500.0f, 50.0f});
        // With no friction on slab or box, falling asleep is the only thing here that can stop the
        // slide. Sleep sets the velocity to exactly 0.
        slab.shapes[0].material = Material{0.0f, 0.0f, 0.0f};
        scene->CreateActor(slab);
        ActorDesc box = DynamicBox({0.0f, 0.0f, 10.0f}, {10.0f, 10.0f, 10.0f});
        box.shapes[0].material = Material{0.0f, 0.0f, 0.0f};
        box.body.linearVelocity = Vec3{30.0f, 0.0f, 0.0f};
        Actor* const body = scene->CreateActor(box);
        Run(200);
        EXPECT_EQ(body->IsSleeping(), c.sleeps);
        if (c.sleeps)
            EXPECT_EQ(body->GetLinearVelocity().x, 0.0f);
        else
            EXPECT_NEAR(body->GetLinearVelocity().x, 30.0f, 1.0f);
    }
}

TEST_F(SurfaceTest, BodiesSinkAsDeepAsThePairsLargerSkinWidthAllows)
{
    // A skin of -1 takes the SDK's default, 0.025, while 0 is a real width of its own. The larger
    // of the two decides: 0.5 against 3 lets the box sink 3 units, to z 7.
    const struct {
        float boxSkin;
        float slabSkin;
        float depth;
    } cases[] = {{-1.0f, -1.0f, 0.025f}, {2.0f, -1.0f, 2.0f}, {0.5f, 3.0f, 3.0f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.boxSkin << " and " << c.slabSkin);
        TearDown();
        SetUp();
        ActorDesc slab = StaticBox({0.0f, 0.0f, -50.0f}, {500.0f, 500.0f, 50.0f});
        slab.shapes[0].skinWidth = c.slabSkin;
        scene->CreateActor(slab);
        Actor* const body = scene->CreateActor(DynamicBox({0.0f, 0.0f, 30.0f}, {10.0f, 10.0f, 10.0f}));
        // The slab gets its skin through its description and the box through the setter after
        // creation, so both routes are exercised.
        body->GetShape(0)->SetSkinWidth(c.boxSkin);
        Run(150);
        EXPECT_NEAR(body->GetGlobalPosition().z, 10.0f - c.depth, 0.05f);
    }
}

TEST_F(SurfaceTest, MaterialsAreKeptWithinTheirRanges)
{
    ActorDesc desc = StaticBox({0.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f});
    // Each field breaks its range differently: too large is cut to 1, negative is raised to 0 and
    // NaN becomes 0. Values within range come back unchanged.
    desc.shapes[0].material = Material{1.5f, -1.0f, std::nanf("")};
    Shape& shape = *scene->CreateActor(desc)->GetShape(0);
    EXPECT_EQ(shape.GetMaterial().restitution, 1.0f);
    EXPECT_EQ(shape.GetMaterial().dynamicFriction, 0.0f);
    EXPECT_EQ(shape.GetMaterial().staticFriction, 0.0f);
    shape.SetMaterial(Material{0.25f, 0.4f, 0.6f});
    EXPECT_EQ(shape.GetMaterial().restitution, 0.25f);
    EXPECT_EQ(shape.SaveToDesc().material.staticFriction, 0.6f);
}

} // namespace
} // namespace Kestrum::Physics::Test
