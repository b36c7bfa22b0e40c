#include "core/math/Quaternion.h"
#include "game/characters/CampfireGameComponent.h"
#include "game/level/campfire/CampfireActorStateTracks.h"
#include "game/level/campfire/CampfireTrack.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDMember.h"
#include "platform/net/RPC3.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/campfire/CampfireTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::CampfireTest {
namespace {

using Test::LoopbackClient;
using Test::UpdateBothUntil;

// Actor slot, event, restore, state and value of each track, on 2 s effects; every track is open from 0.5 s to 1 s.
constexpr const char* ActorStateTrackBank = R"(
    bank ActorTracks
    type TriggerActorEvent { property Name String default ""
                             property "Actor Slot" Integer default 0
                             property Event Integer default 0 }
    type SetActorState { property Name String default ""
                         property "Actor Slot" Integer default 0
                         property "Restore Original Value at End" Integer default 0
                         property State Integer default 0
                         property Value Integer default 0 }
    type SetActorStateFloat { property Name String default ""
                              property "Actor Slot" Integer default 0
                              property "Restore Original Value at End" Integer default 0
                              property State Integer default 0
                              property Value Float default 0 }
    fx Events id 1 duration 2 {
        component TriggerActorEvent start 0.5 end 1 { override "Actor Slot" 1 override Event 1 }
        component TriggerActorEvent start 0.5 end 1 { override "Actor Slot" 2 override Event 2 }
        component TriggerActorEvent start 0.5 end 1 { override "Actor Slot" 14 override Event 0 }
        component TriggerActorEvent start 0.5 end 1 { override "Actor Slot" 15 override Event 0 }
    }
    fx States id 2 duration 2 {
        component SetActorState start 0.5 end 1 { override "Actor Slot" 0 override State 0 override Value 0 }
        component SetActorState start 0.5 end 1 {
            override "Actor Slot" 1 override "Restore Original Value at End" 1 override State 1 override Value 0 }
        component SetActorState start 0.5 end 1 {
            override "Actor Slot" 2 override "Restore Original Value at End" 1 override State 5 override Value 0 }
        component SetActorStateFloat start 0.5 end 1 {
            override "Actor Slot" 3 override "Restore Original Value at End" 1 override State 0 override Value 90 }
        component SetActorStateFloat start 0.5 end 1 {
            override "Actor Slot" 4 override "Restore Original Value at End" 1 override State 2 override Value 7 }
        component SetActorState start 0.5 end 1 {
            override "Actor Slot" 14 override "Restore Original Value at End" 1 override State 0 override Value 0 }
        component SetActorState start 0.5 end 1 {
            override "Actor Slot" 15 override "Restore Original Value at End" 1 override State 0 override Value 0 }
    }
    fx NotFinite id 4 duration 1 {
        component SetActorStateFloat start 0 end 0.5 {
            override "Actor Slot" 0 override "Restore Original Value at End" 1 override State 0 override Value inf }
        component SetActorStateFloat start 0 end 0.5 {
            override "Actor Slot" 0 override "Restore Original Value at End" 1 override State 1 override Value nan }
    }
    fx Facing id 3 duration 1 {
        component SetActorStateFloat start 0 end 1 { override "Actor Slot" 0 override State 0 override Value 90 }
    }
)";

// A state track type whose definition has no restore key, and an event track type without an actor slot.
constexpr const char* ActorStateBareBank = R"(
    bank BareStates
    type SetActorState { property Name String default ""
                         property "Actor Slot" Integer default 0
                         property State Integer default 0
                         property Value Integer default 0 }
    type TriggerActorEvent { property Event Integer default 0 }
    fx NoRestore id 1 duration 1 { component SetActorState start 0 end 0.5 }
    fx NoSlot id 2 duration 1 { component TriggerActorEvent start 0 end 0.5 }
)";

