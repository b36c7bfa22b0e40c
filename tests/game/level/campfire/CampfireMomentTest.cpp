/*
 * Drives a scripted moment through its whole life against a test effect bank: slot keys parsed
 * from a section, anchors and actors resolved at load, a start by event or direct call, hand-fed
 * frames, and the hand-back of actors at the end. Two logs carry the evidence, m_actorLog for
 * calls on the actors in their order and m_log for the time steps the effect's tracks receive.
 * Tests empty a log just before the step they measure, so whatever it holds afterwards came from
 * that step. Where one test makes several moments, each gets its own object name.
 */
#include "core/settings/IniFile.h"
#include "game/characters/CampfireGameComponent.h"
#include "game/player/Player.h"
#include "game/settings/PlayerSettings.h"
#include "tests/game/level/ScenePlayerSupport.h"
#include "tests/game/level/campfire/CampfireTestSupport.h"
#include "world/components/EventNames.h"
#include "world/components/WorldGeometryComponent.h"

#include <algorithm>
#include <cmath>

namespace Kestrum::CampfireTest {
namespace {

using CampfireMomentTest = CampfireMomentFixture;

// Filters the update log by track name and keeps its order, so the result's size is how many
// updates "Probe" received and each value is the step it was given.
std::vector<float> ProbeSteps(const FxTest::CallLog& log)
{
    std::vector<float> steps;
    for (const auto& update : log.updates)
        if (update.first == "Probe")
            steps.push_back(update.second);
    return steps;
}

// Gives the index of the first match, or -1 when there is none. Since -1 sorts before any real
// index, callers comparing two positions must first rule out -1 for both, or an entry that was
// never logged would count as the earlier one.
std::ptrdiff_t PositionOf(const std::vector<std::string>& log, const std::string& entry)
{
    const auto found = std::find(log.begin(), log.end(), entry);
    return found == log.end() ? -1 : found - log.begin();
}

TEST(CampfireMomentKeys, SlotKeysParseWithBounds)
{
    struct Case {
        const char* key;
        const char* prefix;
        std::uint32_t bound;
        bool fills;
        std::uint32_t index;
    };
    // The number runs up to the first character that is not a digit, so "Actor2b" gives 2, and
    // leading zeros or a space are skipped. The bound is exclusive: 14 refuses index 14.
    // 4294967299 is 2^32 + 3, which cut to 32 bits would pass as slot 3, and the twenty nines
    // exceed 64 bits too; both must be refused rather than wrapped.
    const Case cases[] = {
        {"Actor3", "Actor", 14, true, 3},
        {"actor3", "Actor", 14, true, 3},
        {"ACTOR13", "Actor", 14, true, 13},
        {"Actor07", "Actor", 14, true, 7},
        {"Actor2b", "Actor", 14, true, 2},
        {"Actor 5", "Actor", 14, true, 5},
        {"Actor14", "Actor", 14, false, 0},
        {"Actor4294967299", "Actor", 14, false, 0},
        {"Actor99999999999999999999", "Actor", 14, false, 0},
        {"ActorLeaveShouldEndCampfire", "Actor", 14, false, 0},
        {"Actor", "Actor", 14, false, 0},
        {"Act", "Actor", 14, false, 0},
        {"Anchor10", "Anchor", 11, true, 10},
        {"Anchor11", "Anchor", 11, false, 0},
        {"Anchor-1", "Anchor", 11, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // Starts at a value no row expects, so a parse that reports success without writing the
        // index fails the comparison below.
        std::uint32_t index = 99;
        EXPECT_EQ(CampfireMoment::ParseSlotKey(c.key, c.prefix, c.bound, index), c.fills);
        if (c.fills) {
            EXPECT_EQ(index, c.index);
        }
    }
}

TEST_F(CampfireMomentTest, ActorAndAnchorKeysFillTheirSlotsOnly)
{
    // "Wrapped" would replace "Three" in slot 3 if its number were cut to 32 bits. The last key
    // shares the "Actor" prefix but has no number, so it must set its flag and leave the slots
    // alone.
    const std::string keys = "Actor3=Three\nactor07=Seven\nActor2b=Two\nActor14=Fourteen\nActor4294967299=Wrapped\n"
                             "Anchor11=Eleven\nAnchor10=Ten\nAnchor0=Zero\nActorLeaveShouldEndCampfire=true\n";
    CampfireMoment* const moment = LoadMoment(EffectKeys("Scene") + keys);
    ASSERT_NE(moment, nullptr);
    // Walks the whole range rather than just the three filled slots, so a refused key that landed
    // in some other slot shows up as a non-empty name.
    for (std::int32_t slot = 0; slot < CampfireMoment::ActorSlotCount; ++slot) {
        const char* const expected = slot == 3 ? "Three" : slot == 7 ? "Seven" : slot == 2 ? "Two" : "";
        EXPECT_EQ(moment->GetActorName(slot), String(expected)) << "slot " << slot;
    }
    for (std::int32_t anchor = 0; anchor < CampfireMoment::AnchorCount; ++anchor) {
        const char* const expected = anchor == 10 ? "Ten" : anchor == 0 ? "Zero" : "";
        EXPECT_EQ(moment->GetAnchorName(anchor), String(expected)) << "anchor " << anchor;
    }
    EXPECT_NE(moment->GetState() & CampfireMoment::LeaveEndsMoment, 0u);
}

// Two keys naming one slot: the one the section's table visits last wins, whichever of the pair that is.
TEST_F(CampfireMomentTest, KeysNamingOneSlotResolveInTheSectionsOrder)
{
    // Actor1 and Actor01 differ as text but parse to the same index, while Actor3 and actor3
    // differ in case alone. The same keys go to LoadMoment below, effect keys included, because
    // the comparison relies on both tables being visited in the same order.
    const std::string text = "[Moment]\n" + EffectKeys("Scene") + "Actor1=First\nActor01=Second\nActor3=Upper\nactor3=Lower\n";
    IniFile file;
    ASSERT_TRUE(file.ParseText(String(text.c_str()), String("test"), false));
    String lastOne;
    String lastThree;
    // The expected winners come from walking the table, not from the order of the text: each match
    // overwrites the one before, just as a later key overwrites the slot.
    for (const auto& node : file.GetSection(String("Moment"))->GetKeys()) {
        if (node.key == String("Actor1") || node.key == String("Actor01"))
            lastOne = node.value;
        if (node.key == String("Actor3") || node.key == String("actor3"))
            lastThree = node.value;
    }
    CampfireMoment* const moment = LoadMoment(EffectKeys("Scene") + "Actor1=First\nActor01=Second\nActor3=Upper\nactor3=Lower\n");
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->GetActorName(1), lastOne);
    EXPECT_EQ(moment->GetActorName(3), lastThree);
}

// Without "CampfireEndEvent" the moment still has an end event (the scoped empty name), enabled, and fires it.
TEST_F(CampfireMomentTest, AnEndEventWithoutANameIsRegisteredAndFired)
{
    CampfireMoment* const moment = MakeMoment("Scene");
    ASSERT_NE(moment, nullptr);
    GameEventManager& events = *GameEventManager::GetInstance();
    EXPECT_EQ(moment->GetEndEventName(), QualifyEventName(String(), moment->GetOwner()));
    // An id of -1 stands for no event, so the test stops here before the id is used for the two
    // lookups that follow.
    ASSERT_NE(moment->GetEndEventId(), -1);
    EXPECT_TRUE(events.IsEventRegistered(moment->GetEndEventId()));
    EXPECT_TRUE(events.IsEventEnabled(moment->GetEndEventId()));
    // Listening starts before activation, so the count covers the moment's whole run.
    const EventCounter& heard = Listen(moment->GetEndEventName());

    moment->ClientActivate();
    ASSERT_TRUE(RunUntilEnded(*moment));
    EXPECT_EQ(heard.count, 1);
}

// The event starts the moment on the authority; it plays out, hands its taken actors back, fires its end event
// once, and does not play again.
TEST_F(CampfireMomentTest, ActivationPlaysTheSceneOnceAndEndsWithItsEvent)
{
    // Event names are written without a scope and take that of the owning object: for Camp.Moment,
    // "Go" becomes "Camp.Go" and "Done" becomes "Camp.Done".
    CampfireMoment* const moment = MakeMoment("Scene", "EventName=Go\nCampfireEndEvent=Done\n");
    ASSERT_NE(moment, nullptr);
    ASSERT_TRUE(moment->GetReport().IsEmpty()) << moment->GetReport().CStr();
    EXPECT_EQ(moment->GetEndEventName(), String("Camp.Done"));
    const EventCounter& done = Listen(String("Camp.Done"));
    RecordingCampfireActor& actor = MakeActor("Robot");
    // An actor placed by SetActor is on loan, so the slot must be empty again after the end; an
    // actor resolved from a level object's name stays in its slot instead.
    moment->SetActor(4, &actor);
    EXPECT_EQ(moment->GetActor(4), &actor);

    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t go = events.FindEvent(String("Camp.Go"));
    ASSERT_NE(go, -1);
    // Dormant: frames do not advance the instance.
    Frame(*moment, 0.5f);
    EXPECT_FLOAT_EQ(moment->GetEffectHandle()->GetTime(false), 0.0f);
    events.TriggerEvent(go);
    EXPECT_TRUE(moment->IsRunning());
    Frame(*moment, 0.5f);
    EXPECT_FLOAT_EQ(moment->GetEffectHandle()->GetTime(false), 0.5f);

    ASSERT_TRUE(RunUntilEnded(*moment, 0.1f, 100));
    EXPECT_EQ(done.count, 1);
    EXPECT_EQ(moment->GetEffectHandle(), nullptr);
    EXPECT_EQ(moment->GetActor(4), nullptr);
    EXPECT_EQ(actor.GetCampfireMoment(), nullptr);
    // The user data travels as a bare void pointer, so it must hold the address of the IFxUserData
    // base. With several bases that address can differ from the moment's own, hence the cast to
    // the base before the cast to void.
    EXPECT_EQ(m_probes->lastUserData, static_cast<void*>(static_cast<IFxUserData*>(moment)));

    // The event is still there to be triggered after the end, but a finished moment ignores it: it
    // neither runs again nor raises the done count above 1.
    events.TriggerEvent(go);
    EXPECT_FALSE(moment->IsRunning());
    Frame(*moment, 0.1f);
    EXPECT_EQ(done.count, 1);
}

// A second activation while the scene holds in its endless phase moves it on; without it the scene keeps holding.
TEST_F(CampfireMomentTest, ReactivationMovesPastTheEndlessPhase)
{
    CampfireMoment* const moment = MakeMoment("Held");
    ASSERT_NE(moment, nullptr);
    moment->ClientActivate();
    // A hundred frames of 0.1 s make 10 s, well past this effect's 3 s length, so a moment still
    // running can only be held by its phase.
    for (int frame = 0; frame < 100; ++frame)
        Frame(*moment, 0.1f);
    ASSERT_TRUE(moment->IsRunning()) << "held by the endless phase";
    EXPECT_EQ(moment->GetEffectHandle()->GetPhaseIndex(), 1u);

    // While running, the same call that started the moment acts as a signal to move on: the phase
    // goes from 1 to 2 at once, before any frame is run.
    moment->ClientActivate();
    ASSERT_TRUE(moment->IsRunning());
    EXPECT_EQ(moment->GetEffectHandle()->GetPhaseIndex(), 2u);
    EXPECT_TRUE(RunUntilEnded(*moment, 0.1f, 30));
}

// An actor another moment holds is refused, and the slot's previous actor is handed back; a player another
// moment holds leaves the player slot empty.
class CampfireMomentPlayerTest : public CampfireMomentFixture {
protected:
    // Players go first, while the scene and moments they may still be tied to exist; the base
    // tear-down follows.
    void TearDown() override
    {
        Player::DestroyAll();
        CampfireMomentFixture::TearDown();
    }
};

TEST_F(CampfireMomentPlayerTest, AnActorHeldByAnotherMomentIsRefused)
{
    CampfireMoment* const first = MakeMoment("Scene", std::string(), "Camp.First");
    CampfireMoment* const second = MakeMoment("Scene", std::string(), "Camp.Second");
    ASSERT_TRUE(first && second);
    RecordingCampfireActor& shared = MakeActor("Shared");
    RecordingCampfireActor& previous = MakeActor("Previous");
    first->SetActor(0, &shared);
    second->SetActor(0, &previous);
    // Drops the entries made while the slots were being filled, so the EndCampfireControl found
    // below belongs to the refused call.
    m_actorLog.clear();

    // The slot's old actor is released even though the new one is turned down, so a refused call
    // leaves the slot empty instead of restoring "Previous".
    second->SetActor(0, &shared);
    EXPECT_EQ(second->GetActor(0), nullptr);
    EXPECT_EQ(first->GetActor(0), &shared);
    EXPECT_EQ(shared.GetCampfireMoment(), first);
    EXPECT_EQ(previous.GetCampfireMoment(), nullptr);
    EXPECT_NE(PositionOf(m_actorLog, "Previous.EndCampfireControl"), -1);

    PlayerSettings settings;
    // Both moments have a free player slot when the player appears. The one made first takes it,
    // and the other stays empty because a player is held by one moment at a time.
    Player& player = Kestrum::Test::AddScenePlayer(*m_scene, settings, Vector3D(), true);
    ASSERT_EQ(first->GetActor(CampfireMoment::FirstPlayerSlot), &player);
    EXPECT_NE(first->GetSlotFlags(CampfireMoment::FirstPlayerSlot) & 1u, 0u);
    EXPECT_EQ(second->GetActor(CampfireMoment::FirstPlayerSlot), nullptr);
    EXPECT_EQ(second->GetActor(CampfireMoment::FirstPlayerSlot + 1), nullptr) << "no second player";

    // Players always go back at the end.
    first->ClientActivate();
    // Once the first moment lets the player go, the second, still waiting with an empty slot,
    // picks it up without a further call from the test.
    first->End(false);
    EXPECT_EQ(player.GetCampfireMoment(), nullptr);
    EXPECT_EQ(second->GetActor(CampfireMoment::FirstPlayerSlot), &player);
    // Takes the player out of the second moment before TearDown destroys the players.
    second->ReleaseActor(player);
}

// With "ActorLeaveShouldEndCampfire" a destroyed actor ends the moment on the next tick, unless the moment has
// suspended the rule or the actor goes while the moment stops its effect.
TEST_F(CampfireMomentTest, ADestroyedActorEndsTheMomentOnlyWhenTheRuleApplies)
{
    struct Case {
        const char* label;
        const char* keys;
        bool suspended;
        bool ends;
    };
    const Case cases[] = {
        {"rule set", "ActorLeaveShouldEndCampfire=true\n", false, true},
        {"rule set, suspended", "ActorLeaveShouldEndCampfire=true\n", true, false},
        {"rule not set", "", false, false},
    };
    int index = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Gives each pass its own object name, Camp.Moment0 to Camp.Moment2.
        const std::string name = "Camp.Moment" + std::to_string(index++);
        CampfireMoment* const moment = MakeMoment("Long", c.keys, name.c_str());
        ASSERT_NE(moment, nullptr);
        // Stored at the back of m_actors so that the pop_back below destroys exactly this actor,
        // in the middle of the moment's run.
        m_actors.emplace_back(std::make_unique<RecordingCampfireActor>("Robot", m_actorLog));
        moment->SetActor(0, m_actors.back().get());
        moment->ClientActivate();
        Frame(*moment, 0.1f);
        if (c.suspended)
            moment->SuspendActorLeaveEnd();
        m_actors.pop_back();
        // The destroyed actor clears its own slot whether or not the rule applies, so the moment
        // keeps no dangling pointer.
        EXPECT_EQ(moment->GetActor(0), nullptr);
        // The rule is back on before the next frame, which shows that what counts is whether it
        // was suspended when the actor left; a departure during the suspension is not made up for
        // later.
        if (c.suspended)
            moment->ResumeActorLeaveEnd();
        Frame(*moment, 0.1f);
        EXPECT_EQ(moment->IsRunning(), !c.ends);
    }

