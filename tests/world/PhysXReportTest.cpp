/*
 * Hands contact pairs and trigger crossings straight to the two report classes, with no simulation
 * step, and then dispatches them to recording components. Recording and delivery are separate:
 * OnContactNotify and OnTrigger only queue an event, and DispatchNext passes on one event a call,
 * oldest first.
 */
#include "platform/physics/Shape.h"
#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace Kestrum::Test {
namespace {

using PhysXReportTest = PhysicsWorldFixture;

TEST_F(PhysXReportTest, ContactsAreRecordedWithNamesHandlesAndTheNormalisedForce)
{
    Object& object = MakeObject();
    Physics::Actor* const named = StaticBox(Vector3D(), Vector3D(1.0f, 1.0f, 1.0f), object.GetHandle());
    named->SetName("crate");
    Physics::Actor* const loose = StaticBox(Vector3D(10.0f, 0.0f, 0.0f), Vector3D(1.0f, 1.0f, 1.0f));

    struct Case {
        Physics::Actor* a;
        bool deletedA;
        Physics::Actor* b;
        bool hasPoint;
        Vector3D force;
        ObjectHandle handleA;
        const char* nameA;
        ObjectHandle handleB;
        const char* nameB;
        Vector3D normal;
        Vector3D point;
    };
    // The second force is 5 long, so (3, 4, 0) becomes (0.6, 0.8, 0); the third is zero and must
    // stay zero rather than be divided by its length. A missing actor gets a fixed name for its
    // side.
    const Case cases[] = {
        {named, false, loose, true, {0.0f, 0.0f, 50.0f}, object.GetHandle(), "crate", ObjectHandle(), "", {0.0f, 0.0f, 1.0f}, {1.0f, 2.0f, 3.0f}},
        {nullptr, true, named, false, {3.0f, 4.0f, 0.0f}, ObjectHandle(), "UnknownNxActorA", object.GetHandle(), "crate", {0.6f, 0.8f, 0.0f}, {}},
        {named, false, nullptr, false, {}, object.GetHandle(), "crate", ObjectHandle(), "UnknownNxActorB", {}, {}},
    };
    PhysXContactReport report;
    for (const Case& c : cases) {
        Physics::ContactPair pair;
        pair.actors[0] = c.a;
        pair.isDeletedActor[0] = c.deletedA;
        pair.actors[1] = c.b;
        pair.isDeletedActor[1] = c.b == nullptr;
        pair.hasContactPoint = c.hasPoint;
        // Each pair carries this point, but it counts only where hasContactPoint is set; otherwise
        // the report keeps zero.
        pair.firstContactPoint = Physics::Vec3{1.0f, 2.0f, 3.0f};
        pair.sumNormalForce = Physics::Vec3{c.force.x, c.force.y, c.force.z};
        report.OnContactNotify(pair, 258);
    }
    ASSERT_EQ(report.GetPendingCount(), 3u);

    RecordingGameComponent& game = GiveGameComponent(object);
    // The call that delivers the last contact already answers false, so the loop ends with the
    // queue empty.
    while (report.DispatchNext()) {
    }
    EXPECT_EQ(report.GetPendingCount(), 0u);
    EXPECT_FALSE(report.DispatchNext());
    // The crate hears of each contact once: as A in the first and last, as B in the second.
    ASSERT_EQ(game.calls.size(), 3u);
    // The other side has no object, so the crate is told of a null one.
    EXPECT_EQ(game.calls[0].other, nullptr);
    EXPECT_EQ(game.calls[0].ownName, "crate");
    EXPECT_FLOAT_EQ(game.calls[0].normal.z, -1.0f);
    EXPECT_FLOAT_EQ(game.calls[0].point.z, 3.0f);
    EXPECT_EQ(game.calls[0].events, 258u);
    EXPECT_EQ(game.calls[1].otherName, "UnknownNxActorA");
    EXPECT_NEAR(game.calls[1].normal.x, 0.6f, 1e-6f);
    EXPECT_NEAR(game.calls[1].normal.y, 0.8f, 1e-6f);
    EXPECT_FLOAT_EQ(game.calls[1].point.z, 0.0f);
    EXPECT_EQ(game.calls[2].otherName, "UnknownNxActorB");
    EXPECT_FLOAT_EQ(game.calls[2].normal.z, 0.0f);
}

TEST_F(PhysXReportTest, TriggerCrossingsNeedObjectsOnBothSides)
{
    Object& triggerObject = MakeObject();
    Object& other = MakeObject();
    std::vector<TriggerCall> log;
    triggerObject.AddComponent(new RecordingTouchTrigger(1, log));
    Physics::Actor* const trigger = StaticBox(Vector3D(), Vector3D(1.0f, 1.0f, 1.0f), triggerObject.GetHandle());
    Physics::Actor* const owned = StaticBox(Vector3D(5.0f, 0.0f, 0.0f), Vector3D(1.0f, 1.0f, 1.0f), other.GetHandle());
    Physics::Actor* const loose = StaticBox(Vector3D(9.0f, 0.0f, 0.0f), Vector3D(1.0f, 1.0f, 1.0f));
    PhysXTriggerCallback report;
    // A crossing is dropped as it comes in when either side has no object, so nothing is queued.
    report.OnTrigger(*trigger->GetShape(0), *loose->GetShape(0), 1);
    report.OnTrigger(*loose->GetShape(0), *owned->GetShape(0), 1);
    EXPECT_EQ(report.GetPendingCount(), 0u);
    report.OnTrigger(*trigger->GetShape(0), *owned->GetShape(0), 1);
    // Both bits 2 and 8 are set, but the log below shows a single event of 2.
    report.OnTrigger(*trigger->GetShape(0), *owned->GetShape(0), 2 | 8);
    EXPECT_TRUE(report.DispatchNext());
    // Answers false although it delivers the second crossing, since none is left after it.
    EXPECT_FALSE(report.DispatchNext());
    EXPECT_EQ(log, (std::vector<TriggerCall>{{1, &other, 1}, {1, &other, 2}}));
}

} // namespace
} // namespace Kestrum::Test
