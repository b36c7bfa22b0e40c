/*
 * Checks the component that ties an Object to its physics actor: how positions and velocities pass
 * between them, and what disabling, copying, listing, joining, bouncing and debug drawing do to
 * the pair. A test usually creates an actor component through the scene, hands it to an object
 * that then owns it, steps with Frame and reads the result through the object or the component.
 * The scene keeps its own list of the components it made, while the solver underneath counts
 * actors, and several tests compare the two. Since components refer to their scene, the fixture
 * here deletes objects before the scene goes; one test reverses that order on purpose.
 */
#include "PhysicsWorldTestSupport.h"

#include "platform/physics/Shape.h"
#include "render/debug/DebugRenderer.h"
#include "render/device/D3D9Device.h"
#include "world/physics/PhysXActorComponent.h"
#include "world/scene/BasicSceneManager.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace Kestrum::Test {
namespace {

// Compares exactly, because a colour is passed through unchanged and no arithmetic should touch
// it.
void ExpectColour(const Vector4D& actual, const Vector4D& expected)
{
    EXPECT_EQ(actual.x, expected.x);
    EXPECT_EQ(actual.y, expected.y);
    EXPECT_EQ(actual.z, expected.z);
    EXPECT_EQ(actual.w, expected.w);
}

void ExpectVector(const Vector3D& actual, const Vector3D& expected, float tolerance = 1.0e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// Objects and the scene manager go before the physics scene: components must not outlive it.
class PhysicsActorComponentTest : public PhysicsWorldFixture {
protected:
    void TearDown() override
    {
        objects.clear();
        // Objects made by the scene manager can hold actor components too, so it must go before
        // the base class shuts physics down. In tests that made no manager the pointer is empty
        // and this does nothing.
        sceneManager.reset();
        PhysicsWorldFixture::TearDown();
    }

    // An object holding a dynamic box of 10 x 10 x 10 at position.
    Object& FallingBox(const Vector3D& position)
    {
        Object& object = MakeObject();
        // The description names no owner; attaching the component makes the object its owner,
        // which the first test checks through GetOwnerHandle.
        object.SetPhysXActorComponent(scene->CreateActor(Box(position, Vector3D(5.0f, 5.0f, 5.0f))));
        return object;
    }

    static PhysXActorComponent* ActorOf(const Object& object)
    {
        // The object hands back a more general type, so the cast gets at the physics calls. It
        // yields null when the object has no actor component.
        return dynamic_cast<PhysXActorComponent*>(object.GetPhysXActorComponent());
    }

    // Counts the solver's actors, including those from StaticBox that have no component;
    // scene->GetActorCount() counts the listed components instead.
    std::uint32_t LayerActorCount() const { return scene->GetNxScene()->GetActorCount(); }

    // Empty unless a test creates it; the prototype test does.
    std::unique_ptr<BasicSceneManager> sceneManager;
};

TEST_F(PhysicsActorComponentTest, AnObjectWithADynamicActorFallsAndItsPositionFollows)
{
    Object& object = FallingBox(Vector3D(0.0f, 0.0f, 1000.0f));
    PhysXActorComponent* const actor = ActorOf(object);
    ASSERT_NE(actor, nullptr);
    EXPECT_TRUE(actor->IsSimulatedDynamic());
    EXPECT_TRUE(actor->NeedsTick());
    EXPECT_TRUE(object.HasFlag(Object::FlagHasTickingComponent));
    EXPECT_EQ(actor->GetOwnerHandle(), object.GetHandle());

    // Half a second under 981 units/s²: about 123 units down, moving at about 490 units/s.
    for (int frame = 0; frame < 25; ++frame)
        Frame();
    const Vector3D position = object.GetPosition();
    // Expected at 1000 - 0.5 * 981 * 0.25, about 877. The tolerance of 8 leaves room for stepping
    // error: updating the velocity before the position, for instance, adds about 981 * 0.02 * 0.5
    // / 2 = 4.9 units.
    EXPECT_NEAR(position.z, 1000.0f - 0.5f * 981.0f * 0.25f, 8.0f);
    // Equality up to float rounding, with no wide tolerance: the object must show the actor's
    // current position and not one from an earlier frame.
    EXPECT_FLOAT_EQ(position.z, actor->GetPosition().z);
    EXPECT_NEAR(object.GetVelocity().z, -981.0f * 0.5f, 15.0f);

    // The object's own writes reach the actor.
    object.SetPosition(Vector3D(50.0f, 0.0f, 2000.0f));
    const Vector3D teleported = actor->GetPosition();
    EXPECT_FLOAT_EQ(teleported.x, 50.0f);
    EXPECT_FLOAT_EQ(teleported.z, 2000.0f);
}

TEST_F(PhysicsActorComponentTest, AKinematicActorStaysWhereTheObjectPutsItAndIgnoresForces)
{
    Object& object = FallingBox(Vector3D(0.0f, 0.0f, 500.0f));
    PhysXActorComponent* const actor = ActorOf(object);
    actor->MakeKinematic();
    EXPECT_TRUE(actor->IsKinematic());
    EXPECT_FALSE(actor->NeedsTick());
    // The object's flag goes down with the component's, as nothing else on this object ticks.
    EXPECT_FALSE(object.HasFlag(Object::FlagHasTickingComponent));

    object.SetPosition(Vector3D(100.0f, 0.0f, 300.0f));
    // These three calls would each move a dynamic body; a kinematic one has to ignore them and
    // still report zero velocity and momentum afterwards.
    actor->ApplyForce(Vector3D(0.0f, 0.0f, 1.0e6f));
    actor->SetLinearVelocity(Vector3D(0.0f, 0.0f, 1000.0f));
    actor->AddForce(Vector3D(1000.0f, 0.0f, 0.0f));
    for (int frame = 0; frame < 10; ++frame)
        Frame();
    ExpectVector(object.GetPosition(), Vector3D(100.0f, 0.0f, 300.0f));
    ExpectVector(actor->GetLinearVelocity(), Vector3D::Zero);
    ExpectVector(actor->GetLinearMomentum(), Vector3D::Zero);

    // A kinematic move carries it there during the step.
    actor->MoveToPosition(Vector3D(100.0f, 0.0f, 400.0f));
    // Unlike SetPosition, the move is carried out by the step, so a frame has to run before the
    // position is read.
    Frame();
    EXPECT_NEAR(object.GetPosition().z, 400.0f, 0.01f);
}

TEST_F(PhysicsActorComponentTest, ACopyOfAPrototypeIsEnabledAndNamesItsOwnObject)
{
    sceneManager = std::make_unique<BasicSceneManager>();
    const HString type("Crate");
    Object* const prototype = sceneManager->CreatePrototype(type);
    prototype->SetPhysXActorComponent(scene->CreateActor(Box(Vector3D(0.0f, 0.0f, 1000.0f), Vector3D(5.0f, 5.0f, 5.0f))));
    PhysXActorComponent* const source = ActorOf(*prototype);
    // The group is set before disabling, which clears the group on the shape itself. The copy must
    // therefore get 3 from the value the component stored.
    source->SetCollisionGroup(3);
    source->Disable();
    ASSERT_TRUE(source->IsKinematic());
    ASSERT_FALSE(source->IsCollisionEnabled());

    Object* const copy = sceneManager->CreateObjectFromPrototype(type, String("Crate1"));
    ASSERT_NE(copy, nullptr);
    PhysXActorComponent* const actor = ActorOf(*copy);
    ASSERT_NE(actor, nullptr);
    // The copy needs a solver actor of its own; sharing one would make the prototype fall along
    // with it.
    ASSERT_NE(actor->GetActor(), source->GetActor());
    EXPECT_TRUE(actor->IsSimulatedDynamic());
    EXPECT_TRUE(actor->IsCollisionEnabled());
    EXPECT_EQ(actor->GetCollisionGroup(), 3);
    EXPECT_EQ(actor->GetOwnerHandle(), copy->GetHandle());
    EXPECT_EQ(source->GetOwnerHandle(), prototype->GetHandle());
    // A copy is not listed, but its object leads to it.
    EXPECT_EQ(scene->GetActorCount(), 1u);
    EXPECT_EQ(scene->FindActorComponent(actor->GetActor()), actor);

    for (int frame = 0; frame < 10; ++frame)
        Frame();
    // Ten frames are 0.2 s, a fall of about 20 units to roughly 980. The prototype, still disabled
    // and kinematic, stays at 1000.
    EXPECT_LT(copy->GetPosition().z, 990.0f);
    EXPECT_FLOAT_EQ(prototype->GetPosition().z, 1000.0f);

    // Shutting the copy down disables it again.
    actor->BeginShutdown();
    EXPECT_TRUE(actor->IsKinematic());
    EXPECT_FALSE(actor->IsCollisionEnabled());
}

TEST_F(PhysicsActorComponentTest, CollisionGroupsSurviveDisablingAndAreAppliedOnlyWhenChanged)
{
    Object& object = FallingBox(Vector3D(0.0f, 0.0f, 100.0f));
    PhysXActorComponent* const actor = ActorOf(object);
    Physics::Actor* const body = actor->GetActor();
    Physics::Shape* const shape = body->GetShape(0);

    actor->SetCollisionGroup(5);
    // The group is written to the shape and to the body, so both have to be checked after each
    // change.
    EXPECT_EQ(shape->GetGroup(), 5);
    EXPECT_EQ(body->GetGroup(), 5);

    actor->SetCollisionEnabled(false);
    // Disabling puts both in group 0 and raises the four flags below, while the component
    // remembers 5 for when collision comes back.
    EXPECT_EQ(shape->GetGroup(), 0);
    EXPECT_EQ(body->GetGroup(), 0);
    for (const std::uint32_t flag : {Physics::ShapeFlags::DisableCollision, Physics::ShapeFlags::DisableRaycasting,
                                     Physics::ShapeFlags::DisableResponse, Physics::ShapeFlags::DisableSceneQueries})
        EXPECT_TRUE(shape->GetFlag(flag)) << flag;
    actor->SetCollisionEnabled(true);
    EXPECT_EQ(shape->GetGroup(), 5);
    EXPECT_EQ(body->GetGroup(), 5);
    EXPECT_EQ(shape->GetFlags() & Physics::ShapeFlags::DisableCollision, 0u);

    // The stored group decides: setting it again touches nothing, even after a change made elsewhere.
    shape->SetGroup(7);
    // The stored value is still 5, so this call returns without writing and the shape keeps the 7
    // set behind the component's back.
    actor->SetCollisionGroup(5);
    EXPECT_EQ(shape->GetGroup(), 7);
    // The getter reads the shape and not the stored value, which is why it says 7 here.
    EXPECT_EQ(actor->GetCollisionGroup(), 7);
}

TEST_F(PhysicsActorComponentTest, ShapeSizesAreReadFromTheFirstShapeOfTheirKind)
{
    PhysXShapeDesc capsule;
    capsule.kind = PhysXShapeDesc::Capsule;
    capsule.capsuleRadius = 3.0f;
    capsule.capsuleHeight = 10.0f;
    capsule.density = 1.0f;
    // Scales of unit length in the plane, so the sizes come back as given.
    capsule.scale = Vector3D(0.6f, 0.8f, 1.0f);
    PhysXShapeDesc sphere;
    sphere.kind = PhysXShapeDesc::Sphere;
    sphere.sphereRadius = 4.0f;
    sphere.density = 1.0f;
    sphere.scale = Vector3D(0.6f, 0.8f, 0.0f);
    PhysXShapeDesc plane;
    plane.kind = PhysXShapeDesc::Plane;

    struct Case {
        const char* what;
        PhysXShapeDesc desc;
        bool box, capsule, sphere;
    };
    const Case cases[] = {
        {"box", Box(Vector3D::Zero, Vector3D(1.0f, 2.0f, 3.0f)), true, false, false},
        {"capsule", capsule, false, true, false},
        {"sphere", sphere, false, false, true},
        {"plane", plane, false, false, false},
    };
    for (const Case& c : cases) {
        PhysXActorComponent* const actor = scene->CreateActor(c.desc);
        ASSERT_NE(actor, nullptr) << c.what;
        // Starting at 9 shows that a getter for the wrong kind writes zero as well as returning
        // false; an untouched output would still hold 9.
        Vector3D half(9.0f, 9.0f, 9.0f);
        float radius = 9.0f;
        float height = 9.0f;
        float sphereRadius = 9.0f;
        EXPECT_EQ(actor->GetBoxDimensions(half), c.box) << c.what;
        EXPECT_EQ(actor->GetCapsuleDimensions(radius, height), c.capsule) << c.what;
        EXPECT_EQ(actor->GetSphereRadius(sphereRadius), c.sphere) << c.what;
        ExpectVector(half, c.box ? Vector3D(1.0f, 2.0f, 3.0f) : Vector3D::Zero);
        EXPECT_NEAR(radius, c.capsule ? 3.0f : 0.0f, 1.0e-5f) << c.what;
        EXPECT_FLOAT_EQ(height, c.capsule ? 10.0f : 0.0f) << c.what;
        EXPECT_NEAR(sphereRadius, c.sphere ? 4.0f : 0.0f, 1.0e-5f) << c.what;
        // A plane has no body, so it is static, and its description leaves out the body section.
        EXPECT_EQ(actor->IsStatic(), c.desc.kind == PhysXShapeDesc::Plane) << c.what;
        const std::string description = PhysXActorComponent::DescribeActor(*actor->GetActor()).CStr();
        EXPECT_EQ(description.find("  body:\n") != std::string::npos, !actor->IsStatic()) << c.what;
        EXPECT_EQ(description.find("      type:          BOX\n") != std::string::npos, c.box) << c.what;
        // No object owns these components, so they are handed back to the scene before the next
        // case.
        scene->RemoveActor(actor, true);
    }
    // A component without an actor has no extent; it must answer with an invalid box and not with
    // one at the origin.
    const AABB none = PhysXActorComponent(scene, nullptr).GetWorldBounds();
    EXPECT_FALSE(none.IsValid());
}

TEST_F(PhysicsActorComponentTest, TheSceneListsFindsAndForgetsItsActorComponents)
{
    // Taken before anything is added, so the later counts measure just what this test put in.
    const std::uint32_t baseline = LayerActorCount();
    Object& first = FallingBox(Vector3D(0.0f, 0.0f, 100.0f));
    Object& second = FallingBox(Vector3D(0.0f, 50.0f, 100.0f));
    Physics::Actor* const loose = StaticBox(Vector3D(0.0f, 0.0f, -100.0f), Vector3D(10.0f, 10.0f, 10.0f));
    PhysXActorComponent* const firstActor = ActorOf(first);
    ASSERT_EQ(scene->GetActorCount(), 2u);
    EXPECT_EQ(scene->GetActor(0), firstActor);
    // With two components listed, index 2 is one past the end and gives null.
    EXPECT_EQ(scene->GetActor(2), nullptr);

    EXPECT_TRUE(scene->ContainsActor(firstActor->GetActor()));
    // This actor was made directly in the solver and has no component, so the scene does not count
    // it as its own.
    EXPECT_FALSE(scene->ContainsActor(loose));
    EXPECT_FALSE(scene->ContainsActor(nullptr));
    EXPECT_EQ(scene->FindActorComponent(loose), nullptr);
    EXPECT_EQ(scene->FindActorComponent(nullptr), nullptr);
    EXPECT_EQ(PhysXScene::GetObjectActor(&second), ActorOf(second)->GetActor());
    EXPECT_EQ(PhysXScene::GetObjectActor(&MakeObject()), nullptr);
    EXPECT_EQ(PhysXScene::GetObjectActor(nullptr), nullptr);
    // A listed component whose actor names no object is found by the list.
    firstActor->SetOwnerHandle(ObjectHandle());
    EXPECT_EQ(scene->FindActorComponent(firstActor->GetActor()), firstActor);

    scene->SleepAllActors();
    EXPECT_TRUE(firstActor->IsSleeping());
    EXPECT_TRUE(ActorOf(second)->IsSleeping());

    // Removing the object's component hands it over for deletion: off the list, its actor released.
    first.RemovePhysXActorComponent();
    EXPECT_EQ(scene->GetActorCount(), 1u);
    // Of the three actors, the second box and the loose one remain.
    EXPECT_EQ(LayerActorCount(), baseline + 2);
    // A component that is no longer listed is left alone, twice.
    PhysXActorComponent* const last = ActorOf(second);
    // False takes the component off the list and leaves it alive with its object. The call with
    // true then finds nothing listed and must not delete it, since the object still owns it.
    scene->RemoveActor(last, false);
    scene->RemoveActor(last, true);
    EXPECT_EQ(scene->GetActorCount(), 0u);
    objects.clear();
    // Deleting the object deletes its component and with it the actor, although the scene had
    // already forgotten both. The loose box remains.
    EXPECT_EQ(LayerActorCount(), baseline + 1);
}

TEST_F(PhysicsActorComponentTest, JoiningHoldsAnObjectToAnotherOrToTheWorld)
{
    Object& hung = FallingBox(Vector3D(0.0f, 0.0f, 500.0f));
    Object& free = FallingBox(Vector3D(100.0f, 0.0f, 500.0f));
    Object& bare = MakeObject();

    // The first object has no actor to hold, so no joint is made.
    scene->JoinActors(&bare, nullptr);
    EXPECT_EQ(scene->GetNxScene()->GetJointCount(), 0u);
    // The second object has no actor, so the joint ties the first one to the world at its present
    // place.
    scene->JoinActors(&hung, &bare);
    EXPECT_EQ(scene->GetNxScene()->GetJointCount(), 1u);
    for (int frame = 0; frame < 20; ++frame)
        Frame();
    EXPECT_NEAR(hung.GetPosition().z, 500.0f, 1.0f);
    // The free box shows that gravity was at work: 0.4 s is a fall of about 78 units, to roughly
    // 421.
    EXPECT_LT(free.GetPosition().z, 450.0f);
}

TEST_F(PhysicsActorComponentTest, ABallsMaterialDecidesHowHighItBouncesAboveTheEnginesBounceThreshold)
{
    // A body leaves the ground with restitution times its landing speed, and height goes with the
    // square of speed, so 0.9 returns 0.81 of the drop, 121.5 of 150 units. The last case uses the
    // same material but lands at about 172 units/s against 542 from 150, too slow to bounce at
    // all.
    const struct {
        float restitution;
        float dropHeight;
        float reboundShare;
    } cases[] = {{0.9f, 150.0f, 0.81f}, {0.0f, 150.0f, 0.0f}, {0.9f, 15.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "restitution " << c.restitution << " from " << c.dropHeight);
        TearDown();
        SetUp();
        PhysXShapeDesc ground;
        ground.kind = PhysXShapeDesc::Plane;
        PhysXActorComponent* const floor = GiveToObject(scene->CreateActor(ground));
        // Ball and ground get the same restitution, so averaging the two, or taking the lower or
        // higher one, gives the same value.
        floor->SetMaterial(c.restitution, 0.5f, 0.5f);
        PhysXShapeDesc ballDesc;
        ballDesc.kind = PhysXShapeDesc::Sphere;
        // Divided by sqrt(3) because a scale of one on each axis multiplies the radius by that;
        // the ball ends up with radius 10.
        ballDesc.sphereRadius = 10.0f / std::sqrt(3.0f);
        ballDesc.density = 1.0f;
        ballDesc.position = Vector3D(0.0f, 0.0f, 10.0f + c.dropHeight);
        PhysXActorComponent* const ball = GiveToObject(scene->CreateActor(ballDesc));
        ball->SetMaterial(c.restitution, 0.5f, 0.5f);
        // Rest is the radius less the skin width of 2.
        bool landed = false;
        float highest = -1e9f;
        for (int frame = 0; frame < 150; ++frame) {
            Frame();
            const float z = ball->GetPosition().z;
            // Tested before landed is updated, so heights from the fall and from the landing frame
            // itself don't count as a rebound.
            if (landed)
                highest = std::max(highest, z);
            // A centre below the radius of 10 means the ball has touched the plane at z = 0.
            landed = landed || z < 10.0f;
        }
        // Measured from the resting height 10 - 2 = 8. If the ball never lands, highest keeps its
        // start value and the check fails. The tolerance is 15% of the rebound plus 2.5, so the
        // cases without a bounce still get some room.
        EXPECT_NEAR(highest - 8.0f, c.reboundShare * c.dropHeight, 0.15f * c.reboundShare * c.dropHeight + 2.5f);
    }
}

TEST_F(PhysicsActorComponentTest, DebugDrawingDrawsEachShapeAtItsPose)
{
    PhysXShapeDesc boxDesc = Box(Vector3D(10.0f, 20.0f, 30.0f), Vector3D(1.0f, 2.0f, 3.0f));
    // Quaternions are written (w, x, y, z) here; sqrt(0.5) in w and x is a turn of 90 degrees
    // about x.
    boxDesc.orientation = Quaternion(std::sqrt(0.5f), std::sqrt(0.5f), 0.0f, 0.0f);
    PhysXActorComponent* const box = GiveToObject(scene->CreateActor(boxDesc));
    PhysXShapeDesc sphereDesc;
    sphereDesc.kind = PhysXShapeDesc::Sphere;
    sphereDesc.sphereRadius = 4.0f;
    sphereDesc.density = 1.0f;
    sphereDesc.position = Vector3D(-5.0f, 0.0f, 0.0f);
    PhysXActorComponent* const sphere = GiveToObject(scene->CreateActor(sphereDesc));
    PhysXShapeDesc capsuleDesc;
    capsuleDesc.kind = PhysXShapeDesc::Capsule;
    capsuleDesc.capsuleRadius = 1.0f;
    capsuleDesc.capsuleHeight = 2.0f;
    capsuleDesc.density = 1.0f;
    capsuleDesc.position = Vector3D(0.0f, 50.0f, 0.0f);
    PhysXActorComponent* const capsule = GiveToObject(scene->CreateActor(capsuleDesc));
    ASSERT_TRUE(box && sphere && capsule);

    D3D9Device device;
    DebugRenderer debug(device);
    const Vector4D colour(0.2f, 0.4f, 0.6f, 1.0f);
    // A different lifetime for each call, so that mixed-up shapes would show.
    box->DebugDraw(debug, colour, 2.0f);
    sphere->DebugDraw(debug, colour, 3.0f);
    capsule->DebugDraw(debug, colour, 4.0f);
    ASSERT_EQ(debug.GetShapeCount(), 3u);

    const auto* const drawnBox = dynamic_cast<const DebugBox*>(debug.GetShape(0));
    ASSERT_NE(drawnBox, nullptr);
    ExpectColour(drawnBox->color, colour);
    EXPECT_FLOAT_EQ(drawnBox->lifetime, 2.0f);
    // The box is stored in its own space, centred on zero, and the transform carries the pose.
    // Adding the position here as well would move it twice.
    ExpectVector(drawnBox->box.min, Vector3D(-1.0f, -2.0f, -3.0f));
    ExpectVector(drawnBox->box.max, Vector3D(1.0f, 2.0f, 3.0f));
    ExpectVector(drawnBox->transform.GetTranslation(), Vector3D(10.0f, 20.0f, 30.0f));
    // Turned a quarter about x: the box's y axis points along z.
    ExpectVector(drawnBox->transform.TransformDirection(Vector3D(0.0f, 1.0f, 0.0f)), Vector3D(0.0f, 0.0f, 1.0f));

    const auto* const drawnSphere = dynamic_cast<const DebugSphere*>(debug.GetShape(1));
    ASSERT_NE(drawnSphere, nullptr);
    float radius = 0.0f;
    ASSERT_TRUE(sphere->GetSphereRadius(radius));
    // Compared with the component's own radius and not with the 4 given above, because the scale
    // has enlarged it.
    EXPECT_FLOAT_EQ(drawnSphere->sphere.radius, radius);
    EXPECT_FLOAT_EQ(drawnSphere->lifetime, 3.0f);
    ExpectVector(drawnSphere->transform.GetTranslation(), Vector3D(-5.0f, 0.0f, 0.0f));

    // Any other shape: its world bounds, unturned.
    const auto* const drawnCapsule = dynamic_cast<const DebugBox*>(debug.GetShape(2));
    ASSERT_NE(drawnCapsule, nullptr);
    const AABB bounds = capsule->GetWorldBounds();
    ExpectVector(drawnCapsule->box.min, bounds.min);
    ExpectVector(drawnCapsule->box.max, bounds.max);
    // World bounds already contain the position, so the transform must stay at the origin.
    ExpectVector(drawnCapsule->transform.GetTranslation(), Vector3D::Zero);
    // With a scale of one on each axis the radius is sqrt(2) and the height 2, and the capsule
    // lies along y: 50 + 1 + 1.41 is about 52.4.
    EXPECT_NEAR(drawnCapsule->box.max.y, 52.0f, 0.5f);
}

TEST_F(PhysicsActorComponentTest, AComponentLeftWhenItsSceneGoesNoLongerReachesIt)
{
    Object& object = FallingBox(Vector3D(0.0f, 0.0f, 100.0f));
    manager.DestroyScene();
    // The scene is gone, so the fixture's pointer to it must not be used again.
    scene = nullptr;
    PhysXActorComponent* const actor = ActorOf(object);
    EXPECT_EQ(actor->GetActor(), nullptr);
    EXPECT_EQ(actor->GetScene(), nullptr);
    // Without an actor to ask, the object reports zero and not its last height of 100.
    ExpectVector(object.GetPosition(), Vector3D::Zero);
    // Deleting the component now must work without its scene or actor, which is what the null
    // pointers above are for.
    objects.clear();
}

} // namespace
} // namespace Kestrum::Test