// Leaves its moment on either event the way robots do: as a premature leave, which may end the moment.
class EventLeavingActor : public RecordingCampfireActor {
public:
    using RecordingCampfireActor::RecordingCampfireActor;
    void OnCampfireActorEvent(std::int32_t) override
    {
        ++events;
        if (ICampfireActorHolder* const moment = GetCampfireMoment())
            moment->OnActorLeftPrematurely(*this);
    }
    int events = 0;
};

class CampfireActorStateTrackTest : public CampfireMomentFixture {
protected:
    void SetUp() override
    {
        CampfireMomentFixture::SetUp();
        RegisterCampfireFxFactories(*m_fx);
        LoadTrackBanks({{"ActorTracks.fxb", ActorStateTrackBank, "States"},
                        {"BareStates.fxb", ActorStateBareBank, "NoRestore"}});
    }

    int Count(const std::string& entry) const
    {
        return static_cast<int>(std::count(m_actorLog.begin(), m_actorLog.end(), entry));
    }
};

// Each state track sets its state once when its window opens; only a valid state with restore asked is put back
// when the window closes, before the moment lets its actors go. Invalid slots do nothing.
TEST_F(CampfireActorStateTrackTest, StatesAreSetAtStartAndRestoredAtStopOnlyWhenAskedAndValid)
{
    CampfireMoment* const moment = MakeTrackMoment("ActorTracks.fxb", "States");
    ASSERT_NE(moment, nullptr);
    ASSERT_EQ(Tracks<Campfire_FxSetActorStateBase>(*moment).size(), 7u);
    RecordingCampfireActor* actors[5] = {&MakeActor("a"), &MakeActor("b"), &MakeActor("c"), &MakeActor("d"),
                                         &MakeActor("e")};
    actors[3]->floatStates[0] = 45.0f;
    actors[4]->floatStates[2] = 3.0f;
    for (std::int32_t slot = 0; slot < 5; ++slot)
        moment->SetActor(slot, actors[slot]);
    moment->ClientActivate();
    ASSERT_TRUE(moment->IsRunning());

    testing::internal::CaptureStderr();
    Frame(*moment, 0.75f);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(actors[0]->boolStates[0]);
    EXPECT_FALSE(actors[1]->boolStates[1]);
    EXPECT_EQ(Count("c.SetActorStateBool5"), 1) << "an actor is told of a state it may not know";
    EXPECT_FLOAT_EQ(actors[3]->floatStates[0], 90.0f);
    EXPECT_FLOAT_EQ(actors[4]->floatStates[2], 7.0f);
    EXPECT_NE(log.find("Campfire: Actor0 state bool 0 = false\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Campfire: Actor3 state float 0 = 90\n"), std::string::npos) << log;
    for (Campfire_FxSetActorStateBase* track : Tracks<Campfire_FxSetActorStateBase>(*moment)) {
        if (!IsValidCampfireActorSlot(track->GetActorSlot())) {
            EXPECT_FALSE(track->IsRestoring()) << "slot " << track->GetActorSlot();
        }
    }

    testing::internal::CaptureStderr();
    Frame(*moment, 0.5f);
    log = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(actors[0]->boolStates[0]) << "no restore asked: the state stays";
    EXPECT_TRUE(actors[1]->boolStates[1]);
    EXPECT_EQ(Count("c.SetActorStateBool5"), 1) << "state 5 is not restored";
    EXPECT_FLOAT_EQ(actors[3]->floatStates[0], 45.0f);
    EXPECT_FLOAT_EQ(actors[4]->floatStates[2], 3.0f);
    EXPECT_NE(log.find("Campfire: Actor1 state bool 1 restored to true\n"), std::string::npos) << log;
    EXPECT_NE(log.find("Campfire: Actor3 state float 0 restored to 45\n"), std::string::npos) << log;
    EXPECT_EQ(Count("a.SetActorStateBool0"), 1);
    EXPECT_EQ(Count("b.SetActorStateBool1"), 2);
    EXPECT_EQ(Count("d.SetActorStateFloat0"), 2);
}

