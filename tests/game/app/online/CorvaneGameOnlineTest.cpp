#include "core/events/GameEventManager.h"
#include "core/files/FilePath.h"
#include "core/settings/IniSection.h"
#include "engine/SessionInterface.h"
#include "engine/SessionPlayer.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "online/RPCArguments.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDMember.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// The player-character ids come from their own pool of sixteen; a full pool gives none instead of an id that
// another player's set holds.
TEST(PlayerCharacterIds, ThePoolHandsOutFreeIdsInTurnAndRefusesWhenFull)
{
    ClearNetworkObjectIds();
    CorvaneGameApp::ResetPlayerCharacterIdCursor();
    EXPECT_EQ(CorvaneGameApp::DrawPlayerCharacterId(), 1653);
    ReserveNetworkObjectId(1653);
    ReserveNetworkObjectId(1655);
    EXPECT_EQ(CorvaneGameApp::DrawPlayerCharacterId(), 1654) << "the cursor moved on past the first draw";
    ReserveNetworkObjectId(1654);
    EXPECT_EQ(CorvaneGameApp::DrawPlayerCharacterId(), 1656) << "a used id is skipped";

    for (std::uint16_t id = 1653; id <= 1668; ++id)
        ReserveNetworkObjectId(id);
    EXPECT_EQ(CorvaneGameApp::DrawPlayerCharacterId(), NoNetworkObjectId);
    EXPECT_EQ(CorvaneGameApp::DrawPlayerCharacterId(), NoNetworkObjectId);

    // A freed id is found again after the wrap.
    ReleaseNetworkObjectId(1654);
    EXPECT_EQ(CorvaneGameApp::DrawPlayerCharacterId(), 1654);
    ClearNetworkObjectIds();
    CorvaneGameApp::ResetPlayerCharacterIdCursor();
}

// The waiting screen's health bar: frames 1 to 101, truncated toward zero; nothing to divide by shows none.
TEST(WaitInProgressScreen, TheHealthBarFrameFollowsTheHealth)
{
    struct Case {
        float health;
        float maxHealth;
        std::uint32_t frame;
    };
    for (const Case& c : {Case{37.9f, 100.0f, 38u}, Case{100.0f, 100.0f, 101u}, Case{0.0f, 100.0f, 1u},
                          Case{0.5f, 100.0f, 1u}, Case{50.0f, 200.0f, 26u}, Case{-5.0f, 100.0f, 1u},
                          Case{10.0f, 0.0f, 1u}, Case{150.0f, 100.0f, 101u}})
        EXPECT_EQ(CorvaneGameApp::GetHealthBarFrame(c.health, c.maxHealth), c.frame) << c.health << "/" << c.maxHealth;
}

// A bare machine of the game on 127.0.0.1: its network manager and the application's object (id 18).
struct PeerMachine {
    void Start()
    {
        ASSERT_TRUE(network.Initialize());
        network.SetPort(0);
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(object.SetNetworkID(CorvaneGameApp::NetworkId));
        object.SetParent(this);
    }

    NetworkManager network;
    Net::NetworkIDObject object;
};

class CorvaneGameOnlineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteEmptyLevelsFile(content);
        WriteTextFile(content.GetPath() / "Data" / "Config" / "online.ini", "[Online]\nMaxClients=3\n");
        application = std::make_unique<CorvaneGameApp>(MakeEngine(content, {"game", "-van", "-SteamId=7"}));
        ASSERT_TRUE(application->IsEngineStarted());
        application->Initialize();
        ASSERT_NE(NetworkManager::GetInstance(), nullptr);
        peer.Start();
    }

    void TearDown() override
    {
        if (application)
            application->Shutdown();
        application.reset();
    }

    template <class Condition>
    bool RunUntil(Condition condition)
    {
        return WaitUntil([&] {
            application->Update(0.016f);
            peer.network.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    // Runs both machines a few frames, so that a call sent now has arrived and been handled or refused.
    void Settle()
    {
        for (int frame = 0; frame < 30; ++frame) {
            application->Update(0.016f);
            peer.network.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    static String Address(const std::uint16_t port)
    {
        return String(("127.0.0.1|" + std::to_string(port)).c_str());
    }

    EngineContentFolder content;
    PeerMachine peer;
    std::unique_ptr<CorvaneGameApp> application;
};

struct EventCounter {
    static void OnEvent() { ++count; }
    static inline int count = 0;
};

// The application is a client of the bare machine, which plays the host.
class ClientApplication : public CorvaneGameOnlineTest {
protected:
    void SetUp() override
    {
        CorvaneGameOnlineTest::SetUp();
        ASSERT_TRUE(peer.network.StartServer());
        NetworkManager& client = *NetworkManager::GetInstance();
        client.Connect(Address(peer.network.GetListeningPort()));
        ASSERT_TRUE(RunUntil([&] { return client.GetConnectionCount() == 1 && peer.network.GetConnectionCount() == 1; }));
    }

    void SendFromHost(const char* eventName)
    {
        EXPECT_TRUE(peer.network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientTriggerEvent), &peer.object,
                                         eventName, Net::UnassignedNetworkGuid));
    }
};

// The host's event names reach only what the level's event components hold; the game's own events and events
// that take arguments are not the host's to fire.
TEST_F(ClientApplication, TheHostTriggersOnlyEventsTheLevelsComponentsHold)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    EventCounter::count = 0;
    const std::int32_t level = events.AcquireEventName(String("Room1.DoorOpen"));
    ASSERT_GE(level, 0);
    ASSERT_TRUE(events.AddFunctionCallback(level, &EventCounter::OnEvent));
    const std::int32_t own = events.FindEvent(String("OnLevelCompleted"));
    ASSERT_GE(own, 0);
    ASSERT_TRUE(events.AddFunctionCallback(own, &EventCounter::OnEvent));

    SendFromHost("OnLevelCompleted");
    SendFromHost("NoSuchEvent");
    SendFromHost("");
    SendFromHost("Room1.DoorOpen");
    ASSERT_TRUE(RunUntil([&] { return EventCounter::count >= 1; }));
    Settle();
    EXPECT_EQ(EventCounter::count, 1);

    events.RemoveFunctionCallback(own, &EventCounter::OnEvent);
    events.RemoveFunctionCallback(level, &EventCounter::OnEvent);
    events.ReleaseEventName(level);
}

// The host's level-flow calls arrive: the player count and the level's end.
TEST_F(ClientApplication, TheHostsPlayerCountAndLevelEndReachTheClient)
{
    EXPECT_TRUE(peer.network.CallRPC(
        GetRPCName(RPCNames::CorvaneGameApp_ClientReceivePlayerCountForGameplayInitialization), &peer.object,
        std::int32_t{3}, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(RunUntil([&] { return application->GetGameplayPlayerCount() == 3; }));
    GameEventManager& events = *GameEventManager::GetInstance();
    EventCounter::count = 0;
    const std::int32_t completed = events.FindEvent(String("OnLevelCompleted"));
    ASSERT_TRUE(events.AddFunctionCallback(completed, &EventCounter::OnEvent));
    EXPECT_TRUE(peer.network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientLevelCompleted), &peer.object,
                                     std::int8_t{3}, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(RunUntil([&] { return EventCounter::count == 1; }));
    EXPECT_FALSE(application->IsLevelActive());
    events.RemoveFunctionCallback(completed, &EventCounter::OnEvent);
}

// The application hosts; the bare machine is a client that forges calls.
class HostApplication : public CorvaneGameOnlineTest {
protected:
    void SetUp() override
    {
        CorvaneGameOnlineTest::SetUp();
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        peer.network.Connect(Address(host.GetListeningPort()));
        ASSERT_TRUE(RunUntil([&] { return host.GetConnectionCount() == 1; }));
    }
};

// A client names a mission by text: only a mission of an adventure this machine knows is started; a made-up
// name never becomes a level file to load.
TEST_F(HostApplication, AClientsSwitchToAnUnknownMissionIsRefused)
{
    const RPCName& call = GetRPCName(RPCNames::CorvaneGameApp_ServerSwitchToLevel);
    for (const char* const name : {"Adventure9", "..\\..\\etc\\passwd", "Van", ""})
        EXPECT_TRUE(peer.network.CallRPC(call, &peer.object, String(name), std::uint16_t{0}, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(peer.network.CallRPC(call, &peer.object, String("Adventure1"), std::uint16_t{0xFFFF},
                                     Net::UnassignedNetworkGuid));
    for (int frame = 0; frame < 40; ++frame) {
        application->Update(0.016f);
        peer.network.Update(0.016f);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const String pending(application->GetPendingMissionKey().GetName());
        for (const char* const name : {"Adventure9", "..\\..\\etc\\passwd", "Adventure1"})
            ASSERT_NE(pending, String(name));
    }
}

// Calls only the host may send are refused from a client: the level's start, end and events.
TEST_F(HostApplication, AClientCannotEndTheHostsLevelOrTriggerItsEvents)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    EventCounter::count = 0;
    const std::int32_t level = events.AcquireEventName(String("Room1.DoorOpen"));
    ASSERT_TRUE(events.AddFunctionCallback(level, &EventCounter::OnEvent));
    const bool activeBefore = application->IsLevelActive();
    EXPECT_TRUE(peer.network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientTriggerEvent), &peer.object,
                                     "Room1.DoorOpen", Net::UnassignedNetworkGuid));
    EXPECT_TRUE(peer.network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientLevelCompleted), &peer.object,
                                     std::int8_t{1}, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(peer.network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ClientReceivePlayerCountForGameplayInitialization),
                                     &peer.object, std::int32_t{4}, Net::UnassignedNetworkGuid));
    Settle();
    EXPECT_EQ(EventCounter::count, 0);
    EXPECT_FALSE(application->IsTallyScreenShown());
    EXPECT_EQ(application->IsLevelActive(), activeBefore);
    EXPECT_NE(application->GetGameplayPlayerCount(), 4u);
    events.RemoveFunctionCallback(level, &EventCounter::OnEvent);
    events.ReleaseEventName(level);
}

