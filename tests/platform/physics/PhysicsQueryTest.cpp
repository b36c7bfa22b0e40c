/*
 * Asks a scene for what a ray, a volume or a moving box meets, and compares the answers with a row
 * of boxes at known places. Queries hand their findings to small report objects that copy them
 * and, through their return value, decide whether the query goes on. The expected numbers follow
 * from the layout: boxes sit 100 apart with half extents of 10, so their near faces lie at 90, 190
 * and 290.
 */
#include "tests/platform/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

namespace Kestrum::Physics::Test {
namespace {

// The hit is stored before the limit is tested, so the hit that ends the query is still kept. With
// stopAfter at 1, the first call leaves one hit, 1 < 1 is false, and the query stops. The default
// of 1000 is far above what the row can give.
class CollectHits : public RaycastReport {
public:
    bool OnHit(const RaycastHit& hit) override
    {
        hits.push_back(hit);
        return hits.size() < stopAfter;
    }
    std::vector<RaycastHit> hits;
    std::size_t stopAfter = 1000;
};

// Shapes arrive in batches; the batch sizes are kept in order of arrival so that a test can check
// how the results were divided. A batch is stored even when the report then asks to stop.
class CollectShapes : public ShapeReport {
public:
    bool OnEvent(std::uint32_t count, Shape* const* found) override
    {
        batches.push_back(count);
        shapes.insert(shapes.end(), found, found + count);
        return keepAsking;
    }
    std::vector<Shape*> shapes;
    std::vector<std::uint32_t> batches;
    bool keepAsking = true;
};

// Never stops the sweep, so the number of hits depends on the sweep flags and filters alone.
class CollectSweep : public SweepReport {
public:
    bool OnEvent(std::uint32_t count, const SweepHit* found) override
    {
        hits.insert(hits.end(), found, found + count);
        return true;
    }
    std::vector<SweepHit> hits;
};

// A row of boxes along x at 100, 200, 300 (groups 1, 2, 3, the middle one dynamic), a trigger box at
// 400 and a box at 500 whose shape takes no scene queries.
class QueryTest : public PhysicsSceneFixture {
protected:
    void SetUp() override
    {
        // Runs first because the actors below are created in the base fixture's scene.
        PhysicsSceneFixture::SetUp();
        for (int i = 0; i < 3; ++i) {
            const Vec3 position{100.0f * (i + 1), 0.0f, 0.0f};
            const Vec3 half{10.0f, 10.0f, 10.0f};
            // Index i gets x = 100 * (i + 1) and group i + 1, so row[1] is the dynamic box at 200
            // in group 2.
            ActorDesc desc = i == 1 ? DynamicBox(position, half, 2) : StaticBox(position, half, static_cast<std::uint16_t>(i + 1));
            desc.body.flags |= BodyFlags::DisableGravity;
            desc.userData = 10 + i;
            row.push_back(scene->CreateActor(desc));
        }
        ActorDesc trigger = StaticBox({400.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f});
        trigger.shapes[0].flags |= ShapeFlags::TriggerEnable;
        triggerActor = scene->CreateActor(trigger);
        ActorDesc hidden = StaticBox({500.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f});
        hidden.shapes[0].flags |= ShapeFlags::DisableSceneQueries;
        hiddenActor = scene->CreateActor(hidden);
    }

