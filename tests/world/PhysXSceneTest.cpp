/*
 * Drives a small physics world through its scene and checks the actors, group flags and callbacks
 * that come out. Tests either pass a PhysXShapeDesc to the scene and read back the resulting
 * actor, or place bodies, step time with Frame and look at where they rest or what was reported.
 * Contact and trigger reports travel from the step to recording components, found through the
 * object handle kept in an actor's user data, and are delivered when a step ends with dispatch
 * switched on. The fixture builds the world before a test body runs, and a test that needs other
 * settings must rebuild the scene and fetch its pointer again.
 */
#include "platform/physics/Shape.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float Pi = 3.14159265358979f;

using PhysXSceneTest = PhysicsWorldFixture;

TEST_F(PhysXSceneTest, ShapeDescriptionsMakeActorsWithScaledSizesAndTheirMasses)
{
    struct Case {
        std::int32_t kind;
        Vector3D scale;
        float expectedMass;
        Physics::ShapeType type;
        float expectedRadius;
        float expectedHeight;
        Vector3D expectedHalfExtents;
    };
    // Capsule mass from the unscaled radius 1 and height 2: Pi * r² * (4/3 * r + h) * density *
    // 0.001, about 5.24. The case's scale of (3, 4, 2) changes the shape but not this mass.
    const float capsuleMass = Pi * 1.0f * (4.0f / 3.0f + 2.0f) * 500.0f * 0.001f;
    // The sphere's mass also comes from its unscaled radius of 1, about 2.09, although the shape
    // itself ends up with radius 3.
    const float sphereMass = 4.0f / 3.0f * Pi * 500.0f * 0.001f;
    // Scaling differs by kind. A box multiplies axis by axis, (1, 2, 3) * (2, 1, 1) = (2, 2, 3),
    // and its mass follows the scaled size: 4 * 4 * 6 * 500 * 0.001 = 48. A capsule's radius grows
    // by the length of the scale's x and y, sqrt(9 + 16) = 5, and its height by z, 2 * 2 = 4. A
    // sphere's radius grows by the length of the whole scale, sqrt(1 + 4 + 4) = 3.
    const Case cases[] = {
        {PhysXShapeDesc::Box, {2.0f, 1.0f, 1.0f}, 48.0f, Physics::ShapeType::Box, 0.0f, 0.0f, {2.0f, 2.0f, 3.0f}},
        {PhysXShapeDesc::Capsule, {3.0f, 4.0f, 2.0f}, capsuleMass, Physics::ShapeType::Capsule, 5.0f, 4.0f, {}},
        {PhysXShapeDesc::Sphere, {1.0f, 2.0f, 2.0f}, sphereMass, Physics::ShapeType::Sphere, 3.0f, 0.0f, {}},
    };
    Object& owner = MakeObject();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        PhysXShapeDesc desc;
        desc.kind = c.kind;
        // The sizes of the three kinds are filled in together, so a case also shows that the scene
        // reads just those belonging to its kind.
        desc.halfExtents = Vector3D(1.0f, 2.0f, 3.0f);
        desc.capsuleRadius = 1.0f;
        desc.capsuleHeight = 2.0f;
        desc.sphereRadius = 1.0f;
        desc.density = 500.0f;
        desc.scale = c.scale;
        desc.collisionGroup = 7;
        desc.owner = owner.GetHandle();
        desc.position = Vector3D(10.0f, 20.0f, 30.0f);
        desc.orientation = Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
        Physics::Actor* const actor = scene->CreateShapeActor(desc);
        ASSERT_NE(actor, nullptr);
        EXPECT_TRUE(actor->IsDynamic());
        EXPECT_NEAR(actor->GetMass(), c.expectedMass, 1e-3f);
        EXPECT_EQ(actor->GetGroup(), 7);
        // User data holds the owner's handle value as a signed 32-bit number; this is the link
        // from an actor back to its object.
        EXPECT_EQ(actor->GetUserData(), static_cast<std::int32_t>(owner.GetHandle().GetValue()));
        EXPECT_FLOAT_EQ(actor->GetContactReportThreshold(), 0.01f);
        const Physics::Shape& shape = *actor->GetShape(0);
        EXPECT_EQ(shape.GetType(), c.type);
        EXPECT_EQ(shape.GetGroup(), 7);
        EXPECT_NEAR(shape.GetRadius(), c.expectedRadius, 1e-4f);
        EXPECT_NEAR(shape.GetHeight(), c.expectedHeight, 1e-4f);
        EXPECT_FLOAT_EQ(shape.GetDimensions().x, c.expectedHalfExtents.x);
        EXPECT_FLOAT_EQ(shape.GetDimensions().y, c.expectedHalfExtents.y);
        EXPECT_FLOAT_EQ(shape.GetDimensions().z, c.expectedHalfExtents.z);
        // The engine's (w, x, y, z) = (0, 0, 0, 1) is a half turn about z.
        EXPECT_FLOAT_EQ(actor->GetGlobalOrientationQuat().z, 1.0f);
        EXPECT_FLOAT_EQ(actor->GetGlobalPosition().y, 20.0f);
    }
}

