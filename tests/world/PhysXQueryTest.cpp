/*
 * Puts raycasts, overlaps, sweeps and a box check to a scene with four static boxes in a row along
 * x, one of them without an owner. Masks pick boxes by group bit, so 1u << 2 reaches only object
 * B's two boxes. Results come back through return values and optional outputs, where null leaves
 * an output out. Expected hit points follow from the boxes' near faces, which lie 10 in front of
 * their centres, at 40, 90, 190 and 290.
 */
#include "render/debug/DebugRenderer.h"
#include "render/device/D3D9Device.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/physics/PhysXShapeDesc.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::Test {
namespace {

void ExpectColour(const Vector4D& actual, const Vector4D& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.w, expected.w);
}

using Handles = Vector<ObjectHandle, MemoryBudgets::Physics>;
using Names = Vector<PhysXNameRecord, MemoryBudgets::Physics>;
using Strings = Vector<String, MemoryBudgets::Physics>;
using Points = Vector<Vector3D, MemoryBudgets::Physics>;

// Along +x: an unowned box at 50, object A's box at 100, object B's boxes at 200 and 300.
class PhysXQueryTest : public PhysicsWorldFixture {
protected:
    // Object A's box is in group 1 and object B's are in group 2, which the mask checks rely on;
    // the names tell the shapes apart. The boxes reach 10 from their centres in each direction.
    void SetUp() override
    {
        PhysicsWorldFixture::SetUp();
        a = &MakeObject();
        b = &MakeObject();
        const Vector3D half(10.0f, 10.0f, 10.0f);
        StaticBox(Vector3D(50.0f, 0.0f, 0.0f), half)->SetName("loose");
        StaticBox(Vector3D(100.0f, 0.0f, 0.0f), half, a->GetHandle(), 1)->SetName("a");
        StaticBox(Vector3D(200.0f, 0.0f, 0.0f), half, b->GetHandle(), 2)->SetName("b1");
        StaticBox(Vector3D(300.0f, 0.0f, 0.0f), half, b->GetHandle(), 2)->SetName("b2");
    }

    Object* a = nullptr;
    Object* b = nullptr;
};

TEST_F(PhysXQueryTest, RaycastAnswersTheClosestObjectAndWhatItHit)
{
    String name;
    Vector3D position;
    Vector3D normal;
    // The closest hit is the box without an object: no handle, but the hit is described.
    EXPECT_FALSE(scene->Raycast(Vector3D(), Vector3D(2.0f, 0.0f, 0.0f), 1000.0f, name, &position, &normal, 0xFFFFFFFFu).IsValid());
    EXPECT_STREQ(name.CStr(), "loose");
    // The direction is 2 long, yet the hit is where the ray meets the near face, at 50 - 10 = 40,
    // so that length does not scale the result.
    EXPECT_NEAR(position.x, 40.0f, 0.05f);
    EXPECT_NEAR(normal.x, -1.0f, 1e-3f);

    // Without the unowned box's group in the mask the ray passes through it to A; with bit 2 alone
    // it passes A as well and meets B.
    EXPECT_EQ(scene->Raycast(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, name, nullptr, nullptr, 1u << 1 | 1u << 2),
              a->GetHandle());
    EXPECT_EQ(scene->Raycast(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, name, nullptr, nullptr, 1u << 2), b->GetHandle());

    // Rays that cannot hit are not cast, and leave the outputs alone.
    name = "unchanged";
    position = Vector3D(7.0f, 7.0f, 7.0f);
    // The first ray is too short at 0.0005, the second has a direction only 0.0005 long; the
    // values set above would show an overwrite.
    EXPECT_FALSE(scene->Raycast(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 0.0005f, name, &position, nullptr, 0xFFFFFFFFu).IsValid());
    EXPECT_FALSE(scene->Raycast(Vector3D(), Vector3D(0.0005f, 0.0f, 0.0f), 1000.0f, name, &position, nullptr, 0xFFFFFFFFu).IsValid());
    EXPECT_STREQ(name.CStr(), "unchanged");
    EXPECT_FLOAT_EQ(position.x, 7.0f);
}

