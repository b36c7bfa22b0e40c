/*
 * Checks the calls that carry robot damage and death from a host to a client. The fixture runs two
 * network managers in one process, gives each a robot under the same network id and connects them
 * over loopback. A test sends from the host's copy, then updates both managers until the client's
 * robot shows the result, since nothing arrives without those updates. One test covers repeated
 * deaths, one the values a client refuses, and the last reads the permissions and send options of
 * the bound calls without sending anything.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "tests/game/level/NutTableSupport.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDManager.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

constexpr std::uint64_t RobotId = 1400;

// A host and a client manager in this process on 127.0.0.1, each with its copy of one robot under the robot id
// 1400. The client's manager is made last: it is the process's own, so the robots answer as a client's do.
class RobotCalls : public testing::Test {
protected:
    // One side's robot. The test holds the robot only as a raw pointer and never deletes it
    // directly, so the pointer must not be used once TearDown has reset the object.
    struct Copy {
        std::unique_ptr<Object> object;
        std::unique_ptr<Net::NetworkIDObject> id;
        GroundRobot* robot = nullptr;
    };

    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        UseSampleNutTable();
        host = std::make_unique<NetworkManager>();
        client = std::make_unique<NetworkManager>();
        for (NetworkManager* network : {host.get(), client.get()}) {
            ASSERT_TRUE(network->Initialize());
            // Port 0 lets the system pick a free port, so runs side by side do not collide. The
            // real number is known only after StartServer, which is why Connect reads it from
            // GetListeningPort.
            network->SetPort(0);
            Robot::BindDamageCalls(*network);
        }
        // Both copies get their ids after Initialize, because they use the manager's id manager,
        // and before the connection, so a call finds its robot from the first update on.
        MakeCopy(*host, hostCopy);
        MakeCopy(*client, clientCopy);
        ASSERT_TRUE(host->StartServer());
        client->Connect(String(("127.0.0.1|" + std::to_string(host->GetListeningPort())).c_str()));
        ASSERT_TRUE(UpdateUntil([&] { return host->GetConnectionCount() == 1 && client->GetConnectionCount() == 1; }));
    }
    void TearDown() override
    {
        // The ids go first, while the managers whose id managers they were given still exist. The
        // objects follow before the event manager and the handle table are destroyed, and both
        // ends disconnect before either manager is freed.
        hostCopy.id.reset();
        clientCopy.id.reset();
        hostCopy.object.reset();
        clientCopy.object.reset();
        client->Disconnect();
        host->Disconnect();
        client.reset();
        host.reset();
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    static void MakeCopy(NetworkManager& network, Copy& copy)
    {
        copy.object = std::make_unique<Object>();
        copy.object->SetObjectType(ObjectType_Robot);
        copy.robot = new (MemoryBudgets::Game) GroundRobot();
        copy.object->SetGameComponent(copy.robot);
        copy.robot->SetMaxHealth(100.0f);
        // This 100 is the baseline for the later check that a damage call leaves the client's
        // health alone.
        copy.robot->SetHealth(100.0f);
        copy.id = std::make_unique<Net::NetworkIDObject>();
        copy.id->SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(copy.id->SetNetworkID(RobotId));
        // The calls are bound to the robot class: the parent is registered as one.
        copy.id->SetParent(static_cast<Robot*>(copy.robot));
    }
    // Updates both ends on each poll before testing the condition: the host's update lets its
    // calls go out, the client's lets them be handled. The result is false if the condition never
    // held within WaitUntil's limit, so callers assert it.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return TestSupport::WaitUntil([&] {
            host->Update(0.016f);
            client->Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }
    template <typename... Arguments>
    bool HostSends(const RPCNames::Id call, const Arguments&... arguments)
    {
        return host->CallRPC(GetRPCName(call), hostCopy.id.get(), arguments..., Net::UnassignedNetworkGuid);
    }

    std::unique_ptr<NetworkManager> host;
    std::unique_ptr<NetworkManager> client;
    Copy hostCopy;
    Copy clientCopy;
};

TEST_F(RobotCalls, TheHostsDeathRunsOnceOnTheClientWithItsNuts)
{
    // 31 = 20 + 10 + 1: three nuts from seed 800.
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientDiedDropNuts, Robot::PackNutDrop(800, 31)));
    // A second death with another seed but the same 31. Had it been carried out too, the pickup
    // count below would be 6 instead of 3.
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientDiedDropNuts, Robot::PackNutDrop(900, 31)));
    // Both arrive in order on one channel: once the explosion that follows is in, so are both deaths.
    ASSERT_TRUE(HostSends(RPCNames::Robot_Explode, true));
    ASSERT_TRUE(UpdateUntil([&] { return clientCopy.robot->HasExploded(); }));
    EXPECT_TRUE(clientCopy.robot->HasDied());
    EXPECT_TRUE(clientCopy.robot->IsDead());
    EXPECT_EQ(clientCopy.robot->GetNutPickupsMade(), 3u) << "the second death makes no second drop";
    EXPECT_EQ(clientCopy.robot->GetRefusedCallCount(), 0u);
}

TEST_F(RobotCalls, TheClientRefusesWordsAndValuesNoHostSends)
{
    // Built by hand as 0xA00009000: 9 shifted up by 12 bits and 10 by 32. The client is expected
    // to count it as refused.
    const std::uint64_t badType = (9ull << 12) | (10ull << 32);
    const std::uint64_t good = Robot::PackDamage(1.0f, true, false, Robot::NoDamager, DamageType_Projectile,
                                                 Vector3D(1.0f, 0.0f, 0.0f), 10.0f, String(), nullptr);
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientTakeDamage_NonDamager, badType));
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientTakeAreaOfEffectDamage, 1.0e30f, std::uint16_t(0)));
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientDropOilPool, std::uint16_t(2000), std::uint64_t(2001), Vector3D()));
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientSpawnFuelTank, std::uint16_t(0xFFFF), std::uint64_t(0xFFFF)));
    ASSERT_TRUE(HostSends(RPCNames::Robot_ApplyDamageAcceleration, Vector3D(1.0e9f, 0.0f, 0.0f)));
    // Five calls were sent and each must add exactly one refusal. The checks after this wait show
    // that the refused acceleration and oil pool left no trace on the robot.
    ASSERT_TRUE(UpdateUntil([&] { return clientCopy.robot->GetRefusedCallCount() == 5; }));
    EXPECT_FALSE(clientCopy.robot->HasPendingDamageAcceleration());
    EXPECT_EQ(clientCopy.robot->GetOilPoolCount(), 0u);

    // The same calls with values in range pass.
    ASSERT_TRUE(HostSends(RPCNames::Robot_ClientTakeDamage_NonDamager, good));
    ASSERT_TRUE(HostSends(RPCNames::Robot_ApplyDamageAcceleration, Vector3D(300.0f, 0.0f, 200.0f)));
    // The pending acceleration was false a moment ago, so it can only come from the call with
    // (300, 0, 200). The count staying at 5 shows that neither valid call was refused.
    ASSERT_TRUE(UpdateUntil([&] { return clientCopy.robot->HasPendingDamageAcceleration(); }));
    EXPECT_EQ(clientCopy.robot->GetRefusedCallCount(), 5u);
    EXPECT_FLOAT_EQ(clientCopy.robot->GetHealth(), 100.0f) << "a client's health comes from the host's value only";
}

TEST_F(RobotCalls, DeathAndKnockbackCallsRunOnlyWhenTheHostSentThem)
{
    for (const RPCNames::Id call :
         {RPCNames::Robot_Explode, RPCNames::Robot_Crumble, RPCNames::Robot_Ragdoll,
          RPCNames::Robot_ApplyDamageAcceleration, RPCNames::Robot_AddHazardTookDamageNumber,
          RPCNames::Robot_ClientDiedDropNuts, RPCNames::Robot_ClientTakeDamage_Damager}) {
        // The question is asked on the receiving side: the host must reject the client's guid as
        // sender, while the client must accept the host's.
        EXPECT_FALSE(host->IsRPCSenderAllowed(static_cast<std::uint8_t>(call), client->GetLocalGUID())) << call;
        EXPECT_TRUE(client->IsRPCSenderAllowed(static_cast<std::uint8_t>(call), host->GetLocalGUID())) << call;
    }
    RPCSendOptions options;
    for (const RPCNames::Id call : {RPCNames::Robot_Explode, RPCNames::Robot_Crumble, RPCNames::Robot_Ragdoll,
                                    RPCNames::Robot_ClientDiedDropNuts}) {
        // The options object is reused for each call. The assertion ends the test when a lookup
        // fails, so values left by the previous call are never compared.
        ASSERT_TRUE(host->FindRPCSettings(GetRPCName(call), hostCopy.id.get(), options)) << call;
        // The first test leans on this: its explosion can stand for the deaths sent earlier only
        // while these calls share one reliable, ordered channel.
        EXPECT_EQ(options.reliability, Net::ReliableOrdered) << call;
        EXPECT_EQ(options.orderingChannel, 3) << call;
    }
}

} // namespace
} // namespace Kestrum::Test
