#include "core/math/Matrix4D.h"
#include "core/math/NurbsCurve.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/FxInstance.h"
#include "game/characters/ICampfireActor.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/campfire/CampfireMotionTracks.h"
#include "tests/fx/runtime/FxTestSupport.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "tests/world/AnimationTestSupport.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/AttachmentComponent.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A flag whose state machine "Flag" idles until the request "Raise" raises it.
const char* const MotionFlagBundle = "kbundle 1\n"
                                     "asset 1 400\n"
                                     "bone Root -1 1 0 0 0 0 0 0\nbone Cloth 0 1 0 0 0 0 0 1\n"
                                     "end\n"
                                     "asset 9 401\nfile 0 FlagIdle\nfile 1 FlagRaise\nend\n"
                                     "asset 0 402\n"
                                     "rig 400\nanimationset 0 0 1\n"
                                     "animation 10 Flag|Idle 0 loop\nanimation 11 Flag|Raised 1\n"
                                     "statemachine 20 Flag 10 11\n"
                                     "request 0 Raise\n"
                                     "transition Flag Flag|Idle Flag|Raised request Raise\n"
                                     "root 20\n"
                                     "end\n";
const char* const MotionFlagIdle = "nsa 1\nduration 1\ntrack Cloth\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 1\n";
const char* const MotionFlagRaise = "nsa 1\nduration 1\ntrack Cloth\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 3\n";

// The three track types with their properties as the effects tool writes them; effects of four seconds.
const char* const MotionBank = R"(
    bank CampfireMotion
    type MovementController {
        property "Name" String default ""
        property "Actor Slot" Integer default 0
        property "Mode" Integer default 0
        property "External Curve.Curve" String default ""
        property "Inline Curve.Position" FloatKeyFrame array 2 default [ linear { 0 0 1 0 } linear { 0 0 1 0 } linear { 0 0 1 0 } ]
        property "Time Scale" FloatKeyFrame default linear { 0 1 1 1 }
        property "External Curve.Use Constant Velocity" Integer default 1 }
    type AnimationController {
        property "Name" String default ""
        property "Actor Slot" Integer default 0
        property "Node" String default "Flag"
        property "State" String default ""
        property "Request" String default ""
        property "Root Motion" Integer default 0
        property "Move to Player Plane" Integer default 0
        property "Restart if same" Integer default 1 }
    type AttachActorToObject {
        property "Actor Slot" Integer default 0
        property "Target Object Type" Integer default 0
        property "Target Actor" Integer default 1
        property "Target Anchor" Integer default 0
        property "Attachment Name" String default "Seat"
        property "Break Attachment At Component End" Integer default 0 }
    fx DoubleSpeed id 1 duration 4 { component MovementController start 0 end 4 {
        override "Mode" 3
        override "Time Scale" linear { 0 2 1 2 } } }
    fx StandStill id 2 duration 4 { component MovementController start 0 end 4 {
        override "Mode" 3
        override "Time Scale" linear { 0 0 1 0 } } }
    fx RailByLength id 3 duration 4 { component MovementController start 0 end 4 {
        override "Mode" 2
        override "External Curve.Curve" "Rail" } }
    fx RailBySamples id 4 duration 4 { component MovementController start 0 end 4 {
        override "Mode" 2
        override "External Curve.Curve" "Rail"
        override "External Curve.Use Constant Velocity" 0 } }
    fx Hold id 5 duration 4 { component MovementController start 0 end 4 }
    fx Restate id 6 duration 4 { component AnimationController start 0 end 4 {
        override "State" "Flag|Idle"
        override "Request" "Raise"
        override "Restart if same" 0 } }
    fx RequestOnly id 7 duration 4 { component AnimationController start 0 end 4 {
        override "Request" "Raise" } }
    fx SetState id 8 duration 4 { component AnimationController start 0 end 4 {
        override "State" "Flag|Raised" } }
    fx Pull id 11 duration 4 { component AnimationController start 0 end 4 {
        override "State" "Flag|Raised"
        override "Root Motion" 1
        override "Move to Player Plane" 1 } }
    fx Seat id 9 duration 4 { component AttachActorToObject start 0 end 4 }
    fx SeatAndLeave id 10 duration 4 { component AttachActorToObject start 0 end 4 {
        override "Break Attachment At Component End" 1 } }
)";