TEST_F(PhysXSceneTest, PlanesAreStaticAndOtherKindsMakeNothing)
{
    PhysXShapeDesc plane;
    plane.kind = PhysXShapeDesc::Plane;
    plane.collisionGroup = 9;
    plane.planeDistance = -5.0f;
    Physics::Actor* const actor = scene->CreateShapeActor(plane);
    ASSERT_NE(actor, nullptr);
    EXPECT_FALSE(actor->IsDynamic());
    EXPECT_EQ(actor->GetGroup(), 9);
    // A plane's group goes to the actor alone: its shape stays in group 0, unlike the other kinds
    // above, where actor and shape both get it.
    EXPECT_EQ(actor->GetShape(0)->GetGroup(), 0);
    // No owner was set, and the empty handle reads as -1 once it is cast to a signed number.
    EXPECT_EQ(actor->GetUserData(), -1);

    for (const std::int32_t kind : {static_cast<std::int32_t>(PhysXShapeDesc::None), 4, -1}) {
        PhysXShapeDesc desc;
        desc.kind = kind;
        desc.density = 1.0f;
        EXPECT_EQ(scene->CreateShapeActor(desc), nullptr);
    }
    // The plane is the one actor left, so the refused kinds did not leave a half-made actor
    // behind.
    EXPECT_EQ(scene->GetNxScene()->GetActorCount(), 1u);
}

TEST_F(PhysXSceneTest, CratesAndBallsDroppedOnAPlaneRestOnItAsOnASlab)
{
    // With the engine's tuning a body sinks the skin width (2) into what it rests on.
    const float skin = 2.0f;
    // The drop height is the gap between the body's underside and the plane. The ball starts at 30
    // + 15 + 80 = 125 and should come to rest at 30 + 15 - 2 = 43.
    const struct {
        std::int32_t kind;
        float size;
        float planeHeight;
        float dropHeight;
    } cases[] = {
        {PhysXShapeDesc::Box, 25.0f, 0.0f, 100.0f}, {PhysXShapeDesc::Box, 10.0f, 0.0f, 40.0f},
        {PhysXShapeDesc::Box, 10.0f, -200.0f, 300.0f}, {PhysXShapeDesc::Sphere, 15.0f, 30.0f, 80.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " size " << c.size << " onto " << c.planeHeight);
        // A fresh world for each case keeps the previous ground and body out of the way. The
        // fixture's own TearDown later closes the world of the last case.
        TearDown();
        SetUp();
        PhysXShapeDesc ground;
        ground.kind = PhysXShapeDesc::Plane;
        ground.planeDistance = c.planeHeight;
        ASSERT_NE(scene->CreateShapeActor(ground), nullptr);
        PhysXShapeDesc desc;
        desc.kind = c.kind;
        desc.halfExtents = Vector3D(c.size, c.size, c.size);
        // A sphere's radius is multiplied by the length of its scale, which is sqrt(3) for a scale
        // of one on each axis. Dividing first makes the ball come out with a radius of size.
        desc.sphereRadius = c.size / std::sqrt(3.0f);
        desc.density = 1.0f;
        desc.position = Vector3D(40.0f, 60.0f, c.planeHeight + c.size + c.dropHeight);
        PhysXActorComponent* const body = GiveToObject(scene->CreateActor(desc));
        ASSERT_NE(body, nullptr);
        // 200 frames of 0.02 s are four seconds; the longest fall, 300 units, takes about 0.8 s,
        // so the rest is time to settle.
        for (int frame = 0; frame < 200; ++frame)
            Frame();
        const Vector3D rest = body->GetPosition();
        EXPECT_NEAR(rest.z, c.planeHeight + c.size - skin, 0.2f);
        EXPECT_NEAR(rest.x, 40.0f, 0.25f);
        EXPECT_NEAR(rest.y, 60.0f, 0.25f);
        const Quaternion turn = body->GetOrientationQuat();
        // The sign is dropped because q and -q are the same turn. A w above 0.9999 allows a tilt
        // of less than about 1.7 degrees.
        EXPECT_GT(std::fabs(turn.w), 0.9999f);
    }
}

