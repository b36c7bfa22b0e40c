#include "core/objects/Object.h"
#include "game/ai/RobotBehaviorGorilla.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/ForgedHostSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {

namespace {

// The sample game as the client of a forging host: its robot (id 1500) wears a robot on the bone "Top" and
// can be carried; a second robot (1600) could carry it.
class RobotSpawnCallsTest : public ForgedHostGameTest {
protected:
    RobotSpawnCallsTest() : ForgedHostGameTest("game-robot-spawn-calls") {}

    void SetUp() override
    {
        ForgedHostGameTest::SetUp();
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(settings.Load(String("TestBot"), &m_application->GetLevelSettings()));
        settings.behavior = "Charger";
        AttachedRobotSettings rider;
        rider.robot = "TestBot";
        rider.targetBone = "Top";
        settings.attachedRobots.PushBack(rider);
        robot = SpawnRobot(true, Vector3D(), settings, String("TestBot"), nullptr, String(), Quaternion::Identity,
                           String(), 1, 1500);
        ASSERT_NE(robot, nullptr);
        ASSERT_EQ(robot->GetNetworkId(), 1500);
        ASSERT_NE(robot->GetBehavior(), nullptr);
        ASSERT_NE(SpawnRobot(true, Vector3D(200.0f, 0.0f, 0.0f), settings, String("TestBot"), nullptr, String(),
                             Quaternion::Identity, String(), 1, 1600),
                  nullptr);
        Know(forgedRobot, 1500);
        Robot::ResetRefusedSpawnCallCount();
    }

    template <typename... Arguments>
    bool Send(const RPCNames::Id id, const Arguments&... arguments)
    {
        return host.CallRPC(GetRPCName(id), &forgedRobot, arguments..., Net::UnassignedNetworkGuid);
    }

    Net::NetworkIDObject forgedRobot;
    RobotSettings settings;
    Robot* robot = nullptr;
};

} // namespace

// The host's spawning and carrying calls with texts, ids or values out of their ranges are refused by their
// handlers and change nothing; values that are not numbers never reach them. Then the host's sound calls are
// taken: the attached robot under its id, and the carrier.
TEST_F(RobotSpawnCallsTest, ForgedSpawningCallsAreRefusedAndSoundOnesTaken)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::string longName(200, 'T');
    const Vector3D zero;
    const Quaternion identity = Quaternion::Identity;
    struct Case {
        const char* name;
        std::function<bool()> send;
        bool refusedByHandler;
    };
    const Case cases[] = {
        {"an attached robot of an unknown type",
         [&] { return Send(RPCNames::Robot_ClientSpawnAttachedRobot, "Toaster", "Top", zero, identity, std::uint16_t(1501)); },
         true},
        {"an attached robot of an overlong name",
         [&] {
             return Send(RPCNames::Robot_ClientSpawnAttachedRobot, longName.c_str(), "Top", zero, identity,
                         std::uint16_t(1501));
         },
         true},
        {"an attached robot on a bone that carries none",
         [&] { return Send(RPCNames::Robot_ClientSpawnAttachedRobot, "TestBot", "Nose", zero, identity, std::uint16_t(1501)); },
         true},
        {"an attached robot with an id outside the robot ids",
         [&] { return Send(RPCNames::Robot_ClientSpawnAttachedRobot, "TestBot", "Top", zero, identity, std::uint16_t(40)); },
         true},
        {"an attached robot with an id in use",
         [&] { return Send(RPCNames::Robot_ClientSpawnAttachedRobot, "TestBot", "Top", zero, identity, std::uint16_t(1600)); },
         true},
        {"an attached robot at an offset of no number",
         [&] {
             return Send(RPCNames::Robot_ClientSpawnAttachedRobot, "TestBot", "Top", Vector3D(nan, 0.0f, 0.0f), identity,
                         std::uint16_t(1501));
         },
         false},
        {"a carrier outside the robot ids", [&] { return Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(40), zero); },
         true},
        {"a robot carrying itself", [&] { return Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(1500), zero); }, true},
        {"a spawner id outside the robot ids", [&] { return Send(RPCNames::Robot_ClientConnectSpawnComp, std::uint16_t(7)); },
         true},
        {"a held robot of an unknown type",
         [&] {
             return Send(RPCNames::Robot_ClientFixHeldRobotAndSpawner, std::uint16_t(1400), std::uint16_t(1401), "Toaster");
         },
         true},
        {"a held robot's spawner outside the robot ids",
         [&] {
             return Send(RPCNames::Robot_ClientFixHeldRobotAndSpawner, std::uint16_t(9), std::uint16_t(1401), "TestBot");
         },
         true},
    };
    std::uint32_t refusals = 0;
    for (const Case& test : cases) {
        EXPECT_TRUE(test.send()) << test.name;
        refusals += test.refusedByHandler ? 1u : 0u;
    }
    ASSERT_TRUE(Run([&] { return Robot::GetRefusedSpawnCallCount() == refusals; }));
    EXPECT_EQ(robot->GetAttachedRobotCount(), 0u);
    EXPECT_EQ(robot->GetCarriedBy(), Robot::NotCarried);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1501), nullptr);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1401), nullptr);

    ASSERT_TRUE(Send(RPCNames::Robot_ClientSpawnAttachedRobot, "TestBot", "Top", Vector3D(0.0f, 0.0f, 60.0f), identity,
                     std::uint16_t(1501)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(1600), zero));
    ASSERT_TRUE(Run([&] { return robot->GetCarriedBy() == 1600; }));
    ASSERT_EQ(robot->GetAttachedRobotCount(), 1u);
    Robot* const child = Robot::FindRobotByNetworkId(1501);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(robot->GetAttachedRobot(0), child);
    EXPECT_EQ(child->GetAttachedParent(), robot);
    EXPECT_EQ(Robot::GetRefusedSpawnCallCount(), refusals);
    // Set down again.
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, Robot::NotCarried, zero));
    ASSERT_TRUE(Run([&] { return robot->GetCarriedBy() == Robot::NotCarried; }));
}

