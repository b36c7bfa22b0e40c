/*
 * Checks how campfire tracks map time, look up actors and anchors, validate indices and get
 * registered. The runtime tests follow one path: a bank written as text is loaded, an fx is
 * created from it by name, and its component slots are cast back to the track classes and
 * inspected, in two of them after Update has moved time on. One fixture holds its own factories
 * for a probe and two actor tracks, while the other goes through RegisterCampfireFxFactories. In
 * both, the factories are in place before an fx is created from the bank.
 */
#include "fx/engine/FxFactory.h"
#include "fx/engine/FxManager.h"
#include "fx/engine/FxUserData.h"
#include "fx/runtime/ComponentFactory.h"
#include "fx/runtime/FxInstance.h"
#include "fx/runtime/Property.h"
#include "game/level/campfire/CampfireActorStateTracks.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/campfire/CampfireTrack.h"
#include "tests/fx/engine/FxManagerTestSupport.h"
#include "tests/fx/runtime/FxTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum {
namespace {

// A campfire track that reads a key-framed curve the way the tracks do.
class CurveProbeTrack : public CampfireTrack {
public:
    // The bank text in SetUp spells this same type name; if the two differed, the components there
    // would no longer name this class.
    static constexpr const char* kFxTypeName = "CampfireCurveProbe";

    // The property is bound to this track under the name "Curve", which has to match the property
    // declared for the type in the bank text.
    CurveProbeTrack(const Lumora::ComponentCreationRecord& creation, void* userData)
        : CampfireTrack(creation, userData), m_curve("Curve", this, true)
    {
    }

    float Sample() const { return m_curve.SampleFloatAtComponentTime(0, -1.0f); }

private:
    Lumora::FloatKeyFrameProperty m_curve;
};

// Keeps one entry per slot, in slot order, so an index here is also the component's position in
// the fx. A component of another class becomes a null entry instead of being dropped, so callers
// check for null before using one.
std::vector<CurveProbeTrack*> CurveTracks(Lumora::FxInstance& instance)
{
    std::vector<CurveProbeTrack*> tracks;
    for (Lumora::ComponentSlot* slot = instance.GetComponentsBegin(); slot != instance.GetComponentsEnd(); ++slot)
        tracks.push_back(dynamic_cast<CurveProbeTrack*>(slot->component));
    return tracks;
}

class CampfireTrackTest : public FxTest::ManagerFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first because Load and the tests work on what it sets up. A failed
        // assertion here makes the test framework skip the test body, so no test runs without the
        // bank.
        ManagerFixture::SetUp();
        ASSERT_TRUE(Load(R"(
            bank CampfireTracks
            type CampfireCurveProbe { property Curve FloatKeyFrame default linear { 0 0 1 10 } }
            fx Scene id 1 duration 4 {
                component CampfireCurveProbe start 0 end 2
                component CampfireCurveProbe start 1 end 4
                component CampfireCurveProbe start 3 end 3
            })"));
    }

    // As fixture members these are constructed before SetUp runs and destroyed after TearDown, so
    // they outlast every bank and instance a test uses.
    FxFactory<CurveProbeTrack> m_curveFactory;
    FxFactory<Campfire_FxTriggerActorEvent> m_triggerFactory;
    FxFactory<Campfire_FxSetActorStateBool> m_stateFactory;
};

// Each track maps the instance's time onto its own window: two tracks of different lengths reach the curve's last
// key at their own ends, and a track whose window has no length stays at its start.
TEST_F(CampfireTrackTest, KeyFramesAreReadAtTheTracksOwnTime)
{
    Lumora::FxInstance instance = m_manager->CreateFx("Scene", nullptr);
    ASSERT_TRUE(instance.IsValid());
    std::vector<CurveProbeTrack*> tracks = CurveTracks(instance);
    ASSERT_EQ(tracks.size(), 3u);
    // Stops the test at a null entry, since the loop below dereferences all three tracks without
    // checking again.
    for (CurveProbeTrack* track : tracks)
        ASSERT_NE(track, nullptr);

    // One Update step and the values both curves should have after it; the steps add up from case
    // to case.
    struct Case {
        float step;
        float shortTrack;
        float longTrack;
    };
    // The curve rises from 0 to 10 over a track's window. At time 1 the 0..2 track is halfway (5)
    // and the 1..4 track is just starting (0). At 2 the long one is a third through (3.333). At
    // 2.5 the short one has ended and keeps 10, with the long one at 1.5 / 3 (5). At 3.99 it is at
    // 2.99 / 3 (9.9667), still inside the fx's duration of 4.
    const Case cases[] = {{1.0f, 5.0f, 0.0f}, {1.0f, 10.0f, 10.0f / 3.0f}, {0.5f, 10.0f, 5.0f}, {1.49f, 10.0f, 9.9667f}};
    float time = 0.0f;
    for (const Case& entry : cases) {
        instance.Update(entry.step);
        time += entry.step;
        EXPECT_NEAR(tracks[0]->Sample(), entry.shortTrack, 1e-3f) << "at " << time;
        EXPECT_NEAR(tracks[1]->Sample(), entry.longTrack, 1e-3f) << "at " << time;
        // Compared exactly: the 3..3 window would give 0 / 0 or a division by zero if its length
        // were used, and the last case, at 3.99, is already past its start.
        EXPECT_EQ(tracks[2]->GetCurrentNormalizedTime(), 0.0f) << "at " << time;
        EXPECT_EQ(tracks[2]->Sample(), 0.0f) << "at " << time;
    }
    instance.Stop(true);
}

