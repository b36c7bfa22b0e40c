#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/characters/CampfireGameComponent.h"
#include "game/player/CorvaneMovementComponent.h"
#include "tests/world/AnimationTestSupport.h"
#include "tests/world/PhysicsWorldTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/FlipbookComponent.h"
#include "world/components/ModelComponent.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXActorComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// Degrees in a radian: dividing by it turns degrees into radians, multiplying turns them back.
constexpr float CampfireTestDegrees = 57.29578f;

// A moment as its actors see it, placed on an object of its own: it records what it is told, and a release
// ends the actor's control and makes it forget the moment.
class RecordingCampfireHolder : public Component, public ICampfireActorHolder {
public:
    RecordingCampfireHolder() : Component(ComponentTypes::Event, String("Unknown RecordingCampfireHolder")) {}

    // Clearing the moment last is what makes a later release event from the same actor reach
    // nobody.
    void ReleaseActor(ICampfireActor& actor) override
    {
        released.push_back(&actor);
        actor.EndCampfireControl();
        actor.SetCampfireMoment(nullptr);
    }
    // An early leaver is also released, so it shows up in both lists.
    void OnActorLeftPrematurely(ICampfireActor& actor) override
    {
        leftEarly.push_back(&actor);
        ReleaseActor(actor);
    }
    // Only the address is noted; the actor is on its way out and is not called back.
    void OnActorDestroyed(ICampfireActor& actor) override { destroyed.push_back(&actor); }
    // The angle is in radians, and 0 while the holder is on no object.
    float GetRotationAngle() const override
    {
        return GetOwner() ? GetOwner()->GetRotation().GetRotationAngleZ() : 0.0f;
    }

    // The lists hold addresses to compare, not to follow, since an actor in them may already be
    // gone.
    std::vector<const ICampfireActor*> released;
    std::vector<const ICampfireActor*> leftEarly;
    std::vector<const ICampfireActor*> destroyed;
};

// A physics scene in which groups 11 and 5 do not collide, plain objects with campfire components and a
// moment's object turned by 30 degrees about the vertical axis.
class CampfireGameComponentTest : public PhysicsWorldFixture {
protected:
    void SetUp() override
    {
        // The pair is listed before the base set-up, so that it is there when the physics scene is
        // made.
        groupCollisions.PushBack({CampfireGameComponent::NotSolidGroup, CampfireGameComponent::SolidTestGroup, false});
        PhysicsWorldFixture::SetUp();
        // Made before any actor, so this object is the first in the list, while pop_back in the
        // tests removes the newest actor.
        Object& momentObject = MakeObject();
        momentObject.SetName(String("Scene.Moment"));
        momentObject.SetRotation(Quaternion::CreateFromRotationZ(30.0f / CampfireTestDegrees));
        holder = new RecordingCampfireHolder();
        momentObject.AddComponent(holder);
    }

    void TearDown() override
    {
        // The objects go while the physics scene that their bodies live in still exists.
        objects.clear();
        PhysicsWorldFixture::TearDown();
    }

    // A campfire component on a new object at position, with the world-geometry settings given.
    CampfireGameComponent& MakeActor(const Vector3D& position = Vector3D(), const std::string& settings = "")
    {
        Object& object = MakeObject();
        object.SetName(String("Scene.Door"));
        object.SetPosition(position);
        auto* const component = new CampfireGameComponent();
        object.SetGameComponent(component);
        IniFile data;
        // With no settings the text is a bare "[Door]" header, so the component still loads a
        // section, only one without keys.
        EXPECT_TRUE(data.ParseText(String(("[Door]\n" + settings).c_str()), String("Door"), false));
        if (const IniSection* const section = data.GetSection(String("Door")))
            component->LoadSettings(*section);
        return *component;
    }

    enum class Body { None, Dynamic, Kinematic, Static };

