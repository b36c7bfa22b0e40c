/*
 * Builds small physics scenes from boxes, moves or sweeps a box-shaped mover through them and
 * compares where it ends, its ground state and what it reports. Most of the geometry is in one
 * table of cases that share a scene one after another; the ramp, contacts, sweep and clone have
 * tests of their own. A mover needs its position, step height and ground state before Move, since
 * the result depends on all three. Tests about contacts and hits also attach the mover and the
 * wall to objects, so that each side can be identified.
 */
#include "game/player/CorvaneMovementComponent.h"

#include "tests/world/PhysicsWorldTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

constexpr float Tolerance = 0.05f;

// An axis-aligned box given by centre and half extents, unless it is turned. Group and slope have
// defaults, so a case can leave them out of its braces.
struct Solid {
    Vector3D centre;
    Vector3D half;
    std::uint16_t group = 0;
    // Turned about y so that +x rises towards +z.
    float slopeDegrees = 0.0f;
};

// The floor of every case: its top at z 0.
const Solid Floor{Vector3D(0.0f, 0.0f, -10.0f), Vector3D(1000.0f, 100.0f, 10.0f)};

// One row of the table: the scene, the mover's state before the step, the arguments of Move, and
// the position and ground state expected after it. The rows are filled by position, so a new or
// moved field means changing each row.
struct MoveCase {
    const char* name;
    std::vector<Solid> solids;
    Vector3D start;
    bool onGround;
    float stepHeight;
    Vector3D displacement;
    std::uint32_t mask;
    bool keep;
    Vector3D expected;
    bool expectedOnGround;
};

class CorvaneMovementComponentTest : public PhysicsWorldFixture {
protected:
    // Puts one box into the fixture's scene and returns its actor, which the caller checks for
    // null. The group is set on both the shape and the actor. Walls that must be recognised as an
    // object are made with StaticBox and a handle instead.
    Physics::Actor* AddSolid(const Solid& solid)
    {
        Physics::ActorDesc desc;
        desc.globalPose.position = Physics::Vec3{solid.centre.x, solid.centre.y, solid.centre.z};
        // A quaternion takes half the angle, and a positive turn about y would lower +x, hence the
        // minus sign. A slope of 45 gives a half angle of about -0.393, so y is -0.383 and w is
        // 0.924.
        const float half = -solid.slopeDegrees * 0.5f * 3.14159265f / 180.0f;
        desc.globalPose.rotation = Physics::Quat{0.0f, std::sin(half), 0.0f, std::cos(half)};
        Physics::ShapeDesc shape;
        shape.dimensions = Physics::Vec3{solid.half.x, solid.half.y, solid.half.z};
        shape.group = solid.group;
        desc.shapes.push_back(shape);
        desc.group = solid.group;
        desc.userData = -1;
        return scene->GetNxScene()->CreateActor(desc);
    }

    // The mover made here belongs to the caller and is attached to no object, which is enough for
    // cases that look only at its position and ground state.
    std::unique_ptr<CorvaneMovementComponent> MakeMover(const Vector3D& centre)
    {
        auto mover = std::make_unique<CorvaneMovementComponent>(*scene, Vector3D(10.0f, 10.0f, 20.0f));
        mover->SetPosition(centre);
        return mover;
    }
};

