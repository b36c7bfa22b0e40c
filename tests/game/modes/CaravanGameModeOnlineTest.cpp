#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/level/CaravanComponent.h"
#include "game/modes/CaravanGameMode.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "online/ReplicatedVariableSet.h"
#include "online/RPCTable.h"
#include "platform/net/RPC3.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <iterator>
#include <limits>
#include <memory>
#include <string>

namespace Kestrum::Test {
namespace {

// A host and a client manager on 127.0.0.1 in this process; the host side is either a caravan mode with its cart
// or, for values no real host sends, a bare set under the mode's id with the mode's two variables.
class CaravanModeOnlineTest : public testing::Test {
protected:
    static double Now() { return s_caravanNow; }

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        ReplicatedVariableSet::SetClock(&Now);
        view.hud = &hud;
        services.view = &view;
        services.level = &level;
        GameServices::Set(&services);
        ASSERT_TRUE(peers.Connect());
        clientMode = std::make_unique<CaravanGameMode>();
        ASSERT_EQ(clientMode->GetNetworkObject().GetNetworkID(), CaravanGameMode::NetworkId);
    }
    void TearDown() override
    {
        forged.reset();
        hostMode.reset();
        clientMode.reset();
        cart.reset();
        peers.Disconnect();
        ReplicatedVariableSet::SetClock(nullptr);
        GameServices::Set(nullptr);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }

    void MakeHostMode()
    {
        hostMode = std::make_unique<CaravanGameMode>();
        hostMode->AttachToNetwork(peers.host.get());
        ASSERT_EQ(hostMode->GetNetworkObject().GetNetworkID(), CaravanGameMode::NetworkId);
        cart = std::make_unique<Object>();
        cart->SetName(String("Cart"));
        cart->SetGameComponent(new (MemoryBudgets::Game) CaravanComponent());
        hostMode->SetCaravan(cart.get());
        hostMode->SetTimeLimit(90.0f);
    }
    void MakeForgedHost()
    {
        forged = std::make_unique<ReplicatedVariableSet>(0, static_cast<std::uint16_t>(CaravanGameMode::NetworkId),
                                                         nullptr);
        forged->AddKind1(&forgedElapsed, this, HString("ElapsedTime"), CaravanGameMode::ReplicationPeriod, 0.0f, false);
        forged->AddKind1(&forgedProgress, this, HString("ReplicatedProgress"), CaravanGameMode::ReplicationPeriod,
                         0.0f, false);
        forged->SetNetworkManager(peers.host.get());
    }

    bool UpdateUntil(const std::function<bool()>& done)
    {
        return UpdateBothUntil(*peers.host, *peers.client, [&] {
            s_caravanNow += 0.05;
            return done();
        });
    }