// A robot with a spawner of its own: the host's word connects the spawner under its id, and a held robot the
// client does not have yet is made by that spawner under the held id.
TEST_F(RobotSpawnCallsTest, AHeldRobotAndItsSpawnerAreFixedOnTheClient)
{
    auto* const spawner = new SpawnComponent();
    robot->GetOwner()->AddComponent(spawner);
    ASSERT_TRUE(Send(RPCNames::Robot_ClientFixHeldRobotAndSpawner, std::uint16_t(1410), std::uint16_t(1411), "TestBot"));
    ASSERT_TRUE(Run([&] { return Robot::FindRobotByNetworkId(1411) != nullptr; }));
    Robot* const held = Robot::FindRobotByNetworkId(1411);
    EXPECT_EQ(held->GetRobotTypeName(), String("TestBot"));
    EXPECT_EQ(held->GetSpawner(), robot->GetOwner());
    const auto* const online = static_cast<const OnlineComponent*>(robot->GetOwner()->GetOnlineComponent());
    ASSERT_NE(online->GetNetworkObject(Robot::SpawnerNetworkSubObject), nullptr);
    EXPECT_EQ(online->GetNetworkObject(Robot::SpawnerNetworkSubObject)->GetNetworkID(), 1410u);
    // Asked again, the held robot is found, not made twice.
    const std::uint32_t robots = Object::GetObjectTypeCount(ObjectType_Robot);
    ASSERT_TRUE(Send(RPCNames::Robot_ClientFixHeldRobotAndSpawner, std::uint16_t(1410), std::uint16_t(1411), "TestBot"));
    // Both calls go reliably ordered: once the carrier arrives, the second word has been taken.
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(1600), Vector3D()));
    ASSERT_TRUE(Run([&] { return robot->GetCarriedBy() == 1600; }));
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Robot), robots);
    EXPECT_EQ(Robot::GetRefusedSpawnCallCount(), 0u);
}