TEST_F(PhysXSceneTest, GroupPairsThatDoNotCollideReportNothingAndTheRestReportContacts)
{
    // SetUp has already made a scene with the empty list, so these pairs count only once
    // CreateScene is called again with them.
    groupCollisions.PushBack({3, 4, false});
    groupCollisions.PushBack({5, 5, true});
    ASSERT_TRUE(manager.CreateScene(Vector3D(0.0f, 0.0f, -981.0f), AABB(), groupCollisions));
    // The pointer taken in SetUp belongs to the earlier scene and has to be replaced before use.
    scene = manager.GetScene();
    const Physics::Scene& nx = *scene->GetNxScene();
    struct Case {
        std::uint16_t a;
        std::uint16_t b;
        bool collide;
        std::uint32_t pairFlags;
    };
    // A pair works in both orders, as (3, 4) and (4, 3) show, and pairs that were not listed, (0,
    // 31) and (3, 3), collide by default.
    const Case cases[] = {{3, 4, false, 0}, {4, 3, false, 0}, {5, 5, true, 386}, {0, 31, true, 386}, {3, 3, true, 386}};
    for (const Case& c : cases) {
        EXPECT_EQ(scene->GetGroupCollisionFlag(c.a, c.b), c.collide) << c.a << " " << c.b;
        EXPECT_EQ(nx.GetActorGroupPairFlags(c.a, c.b), c.pairFlags) << c.a << " " << c.b;
    }
}

TEST_F(PhysXSceneTest, AFallingBoxTellsBothGameComponentsOfTheContact)
{
    Object& floorObject = MakeObject();
    Object& crateObject = MakeObject();
    RecordingGameComponent& floorGame = GiveGameComponent(floorObject);
    RecordingGameComponent& crateGame = GiveGameComponent(crateObject);
    // Centred at -50 with half height 50, the floor has its top at z = 0, which is where the
    // contact point is expected.
    Physics::Actor* const floor = StaticBox(Vector3D(0.0f, 0.0f, -50.0f), Vector3D(500.0f, 500.0f, 50.0f), floorObject.GetHandle());
    floor->SetName("floor");
    Physics::Actor* const crate = scene->CreateBoxActor(Box(Vector3D(0.0f, 0.0f, 60.0f), Vector3D(10.0f, 10.0f, 10.0f), crateObject.GetHandle()));
    crate->SetName("crate");
    Physics::Actor* const stray = scene->CreateBoxActor(Box(Vector3D(300.0f, 0.0f, 60.0f), Vector3D(10.0f, 10.0f, 10.0f)));
    ASSERT_NE(stray, nullptr);
    // The crates have 50 units to fall, about 0.32 s or 16 frames, so 40 frames cover the landing.
    // Passing true delivers the reports to the components.
    for (int frame = 0; frame < 40; ++frame)
        Frame(0.02f, true);

    // Lying on the floor for the remaining frames adds no further calls: one landing gives one
    // report.
    ASSERT_EQ(crateGame.calls.size(), 1u);
    const ContactCall& hit = crateGame.calls[0];
    EXPECT_EQ(hit.other, &floorObject);
    EXPECT_EQ(hit.otherName, "floor");
    EXPECT_EQ(hit.ownName, "crate");
    EXPECT_EQ(hit.events & 2u, 2u);
    // The normal is turned for the listener: up for the crate, and down for the floor in its own
    // report below.
    EXPECT_NEAR(hit.normal.z, 1.0f, 0.01f);
    EXPECT_NEAR(hit.point.z, 0.0f, 1.0f);
    // The floor hears of the crate and of the box without an object.
    ASSERT_EQ(floorGame.calls.size(), 2u);
    EXPECT_EQ(floorGame.calls[0].other, &crateObject);
    EXPECT_NEAR(floorGame.calls[0].normal.z, -1.0f, 0.01f);
    EXPECT_EQ(floorGame.calls[1].other, nullptr);
    EXPECT_EQ(floorGame.calls[1].otherName, "");
}