// Input and join requests wait while the splash screen is up or a screen request is queued; other screens do
// not hold them.
TEST_F(CorvaneGameOnlineTest, InputWaitsForLoadingAndSplashScreens)
{
    GUIManager& gui = *GUIManager::GetInstance();
    for (int frame = 0; frame < 5; ++frame)
        application->Update(0.016f);
    ASSERT_TRUE(application->IsIdleOrPlaying());
    ASSERT_TRUE(application->IsInputAllowed()) << gui.PrintScreenState().CStr();
    for (const char* const name : {"Splasher", "FxGUIScreenNonModal"}) {
        SCOPED_TRACE(name);
        const bool holds = String(name) == String("Splasher");
        ASSERT_NE(gui.PushScreen(String(name)), nullptr);
        EXPECT_FALSE(application->IsInputAllowed()) << "a queued push holds input";
        gui.Advance(0.016f);
        EXPECT_EQ(application->IsInputAllowed(), !holds);
        ASSERT_TRUE(gui.QueueScreenRequestByName(String(name)));
        EXPECT_FALSE(application->IsInputAllowed()) << "a queued request holds input too";
        gui.Advance(0.016f);
        EXPECT_TRUE(application->IsInputAllowed());
    }
}

class AttractMovies : public CorvaneGameOnlineTest {
protected:
    void SetUp() override
    {
        WriteTextFile(content.GetPath() / "Data" / "Config" / "gui.ini",
                      "[GlobalSettings]\nAttractMoviesAllowedScreens=FxGUIScreenNonModal\n"
                      "AttractMoviesTimeInSeconds=30\nAttractMovies=attract1.bik, attract2.bik\n");
        CorvaneGameOnlineTest::SetUp();
    }
};

// The idle time runs only while an allowed screen is up, starts again once it reaches the threshold (this
// platform plays no video) and on any button or moved axis.
TEST_F(AttractMovies, TheIdleTimeRunsOnAllowedScreensAndRestartsOnInput)
{
    GUIManager& gui = *GUIManager::GetInstance();
    application->SetAttractIdleTime(0.0f);
    UpdateAttractMovies(*application, 10.0f);
    EXPECT_EQ(application->GetAttractIdleTime(), 0.0f) << "no allowed screen is up";
    ASSERT_NE(gui.PushScreen(String("FxGUIScreenNonModal")), nullptr);
    UpdateAttractMovies(*application, 10.0f);
    UpdateAttractMovies(*application, 19.5f);
    EXPECT_EQ(application->GetAttractIdleTime(), 29.5f);
    UpdateAttractMovies(*application, 0.5f);
    EXPECT_EQ(application->GetAttractIdleTime(), 0.0f) << "30 reached: a movie was chosen";
    EXPECT_FALSE(application->IsAttractMoviePlaying());

    UpdateAttractMovies(*application, 5.0f);
    application->OnAttractAxisEvent(0.0f);
    EXPECT_EQ(application->GetAttractIdleTime(), 5.0f);
    application->OnAttractAxisEvent(-0.25f);
    EXPECT_EQ(application->GetAttractIdleTime(), 0.0f);
    UpdateAttractMovies(*application, 5.0f);
    application->OnAttractButtonEvent();
    EXPECT_EQ(application->GetAttractIdleTime(), 0.0f);

    GUIManager* const manager = GUIManager::GetInstance();
    const IniSection* const section = manager->GetSettingsSection(String("GlobalSettings"));
    ASSERT_NE(section, nullptr);
    const String chosen = application->PickAttractMovie(*section).GetAbsoluteFilename();
    EXPECT_TRUE(chosen.EndsWith(String("Content\\attract1")) || chosen.EndsWith(String("Content\\attract2")))
        << chosen.CStr();
}

