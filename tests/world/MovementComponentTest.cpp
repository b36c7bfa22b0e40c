/*
 * Runs a small MovementComponent subclass in a physics scene and checks that the positions of the
 * object, the mover and the actor stay in step. MakeMover builds the mover, hands it to an object
 * and places it; the tests then move, resize, sweep, clone or detach it. An object's position is
 * the bottom of the box and the mover's is its centre, so once placed they differ by half the
 * height. Actor counts show when an actor joins or leaves the scene. One test has a mover without
 * an actor, whose setters must still keep their values.
 */
#include "PhysicsWorldTestSupport.h"

#include "platform/physics/Shape.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXConversions.h"

#include <cmath>

namespace Kestrum::Test {
namespace {

// Each axis is checked by itself, so a failure tells which one is off. The default tolerance
// covers float rounding; the actor's position after ten frames and a sweep's normal are given
// 0.01.
void ExpectVector(const Vector3D& actual, const Vector3D& expected, float tolerance = 1.0e-3f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The smallest subclass the game could write: a move goes straight to the target, a sweep asks the scene.
class StraightMover : public MovementComponent {
public:
    // The extents are half sizes from the centre: (10, 10, 20) makes a box 20 x 20 x 40.
    StraightMover(PhysXScene& scene, const Vector3D& extents)
        : MovementComponent(String("Unknown StraightMover"), scene, extents)
    {
    }

    // The constructor gives the copy an actor of its own in the same scene, and CopyStateTo then
    // carries over the settings. The caller takes over the new component.
    MovementComponent* CloneMovementComponent() const override
    {
        StraightMover* const copy = new StraightMover(*m_scene, m_vExtents);
        CopyStateTo(*copy);
        return copy;
    }

    // Writes all three results whether it hits or not, so nothing from an earlier call is left in
    // them. A miss gives the distance -1, because 0 would read as a contact right at the start.
    bool Sweep(Vector3D& normal, ObjectHandle& hitObject, float& distance, const Vector3D& motion,
               const std::uint32_t groups, const Vector3D& startOffset) override
    {
        PhysXSweepHitList hits;
        m_scene->SweepBox(AABB::CreateFromCenterAndHalfExtents(m_vPosition + startOffset, m_vExtents), motion, groups,
                          &hits, true);
        if (hits.IsEmpty()) {
            normal = Vector3D::Zero;
            hitObject = ObjectHandle();
            distance = -1.0f;
            return false;
        }
        normal = hits[0].normal;
        hitObject = hits[0].handle;
        // The time of impact is the fraction of the motion covered before the hit: a motion of 200
        // that meets the wall at 0.4 has gone 80.
        distance = motion.Length() * hits[0].timeOfImpact;
        return true;
    }

    // Does not sweep and ignores the groups, so nothing in the way shortens a move and the end
    // position can be worked out exactly.
    void Move(const Vector3D& displacement, std::uint32_t, bool) override { MoveTo(m_vPosition + displacement); }
};

constexpr std::uint16_t MoverGroup = 2;
// A group mask has one bit for each group. Clearing bit 2 leaves out the mover's own group, so a
// sweep does not report the box it starts from.
constexpr std::uint32_t AllButMover = ~(1u << MoverGroup);

class MovementComponentTest : public PhysicsWorldFixture {
protected:
    void TearDown() override
    {
        // The objects go before the base fixture takes the scene down, because their movers have
        // actors in that scene to release.
        objects.clear();
        PhysicsWorldFixture::TearDown();
    }

    // An object with a mover 20 x 20 x 40 whose bottom is at base.
    StraightMover& MakeMover(Object& object, const Vector3D& base)
    {
        StraightMover* const mover = new StraightMover(*scene, Vector3D(10.0f, 10.0f, 20.0f));
        mover->SetCollisionGroup(MoverGroup);
        object.SetMovementComponent(mover);
        // Placed with the mover attached, so the box follows: a base at z = 3 puts its centre at 3
        // + 20 = 23.
        object.SetPosition(base);
        return *mover;
    }

    // Compared as a difference from a count taken first, so actors that are already in the scene
    // do not matter.
    std::uint32_t LayerActorCount() const { return scene->GetNxScene()->GetActorCount(); }
};

TEST_F(MovementComponentTest, TheBoxIsAKinematicActorWhoseBottomIsTheObjectsPosition)
{
    const std::uint32_t baseline = LayerActorCount();
    Object& object = MakeObject();
    StraightMover& mover = MakeMover(object, Vector3D(1.0f, 2.0f, 3.0f));
    Physics::Actor* const actor = mover.GetActor();
    ASSERT_NE(actor, nullptr);
    EXPECT_EQ(LayerActorCount(), baseline + 1);
    EXPECT_TRUE(actor->IsDynamic());
    EXPECT_TRUE(actor->ReadBodyFlag(Physics::BodyFlags::Kinematic));
    // The handle's value in the user data leads from an actor back to its object; an empty handle
    // is stored as -1.
    EXPECT_EQ(actor->GetUserData(), static_cast<std::int32_t>(object.GetHandle().GetValue()));
    EXPECT_EQ(PhysXScene::GetObjectActor(&object), actor);

    ExpectVector(mover.GetPosition(), Vector3D(1.0f, 2.0f, 23.0f));
    ExpectVector(ToEngine(actor->GetGlobalPosition()), Vector3D(1.0f, 2.0f, 23.0f));
    // The object reads back what it set, however often.
    object.SetPosition(object.GetPosition());
    ExpectVector(object.GetPosition(), Vector3D(1.0f, 2.0f, 3.0f));

    // The actor fetched above is still the one checked: new extents change its shape in place.
    mover.SetExtents(Vector3D(5.0f, 5.0f, 8.0f));
    ExpectVector(ToEngine(actor->GetShape(0)->GetDimensions()), Vector3D(5.0f, 5.0f, 8.0f));
    mover.SetOwnerHandle(ObjectHandle());
    EXPECT_EQ(actor->GetUserData(), -1);

    // Detaching does not delete the mover. The test does that itself, and the actor leaves the
    // scene with it.
    object.SetMovementComponent(nullptr);
    delete &mover;
    EXPECT_EQ(LayerActorCount(), baseline);
}

TEST_F(MovementComponentTest, MovingByVelocityCarriesTheActorAndGravityLeavesItAlone)
{
    Object& object = MakeObject();
    StraightMover& mover = MakeMover(object, Vector3D(0.0f, 0.0f, 100.0f));
    const Vector3D velocity(150.0f, 0.0f, 50.0f);
    const float step = 0.02f;
    for (int frame = 0; frame < 10; ++frame) {
        mover.Move(velocity * step, AllButMover, false);
        // Steps the simulation, where gravity would pull a free body down. The actor is kinematic,
        // so only the moves count.
        Frame(step);
    }
    // 0.2 s at (150, 0, 50): 30 along x, 10 up.
    ExpectVector(object.GetPosition(), Vector3D(30.0f, 0.0f, 110.0f));
    ExpectVector(ToEngine(mover.GetActor()->GetGlobalPosition()), Vector3D(30.0f, 0.0f, 130.0f), 0.01f);
}

TEST_F(MovementComponentTest, ASweepFindsTheStaticBoxAhead)
{
    Object& wall = MakeObject();
    // The last argument puts the wall in group 1, whose bit is the 2u cleared by the last case
    // below.
    StaticBox(Vector3D(100.0f, 0.0f, 20.0f), Vector3D(10.0f, 50.0f, 50.0f), wall.GetHandle(), 1);
    Object& object = MakeObject();
    StraightMover& mover = MakeMover(object, Vector3D::Zero);

    // The box's face is at x = 10, the wall's at x = 90.
    struct Case {
        const char* what;
        Vector3D motion;
        std::uint32_t groups;
        Vector3D offset;
        bool hit;
        float distance;
    };
    // The box spans z = 0 to 40 and the wall -30 to 70, so they meet after 90 - 10 = 80, or after
    // 50 when starting 30 further on. A motion of 60 ends 20 short. Raised by 100, the box spans
    // 100 to 140 and passes above.
    const Case cases[] = {
        {"toward the wall", Vector3D(200.0f, 0.0f, 0.0f), AllButMover, Vector3D::Zero, true, 80.0f},
        {"from further on", Vector3D(200.0f, 0.0f, 0.0f), AllButMover, Vector3D(30.0f, 0.0f, 0.0f), true, 50.0f},
        {"short of it", Vector3D(60.0f, 0.0f, 0.0f), AllButMover, Vector3D::Zero, false, -1.0f},
        {"away from it", Vector3D(-200.0f, 0.0f, 0.0f), AllButMover, Vector3D::Zero, false, -1.0f},
        {"over it", Vector3D(200.0f, 0.0f, 0.0f), AllButMover, Vector3D(0.0f, 0.0f, 100.0f), false, -1.0f},
        {"its group masked out", Vector3D(200.0f, 0.0f, 0.0f), AllButMover & ~2u, Vector3D::Zero, false, -1.0f},
    };
    for (const Case& c : cases) {
        // Values that no case expects, so a sweep that leaves its results unwritten fails, on a
        // miss too.
        Vector3D normal(9.0f, 9.0f, 9.0f);
        ObjectHandle hit;
        float distance = 0.0f;
        EXPECT_EQ(mover.Sweep(normal, hit, distance, c.motion, c.groups, c.offset), c.hit) << c.what;
        EXPECT_NEAR(distance, c.distance, 0.5f) << c.what;
        EXPECT_EQ(hit, c.hit ? wall.GetHandle() : ObjectHandle()) << c.what;
        ExpectVector(normal, c.hit ? Vector3D(-1.0f, 0.0f, 0.0f) : Vector3D::Zero, 0.01f);
    }
}

TEST_F(MovementComponentTest, ACloneHasItsOwnActorAndTheSourcesSettings)
{
    Object& source = MakeObject();
    StraightMover& mover = MakeMover(source, Vector3D(0.0f, 0.0f, 50.0f));
    mover.SetStepHeight(12.0f);
    mover.SetMinGroundNormalZ(0.5f);
    mover.SetGroundState(true, Vector3D(0.0f, 0.0f, 1.0f), source.GetHandle());

    Object& copy = MakeObject();
    copy.CloneComponentsFrom(source);
    auto* const clone = dynamic_cast<StraightMover*>(copy.GetMovementComponent());
    ASSERT_NE(clone, nullptr);
    ASSERT_NE(clone->GetActor(), nullptr);
    EXPECT_NE(clone->GetActor(), mover.GetActor());
    EXPECT_EQ(clone->GetActor()->GetUserData(), static_cast<std::int32_t>(copy.GetHandle().GetValue()));
    EXPECT_EQ(clone->GetActor()->GetShape(0)->GetGroup(), MoverGroup);
    EXPECT_FLOAT_EQ(clone->GetStepHeight(), 12.0f);
    EXPECT_FLOAT_EQ(clone->GetMinGroundNormalZ(), 0.5f);
    EXPECT_TRUE(clone->IsOnGround());
    EXPECT_EQ(clone->GetGroundHandle(), source.GetHandle());
    ExpectVector(clone->GetExtents(), mover.GetExtents());
    // The source's centre is at z = 70. The position is not among the copied state, and nothing
    // has placed the copy yet.
    ExpectVector(clone->GetPosition(), Vector3D::Zero);

    // Off the ground, the normal and handle passed along are dropped, so no stale ground can be
    // read back.
    clone->SetGroundState(false, Vector3D(0.0f, 0.0f, 1.0f), source.GetHandle());
    ExpectVector(clone->GetGroundNormal(), Vector3D::Zero);
    EXPECT_EQ(clone->GetGroundHandle(), ObjectHandle());
}

TEST_F(MovementComponentTest, WithoutAnActorTheSettersOnlyStore)
{
    const std::uint32_t baseline = LayerActorCount();
    Object& object = MakeObject();
    // The scene refuses a box with a negative extent.
    StraightMover* const mover = new StraightMover(*scene, Vector3D(-1.0f, 10.0f, 10.0f));
    ASSERT_EQ(mover->GetActor(), nullptr);
    object.SetMovementComponent(mover);
    object.SetPosition(Vector3D(5.0f, 0.0f, 0.0f));
    ExpectVector(mover->GetPosition(), Vector3D(5.0f, 0.0f, 10.0f));
    mover->MoveTo(Vector3D(6.0f, 0.0f, 10.0f));
    mover->SetCollisionGroup(3);
    mover->SetExtents(Vector3D(1.0f, 1.0f, 1.0f));
    // New extents keep the centre and shift the bottom: the centre stays at z = 10, and with a
    // half height of 1 the object is at 9.
    ExpectVector(object.GetPosition(), Vector3D(6.0f, 0.0f, 9.0f));
    EXPECT_EQ(mover->GetCollisionGroup(), 3);
    EXPECT_EQ(PhysXScene::GetObjectActor(&object), nullptr);
    EXPECT_EQ(LayerActorCount(), baseline);
}

TEST_F(MovementComponentTest, TheGroupIsAppliedOnlyWhenItChanges)
{
    Object& object = MakeObject();
    StraightMover& mover = MakeMover(object, Vector3D::Zero);
    Physics::Shape* const shape = mover.GetActor()->GetShape(0);
    EXPECT_EQ(shape->GetGroup(), MoverGroup);
    EXPECT_EQ(mover.GetActor()->GetGroup(), MoverGroup);
    // Set past the mover as a marker: if the mover wrote an unchanged group through to the shape,
    // the 9 would turn back into 2.
    shape->SetGroup(9);
    mover.SetCollisionGroup(MoverGroup);
    EXPECT_EQ(shape->GetGroup(), 9);
    mover.SetCollisionGroup(4);
    EXPECT_EQ(shape->GetGroup(), 4);
    EXPECT_EQ(mover.GetActor()->GetGroup(), 4);
}

} // namespace
} // namespace Kestrum::Test