    std::vector<Actor*> row;
    Actor* triggerActor = nullptr;
    Actor* hiddenActor = nullptr;
};

TEST_F(QueryTest, TheClosestRayHitHonoursGroupsShapeKindsAndDistance)
{
    // The groups field is a mask in which bit n admits group n: 1u << 2 | 1u << 3 lets the ray
    // pass the first box and see the other two.
    struct Case {
        std::uint32_t shapesType;
        std::uint32_t groups;
        float maxDistance;
        int expected; // index into the row, -1 for none
        float distance;
    };
    const Case cases[] = {
        {ShapesTypes::All, 0xFFFFFFFFu, 1000.0f, 0, 90.0f},
        {ShapesTypes::All, 1u << 2 | 1u << 3, 1000.0f, 1, 190.0f},
        {ShapesTypes::Static, 1u << 2 | 1u << 3, 1000.0f, 2, 290.0f},
        {ShapesTypes::Dynamic, 0xFFFFFFFFu, 1000.0f, 1, 190.0f},
        {ShapesTypes::All, 0xFFFFFFFFu, 80.0f, -1, 0.0f},
        {ShapesTypes::All, 1u << 5, 1000.0f, -1, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.shapesType << " " << c.groups << " " << c.maxDistance);
        RaycastHit hit;
        Shape* const shape =
            scene->RaycastClosestShape({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, c.shapesType, hit, c.groups, c.maxDistance);
        if (c.expected < 0) {
            EXPECT_EQ(shape, nullptr);
            // A miss has no hit to compare, so the checks below are skipped.
            continue;
        }
        ASSERT_NE(shape, nullptr);
        EXPECT_EQ(&shape->GetActor(), row[c.expected]);
        // The ray starts at the origin and runs along x, so the distance and the x of the impact
        // are the same number. The normal points back towards the start.
        EXPECT_NEAR(hit.distance, c.distance, 0.05f);
        EXPECT_NEAR(hit.worldImpact.x, c.distance, 0.05f);
        EXPECT_NEAR(hit.worldNormal.x, -1.0f, 1e-3f);
    }
}

TEST_F(QueryTest, AllHitsSkipTriggersAndUnqueriedShapesAndStopWhenAsked)
{
    CollectHits all;
    EXPECT_EQ(scene->RaycastAllShapes({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, all, ShapesTypes::All, 0xFFFFFFFFu, 1000.0f), 3u);
    // Compared as a set, so the test does not depend on the order in which hits are reported.
    std::set<const Actor*> actors;
    for (const RaycastHit& hit : all.hits)
        actors.insert(&hit.shape->GetActor());
    EXPECT_EQ(actors, (std::set<const Actor*>{row[0], row[1], row[2]}));

    CollectHits first;
    first.stopAfter = 1;
    // The hit at which the report stops is included in the returned count.
    EXPECT_EQ(scene->RaycastAllShapes({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, first, ShapesTypes::All, 0xFFFFFFFFu, 1000.0f), 1u);

    // Set on a shape that is already in the scene, so the flag has to work after creation; the
    // boxes at 100 and 200 remain.
    row[2]->GetShape(0)->SetFlag(ShapeFlags::DisableRaycasting, true);
    CollectHits fewer;
    EXPECT_EQ(scene->RaycastAllShapes({0.0f, 0.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, fewer, ShapesTypes::All, 0xFFFFFFFFu, 1000.0f), 2u);
}

TEST_F(QueryTest, OverlapsReportEveryTouchedShapeInBatchesUntilTheReportStops)
{
    CollectShapes all;
    // The bounds run from 50 to 450 and so cross the row and the trigger at 400.
    EXPECT_EQ(scene->OverlapAABBShapes({{50.0f, -5.0f, -5.0f}, {450.0f, 5.0f, 5.0f}}, ShapesTypes::All, all, 0xFFFFFFFFu, true), 4u);
    std::set<const Actor*> actors;
    for (const Shape* shape : all.shapes)
        actors.insert(&shape->GetActor());
    // Triggers take part in overlaps; the shape without scene queries does not.
    EXPECT_EQ(actors, (std::set<const Actor*>{row[0], row[1], row[2], triggerActor}));

    // Forty more small boxes: three batches; a report that stops gets one.
    for (int i = 0; i < 40; ++i)
        scene->CreateActor(StaticBox({1000.0f + i * 3.0f, 0.0f, 0.0f}, {1.0f, 1.0f, 1.0f}));
    CollectShapes many;
    // The sphere covers x from 960 to 1160. The small boxes stand between 1000 and 1117, well
    // inside it, and the row ends far short of it.
    EXPECT_EQ(scene->OverlapSphereShapes({1060.0f, 0.0f, 0.0f}, 100.0f, ShapesTypes::All, many, 0xFFFFFFFFu, true), 40u);
    EXPECT_EQ(many.batches, (std::vector<std::uint32_t>{16, 16, 8}));
    CollectShapes once;
    once.keepAsking = false;
    // The result counts what was reported, not what could have been found: 16 after one batch, not
    // 40.
    EXPECT_EQ(scene->OverlapSphereShapes({1060.0f, 0.0f, 0.0f}, 100.0f, ShapesTypes::All, once, 0xFFFFFFFFu, true), 16u);
}

TEST_F(QueryTest, AccurateOverlapsTestTheShapesNotTheirBounds)
{
    // A sphere near the corner of the first box: inside its bounds-of-bounds only when inaccurate.
    const Vec3 centre{100.0f + 10.0f + 3.0f, 10.0f + 3.0f, 0.0f};
    // The centre is 3 past the box's corner in x and in y, about 4.24 away, which a radius of 4
    // does not reach. The sphere's bounds start at 109 in both directions, though, and so overlap
    // a box that ends at 110 and 10.
    CollectShapes rough;
    scene->OverlapSphereShapes(centre, 4.0f, ShapesTypes::All, rough, 0xFFFFFFFFu, false);
    EXPECT_EQ(rough.shapes.size(), 1u);
    CollectShapes exact;
    scene->OverlapSphereShapes(centre, 4.0f, ShapesTypes::All, exact, 0xFFFFFFFFu, true);
    EXPECT_TRUE(exact.shapes.empty());

    CollectShapes capsule;
    // The segment ends at z = 20, which is 10 above the top of the box. The radius of 12 carries
    // the round end down to 8, so the overlap is 2 deep.
    scene->OverlapCapsuleShapes({200.0f, 0.0f, 20.0f}, {200.0f, 0.0f, 60.0f}, 12.0f, ShapesTypes::All, capsule, 0xFFFFFFFFu, true);
    ASSERT_EQ(capsule.shapes.size(), 1u);
    EXPECT_EQ(&capsule.shapes[0]->GetActor(), row[1]);
}

TEST_F(QueryTest, TheBoundsCheckSelectsStaticAndDynamicShapes)
{
    // Lies wholly inside the middle box, which spans 190 to 210, so a volume that touches no face
    // must count as an overlap too.
    const Bounds3 aroundDynamic{{195.0f, -1.0f, -1.0f}, {205.0f, 1.0f, 1.0f}};
    EXPECT_TRUE(scene->CheckOverlapAABB(aroundDynamic, ShapesTypes::All, 0xFFFFFFFFu));
    EXPECT_TRUE(scene->CheckOverlapAABB(aroundDynamic, ShapesTypes::Dynamic, 0xFFFFFFFFu));
    EXPECT_FALSE(scene->CheckOverlapAABB(aroundDynamic, ShapesTypes::Static, 0xFFFFFFFFu));
    // Bit 1 admits group 1, while the box here is in group 2.
    EXPECT_FALSE(scene->CheckOverlapAABB(aroundDynamic, ShapesTypes::All, 1u << 1));
    EXPECT_FALSE(scene->CheckOverlapAABB({{600.0f, 0.0f, 0.0f}, {700.0f, 1.0f, 1.0f}}, ShapesTypes::All, 0xFFFFFFFFu));
}

TEST_F(QueryTest, BoxSweepsReportTheClosestHitOrEveryHit)
{
    CollectSweep closest;
    EXPECT_EQ(scene->LinearOBBSweep({0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}, Quat{}, {1000.0f, 0.0f, 0.0f},
                                    SweepFlags::Statics | SweepFlags::Dynamics, closest, 0xFFFFFFFFu),
              1u);
    ASSERT_EQ(closest.hits.size(), 1u);
    EXPECT_EQ(&closest.hits[0].hitShape->GetActor(), row[0]);
    // The box's face meets the first box at x = 85 of 1000.
    EXPECT_NEAR(closest.hits[0].t, 0.085f, 0.002f);
    EXPECT_NEAR(closest.hits[0].normal.x, -1.0f, 1e-3f);

    CollectSweep all;
    // The path runs on past the trigger at 400 and the box at 500, and neither may raise the count
    // above three.
    EXPECT_EQ(scene->LinearOBBSweep({0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}, Quat{}, {1000.0f, 0.0f, 0.0f},
                                    SweepFlags::Statics | SweepFlags::Dynamics | SweepFlags::AllHits, all, 0xFFFFFFFFu),
              3u);
    CollectSweep staticOnly;
    // Starts between the first box and the middle one. The dynamic box at 200 is in the way but
    // not asked for, so the sweep goes on to the one at 300.
    scene->LinearOBBSweep({150.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}, Quat{}, {1000.0f, 0.0f, 0.0f}, SweepFlags::Statics,
                          staticOnly, 0xFFFFFFFFu);
    ASSERT_EQ(staticOnly.hits.size(), 1u);
    EXPECT_EQ(&staticOnly.hits[0].hitShape->GetActor(), row[2]);
}

TEST_F(QueryTest, ShapesOfMultiShapeActorsAreFoundOneByOne)
{
    ActorDesc desc;
    // Set off by 300 in y, clear of the row, so the queries below meet nothing else.
    desc.globalPose.position = {0.0f, 300.0f, 0.0f};
    for (int i = 0; i < 3; ++i) {
        // Shape i is in group 4 + i and centred at z = 20 * i, which leaves gaps of 10 between the
        // shapes.
        ShapeDesc shape = BoxShape({5.0f, 5.0f, 5.0f}, static_cast<std::uint16_t>(4 + i));
        shape.localPose.position = {0.0f, 0.0f, 20.0f * i};
        desc.shapes.push_back(shape);
    }
    Actor* const tower = scene->CreateActor(desc);
    RaycastHit hit;
    // At z = 40 the ray can meet the top shape alone, which spans 35 to 45.
    Shape* const top = scene->RaycastClosestShape({0.0f, 250.0f, 40.0f}, {0.0f, 1.0f, 0.0f}, ShapesTypes::All, hit,
                                                  0xFFFFFFFFu, 100.0f);
    EXPECT_EQ(top, tower->GetShape(2));
    // Group 4 is the bottom shape, which the ray passes far above. The filter goes by the group of
    // each shape, so belonging to the same actor does not help the top one.
    EXPECT_EQ(scene->RaycastClosestShape({0.0f, 250.0f, 40.0f}, {0.0f, 1.0f, 0.0f}, ShapesTypes::All, hit, 1u << 4,
                                         100.0f),
              nullptr);
    CollectShapes lower;
    scene->OverlapAABBShapes({{-1.0f, 299.0f, -1.0f}, {1.0f, 301.0f, 21.0f}}, ShapesTypes::All, lower, 0xFFFFFFFFu, true);
    // The bounds end at z = 21, inside the second shape and below the third. The vectors are
    // compared in order, so the shapes must also arrive in the order they were added.
    EXPECT_EQ(lower.shapes, (std::vector<Shape*>{tower->GetShape(0), tower->GetShape(1)}));
    const Bounds3 bounds = tower->GetShape(2)->GetWorldBounds();
    EXPECT_NEAR(bounds.min.z, 35.0f, 0.1f);
    EXPECT_NEAR(bounds.max.z, 45.0f, 0.1f);
}

} // namespace
} // namespace Kestrum::Physics::Test
