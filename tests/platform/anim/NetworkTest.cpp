/*
 * Plays a small network of two animations under a state machine and checks names, states, events
 * and poses step by step. The fixture registers the rig, the file table and the network from one
 * bundle, loads the animations through the in-memory hooks and creates the network with a counting
 * allocator. Tests steer it with requests, control parameters or a forced state, then call Step,
 * which runs one update and gathers its events. Expected values follow from the key times in the
 * two animation texts. The last tests feed faulty or untimely definitions to RegisterBundle.
 */
#include "AnimLayerTestSupport.h"

#include "platform/anim/Network.h"
#include "platform/anim/NetworkDef.h"
#include "platform/anim/Rig.h"

#include <cmath>

namespace Kestrum::Anim::LayerTest {
namespace {

// Neither this text nor the next has the "kbundle 1" header, as SetUp puts a single one before
// both.
const char* const RigText = R"(asset 1 0x100
bone Root -1 1 0 0 0 0 0 0
bone Spine 0 1 0 0 0 0 0 1
bone Arm 1 1 0 0 0 1 0 0
end
asset 9 0x101
file 0 Idle
file 1 Wave
end
)";

// Animations 10 and 11 play files 0 and 1 of the animation set. The first transition has no fade
// time and switches at once on the request. The second starts from any state when Health drops
// below 0.5 and fades over 0.25 seconds. Both control parameters start at 1.
const char* const NetworkText = R"(asset 0 0x102
rig 0x100
animationset 0 0 1
controlparameter 1 ControlParameters|PlaySpeed 1
controlparameter 2 ControlParameters|Health 1
animation 10 Main|Idle 0 loop speed=ControlParameters|PlaySpeed
animation 11 Main|Wave 1
statemachine 20 Main 10 11
request 0 Wave
event 7 Hello
transition Main Main|Idle Main|Wave request Wave
transition Main * Main|Idle when ControlParameters|Health < 0.5 0.25
root 20
end
)";

// Idle moves the spine up by one unit a second; Wave turns the arm a quarter about z and says Hello
// half way.
const char* const IdleText = "nsa 1\nduration 1\ntrack Spine\nkey 0 1 0 0 0 0 0 1\nkey 1 1 0 0 0 0 0 2\n";
// The last key's rotation is (cos 45°, 0, 0, sin 45°), a turn of 90 degrees about z. The event
// line gives the time, the id and the value.
const char* const WaveText =
    "nsa 1\nduration 1\ntrack Arm\nkey 0 1 0 0 0 1 0 0\nkey 1 0.70710678 0 0 0.70710678 1 0 0\nevent 0.5 7 2.5\n";

class NetworkTest : public AnimLayerTest {
protected:
    void SetUp() override
    {
        AnimLayerTest::SetUp();
        // Filled after the base SetUp, which clears the map, and before LoadAnimations, which asks
        // the load hook for these ids.
        AnimationFiles()[0] = IdleText;
        AnimationFiles()[1] = WaveText;
        ASSERT_TRUE(RegisterBundle(std::string("kbundle 1\n") + RigText + NetworkText));
        m_definition = Find<NetworkDef>(AssetType::NetworkDef);
        ASSERT_NE(m_definition, nullptr);
        ASSERT_TRUE(m_definition->LoadAnimations(0, nullptr));
        m_network = Network::Create(*m_definition, m_dispatcher, m_allocator);
        ASSERT_NE(m_network, nullptr);
        // Node 20 is the root state machine. Its pose and events are kept so that they can be read
        // once an update is over.
        ASSERT_TRUE(m_network->KeepOutput(20, OutputSemantic::TransformBuffer));
        ASSERT_TRUE(m_network->KeepOutput(20, OutputSemantic::SampledEvents));
    }

    void TearDown() override
    {
        // The network goes first, as it was created from the definition that the base TearDown
        // dislocates. The live count is checked right after the release, so a block the network
        // kept shows up as a failure.
        Network::Release(m_network);
        EXPECT_EQ(m_allocator.GetLiveCount(), 0);
        if (m_definition)
            m_definition->UnloadAnimations(0, nullptr);
        AnimLayerTest::TearDown();
    }

    // One update; the events it sampled are added to the list.
    void Step(const float seconds)
    {
        m_network->StartUpdate(seconds, true);
        // Update is repeated until it reports that nothing is left to do; the outputs are read
        // after that.
        while (m_network->Update() != 0) {
        }
        const SampledEventsBuffer* const events = m_network->GetSampledEvents(20);
        ASSERT_NE(events, nullptr);
        for (std::uint32_t index = 0; index < events->count; ++index)
            m_events.push_back(events->events[index]);
    }