// A moment that ends early still has its open tracks stopped, and so restored, before it releases its actors.
TEST_F(CampfireActorStateTrackTest, AnEarlyEndRestoresBeforeTheActorsAreReleased)
{
    CampfireMoment* const moment = MakeTrackMoment("ActorTracks.fxb", "States");
    ASSERT_NE(moment, nullptr);
    RecordingCampfireActor& actor = MakeActor("b");
    moment->SetActor(1, &actor);
    moment->ClientActivate();
    Frame(*moment, 0.75f);
    ASSERT_FALSE(actor.boolStates[1]);
    m_actorLog.clear();
    testing::internal::CaptureStderr();
    moment->End(false);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(actor.boolStates[1]);
    const auto restored = std::find(m_actorLog.begin(), m_actorLog.end(), "b.SetActorStateBool1");
    const auto released = std::find(m_actorLog.begin(), m_actorLog.end(), "b.SetCampfireMoment(null)");
    ASSERT_NE(restored, m_actorLog.end());
    ASSERT_NE(released, m_actorLog.end());
    EXPECT_LT(restored, released);
}

// Without the restore key in its definition a state track does nothing at all, even with its state and value.
TEST_F(CampfireActorStateTrackTest, ADefinitionWithoutTheRestoreKeyDoesNothing)
{
    testing::internal::CaptureStderr();
    CampfireMoment* const moment = MakeTrackMoment("BareStates.fxb", "NoRestore");
    testing::internal::GetCapturedStderr();
    ASSERT_NE(moment, nullptr);
    ASSERT_EQ(Tracks<Campfire_FxSetActorStateBool>(*moment).size(), 1u);
    RecordingCampfireActor& actor = MakeActor("a");
    moment->SetActor(0, &actor);
    moment->ClientActivate();
    ASSERT_TRUE(RunUntilEnded(*moment));
    EXPECT_EQ(Count("a.SetActorStateBool0"), 0);
    EXPECT_TRUE(actor.boolStates[0]);
}

// A track whose definition has no actor slot reads the invalid slot, not slot 0, and so acts on no actor.
TEST_F(CampfireActorStateTrackTest, ADefinitionWithoutAnActorSlotActsOnNoActor)
{
    testing::internal::CaptureStderr();
    CampfireMoment* const moment = MakeTrackMoment("BareStates.fxb", "NoSlot");
    RecordingCampfireActor& actor = MakeActor("a");
    ASSERT_NE(moment, nullptr);
    moment->SetActor(0, &actor);
    const std::vector<Campfire_FxTriggerActorEvent*> tracks = Tracks<Campfire_FxTriggerActorEvent>(*moment);
    moment->ClientActivate();
    Frame(*moment, 0.25f);
    const std::int32_t slot = tracks.size() == 1 ? tracks[0]->GetActorSlot() : -1;
    const bool ended = RunUntilEnded(*moment);
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ended);
    EXPECT_EQ(slot, InvalidCampfireActorSlot);
    EXPECT_EQ(Count("a.OnCampfireActorEvent0"), 0);
}