// The movement step's edge cases, one small scene each. The box has half extents (10, 10, 20) and a skin
// of 2, so it rests with its centre at z 22 on the floor.
TEST_F(CorvaneMovementComponentTest, MovesAsTheCollideAndSlideStepDecides)
{
    const std::uint32_t all = 0xFFFFFFFFu;
    // Expected positions follow from half extent plus skin: 12 sideways and 22 upwards. The wall's
    // near face is at 100 - 10 = 90, so the box stops at 78. The platform's top is at 40.5, so the
    // box lands at 62.5. The step's top is at 10 and its near face at 60: with a step height of 15
    // the box ends at z 32, without one it stops at x 48.
    const std::vector<MoveCase> cases = {
        {"open air moves exactly and leaves the ground", {}, Vector3D(0, 0, 500), true, 0.0f, Vector3D(5, 0, -3), all,
         false, Vector3D(5, 0, 497), false},
        {"open air with keep holds the ground state", {}, Vector3D(0, 0, 500), true, 0.0f, Vector3D(5, 0, -3), all, true,
         Vector3D(5, 0, 497), true},
        {"on the ground without vertical motion keeps it untested", {}, Vector3D(0, 0, 500), true, 0.0f,
         Vector3D(5, 0, 0), all, false, Vector3D(5, 0, 500), true},
        {"step height 0: down first, then across", {Floor}, Vector3D(0, 0, 40), false, 0.0f, Vector3D(20, 0, -30), all,
         false, Vector3D(20, 0, 22), true},
        {"a wall stops the box one skin width short", {Floor, {Vector3D(100, 0, 50), Vector3D(10, 100, 50)}},
         Vector3D(50, 0, 22), true, 0.0f, Vector3D(50, 0, -1), all, false, Vector3D(78, 0, 22), true},
        {"a horizontal move of 0.0005 is dropped", {Floor}, Vector3D(0, 0, 200), false, 0.0f, Vector3D(0.0005f, 0, -5),
         all, false, Vector3D(0, 0, 195), false},
        {"a thin platform's edge is passed", {Floor, {Vector3D(200, 0, 40), Vector3D(100, 100, 0.5f)}},
         Vector3D(50, 0, 40), false, 0.0f, Vector3D(100, 0, 0), all, false, Vector3D(150, 0, 40), false},
        {"a thin platform's face is landed on", {Floor, {Vector3D(200, 0, 40), Vector3D(100, 100, 0.5f)}},
         Vector3D(200, 0, 100), false, 0.0f, Vector3D(0, 0, -50), all, false, Vector3D(200, 0, 62.5f), true},
        // The scene lets group 3 through on mask bit 3; the number 3 itself must then share a bit with the mask.
        {"group 3 against mask 0x8 is no candidate", {{Vector3D(100, 0, 50), Vector3D(10, 100, 50), 3}},
         Vector3D(50, 0, 50), false, 0.0f, Vector3D(50, 0, 0), 0x8, false, Vector3D(100, 0, 50), false},
        {"group 3 against mask 0xA shares bit 1", {{Vector3D(100, 0, 50), Vector3D(10, 100, 50), 3}},
         Vector3D(50, 0, 50), false, 0.0f, Vector3D(50, 0, 0), 0xA, false, Vector3D(78, 0, 50), false},
        {"group 0 always stays", {{Vector3D(100, 0, 50), Vector3D(10, 100, 50), 0}}, Vector3D(50, 0, 50), false, 0.0f,
         Vector3D(50, 0, 0), 0x1, false, Vector3D(78, 0, 50), false},
        {"a step below the step height is walked up", {Floor, {Vector3D(100, 0, 5), Vector3D(40, 100, 5)}},
         Vector3D(40, 0, 22), true, 15.0f, Vector3D(40, 0, -1), all, false, Vector3D(80, 0, 32), true},
        {"without a step height the step stops the box", {Floor, {Vector3D(100, 0, 5), Vector3D(40, 100, 5)}},
         Vector3D(40, 0, 22), true, 0.0f, Vector3D(40, 0, -1), all, false, Vector3D(48, 0, 22), true},
    };
    for (const MoveCase& test : cases) {
        std::vector<Physics::Actor*> actors;
        for (const Solid& solid : test.solids) {
            actors.push_back(AddSolid(solid));
            ASSERT_NE(actors.back(), nullptr) << test.name;
        }
        const auto mover = MakeMover(test.start);
        mover->SetStepHeight(test.stepHeight);
        // The ground state before the step is part of the case: a purely horizontal move leaves it
        // as it was, while a move with a downward part may clear it unless keep is set.
        mover->SetGroundState(test.onGround, Vector3D(0, 0, 1), ObjectHandle());
        mover->Move(test.displacement, test.mask, test.keep);
        const Vector3D& at = mover->GetPosition();
        EXPECT_NEAR(at.x, test.expected.x, Tolerance) << test.name;
        EXPECT_NEAR(at.y, test.expected.y, Tolerance) << test.name;
        EXPECT_NEAR(at.z, test.expected.z, Tolerance) << test.name;
        EXPECT_EQ(mover->IsOnGround(), test.expectedOnGround) << test.name;
        // The cases share one scene, so the solids of this one must be gone before the next mover
        // is placed, or it would collide with them.
        for (Physics::Actor* const actor : actors)
            scene->GetNxScene()->ReleaseActor(*actor);
    }
}

// Falling onto a 45 degree ramp in the air: the unspent fall slides along the ramp, down its slope.
TEST_F(CorvaneMovementComponentTest, TheRestOfAFallSlidesAlongARamp)
{
    // The slab's top surface passes x 0 at about z 14.1 and x 10 at about 24.1. The box's +x lower
    // edge therefore touches first, with the centre near 44 before the skin is counted, which
    // leaves roughly 24 of the 80 units of fall to slide with.
    ASSERT_NE(AddSolid({Vector3D(0, 0, 0), Vector3D(200, 100, 10), 0, 45.0f}), nullptr);
    const auto mover = MakeMover(Vector3D(0, 0, 100));
    mover->Move(Vector3D(0, 0, -80), 0xFFFFFFFFu, false);
    const Vector3D& at = mover->GetPosition();
    // The ramp rises towards +x: sliding takes the box towards -x and further down than the first touch.
    EXPECT_LT(at.x, -1.0f);
    // Without the ramp the box would end at exactly 100 - 80 = 20, so staying above that shows
    // that the ramp held it.
    EXPECT_GT(at.z, 20.0f);
    EXPECT_TRUE(mover->IsOnGround());
    // The normal of a 45 degree slope has a z of cos 45, about 0.7071.
    EXPECT_NEAR(mover->GetGroundNormal().z, 0.7071f, 0.02f);
}