TEST_F(PhysXSceneTest, ATriggerCrossingReachesEveryTouchTriggerComponentInOrder)
{
    Object& triggerObject = MakeObject();
    Object& crateObject = MakeObject();
    std::vector<TriggerCall> log;
    triggerObject.AddComponent(new RecordingTouchTrigger(1, log));
    triggerObject.AddComponent(new RecordingTouchTrigger(2, log));
    Physics::Actor* const trigger =
        StaticBox(Vector3D(0.0f, 0.0f, 0.0f), Vector3D(50.0f, 50.0f, 50.0f), triggerObject.GetHandle());
    trigger->GetShape(0)->SetFlag(Physics::ShapeFlags::TriggerEnable, true);
    scene->CreateBoxActor(Box(Vector3D(0.0f, 0.0f, 100.0f), Vector3D(5.0f, 5.0f, 5.0f), crateObject.GetHandle()));
    // A box without an object falls through too, unreported.
    scene->CreateBoxActor(Box(Vector3D(20.0f, 0.0f, 100.0f), Vector3D(5.0f, 5.0f, 5.0f)));
    // The trigger spans -50 to 50. The crate's underside reaches it after 45 units, about 0.30 s,
    // and its top leaves it after 155 units, about 0.56 s, both within the 0.8 s stepped here.
    for (int frame = 0; frame < 40; ++frame)
        Frame(0.02f, true);
    // Stays are reported while the crate falls through, each to both components.
    ASSERT_GE(log.size(), 4u);
    // Both components write to one log, so its order shows that they are called in the order they
    // were added, for entering and leaving alike.
    EXPECT_EQ(log.front(), (TriggerCall{1, &crateObject, TouchTriggerInterface::Enter}));
    EXPECT_EQ(log[1], (TriggerCall{2, &crateObject, TouchTriggerInterface::Enter}));
    EXPECT_EQ(log[log.size() - 2], (TriggerCall{1, &crateObject, TouchTriggerInterface::Leave}));
    EXPECT_EQ(log.back(), (TriggerCall{2, &crateObject, TouchTriggerInterface::Leave}));
    for (const TriggerCall& call : log)
        EXPECT_EQ(call.other, &crateObject);
}

TEST_F(PhysXSceneTest, AContactWhoseActorWasReleasedNamesNoObject)
{
    Object& object = MakeObject();
    RecordingGameComponent& game = GiveGameComponent(object);
    Physics::Scene& nx = *scene->GetNxScene();
    Physics::Actor* const floor = StaticBox(Vector3D(0.0f, 0.0f, -50.0f), Vector3D(500.0f, 500.0f, 50.0f));
    // The crate starts 1 unit above the floor; in one step of 0.1 s gravity alone would carry it
    // about 4.9 units, so the contact arises in that single step.
    Physics::Actor* const crate = scene->CreateBoxActor(Box(Vector3D(0.0f, 0.0f, 11.0f), Vector3D(10.0f, 10.0f, 10.0f), object.GetHandle()));
    ASSERT_NE(crate, nullptr);
    // Release the floor after the step but before the results are fetched.
    manager.BeginSimulation(0.1f);
    // This thread helps with queued jobs until the scene reports a step in progress; releasing the
    // floor earlier would leave the crate nothing to hit.
    while (!nx.IsSimulating())
        jobs->RunPendingJobs(0, true);
    nx.ReleaseActor(*floor);
    manager.EndSimulation(true);
    ASSERT_EQ(game.calls.size(), 1u);
    EXPECT_EQ(game.calls[0].other, nullptr);
    // With the actor gone its name can't be read, so the report carries a fixed placeholder, while
    // the crate's component is still called.
    EXPECT_EQ(game.calls[0].otherName, PhysXContactReport::UnknownActorA);
}

} // namespace
} // namespace Kestrum::Test
