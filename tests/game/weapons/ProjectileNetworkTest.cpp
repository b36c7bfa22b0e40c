/*
 * Sends projectile calls between a host and a client over a real local connection and checks which
 * side may do what. SetUp connects two managers, and each holds its own copy of the projectile
 * under the same id, so a call sent for one copy arrives at the other. Both managers live on one
 * thread and move only while UpdateUntil updates them, so each effect has to be waited for. The
 * derived fixture changes which manager counts as this machine and reuses the rest.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/Projectile.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDManager.h"
#include "tests/core/threads/ThreadTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

// A host and a client manager in this process on 127.0.0.1 and a system-chosen port, each with its copy of one
// projectile under the projectile id 23.
class ProjectileCalls : public testing::Test {
protected:
    // The handle table and event manager come first because the objects and managers are built on
    // them. Calls are bound and copies registered before the connection is made, so that whatever
    // arrives finds its function and its projectile.
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        settings.className = String("Rocket");
        settings.clientsStayInSync = true;
        // The manager made last is the process's own: the machine whose side the projectiles take here.
        if (HostIsThisMachine()) {
            client = std::make_unique<NetworkManager>();
            host = std::make_unique<NetworkManager>();
        } else {
            host = std::make_unique<NetworkManager>();
            client = std::make_unique<NetworkManager>();
        }
        for (NetworkManager* network : {host.get(), client.get()}) {
            ASSERT_TRUE(network->Initialize());
            // Port 0 lets the system choose a free port, so parallel runs do not collide. The
            // client reads the chosen one from GetListeningPort once the server has started.
            network->SetPort(0);
            EXPECT_TRUE(network->BindRPC<RPCNames::Projectile_ClientExplode>(&Projectile::ClientExplode));
            EXPECT_TRUE(network->BindRPC<RPCNames::Projectile_ServerRequestHomingTaget>(
                &Projectile::RemoteServerRequestHomingTaget));
        }
        MakeCopy(*host, hostCopy);
        MakeCopy(*client, clientCopy);
        ASSERT_TRUE(host->StartServer());
        client->Connect(String(("127.0.0.1|" + std::to_string(host->GetListeningPort())).c_str()));
        ASSERT_TRUE(UpdateUntil([&] { return host->GetConnectionCount() == 1 && client->GetConnectionCount() == 1; }));
    }
    void TearDown() override
    {
        // Takes things down in the reverse order of their use: the network ids first, as they
        // refer to a projectile and to a manager's id table, then the objects, the connections and
        // the managers, and last the two global services.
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

    // One side's projectile with its owner object and network id. The projectile pointer is not
    // deleted here; it is handed to the object as its game component and used only while that
    // object exists.
    struct Copy {
        std::unique_ptr<Object> object;
        std::unique_ptr<Net::NetworkIDObject> id;
        Projectile* projectile = nullptr;
    };
    void MakeCopy(NetworkManager& network, Copy& copy)
    {
        copy.object = std::make_unique<Object>();
        copy.projectile = Projectile::Create(nullptr, settings, Vector2D(1.0f, 2.0f), Vector2D(3.0f, 4.0f));
        copy.object->SetGameComponent(copy.projectile);
        copy.id = std::make_unique<Net::NetworkIDObject>();
        // Each id object is tied to its own network's id manager before it takes the number, so
        // both copies can use the same id in one process without clashing.
        copy.id->SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(copy.id->SetNetworkID(Projectile::FirstNetworkId));
        copy.id->SetParent(copy.projectile);
    }
    // Updates both ends in turn by a 16 ms step, then sleeps 1 ms so the local sockets can
    // deliver, and only then asks for the result. At least one update has thus happened before the
    // condition is first tested.
    bool UpdateUntil(const std::function<bool()>& done)
    {
        return TestSupport::WaitUntil([&] {
            host->Update(0.016f);
            client->Update(0.016f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return done();
        });
    }

    // SetUp asks this to choose the order in which the managers are made. An override works there
    // because SetUp runs after construction; called from the base constructor it would still give
    // false.
    virtual bool HostIsThisMachine() const { return false; }

    ProjectileSettings settings;
    std::unique_ptr<NetworkManager> host;
    std::unique_ptr<NetworkManager> client;
    Copy hostCopy;
    Copy clientCopy;
};

TEST_F(ProjectileCalls, TheHostsExplosionReachesTheClientsCopyAndAClientsIsRefused)
{
    // The client's "Projectile::ClientExplode" goes first; its homing request follows on the same ordered
    // channel, so once the host has taken that one from the client, the explosion has been dealt with.
    EXPECT_TRUE(client->CallRPC(GetRPCName(RPCNames::Projectile_ClientExplode), clientCopy.id.get(),
                                Vector3D(1.0f, 2.0f, 3.0f), Net::UnassignedNetworkGuid));
    EXPECT_TRUE(client->CallRPC(GetRPCName(RPCNames::Projectile_ServerRequestHomingTaget), clientCopy.id.get(),
                                Net::UnassignedNetworkGuid));
    ASSERT_TRUE(UpdateUntil([&] { return host->GetRPCSender() == client->GetLocalGUID(); }));
    EXPECT_FALSE(hostCopy.projectile->HasExploded()) << "a client may not explode the host's projectile";

    // The same call in the other direction is accepted, so the refusal above depends on the sender
    // and not on the call itself.
    EXPECT_TRUE(host->CallRPC(GetRPCName(RPCNames::Projectile_ClientExplode), hostCopy.id.get(),
                              Vector3D(40.0f, 0.0f, 75.0f), Net::UnassignedNetworkGuid));
    // Waiting on the client's copy proves that the call crossed the connection, since the host
    // called through its own copy's id.
    ASSERT_TRUE(UpdateUntil([&] { return clientCopy.projectile->HasExploded(); }));
    EXPECT_TRUE(clientCopy.object->GetPosition().Equals(Vector3D(40.0f, 0.0f, 75.0f), 0.01f)) << "under the same id 23, at the position sent (compressed on the wire)";
}

class ProjectileCallsOnTheHost : public ProjectileCalls {
protected:
    bool HostIsThisMachine() const override { return true; }
};

TEST_F(ProjectileCallsOnTheHost, AHomingRequestFromAMachineThatDidNotFireIsRefused)
{
    // The count belongs to the class and not to one projectile, so earlier tests may have raised
    // it; the test looks for exactly one more than before.
    const std::uint32_t before = Projectile::GetRefusedHomingRequestCount();
    testing::internal::CaptureStderr();
    // SetUp creates the projectiles with a null first argument, so no player of the client stands
    // behind the rocket and the host has to turn the request down.
    EXPECT_TRUE(client->CallRPC(GetRPCName(RPCNames::Projectile_ServerRequestHomingTaget), clientCopy.id.get(),
                                Net::UnassignedNetworkGuid));
    const bool refused = UpdateUntil([&] { return Projectile::GetRefusedHomingRequestCount() == before + 1; });
    // The capture is ended before the checks, so that the log can be printed if one of them fails.
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refused) << "the rocket was fired by no player of the client";
    EXPECT_NE(log.find("Projectile: a homing-target request from a machine that did not fire"), std::string::npos)
        << log;
}

} // namespace
} // namespace Kestrum::Test
