/*
 * Checks how an animation component plays a bundle on its owner: binding, requests, events, bones,
 * root motion, skinning and settings. A Tick publishes the pose of the update started before it
 * and, if the owner is relevant, starts the next one, so results are usually read one Tick late
 * and several tests tick twice before looking. Ids are looked up by name on the bound network and
 * then passed to the other calls. The fixture provides an owner with the component under test and
 * a recorder for the events it receives.
 */
#include "world/animation/AnimationComponent.h"

#include "world/components/AttachmentComponent.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "tests/world/AnimationTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace Kestrum::AnimationTest {
namespace {

// Three bones on the trajectory root; a state machine idling (the root walks ten units a second along
// x) that switches to a wave on the request "Wave". The wave samples "WaveHand" (value 3) and an event
// named "Unknown" early on.
const char* const CharacterBundle = "kbundle 1\n"
                                    "asset 1 300\n"
                                    "bone Root -1 1 0 0 0 0 0 0\nbone Hips 0 1 0 0 0 0 0 1\n"
                                    "bone Head 1 1 0 0 0 0 0 1\ntrajectory 0\n"
                                    "end\n"
                                    "asset 9 301\nfile 0 Idle\nfile 1 Wave\nend\n"
                                    "asset 0 302\n"
                                    "rig 300\nanimationset 0 0 1\n"
                                    "controlparameter 1 ControlParameters|StaticRandom 0\n"
                                    "controlparameter 2 ControlParameters|DynamicRandom 0\n"
                                    "controlparameter 3 ControlParameters|PlaySpeed 1\n"
                                    "animation 10 Sm|Idle 0 loop\nanimation 11 Sm|Wave 1\n"
                                    "statemachine 20 Sm 10 11\n"
                                    "request 0 Wave\nevent 7 WaveHand\nevent 8 Unknown\n"
                                    "transition Sm Sm|Idle Sm|Wave request Wave\n"
                                    "root 20\n"
                                    "end\n";
// After its time, a key holds a rotation, w first, and then a position. Root goes from x = 0 to x
// = 10 in one second, which is the ten units a second that the root motion and backlog tests count
// on.
const char* const IdleText = "nsa 1\nduration 1\ntrack Root\nkey 0 1 0 0 0 0 0 0\nkey 1 1 0 0 0 10 0 0\n";
// Head rises from z = 1 to z = 2 relative to its parent. The event lines give time, id and value,
// and the id matches an event line in the bundle: 7 is WaveHand.
const char* const WaveText = "nsa 1\nduration 1\ntrack Head\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 2\n"
                             "event 0.05 7 3\nevent 0.06 8 1\n";

// Plays the part of another component on the owner that wants animation events, keeping them in
// order of arrival so that a test can see repeats as well as content.
class EventRecorder : public Component {
public:
    EventRecorder() : Component(ComponentTypes::Unknown, String("EventRecorder")) {}
    void OnAnimationEvent(AnimationEvent event) override { events.push_back(event); }
    std::vector<AnimationEvent> events;
};

class AnimationComponentTest : public AnimationFixture {
protected:
    void SetUp() override
    {
        AnimationFixture::SetUp();
        Write("Character.mor", CharacterBundle);
        Write("Idle.nsa", IdleText);
        Write("Wave.nsa", WaveText);
        m_component = new AnimationComponent();
        m_object.SetAnimationComponent(m_component);
        m_object.AddComponent(m_recorder);
        // An irrelevant owner would stop its animation after the first update, so the tests need
        // this to see time pass.
        m_object.SetRelevant(true);
    }

    void TearDown() override
    {
        delete m_owner;
        AnimationFixture::TearDown();
    }