    const TransformBuffer& Pose() const { return *m_network->GetTransformBuffer(20); }

    NetworkDef* m_definition = nullptr;
    DispatcherBasic m_dispatcher;
    CHeapAllocator m_allocator;
    Network* m_network = nullptr;
    std::vector<SampledEvent> m_events;
};

TEST_F(NetworkTest, NamesLookUpToIdsAndUnknownNamesToTheInvalidId)
{
    EXPECT_EQ(m_definition->GetRootNodeID(), 20);
    EXPECT_EQ(m_definition->GetNodeIDFromPathName("ControlParameters|Health"), 2);
    EXPECT_EQ(m_definition->GetNodeIDFromPathName("Main|Wave"), 11);
    // Lookup is case-sensitive, so a lower-case h is an unknown name.
    EXPECT_EQ(m_definition->GetNodeIDFromPathName("ControlParameters|health"), InvalidId);
    EXPECT_EQ(m_definition->GetMessageIDFromMessageName("Wave"), 0);
    EXPECT_EQ(m_definition->GetMessageIDFromMessageName("Jump"), InvalidId);
    EXPECT_STREQ(m_definition->GetEventName(7), "Hello");
    EXPECT_EQ(m_definition->GetEventName(8), nullptr);
    // A state index is the position in the state machine's list "10 11", so node 11 has index 1.
    // Node 2 is no state of it and gives -1.
    EXPECT_EQ(m_definition->GetStateIndex(20, 11), 1);
    EXPECT_EQ(m_definition->GetStateIndex(20, 2), -1);
    EXPECT_EQ(m_definition->GetNumAnimSets(), 1u);

    float value = 0.0f;
    EXPECT_TRUE(m_network->GetControlParameter(2, value));
    EXPECT_EQ(value, 1.0f);
    EXPECT_FALSE(m_network->SetControlParameter(10, 1.0f)); // an animation node
    EXPECT_FALSE(m_network->SendRequest(10, 0));
    // There are two states, so index 2 is one past the last.
    EXPECT_FALSE(m_network->SetStateSelection(20, 2));
    EXPECT_EQ(m_network->GetActiveState(2), InvalidId);
}

TEST_F(NetworkTest, ARequestSwitchesStatesAndTheEventIsSampledOnce)
{
    Step(0.1f);
    EXPECT_EQ(m_network->GetActiveState(20), 10);
    EXPECT_NEAR(Pose().positions[1].z, 1.1f, 1e-5f);
    // The request is taken up by the next step, which starts Wave and brings it to 0.3, short of
    // the event at 0.5.
    m_network->SendRequest(20, 0);
    Step(0.3f);
    EXPECT_EQ(m_network->GetActiveState(20), 11);
    EXPECT_TRUE(m_events.empty());
    // Wave runs from 0.3 to 2.1 seconds. The event is passed once, between 0.3 and 0.6, and does
    // not come again after the end at 1, since Wave has no loop flag.
    for (int step = 0; step < 6; ++step)
        Step(0.3f);
    ASSERT_EQ(m_events.size(), 1u);
    EXPECT_EQ(m_events[0].eventId, 7u);
    EXPECT_EQ(m_events[0].value, 2.5f);
    EXPECT_EQ(m_events[0].sourceNode, 11u);
    // The wave holds its last key: the arm turned a quarter about z, the spine back at its bind pose.
    EXPECT_NEAR(Pose().rotations[2].z, 0.70710678f, 1e-5f);
    EXPECT_NEAR(Pose().positions[1].z, 1.0f, 1e-5f);
}

