#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/SixPackLauncher.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

// The calls that reached the bare client for objects it does not know: (target id, call id).
std::vector<std::pair<std::uint64_t, std::uint8_t>> g_launcherCallsWithoutTarget;

void NoteLauncherCallWithoutTarget(const std::uint64_t networkId, const std::uint8_t callId)
{
    g_launcherCallsWithoutTarget.emplace_back(networkId, callId);
}

// The sample game hosting, and a bare client with the application's object (id 18) to address its requests to:
// a client that joined after the six-pack was made and knows none of its robots.
class SixPackLauncherNetworkTest : public SampleGameTest {
protected:
    SixPackLauncherNetworkTest() : SampleGameTest("sixpack-launcher-network") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        g_launcherCallsWithoutTarget.clear();
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        ASSERT_TRUE(client.Initialize());
        client.SetMissingTargetHandler(&NoteLauncherCallWithoutTarget);
        application.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(application.SetNetworkID(CorvaneGameApp::NetworkId));
        application.SetParent(this);
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }
    void TearDown() override
    {
        client.SetMissingTargetHandler(nullptr);
        SampleGameTest::TearDown();
    }

    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->Update(0.016f);
            client.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }
    void Ask(const std::uint64_t id)
    {
        EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerResendDynamicRobotSpawnInformation),
                                   &application, id, Net::UnassignedNetworkGuid));
    }
    bool LinkArrived(const std::uint64_t robotId) const
    {
        for (const auto& [target, call] : g_launcherCallsWithoutTarget) {
            if (target == robotId && call == GetRPCName(RPCNames::Robot_ClientConnectSpawnComp).GetId())
                return true;
        }
        return false;
    }

    NetworkManager client;
    Net::NetworkIDObject application;
};

// A client that asks about the launcher's spawner id gets the link from the host: "Robot::ClientConnectSpawnComp"
// for the six-pack, to it. A question about any other id of the six-pack sends no link.
TEST_F(SixPackLauncherNetworkTest, AClientAskingAboutTheSpawnerIdGetsTheLink)
{
    const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(String("SixPack"));
    ASSERT_NE(settings, nullptr);
    IniFile properties;
    ASSERT_TRUE(properties.ParseText(String("[Spawn_SixPack]\nType=1\nRobot=SixPack\n"), String("test"), false));
    Robot* const robot = SpawnRobot(true, Vector3D(), *settings, String("SixPack"), &properties, String(),
                                    Quaternion::Identity, String("Spawn_SixPack"), 1);
    ASSERT_NE(robot, nullptr);
    auto* const sixPack = dynamic_cast<RobotBehaviorSixPack*>(robot->GetBehavior());
    ASSERT_NE(sixPack, nullptr);
    const SixPackLauncher& launcher = sixPack->GetLauncher();
    const std::uint64_t spawnerId = launcher.GetSpawnerNetworkId();
    ASSERT_NE(spawnerId, 0u);
    const std::uint64_t robotId = robot->GetNetworkId();

    Ask(robotId);
    ASSERT_TRUE(Run([&] { return m_application->GetRobotSpawnResendCount() == 1; }));
    EXPECT_EQ(launcher.GetLinksSent(), 0u) << "the six-pack's own id is no spawner's";

    Ask(spawnerId);
    ASSERT_TRUE(Run([&] { return LinkArrived(robotId); }));
    EXPECT_EQ(m_application->GetRobotSpawnResendCount(), 2u);
    EXPECT_EQ(launcher.GetLinksSent(), 1u);
}

} // namespace
} // namespace Kestrum::Test