namespace {

// What the host's calls asked of a behaviour, one line each.
class CallRecordingBehavior : public RobotBehavior {
public:
    explicit CallRecordingBehavior(Robot& robot) : RobotBehavior(robot, 0) {}
    void PlayEffect(const std::uint32_t flags) override { calls.push_back("PlayEffect " + std::to_string(flags)); }
    void SetCarriedBy(const std::uint16_t carrierId, const Vector3D& position) override
    {
        calls.push_back("SetCarriedBy " + std::to_string(carrierId) + " at " + std::to_string(int(position.x)));
    }
    void ReceiveAggroTarget(Object* const target) override
    {
        calls.push_back(std::string("ReceiveAggroTarget ") + (target ? target->GetName().CStr() : "none"));
    }
    void FixHeldRobotAndSpawner(Robot* const other) override
    {
        calls.push_back("FixHeldRobotAndSpawner " + std::to_string(other ? other->GetNetworkId() : 0));
    }

    std::vector<std::string> calls;
};

} // namespace

// The host's effect, carrying, aggro and held-robot calls reach the robot's behaviour: a pick-up only by a known
// carrier with a behaviour and a set-down only while carried; an aggro target that is no player arrives as none.
TEST_F(RobotSpawnCallsTest, TheHostsCallsReachTheBehavior)
{
    auto* const behavior = new CallRecordingBehavior(*robot);
    robot->SetBehavior(behavior);
    ASSERT_TRUE(Send(RPCNames::Robot_ClientBehaviorPlayEffect, std::uint32_t(5)));
    // Not carried: a set-down changes nothing; an unknown carrier is noted but not handed on, and the robot counts
    // as carried until it is set down.
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, Robot::NotCarried, Vector3D(1.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(1650), Vector3D(2.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, Robot::NotCarried, Vector3D(3.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(1600), Vector3D(4.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, std::uint16_t(1600), Vector3D(5.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientSetCarriedBy, Robot::NotCarried, Vector3D(6.0f, 0.0f, 0.0f)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientBehaviorReceiveAggroTarget, std::uint16_t(1600)));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientFixHeldRobotAndSpawner, std::uint16_t(1410), std::uint16_t(1600), "TestBot"));
    const std::vector<std::string> expected = {
        "PlayEffect 5",
        "SetCarriedBy 65535 at 3",
        "SetCarriedBy 1600 at 4",
        "SetCarriedBy 65535 at 6",
        "ReceiveAggroTarget none",
        "FixHeldRobotAndSpawner 1600",
    };
    ASSERT_TRUE(Run([&] { return behavior->calls.size() >= expected.size(); }));
    EXPECT_EQ(behavior->calls, expected);
    EXPECT_EQ(robot->GetCarriedBy(), Robot::NotCarried);
    EXPECT_EQ(Robot::GetRefusedSpawnCallCount(), 0u);
}

// The host's aggro target reaches a gorilla only as a living player: the id of a dead one clears the target, as
// an id no player has does.
TEST_F(RobotSpawnCallsTest, TheAggroTargetFromTheHostMustBeALivingPlayer)
{
    auto* const gorilla = new RobotBehaviorGorilla(*robot);
    robot->SetBehavior(gorilla);
    ASSERT_GT(Player::GetPlayerCount(), 0u);
    Player* const player = Player::GetPlayer(0);
    Object* const object = player->GetOwner();
    ASSERT_NE(object, nullptr);
    // The offline van's player has no online component; a session player's has one with its set id.
    auto* online = static_cast<OnlineComponent*>(object->GetOnlineComponent());
    if (!online) {
        online = new (MemoryBudgets::Network) OnlineComponent();
        object->SetOnlineComponent(online);
        online->SetReplicationId(1700);
    }
    const std::uint16_t id = online->GetReplicationId();
    ASSERT_NE(id, 0xFFFFu);

    ASSERT_TRUE(Send(RPCNames::Robot_ClientBehaviorReceiveAggroTarget, id));
    ASSERT_TRUE(Run([&] { return robot->GetAggroTarget().IsValid(); }));
    EXPECT_EQ(robot->GetAggroTarget(), object->GetHandle());
    EXPECT_TRUE(gorilla->IsAggroed());

    player->SetHealth(0.0f);
    ASSERT_TRUE(Send(RPCNames::Robot_ClientBehaviorReceiveAggroTarget, id));
    ASSERT_TRUE(Run([&] { return !robot->GetAggroTarget().IsValid(); }));
    EXPECT_FALSE(gorilla->IsAggroed());

    player->SetHealth(player->GetMaxHealth());
    ASSERT_TRUE(Send(RPCNames::Robot_ClientBehaviorReceiveAggroTarget, id));
    ASSERT_TRUE(Run([&] { return robot->GetAggroTarget().IsValid(); }));
    ASSERT_TRUE(Send(RPCNames::Robot_ClientBehaviorReceiveAggroTarget, static_cast<std::uint16_t>(id + 1)));
    ASSERT_TRUE(Run([&] { return !robot->GetAggroTarget().IsValid(); }));
    EXPECT_EQ(Robot::GetRefusedSpawnCallCount(), 0u);
}

namespace {

// A behaviour that counts the resends of its robot's spawn calls and notes whom each was for.
class ResendCountingBehavior : public RobotBehavior {
public:
    explicit ResendCountingBehavior(Robot& robot) : RobotBehavior(robot, 0) {}
    void ResendSpawnInformation(const std::uint64_t networkId, const Net::NetworkGuid& requester) override
    {
        ++resends;
        lastId = networkId;
        recipient = requester;
    }

    std::uint32_t resends = 0;
    std::uint64_t lastId = 0;
    Net::NetworkGuid recipient = Net::UnassignedNetworkGuid;
};

// A client that asks the sample game, hosting, for robot spawn resends: a bare network manager with the
// application's object (id 18) to address its calls to. Made before the application, whose network manager is
// then the process's own.
class RobotSpawnResendTest : public SampleGameTest {
protected:
    RobotSpawnResendTest() : SampleGameTest("game-robot-spawn-resend") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        ASSERT_TRUE(client.Initialize());
        application.SetNetworkIDManager(client.GetNetworkIDManager());
        ASSERT_TRUE(application.SetNetworkID(CorvaneGameApp::NetworkId));
        application.SetParent(this);
        client.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && client.GetConnectionCount() == 1; }));
    }

    bool Run(const std::function<bool()>& condition, const float frameSeconds = 0.016f)
    {
        return TestSupport::WaitUntil([&] {
            m_application->Update(frameSeconds);
            client.Update(frameSeconds);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }
    void Ask(const std::uint64_t id)
    {
        EXPECT_TRUE(client.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerResendDynamicRobotSpawnInformation),
                                   &application, id, Net::UnassignedNetworkGuid));
    }

    NetworkManager client;
    Net::NetworkIDObject application;
};

} // namespace

