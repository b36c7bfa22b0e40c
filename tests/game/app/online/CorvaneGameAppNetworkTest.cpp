#include "game/app/spine/CorvaneGameApp.h"
#include "game/ui/ShowFlows.h"
#include "online/LeaderboardManager.h"
#include "online/NetworkManager.h"
#include "online/RPCArguments.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "tests/online/HeldLeaderboards.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

using TestSupport::WaitUntil;

// A bare machine of the game on 127.0.0.1: its network manager and the application's object (id 18), which
// the application's calls are addressed to.
struct OtherMachine {
    OtherMachine() = default;
    void Start()
    {
        ASSERT_TRUE(network.Initialize());
        network.SetPort(0);
        object.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(object.SetNetworkID(CorvaneGameApp::NetworkId));
        object.SetParent(this);
        ASSERT_TRUE(network.BindRPC<RPCNames::TallyScreen_ClientLeaderboardFlushesComplete>(
            &OtherMachine::OnFlushesComplete));
        ASSERT_TRUE(network.BindRPC<RPCNames::TallyScreen_ServerLeaderboardFlushComplete>(
            &OtherMachine::OnFlushReport));
    }
    void OnFlushesComplete() { ++flushesComplete; }
    void OnFlushReport() { ++flushReports; }
    void ReportFlushComplete()
    {
        EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::TallyScreen_ServerLeaderboardFlushComplete), &object,
                                    Net::UnassignedNetworkGuid));
    }

    NetworkManager network;
    Net::NetworkIDObject object;
    int flushesComplete = 0;
    int flushReports = 0;
};

// The machines are made before the application, whose engine's network manager is then the process's own.
class CorvaneGameAppNetworkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteEmptyLevelsFile(content);
        WriteTextFile(content.GetPath() / "Data" / "Config" / "online.ini", "[Online]\nMaxClients=3\n");
    }

    void StartApplication()
    {
        application = std::make_unique<CorvaneGameApp>(MakeEngine(content, {"game", "-van", "-SteamId=7"}));
        ASSERT_TRUE(application->IsEngineStarted());
        application->Initialize();
        ASSERT_NE(NetworkManager::GetInstance(), nullptr);
        for (OtherMachine* const machine : {&first, &second})
            machine->Start();
    }

    template <class Condition>
    bool RunUntil(Condition condition)
    {
        return WaitUntil([&] {
            application->Update(0.016f);
            first.network.Update(0.016f);
            second.network.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    static String Address(const std::uint16_t port)
    {
        return String(("127.0.0.1|" + std::to_string(port)).c_str());
    }

    void TearDown() override
    {
        if (application)
            application->Shutdown();
        application.reset();
    }

    EngineContentFolder content;
    OtherMachine first;
    OtherMachine second;
    std::unique_ptr<CorvaneGameApp> application;
};

class HostingApplication : public CorvaneGameAppNetworkTest {
protected:
    void SetUp() override
    {
        CorvaneGameAppNetworkTest::SetUp();
        StartApplication();
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        first.network.Connect(Address(host.GetListeningPort()));
        second.network.Connect(Address(host.GetListeningPort()));
        ASSERT_TRUE(RunUntil([&] { return host.GetConnectionCount() == 2; }))
            << host.GetConnectionCount() << " " << first.network.GetConnectionCount() << " "
            << second.network.GetConnectionCount() << " port " << host.GetListeningPort() << " mode "
            << static_cast<int>(host.GetNetworkMode()) << " " << static_cast<int>(first.network.GetNetworkMode());
        application->ShowTallyScreen();
        application->OnLeaderboardWritesDone();
        ASSERT_FALSE(application->AreLeaderboardFlushesComplete());
    }
};

TEST_F(HostingApplication, TheTallyWaitsForBothClientsFlushes)
{
    first.ReportFlushComplete();
    first.ReportFlushComplete();
    ASSERT_TRUE(RunUntil([&] { return application->GetFlushedMachines().GetSize() == 1; }));
    EXPECT_FALSE(application->AreLeaderboardFlushesComplete()) << "one report, however often, is one machine";
    EXPECT_EQ(first.flushesComplete, 0);
    second.ReportFlushComplete();
    ASSERT_TRUE(RunUntil([&] { return application->AreLeaderboardFlushesComplete(); }));
    EXPECT_EQ(application->GetFlushedMachines().GetSize(), 2u);
    // Every client's tally goes on with the host's.
    ASSERT_TRUE(RunUntil([&] { return first.flushesComplete == 1 && second.flushesComplete == 1; }));

    // The next level end's tally waits for the next round of reports.
    application->CloseTallyScreen();
    application->ClearFlushedMachines();
    application->ShowTallyScreen();
    application->OnLeaderboardWritesDone();
    application->CheckLeaderboardFlushes();
    EXPECT_FALSE(application->AreLeaderboardFlushesComplete());
    EXPECT_EQ(application->GetFlushedMachines().GetSize(), 0u);
}

// The host's players pass its panel over before every client reported: the reports made so far are kept, and the
// last one still lets every client's tally go on.
TEST_F(HostingApplication, AReportAfterTheHostsTallyEndedStillLetsTheClientsGoOn)
{
    first.ReportFlushComplete();
    ASSERT_TRUE(RunUntil([&] { return application->GetFlushedMachines().GetSize() == 1; }));
    application->FinishTally();
    ASSERT_FALSE(application->IsTallyScreenShown());
    second.ReportFlushComplete();
    ASSERT_TRUE(RunUntil([&] { return first.flushesComplete == 1 && second.flushesComplete == 1; }));
    EXPECT_EQ(application->GetFlushedMachines().GetSize(), 2u);
}

TEST_F(HostingApplication, AClientThatLeavesDuringTheWaitNoLongerHoldsTheTally)
{
    first.ReportFlushComplete();
    ASSERT_TRUE(RunUntil([&] { return application->GetFlushedMachines().GetSize() == 1; }));
    second.network.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return application->AreLeaderboardFlushesComplete(); }));
    ASSERT_TRUE(RunUntil([&] { return first.flushesComplete == 1; }));
    EXPECT_EQ(NetworkManager::GetInstance()->GetConnectionCount(), 1u);
}