// A track's event reaches its actor once; an event outside 0-1 and the invalid slots 14 and 15 do nothing. The leave
// the event causes does not end a moment that ends on leaving actors, while a leave of the actor's own does.
TEST_F(CampfireActorStateTrackTest, AnActorEventsLeaveDoesNotEndTheMoment)
{
    CampfireMoment* const moment = MakeTrackMoment("ActorTracks.fxb", "Events", "ActorLeaveShouldEndCampfire=true\n");
    ASSERT_NE(moment, nullptr);
    const std::vector<Campfire_FxTriggerActorEvent*> tracks = Tracks<Campfire_FxTriggerActorEvent>(*moment);
    ASSERT_EQ(tracks.size(), 4u);
    for (Campfire_FxTriggerActorEvent* track : tracks)
        EXPECT_TRUE(track->HasNetworkIdentity()) << "a track with a moment calls through its own identity";
    m_actors.emplace_back(std::make_unique<EventLeavingActor>("leaving", m_actorLog));
    auto& leaving = static_cast<EventLeavingActor&>(*m_actors.back());
    m_actors.emplace_back(std::make_unique<EventLeavingActor>("stays", m_actorLog));
    auto& stays = static_cast<EventLeavingActor&>(*m_actors.back());
    moment->SetActor(1, &leaving);
    moment->SetActor(2, &stays);
    moment->ClientActivate();

    testing::internal::CaptureStderr();
    Frame(*moment, 0.75f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(leaving.events, 1);
    EXPECT_EQ(stays.events, 0) << "event 2 is not an actor event";
    EXPECT_EQ(moment->GetActor(1), nullptr) << "the actor left";
    EXPECT_NE(log.find("Campfire: actor event 1 for Actor1\n"), std::string::npos) << log;
    EXPECT_EQ(tracks[0]->GetFiredCount(), 1u);
    EXPECT_EQ(tracks[2]->GetActorSlot(), 14);
    EXPECT_EQ(tracks[3]->GetActorSlot(), 15);
    EXPECT_EQ(tracks[2]->GetFiredCount() + tracks[3]->GetFiredCount(), 0u);
    Frame(*moment, 0.1f);
    EXPECT_TRUE(moment->IsRunning()) << "the leave under the event asks for no end";

    // Fired while the moment already holds leaves back, the event leaves them held back.
    moment->SetActor(1, &leaving);
    moment->SuspendActorLeaveEnd();
    testing::internal::CaptureStderr();
    tracks[0]->FireActorEvent();
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(leaving.events, 2);
    EXPECT_NE(moment->GetState() & CampfireMoment::LeaveEndSuspended, 0u);
    moment->ResumeActorLeaveEnd();
    Frame(*moment, 0.1f);
    EXPECT_TRUE(moment->IsRunning());

    // The same actor leaving by itself ends the moment.
    stays.OnCampfireActorEvent(1);
    testing::internal::CaptureStderr();
    Frame(*moment, 0.1f);
    testing::internal::GetCapturedStderr();
    EXPECT_FALSE(moment->IsRunning());
}

// While a level is built, the trigger tracks of a moment's instance take the next static ids after the moment's own,
// in track order, as every peer makes them; a throw-away instance without a moment takes none.
TEST_F(CampfireActorStateTrackTest, TriggerTracksTakeStaticIdsOnlyWithAMoment)
{
    SetStaticNetworkIDsEnabled(true);
    CampfireMoment* const moment = MakeTrackMoment("ActorTracks.fxb", "Events");
    ASSERT_NE(moment, nullptr);
    Lumora::FxInstance loose = m_fx->GetRuntime()->CreateFx("Events", nullptr);
    Net::NetworkIDObject next;
    AssignStaticNetworkID(next);
    SetStaticNetworkIDsEnabled(false);

    const Net::NetworkID first = moment->GetNetworkObject().GetNetworkID();
    EXPECT_EQ(first, FirstStaticNetworkID);
    std::vector<Net::NetworkID> ids;
    for (Campfire_FxTriggerActorEvent* track : Tracks<Campfire_FxTriggerActorEvent>(*moment))
        ids.push_back(track->GetNetworkIdentity().GetNetworkID());
    EXPECT_EQ(ids, (std::vector<Net::NetworkID>{first + 1, first + 2, first + 3, first + 4}));
    ASSERT_TRUE(loose.IsValid());
    for (Lumora::ComponentSlot* slot = loose.GetComponentsBegin(); slot != loose.GetComponentsEnd(); ++slot) {
        auto* const track = dynamic_cast<Campfire_FxTriggerActorEvent*>(slot->component);
        ASSERT_NE(track, nullptr);
        EXPECT_FALSE(track->HasNetworkIdentity());
        EXPECT_EQ(track->GetNetworkIdentity().GetNetworkID(), Net::UnassignedNetworkID);
    }
    EXPECT_EQ(next.GetNetworkID(), first + 5) << "the throw-away instance took no id";
    loose.Stop(true);
}

// A value that is not finite is refused: the actor keeps its state and nothing is put back.
TEST_F(CampfireActorStateTrackTest, ANonFiniteValueLeavesTheActorAsItIs)
{
    CampfireMoment* const moment = MakeTrackMoment("ActorTracks.fxb", "NotFinite");
    ASSERT_NE(moment, nullptr);
    RecordingCampfireActor& actor = MakeActor("a");
    actor.floatStates[0] = 10.0f;
    actor.floatStates[1] = 2.0f;
    moment->SetActor(0, &actor);
    moment->ClientActivate();
    testing::internal::CaptureStderr();
    Frame(*moment, 0.25f);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Campfire: Actor0 state float 0 refused: the value is not finite\n"), std::string::npos) << log;
    for (Campfire_FxSetActorStateBase* track : Tracks<Campfire_FxSetActorStateBase>(*moment))
        EXPECT_FALSE(track->IsRestoring());
    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunUntilEnded(*moment));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count("a.SetActorStateFloat0") + Count("a.SetActorStateFloat1"), 0);
    EXPECT_FLOAT_EQ(actor.floatStates[0], 10.0f);
    EXPECT_FLOAT_EQ(actor.floatStates[1], 2.0f);
}