// The one-element inline curve is its own type: "Inline Curve.Position" with a single curve.
const char* const InlineBank = R"(
    bank CampfireInline
    type MovementController {
        property "Actor Slot" Integer default 0
        property "Mode" Integer default 1
        property "Inline Curve.Position" FloatKeyFrame default linear { 0 0 1 10 } }
    fx AlongX id 20 duration 4 { component MovementController start 0 end 4 }
)";

// An actor on an object of the scene that records what the tracks ask of it.
class MotionActor : public ICampfireActor {
public:
    explicit MotionActor(Object& object) : m_object(object) {}

    bool BeginCampfireControl() override { return true; }
    void EndCampfireControl() override {}
    bool BeginMovementControl() override
    {
        ++movementBegun;
        return acceptsMovement;
    }
    Vector3D GetCampfireTargetPosition() const override { return targets.empty() ? Vector3D() : targets.back(); }
    void SetCampfireTargetPosition(const Vector3D& position) override { targets.push_back(position); }
    void EndMovementControl() override { ++movementEnded; }
    bool BeginAnimationControl() override
    {
        ++animationBegun;
        return true;
    }
    AnimationComponent* GetAnimationComponent() const override
    {
        return static_cast<AnimationComponent*>(m_object.GetAnimationComponent());
    }
    void EndAnimationControl() override { ++animationEnded; }
    void DestroyCampfireActor() override {}
    Object* GetObject() const override { return &m_object; }
    ICampfireActorHolder* GetCampfireMoment() const override { return nullptr; }
    void SetCampfireMoment(ICampfireActorHolder*) override {}
    bool GetActorStateBool(std::int32_t) const override { return false; }
    void SetActorStateBool(std::int32_t, bool) override {}
    float GetActorStateFloat(std::int32_t) const override { return 0.0f; }
    void SetActorStateFloat(std::int32_t, float) override {}
    void OnCampfireActorEvent(std::int32_t) override {}

    bool acceptsMovement = true;
    int movementBegun = 0;
    int movementEnded = 0;
    int animationBegun = 0;
    int animationEnded = 0;
    std::vector<Vector3D> targets;

private:
    Object& m_object;
};

// A moment on the object "Root" of a scene of its own, with actors in slots 0 and 1, and the effects manager with
// the three track factories.
class CampfireMotionTrackTest : public AnimationTest::AnimationFixture, protected ScenePlayers {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("Flag.mor", MotionFlagBundle);
        Write("FlagIdle.nsa", MotionFlagIdle);
        Write("FlagRaise.nsa", MotionFlagRaise);
        ASSERT_TRUE(OpenScene());
        m_motionImage = FxTest::BuildImage(MotionBank);
        m_inlineImage = FxTest::BuildImage(InlineBank);
        m_manager = Lumora::CreateManager();
        ASSERT_TRUE(m_manager->LoadBank(m_motionImage.data(), m_motionImage.size()));
        root = scene.CreateObject(String("Root"));
        root->SetPosition(Vector3D(100.0f, 20.0f, 5.0f));
        moment = new CampfireMoment();
        root->AddComponent(moment);
        for (int slot = 0; slot < 2; ++slot) {
            Object* const object = scene.CreateObject(String(("Actor" + std::to_string(slot)).c_str()));
            object->SetPosition(Vector3D(10.0f * static_cast<float>(slot + 1), 40.0f, 0.0f));
            actors.push_back(std::make_unique<MotionActor>(*object));
            moment->SetActor(slot, actors.back().get());
        }
    }
    void TearDown() override
    {
        Lumora::DestroyManager(m_manager);
        for (int slot = 0; slot < 2; ++slot)
            moment->SetActor(slot, nullptr);
        CloseScene();
        AnimationFixture::TearDown();
    }

    Lumora::FxInstance Play(const char* name) { return m_manager->CreateFx(name, ToFxUserData(moment)); }
    template <class Track>
    static Track* TrackOf(const Lumora::FxInstance& fx)
    {
        return fx.GetComponentCount() ? dynamic_cast<Track*>(fx.GetComponentsBegin()->component) : nullptr;
    }
    AnimationComponent& GiveFlag(MotionActor& actor)
    {
        auto* const animation = new AnimationComponent();
        actor.GetObject()->SetRelevant(true);
        actor.GetObject()->SetAnimationComponent(animation);
        EXPECT_TRUE(animation->SetNetwork(BundlePath("Flag"), true));
        animation->Tick(0.02f);
        return *animation;
    }
    void Settle(AnimationComponent& animation)
    {
        for (int frame = 0; frame < 6; ++frame)
            animation.Tick(0.1f);
    }

    FxFactory<Campfire_FxMovementController> m_movementFactory;
    FxFactory<Campfire_FxAnimationController> m_animationFactory;
    FxFactory<Campfire_FxAttachActorToObject> m_attachFactory;
    std::vector<std::uint8_t> m_motionImage;
    std::vector<std::uint8_t> m_inlineImage;
    Lumora::Manager* m_manager = nullptr;
    Object* root = nullptr;
    CampfireMoment* moment = nullptr;
    std::vector<std::unique_ptr<MotionActor>> actors;
};

