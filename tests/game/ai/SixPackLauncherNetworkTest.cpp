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
#include "tests/game/robots/LateClientTestSupport.h"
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

// The sample game hosting, and a bare client with the application's object (id 18) to address its requests to:
// a client that joined after the six-pack was made and knows none of its robots.
class SixPackLauncherNetworkTest : public LateClientTest {
protected:
    SixPackLauncherNetworkTest() : LateClientTest("sixpack-launcher-network") {}

    bool LinkArrived(const std::uint64_t robotId) const
    {
        return CallsTo(robotId, RPCNames::Robot_ClientConnectSpawnComp) > 0;
    }

};

// A client that asks about the launcher's spawner id gets the link from the host: "Robot::ClientConnectSpawnComp"
// for the six-pack, to it. A question about any other id of the six-pack sends no link.
TEST_F(SixPackLauncherNetworkTest, AClientAskingAboutTheSpawnerIdGetsTheLink)
{
    const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(String("SixPack"));
    ASSERT_NE(settings, nullptr);
    IniFile properties;
    ASSERT_TRUE(properties.ParseText(String("[Spawn_SixPack]\nType=Robot\nSubType=SixPack\n"), String("test"), false));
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