TEST_F(PhysXQueryTest, RaycastAllFillsTheGivenOutputsWithObjectHitsOnly)
{
    EXPECT_TRUE(scene->RaycastAll(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, nullptr, nullptr, nullptr, nullptr, 0xFFFFFFFFu));
    // Only the unowned box is hit: still a hit, but nothing to list.
    Handles handles;
    // A stale entry, to show that the list is emptied before it is filled.
    handles.PushBack(ObjectHandle(12345));
    EXPECT_TRUE(scene->RaycastAll(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 60.0f, nullptr, &handles, nullptr, nullptr, 0xFFFFFFFFu));
    EXPECT_TRUE(handles.IsEmpty());

    Strings names;
    Points positions;
    EXPECT_TRUE(scene->RaycastAll(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, &names, &handles, &positions, nullptr, 0xFFFFFFFFu));
    // Hits are listed per shape, so B appears twice, for its boxes at 200 and 300, while the
    // unowned box is left out.
    ASSERT_EQ(handles.GetSize(), 3u);
    ASSERT_EQ(names.GetSize(), 3u);
    ASSERT_EQ(positions.GetSize(), 3u);
    EXPECT_FALSE(scene->RaycastAll(Vector3D(0.0f, 500.0f, 0.0f), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, &names, &handles,
                                   nullptr, nullptr, 0xFFFFFFFFu));
    EXPECT_TRUE(handles.IsEmpty());
    EXPECT_TRUE(names.IsEmpty());
}

// Records each hit's handle and asks for the cast to end once stopAfter have come in; 100 is more
// than the boxes here can give.
struct CallbackLog {
    std::vector<ObjectHandle> handles;
    std::size_t stopAfter = 100;
    bool OnHit(ObjectHandle handle, const char*, const Vector3D&, float)
    {
        handles.push_back(handle);
        // The hit is counted before the check, so stopAfter = 1 accepts one and then stops.
        return handles.size() < stopAfter;
    }
};

TEST_F(PhysXQueryTest, TheRaycastCallbackSeesObjectHitsAndDecidesWhetherToGoOn)
{
    CallbackLog all;
    EXPECT_TRUE(scene->RaycastAllWithCallback(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f,
                                              RaycastAllCallback::FromMember(&all, &CallbackLog::OnHit), 0xFFFFFFFFu));
    EXPECT_EQ(all.handles.size(), 3u);
    CallbackLog first;
    first.stopAfter = 1;
    // Stopping early still answers true, because something was hit.
    EXPECT_TRUE(scene->RaycastAllWithCallback(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f,
                                              RaycastAllCallback::FromMember(&first, &CallbackLog::OnHit), 0xFFFFFFFFu));
    EXPECT_EQ(first.handles.size(), 1u);
}

TEST_F(PhysXQueryTest, OverlapsListEachObjectOnceAndEveryShapeByName)
{
    Handles handles;
    Names names;
    scene->OverlapBox(AABB(Vector3D(0.0f, -1.0f, -1.0f), Vector3D(400.0f, 1.0f, 1.0f)), 0xFFFFFFFFu, true, &handles, &names);
    // Handles are listed per object and names per shape: B's two boxes give one handle and two
    // names.
    ASSERT_EQ(handles.GetSize(), 2u);
    EXPECT_EQ(handles[0], a->GetHandle());
    EXPECT_EQ(handles[1], b->GetHandle());
    ASSERT_EQ(names.GetSize(), 4u);
    EXPECT_STREQ(names[3].name.CStr(), "b2");
    // The record for b2 carries no handle although B owns the box; handles are found in the other
    // list.
    EXPECT_FALSE(names[3].handle.IsValid());

    Handles inSphere;
    scene->OverlapSphere(Vector3D(200.0f, 0.0f, 0.0f), 15.0f, 1u << 2, true, &inSphere, nullptr);
    EXPECT_EQ(inSphere.GetSize(), 1u);
    Handles inCapsule;
    scene->OverlapCapsule(Vector3D(300.0f, 0.0f, 40.0f), 5.0f, 60.0f, 0xFFFFFFFFu, true, &inCapsule, nullptr);
    ASSERT_EQ(inCapsule.GetSize(), 1u);
    EXPECT_EQ(inCapsule[0], b->GetHandle());
}

