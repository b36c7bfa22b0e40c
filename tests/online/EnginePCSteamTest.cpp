/*
 * Runs the Steam engine through start-up, ticks and shutdown and checks the world and online
 * managers it owns. RecordingEnginePCSteam notes each subsystem before passing the call on to the
 * real engine, which lets the tests compare the start order with the stop order and see which
 * start failed. The tests reach the managers through the engine's getters and process-wide
 * pointers, which must be null again after Shutdown. The last two tests use NetworkManager and
 * GameInfo without an engine.
 */
#include "core/events/GameEventManager.h"
#include "engine/SessionInterface.h"
#include "engine/console/Console.h"
#include "online/EnginePCSteam.h"
#include "online/GameInfo.h"
#include "online/NetworkManager.h"
#include "tests/engine/EngineTestSupport.h"
#include "world/animation/AnimationRuntime.h"
#include "core/objects/Object.h"
#include "platform/physics/PhysicsSdk.h"
#include "world/physics/PhysXContactListener.h"
#include "world/physics/PhysXManager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Arguments = std::vector<const char*>;

// Records the steps, and whether the network was still connected when shutdown began.
class RecordingEnginePCSteam : public EnginePCSteam {
public:
    RecordingEnginePCSteam(const std::string& baseFolder, const Arguments& arguments)
        : EnginePCSteam(static_cast<int>(arguments.size()), arguments.data())
    {
        SetBaseFolder(String(baseFolder.c_str()));
    }

    std::vector<EngineSubsystem> starts;
    std::vector<EngineSubsystem> stops;
    // Starts as true, so the check for false passes only if a stop took place and found the
    // network offline.
    bool networkConnectedAtFirstStop = true;

protected:
    bool StartSubsystem(EngineSubsystem subsystem) override
    {
        // Noted before the attempt, so a subsystem that fails to start is the last entry.
        starts.push_back(subsystem);
        return EnginePCSteam::StartSubsystem(subsystem);
    }
    void StopSubsystem(EngineSubsystem subsystem) override
    {
        // Sampled at the first stop only, before anything has been taken down. A missing manager
        // counts as not connected.
        if (stops.empty())
            networkConnectedAtFirstStop = NetworkManager::GetInstance() &&
                                          NetworkManager::GetInstance()->GetNetworkMode() != NetworkMode::Offline;
        stops.push_back(subsystem);
        EnginePCSteam::StopSubsystem(subsystem);
    }
};

class EnginePCSteamTest : public testing::Test {
protected:
    EngineContentFolder content;
    Arguments arguments = {"game", "-maxfps=1000"};
    // Built from the two members above, which must stay declared before it.
    RecordingEnginePCSteam engine{content.GetBaseFolder(), arguments};
};

TEST_F(EnginePCSteamTest, CreatesTheWorldAndOnlineManagersInOrderAndReleasesThemInReverse)
{
    ASSERT_TRUE(engine.Initialize());
    // Port 0 lets the system choose a free port. The server is started so that Shutdown has a live
    // network mode to end.
    NetworkManager::GetInstance()->SetPort(0);
    ASSERT_TRUE(NetworkManager::GetInstance()->StartServer());

    PhysXManager* const physics = engine.GetPhysicsManager();
    ASSERT_NE(physics, nullptr);
    EXPECT_TRUE(physics->IsInitialized());
    EXPECT_EQ(engine.GetDeferredQueue(DeferredQueueSlot::PhysicsContactReports), &physics->GetContactReportQueue());
    EXPECT_EQ(engine.GetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports), &physics->GetTriggerReportQueue());
    // Raycasts of a scene with debug drawing on are drawn through the engine's debug renderer.
    EXPECT_EQ(physics->GetDebugRenderer(), engine.GetDebugRenderer());
    EXPECT_NE(AnimationRuntime::GetInstance(), nullptr);
    ASSERT_NE(engine.GetGameInfo(), nullptr);
    EXPECT_TRUE(engine.GetGameInfo()->HasNetworkObject());
    ASSERT_NE(NetworkManager::GetInstance(), nullptr);
    EXPECT_TRUE(NetworkManager::GetInstance()->HasPeer());
    EXPECT_NE(engine.GetSession(), nullptr);
    EXPECT_NE(engine.GetProfiles(), nullptr);

    engine.Shutdown();
    // Starts A, B, C must be matched by stops C, B, A. The size check then catches a start order
    // that is too short.
    std::vector<EngineSubsystem> reversedStops = engine.stops;
    std::reverse(reversedStops.begin(), reversedStops.end());
    EXPECT_EQ(reversedStops, engine.starts);
    EXPECT_EQ(engine.starts.size(), static_cast<std::size_t>(EngineSubsystem::Count));
    // Shutdown has to take the network offline before it stops its first subsystem.
    EXPECT_FALSE(engine.networkConnectedAtFirstStop);

    // The two queues are members of the physics manager, so the engine must forget them together
    // with it; an old pointer would name freed memory.
    EXPECT_EQ(engine.GetPhysicsManager(), nullptr);
    EXPECT_EQ(engine.GetDeferredQueue(DeferredQueueSlot::PhysicsContactReports), nullptr);
    EXPECT_EQ(engine.GetDeferredQueue(DeferredQueueSlot::PhysicsTriggerReports), nullptr);
    EXPECT_EQ(AnimationRuntime::GetInstance(), nullptr);
    EXPECT_EQ(engine.GetGameInfo(), nullptr);
    EXPECT_EQ(NetworkManager::GetInstance(), nullptr);
    EXPECT_EQ(engine.GetSession(), nullptr);
    EXPECT_EQ(GameEventManager::GetInstance(), nullptr);
}