TEST_F(NetworkTest, ConditionsCrossFadeAndForcedStatesSwitchAtOnce)
{
    ASSERT_TRUE(m_network->SetStateSelection(20, 1));
    // A step samples events from its start time up to but not including its end time, so a marker
    // on the border between two steps is reported once, by the later one.
    Step(0.5f);
    EXPECT_EQ(m_network->GetActiveState(20), 11);
    EXPECT_TRUE(m_events.empty()); // Hello at 0.5 belongs to the next step
    Step(0.5f);
    EXPECT_EQ(m_events.size(), 1u);

    // Health below 0.5 fades back to Idle over 0.25 s: a tenth in, the arm is 40% of the way back.
    m_network->SetControlParameter(2, 0.2f);
    Step(0.1f);
    EXPECT_EQ(m_network->GetActiveState(20), 10);
    // Idle has no track for the arm, which therefore fades towards its bind rotation, the
    // identity, from the last key that Wave holds.
    const Quat expected = Blend(Quat{0.70710678f, 0.0f, 0.0f, 0.70710678f}, Quat(), 0.4f);
    EXPECT_NEAR(Pose().rotations[2].z, expected.z, 1e-5f);
    // The fade has now run for 0.3 seconds, longer than its 0.25, so nothing of Wave is left.
    Step(0.2f);
    EXPECT_NEAR(Pose().rotations[2].z, 0.0f, 1e-6f);

    // PlaySpeed 2 plays Idle twice as fast; a looping animation wraps.
    m_network->SetControlParameter(1, 2.0f);
    Step(0.3f); // Idle time 0.3 -> 0.9
    EXPECT_NEAR(Pose().positions[1].z, 1.9f, 1e-5f);
    Step(0.1f); // 0.9 -> 1.1 -> 0.1
    EXPECT_NEAR(Pose().positions[1].z, 1.1f, 1e-5f);
}

TEST_F(NetworkTest, EventsAreNotKeptWithoutSampling)
{
    m_network->SetStateSelection(20, 1);
    // The step passes the event at 0.5, but the second argument turns event sampling off. The
    // events are then null, not an empty buffer, while the pose is still available.
    m_network->StartUpdate(0.75f, false);
    m_network->Update();
    EXPECT_EQ(m_network->GetSampledEvents(20), nullptr);
    EXPECT_NE(m_network->GetTransformBuffer(20), nullptr);
}

TEST_F(AnimLayerTest, FaultyNetworksAreRefused)
{
    // The uncommented cases, in order: a control parameter used as a state, two state machines
    // that contain each other, a speed taken from an animation node, a transition on an undeclared
    // request, and an unknown keyword at the end.
    const std::vector<std::string> faults = {
        "rig 1\nanimationset 0\nstatemachine 20 Main 10\nanimation 10 A 0\n", // no root
        "rig 1\nanimationset 0 0\nanimation 10 A 0\nroot 11\n",               // root is no node
        "rig 1\nanimationset 0 0\ncontrolparameter 1 P 0\nstatemachine 20 M 1\nroot 20\n",
        "rig 1\nanimationset 0 0\nstatemachine 20 M 21\nstatemachine 21 N 20\nroot 20\n",
        "rig 1\nanimationset 0 0\nanimation 10 A 0\nanimation 11 A 0\nroot 10\n", // path twice
        "rig 1\nanimationset 0 0\nanimation 10 A 0 speed=B\nanimation 11 B 0\nroot 10\n",
        "rig 1\nanimationset 0 0\nanimation 10 A 1\nroot 10\n", // source outside the set
        "rig 1\nanimationset 0 0\nanimation 10 A 0\nanimation 11 B 0\nstatemachine 20 M 10 11\n"
        "transition M A B request Jump\nroot 20\n",
        "animationset 0 0\nanimation 10 A 0\nroot 10\n", // no rig
        "rig 1\nanimationset 0 0\nanimation 10 A 0 loop\nroot 10\nwobble 3\n",
    };
    for (const std::string& fault : faults) {
        SCOPED_TRACE(fault);
        EXPECT_FALSE(RegisterBundle("kbundle 1\nasset 0 0x102\n" + fault + "end\n"));
    }
    // The counterpart that passes, which shows that the frame around the faults is sound. No rig 1
    // is registered here, so the rig id is not looked up while the network is being located.
    EXPECT_TRUE(RegisterBundle("kbundle 1\nasset 0 0x102\nrig 1\nanimationset 0 0\nanimation 10 A 0\nroot 10\nend\n"));
}

TEST_F(AnimLayerTest, NetworksAreReadOnlyOnceTheNodeTypesAreRegistered)
{
    // SetUp has already registered the node types, so the library is restarted without them. The
    // bundle is the one accepted in the test above, which leaves the missing types as the reason
    // for the refusal.
    Library::Terminate();
    ASSERT_TRUE(Library::Initialize(CHeapHooks(), AnimationFileHooks()));
    EXPECT_FALSE(RegisterBundle("kbundle 1\nasset 0 0x102\nrig 1\nanimationset 0 0\nanimation 10 A 0\nroot 10\nend\n"));
}

} // namespace
} // namespace Kestrum::Anim::LayerTest