TEST_F(PhysXQueryTest, AnOverlapWithOnlyNamesStillListsEveryShape)
{
    // More shapes than the layer hands over at once.
    for (int i = 0; i < 40; ++i)
        StaticBox(Vector3D(1000.0f + i * 5.0f, 0.0f, 0.0f), Vector3D(1.0f, 1.0f, 1.0f));
    // The new boxes run from x = 1000 to 1195, inside the query box, and the fixture's four lie
    // outside it.
    Names names;
    scene->OverlapBox(AABB(Vector3D(990.0f, -5.0f, -5.0f), Vector3D(1300.0f, 5.0f, 5.0f)), 0xFFFFFFFFu, false, nullptr, &names);
    EXPECT_EQ(names.GetSize(), 40u);
    Handles handles;
    scene->OverlapBox(AABB(Vector3D(990.0f, -5.0f, -5.0f), Vector3D(1300.0f, 5.0f, 5.0f)), 0xFFFFFFFFu, false, &handles, nullptr);
    EXPECT_TRUE(handles.IsEmpty());
}

TEST_F(PhysXQueryTest, SweepsKeepTheEarliestHitOfEachObject)
{
    const AABB box(Vector3D(-5.0f, -5.0f, -5.0f), Vector3D(5.0f, 5.0f, 5.0f));
    PhysXSweepHitList all;
    scene->SweepBox(box, Vector3D(1000.0f, 0.0f, 0.0f), 0xFFFFFFFFu, &all, false);
    ASSERT_EQ(all.GetSize(), 2u);
    const PhysXSweepHit& hitA = all[0].handle == a->GetHandle() ? all[0] : all[1];
    const PhysXSweepHit& hitB = all[0].handle == a->GetHandle() ? all[1] : all[0];
    EXPECT_EQ(hitA.handle, a->GetHandle());
    // Time is a fraction of the displacement. The swept box's front starts at 5 and A's near face
    // is at 90, so it travels 85 of 1000, which is 0.085; B is met after 185.
    EXPECT_NEAR(hitA.timeOfImpact, 0.085f, 0.002f);
    // Object B was hit by its boxes at 200 and 300: the earlier one is kept, with its point.
    EXPECT_EQ(hitB.handle, b->GetHandle());
    EXPECT_NEAR(hitB.timeOfImpact, 0.185f, 0.002f);
    EXPECT_NEAR(hitB.point.x, 190.0f, 0.5f);

    PhysXSweepHitList first;
    scene->SweepBox(box, Vector3D(1000.0f, 0.0f, 0.0f), 1u << 2, &first, true);
    ASSERT_EQ(first.GetSize(), 1u);
    EXPECT_EQ(first[0].handle, b->GetHandle());

    PhysXSweepHitList none;
    scene->SweepBox(box, Vector3D(0.0f, 1000.0f, 0.0f), 0xFFFFFFFFu, &none, false);
    EXPECT_TRUE(none.IsEmpty());
    scene->SweepBox(box, Vector3D(1000.0f, 0.0f, 0.0f), 0xFFFFFFFFu, nullptr, false);
}

TEST_F(PhysXQueryTest, TheBoxCheckSelectsStaticAndDynamicShapes)
{
    scene->CreateBoxActor(Box(Vector3D(0.0f, 500.0f, 0.0f), Vector3D(5.0f, 5.0f, 5.0f)));
    const AABB aroundDynamic(Vector3D(-1.0f, 499.0f, -1.0f), Vector3D(1.0f, 501.0f, 1.0f));
    const AABB aroundStatic(Vector3D(99.0f, -1.0f, -1.0f), Vector3D(101.0f, 1.0f, 1.0f));
    EXPECT_TRUE(scene->CheckOverlapBox(aroundDynamic, 0xFFFFFFFFu, false, true));
    // The two flags take static shapes and dynamic shapes in that order; with both off nothing can
    // match, and the mask still applies with both on.
    EXPECT_FALSE(scene->CheckOverlapBox(aroundDynamic, 0xFFFFFFFFu, true, false));
    EXPECT_TRUE(scene->CheckOverlapBox(aroundStatic, 0xFFFFFFFFu, true, false));
    EXPECT_FALSE(scene->CheckOverlapBox(aroundStatic, 0xFFFFFFFFu, false, true));
    EXPECT_FALSE(scene->CheckOverlapBox(aroundStatic, 0xFFFFFFFFu, false, false));
    EXPECT_FALSE(scene->CheckOverlapBox(aroundStatic, 1u << 2, true, true));
}