// A facing of 90 degrees is relative to the moment's own object: turned by 30 degrees, a plain object faces 120.
TEST_F(CampfireActorStateTrackTest, FacingIsRelativeToTheMomentsTurn)
{
    Object& crate = MakeObject("Camp.Crate");
    testing::internal::CaptureStderr();
    CampfireMoment* const moment = LoadMoment("CampfireEffectFilename=Fx\\\\ActorTracks.fxb\nCampfireEffectName=Facing\n"
                                              "Actor0=Crate\n");
    ASSERT_NE(moment, nullptr);
    moment->GetOwner()->SetRotation(Quaternion::CreateFromRotationZ(30.0f * 3.14159265f / 180.0f));
    moment->OnPostLoad();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(dynamic_cast<CampfireGameComponent*>(moment->GetActor(0)), nullptr);
    moment->ClientActivate();
    testing::internal::CaptureStderr();
    Frame(*moment, 0.5f);
    testing::internal::GetCapturedStderr();
    const float degrees = crate.GetRotation().GetRotationAngleZ() * 180.0f / 3.14159265f;
    EXPECT_NEAR(std::remainder(degrees - 120.0f, 360.0f), 0.0f, 0.01f) << degrees;
}

// The event on a client comes only with the host's call while its moment plays: a client's own Start fires nothing,
// each call fires one, and a call forged by the client is refused by the host.
class CampfireTriggerNetworkTest : public CampfireActorStateTrackTest {
protected:
    static constexpr Net::NetworkID TrackId = 0x3D00;

    void SetUp() override
    {
        CampfireActorStateTrackTest::SetUp();
        ASSERT_TRUE(peers.Connect());
        onHost = MakeTrackMoment("ActorTracks.fxb", "Events", std::string(), "Host.Moment");
        onClient = MakeTrackMoment("ActorTracks.fxb", "Events", std::string(), "Client.Moment");
        ASSERT_NE(onHost, nullptr);
        ASSERT_NE(onClient, nullptr);
        hostTrack = Tracks<Campfire_FxTriggerActorEvent>(*onHost).at(0);
        clientTrack = Tracks<Campfire_FxTriggerActorEvent>(*onClient).at(0);
        hostTrack->SetNetworkManager(peers.host.get());
        clientTrack->SetNetworkManager(peers.client.get());
        ASSERT_TRUE(hostTrack->GetNetworkIdentity().SetNetworkID(TrackId));
        ASSERT_TRUE(clientTrack->GetNetworkIdentity().SetNetworkID(TrackId));
    }
    void TearDown() override
    {
        m_scene->DestroyAllObjects();
        m_scene->Flush(true);
        peers.Disconnect();
        CampfireActorStateTrackTest::TearDown();
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*peers.host, *peers.client, done); }

    LoopbackClient peers;
    CampfireMoment* onHost = nullptr;
    CampfireMoment* onClient = nullptr;
    Campfire_FxTriggerActorEvent* hostTrack = nullptr;
    Campfire_FxTriggerActorEvent* clientTrack = nullptr;
};