    // The box is centred on the object's present position, so the object must be placed before it
    // gets a body. Returns null for Body::None.
    PhysXActorComponent* GiveBody(Object& object, const Body body)
    {
        const Vector3D position = object.GetPosition();
        const Vector3D half(10.0f, 10.0f, 10.0f);
        PhysXActorComponent* actor = nullptr;
        if (body == Body::Dynamic || body == Body::Kinematic)
            actor = scene->CreateActor(Box(position, half));
        else if (body == Body::Static)
            actor = scene->AddActorComponent(StaticBox(position, half, object.GetHandle()));
        if (!actor)
            return nullptr;
        object.SetPhysXActorComponent(actor);
        // A kinematic body starts as a dynamic one and is switched only once the object has it.
        if (body == Body::Kinematic)
            actor->MakeKinematic();
        return actor;
    }

    Object& MomentObject() const { return *holder->GetOwner(); }

    // Owned by the moment's object; it dangles once that object is erased, so a test that does so
    // sets it to null.
    RecordingCampfireHolder* holder = nullptr;
};

// Whether control is accepted and whether the object arrives are separate answers: a static body
// accepts and stays, a dynamic one refuses and still gets a push.
TEST_F(CampfireGameComponentTest, MovementFollowsTheKindOfBody)
{
    struct Case {
        const char* what;
        Body body;
        bool accepts;
        bool reachesTarget;
    };
    const Case cases[] = {
        {"no physics actor: placed", Body::None, true, true},
        {"simulated dynamic body: refused, sent off at the target's distance per second", Body::Dynamic, false, false},
        {"kinematic body: moved there", Body::Kinematic, true, true},
        {"static body: accepted, not moved", Body::Static, true, false},
    };
    const Vector3D start(0.0f, 0.0f, 500.0f);
    const Vector3D target(120.0f, 0.0f, 500.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CampfireGameComponent& actor = MakeActor(start);
        Object& object = *actor.GetOwner();
        PhysXActorComponent* const body = GiveBody(object, c.body);
        ASSERT_EQ(body != nullptr, c.body != Body::None);
        EXPECT_EQ(actor.BeginMovementControl(), c.accepts);

        const float nan = std::numeric_limits<float>::quiet_NaN();
        // Sent before the real target, so that a NaN that got through would show as a changed
        // position.
        actor.SetCampfireTargetPosition(Vector3D(nan, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(object.GetPosition().x, 0.0f) << "a position that is not finite leaves it";

        actor.SetCampfireTargetPosition(target);
        if (c.body == Body::Dynamic) {
            // The offset from start to target becomes the velocity: 120 - 0 gives 120 units a
            // second along x, and equal heights give 0 along z.
            EXPECT_NEAR(body->GetLinearVelocity().x, 120.0f, 1e-3f);
            EXPECT_NEAR(body->GetLinearVelocity().z, 0.0f, 1e-3f);
        }
        Frame();
        // Checked after a single frame, in which the dynamic body covers only part of its 120
        // units.
        EXPECT_EQ(std::fabs(object.GetPosition().x - target.x) < 0.01f, c.reachesTarget) << object.GetPosition().x;
        if (c.body == Body::Static) {
            EXPECT_FLOAT_EQ(object.GetPosition().x, 0.0f);
        }
        // The getter reports where the object is, not the target last asked for, so it also holds
        // for the bodies that did not arrive.
        EXPECT_NEAR(actor.GetCampfireTargetPosition().x, object.GetPosition().x, 1e-3f);
        // Each case starts at the same spot, so the old body must be gone before the next one is
        // made there.
        objects.pop_back();
    }
}

// State 0 is the facing in degrees. Writing adds the moment's turn but reading does not take it
// off, so a value read back is not the value written.
TEST_F(CampfireGameComponentTest, FacingIsSetRelativeToTheMomentAndReadAbsolute)
{
    CampfireGameComponent& actor = MakeActor();
    actor.SetActorStateFloat(0, 90.0f);
    EXPECT_NEAR(actor.GetActorStateFloat(0), 90.0f, 1e-3f) << "no moment: absolute";

    actor.SetCampfireMoment(holder);
    ASSERT_EQ(actor.GetCampfireMoment(), holder);
    EXPECT_EQ(actor.GetCampfireMomentObject(), MomentObject().GetHandle());
    actor.SetActorStateFloat(0, 90.0f);
    // The moment is turned by 30 degrees, so writing 90 gives 30 + 90 = 120 on the object.
    EXPECT_NEAR(actor.GetOwner()->GetRotation().GetRotationAngleZ() * CampfireTestDegrees, 120.0f, 1e-3f);
    EXPECT_NEAR(actor.GetActorStateFloat(0), 120.0f, 1e-3f);
    actor.SetActorStateFloat(0, std::numeric_limits<float>::infinity());
    EXPECT_NEAR(actor.GetActorStateFloat(0), 120.0f, 1e-3f) << "not finite: unchanged";
    // A state number the component does not know reads as 0.
    EXPECT_EQ(actor.GetActorStateFloat(7), 0.0f);
}

// States 1 and 2 are the flipbook's pending start and end frame; without a flipbook a write is
// dropped and the read gives 0.
TEST_F(CampfireGameComponentTest, FlipbookFramesAreTruncated)
{
    CampfireGameComponent& actor = MakeActor();
    actor.SetActorStateFloat(1, 3.9f);
    EXPECT_EQ(actor.GetActorStateFloat(1), 0.0f) << "no flipbook";

    auto* const flipbook = new FlipbookComponent();
    actor.GetOwner()->AddComponent(flipbook);
    const struct {
        std::int32_t state;
        float value;
        // The fraction is cut, not rounded, so 7.99 gives 7, and a negative value such as -2.5
        // ends at frame 0 instead of wrapping round in the unsigned type.
        std::uint32_t frame;
    } cases[] = {{1, 3.9f, 3}, {2, 7.99f, 7}, {1, -2.5f, 0}, {2, 12.0f, 12}};
    for (const auto& c : cases) {
        actor.SetActorStateFloat(c.state, c.value);
        EXPECT_EQ(c.state == 1 ? flipbook->GetPendingStartFrame() : flipbook->GetPendingEndFrame(), c.frame)
            << c.state << " " << c.value;
        EXPECT_EQ(actor.GetActorStateFloat(c.state), static_cast<float>(c.frame));
    }
}

// State 0 is the model's visibility, 1 the body's collision, 2 both at once and 3 solidity.
TEST_F(CampfireGameComponentTest, VisibilityAndCollisionStates)
{
    CampfireGameComponent& bare = MakeActor();
    EXPECT_FALSE(bare.GetActorStateBool(0)) << "no model";
    EXPECT_FALSE(bare.GetActorStateBool(1)) << "no physics actor";
    // A missing part does not count against the combined state, so it is true here although states
    // 0 and 1 both read false.
    EXPECT_TRUE(bare.GetActorStateBool(2)) << "neither: visible and collidable";
    EXPECT_FALSE(bare.GetActorStateBool(3)) << "neither: not solid";

    CampfireGameComponent& actor = MakeActor(Vector3D(300.0f, 0.0f, 0.0f));
    Object& object = *actor.GetOwner();
    auto* const model = new ModelComponent(String("Body"));
    model->SetVisible(true);
    object.SetModelComponent(model);
    PhysXActorComponent* const body = GiveBody(object, Body::Static);
    ASSERT_NE(body, nullptr);
    EXPECT_TRUE(actor.GetActorStateBool(0));
    EXPECT_TRUE(actor.GetActorStateBool(1));
    EXPECT_TRUE(actor.GetActorStateBool(2));

    // Hiding touches the model alone: the body keeps colliding, yet the combined state turns false
    // because one of its halves is off.
    actor.SetActorStateBool(0, false);
    EXPECT_FALSE(model->IsVisible());
    EXPECT_TRUE(body->IsCollisionEnabled());
    EXPECT_FALSE(actor.GetActorStateBool(2));
    // Writing the combined state sets both halves, so it brings the model back here and the
    // collision back further down.
    actor.SetActorStateBool(2, true);
    EXPECT_TRUE(model->IsVisible());
    actor.SetActorStateBool(1, false);
    EXPECT_FALSE(body->IsCollisionEnabled());
    EXPECT_TRUE(model->IsVisible());
    EXPECT_FALSE(actor.GetActorStateBool(2));
    actor.SetActorStateBool(2, true);
    EXPECT_TRUE(body->IsCollisionEnabled());
    // An unknown state number changes nothing when written and reads as false.
    actor.SetActorStateBool(9, false);
    EXPECT_TRUE(model->IsVisible());
    EXPECT_FALSE(actor.GetActorStateBool(9));
}

// Becoming not solid moves the object to group 11; becoming solid again must restore the group its
// own settings chose, which is why three settings with different groups are tried.
TEST_F(CampfireGameComponentTest, SolidityTogglesGroupElevenAndBackToTheGeometryGroup)
{
    struct Case {
        const char* settings;
        std::uint16_t solidGroup;
    };
    const Case cases[] = {
        {"KillboxWall = true\n", 26},
        {"BlockBullets = true\n", 1},
        {"BlockBullets = false\n", 14},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings);
        CampfireGameComponent& actor = MakeActor(Vector3D(0.0f, 0.0f, 100.0f));
        Object& object = *actor.GetOwner();
        PhysXActorComponent* const body = GiveBody(object, Body::Kinematic);
        ASSERT_NE(body, nullptr);
        // The body and the movement component each have a collision group, and both have to follow
        // the switch.
        MovementComponent* const movement =
            CorvaneMovementComponent::Create(*scene, Vector3D(0.0f, 0.0f, 100.0f), Vector3D(10.0f, 10.0f, 10.0f));
        object.SetMovementComponent(movement);
        IniFile data;
        ASSERT_TRUE(data.ParseText(String((std::string("[Door]\n") + c.settings).c_str()), String("Door"), false));
        // MakeActor loaded an empty section before there was a body; loading again now puts the
        // new body into the group of this case.
        actor.LoadSettings(*data.GetSection(String("Door")));
        EXPECT_EQ(body->GetCollisionGroup(), c.solidGroup);

        actor.SetActorStateBool(3, false);
        EXPECT_EQ(body->GetCollisionGroup(), CampfireGameComponent::NotSolidGroup);
        EXPECT_EQ(movement->GetCollisionGroup(), CampfireGameComponent::NotSolidGroup);
        // Solidity is read from whether the object's group meets group 5, a pair the fixture has
        // switched off.
        EXPECT_FALSE(actor.GetActorStateBool(3)) << "group 11 does not meet group 5";

        actor.SetActorStateBool(3, true);
        EXPECT_EQ(body->GetCollisionGroup(), c.solidGroup);
        EXPECT_EQ(movement->GetCollisionGroup(), c.solidGroup);
        EXPECT_TRUE(actor.GetActorStateBool(3));
        objects.pop_back();
    }

    // Without a physics actor nothing changes; the movement component's group is the one read.
    CampfireGameComponent& mover = MakeActor();
    MovementComponent* const movement =
        CorvaneMovementComponent::Create(*scene, Vector3D(), Vector3D(10.0f, 10.0f, 10.0f));
    mover.GetOwner()->SetMovementComponent(movement);
    movement->SetCollisionGroup(CampfireGameComponent::NotSolidGroup);
    // Without a physics actor the write is dropped, even though the movement component has a group
    // that could change.
    mover.SetActorStateBool(3, true);
    EXPECT_EQ(movement->GetCollisionGroup(), CampfireGameComponent::NotSolidGroup);
    EXPECT_FALSE(mover.GetActorStateBool(3));
    // Set directly on the movement component: group 1 still meets group 5, so the object reads as
    // solid.
    movement->SetCollisionGroup(1);
    EXPECT_TRUE(mover.GetActorStateBool(3));
}

// Event 1 makes the actor ask its holder for release, and the holder then clears the actor's
// moment; other numbers leave the hold alone.
TEST_F(CampfireGameComponentTest, EventOneReleasesAndEventZeroDoesNothing)
{
    CampfireGameComponent& actor = MakeActor();
    actor.SetCampfireMoment(holder);
    actor.OnCampfireActorEvent(0);
    actor.OnCampfireActorEvent(5);
    EXPECT_TRUE(holder->released.empty());
    EXPECT_EQ(actor.GetCampfireMoment(), holder);
    actor.OnCampfireActorEvent(1);
    ASSERT_EQ(holder->released.size(), 1u);
    EXPECT_EQ(holder->released[0], &actor);
    EXPECT_EQ(actor.GetCampfireMoment(), nullptr);
    // The first release cleared the moment, so a second event has no holder to call and the count
    // stays at 1.
    actor.OnCampfireActorEvent(1);
    EXPECT_EQ(holder->released.size(), 1u) << "no moment holds it any more";
}

TEST_F(CampfireGameComponentTest, LeavingTellsTheHoldingMomentOnce)
{
    CampfireGameComponent& held = MakeActor();
    held.SetCampfireMoment(holder);
    // Taken while the actor is alive and as the interface type, which is what the holder records.
    const ICampfireActor* const heldActor = &held;
    // Shutdown already tells the holder, so the destructor run by the pop_back below must keep
    // quiet.
    held.GetOwner()->BeginShutdown();
    ASSERT_EQ(holder->destroyed.size(), 1u);
    EXPECT_EQ(holder->destroyed[0], heldActor);
    objects.pop_back();
    EXPECT_EQ(holder->destroyed.size(), 1u) << "the destructor does not tell it twice";

    // Destroyed without a shutdown first: the destructor tells it.
    MakeActor().SetCampfireMoment(holder);
    // No shutdown ran for this one, so the count going from 1 to 2 comes from the destructor
    // alone.
    objects.pop_back();
    EXPECT_EQ(holder->destroyed.size(), 2u);

    // A moment object that went away holds nothing.
    CampfireGameComponent& orphan = MakeActor();
    orphan.SetCampfireMoment(holder);
    const std::vector<const ICampfireActor*> before = holder->destroyed;
    // The first object is the moment's own, so this destroys the holder while the actor still has
    // it set.
    objects.erase(objects.begin());
    holder = nullptr;
    // The actor must notice that the moment is gone; a plain stored pointer would now point at
    // freed memory.
    EXPECT_EQ(orphan.GetCampfireMoment(), nullptr);
    orphan.OnCampfireActorEvent(1);
    orphan.SetActorStateFloat(0, 45.0f);
    // With the moment's 30 degrees gone, 45 stays 45 instead of becoming 75.
    EXPECT_NEAR(orphan.GetActorStateFloat(0), 45.0f, 1e-3f) << "no moment: no turn of its own";
}

// Calls on a component without an object must return defaults and not reach for an owner. Only
// movement control is refused, as there is nothing to move.
TEST_F(CampfireGameComponentTest, AnUnownedComponentAnswersEmpty)
{
    CampfireGameComponent component;
    EXPECT_FALSE(component.BeginMovementControl());
    EXPECT_TRUE(component.BeginCampfireControl());
    EXPECT_TRUE(component.BeginAnimationControl());
    EXPECT_EQ(component.GetObject(), nullptr);
    EXPECT_EQ(component.GetAnimationComponent(), nullptr);
    EXPECT_EQ(component.GetCampfireMoment(), nullptr);
    EXPECT_FLOAT_EQ(component.GetCampfireTargetPosition().x, 0.0f);
    component.SetCampfireTargetPosition(Vector3D(1.0f, 2.0f, 3.0f));
    component.SetActorStateBool(0, true);
    // False here, unlike for an object that merely lacks a model and a body, where the combined
    // state is true.
    EXPECT_FALSE(component.GetActorStateBool(2));
    EXPECT_EQ(component.GetActorStateFloat(0), 0.0f);
    component.DestroyCampfireActor();
    EXPECT_EQ(component.GetUpdatePriority(), Component::DefaultUpdatePriority);
}

// A character network whose idle walks the root ten units a second along x.
const char* const CampfireWalkerBundle = "kbundle 1\n"
                                         "asset 1 300\n"
                                         "bone Root -1 1 0 0 0 0 0 0\nbone Hips 0 1 0 0 0 0 0 1\n"
                                         "trajectory 0\n"
                                         "end\n"
                                         "asset 9 301\nfile 0 Idle\nend\n"
                                         "asset 0 302\n"
                                         "rig 300\nanimationset 0 0\n"
                                         "animation 10 Sm|Idle 0 loop\n"
                                         "statemachine 20 Sm 10\n"
                                         "root 20\n"
                                         "end\n";
// The root goes from x 0 to x 10 in one second, so a tick of 0.1 carries 1 unit of motion.
const char* const CampfireWalkerIdle = "nsa 1\nduration 1\ntrack Root\nkey 0 1 0 0 0 0 0 0\nkey 1 1 0 0 0 10 0 0\n";

// The object owns both components, and the raw pointers are only for reaching them. It is kept
// outside any scene, so a test ticks the components itself.
class CampfireRootMotionTest : public AnimationTest::AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("Walker.mor", CampfireWalkerBundle);
        Write("Idle.nsa", CampfireWalkerIdle);
        object = std::make_unique<Object>(true);
        actor = new CampfireGameComponent();
        object->SetGameComponent(actor);
        animation = new AnimationComponent();
        object->SetAnimationComponent(animation);
        object->SetRelevant(true);
    }
    void TearDown() override
    {
        // The object and its animation go before the base class takes down what the animation runs
        // on.
        object.reset();
        AnimationFixture::TearDown();
    }

    std::unique_ptr<Object> object;
    CampfireGameComponent* actor = nullptr;
    AnimationComponent* animation = nullptr;
};