// A wall met by the step reports contact code 8 to both objects, the wall's normal pointing back at the box.
TEST_F(CorvaneMovementComponentTest, ContactsGoToBothObjectsWithCode8)
{
    Object& moverObject = MakeObject();
    Object& wallObject = MakeObject();
    RecordingGameComponent& moverGame = GiveGameComponent(moverObject);
    RecordingGameComponent& wallGame = GiveGameComponent(wallObject);
    ASSERT_NE(AddSolid(Floor), nullptr);
    ASSERT_NE(StaticBox(Vector3D(100, 0, 50), Vector3D(10, 100, 50), wallObject.GetHandle()), nullptr);
    auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(10.0f, 10.0f, 20.0f));
    // The wall's report names moverObject as the other side, so the mover must be attached to it
    // before moving. The test does not delete the mover after handing it over.
    moverObject.SetMovementComponent(mover);
    mover->SetPosition(Vector3D(50, 0, 22));
    mover->SetGroundState(true, Vector3D(0, 0, 1), ObjectHandle());

    mover->Move(Vector3D(50, 0, 0), 0xFFFFFFFFu, false);
    // Exactly one call each: the floor under the box adds none.
    ASSERT_EQ(moverGame.calls.size(), 1u);
    ASSERT_EQ(wallGame.calls.size(), 1u);
    EXPECT_EQ(moverGame.calls[0].other, &wallObject);
    EXPECT_EQ(moverGame.calls[0].events, CorvaneMovementComponent::ContactCode);
    EXPECT_NEAR(moverGame.calls[0].normal.x, -1.0f, 0.01f);
    EXPECT_EQ(wallGame.calls[0].other, &moverObject);
    // The plain 8 here pins the value of ContactCode, which the check on the mover's side would
    // not notice changing.
    EXPECT_EQ(wallGame.calls[0].events, 8u);
    EXPECT_NEAR(wallGame.calls[0].normal.x, 1.0f, 0.01f);

    // Walking on along the floor, away from the wall, reports nothing.
    moverGame.calls.clear();
    // The downward part presses the box onto the floor, so this also shows that floor contact goes
    // unreported.
    mover->Move(Vector3D(-20, 0, -1), 0xFFFFFFFFu, false);
    EXPECT_TRUE(moverGame.calls.empty());
}

TEST_F(CorvaneMovementComponentTest, SweepFindsTheClosestObjectButNotItsOwner)
{
    Object& moverObject = MakeObject();
    Object& wallObject = MakeObject();
    ASSERT_NE(StaticBox(Vector3D(100, 0, 0), Vector3D(10, 100, 50), wallObject.GetHandle()), nullptr);
    auto* const mover = new CorvaneMovementComponent(*scene, Vector3D(10.0f, 10.0f, 20.0f));
    moverObject.SetMovementComponent(mover);
    mover->SetPosition(Vector3D(0, 0, 0));

    Vector3D normal;
    ObjectHandle hit;
    float distance = 0.0f;
    ASSERT_TRUE(mover->Sweep(normal, hit, distance, Vector3D(200, 0, 0), 0xFFFFFFFFu, Vector3D()));
    EXPECT_EQ(hit, wallObject.GetHandle());
    // The wall's near face is at 90 and the box reaches 10 ahead of its centre, which leaves 80.
    // Unlike the stopping place of Move, this distance has no skin taken off.
    EXPECT_NEAR(distance, 80.0f, 0.5f);
    EXPECT_NEAR(normal.x, -1.0f, 0.01f);
    // Offset above the wall, nothing is in the way.
    EXPECT_FALSE(mover->Sweep(normal, hit, distance, Vector3D(200, 0, 0), 0xFFFFFFFFu, Vector3D(0, 0, 200)));
    // The same variables still held the first sweep's hit, so these checks show that a miss
    // overwrites them with -1 and an invalid handle.
    EXPECT_EQ(distance, -1.0f);
    EXPECT_FALSE(hit.IsValid());
}

TEST_F(CorvaneMovementComponentTest, CloneCopiesTheStateOnTheSameScene)
{
    const auto mover = MakeMover(Vector3D(30, 0, 40));
    mover->SetStepHeight(12.0f);
    mover->SetMinGroundNormalZ(0.5f);
    mover->SetGroundState(true, Vector3D(0, 0, 1), ObjectHandle());
    // The clone comes back as a raw pointer that the caller must own, hence the unique_ptr.
    std::unique_ptr<MovementComponent> copy(mover->CloneMovementComponent());
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(dynamic_cast<CorvaneMovementComponent*>(copy.get()), nullptr);
    EXPECT_EQ(copy->GetScene(), scene);
    EXPECT_EQ(copy->GetStepHeight(), 12.0f);
    EXPECT_EQ(copy->GetMinGroundNormalZ(), 0.5f);
    EXPECT_TRUE(copy->IsOnGround());
    // Position is the exception: the original stands at x 30, but the clone starts at 0 and has to
    // be placed by whoever asked for it.
    EXPECT_EQ(copy->GetPosition().x, 0.0f);
}

} // namespace
} // namespace Kestrum::Test
