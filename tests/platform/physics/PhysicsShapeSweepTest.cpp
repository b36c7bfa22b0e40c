#include "tests/platform/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::Physics::Test {
namespace {

using ShapeSweepTest = PhysicsSceneFixture;

// A box of half size 10 swept along +x from the origin against one shape alone: the fraction at first touch,
// the normal pointing back at the box, the point on the shape's face and the shape itself.
TEST_F(ShapeSweepTest, SweepsAgainstTheOneShapeOnly)
{
    Actor* const near = scene->CreateActor(StaticBox({100.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, 3));
    Actor* const far = scene->CreateActor(StaticBox({300.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, 4));
    ASSERT_NE(near, nullptr);
    ASSERT_NE(far, nullptr);

    SweepHit hit;
    ASSERT_TRUE(scene->LinearBoxSweepShape({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, {400.0f, 0.0f, 0.0f},
                                           *far->GetShape(0), hit));
    // The near box is in the way but not asked about: the box's front (x 10) meets the far face (x 290).
    EXPECT_NEAR(hit.t, 280.0f / 400.0f, 0.01f);
    EXPECT_EQ(hit.hitShape, far->GetShape(0));
    EXPECT_NEAR(hit.normal.x, -1.0f, 0.01f);
    EXPECT_NEAR(hit.normal.z, 0.0f, 0.01f);
    EXPECT_NEAR(hit.point.x, 290.0f, 0.5f);

    ASSERT_TRUE(scene->LinearBoxSweepShape({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, {400.0f, 0.0f, 0.0f},
                                           *near->GetShape(0), hit));
    EXPECT_NEAR(hit.t, 80.0f / 400.0f, 0.01f);
    EXPECT_EQ(hit.hitShape, near->GetShape(0));
}

TEST_F(ShapeSweepTest, MissesShortMotionsOtherDirectionsAndNoMotion)
{
    Actor* const box = scene->CreateActor(StaticBox({100.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
    ASSERT_NE(box, nullptr);
    Shape& shape = *box->GetShape(0);
    const struct {
        Vec3 motion;
    } misses[] = {{{50.0f, 0.0f, 0.0f}}, {{-400.0f, 0.0f, 0.0f}}, {{0.0f, 0.0f, 400.0f}}, {{0.0f, 0.0f, 0.0f}}};
    for (const auto& miss : misses) {
        SweepHit hit;
        hit.t = 0.5f;
        hit.hitShape = &shape;
        EXPECT_FALSE(scene->LinearBoxSweepShape({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}, miss.motion, shape, hit));
        EXPECT_EQ(hit.hitShape, nullptr) << "a miss empties the hit";
        EXPECT_EQ(hit.t, 0.0f);
    }
}

// A shape of a compound actor is swept at its own place in the actor; a floor met from above faces up.
TEST_F(ShapeSweepTest, SweepsAShapeOfACompoundActorAtItsLocalPose)
{
    ActorDesc desc = StaticBox({0.0f, 0.0f, 0.0f}, {500.0f, 50.0f, 5.0f});
    ShapeDesc raised = BoxShape({50.0f, 50.0f, 5.0f});
    raised.localPose.position = Vec3{0.0f, 0.0f, 100.0f};
    desc.shapes.push_back(raised);
    Actor* const actor = scene->CreateActor(desc);
    ASSERT_NE(actor, nullptr);
    ASSERT_EQ(actor->GetShapeCount(), 2u);

    SweepHit hit;
    ASSERT_TRUE(scene->LinearBoxSweepShape({0.0f, 0.0f, 300.0f}, {10.0f, 10.0f, 10.0f}, {0.0f, 0.0f, -400.0f},
                                           *actor->GetShape(1), hit));
    // The raised slab's top is at z 105: the box's bottom (z 290) reaches it after 185 units.
    EXPECT_NEAR(hit.t, 185.0f / 400.0f, 0.01f);
    EXPECT_NEAR(hit.normal.z, 1.0f, 0.01f);
    EXPECT_EQ(hit.hitShape, actor->GetShape(1));
}

} // namespace
} // namespace Kestrum::Physics::Test