    // Must stay above m_object, since members are initialised in order of declaration and the
    // reference binds to *m_owner.
    Object* m_owner = new Object();
    Object& m_object = *m_owner;
    AnimationComponent* m_component = nullptr;
    EventRecorder* m_recorder = new EventRecorder();
};

TEST_F(AnimationComponentTest, RequestSwitchesStateAndItsEventReachesTheOwnerOnce)
{
    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    const std::uint16_t machine = m_component->GetNodeIDByName("Sm");
    const std::uint16_t idle = m_component->GetNodeIDByName("Sm|Idle");
    const std::uint16_t wave = m_component->GetNodeIDByName("Sm|Wave");
    const std::uint16_t request = m_component->GetMessageIDByName("Wave");
    ASSERT_NE(machine, AnimationComponent::InvalidId);
    ASSERT_NE(request, AnimationComponent::InvalidId);

    m_component->Tick(0.02f);
    EXPECT_EQ(m_component->GetActiveState(machine), idle);
    EXPECT_TRUE(m_component->SendRequest(machine, request));
    for (int frame = 0; frame < 6; ++frame)
        m_component->Tick(0.1f);
    EXPECT_EQ(m_component->GetActiveState(machine), wave);

    // The wave clip holds two events, but the one named Unknown does not reach the owner. A size
    // of one also rules out WaveHand arriving twice.
    ASSERT_EQ(m_recorder->events.size(), 1u);
    EXPECT_EQ(m_recorder->events[0].name, HString("WaveHand"));
    EXPECT_EQ(m_recorder->events[0].value, 3);
    // The wave has moved the head up from its bind height.
    EXPECT_GT(m_component->GetBoneTransform(2, true).m[11], 2.0f);
}

TEST_F(AnimationComponentTest, AnAttachmentOnABoneRidesWithTheAnimatedBone)
{
    // Objects made after core start-up have handles to attach to.
    Object parent;
    auto* const animation = new AnimationComponent();
    parent.SetAnimationComponent(animation);
    parent.SetRelevant(true);
    ASSERT_TRUE(animation->SetNetwork(BundlePath("Character"), true));
    EXPECT_EQ(animation->GetBoneIndex(String("Head")), 2);
    EXPECT_EQ(animation->GetBoneIndex(String("Tail")), -1);

    Object rider;
    auto* const attachment = new AttachmentComponent();
    // The point is added to the rider but names a bone of the object it will be attached to. Its
    // identity offset means that the rider must land exactly on the bone.
    attachment->AddPoint(Matrix4D::Identity, String("Head"), String("OnHead"), false);
    rider.SetAttachmentComponent(attachment);
    animation->Tick(0.02f);
    ASSERT_TRUE(attachment->AttachTo(parent.GetHandle(), String("OnHead")));

    animation->SendRequest(animation->GetNodeIDByName("Sm"), animation->GetMessageIDByName("Wave"));
    for (int frame = 0; frame < 6; ++frame)
        animation->Tick(0.1f);
    attachment->Tick(0.0f);
    const Vector3D head = animation->GetBoneWorldPosition(2);
    // At rest Head stands 2 above Root: Hips adds 1 and Head another 1. The wave raises Head's own
    // share from 1 towards 2, so anything above 2 shows that the animated bone was read.
    EXPECT_GT(head.z, 2.0f);
    EXPECT_NEAR(rider.GetPosition().x, head.x, 1e-4f);
    EXPECT_NEAR(rider.GetPosition().y, head.y, 1e-4f);
    EXPECT_NEAR(rider.GetPosition().z, head.z, 1e-4f);
    attachment->ClearAttached();
}

TEST_F(AnimationComponentTest, InvalidIdsAndUnboundComponentsDoNothing)
{
    AnimationComponent unbound;
    EXPECT_EQ(unbound.GetNodeIDByName("Sm"), AnimationComponent::InvalidId);
    EXPECT_FALSE(unbound.SetNetwork(BundlePath("Missing"), true));
    unbound.Tick(0.1f);

    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    EXPECT_EQ(m_component->GetNodeIDByName("Nothing"), AnimationComponent::InvalidId);
    EXPECT_EQ(m_component->GetControlParameterFloat(AnimationComponent::InvalidId), FLT_MAX);
    EXPECT_FALSE(m_component->SendRequest(AnimationComponent::InvalidId, 0));
    EXPECT_EQ(m_component->SetActiveState(AnimationComponent::InvalidId, 10), 0);
    EXPECT_EQ(m_component->GetActiveState(AnimationComponent::InvalidId), AnimationComponent::InvalidId);
    // Out-of-range bones read as identity rather than past the pose.
    EXPECT_EQ(m_component->GetBoneTransform(99, true).m[3], 0.0f);

    const std::uint16_t speed = m_component->GetNodeIDByName("ControlParameters|PlaySpeed");
    m_component->SetControlParameter(speed, 0.5f);
    // Being nonzero is not enough for a float to count as true: 0.5 reads as false. In the other
    // direction, true is stored as 1.0.
    EXPECT_FALSE(m_component->GetControlParameterBool(speed));
    m_component->SetControlParameter(speed, true);
    EXPECT_EQ(m_component->GetControlParameterFloat(speed), 1.0f);
    // The random parameters were drawn in [0, 1).
    const float staticRandom =
        m_component->GetControlParameterFloat(m_component->GetNodeIDByName("ControlParameters|StaticRandom"));
    EXPECT_GE(staticRandom, 0.0f);
    EXPECT_LT(staticRandom, 1.0f);
}

TEST_F(AnimationComponentTest, RootMotionMovesTheOwnerAlongItsFacing)
{
    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    m_component->SetRootMotionEnabled(true);
    // A quarter turn about z maps the clip's x onto world y, so motion applied without the owner's
    // rotation would show up in x.
    m_object.SetRotation(Quaternion::CreateFromRotationZ(1.5707964f));

    // What the character's movement does with the motion each frame: turn it into world space.
    const auto moveOwner = [this] {
        Vector3D delta;
        Quaternion turn;
        m_component->GetRootMotionDelta(delta, turn);
        m_object.SetPosition(m_object.GetPosition() + m_object.GetRotation().Rotate(delta));
    };
    m_component->Tick(0.1f); // first update after enabling: no motion yet
    m_component->Tick(0.1f);
    moveOwner();
    EXPECT_NEAR(m_object.GetPosition().x, 0.0f, 1e-4f);
    EXPECT_NEAR(m_object.GetPosition().y, 0.0f, 1e-4f);
    // Each tick publishes one update of 0.1 s, which is 1 unit. The move has to follow each tick,
    // since the delta describes only the pose just published.
    for (int frame = 0; frame < 3; ++frame) {
        m_component->Tick(0.1f);
        moveOwner();
    }
    // Three updates of 0.1 s at ten units a second, turned a quarter about z.
    EXPECT_NEAR(m_object.GetPosition().x, 0.0f, 1e-3f);
    EXPECT_NEAR(m_object.GetPosition().y, 3.0f, 1e-3f);
    // The root itself stays where the character stands.
    const Matrix3x4& root = m_component->GetBoneTransform(0, true);
    // The walk has been taken out of the pose. If the bones kept it too, the character would
    // appear twice as far along as its owner moved.
    EXPECT_EQ(root.m[3], 0.0f);
    EXPECT_EQ(root.m[7], 0.0f);
}

// The flags a walking character's movement step asks: whether the animation drives the root at all, and whether
// this frame's published pose carries root motion (none before the first update after enabling, none once off).
TEST_F(AnimationComponentTest, RootMotionFlagsFollowTheEnablingAndThePublishedUpdates)
{
    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    m_component->Tick(0.1f);
    m_component->Tick(0.1f);
    EXPECT_FALSE(m_component->DrivesRoot());
    EXPECT_FALSE(m_component->HasRootMotionThisFrame());

    m_component->SetRootMotionEnabled(true);
    // DrivesRoot reflects the switch at once, whereas HasRootMotionThisFrame depends on the
    // published pose and so lags behind when turning on.
    EXPECT_TRUE(m_component->DrivesRoot());
    EXPECT_FALSE(m_component->HasRootMotionThisFrame()) << "nothing published since enabling";
    m_component->Tick(0.1f);
    EXPECT_FALSE(m_component->HasRootMotionThisFrame()) << "the first update is still running";
    for (int frame = 0; frame < 3; ++frame) {
        m_component->Tick(0.1f);
        EXPECT_TRUE(m_component->HasRootMotionThisFrame()) << frame;
    }

    m_component->SetRootMotionEnabled(false);
    EXPECT_FALSE(m_component->DrivesRoot());
    EXPECT_FALSE(m_component->HasRootMotionThisFrame());
    m_component->Tick(0.1f);
    m_component->Tick(0.1f);
    EXPECT_FALSE(m_component->HasRootMotionThisFrame());
}

class RecordingSkin : public ISkinningTarget {
public:
    void SetSkinningMatrices(const Matrix3x4* const matrices, const std::uint32_t count) override
    {
        skinning.assign(matrices, matrices + count);
    }
    std::vector<Matrix3x4> skinning;
};

// Expands the 3x3 rotation part along its first row, leaving out elements 3, 7 and 11, which hold
// the translation. A pure rotation gives 1, and one with a single mirrored axis gives -1.
float Determinant(const Matrix3x4& m)
{
    return m.m[0] * (m.m[5] * m.m[10] - m.m[6] * m.m[9]) - m.m[1] * (m.m[4] * m.m[10] - m.m[6] * m.m[8]) +
           m.m[2] * (m.m[4] * m.m[9] - m.m[5] * m.m[8]);
}

TEST_F(AnimationComponentTest, SkinningFollowsTheModelsBonesAndKeepsTheMirrorWhileBonesStayProper)
{
    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    // The rig's order is Root, Hips, Head, and it has no Tail. Skinning matrices follow the
    // model's order, so Root is at index 2 there, whereas GetBoneTransform counts in the rig's
    // order, where Root is 0.
    const char* const modelBones[] = {"Head", "Tail", "Root"};
    m_component->SetModelSkeleton(modelBones, 3);
    EXPECT_EQ(m_component->GetModelBoneCount(), 3u);
    m_component->Tick(0.1f);
    m_component->SetMirrorMode(AnimationPose::MirrorX);
    m_component->Tick(0.1f);

    // The change of mirror makes the next skinning wait for the update that applies it.
    RecordingSkin skin;
    m_component->ApplySkinning(skin);
    ASSERT_EQ(skin.skinning.size(), 3u);
    for (const Matrix3x4& matrix : skin.skinning)
        EXPECT_NEAR(Determinant(matrix), -1.0f, 1e-4f);
    // A model bone the rig lacks moves with the root.
    for (int element = 0; element < 12; ++element)
        EXPECT_EQ(skin.skinning[1].m[element], skin.skinning[2].m[element]);
    // The mirror shows in the skinning matrices alone. Bone transforms must stay proper rotations,
    // so code that reads a bone's orientation does not get a reflection.
    for (std::int32_t bone = 0; bone < 3; ++bone)
        EXPECT_NEAR(Determinant(m_component->GetBoneTransform(bone, false)), 1.0f, 1e-4f);
    // The root walked 2 units along x in two updates: mirroring keeps the translation.
    EXPECT_NEAR(m_component->GetBoneTransform(0, false).m[3], 2.0f, 1e-4f);
}

TEST_F(AnimationComponentTest, SettingsChooseThePlaySpeedAndBindTheNetworkOnce)
{
    {
        IniSection section(String("Fixed"));
        section.SetValue(String("PlaySpeed"), String("2"));
        section.SetValue(String("AnimationNetwork"), String("Animation\\Character.mor"));
        m_component->LoadSettings(section);
        EXPECT_EQ(m_component->GetPlaySpeed(), 2.0f);
        ASSERT_TRUE(m_component->HasNetwork());
        EXPECT_EQ(m_component->GetControlParameterFloat(m_component->GetNodeIDByName("ControlParameters|PlaySpeed")),
                  2.0f);
        // A bound component keeps its network.
        section.SetValue(String("AnimationNetwork"), String("Animation\\Missing.mor"));
        m_component->LoadSettings(section);
        EXPECT_TRUE(m_component->HasNetwork());
        EXPECT_EQ(m_component->GetNetworkFilePath(), BundlePath("Character"));
    }
    for (int draw = 0; draw < 20; ++draw) {
        AnimationComponent component;
        IniSection section(String("Ranged"));
        // 7 lies outside the range given below, so a result between 0.5 and 1.5 shows that the
        // range takes precedence over the fixed speed.
        section.SetValue(String("PlaySpeed"), String("7"));
        section.SetValue(String("PlaySpeedRange"), String("0.5 1.5"));
        component.LoadSettings(section);
        EXPECT_GE(component.GetPlaySpeed(), 0.5f);
        EXPECT_LT(component.GetPlaySpeed(), 1.5f);
    }
}

TEST_F(AnimationComponentTest, ExternalTimeWorksOffItsBacklogHalfASecondAtATime)
{
    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    m_component->Tick(0.0f); // the forced first update, at time 0
    // Turned off only after the forced first update, which would otherwise take some of the time
    // meant for the backlog.
    m_object.SetRelevant(false);
    m_component->SetUseExternalTime(true);
    for (int frame = 0; frame < 10; ++frame)
        m_component->Tick(0.1f);
    m_object.SetRelevant(true);
    // Without latency the pose of a tick's own update can be read in the same frame, which
    // matching one expected value to each tick depends on.
    m_component->SetAllowPoseLatency(false);
    // Idle walks ten units a second and loops each second. The backlog of 1.0 s plus each frame's 0.1 s is
    // taken at most 0.5 s an update: the clip reaches 0.5, 1.0 (its loop point), 1.3, then 1.4 s.
    const float expected[] = {5.0f, -1.0f, 3.0f, 4.0f};
    // The time owed runs 1.0 + 0.1 = 1.1, less 0.5 leaves 0.6; then 0.7 less 0.5 leaves 0.2; then
    // 0.3 is taken whole, and the last tick has only its own 0.1 s.
    for (const float x : expected) {
        m_component->Tick(0.1f);
        RecordingSkin skin;
        m_component->ApplySkinning(skin);
        ASSERT_EQ(skin.skinning.size(), 3u);
        // The -1 marks the update that ends on the loop point, where rounding decides whether Root
        // reads as about 10 or about 0, so its position is not compared.
        if (x >= 0.0f) {
            EXPECT_NEAR(skin.skinning[0].m[3], x, 1e-3f);
        }
    }
}

TEST_F(AnimationComponentTest, IrrelevantOwnerAdvancesOnlyOnTheFirstTickAfterBinding)
{
    m_object.SetRelevant(false);
    ASSERT_TRUE(m_component->SetNetwork(BundlePath("Character"), true));
    m_component->Tick(0.1f);
    m_component->Tick(0.1f); // publishes the forced update, starts none
    const float first = m_component->GetBoneTransform(0, true).m[3];
    EXPECT_NEAR(first, 1.0f, 1e-4f);
    for (int frame = 0; frame < 3; ++frame)
        m_component->Tick(0.1f);
    // Compared exactly, because no update may have run in between and the value must be the very
    // same.
    EXPECT_EQ(m_component->GetBoneTransform(0, true).m[3], first);
    m_object.SetRelevant(true);
    m_component->Tick(0.1f);
    m_component->Tick(0.1f);
    EXPECT_GT(m_component->GetBoneTransform(0, true).m[3], first);
}

} // namespace
} // namespace Kestrum::AnimationTest