// A bare client of the sample game's host that reports the host's level loaded and keeps, by session index,
// the players the host sends it; none of its users ever takes a session record.
struct LoadedLevelPeer {
    void Start()
    {
        ASSERT_TRUE(network.Initialize());
        network.SetPort(0);
        for (Net::NetworkIDObject* const object : {&application, &gameInfo}) {
            object->SetNetworkIDManager(network.GetNetworkIDManager());
            object->SetParent(this);
        }
        ASSERT_TRUE(application.SetNetworkID(CorvaneGameApp::NetworkId));
        ASSERT_TRUE(gameInfo.SetNetworkID(GameInfo::NetworkId));
        ASSERT_TRUE(network.BindRPC<RPCNames::CorvaneGameApp_RPC_InternalClientReceivePlayer>(
            &LoadedLevelPeer::OnPlayer));
    }
    void OnPlayer(const std::uint32_t sessionIndex, std::uint16_t, std::uint64_t, const Vector3D&)
    {
        players.push_back(static_cast<std::int32_t>(sessionIndex));
    }
    bool Received(const std::int32_t sessionIndex) const
    {
        return std::find(players.begin(), players.end(), sessionIndex) != players.end();
    }

    NetworkManager network;
    Net::NetworkIDObject application;
    Net::NetworkIDObject gameInfo;
    std::vector<std::int32_t> players;
};

class HostedSampleGame : public SampleGameTest {
protected:
    HostedSampleGame() : SampleGameTest("kestrum-hosted-sample", nullptr, {"-Host", "-Port=0"}) {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        peer.Start();
    }

    // The game's frames as its main loop runs them (the engine's subsystems, then the game), and the peer's.
    bool Run(const std::function<bool()>& condition)
    {
        return WaitUntil([&] {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 60.0f);
            peer.network.Update(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    static String Address(const std::uint16_t port)
    {
        return String(("127.0.0.1|" + std::to_string(port)).c_str());
    }

    LoadedLevelPeer peer;
};

// A machine that has the level hears of every player the host makes after it said so, also when none of its
// users has a session record yet (its first user's record can come after the host's next player).
TEST_F(HostedSampleGame, AMachineThatHasTheLevelLearnsOfPlayersMadeLater)
{
    NetworkManager& host = *NetworkManager::GetInstance();
    ASSERT_TRUE(Run([] { return Player::GetPlayerCount() == 1; }));
    peer.network.Connect(Address(host.GetListeningPort()));
    ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && peer.network.GetConnectionCount() == 1; }));

    const GameInfo& gameInfo = *m_application->GetEngine().GetGameInfo();
    ASSERT_FALSE(gameInfo.GetLevelName().IsEmpty());
    ASSERT_TRUE(peer.network.CallRPC(GetRPCName(RPCNames::GameInfo_ServerFinishedLoadingLevel), &peer.gameInfo,
                                     gameInfo.GetLevelName().CStr(), static_cast<std::uint16_t>(gameInfo.GetMissionIndex()),
                                     Net::UnassignedNetworkGuid));
    const std::int32_t first = Player::GetPlayer(0)->GetSessionPlayerIndex();
    ASSERT_TRUE(Run([&] { return peer.Received(first); })) << "the running level's player";

    // A second user of the host takes a slot: the van's level makes its player and tells the machine.
    SessionInterface& session = *m_application->GetEngine().GetSession();
    ASSERT_TRUE(Run([&] { return session.FindPlayerByLocalUser(1).IsValid(); }));
    ASSERT_TRUE(session.JoinGame(1));
    ASSERT_TRUE(Run([] { return Player::GetPlayerCount() == 2; }));
    const std::int32_t second = session.FindPlayerByLocalUser(1).GetIndex();
    EXPECT_TRUE(Run([&] { return peer.Received(second); }));
    EXPECT_EQ(std::count(peer.players.begin(), peer.players.end(), second), 1);
}

} // namespace
} // namespace Kestrum::Test