TEST_F(CampfireTriggerNetworkTest, TheClientsEventComesOnlyWithTheHostsCall)
{
    m_actors.emplace_back(std::make_unique<EventLeavingActor>("host", m_actorLog));
    auto& hostActor = static_cast<EventLeavingActor&>(*m_actors.back());
    m_actors.emplace_back(std::make_unique<EventLeavingActor>("client", m_actorLog));
    auto& clientActor = static_cast<EventLeavingActor&>(*m_actors.back());
    onHost->SetActor(1, &hostActor);
    onClient->SetActor(1, &clientActor);
    // A call for a moment that does not play on the client is dropped there.
    ASSERT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::Campfire_FxTriggerActorEvent_ClientActivate),
                                    &hostTrack->GetNetworkIdentity(), Net::UnassignedNetworkGuid));
    testing::internal::CaptureStderr();
    const bool ignored = UpdateUntil([&] { return clientTrack->GetIgnoredCallCount() == 1; });
    const std::string ignoredLog = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(ignored);
    EXPECT_EQ(clientActor.events, 0);
    EXPECT_NE(ignoredLog.find("Campfire: actor event call for Actor1 ignored: the moment is not playing\n"),
              std::string::npos)
        << ignoredLog;

    onHost->ClientActivate();
    onClient->ClientActivate();

    testing::internal::CaptureStderr();
    Frame(*onClient, 0.75f);
    EXPECT_EQ(clientActor.events, 0) << "a client's Start waits for the host";
    Frame(*onHost, 0.75f);
    EXPECT_EQ(hostActor.events, 1);
    const bool arrived = UpdateUntil([&] { return clientActor.events > 0; });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(arrived);
    EXPECT_EQ(clientActor.events, 1);
    EXPECT_EQ(clientTrack->GetRefusedCallCount(), 0u);

    // A second call from the host fires once more on a client that still holds an actor in the slot.
    onClient->SetActor(1, &clientActor);
    ASSERT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::Campfire_FxTriggerActorEvent_ClientActivate),
                                    &hostTrack->GetNetworkIdentity(), Net::UnassignedNetworkGuid));
    testing::internal::CaptureStderr();
    const bool again = UpdateUntil([&] { return clientActor.events > 1; });
    testing::internal::GetCapturedStderr();
    ASSERT_TRUE(again);
    EXPECT_EQ(clientActor.events, 2);

    // Forged by the client: the host's manager refuses it by its sender rule; its handler, run outside a call from
    // the host, refuses too.
    onHost->SetActor(1, &hostActor);
    const std::uint32_t refusedBefore = peers.host->GetRPCPlugin()->GetRefusedCallCount();
    testing::internal::CaptureStderr();
    ASSERT_TRUE(peers.client->CallRPC(GetRPCName(RPCNames::Campfire_FxTriggerActorEvent_ClientActivate),
                                      &clientTrack->GetNetworkIdentity(), peers.client->GetConnections()[0]));
    const bool refused =
        UpdateUntil([&] { return peers.host->GetRPCPlugin()->GetRefusedCallCount() > refusedBefore; });
    hostTrack->ClientActivate();
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(refused);
    EXPECT_EQ(hostActor.events, 1);
    EXPECT_EQ(hostTrack->GetRefusedCallCount(), 1u);
    EXPECT_NE(log.find("Campfire: \"Campfire_FxTriggerActorEvent::ClientActivate\" from "), std::string::npos) << log;
}

} // namespace
} // namespace Kestrum::CampfireTest