    // A track that lets its actor go as it stops, during the moment's own stop, asks for no end.
    CampfireMoment* const moment = MakeMoment("Hooked", "ActorLeaveShouldEndCampfire=true\n", "Camp.Hooked");
    ASSERT_NE(moment, nullptr);
    RecordingCampfireActor& actor = MakeActor("Held");
    moment->SetActor(1, &actor);
    // Plays the part of a track that gives up its actor while stopping. The check on the actor's
    // moment skips the call if the actor has already been handed back.
    CampfireHookComponent::onStop() = [&](CampfireHookComponent& hook) {
        if (hook.moment && actor.GetCampfireMoment())
            hook.moment->OnActorLeftPrematurely(actor);
    };
    moment->ClientActivate();
    moment->End(false);
    EXPECT_EQ(actor.GetCampfireMoment(), nullptr);
    EXPECT_EQ(moment->GetState() & CampfireMoment::EndRequested, 0u);
}

// An early end: every track is stopped before the actors are handed back.
TEST_F(CampfireMomentTest, TracksStopBeforeActorsAreReleasedOnAnEarlyEnd)
{
    CampfireMoment* const moment = MakeMoment("Hooked", "ActorLeaveShouldEndCampfire=true\n");
    ASSERT_NE(moment, nullptr);
    RecordingCampfireActor& held = MakeActor("Held");
    moment->SetActor(2, &held);
    CampfireHookComponent::onStop() = [this](CampfireHookComponent&) { m_actorLog.push_back("Hook.Stop"); };
    moment->ClientActivate();
    Frame(*moment, 0.2f);
    {
        // Destroyed at the closing brace while still in slot 3. With the leave rule set, that asks
        // for an end which the next frame carries out, well before the effect would finish by
        // itself.
        RecordingCampfireActor leaving("Leaving", m_actorLog);
        moment->SetActor(3, &leaving);
    }
    m_actorLog.clear();
    Frame(*moment, 0.1f);
    EXPECT_FALSE(moment->IsRunning());
    const auto stop = PositionOf(m_actorLog, "Hook.Stop");
    const auto release = PositionOf(m_actorLog, "Held.EndCampfireControl");
    // Both entries must exist before their order means anything, as a stop that was never logged
    // would be -1 and pass as the earlier one.
    ASSERT_NE(stop, -1);
    ASSERT_NE(release, -1);
    EXPECT_LT(stop, release);
}

TEST_F(CampfireMomentTest, FastForwardStepsATenthAtATimeAndIsBounded)
{
    // 0.35 s remaining: three tenths, then what is left.
    CampfireMoment* const moment = MakeMoment("Short");
    ASSERT_NE(moment, nullptr);
    moment->ClientActivate();
    // Forgets updates made by the activation, so the steps counted are those of the fast-forward.
    m_log.updates.clear();
    moment->FastForwardToEnd();
    const std::vector<float> steps = ProbeSteps(m_log);
    ASSERT_EQ(steps.size(), 4u);
    EXPECT_FLOAT_EQ(steps[0], 0.1f);
    EXPECT_FLOAT_EQ(steps[1], 0.1f);
    EXPECT_FLOAT_EQ(steps[2], 0.1f);
    // The last step is what remains after three tenths, 0.35 - 0.3 = 0.05. Rounding gathered over
    // the earlier steps lands in it, hence the wider tolerance.
    EXPECT_NEAR(steps[3], 0.05f, 1e-4f);
    EXPECT_FALSE(moment->GetEffectHandle()->IsFastForwarding());

    // A target already passed leaves the time where it is.
    CampfireMoment* const passed = MakeMoment("Scene", std::string(), "Camp.Passed");
    passed->ClientActivate();
    Frame(*passed, 1.0f);
    passed->FastForwardEffect(0.2f);
    EXPECT_FLOAT_EQ(passed->GetEffectHandle()->GetTime(false), 1.0f);

    // The endless phase does not hold the fast-forward: it reaches the end within the length's steps.
    CampfireMoment* const held = MakeMoment("Held", std::string(), "Camp.Held");
    held->ClientActivate();
    Frame(*held, 1.5f);
    m_log.updates.clear();
    held->FastForwardToEnd();
    EXPECT_GE(held->GetEffectHandle()->GetTime(false), 3.0f - 1e-4f);
    // An index equal to the phase count means the effect has run past its last phase.
    EXPECT_EQ(held->GetEffectHandle()->GetPhaseIndex(), held->GetEffectHandle()->GetPhaseCount());
    // A length of 3 s in tenths takes at most 30 steps, with one more allowed for a remainder left
    // by rounding.
    EXPECT_LE(ProbeSteps(m_log).size(), 31u);
    // Repeats must be back in force afterwards, so the fast-forward does not change how the effect
    // plays later.
    EXPECT_FALSE(held->GetEffectHandle()->GetRepeatsDisabled());
}

TEST_F(CampfireMomentTest, AnchorsAndActorsResolveAtPostLoad)
{
    // The objects have to exist before MakeMoment, since names are looked up once the moment has
    // loaded. Door is left without a component and Turret gets one of another kind, to cover both
    // outcomes for a found object.
    Object& post = MakeObject("Camp.Post");
    Object& door = MakeObject("Camp.Door");
    Object& turret = MakeObject("Camp.Turret");
    turret.SetGameComponent(new (MemoryBudgets::Game) WorldGeometryComponent());
    CampfireMoment* const moment =
        MakeMoment("Scene", "Anchor0=Post\nAnchor1=Missing\nActor0=Door\nActor1=Turret\nActor2=Nobody\n");
    ASSERT_NE(moment, nullptr);

    Object* const own = moment->GetOwner();
    // Object index 0 is the moment's own object, so key AnchorN is found at index N + 1:
    // Anchor0=Post sits at 1 and the unresolved Anchor1 leaves 2 null. An index of -1 gives Post
    // as well, and 11 lies past the end.
    EXPECT_EQ(moment->GetAnchorObject(0), own);
    EXPECT_TRUE(own->IsHidden());
    EXPECT_EQ(moment->GetAnchorObject(1), &post);
    EXPECT_EQ(moment->GetAnchorObject(-1), &post);
    EXPECT_EQ(moment->GetAnchorObject(2), nullptr);
    EXPECT_EQ(moment->GetAnchorObject(11), nullptr);

    auto* const doorActor = dynamic_cast<CampfireGameComponent*>(door.GetGameComponent());
    ASSERT_NE(doorActor, nullptr) << "a plain object becomes a campfire actor";
    EXPECT_EQ(moment->GetActor(0), doorActor);
    EXPECT_NE(moment->GetSlotFlags(0) & 1u, 0u);
    // Turret keeps the component it has, so it cannot become an actor. Its slot stays empty like
    // that of a name not found, but the report words the two cases differently.
    EXPECT_EQ(moment->GetActor(1), nullptr);
    EXPECT_EQ(moment->GetActor(2), nullptr);

    const std::string report = moment->GetReport().CStr();
    EXPECT_NE(report.find("Campfire Moment (Camp.Moment) could not find"), std::string::npos) << report;
    EXPECT_NE(report.find("\t Anchor: (Missing)\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\t Actor: (Turret) was found, but it already has a game component"), std::string::npos)
        << report;
    EXPECT_NE(report.find("\t Actor: (Nobody)\n"), std::string::npos) << report;

    // The level object stays with the moment after its end.
    moment->ClientActivate();
    ASSERT_TRUE(RunUntilEnded(*moment));
    EXPECT_EQ(moment->GetActor(0), doorActor);
}

TEST_F(CampfireMomentTest, AMissingEffectLeavesTheMomentEnded)
{
    CampfireMoment* const moment = MakeMoment("NoSuchEffect");
    ASSERT_NE(moment, nullptr);
    EXPECT_EQ(moment->GetEffectHandle(), nullptr);
    // Both flags are set without any activation: a failed start counts as started and ended, which
    // is why the later ClientActivate has nothing to run.
    EXPECT_NE(moment->GetState() & CampfireMoment::Started, 0u);
    EXPECT_NE(moment->GetState() & CampfireMoment::Ended, 0u);
    EXPECT_NE(std::string(moment->GetReport().CStr()).find("\t CFM start failed."), std::string::npos);
    moment->ClientActivate();
    EXPECT_FALSE(moment->IsRunning());
}

// The call to clients is refused on the authority: offline, the moment is its own host.
TEST_F(CampfireMomentTest, TheClientCallIsRefusedOnTheAuthority)
{
    CampfireMoment* const moment = MakeMoment("Scene");
    ASSERT_NE(moment, nullptr);
    // Shows that the moment is ready to start, so the refusal below is down to who receives the
    // call and not to the moment's state.
    EXPECT_TRUE(moment->CanActivate());
    moment->ReceiveClientActivate();
    EXPECT_EQ(moment->GetRefusedCallCount(), 1u);
    EXPECT_FALSE(moment->IsRunning());
}

// A previewed effect of the moment's name plays in the moment (the service advances it); another name, or an
// image the runtime never took in and checked, is left to other handlers.
TEST_F(CampfireMomentTest, APreviewOfTheMomentsEffectPlaysInIt)
{
    CampfireMoment* const moment = MakeMoment("Scene");
    ASSERT_NE(moment, nullptr);
    const void* const image = moment->GetEffectHandle()->GetBankImage();
    Lumora::Manager& runtime = *m_fx->GetRuntime();
    Lumora::FxInstance previewed;
    EXPECT_FALSE(moment->HandlePreview(runtime, image, "Held", previewed));
    // Built from the same bank description, so it holds an effect named "Scene" too. What sets it
    // apart is that the runtime was never given this copy.
    const std::vector<std::uint8_t> unchecked = FxTest::BuildImage(CampfireTestBank);
    EXPECT_FALSE(moment->HandlePreview(runtime, unchecked.data(), "Scene", previewed));
    EXPECT_FALSE(moment->IsPreviewing());

    ASSERT_TRUE(moment->HandlePreview(runtime, image, "Scene", previewed));
    EXPECT_TRUE(previewed.IsValid());
    EXPECT_TRUE(moment->IsPreviewing());
    EXPECT_TRUE(moment->IsRunning());
    // With automatic updates on, the service moves this instance forward. If the moment's own tick
    // advanced it as well, time would pass twice per frame.
    EXPECT_TRUE(previewed.GetAutoUpdate());
    moment->Tick(0.5f);
    EXPECT_FLOAT_EQ(previewed.GetTime(false), 0.0f) << "the moment leaves a preview to the service";
    m_fx->Update(0.5f);
    EXPECT_FLOAT_EQ(previewed.GetTime(false), 0.5f);
    // Lets the instance go while the moment still counts as running. The loop then allows up to 30
    // frames for the moment to notice and stops early once it has.
    previewed.Reset();
    for (int frame = 0; frame < 30 && moment->IsRunning(); ++frame)
        Frame(*moment, 0.1f);
    EXPECT_FALSE(moment->IsRunning()) << "ends once the previewed instance is gone";
}

// The first index past the end has a name of its own, and anything beyond that or below zero is
// invalid. Anchor names are shifted by the root at 0, so index 10 reads "Anchor9".
TEST_F(CampfireMomentTest, SlotNamesAndTheListOfMoments)
{
    EXPECT_EQ(CampfireMoment::GetActorSlotName(0), String("Actor0"));
    EXPECT_EQ(CampfireMoment::GetActorSlotName(13), String("Player3"));
    EXPECT_EQ(CampfireMoment::GetActorSlotName(14), String("Max Actor Slot"));
    EXPECT_EQ(CampfireMoment::GetActorSlotName(-1), String("Invalid Actor Slot"));
    EXPECT_EQ(CampfireMoment::GetAnchorSlotName(0), String("CampfireMomentRoot"));
    EXPECT_EQ(CampfireMoment::GetAnchorSlotName(10), String("Anchor9"));
    EXPECT_EQ(CampfireMoment::GetAnchorSlotName(11), String("Max Anchor Slot"));
    EXPECT_EQ(CampfireMoment::GetAnchorSlotName(12), String("Invalid Anchor Slot"));

    // A moment joins the list when constructed and leaves it when destroyed. Counting from the
    // current size avoids assuming an empty list, and the new moment is expected at its end.
    const std::uint32_t before = CampfireMoment::GetMomentCount();
    {
        CampfireMoment loose;
        EXPECT_EQ(CampfireMoment::GetMomentCount(), before + 1);
        EXPECT_EQ(CampfireMoment::GetMoment(before), &loose);
    }
    EXPECT_EQ(CampfireMoment::GetMomentCount(), before);
}

} // namespace
} // namespace Kestrum::CampfireTest