TEST_F(EnginePCSteamTest, TheConsoleNetworkCommandsReachTheNetworkManager)
{
    ASSERT_TRUE(engine.Initialize());
    Console* const console = engine.GetConsole();
    ASSERT_NE(console, nullptr);
    // The third line has its minimum above its maximum (200 > 100), so it is refused and the range
    // 20 to 180 of the second line stays.
    for (const char* line : {"setpacketloss 0.25", "setlatencyrange 20 180", "setlatencyrange 200 100"}) {
        console->SetInputLine(String(line));
        console->ExecuteLine();
    }
    const NetworkManager* const network = NetworkManager::GetInstance();
    ASSERT_NE(network, nullptr);
    EXPECT_FLOAT_EQ(network->GetSimulatedPacketLoss(), 0.25f);
    EXPECT_EQ(network->GetSimulatedLatencyMinimum(), 20);
    EXPECT_EQ(network->GetSimulatedLatencyMaximum(), 180);
    engine.Shutdown();
    // The console's pointer is static and outlives the engine, so shutdown has to clear it.
    EXPECT_EQ(Console::GetNetworkSimulation(), nullptr);
}

// The event callback is a plain function without a context, so its count is a global that each
// test using it sets back to 0.
int g_kicks = 0;
void CountKick() { ++g_kicks; }

TEST_F(EnginePCSteamTest, EachTickTicksTheSessionAndTheGameInformation)
{
    ASSERT_TRUE(engine.Initialize());
    g_kicks = 0;
    GameEventManager& events = *GameEventManager::GetInstance();
    // The game registers the online events; the game information finds them by name.
    ASSERT_GE(events.RegisterEvent(String(GameInfo::KickedEventName)), 0);
    ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(String(GameInfo::KickedEventName)), &CountKick));

    // Only marks the kick as pending. The event is raised by the next Tick, which also clears the
    // mark, so the second Tick below adds nothing.
    engine.GetGameInfo()->ClientKicked();
    engine.GetSession()->SetUserOnlineState(0, SessionInterface::SignedInOnline);
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(g_kicks, 1);
    EXPECT_FALSE(engine.GetGameInfo()->IsKickPending());
    EXPECT_EQ(engine.GetSession()->GetUserSignInState(0), SessionInterface::SignedInOnline);
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(g_kicks, 1);
    engine.Shutdown();
}

// A game component that counts the contacts its object receives.
class CountingGameComponent : public Component, public PhysXContactListener {
public:
    CountingGameComponent() : Component(ComponentTypes::Game, String("Unknown CountingGameComponent")) {}
    void OnContact(Object*, const char*, const char*, std::uint32_t, const Vector3D&, const Vector3D&,
                   const Vector3D&) override
    {
        ++calls;
    }
    int calls = 0;
};