// While the host's own rows are still being sent its tally waits, and so does every machine's, whoever reported.
TEST_F(HostingApplication, TheHostsOwnWritesHoldTheTallyToo)
{
    HeldLeaderboards leaderboards;
    first.ReportFlushComplete();
    second.ReportFlushComplete();
    ASSERT_TRUE(RunUntil([&] { return application->GetFlushedMachines().GetSize() == 2; }));
    EXPECT_TRUE(application->IsTallyBusy());
    EXPECT_FALSE(application->AreLeaderboardFlushesComplete());
    EXPECT_EQ(first.flushesComplete, 0);
    leaderboards.busy = false;
    ASSERT_TRUE(RunUntil([&] { return application->AreLeaderboardFlushesComplete(); }));
    ASSERT_TRUE(RunUntil([&] { return first.flushesComplete == 1 && second.flushesComplete == 1; }));
}

// A client tells the host its leaderboard writes are done only once they are: a report the tally asks for while
// the rows are still being sent waits, and the end of the writes sends it, once. The developer's completion is the
// host's alone.
TEST_F(CorvaneGameAppNetworkTest, AClientReportsItsWritesDoneOnlyOnceTheyAre)
{
    StartApplication();
    ASSERT_TRUE(first.network.StartServer());
    NetworkManager& client = *NetworkManager::GetInstance();
    client.Connect(Address(first.network.GetListeningPort()));
    ASSERT_TRUE(RunUntil([&] { return client.GetConnectionCount() == 1 && first.network.GetConnectionCount() == 1; }));
    testing::internal::CaptureStderr();
    EXPECT_TRUE(RunShowFlow(String("CompleteLevel")));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("Corvane: only the host ends a level"), std::string::npos) << log;

    HeldLeaderboards leaderboards;
    application->ClientLevelCompleted(2);
    ASSERT_TRUE(application->IsLeaderboardFlushPending());
    application->SendServerLeaderboardFlushComplete();
    int frames = 0;
    RunUntil([&] { return ++frames > 30; });
    EXPECT_EQ(first.flushReports, 0) << "the rows are still being sent";
    leaderboards.busy = false;
    ASSERT_TRUE(RunUntil([&] { return first.flushReports > 0; }));
    frames = 0;
    RunUntil([&] { return ++frames > 10; });
    EXPECT_EQ(first.flushReports, 1);
    EXPECT_FALSE(application->IsLeaderboardFlushPending());
}

TEST_F(CorvaneGameAppNetworkTest, AClientThatLosesItsHostReturnsToTheTitleScreen)
{
    StartApplication();
    ASSERT_TRUE(first.network.StartServer());
    NetworkManager& client = *NetworkManager::GetInstance();
    client.Connect(Address(first.network.GetListeningPort()));
    ASSERT_TRUE(RunUntil([&] { return client.GetConnectionCount() == 1 && first.network.GetConnectionCount() == 1; }));
    first.network.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return application->GetReturnToTitleMessage() == HString("lost_connection_to_host"); }));
}

} // namespace
} // namespace Kestrum::Test

namespace Kestrum::Test {
namespace {

// A machine confirms the migration target for itself: what counts is who sent the confirmation, not the GUID
// it carries, which names the target.
TEST_F(HostingApplication, MigrationTargetConfirmationsCountTheirSender)
{
    NetworkManager& host = *NetworkManager::GetInstance();
    const Net::NetworkGuid target = first.network.GetLocalGUID();
    const RPCName& confirm = GetRPCName(RPCNames::CorvaneGameApp_ServerConfirmHostMigrationTargetReceived);
    application->SendHostMigrationTarget(target, PlatformDependentSessionInfo());
    EXPECT_EQ(host.GetHostMigrationTargetGUID(), target);

    EXPECT_TRUE(second.network.CallRPC(confirm, &second.object, target, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(second.network.CallRPC(confirm, &second.object, target, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(RunUntil([&] { return application->GetTargetConfirmations().GetSize() == 1; }));
    EXPECT_TRUE(application->GetTargetConfirmations().Contains(second.network.GetLocalGUID()));
    EXPECT_FALSE(application->GetTargetConfirmations().Contains(target));
    EXPECT_FALSE(application->IsHostMigrationReady());

    // A confirmation of another target is ignored; the calls arrive in order.
    EXPECT_TRUE(first.network.CallRPC(confirm, &first.object, Net::NetworkGuid{12345}, Net::UnassignedNetworkGuid));
    EXPECT_TRUE(first.network.CallRPC(confirm, &first.object, target, Net::UnassignedNetworkGuid));
    ASSERT_TRUE(RunUntil([&] { return application->GetTargetConfirmations().GetSize() == 2; }));
    EXPECT_TRUE(application->IsHostMigrationReady());

    // The target leaves: no target any more.
    first.network.Disconnect();
    ASSERT_TRUE(RunUntil([&] { return host.GetConnectionCount() == 1; }));
    ASSERT_TRUE(RunUntil([&] { return !host.GetHostMigrationTargetGUID().IsAssigned(); }));
    EXPECT_FALSE(application->IsHostMigrationReady());
}

} // namespace
} // namespace Kestrum::Test