TEST_F(PhysXQueryTest, TheBoxCheckAsksThePlaneItselfNotItsEndlessBounds)
{
    PhysXShapeDesc ground;
    ground.kind = PhysXShapeDesc::Plane;
    ground.planeDistance = -100.0f;
    ASSERT_NE(scene->CreatePlaneActor(ground), nullptr);
    // The plane lies at z = -100. One box starts 500 above it and the other spans -110 to -90.
    // Both sit near y = -490, clear of the fixture's boxes, so only the plane can answer.
    const AABB farAbove(Vector3D(-10.0f, -500.0f, 400.0f), Vector3D(10.0f, -480.0f, 420.0f));
    const AABB crossing(Vector3D(-10.0f, -500.0f, -110.0f), Vector3D(10.0f, -480.0f, -90.0f));
    EXPECT_FALSE(scene->CheckOverlapBox(farAbove, 0xFFFFFFFFu, true, true));
    EXPECT_TRUE(scene->CheckOverlapBox(crossing, 0xFFFFFFFFu, true, true));
}

TEST_F(PhysXQueryTest, WithDebugDrawingEachRaycastIsDrawnForAHundredthOfASecond)
{
    D3D9Device device;
    DebugRenderer debug(device);
    // debug is local to the test while the manager belongs to the fixture, so the pointer is taken
    // back before the test ends.
    manager.SetDebugRenderer(&debug);
    String name;
    // Off: nothing drawn.
    scene->Raycast(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, name, nullptr, nullptr, 0xFFFFFFFFu);
    EXPECT_EQ(debug.GetShapeCount(), 0u);

    scene->SetDebugDraw(true);
    // A hit: green from the start to the hit.
    scene->Raycast(Vector3D(), Vector3D(3.0f, 0.0f, 0.0f), 1000.0f, name, nullptr, nullptr, 0xFFFFFFFFu);
    // A miss: red along the whole ray.
    scene->Raycast(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(0.0f, 2.0f, 0.0f), 250.0f, name, nullptr, nullptr, 0xFFFFFFFFu);
    // Too short to cast: not drawn.
    scene->Raycast(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 0.0005f, name, nullptr, nullptr, 0xFFFFFFFFu);
    ASSERT_EQ(debug.GetShapeCount(), 2u);
    const auto* const hit = dynamic_cast<const DebugLine*>(debug.GetShape(0));
    const auto* const miss = dynamic_cast<const DebugLine*>(debug.GetShape(1));
    ASSERT_NE(hit, nullptr);
    ASSERT_NE(miss, nullptr);
    EXPECT_FLOAT_EQ(hit->lifetime, 0.01f);
    ExpectColour(hit->color, Vector4D(0.0f, 1.0f, 0.0f, 0.5f));
    EXPECT_TRUE(hit->start.IsZero(1e-6f));
    EXPECT_NEAR(hit->end.x, 40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(miss->lifetime, 0.01f);
    ExpectColour(miss->color, Vector4D(1.0f, 0.0f, 0.0f, 0.5f));
    // The direction's length does not stretch the line: (0, 2, 0) with a reach of 250 ends at y =
    // 250, not 500.
    EXPECT_NEAR(miss->end.y, 250.0f, 1e-3f);
    EXPECT_NEAR(miss->end.z, 100.0f, 1e-3f);

    // Without a debug renderer the flag changes nothing.
    manager.SetDebugRenderer(nullptr);
    scene->Raycast(Vector3D(), Vector3D(1.0f, 0.0f, 0.0f), 1000.0f, name, nullptr, nullptr, 0xFFFFFFFFu);
    // The scene's flag is still on here, so it is the missing renderer that keeps the count at 2.
    EXPECT_EQ(debug.GetShapeCount(), 2u);
}

} // namespace
} // namespace Kestrum::Test