// "Time Scale" drives the progress: 2 throughout on a four-second window reaches the end after two seconds and then
// stands; 0 stands still from the start. Mode 3 without a level keeps the actor's depth.
TEST_F(CampfireMotionTrackTest, TimeScaleDrivesTheProgress)
{
    const struct {
        const char* fx;
        float afterOneSecond;
        float afterTwoSeconds;
    } cases[] = {{"DoubleSpeed", 0.5f, 1.0f}, {"StandStill", 0.0f, 0.0f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        actors[0]->targets.clear();
        Lumora::FxInstance fx = Play(row.fx);
        auto* const track = TrackOf<Campfire_FxMovementController>(fx);
        ASSERT_NE(track, nullptr);
        m_manager->Update(1.0f);
        EXPECT_NEAR(track->GetProgress(), row.afterOneSecond, 1e-5f);
        m_manager->Update(1.0f);
        EXPECT_NEAR(track->GetProgress(), row.afterTwoSeconds, 1e-5f);
        const std::size_t moves = actors[0]->targets.size();
        m_manager->Update(1.0f);
        EXPECT_NEAR(track->GetProgress(), row.afterTwoSeconds, 1e-5f);
        if (row.afterTwoSeconds >= 1.0f) {
            EXPECT_EQ(actors[0]->targets.size(), moves) << "the actor stands once the progress is full";
        }
        for (const Vector3D& target : actors[0]->targets) {
            EXPECT_EQ(target.x, 10.0f);
            EXPECT_EQ(target.y, 40.0f);
            EXPECT_EQ(target.z, 0.0f);
        }
        fx.Stop(true);
    }
}

// A preview edit of "Time Scale" at half the window with a constant scale of 1 sums fifty steps of 0.01.
TEST_F(CampfireMotionTrackTest, EditingTimeScaleInPreviewRecomputesTheProgress)
{
    Lumora::FxInstance fx = Play("Hold");
    auto* const track = TrackOf<Campfire_FxMovementController>(fx);
    ASSERT_NE(track, nullptr);
    m_manager->Update(2.0f);
    const std::size_t moves = actors[0]->targets.size();
    EXPECT_TRUE(track->OnPropertyChanged("Time Scale"));
    EXPECT_NEAR(track->GetProgress(), 0.5f, 1e-5f);
    EXPECT_EQ(actors[0]->targets.size(), moves + 1) << "the edit applies the mode's step";
    EXPECT_FALSE(track->OnPropertyChanged("Name"));
}

// A one-element inline curve moves the actor only along the moment root's x axis, turned with the root.
TEST_F(CampfireMotionTrackTest, AOneElementInlineCurveMovesAlongTheRootsX)
{
    ASSERT_TRUE(m_manager->LoadBank(m_inlineImage.data(), m_inlineImage.size()));
    root->SetRotation(Quaternion::CreateFromRotationZ(1.5707964f));
    Lumora::FxInstance fx = Play("AlongX");
    ASSERT_NE(TrackOf<Campfire_FxMovementController>(fx), nullptr);
    m_manager->Update(2.0f);
    ASSERT_FALSE(actors[0]->targets.empty());
    const Vector3D target = actors[0]->targets.back();
    // Half way along x = 0..10, turned a quarter about the vertical axis: the move is along the world's y.
    EXPECT_NEAR(target.x, 100.0f, 1e-3f);
    EXPECT_NEAR(target.y, 25.0f, 1e-3f);
    EXPECT_NEAR(target.z, 5.0f, 1e-3f);
}

// A curve of the level named by "External Curve.Curve": by arc length the actor moves evenly; by the curve's samples
// it follows their spacing. The rail's first half of its parameter covers 1 unit, the second 9.
TEST_F(CampfireMotionTrackTest, ExternalCurveByLengthOrBySamples)
{
    auto* const rail = new NurbsCurve();
    rail->SetName(String("Rail"));
    rail->SetOrder(2);
    const float points[] = {0, 0, 0, 1, 1, 0, 0, 1, 10, 0, 0, 1};
    rail->SetControlPoints(points, 3);
    const float knots[] = {0.0f, 0.0f, 0.5f, 1.0f, 1.0f};
    for (int k = 0; k < 5; ++k)
        rail->SetKnot(k, knots[k]);
    ASSERT_TRUE(rail->Build(Matrix4D::Identity, false));
    scene.AddCurve(rail);

    const struct {
        const char* fx;
        float x;
    } cases[] = {{"RailByLength", 2.5f}, {"RailBySamples", 0.5f}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        actors[0]->targets.clear();
        Lumora::FxInstance fx = Play(row.fx);
        auto* const track = TrackOf<Campfire_FxMovementController>(fx);
        ASSERT_NE(track, nullptr);
        EXPECT_EQ(track->GetCurve(), rail);
        m_manager->Update(1.0f);
        ASSERT_FALSE(actors[0]->targets.empty());
        EXPECT_NEAR(actors[0]->targets.back().x, row.x, 0.05f);
        fx.Stop(true);
    }
}

// An actor that refuses movement control is never moved; the progress still counts and its control is handed back.
TEST_F(CampfireMotionTrackTest, ARefusedMovementControlKeepsTheActorStill)
{
    actors[0]->acceptsMovement = false;
    Lumora::FxInstance fx = Play("DoubleSpeed");
    auto* const track = TrackOf<Campfire_FxMovementController>(fx);
    ASSERT_NE(track, nullptr);
    m_manager->Update(1.0f);
    EXPECT_EQ(actors[0]->movementBegun, 1);
    EXPECT_FALSE(track->IsMovementActive());
    EXPECT_NEAR(track->GetProgress(), 0.5f, 1e-5f);
    m_manager->Update(4.0f);
    EXPECT_TRUE(actors[0]->targets.empty());
    EXPECT_EQ(actors[0]->movementEnded, 1);
}

// Animation: with "Restart if same" off the state already active stays and the request still goes out; a track with
// only a node and a request leaves animation control on at its end; a state-only track sets the state and hands the
// control back.
TEST_F(CampfireMotionTrackTest, AnimationStateAndRequest)
{
    AnimationComponent& animation = GiveFlag(*actors[0]);
    const std::uint16_t machine = animation.GetNodeIDByName("Flag");
    const std::uint16_t idle = animation.GetNodeIDByName("Flag|Idle");
    const std::uint16_t raised = animation.GetNodeIDByName("Flag|Raised");
    ASSERT_NE(machine, AnimationComponent::InvalidId);
    ASSERT_EQ(animation.GetActiveState(machine), idle);

    Lumora::FxInstance restate = Play("Restate");
    m_manager->Update(0.5f);
    auto* const track = TrackOf<Campfire_FxAnimationController>(restate);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->GetStateId(), idle);
    EXPECT_EQ(actors[0]->animationBegun, 1);
    Settle(animation);
    EXPECT_EQ(animation.GetActiveState(machine), raised) << "the request was sent";
    m_manager->Update(4.0f);
    EXPECT_EQ(actors[0]->animationEnded, 1);

    Lumora::FxInstance requestOnly = Play("RequestOnly");
    m_manager->Update(0.5f);
    EXPECT_EQ(actors[0]->animationBegun, 2);
    m_manager->Update(4.0f);
    EXPECT_EQ(actors[0]->animationEnded, 1) << "a request alone leaves the control on";

    animation.SetActiveState(machine, idle);
    Settle(animation);
    Lumora::FxInstance setState = Play("SetState");
    m_manager->Update(0.5f);
    Settle(animation);
    EXPECT_EQ(animation.GetActiveState(machine), raised);
    m_manager->Update(4.0f);
    EXPECT_EQ(actors[0]->animationEnded, 2);
}

