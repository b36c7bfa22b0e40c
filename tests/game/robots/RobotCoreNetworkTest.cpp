/*
 * Checks that a remote call made for a robot on the host reaches the robot with the same network
 * id on a client and ends its campfire scene there. The setup joins two network managers within
 * this process and gives each side an object, a robot, a behaviour and a moment. A call is
 * addressed to the network object in slot 2 of the online component, whose parent is the robot.
 * The test sends one call, then watches the moments on both sides.
 */
#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/ICampfireActor.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "online/NetworkManager.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <memory>

namespace Kestrum::Test {
namespace {

class CountingMoment : public ICampfireActorHolder {
public:
    void ReleaseActor(ICampfireActor& actor) override
    {
        ++releases;
        // A release must also undo the robot's side: the test later expects its moment to be null
        // and its behaviour no longer under control.
        if (auto* const robot = dynamic_cast<Robot*>(&actor)) {
            robot->EndCampfireControl();
            robot->SetCampfireMoment(nullptr);
        }
    }
    // Leaving early takes the same path, so either way out adds exactly one to the count.
    void OnActorLeftPrematurely(ICampfireActor& actor) override { ReleaseActor(actor); }
    float GetRotationAngle() const override { return 0.0f; }
    void OnActorDestroyed(ICampfireActor&) override {}
    int releases = 0;
};

// One robot held by a campfire moment on each of two machines over loopback, under one network id. The client's
// manager is made last: it is the process's own, so the robots decide as a client does.
class RobotCoreNetworkTest : public testing::Test {
protected:
    static constexpr Net::NetworkID RobotId = 0x2345;

    void SetUp() override
    {
        ownHandles = HandleTable::Create();
        ASSERT_TRUE(GameEventManager::Create());
        host = std::make_unique<NetworkManager>();
        client = std::make_unique<NetworkManager>();
        ASSERT_TRUE(ConnectOnLoopback(*host, *client));
        Robot::BindRemoteCalls(*host);
        Robot::BindRemoteCalls(*client);
        for (Side* side : {&onHost, &onClient}) {
            NetworkManager& network = side == &onHost ? *host : *client;
            side->object = std::make_unique<Object>(true);
            side->robot = new GroundRobot();
            side->object->SetGameComponent(side->robot);
            side->robot->SetBehavior(new RobotBehavior(*side->robot, RobotBehaviorType_Shooter));
            auto* const online = new OnlineComponent();
            side->object->SetOnlineComponent(online);
            online->SetNetworkObject(2, nullptr);
            Net::NetworkIDObject* const target = online->GetNetworkObject(2);
            // The parent is given as a Robot, the class whose calls were bound above; the address
            // of a GroundRobot need not be that of its Robot part.
            target->SetParent(static_cast<Robot*>(side->robot));
            // Each side registers with its own id manager, which lets both robots carry RobotId in
            // one process.
            target->SetNetworkIDManager(network.GetNetworkIDManager());
            ASSERT_TRUE(target->SetNetworkID(RobotId));
            side->robot->SetCampfireMoment(&side->moment);
            // This returns false for a robot without a behaviour, so SetBehavior has to come
            // first.
            ASSERT_TRUE(side->robot->BeginCampfireControl());
        }
    }
    void TearDown() override
    {
        // The objects hold network objects tied to the managers' id managers, so they go while
        // both managers still exist.
        onHost.object.reset();
        onClient.object.reset();
        client->Disconnect();
        host->Disconnect();
        client.reset();
        host.reset();
        GameEventManager::Destroy();
        if (ownHandles)
            HandleTable::Destroy();
    }
    const Net::NetworkIDObject* TargetOf(const Object& object) const
    {
        return static_cast<const OnlineComponent*>(object.GetOnlineComponent())->GetNetworkObject(2);
    }

    struct Side {
        std::unique_ptr<Object> object;
        GroundRobot* robot = nullptr;
        CountingMoment moment;
    };
    // True only if this fixture made the handle table; a table that was already there is left
    // standing by TearDown.
    bool ownHandles = false;
    std::unique_ptr<NetworkManager> host;
    std::unique_ptr<NetworkManager> client;
    Side onHost;
    Side onClient;
};

// The host's word takes the client's robot out of its scene; the client's robot leaves without sending it on.
TEST_F(RobotCoreNetworkTest, TheHostsWordMakesTheClientsRobotLeaveItsCampfireMoment)
{
    const RPCName& call = GetRPCName(RPCNames::Robot_LeaveCampfirePrematurely);
    ASSERT_TRUE(host->CallRPC(call, TargetOf(*onHost.object), Net::UnassignedNetworkGuid));
    // The call arrives during a later update, so both sides run until the client's count goes from
    // 0 to 1.
    ASSERT_TRUE(UpdateBothUntil(*host, *client, [&] { return onClient.moment.releases == 1; }));
    EXPECT_EQ(onClient.robot->GetCampfireMoment(), nullptr);
    EXPECT_FALSE(onClient.robot->GetBehavior()->IsCampfireControlled());
    EXPECT_EQ(onHost.robot->GetCampfireMoment(), &onHost.moment) << "the host's own robot was not asked";
}

} // namespace
} // namespace Kestrum::Test
