#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/game/ForgedHostSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// The sample game as a client of a host that writes its own calls: to the client's spawner, and to a robot the
// client has not made yet.
class SpawnEarlyDestroyTest : public ForgedHostGameTest {
protected:
    SpawnEarlyDestroyTest() : ForgedHostGameTest("game-spawn-early-destroy") {}

    void SetUp() override
    {
        ForgedHostGameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(sections.ParseText(String("[Spawn_Early]\nType=Robot\nSubType=TestBot\n"), String("test"), false));
        Object* const object = GetScene().CreateObject(String("Spawn_Early_1"));
        object->SetPosition(Vector3D(300.0f, 0.0f, 0.0f));
        spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String("Spawn_Early")));
        const Net::NetworkIDObject* const target = spawner->GetRemoteCallTarget();
        ASSERT_NE(target, nullptr);
        Know(spawnerTarget, target->GetNetworkID());
    }

    Net::NetworkIDObject spawnerTarget;
    Net::NetworkIDObject robotTarget;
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
    Know(robotTarget, Destroyed);
    SpawnManager* const spawns = m_application->GetSpawnManager();
    ASSERT_NE(spawns, nullptr);
    const std::uint32_t remembered = spawns->GetEarlyDestroyedIdCount();
    ASSERT_TRUE(host.CallRPC(GetRPCName(RPCNames::Robot_ClientDestroyOwnerNoDeathEffects), &robotTarget,
                             Net::UnassignedNetworkGuid));
    ASSERT_TRUE(Run([&] { return spawns->GetEarlyDestroyedIdCount() == remembered + 1; }))
        << "the destroy call for an unknown robot is remembered under the robot's id";

    const auto send = [&](const std::uint16_t id) {
        return host.CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), &spawnerTarget, "TestBot", id,
                            Net::UnassignedNetworkGuid);
    };
    ASSERT_TRUE(send(Destroyed));
    ASSERT_TRUE(send(Next));
    ASSERT_TRUE(Run([&] { return Robot::FindRobotByNetworkId(Next) != nullptr; }));
    EXPECT_EQ(Robot::FindRobotByNetworkId(Destroyed), nullptr);
    EXPECT_EQ(spawns->GetEarlyDestroyedIdCount(), remembered) << "used up by the spawn it stopped";
    EXPECT_EQ(spawner->GetAliveCount(), 1u);
}

} // namespace Kestrum::Test