// Attachment at the actor's point "Seat" to the actor of slot 1: kept after the window unless the track breaks it.
TEST_F(CampfireMotionTrackTest, AttachmentKeptUnlessBrokenAtTheEnd)
{
    Object& rider = *actors[0]->GetObject();
    auto* const attachment = new AttachmentComponent();
    rider.SetAttachmentComponent(attachment);
    attachment->AddPoint(Vector3D(0.0f, 0.0f, 2.0f), Quaternion::Identity, String(), String("Seat"), false);
    const ObjectHandle mount = actors[1]->GetObject()->GetHandle();

    const struct {
        const char* fx;
        bool attachedAfter;
    } cases[] = {{"Seat", true}, {"SeatAndLeave", false}};
    for (const auto& row : cases) {
        SCOPED_TRACE(row.fx);
        Lumora::FxInstance fx = Play(row.fx);
        m_manager->Update(1.0f);
        EXPECT_EQ(attachment->GetParentHandle(), mount);
        m_manager->Update(4.0f);
        EXPECT_EQ(attachment->GetParentHandle() == mount, row.attachedAfter);
        attachment->Detach();
    }
}

// With a level, mode 3 and the animation's root motion draw the actor's depth to the player plane (y 0) over the
// window, from y 40; the root motion is switched off and the movement control handed back at the end.
TEST_F(CampfireMotionTrackTest, ThePlayerPlanePull)
{
    QuietLevel level(0.0f);
    GameServices services;
    services.level = &level;
    GameServices::Set(&services);

    Lumora::FxInstance move = Play("DoubleSpeed");
    m_manager->Update(1.0f);
    ASSERT_FALSE(actors[0]->targets.empty());
    EXPECT_NEAR(actors[0]->targets.back().y, 20.0f, 1e-3f);
    EXPECT_NEAR(actors[0]->targets.back().x, 10.0f, 1e-3f);
    m_manager->Update(4.0f);

    AnimationComponent& animation = GiveFlag(*actors[1]);
    Object& puller = *actors[1]->GetObject();
    auto* const pullActor = actors[1].get();
    moment->SetActor(0, pullActor);
    Lumora::FxInstance pull = Play("Pull");
    m_manager->Update(0.5f);
    EXPECT_TRUE(animation.IsRootMotionEnabled());
    m_manager->Update(1.5f);
    EXPECT_NEAR(puller.GetPosition().y, 20.0f, 1e-3f);
    m_manager->Update(4.0f);
    EXPECT_FALSE(animation.IsRootMotionEnabled());
    EXPECT_EQ(pullActor->movementBegun, 1);
    EXPECT_EQ(pullActor->movementEnded, 1);
    moment->SetActor(0, actors[0].get());
    GameServices::Set(nullptr);
}

// Outside a moment (no user data) the tracks touch no actor.
TEST_F(CampfireMotionTrackTest, WithoutAMomentNothingMoves)
{
    for (const char* name : {"DoubleSpeed", "Restate", "Seat"}) {
        Lumora::FxInstance fx = m_manager->CreateFx(name, nullptr);
        m_manager->Update(1.0f);
        m_manager->Update(4.0f);
    }
    EXPECT_TRUE(actors[0]->targets.empty());
    EXPECT_EQ(actors[0]->movementBegun, 0);
    EXPECT_EQ(actors[0]->animationBegun, 0);
}

} // namespace
} // namespace Kestrum::Test