// Offline the object is the authority: with root motion on it ticks after its animation and walks where the
// animation takes it, turned by its own rotation; with root motion off it stays.
TEST_F(CampfireRootMotionTest, TheAnimationsRootMotionMovesTheObjectAfterTheAnimation)
{
    ASSERT_TRUE(animation->SetNetwork(BundlePath("Walker"), true));
    EXPECT_EQ(actor->GetUpdatePriority(), Component::DefaultUpdatePriority);
    object->SetRotation(Quaternion::CreateFromRotationZ(1.5707964f));
    // Ticks by hand in the order the update priorities ask for: the animation produces the motion,
    // then the actor applies it.
    const auto frame = [this] {
        animation->Tick(0.1f);
        actor->Tick(0.1f);
    };
    frame();
    EXPECT_NEAR(object->GetPosition().y, 0.0f, 1e-4f) << "root motion off";

    animation->SetRootMotionEnabled(true);
    // The priority is one above the animation's, which puts the actor behind it; before root
    // motion was enabled it was the default.
    EXPECT_EQ(actor->GetUpdatePriority(), animation->GetUpdatePriority() + 1);
    frame(); // the first update after enabling carries no motion
    frame();
    // Measured only after the two warm-up frames, so that the frame without motion does not
    // shorten the distance.
    const Vector3D start = object->GetPosition();
    for (int step = 0; step < 3; ++step)
        frame();
    EXPECT_NEAR(object->GetPosition().x - start.x, 0.0f, 1e-3f);
    // Three ticks of 0.1 at 10 units a second make 3 units along the animation's x; the object's
    // quarter turn about z points that along world y and leaves x unchanged.
    EXPECT_NEAR(object->GetPosition().y - start.y, 3.0f, 1e-3f) << "three tenths of a second, turned a quarter";
}

} // namespace
} // namespace Kestrum::Test