TEST_F(EnginePCSteamTest, TheFrameWaitDrainsThePhysicsReports)
{
    ASSERT_TRUE(engine.Initialize());
    PhysXManager& physics = *engine.GetPhysicsManager();
    ASSERT_TRUE(physics.CreateScene(Vector3D(0.0f, 0.0f, -666.0f), AABB(), PhysXGroupCollisionList()));
    Object object;
    auto* const game = new CountingGameComponent();
    object.SetGameComponent(game);
    PhysXContactEvent contact;
    // Only one side of the contact names an object, so ten contacts make ten calls on the
    // component.
    contact.handleA = object.GetHandle();
    for (int i = 0; i < 10; ++i)
        physics.GetScene()->GetContactReport().Push(contact);
    physics.GetScene()->GetTriggerReport().Push(PhysXTriggerEvent{});

    // Each wait passes at least once and takes a third plus one: 10, 6, 3, 1, 0.
    EXPECT_TRUE(engine.Tick());
    // 10 / 3 + 1 = 4 are taken and 6 stay; fewer may stay, as one wait can pass more than once.
    // The single trigger report goes in the first pass, since 1 / 3 + 1 = 1.
    EXPECT_LE(physics.GetPendingContactReportCount(), 6u);
    EXPECT_EQ(physics.GetPendingTriggerReportCount(), 0u);
    // Three more passes are enough even at one per tick: 6 - 3 = 3, 3 - 2 = 1, 1 - 1 = 0.
    for (int tick = 0; tick < 3; ++tick)
        engine.Tick();
    EXPECT_EQ(physics.GetPendingContactReportCount(), 0u);
    EXPECT_EQ(game->calls, 10);
    // Must come before Shutdown, which releases the manager that this reference names.
    physics.DestroyScene();
    engine.Shutdown();
}

TEST_F(EnginePCSteamTest, APhysicsSdkThatCannotBeCreatedStopsStartUp)
{
    // Only one SDK may exist at a time.
    Physics::PhysicsSdk* const other = Physics::PhysicsSdk::Create(nullptr, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_FALSE(engine.Initialize());
    EXPECT_EQ(engine.GetPhysicsManager(), nullptr);
    EXPECT_EQ(engine.starts.back(), EngineSubsystem::PhysicsManager);
    engine.Shutdown();
    // A subsystem whose start failed is not stopped, although its start was recorded.
    EXPECT_EQ(std::count(engine.stops.begin(), engine.stops.end(), EngineSubsystem::PhysicsManager), 0);
    // Held until the engine is done, and released so that later tests in this process can create
    // an SDK.
    Physics::PhysicsSdk::Release(other);
}

TEST(NetworkManagerTest, TheProcessWidePointerNamesTheLiveManager)
{
    EXPECT_EQ(NetworkManager::GetInstance(), nullptr);
    {
        NetworkManager network;
        EXPECT_EQ(NetworkManager::GetInstance(), &network);
        // Construction sets the process-wide pointer, but the peer exists only after Initialize.
        EXPECT_FALSE(network.HasPeer());
        EXPECT_TRUE(network.Initialize());
        EXPECT_TRUE(network.HasPeer());
        network.SetPort(0);
        EXPECT_TRUE(network.StartServer());
        EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Host);
        network.Disconnect();
        EXPECT_EQ(network.GetNetworkMode(), NetworkMode::Offline);
        // A second call while already offline must be harmless.
        network.Disconnect();
    }
    EXPECT_EQ(NetworkManager::GetInstance(), nullptr);
}

TEST(GameInfoTest, AKickIsAnnouncedOnceAtTheNextTick)
{
    // The inner block ends the lives of the game information and the network manager before the
    // event manager is destroyed.
    ASSERT_TRUE(GameEventManager::Create());
    {
        GameInfo info;
        g_kicks = 0;
        GameEventManager& events = *GameEventManager::GetInstance();
        // Without the game's event the kick is dropped quietly.
        info.ClientKicked();
        info.Tick();
        ASSERT_GE(events.RegisterEvent(String("Online.Kicked")), 0);
        ASSERT_TRUE(events.AddFunctionCallback(events.FindEvent(String("Online.Kicked")), &CountKick));
        // The event now exists, but the kick from before its registration must not turn up late.
        info.Tick();
        EXPECT_EQ(g_kicks, 0);
        // Two kicks before one tick merge into a single event, and the second tick finds nothing
        // pending.
        info.ClientKicked();
        info.ClientKicked();
        info.Tick();
        info.Tick();
        EXPECT_EQ(g_kicks, 1);

        EXPECT_FALSE(info.HasNetworkObject());
        NetworkManager network;
        ASSERT_TRUE(network.Initialize());
        info.Initialize();
        EXPECT_TRUE(info.HasNetworkObject());
        // Called while the network manager still lives. It is declared after info and so is
        // destroyed first.
        info.Shutdown();
        EXPECT_FALSE(info.HasNetworkObject());
    }
    GameEventManager::Destroy();
}

} // namespace
} // namespace Kestrum::Test
