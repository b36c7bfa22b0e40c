/*
 * Runs survival waves on a killbox component and checks its wave counter, countdowns, HUD banners,
 * spawn schedules and network calls. A firing of its event, or a direct ClientActivate, either
 * starts the start-up countdown or ends the running wave; Tick then runs the countdown down and
 * announces the wave. The killbox reaches the HUD, the level and the spawn manager through
 * GameServices, and the fixture's doubles record what it tells them. In the network tests two
 * killboxes share one process and one HUD, each tied to its own end of the connection.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/KillboxWaveEventComponent.h"
#include "game/level/SpawnManager.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/EventNames.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The banners as the HUD is told them.
class KillboxTestHUD final : public QuietPlayerHUD {
public:
    // Each call becomes one line of text, so a whole run can be compared as a list in order, for
    // example "Wave 1 of 3".
    void ShowSurvivalWave(const std::int32_t wave, const std::int32_t target) override
    {
        banners.push_back("Wave " + std::to_string(wave) + " of " + std::to_string(target));
    }
    void ShowSurvivalNextWave(const std::int32_t wave, const std::int32_t count, const String& key,
                              const bool bonus) override
    {
        // The bonus flag is written out as a trailing word, so a banner with the right key but the
        // wrong flag still fails the comparison.
        banners.push_back("Next " + std::to_string(wave) + " of " + std::to_string(count) + " " + key.CStr() +
                          (bonus ? " bonus" : ""));
    }
    void ShowSurvivalWaveComplete(const String& key) override { banners.push_back(std::string("Done ") + key.CStr()); }
    void ShowSurvivalOutro() override { banners.push_back("Outro"); }

    std::vector<std::string> banners;
};

// Gives the killbox its spawn manager and keeps the waves-active flag it sets, which is on from
// the first wave until the last one is cleared.
class KillboxTestLevel final : public QuietLevel {
public:
    SpawnManager* GetSpawnManager() const override { return spawns; }
    void SetSurvivalWavesActive(const bool active) override { wavesActive = active; }
    bool AreSurvivalWavesActive() const override { return wavesActive; }

    SpawnManager* spawns = nullptr;
    bool wavesActive = false;
};

// A killbox on "Arena.SurvivalMode" with the HUD, level and spawn manager it reaches, and a count of the wave
// events heard in the arena's scope.
class KillboxWaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Handles and events have to exist before the first object is made, and TearDown takes
        // them down in the reverse order.
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        level.spawns = &spawns;
        view.hud = &hud;
        services.view = &view;
        services.level = &level;
        GameServices::Set(&services);
    }
    void TearDown() override
    {
        // Must come first: dropping the killboxes unregisters their listeners, which needs the
        // event manager, and the objects would otherwise live on until the fixture's members are
        // destroyed, after both tables are gone.
        DropKillboxes();
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    KillboxWaveEventComponent& MakeKillbox(const std::string& keys, const char* name = "Arena.SurvivalMode")
    {
        // Held by pointer, so the references handed out stay valid when the vector grows for a
        // second killbox.
        objects.push_back(std::make_unique<Object>());
        Object& object = *objects.back();
        // Named before the component is made and loaded, because the part before the dot becomes
        // the scope of its events: "Arena.SurvivalMode" listens to "Arena.WaveCleared" and fires
        // "Arena.Wave01".
        object.SetName(String(name));
        auto* const killbox =
            static_cast<KillboxWaveEventComponent*>(KillboxWaveEventComponent::CreateForLevelObject(object));
        IniFile file;
        EXPECT_TRUE(file.ParseText(String(("[Killbox]\nEventName=WaveCleared\n" + keys).c_str()), String("test"),
                                   false));
        killbox->LoadSettings(*file.GetSection(String("Killbox")));
        killbox->OnPostLoad();
        // The wave names are asked for only after loading and OnPostLoad, as their number depends
        // on NumWaves.
        for (const String& wave : killbox->GetWaveEventNames()) {
            ListenToEvent(wave, this, &KillboxWaveTest::OnWaveEvent);
            // Remembered so that DropKillboxes can take back exactly these registrations, which
            // hold a raw pointer to the fixture.
            listened.push_back(wave);
        }
        return *killbox;
    }
    void DropKillboxes()
    {
        // Listeners go before the objects. Both lists end up empty, so a second call does nothing;
        // the network fixture relies on this, since its TearDown and the base's both call here.
        for (const String& name : listened)
            StopListeningToEvent(name, this, &KillboxWaveTest::OnWaveEvent);
        listened.clear();
        objects.clear();
    }
    // The killbox's event as the level's killed-robots trigger fires it, then the countdown run out.
    static void ClearWave(KillboxWaveEventComponent& killbox)
    {
        GameEventManager& events = *GameEventManager::GetInstance();
        // The scope is fixed to "Arena", so this works only for a killbox made with the default
        // name. The network tests call ClientActivate instead.
        events.TriggerEvent(events.FindEvent(String("Arena.WaveCleared")));
        // A negative countdown means that none is running. Ten half-second ticks cover delays of
        // up to about 5 seconds, and the limit keeps a killbox that never finishes from hanging
        // the test.
        for (int frame = 0; frame < 10 && killbox.GetCountdown() >= 0.0f; ++frame)
            killbox.Tick(0.5f);
    }
    void OnWaveEvent() { ++heard; }

    int heard = 0;
    KillboxTestHUD hud;
    HUDOnlyView view;
    KillboxTestLevel level;
    GameServices services;
    SpawnManager spawns;
    std::vector<std::unique_ptr<Object>> objects;
    std::vector<String> listened;
};

// The headlines of whole runs: mission waves announce reinforcements, the wave after the target completes the
// mission, the rest are bonus waves counted from the target, and clearing the last plays the outro. Later firings
// change nothing: no rising counter, no second outro, no countdown.
TEST_F(KillboxWaveTest, TheBannersOfWholeRuns)
{
    struct Case {
        int waves;
        int target;
        std::vector<std::string> banners;
    };
    // With 5 waves and a target of 3, waves 4 and 5 are the bonus rounds, shown as 1 of 2 and 2 of
    // 2 since 5 - 3 = 2. With a target of 0 nothing is subtracted, so wave 2 reads 2 of 3, while
    // the first wave still gets the plain headline, "Wave 1 of 0". Clearing the last wave gives
    // the outro alone, without a "Done" line.
    const Case cases[] = {
        {5, 3,
         {"Wave 1 of 3", "Done hud_survival_goodjob", "Next 2 of 3 hud_survival_reinforcements",
          "Done hud_survival_goodjob", "Next 3 of 3 hud_survival_reinforcements", "Done hud_survival_missioncomplete",
          "Next 1 of 2 hud_survival_bonusround bonus", "Done hud_survival_goodjob",
          "Next 2 of 2 hud_survival_bonusround bonus", "Outro"}},
        {3, 0,
         {"Wave 1 of 0", "Done hud_survival_goodjob", "Next 2 of 3 hud_survival_bonusround bonus",
          "Done hud_survival_goodjob", "Next 3 of 3 hud_survival_bonusround bonus", "Outro"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.waves) + " waves, target " + std::to_string(c.target));
        // The HUD and the event count belong to the fixture and carry over from case to case.
        hud.banners.clear();
        heard = 0;
        KillboxWaveEventComponent& killbox =
            MakeKillbox("NumWaves=" + std::to_string(c.waves) + "\nMissionTargetWave=" + std::to_string(c.target) +
                        "\nStartupDelayTime=2\nTimeBetweenWaves=1.5\n");
        ASSERT_EQ(killbox.GetWaveEventNames().GetSize(), static_cast<std::uint32_t>(c.waves));
        EXPECT_EQ(killbox.GetWaveEventNames()[0], String("Arena.Wave01"));

        // No wave is running yet, so this first firing clears nothing: it starts the 2-second
        // start-up delay, whose end brings wave 1.
        ClearWave(killbox);
        EXPECT_EQ(killbox.GetCurrentWave(), 1);
        EXPECT_TRUE(level.wavesActive);
        // One clearing per wave, which with the starting call makes six firings for five waves.
        for (int wave = 1; wave <= c.waves; ++wave)
            ClearWave(killbox);
        EXPECT_EQ(hud.banners, c.banners);
        // Clearing the last wave still moves the counter on, so a finished run of 5 waves reads 6.
        EXPECT_EQ(killbox.GetCurrentWave(), c.waves + 1);
        EXPECT_FALSE(level.wavesActive) << "cleared after the last wave";
        EXPECT_EQ(heard, c.waves) << "one wave event per wave";

        // Two firings after the end, matched by the ignored count of 2 below.
        ClearWave(killbox);
        ClearWave(killbox);
        EXPECT_EQ(killbox.GetCurrentWave(), c.waves + 1);
        EXPECT_EQ(hud.banners.size(), c.banners.size()) << "no replayed outro";
        EXPECT_LT(killbox.GetCountdown(), 0.0f);
        EXPECT_EQ(killbox.GetIgnoredActivationCount(), 2u);
        // Every killbox here listens to "Arena.WaveCleared", so one left over would answer the
        // firings of the next case and add its own banners.
        DropKillboxes();
    }
}

// The countdowns: the start-up delay before wave 1 (0 starts it on the next tick), the time between waves after
// each clearing but the last.
TEST_F(KillboxWaveTest, CountdownsBeforeEachWave)
{
    // Without a MissionTargetWave key the run behaves as with a target of 0, which is why wave 2
    // is announced as a bonus round further down.
    KillboxWaveEventComponent& quick = MakeKillbox("NumWaves=2\nStartupDelayTime=0\nTimeBetweenWaves=3\n");
    quick.ClientActivate();
    // Even a delay of 0 goes through the countdown, so the wave begins in Tick and not inside the
    // activation.
    EXPECT_EQ(quick.GetCurrentWave(), 0);
    quick.Tick(0.016f);
    EXPECT_EQ(quick.GetCurrentWave(), 1) << "a delay of 0 starts on the first tick";

    quick.ClientActivate();
    // The counter moves when wave 1 is cleared, but the banner for wave 2 waits for the countdown.
    // Between the two the killbox already reports wave 2.
    EXPECT_EQ(quick.GetCurrentWave(), 2) << "the wave ends at once";
    EXPECT_FLOAT_EQ(quick.GetCountdown(), 3.0f);
    quick.Tick(2.9f);
    EXPECT_EQ(hud.banners.back(), "Done hud_survival_goodjob") << "wave 2 not announced before its time";
    // 2.9 of the 3 seconds have passed, so 0.1 is left and this tick of 0.2 carries the countdown
    // past its end.
    quick.Tick(0.2f);
    EXPECT_EQ(hud.banners.back(), "Next 2 of 2 hud_survival_bonusround bonus");
    quick.ClientActivate();
    EXPECT_LT(quick.GetCountdown(), 0.0f) << "no countdown after the last wave";
}

// The schedules the survival mode hands over: a second entry for a wave replaces the first's file; each wave clears
// the current schedule and starts its own with the arena as context; a wave without one leaves none current.
TEST_F(KillboxWaveTest, WaveSchedulesReplaceAndStart)
{
    // A header and a single row, just enough for the spawn manager to accept it as a schedule.
    // This test makes no spawner and looks only at which schedule is current.
    const char* const table = "Row,RobotType,SpawnTime,SpawnerName,Group,Cost\n1,TestBot,1,Spawn_Nowhere_1,A,1\n";
    const FilePath first = FilePath::CreateConfigFilePath(String("SpawnSchedules\\KillboxFirst.csv"));
    const FilePath second = FilePath::CreateConfigFilePath(String("SpawnSchedules\\KillboxSecond.csv"));
    // The schedules are registered from memory under their paths before a wave asks for them. The
    // length passed leaves out the terminating zero.
    ASSERT_TRUE(spawns.AddScheduledSpawnsFromText(first, table, static_cast<std::uint32_t>(std::strlen(table))));
    ASSERT_TRUE(spawns.AddScheduledSpawnsFromText(second, table, static_cast<std::uint32_t>(std::strlen(table))));

    KillboxWaveEventComponent& killbox = MakeKillbox("NumWaves=3\nMissionTargetWave=3\n");
    killbox.SetWaveSchedule(1, first);
    killbox.SetWaveSchedule(1, second);
    killbox.SetWaveSchedule(3, first);
    // Three calls leave two entries, because the second call for wave 1 changed the entry it found
    // instead of adding one.
    ASSERT_EQ(killbox.GetWaveSchedules().GetSize(), 2u);
    EXPECT_EQ(killbox.GetWaveSchedules()[0].schedule, second);

    // The settings give no delays, so the default ones have to run out within the 5 seconds that
    // ClearWave ticks. This call starts wave 1; the next two clear waves 1 and 2.
    ClearWave(killbox);
    EXPECT_EQ(spawns.GetCurrentSchedule(), second);
    ClearWave(killbox);
    EXPECT_FALSE(spawns.GetCurrentSchedule().IsValid()) << "wave 2 has no schedule";
    ClearWave(killbox);
    EXPECT_EQ(spawns.GetCurrentSchedule(), first);
}

// A host and a client in this process over 127.0.0.1, each with a killbox under the same id.
class KillboxWaveNetworkTest : public KillboxWaveTest {
protected:
    static constexpr Net::NetworkID KillboxId = 0x3B00;

    void SetUp() override
    {
        KillboxWaveTest::SetUp();
        ASSERT_TRUE(peers.Connect());
        // Separate scopes keep an event meant for one killbox from reaching the other in the
        // shared event manager.
        onHost = &MakeKillbox("NumWaves=3\nMissionTargetWave=2\nStartupDelayTime=1\n", "Host.SurvivalMode");
        onClient = &MakeKillbox("NumWaves=3\nMissionTargetWave=2\nStartupDelayTime=1\n", "Client.SurvivalMode");
        onHost->SetNetworkManager(peers.host.get());
        onClient->SetNetworkManager(peers.client.get());
        // Both ends use the same id, so a call sent for the killbox on one side finds its
        // counterpart on the other. The network managers are attached first.
        ASSERT_TRUE(onHost->GetNetworkIdentity().SetNetworkID(KillboxId));
        ASSERT_TRUE(onClient->GetNetworkIdentity().SetNetworkID(KillboxId));
    }
    void TearDown() override
    {
        // The killboxes hold plain pointers to the two network managers, so they go before the
        // connection does. The base TearDown then finds nothing left to drop.
        DropKillboxes();
        peers.Disconnect();
        KillboxWaveTest::TearDown();
    }
    bool UpdateUntil(const std::function<bool()>& done) { return UpdateBothUntil(*peers.host, *peers.client, done); }
    bool Forge(const RPCNames::Id call, KillboxWaveEventComponent& target)
    {
        // Sends the call from the client over its first connection, which leads to the host, as if
        // the killbox there had been told to act by its peer. The result tells only whether the
        // call was sent, not whether it was accepted.
        return peers.client->CallRPC(GetRPCName(call), &target.GetNetworkIdentity(), peers.client->GetConnections()[0]);
    }

    LoopbackClient peers;
    KillboxWaveEventComponent* onHost = nullptr;
    KillboxWaveEventComponent* onClient = nullptr;
};

// The client follows the host's waves through its calls; its own firings start nothing.
TEST_F(KillboxWaveNetworkTest, TheClientFollowsTheHostsWaves)
{
    onClient->ClientActivate();
    EXPECT_LT(onClient->GetCountdown(), 0.0f) << "a client's firing does nothing";

    onHost->ClientActivate();
    // Longer than the start-up delay of 1 second, so a single tick brings the host to wave 1. The
    // client is never ticked; it gets there through the host's call.
    onHost->Tick(1.5f);
    ASSERT_EQ(onHost->GetCurrentWave(), 1);
    ASSERT_TRUE(UpdateUntil([&] { return onClient->GetCurrentWave() == 1; }));
    onHost->ClientActivate();
    ASSERT_TRUE(UpdateUntil([&] { return onClient->GetCurrentWave() == 2; }));
    // Host and client write to the same HUD, so each banner appears twice, once for each side. No
    // "Next" line follows, as the countdown after wave 1 is not ticked.
    EXPECT_EQ(hud.banners, (std::vector<std::string>{"Wave 1 of 2", "Wave 1 of 2", "Done hud_survival_goodjob",
                                                     "Done hud_survival_goodjob"}));
    EXPECT_EQ(onClient->GetRefusedCallCount(), 0u);
}

// Wave calls forged by a client reach the host's handlers, which refuse them; the current wave of a late joiner is
// taken only within 0 to NumWaves + 1.
TEST_F(KillboxWaveNetworkTest, ForgedWaveCallsAreRefusedAndTheLateJoinerGetsTheWave)
{
    testing::internal::CaptureStderr();
    ASSERT_TRUE(Forge(RPCNames::KillboxWaveEventComponent_StartWave, *onClient));
    ASSERT_TRUE(Forge(RPCNames::KillboxWaveEventComponent_EndWave, *onClient));
    // The host answers only while both ends are updated, so the test waits for the two refusals
    // before it reads the log.
    ASSERT_TRUE(UpdateUntil([&] { return onHost->GetRefusedCallCount() == 2; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Survival: StartWave from "), std::string::npos) << log;
    EXPECT_EQ(onHost->GetCurrentWave(), 0);
    EXPECT_TRUE(hud.banners.empty());
    // Called outside a remote call on the host, the handlers refuse too.
    testing::internal::CaptureStderr();
    onHost->ReceiveCurrentWave(2);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(onHost->GetCurrentWave(), 0);

    // Sets the host's own wave, which SendCurrentWave then passes on to the client as it would for
    // a late joiner.
    onHost->ClientReceiveCurrentWave(3);
    onHost->SendCurrentWave(peers.host->GetConnections()[0]);
    ASSERT_TRUE(UpdateUntil([&] { return onClient->GetCurrentWave() == 3; }));
    testing::internal::CaptureStderr();
    // With three waves the client accepts 0 to 4, where 4 means that the run is over. The values 5
    // and -1 lie just outside at either end, so both are refused and the client stays at wave 3.
    onHost->ClientReceiveCurrentWave(5);
    onHost->SendCurrentWave(peers.host->GetConnections()[0]);
    onHost->ClientReceiveCurrentWave(-1);
    onHost->SendCurrentWave(peers.host->GetConnections()[0]);
    ASSERT_TRUE(UpdateUntil([&] { return onClient->GetRefusedCallCount() == 2; }));
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(onClient->GetCurrentWave(), 3);
}

} // namespace
} // namespace Kestrum::Test
