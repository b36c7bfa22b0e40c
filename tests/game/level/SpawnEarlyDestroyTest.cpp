#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

// A host that writes its own calls: to the client's spawner, and to a robot the client has not made yet.
struct EarlyDestroyHost {
    void Start()
    {
        ASSERT_TRUE(network.Initialize());
        network.SetPort(0);
        ASSERT_TRUE(network.StartServer());
    }
    void Know(Net::NetworkIDObject& target, const std::uint64_t id)
    {
        target.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(target.SetNetworkID(id));
        target.SetParent(this);
    }

    NetworkManager network;
    Net::NetworkIDObject spawner;
    Net::NetworkIDObject robot;
};

// The sample game as a client of that host, with a spawner of its own.
class SpawnEarlyDestroyTest : public SampleGameTest {
protected:
    SpawnEarlyDestroyTest() : SampleGameTest("game-spawn-early-destroy") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        host.Start();
        NetworkManager& client = *NetworkManager::GetInstance();
        client.Connect(String(("127.0.0.1|" + std::to_string(host.network.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return client.GetConnectionCount() == 1 && host.network.GetConnectionCount() == 1; }));
        ASSERT_FALSE(client.IsServer());
        ASSERT_TRUE(sections.ParseText(String("[Spawn_Early]\nType=Robot\nSubType=TestBot\n"), String("test"), false));
        Object* const object = GetScene().CreateObject(String("Spawn_Early_1"));
        object->SetPosition(Vector3D(300.0f, 0.0f, 0.0f));
        spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String("Spawn_Early")));
        const Net::NetworkIDObject* const target = spawner->GetRemoteCallTarget();
        ASSERT_NE(target, nullptr);
        host.Know(host.spawner, target->GetNetworkID());
    }

    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->Update(0.016f);
            host.network.Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    EarlyDestroyHost host;
    IniFile sections;
    SpawnComponent* spawner = nullptr;
};

} // namespace

// The host destroys a robot whose spawn has not reached the client yet: the destroy call finds no target there and
// its id is remembered, so the spawn that comes after it makes nothing and uses the entry up; the next robot's spawn
// is made as sent.
TEST_F(SpawnEarlyDestroyTest, ASpawnForARobotDestroyedBeforeItCameIsRemembered)
{
    constexpr std::uint16_t Destroyed = 1540;
    constexpr std::uint16_t Next = 1541;
    host.Know(host.robot, Destroyed);
    SpawnManager* const spawns = m_application->GetSpawnManager();
    ASSERT_NE(spawns, nullptr);
    const std::uint32_t remembered = spawns->GetEarlyDestroyedIdCount();
    ASSERT_TRUE(host.network.CallRPC(GetRPCName(RPCNames::Robot_ClientDestroyOwnerNoDeathEffects), &host.robot,
                                     Net::UnassignedNetworkGuid));
    ASSERT_TRUE(Run([&] { return spawns->GetEarlyDestroyedIdCount() == remembered + 1; }))
        << "the destroy call for an unknown robot is remembered under the robot's id";

    const auto send = [&](const std::uint16_t id) {
        return host.network.CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), &host.spawner, "TestBot",
                                    id, Net::UnassignedNetworkGuid);
    };
    ASSERT_TRUE(send(Destroyed));
    ASSERT_TRUE(send(Next));
    ASSERT_TRUE(Run([&] { return Robot::FindRobotByNetworkId(Next) != nullptr; }));
    EXPECT_EQ(Robot::FindRobotByNetworkId(Destroyed), nullptr);
    EXPECT_EQ(spawns->GetEarlyDestroyedIdCount(), remembered) << "used up by the spawn it stopped";
    EXPECT_EQ(spawner->GetAliveCount(), 1u);
}

} // namespace Kestrum::Test
