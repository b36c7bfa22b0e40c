#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/ai/BlimpCarrier.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotOwnSpawner.h"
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
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

// The sample game hosting the flyer range, and a bare client with the application's object to address its
// requests to: a client that joined after the blimps were made and knows none of their robots.
class BlimpCarrierNetworkTest : public LateClientTest {
protected:
    BlimpCarrierNetworkTest() : LateClientTest("blimp-carrier-network", "mission Adventure3 4\n") {}

    // A blimp far from the players with its payload spawner; holding the spawner's six-pack when asked.
    RobotBehaviorBlimp* SpawnBlimp(const float x, const bool holding)
    {
        const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(String("Blimp"));
        if (!settings)
            return nullptr;
        auto properties = std::make_unique<IniFile>();
        if (!properties->ParseText(String("[BlimpPayload]\nType=Robot\nSubType=SixPack\nMaxAlive=1\nInterval=0\n"),
                                   String("test"), false))
            return nullptr;
        Robot* const robot = SpawnRobot(true, Vector3D(x, 0.0f, 600.0f), *settings, String("Blimp"), properties.get(),
                                        String(), Quaternion::Identity, String("BlimpPayload"), 1);
        files.push_back(std::move(properties));
        auto* const blimp = robot ? dynamic_cast<RobotBehaviorBlimp*>(robot->GetBehavior()) : nullptr;
        if (!blimp || !holding)
            return blimp;
        blimp->SetAnchorPoint(Vector3D(x + 2000.0f, 0.0f, 600.0f));
        blimp->SetSpawnState(BlimpCarrier::SpawnRobot);
        blimp->GetCarrier().UpdateSpawn(0.016f);
        return blimp->GetCarrier().HasCarriedRobot() ? blimp : nullptr;
    }
    static Robot* Carried(const RobotBehaviorBlimp& blimp)
    {
        Object* const object = blimp.GetCarrier().GetCarriedRobot().GetPtr();
        return object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr;
    }

    std::vector<std::unique_ptr<IniFile>> files;
};

// A client asking about a blimp's spawner id gets the links from the host, to the blimp: the held robot and its
// type with the spawner ("Robot::ClientFixHeldRobotAndSpawner"), then the held six-pack's own spawner to the
// six-pack; with nothing held, the spawner alone ("Robot::ClientConnectSpawnComp"). While the held robot is dead,
// nothing is sent; a question about the blimp's own id sends nothing either.
TEST_F(BlimpCarrierNetworkTest, AClientAskingAboutTheSpawnerGetsTheHeldRobotAndSpawnerLinks)
{
    RobotBehaviorBlimp* const holding = SpawnBlimp(-3000.0f, true);
    RobotBehaviorBlimp* const deadHeld = SpawnBlimp(-2500.0f, true);
    RobotBehaviorBlimp* const empty = SpawnBlimp(-2000.0f, false);
    ASSERT_TRUE(holding && deadHeld && empty);
    Robot* const sixPack = Carried(*holding);
    ASSERT_NE(RobotOwnSpawner::Find(*sixPack), nullptr) << "the six-pack has its launcher's spawner";
    ASSERT_NE(RobotOwnSpawner::GetNetworkId(*sixPack), 0u);
    Carried(*deadHeld)->SetHealth(0.0f);

    std::uint32_t asked = 0;
    const auto ask = [&](const std::uint64_t id) {
        Ask(id);
        ++asked;
        return Run([&] { return m_application->GetRobotSpawnResendCount() == asked; });
    };
    const std::uint64_t holdingId = holding->GetRobot().GetNetworkId();
    ASSERT_TRUE(ask(holdingId));
    EXPECT_EQ(holding->GetCarrier().GetLinksSent(), 0u) << "the blimp's own id is no spawner's";

    // The six-pack's spawner was announced to every client when it was made.
    const std::uint32_t sixPackLinksBefore = CallsTo(sixPack->GetNetworkId(), RPCNames::Robot_ClientConnectSpawnComp);
    ASSERT_TRUE(ask(RobotOwnSpawner::GetNetworkId(holding->GetRobot())));
    ASSERT_TRUE(Run([&] { return CallsTo(holdingId, RPCNames::Robot_ClientFixHeldRobotAndSpawner) == 1u; }));
    ASSERT_TRUE(Run([&] {
        return CallsTo(sixPack->GetNetworkId(), RPCNames::Robot_ClientConnectSpawnComp) == sixPackLinksBefore + 1;
    }));
    EXPECT_EQ(holding->GetCarrier().GetLinksSent(), 2u);

    ASSERT_TRUE(ask(RobotOwnSpawner::GetNetworkId(deadHeld->GetRobot())));
    const std::uint64_t emptyId = empty->GetRobot().GetNetworkId();
    const std::uint32_t emptyLinksBefore = CallsTo(emptyId, RPCNames::Robot_ClientConnectSpawnComp);
    ASSERT_TRUE(ask(RobotOwnSpawner::GetNetworkId(empty->GetRobot())));
    ASSERT_TRUE(Run([&] { return CallsTo(emptyId, RPCNames::Robot_ClientConnectSpawnComp) == emptyLinksBefore + 1; }));
    EXPECT_EQ(CallsTo(emptyId, RPCNames::Robot_ClientFixHeldRobotAndSpawner), 0u);
    // The answers come in order: by now the dead robot's blimp would have sent its links.
    EXPECT_EQ(deadHeld->GetCarrier().GetLinksSent(), 0u);
    EXPECT_EQ(CallsTo(deadHeld->GetRobot().GetNetworkId(), RPCNames::Robot_ClientFixHeldRobotAndSpawner), 0u);
}

} // namespace
} // namespace Kestrum::Test
