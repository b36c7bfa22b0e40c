/*
 * Steps small scenes and checks where the actors end up and which contact and trigger reports
 * arrive. A step is Simulate followed by FetchResults, which delivers the reports to the
 * recorders; Run does this for a number of frames, and tests that must act between the two calls
 * make them directly. Tests that loop over cases rebuild the fixture for each one, because pair
 * flags, actors and records would otherwise carry over. The last test makes its own SDK instead of
 * using the fixture, to count what goes through the allocator.
 */
#include "tests/platform/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <vector>

namespace Kestrum::Physics::Test {
namespace {

using SceneTest = PhysicsSceneFixture;

TEST_F(SceneTest, FallingBoxesComeToRestOnThePlane)
{
    scene->CreateActor(GroundPlane());
    std::vector<Actor*> boxes;
    // The boxes are 200 apart and 50 wide, so none touches another on the way down; each starts
    // 150 higher than the one before.
    for (int i = 0; i < 3; ++i)
        boxes.push_back(scene->CreateActor(DynamicBox({i * 200.0f, 0.0f, 100.0f + i * 150.0f}, {25.0f, 25.0f, 25.0f})));
    Run(400);
    for (Actor* const box : boxes) {
        const Vec3 position = box->GetGlobalPosition();
        // At rest the centre is one half extent above the plane.
        EXPECT_NEAR(position.z, 25.0f, 1.0f);
        const Vec3 velocity = box->GetLinearVelocity();
        EXPECT_LT(std::fabs(velocity.z), 1.0f);
    }
    // The first box falls the shortest way and has been at rest the longest, so it is the one
    // expected to sleep by now.
    EXPECT_TRUE(boxes[0]->IsSleeping());
}

TEST_F(SceneTest, AKinematicBoxMovedIntoAStaticBoxReportsOneStartOfTouch)
{
    Actor* const wall = scene->CreateActor(StaticBox({100.0f, 0.0f, 0.0f}, {10.0f, 50.0f, 50.0f}));
    Actor* const mover = scene->CreateActor(KinematicBox({0.0f, 0.0f, 0.0f}, {20.0f, 20.0f, 20.0f}));
    scene->SetActorGroupPairFlags(0, 0, ContactPairFlags::NotifyOnStartTouch | ContactPairFlags::NotifyForces);
    for (int frame = 1; frame <= 10; ++frame) {
        // A target holds for the step that follows, so it is set anew before each one. The mover's
        // front face reaches the wall's near face, at 90, in frame 7 and goes deeper until frame
        // 10.
        mover->MoveGlobalPosition({frame * 10.0f, 0.0f, 0.0f});
        Run(1);
    }
    // The mover is pushed through, not stopped: kinematic actors go where they are told.
    EXPECT_NEAR(mover->GetGlobalPosition().x, 100.0f, 0.01f);
    // The touch lasts over several frames, but a start is reported once.
    ASSERT_EQ(contacts.records.size(), 1u);
    const ContactRecord& contact = contacts.records[0];
    EXPECT_EQ(contact.a, wall);
    EXPECT_EQ(contact.b, mover);
    // Tested with a mask, because the same word can also carry NotifyForces.
    EXPECT_TRUE(contact.events & ContactPairFlags::NotifyOnStartTouch);
    EXPECT_TRUE(contact.hasPoint);
    EXPECT_GT(contact.point.x, 60.0f);
}

TEST_F(SceneTest, GroupPairsThatDoNotCollideNeitherCollideNorReport)
{
    struct Case {
        std::uint16_t groupA;
        std::uint16_t groupB;
        bool collide;
    };
    // Groups on both sides of the table and the last valid one, 31, are covered. The flag is set
    // as (A, B) and read back as (B, A), so it has to be symmetric.
    const Case cases[] = {{1, 1, true}, {1, 2, false}, {2, 1, false}, {3, 7, true}, {31, 0, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.groupA << " with " << c.groupB);
        // Gives each case a fresh scene and empty records. The calls stay balanced, since the
        // framework made the first SetUp and makes the last TearDown.
        TearDown();
        SetUp();
        scene->SetActorGroupPairFlags(c.groupA, c.groupB, ContactPairFlags::NotifyOnStartTouch);
        if (!c.collide)
            scene->SetGroupCollisionFlag(c.groupA, c.groupB, false);
        EXPECT_EQ(scene->GetGroupCollisionFlag(c.groupB, c.groupA), c.collide);
        // The slab spans z from -100 to 0. A box that collides rests with its centre at 10, and
        // one that does not falls out below -100.
        scene->CreateActor(StaticBox({0.0f, 0.0f, -50.0f}, {200.0f, 200.0f, 50.0f}, c.groupA));
        Actor* const box = scene->CreateActor(DynamicBox({0.0f, 0.0f, 50.0f}, {10.0f, 10.0f, 10.0f}, c.groupB));
        Run(50);
        if (c.collide) {
            EXPECT_NEAR(box->GetGlobalPosition().z, 10.0f, 1.0f);
            // The box lies on the slab for many steps, yet with the start flag alone there is one
            // record.
            EXPECT_EQ(contacts.records.size(), 1u);
        } else {
            EXPECT_LT(box->GetGlobalPosition().z, -100.0f);
            EXPECT_TRUE(contacts.records.empty());
        }
    }
}

TEST_F(SceneTest, PairFlagsChooseTheEventsReported)
{
    struct Case {
        std::uint32_t flags;
        // One event word per report, in the order of delivery.
        std::vector<std::uint32_t> expected;
    };
    using namespace ContactPairFlags;
    const Case cases[] = {
        {0, {}},
        {NotifyOnStartTouch, {NotifyOnStartTouch}},
        {NotifyOnStartTouch | NotifyOnEndTouch, {NotifyOnStartTouch, NotifyOnEndTouch}},
        {NotifyOnStartTouch | NotifyForces, {NotifyOnStartTouch | NotifyForces}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        TearDown();
        SetUp();
        scene->SetActorGroupPairFlags(0, 0, c.flags);
        scene->CreateActor(StaticBox({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
        // Both boxes have half extents of 10, so they touch while their centres are less than 20
        // apart: -25 leaves a gap of 5, -15 overlaps by 5, and -50 is clear again.
        Actor* const mover = scene->CreateActor(KinematicBox({-50.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
        // In, stay a while, out again.
        for (const float x : {-25.0f, -15.0f, -15.0f, -15.0f, -50.0f, -50.0f}) {
            mover->MoveGlobalPosition({x, 0.0f, 0.0f});
            Run(1);
        }
        // The two threshold bits are stripped before comparing, so that this test does not depend
        // on how hard the contact pushes.
        std::vector<std::uint32_t> events;
        for (const ContactRecord& record : contacts.records)
            events.push_back(record.events & ~(NotifyOnTouchForceThreshold | NotifyOnEndTouchForceThreshold));
        EXPECT_EQ(events, c.expected);
    }
}

TEST_F(SceneTest, TheForceThresholdMarksTheStartOfAHardContact)
{
    using namespace ContactPairFlags;
    struct Case {
        float threshold;
        std::uint32_t firstEvents;
    };
    // A body of mass 1000 landing at about 440 units per second pushes far harder than 100.
    const Case cases[] = {{100.0f, NotifyOnStartTouch | NotifyForces | NotifyOnStartTouchForceThreshold},
                          {1e9f, NotifyOnStartTouch | NotifyForces}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        TearDown();
        SetUp();
        // The threshold event needs both this pair flag and a force above the body's own
        // threshold. In the second case the flag is set but 1e9 is not reached, so the bit must be
        // missing.
        scene->SetActorGroupPairFlags(0, 0, NotifyOnStartTouch | NotifyForces | NotifyOnStartTouchForceThreshold);
        scene->CreateActor(StaticBox({0.0f, 0.0f, -50.0f}, {100.0f, 100.0f, 50.0f}));
        ActorDesc desc = DynamicBox({0.0f, 0.0f, 110.0f}, {5.0f, 5.0f, 5.0f});
        // The box is 10 on each side, so its volume of 1000 at density 1 gives a mass of 1000.
        desc.density = 1.0f;
        desc.body.contactReportThreshold = c.threshold;
        scene->CreateActor(desc);
        Run(30);
        ASSERT_FALSE(contacts.records.empty());
        // Compared exactly, so an extra bit fails the test as well as a missing one.
        EXPECT_EQ(contacts.records[0].events, c.firstEvents);
        // The force on the second actor of the pair, the box: upwards.
        EXPECT_GT(contacts.records[0].normalForce.z, 100.0f);
    }
}

TEST_F(SceneTest, ATriggerReportsEnterAndLeaveOnceEach)
{
    ActorDesc triggerDesc = StaticBox({0.0f, 0.0f, 0.0f}, {50.0f, 50.0f, 50.0f});
    // Without the stay flag, the steps spent inside the trigger add no records.
    triggerDesc.shapes[0].flags |= ShapeFlags::TriggerOnEnter | ShapeFlags::TriggerOnLeave;
    Actor* const trigger = scene->CreateActor(triggerDesc);
    ActorDesc fallingDesc = DynamicBox({0.0f, 0.0f, 200.0f}, {5.0f, 5.0f, 5.0f});
    Actor* const falling = scene->CreateActor(fallingDesc);
    Run(60);
    // It fell straight through: triggers do not push.
    EXPECT_LT(falling->GetGlobalPosition().z, -100.0f);
    // The trigger's shape comes first, then the shape that went through it.
    const std::vector<TriggerRecord> expected = {{trigger->GetShape(0), falling->GetShape(0), ShapeFlags::TriggerOnEnter},
                                                 {trigger->GetShape(0), falling->GetShape(0), ShapeFlags::TriggerOnLeave}};
    EXPECT_EQ(triggers.records, expected);
    EXPECT_TRUE(contacts.records.empty());
}

TEST_F(SceneTest, AStayingBodyIsReportedWhileInsideWhenAsked)
{
    ActorDesc triggerDesc = StaticBox({0.0f, 0.0f, 0.0f}, {50.0f, 50.0f, 50.0f});
    // TriggerEnable asks for enter, stay and leave together.
    triggerDesc.shapes[0].flags |= ShapeFlags::TriggerEnable;
    scene->CreateActor(triggerDesc);
    Actor* const mover = scene->CreateActor(KinematicBox({0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}));
    // The mover is inside from the beginning: the first step reports the entry, the next two a
    // stay each.
    Run(3);
    mover->MoveGlobalPosition({0.0f, 0.0f, 500.0f});
    // Two steps outside bring a single leave, which makes four records in all.
    Run(2);
    std::vector<std::uint32_t> statuses;
    for (const TriggerRecord& record : triggers.records)
        statuses.push_back(record.status);
    EXPECT_EQ(statuses, (std::vector<std::uint32_t>{ShapeFlags::TriggerOnEnter, ShapeFlags::TriggerOnStay,
                                                    ShapeFlags::TriggerOnStay, ShapeFlags::TriggerOnLeave}));
}

TEST_F(SceneTest, AnActorReleasedBeforeItsReportIsDeliveredIsMarkedDeleted)
{
    scene->SetActorGroupPairFlags(0, 0, ContactPairFlags::NotifyOnStartTouch);
    Actor* const wall = scene->CreateActor(StaticBox({0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
    Actor* const mover = scene->CreateActor(KinematicBox({-25.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
    // At -15 the boxes overlap by 5, so the touch begins in the step that follows.
    mover->MoveGlobalPosition({-15.0f, 0.0f, 0.0f});
    scene->Simulate(0.02f);
    // Released after the step has started and before its reports go out. The report must then
    // carry a null pointer and the deleted mark instead of the address of a dead actor.
    scene->ReleaseActor(*wall);
    ASSERT_TRUE(scene->FetchResults(true));
    ASSERT_EQ(contacts.records.size(), 1u);
    EXPECT_EQ(contacts.records[0].a, nullptr);
    EXPECT_TRUE(contacts.records[0].deletedA);
    EXPECT_EQ(contacts.records[0].b, mover);
    EXPECT_FALSE(contacts.records[0].deletedB);
    // No step is waiting any more, so a second fetch has nothing to deliver.
    EXPECT_FALSE(scene->FetchResults(true));
}

// Releases an actor when it hears its first contact.
class ReleasingContacts : public RecordingContacts {
public:
    void OnContactNotify(const ContactPair& pair, std::uint32_t events) override
    {
        // Recorded first, while both actors of this pair still exist.
        RecordingContacts::OnContactNotify(pair, events);
        if (toRelease) {
            toRelease->GetScene().ReleaseActor(*toRelease);
            // Cleared so that the next report does not release the same actor again.
            toRelease = nullptr;
        }
    }
    Actor* toRelease = nullptr;
};

TEST_F(SceneTest, AReportThatReleasesAnActorLeavesTheLaterReportsNamingNoActor)
{
    ReleasingContacts releasing;
    // Takes the place of the fixture's recorder, so the records are read from this object.
    scene->SetUserContactReport(&releasing);
    scene->SetActorGroupPairFlags(0, 0, ContactPairFlags::NotifyOnStartTouch);
    // Long enough in y to be touched by both movers, at -50 and 50, in the same step.
    Actor* const wall = scene->CreateActor(StaticBox({0.0f, 0.0f, 0.0f}, {10.0f, 100.0f, 10.0f}));
    Actor* const first = scene->CreateActor(KinematicBox({-25.0f, -50.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
    Actor* const second = scene->CreateActor(KinematicBox({-25.0f, 50.0f, 0.0f}, {10.0f, 10.0f, 10.0f}));
    first->MoveGlobalPosition({-15.0f, -50.0f, 0.0f});
    second->MoveGlobalPosition({-15.0f, 50.0f, 0.0f});
    releasing.toRelease = wall;
    Run(1);
    ASSERT_EQ(releasing.records.size(), 2u);
    // Compares the address alone: the wall is gone by now and must not be dereferenced.
    EXPECT_EQ(releasing.records[0].a, wall);
    EXPECT_EQ(releasing.records[0].b, first);
    // Both touches belong to one step, so this report was already due when the first one released
    // the wall.
    EXPECT_EQ(releasing.records[1].a, nullptr);
    EXPECT_TRUE(releasing.records[1].deletedA);
    EXPECT_EQ(releasing.records[1].b, second);
    EXPECT_EQ(scene->GetActorCount(), 2u);
}

TEST_F(SceneTest, BodyFlagsTakeEffect)
{
    Actor* const floating = scene->CreateActor(DynamicBox({0.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}));
    floating->RaiseBodyFlag(BodyFlags::DisableGravity);
    Actor* const planar = scene->CreateActor(DynamicBox({100.0f, 0.0f, 0.0f}, {5.0f, 5.0f, 5.0f}));
    // The velocity below has equal parts in x and y; the frozen axis must swallow the y part and
    // leave x alone.
    planar->RaiseBodyFlag(BodyFlags::FrozenPosY | BodyFlags::DisableGravity);
    planar->SetLinearVelocity({10.0f, 10.0f, 0.0f});
    Run(50);
    EXPECT_NEAR(floating->GetGlobalPosition().z, 0.0f, 0.01f);
    EXPECT_NEAR(planar->GetGlobalPosition().y, 0.0f, 0.01f);
    // 50 steps at 10 units per second move the box by 10, so one step of Run lasts 0.02 s.
    EXPECT_NEAR(planar->GetGlobalPosition().x, 110.0f, 0.5f);

    floating->ClearBodyFlag(BodyFlags::DisableGravity);
    Run(10);
    EXPECT_LT(floating->GetGlobalPosition().z, -10.0f);

    // Kinematic actors ignore forces and velocities.
    floating->RaiseBodyFlag(BodyFlags::Kinematic);
    // The box has been falling, so its present place is the reference, and it must neither rise
    // from the push nor fall on.
    const Vec3 before = floating->GetGlobalPosition();
    floating->AddForce({0.0f, 0.0f, 1e6f}, ForceMode::Impulse);
    floating->SetLinearVelocity({0.0f, 0.0f, 100.0f});
    Run(5);
    EXPECT_NEAR(floating->GetGlobalPosition().z, before.z, 0.01f);
}

TEST_F(SceneTest, ForcesAndMassFollowTheirModes)
{
    ActorDesc desc = DynamicBox({0.0f, 0.0f, 0.0f}, {1.0f, 2.0f, 3.0f});
    // With gravity off, the velocity changes through the forces below and nothing else.
    desc.body.flags = BodyFlags::DisableGravity;
    desc.density = 0.5f;
    Actor* const box = scene->CreateActor(desc);
    // The sides are 2, 4 and 6, giving a volume of 48, and half of that is the mass.
    EXPECT_FLOAT_EQ(box->GetMass(), 24.0f);
    box->SetMass(48.0f);
    EXPECT_FLOAT_EQ(box->GetMass(), 48.0f);
    box->AddForce({96.0f, 0.0f, 0.0f}, ForceMode::Impulse);
    // An impulse acts at once, without a step: 96 / 48 = 2.
    EXPECT_NEAR(box->GetLinearVelocity().x, 2.0f, 1e-4f);
    box->AddForce({3.0f, 0.0f, 0.0f}, ForceMode::VelocityChange);
    // A velocity change ignores the mass, so 3 is added to the 2 as it stands.
    EXPECT_NEAR(box->GetLinearVelocity().x, 5.0f, 1e-4f);
    // 48 * 5 = 240.
    EXPECT_NEAR(box->GetLinearMomentum().x, 240.0f, 1e-2f);
    // A force acts for the whole step: 480 units for 0.1 s on 48 gives 1 more unit per second.
    box->AddForce({480.0f, 0.0f, 0.0f}, ForceMode::Force);
    scene->Simulate(0.1f);
    scene->FetchResults(true);
    EXPECT_NEAR(box->GetLinearVelocity().x, 6.0f, 1e-3f);
    // Computes the mass from the volume again: 48 at density 1 is 48, which happens to equal the
    // mass set by hand above.
    EXPECT_TRUE(box->UpdateMassFromShapes(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(box->GetMass(), 48.0f);
}

TEST_F(SceneTest, AFixedJointHoldsABodyAgainstGravity)
{
    Actor* const hanging = scene->CreateActor(DynamicBox({0.0f, 0.0f, 100.0f}, {5.0f, 5.0f, 5.0f}));
    Actor* const attached = scene->CreateActor(DynamicBox({20.0f, 0.0f, 100.0f}, {5.0f, 5.0f, 5.0f}));
    // A null actor stands for the fixed world, which is what holds the first box up.
    ASSERT_NE(scene->CreateFixedJoint(nullptr, hanging), nullptr);
    ASSERT_NE(scene->CreateFixedJoint(hanging, attached), nullptr);
    // Two nulls would join the world to itself, so no joint is made.
    EXPECT_EQ(scene->CreateFixedJoint(nullptr, nullptr), nullptr);
    Run(50);
    EXPECT_NEAR(hanging->GetGlobalPosition().z, 100.0f, 1.0f);
    // Hangs from the side of the first box and not from the world, hence the wider tolerance.
    EXPECT_NEAR(attached->GetGlobalPosition().z, 100.0f, 10.0f);
    // The released actor is part of both joints, so both must go with it; the box left over then
    // falls.
    scene->ReleaseActor(*hanging);
    EXPECT_EQ(scene->GetJointCount(), 0u);
    Run(10);
    EXPECT_LT(attached->GetGlobalPosition().z, 90.0f);
}

TEST_F(SceneTest, FixedTimingRunsWholeStepsOfTheAccumulatedTime)
{
    struct Case {
        float frame;
        std::uint32_t substeps;
    };
    // 0.02 s steps, at most 5: 0.25 holds 12 and runs 5, keeping the 0.01 left over, which the next 0.05
    // completes to 3; the 0.05 after runs 2 and keeps 0.01; 0.001 more runs none.
    const Case cases[] = {{0.25f, 5}, {0.05f, 3}, {0.05f, 2}, {0.001f, 0}, {0.01f, 1}};
    // The cases share one scene and depend on their order, since unused time is carried along. The
    // last one has 0.01 and 0.001 left over and adds 0.01, and 0.021 is enough for one step.
    SceneStats stats;
    for (const Case& c : cases) {
        scene->Simulate(c.frame);
        scene->FetchResults(true);
        scene->GetStats(stats);
        EXPECT_EQ(stats.lastSubstepCount, c.substeps) << c.frame;
    }
    Scene* const fine = sdk->CreateScene(SceneDesc{});
    fine->SetTiming(0.0025f, 1, TimeStepMethod::Fixed);
    fine->Simulate(0.001f);
    fine->FetchResults(true);
    fine->GetStats(stats);
    EXPECT_EQ(stats.lastSubstepCount, 0u);
    // 0.001 was too short for a step of 0.0025; with 0.002 more the total is 0.003, which holds
    // one.
    fine->Simulate(0.002f);
    fine->FetchResults(true);
    fine->GetStats(stats);
    EXPECT_EQ(stats.lastSubstepCount, 1u);
}

TEST_F(SceneTest, DescriptionsThatMakeNoActorAreRefusedWithAMessage)
{
    ActorDesc noShapes;
    ActorDesc dynamicPlane = GroundPlane();
    dynamicPlane.hasBody = true;
    dynamicPlane.density = 1.0f;
    ActorDesc massless = DynamicBox({}, {1.0f, 1.0f, 1.0f});
    massless.density = 0.0f;
    // Groups end at 31.
    ActorDesc badGroup = StaticBox({}, {1.0f, 1.0f, 1.0f}, 40);
    // Only the type is set, so the sphere keeps the default size of a new description, which must
    // not be accepted.
    ActorDesc badSphere;
    badSphere.shapes.push_back(ShapeDesc{});
    badSphere.shapes[0].type = ShapeType::Sphere;
    ActorDesc badMesh;
    badMesh.shapes.push_back(ShapeDesc{});
    badMesh.shapes[0].type = ShapeType::TriangleMesh;
    badMesh.shapes[0].points = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    // Three points have the indices 0 to 2, so 3 points past the end.
    badMesh.shapes[0].triangles = {0, 1, 3};
    for (const ActorDesc* desc : {&noShapes, &dynamicPlane, &massless, &badGroup, &badSphere, &badMesh}) {
        // Emptied each round, so the count below belongs to this description alone: one refusal,
        // one message.
        output.messages.clear();
        EXPECT_EQ(scene->CreateActor(*desc), nullptr);
        EXPECT_EQ(output.messages.size(), 1u);
    }
    EXPECT_EQ(scene->GetActorCount(), 0u);
}

TEST(PhysicsSdkTest, OnlyOneSdkAtATimeAndItsMemoryComesFromTheAllocator)
{
    // Counts calls in both directions, so that a balance after the release shows every block was
    // handed back.
    struct CountingAllocator : Allocator {
        void* Allocate(std::size_t size, std::size_t alignment) override
        {
            ++allocations;
            void* memory = nullptr;
            // posix_memalign takes no alignment below the size of a pointer, so smaller requests
            // are raised to it. A failure is turned into null.
            return posix_memalign(&memory, alignment < sizeof(void*) ? sizeof(void*) : alignment, size) == 0 ? memory
                                                                                                              : nullptr;
        }
        void Free(void* memory) override
        {
            ++frees;
            std::free(memory);
        }
        int allocations = 0;
        int frees = 0;
    } allocator;
    RecordingOutput output;
    PhysicsSdk* const sdk = PhysicsSdk::Create(&allocator, &output);
    ASSERT_NE(sdk, nullptr);
    // Refused while the first one lives; the message goes to the output passed with this call.
    EXPECT_EQ(PhysicsSdk::Create(nullptr, &output), nullptr);
    EXPECT_EQ(output.messages.size(), 1u);
    SceneDesc desc;
    Scene* const scene = sdk->CreateScene(desc);
    ASSERT_NE(scene, nullptr);
    scene->CreateActor(StaticBox({}, {1.0f, 1.0f, 1.0f}));
    Actor* const hanging = scene->CreateActor(DynamicBox({0.0f, 0.0f, 10.0f}, {1.0f, 1.0f, 1.0f}));
    // A joint and a simulated step are included so that the balance covers their memory as well.
    ASSERT_NE(scene->CreateFixedJoint(nullptr, hanging), nullptr);
    scene->Simulate(0.1f);
    scene->FetchResults(true);
    // Without this, an SDK that never used the allocator would pass the comparison below with 0
    // and 0.
    EXPECT_GT(allocator.allocations, 0);
    // The scene, its actors and the joint are still alive here; releasing the SDK has to free them
    // too.
    PhysicsSdk::Release(sdk);
    EXPECT_EQ(allocator.frees, allocator.allocations);
    // Once the first is released a new one can be made, and both arguments may be null.
    PhysicsSdk* const again = PhysicsSdk::Create(nullptr, nullptr);
    EXPECT_NE(again, nullptr);
    PhysicsSdk::Release(again);
}

} // namespace
} // namespace Kestrum::Physics::Test