    static inline double s_caravanNow = 200.0;
    QuietPlayerHUD hud;
    HUDOnlyView view;
    QuietLevel level;
    GameServices services;
    LoopbackClient peers;
    std::unique_ptr<Object> cart;
    std::unique_ptr<CaravanGameMode> hostMode;
    std::unique_ptr<CaravanGameMode> clientMode;
    std::unique_ptr<ReplicatedVariableSet> forged;
    float forgedElapsed = 0.0f;
    float forgedProgress = 0.0f;
};

// The host's time and progress reach the client, whose progress is the percent over 100; the client's own frames
// count no time.
TEST_F(CaravanModeOnlineTest, TheClientFollowsTheHostsTimeAndProgress)
{
    MakeHostMode();
    hostMode->SetProgress(0.37f);
    hostMode->Update(12.5f);
    ASSERT_TRUE(UpdateUntil([&] { return clientMode->GetElapsedTime() == 12.5f; }));
    ASSERT_TRUE(UpdateUntil([&] { return clientMode->GetReplicatedProgress() == hostMode->GetReplicatedProgress(); }));
    EXPECT_FLOAT_EQ(clientMode->GetProgress(), 0.37f);
    clientMode->Update(5.0f);
    EXPECT_FLOAT_EQ(clientMode->GetElapsedTime(), 12.5f);
    EXPECT_EQ(clientMode->GetRefusedValueCount(), 0u);
}

// A value out of its range is put back to the last good one and counted; one that is not a finite number never
// gets past the network layer. The other variable's later change shows the bad one has been handled.
TEST_F(CaravanModeOnlineTest, TheClientIgnoresReplicatedValuesOutOfRange)
{
    MakeForgedHost();
    clientMode->SetTimeLimit(90.0f);
    forgedElapsed = 5.0f;
    forgedProgress = 40.0f;
    ASSERT_TRUE(UpdateUntil([&] { return clientMode->GetElapsedTime() == 5.0f && clientMode->GetProgress() == 0.4f; }));

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const struct {
        bool isProgress;
        float value;
        bool reachesTheMode;
    } cases[] = {{true, 100.5f, true}, {true, -1.0f, true},     {true, nan, false},     {true, infinity, false},
                 {false, -0.5f, true}, {false, 90.5f, true},    {false, nan, false},    {false, -infinity, false}};
    std::uint32_t refused = 0;
    float elapsed = 5.0f;
    float progress = 40.0f;
    for (const auto& test : cases) {
        SCOPED_TRACE(std::string(test.isProgress ? "progress " : "time ") + std::to_string(test.value));
        float& bad = test.isProgress ? forgedProgress : forgedElapsed;
        const HString badName(test.isProgress ? "ReplicatedProgress" : "ElapsedTime");
        float& marker = test.isProgress ? elapsed : progress;
        testing::internal::CaptureStderr();
        // Sent whether or not it counts as a change (a not-a-number never does), in the same message as the other
        // variable's new value.
        bad = test.value;
        forged->ForceSend(badName);
        marker += 1.0f;
        (test.isProgress ? forgedElapsed : forgedProgress) = marker;
        const bool settled = UpdateUntil([&] {
            return clientMode->GetElapsedTime() == elapsed && clientMode->GetReplicatedProgress() == progress;
        });
        bad = test.isProgress ? progress : elapsed;
        forged->ForceSend(badName);
        const std::string log = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(settled) << log;
        refused += test.reachesTheMode ? 1 : 0;
        EXPECT_EQ(clientMode->GetRefusedValueCount(), refused) << log;
        EXPECT_EQ(log.find("Caravan: the host's \"") != std::string::npos, test.reachesTheMode) << log;
        EXPECT_FLOAT_EQ(clientMode->GetProgress(), progress / 100.0f);
    }
}

// The two outcome calls run only on a client and only from the host with values in range: one forged by the
// client never reaches the host's handler (the call table refuses a client's "Host" call), the handler called on
// the host refuses it too, and the host's own call with values out of range changes nothing on the client.
TEST_F(CaravanModeOnlineTest, OutcomeCallsAreTakenOnlyFromTheHostWithValuesInRange)
{
    MakeHostMode();
    hostMode->SetProgress(0.25f);
    hostMode->Update(10.0f);
    const Net::RPC3& hostCalls = *peers.host->GetRPCPlugin();
    const std::uint32_t refusedBefore = hostCalls.GetRefusedCallCount();

    for (const RPCNames::Id call :
         {RPCNames::CaravanGameMode_ClientCaravanCompleted, RPCNames::CaravanGameMode_ClientCaravanFailed})
        ASSERT_TRUE(peers.client->CallRPC(GetRPCName(call), &clientMode->GetNetworkObject(), 1.0f, 5.0f,
                                          peers.client->GetConnections()[0]));
    ASSERT_TRUE(UpdateUntil([&] { return hostCalls.GetRefusedCallCount() == refusedBefore + 2; }));
    testing::internal::CaptureStderr();
    hostMode->ReceiveCaravanCompleted(1.0f, 5.0f);
    hostMode->ReceiveCaravanFailed(1.0f, 5.0f);
    const std::string hostLog = testing::internal::GetCapturedStderr();
    EXPECT_NE(hostLog.find("\"CaravanGameMode::ClientCaravanFailed\" from "), std::string::npos) << hostLog;
    EXPECT_NE(hostLog.find("refused: this machine is the host"), std::string::npos) << hostLog;
    EXPECT_EQ(hostMode->GetRefusedCallCount(), 2u);
    EXPECT_TRUE(hostMode->IsCaravanRunning());
    EXPECT_FLOAT_EQ(hostMode->GetProgress(), 0.25f);
    EXPECT_FLOAT_EQ(hostMode->GetElapsedTime(), 10.0f);
    EXPECT_EQ(hostMode->GetCaravanObject(), cart->GetHandle());

    clientMode->SetTimeLimit(90.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const struct {
        float progress;
        float elapsed;
    } bad[] = {{1.5f, 5.0f}, {-0.1f, 5.0f}, {1.0f, -1.0f}, {1.0f, 91.0f}, {nan, 5.0f}, {1.0f, nan}};
    // Not-a-number arguments are dropped as malformed before any handler; the others reach it and are refused.
    constexpr std::uint32_t NonFinite = 2;
    const Net::RPC3& clientCalls = *peers.client->GetRPCPlugin();
    const std::uint32_t malformedBefore = clientCalls.GetMalformedCallCount();
    testing::internal::CaptureStderr();
    for (const auto& values : bad)
        ASSERT_TRUE(peers.host->CallRPC(GetRPCName(RPCNames::CaravanGameMode_ClientCaravanCompleted),
                                        &hostMode->GetNetworkObject(), values.progress, values.elapsed,
                                        Net::UnassignedNetworkGuid));
    const bool refusedAll = UpdateUntil([&] {
        return clientMode->GetRefusedCallCount() == std::size(bad) - NonFinite &&
               clientCalls.GetMalformedCallCount() == malformedBefore + NonFinite;
    });
    const std::string clientLog = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(refusedAll) << clientLog << "handled " << clientCalls.GetHandledCallCount() << ", refused "
                            << clientCalls.GetRefusedCallCount() << ", malformed "
                            << clientCalls.GetMalformedCallCount();
    EXPECT_NE(clientLog.find("refused: values out of range"), std::string::npos) << clientLog;
    EXPECT_TRUE(clientMode->IsCaravanRunning());

    // The host's real arrival is taken, with the host's time.
    hostMode->SetProgress(1.0f);
    hostMode->Update(2.0f);
    ASSERT_FALSE(hostMode->IsCaravanRunning());
    ASSERT_TRUE(UpdateUntil([&] { return !clientMode->IsCaravanRunning(); }));
    EXPECT_FLOAT_EQ(clientMode->GetProgress(), 1.0f);
    EXPECT_FLOAT_EQ(clientMode->GetElapsedTime(), 12.0f);
    EXPECT_EQ(clientMode->GetRefusedCallCount(), std::size(bad) - NonFinite);
}

} // namespace
} // namespace Kestrum::Test