// Without user data, or with data of another kind, a track has no moment: actor and anchor lookups give nothing,
// and the actor tracks neither act nor take a network identity.
TEST_F(CampfireTrackTest, NoMomentWithoutACampfireUserData)
{
    // Loaded on top of the bank from SetUp, so the fx has a name and an id of its own. The two
    // types are those of the trigger and state factories held by the fixture.
    ASSERT_TRUE(Load(R"(
        bank ActorTracks
        type TriggerActorEvent { property Name String default ""
                                 property "Actor Slot" Integer default 0
                                 property Event Integer default 1 }
        type SetActorState { property Name String default ""
                             property "Actor Slot" Integer default 0
                             property "Restore Original Value at End" Integer default 1
                             property State Integer default 0
                             property Value Integer default 1 }
        fx Loose id 2 duration 1 {
            component TriggerActorEvent start 0 end 0.5
            component SetActorState start 0 end 0.5
        })"));

    FxObjHandleData otherData;
    // The cast gives both list elements the same type; a bare nullptr next to a void pointer would
    // leave the loop's list type impossible to deduce.
    for (void* userData : {static_cast<void*>(nullptr), ToFxUserData(&otherData)}) {
        Lumora::FxInstance instance = m_manager->CreateFx("Loose", userData);
        ASSERT_TRUE(instance.IsValid());
        // Slots follow the order of the component lines in the bank: the trigger is 0, the state
        // track 1.
        auto* trigger = dynamic_cast<Campfire_FxTriggerActorEvent*>(instance.GetComponentsBegin()[0].component);
        auto* state = dynamic_cast<Campfire_FxSetActorStateBool*>(instance.GetComponentsBegin()[1].component);
        ASSERT_NE(trigger, nullptr);
        ASSERT_NE(state, nullptr);
        EXPECT_EQ(trigger->GetMoment(), nullptr);
        EXPECT_EQ(state->GetMoment(), nullptr);
        EXPECT_FALSE(trigger->HasNetworkIdentity());
        EXPECT_EQ(trigger->GetActorInSlot(0), nullptr);
        EXPECT_EQ(trigger->GetAnchorInSlot(0), nullptr);

        // One step past both windows, which end at 0.5, but within the fx's duration of 1, so both
        // tracks have had their start and their end by the time the checks run.
        instance.Update(0.75f);
        EXPECT_EQ(trigger->GetFiredCount(), 0u);
        EXPECT_EQ(trigger->GetActorSlot(), 0) << "the slot is read even when nothing can be done with it";
        EXPECT_FALSE(state->IsRestoring());
        EXPECT_EQ(state->GetState(), Campfire_FxSetActorStateBool::InvalidState);
        instance.Stop(true);
    }
}

// Needs no manager or bank, because the range checks and the slot names work on plain integers.
TEST(CampfireTrackIndexTest, ValidRangesAndSlotNames)
{
    struct Case {
        std::int32_t value;
        bool slot;
        bool anchor;
        bool event;
        const char* slotName;
    };
    // The values sit on both sides of each limit: events end at 1, anchors at 10 and slots at 13.
    // Slots from 10 on are named for players, counted from 0 again, so 13 is "Player3"; a value
    // outside the slots gets a "slot N" text instead of a name.
    const Case cases[] = {
        {-1, false, false, false, "slot -1"}, {0, true, true, true, "Actor0"},    {1, true, true, true, "Actor1"},
        {2, true, true, false, "Actor2"},     {9, true, true, false, "Actor9"},   {10, true, true, false, "Player0"},
        {11, true, false, false, "Player1"},  {12, true, false, false, "Player2"}, {13, true, false, false, "Player3"},
        {14, false, false, false, "slot 14"}, {15, false, false, false, "slot 15"},
    };
    for (const Case& entry : cases) {
        EXPECT_EQ(IsValidCampfireActorSlot(entry.value), entry.slot) << entry.value;
        EXPECT_EQ(IsValidCampfireAnchor(entry.value), entry.anchor) << entry.value;
        EXPECT_EQ(IsValidCampfireActorEvent(entry.value), entry.event) << entry.value;
        // Copied into a string so that the characters are compared, not the pointers.
        EXPECT_EQ(std::string(CampfireTrack::GetSlotName(entry.value).CStr()), entry.slotName);
    }
    // The markers for "none" must lie outside the valid ranges, or an unset slot or anchor would
    // pass as a real one.
    EXPECT_FALSE(IsValidCampfireActorSlot(InvalidCampfireActorSlot));
    EXPECT_FALSE(IsValidCampfireAnchor(InvalidCampfireAnchor));
}

class CampfireFactoryTest : public FxTest::FxManagerFixture {
protected:
    // Looks the factory up without going through a manager. A type that isn't found gives back no
    // name, so the caller's comparison fails with a message instead of dereferencing null.
    static std::string FactoryType(const char* typeName)
    {
        const Lumora::ComponentFactory* const factory = Lumora::ComponentFactory::Find(typeName);
        return factory ? factory->GetTypeName() : std::string();
    }
};

// The factories go to the manager in their fixed order; registering again, with the same manager or a second one,
// leaves each manager with one factory per track, and the tracks made are of the registered classes.
TEST_F(CampfireFactoryTest, RegisteredOnceEachInTheirOrder)
{
    std::vector<std::string> names;
    for (std::uint32_t index = 0; index < GetCampfireFxFactoryCount(); ++index)
        names.emplace_back(GetCampfireFxFactoryTypeName(index));
    const std::vector<std::string> order = {
        "AttachActorToObject", "AnimationController", "CameraController", "ColorCorrection", "EventTrigger", "Fog",
        "GlobalLighting", "MovementController", "ParticleTrigger", "ParticulateAccumulation", "PauseCombat",
        "PlaySoundEffect", "Precipitation", "SetActorState", "SetActorStateFloat", "SpawnRobot", "SpawnQuenFile",
        "TriggerActorEvent"};
    // Walks both lists forward only, so the registered names may leave out entries of the full
    // order but not swap them. SetActorState, SetActorStateFloat and TriggerActorEvent stop at 13,
    // 14 and 17; a name that belongs earlier, or isn't listed, runs the index to the end, 18.
    std::size_t next = 0;
    for (const std::string& name : names) {
        while (next < order.size() && order[next] != name)
            ++next;
        ASSERT_LT(next, order.size()) << name << " is out of order or not a campfire track";
    }
    // The walk above would also accept a short or empty list, so the tracks this test creates are
    // required by name.
    for (const char* name : {"SetActorState", "SetActorStateFloat", "TriggerActorEvent"})
        EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;

    // Counts are compared with this starting value, so factories the manager already holds don't
    // matter.
    const std::uint32_t before = m_fx->GetFactoryCount();
    RegisterCampfireFxFactories(*m_fx);
    EXPECT_EQ(m_fx->GetFactoryCount(), before + GetCampfireFxFactoryCount());
    RegisterCampfireFxFactories(*m_fx);
    EXPECT_EQ(m_fx->GetFactoryCount(), before + GetCampfireFxFactoryCount());
    {
        // The inner scope destroys the second manager before the lookups that follow it.
        FxManager second(nullptr);
        second.Initialize();
        const std::uint32_t secondBefore = second.GetFactoryCount();
        RegisterCampfireFxFactories(second);
        RegisterCampfireFxFactories(second);
        EXPECT_EQ(second.GetFactoryCount(), secondBefore + GetCampfireFxFactoryCount());
        EXPECT_EQ(m_fx->GetFactoryCount(), before + GetCampfireFxFactoryCount());
        second.Shutdown();
    }
    // The first manager's factories are still there once the second's are gone.
    for (const std::string& name : names)
        EXPECT_EQ(FactoryType(name.c_str()), name);

    // Must stay alive and unchanged until the end: the bank is unloaded by this buffer's address.
    const std::vector<std::uint8_t> image = FxTest::BuildImage(R"(
        bank Kinds
        type SetActorState { property State Integer default 0 }
        type SetActorStateFloat { property State Integer default 0 }
        type TriggerActorEvent { property Event Integer default 0 }
        fx All id 1 duration 1 {
            component SetActorState start 0 end 1
            component SetActorStateFloat start 0 end 1
            component TriggerActorEvent start 0 end 1
        })");
    FxTest::RecordingErrorHandler errors;
    ASSERT_TRUE(m_fx->GetRuntime()->LoadBank(image.data(), image.size()));
    Lumora::FxInstance instance = m_fx->GetRuntime()->CreateFx("All", nullptr);
    ASSERT_TRUE(instance.IsValid());
    // Guards the indexing below, which reads slots 0 to 2.
    ASSERT_EQ(instance.GetComponentCount(), 3u);
    Lumora::ComponentSlot* const slots = instance.GetComponentsBegin();
    EXPECT_NE(dynamic_cast<Campfire_FxSetActorStateBool*>(slots[0].component), nullptr);
    EXPECT_NE(dynamic_cast<Campfire_FxSetActorStateFloat*>(slots[1].component), nullptr);
    EXPECT_NE(dynamic_cast<Campfire_FxTriggerActorEvent*>(slots[2].component), nullptr);
    EXPECT_STREQ(slots[0].component->GetTypeName(), "SetActorState");
    EXPECT_STREQ(slots[1].component->GetTypeName(), "SetActorStateFloat");
    EXPECT_STREQ(slots[2].component->GetTypeName(), "TriggerActorEvent");
    // The order matters: the instance is stopped, the runtime gets an update of no length, and the
    // handle is let go before the bank the fx came from is unloaded.
    instance.Stop(true);
    m_fx->GetRuntime()->Update(0.0f);
    instance.Reset();
    m_fx->GetRuntime()->UnloadBank(image.data());
}

} // namespace
} // namespace Kestrum