// A client's requests for a robot's spawn calls are answered to it alone, once a second of frame time per robot:
// a flood of requests costs the host one answer.
TEST_F(RobotSpawnResendTest, ResendsGoToTheRequesterAtMostOnceASecondPerRobot)
{
    const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(String("TestBot"));
    ASSERT_NE(settings, nullptr);
    Robot* const robot = SpawnRobot(true, Vector3D(), *settings, String("TestBot"), nullptr, String(),
                                    Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    auto* const behavior = new ResendCountingBehavior(*robot);
    robot->SetBehavior(behavior);
    const std::uint64_t id = robot->GetNetworkId();

    for (int request = 0; request < 5; ++request)
        Ask(id);
    ASSERT_TRUE(Run([&] { return m_application->GetRefusedRobotSpawnResendCount() == 4; }, 0.0f));
    EXPECT_EQ(behavior->resends, 1u);
    EXPECT_EQ(behavior->lastId, id);
    EXPECT_EQ(behavior->recipient, client.GetLocalGUID()) << "the answer goes to the machine that asked";

    // A second later it is answered again.
    const double asked = m_application->GetWeaponResendClock();
    ASSERT_TRUE(Run([&] { return m_application->GetWeaponResendClock() - asked >= CorvaneGameApp::WeaponResendInterval; },
                    0.1f));
    Ask(id);
    ASSERT_TRUE(Run([&] { return behavior->resends == 2u; }));
    EXPECT_EQ(m_application->GetRefusedRobotSpawnResendCount(), 4u);
}

} // namespace Kestrum::Test
