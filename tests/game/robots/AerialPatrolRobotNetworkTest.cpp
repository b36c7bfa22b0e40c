#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/robots/AerialPatrolRobot.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/RPCName.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {

namespace {

// The desired locations that reached a flyer's behaviour.
class DesiredLocationRecorder : public RobotBehavior {
public:
    explicit DesiredLocationRecorder(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_AerialPatrol) {}
    void ReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                      const Vector2D& velocity) override
    {
        calls.push_back({desired, objectPosition, velocity});
    }
    struct Call {
        Vector2D desired;
        Vector2D position;
        Vector2D velocity;
    };
    std::vector<Call> calls;
};

// Area effects that only count.
class CountingAreaEffects : public AreaEffectService {
public:
    std::uint32_t ApplyAreaEffect(Object*, Character*, const Vector3D&, const AreaOfEffectDamageSettings&, std::uint32_t,
                                  AreaEffectHits&, Object*, std::int32_t, float) override
    {
        ++calls;
        return 0u;
    }
    std::uint32_t calls = 0;
};

// A bare network manager that writes its own calls to one robot, by the robot's id.
struct ForgingPeer {
    void Address(const std::uint64_t id)
    {
        robot.SetNetworkIDManager(network.GetNetworkIDManager());
        ASSERT_TRUE(robot.SetNetworkID(id));
        robot.SetParent(this);
    }
    bool SendExplode() { return network.CallRPC(GetRPCName(RPCNames::Robot_Explode), &robot, true, Net::UnassignedNetworkGuid); }
    bool SendDesired(const Vector2D& desired, const Vector2D& position, const Vector2D& velocity)
    {
        return network.CallRPC(GetRPCName(RPCNames::Robot_ClientReceiveDesiredVolumeLocation), &robot, desired, position,
                               velocity, Net::UnassignedNetworkGuid);
    }

    NetworkManager network;
    Net::NetworkIDObject robot;
};

AerialPatrolRobot* SpawnFlyer(const Vector3D& position, const std::uint16_t id)
{
    const LevelService* const level = GameServices::Level();
    const RobotSettings* const settings = level ? level->GetLevelSettings().GetRobotSettings(String("Flyer")) : nullptr;
    if (!settings)
        return nullptr;
    return dynamic_cast<AerialPatrolRobot*>(SpawnRobot(true, position, *settings, String("Flyer"), nullptr, String(),
                                                       Quaternion::Identity, String(), 1, id));
}

// The sample game as the client of a forging host, with a flyer (id 1500) whose behaviour records what reaches it.
class AerialDesiredLocationClientTest : public SampleGameTest {
protected:
    AerialDesiredLocationClientTest() : SampleGameTest("game-aerial-desired-client") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(host.network.Initialize());
        host.network.SetPort(0);
        ASSERT_TRUE(host.network.StartServer());
        NetworkManager& client = *NetworkManager::GetInstance();
        client.Connect(String(("127.0.0.1|" + std::to_string(host.network.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return client.GetConnectionCount() == 1 && host.network.GetConnectionCount() == 1; }));
        ASSERT_FALSE(client.IsServer());
        flyer = SpawnFlyer(Vector3D(100.0f, 0.0f, 300.0f), 1500);
        ASSERT_NE(flyer, nullptr);
        recorder = new DesiredLocationRecorder(*flyer);
        flyer->SetBehavior(recorder);
        host.Address(1500);
        Robot::ResetRefusedSpawnCallCount();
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

    ForgingPeer host;
    AerialPatrolRobot* flyer = nullptr;
    DesiredLocationRecorder* recorder = nullptr;
};

// The host's word reaches the behaviour held to the world: positions outside the world's bounds come in on its
// edge and a velocity above the flyer's "MaxAirSpeed" at that speed, in its direction; values within pass
// unchanged. A word that is not a number never reaches the behaviour.
TEST_F(AerialDesiredLocationClientTest, PositionsAreHeldToTheWorldAndTheVelocityToTheTopSpeed)
{
    const AABB bounds = m_application->GetEngine().GetSceneManager()->GetWorldBounds();
    ASSERT_TRUE(bounds.IsValid());
    const float topSpeed = flyer->GetSettings()->maxAirSpeed;
    ASSERT_GT(topSpeed, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float huge = 1.0e9f;
    struct Case {
        const char* name;
        Vector2D desired;
        Vector2D position;
        Vector2D velocity;
        Vector2D expectedDesired;
        Vector2D expectedPosition;
        Vector2D expectedVelocity;
    };
    const Vector2D inside(bounds.min.x + 10.0f, bounds.min.z + 10.0f);
    const Case cases[] = {
        {"within", inside, inside, Vector2D(topSpeed * 0.5f, 0.0f), inside, inside, Vector2D(topSpeed * 0.5f, 0.0f)},
        {"far right and up", Vector2D(huge, huge), Vector2D(huge, -huge), Vector2D(), Vector2D(bounds.max.x, bounds.max.z),
         Vector2D(bounds.max.x, bounds.min.z), Vector2D()},
        {"far left and down", Vector2D(-huge, -huge), inside, Vector2D(), Vector2D(bounds.min.x, bounds.min.z), inside,
         Vector2D()},
        {"too fast", inside, inside, Vector2D(-3.0f * topSpeed, 4.0f * topSpeed), inside, inside,
         Vector2D(-0.6f * topSpeed, 0.8f * topSpeed)},
    };
    for (const Case& test : cases)
        ASSERT_TRUE(host.SendDesired(test.desired, test.position, test.velocity)) << test.name;
    host.SendDesired(Vector2D(nan, 0.0f), inside, Vector2D());
    host.SendDesired(inside, inside, Vector2D(0.0f, std::numeric_limits<float>::infinity()));
    // Behind the two that are not numbers, on the same channel: a last sound word.
    ASSERT_TRUE(host.SendDesired(inside, inside, Vector2D(1.0f, 2.0f)));
    const std::size_t expectedCalls = std::size(cases) + 1;
    ASSERT_TRUE(Run([&] { return recorder->calls.size() >= expectedCalls; }));
    ASSERT_EQ(recorder->calls.size(), expectedCalls);
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Case& test = cases[index];
        const DesiredLocationRecorder::Call& call = recorder->calls[index];
        EXPECT_NEAR(call.desired.x, test.expectedDesired.x, 0.01f) << test.name;
        EXPECT_NEAR(call.desired.y, test.expectedDesired.y, 0.01f) << test.name;
        EXPECT_NEAR(call.position.x, test.expectedPosition.x, 0.01f) << test.name;
        EXPECT_NEAR(call.position.y, test.expectedPosition.y, 0.01f) << test.name;
        EXPECT_NEAR(call.velocity.x, test.expectedVelocity.x, 0.01f) << test.name;
        EXPECT_NEAR(call.velocity.y, test.expectedVelocity.y, 0.01f) << test.name;
    }
    EXPECT_FLOAT_EQ(recorder->calls.back().velocity.y, 2.0f);
}

// A shot's effects: the host's fire flags net effect 8 for the clients (and plays its own); a client replays a
// received 8 once and clears the flags, and never flags a shot itself.
TEST_F(AerialDesiredLocationClientTest, AClientReplaysTheHostsShotFromTheNetEffectFlag)
{
    EXPECT_EQ(flyer->GetFireEffectCount(), 0u);
    flyer->FlagNetEffect(AerialPatrolRobot::NetEffectFire);
    flyer->ApplyNetFXFlags();
    EXPECT_EQ(flyer->GetFireEffectCount(), 1u);
    EXPECT_EQ(flyer->GetNetEffectFlags(), 0u);
    flyer->ApplyNetFXFlags();
    EXPECT_EQ(flyer->GetFireEffectCount(), 1u) << "replayed once";
    flyer->PlayFireEffects();
    EXPECT_EQ(flyer->GetNetEffectFlags() & AerialPatrolRobot::NetEffectFire, 0u) << "a client flags no shot";
}

// The host's explosion call reaches the flyer's own explosion, which on a client deals no area damage (the host's
// does), and a second call changes nothing.
TEST_F(AerialDesiredLocationClientTest, TheHostsExplosionReachesTheFlyerWhichDealsNoAreaDamageOnAClient)
{
    GameServices* const services = GameServices::Get();
    ASSERT_NE(services, nullptr);
    AreaEffectService* const real = services->areaEffects;
    CountingAreaEffects counting;
    services->areaEffects = &counting;
    const ObjectHandle object = flyer->GetOwner()->GetHandle();
    ASSERT_TRUE(host.SendExplode());
    ASSERT_TRUE(host.SendExplode());
    // The robot leaves once it has exploded; until then it shows the explosion.
    const bool exploded = Run([&] { return !object.IsValid() || flyer->HasExploded(); });
    services->areaEffects = real;
    ASSERT_TRUE(exploded) << flyer->GetRefusedCallCount();
    EXPECT_EQ(counting.calls, 0u);
}

// The sample game hosting, with a flyer of its own and a forging client joined.
class AerialDesiredLocationHostTest : public SampleGameTest {
protected:
    AerialDesiredLocationHostTest() : SampleGameTest("game-aerial-desired-host") {}

    void SetUp() override
    {
        SampleGameTest::SetUp();
        if (HasFatalFailure())
            return;
        NetworkManager& host = *NetworkManager::GetInstance();
        host.SetPort(0);
        ASSERT_TRUE(host.StartServer());
        ASSERT_TRUE(client.network.Initialize());
        client.network.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
        ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && client.network.GetConnectionCount() == 1; }));
        ASSERT_TRUE(host.IsServer());
        flyer = SpawnFlyer(Vector3D(100.0f, 0.0f, 300.0f), 0xFFFF);
        ASSERT_NE(flyer, nullptr);
        ASSERT_TRUE(Robot::IsRobotNetworkId(flyer->GetNetworkId()));
        recorder = new DesiredLocationRecorder(*flyer);
        flyer->SetBehavior(recorder);
        client.Address(flyer->GetNetworkId());
    }

    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->Update(1.0f / 30.0f);
            client.network.Update(1.0f / 30.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    ForgingPeer client;
    AerialPatrolRobot* flyer = nullptr;
    DesiredLocationRecorder* recorder = nullptr;
};

// The host's shot flags net effect 8 for the clients; while combat is paused the flyer does not fire.
TEST_F(AerialDesiredLocationHostTest, TheHostsShotFlagsTheFireEffectForTheClients)
{
    flyer->ClearNetEffectFlags();
    m_application->SetCombatPaused(true);
    flyer->FireWeapon(0);
    EXPECT_EQ(flyer->GetFireEffectCount(), 0u);
    m_application->SetCombatPaused(false);
    flyer->FireWeapon(0);
    EXPECT_EQ(flyer->GetFireEffectCount(), 1u);
    EXPECT_NE(flyer->GetNetEffectFlags() & AerialPatrolRobot::NetEffectFire, 0u);
    flyer->ApplyNetFXFlags();
    EXPECT_EQ(flyer->GetFireEffectCount(), 1u) << "the host does not replay its own shot";
}

// A client that sends the host's desired-location word to the host's flyer is refused before the handler: the
// host's behaviour hears nothing and the flyer stays where it was.
TEST_F(AerialDesiredLocationHostTest, AForgedDesiredLocationFromAClientIsRefused)
{
    Net::RPC3* const calls = NetworkManager::GetInstance()->GetRPCPlugin();
    ASSERT_NE(calls, nullptr);
    const std::uint32_t refused = calls->GetRefusedCallCount();
    const Vector3D before = flyer->GetPosition();
    ASSERT_TRUE(client.SendDesired(Vector2D(before.x + 500.0f, before.z), Vector2D(before.x + 500.0f, before.z),
                                   Vector2D(250.0f, 0.0f)));
    ASSERT_TRUE(Run([&] { return calls->GetRefusedCallCount() > refused; }));
    EXPECT_TRUE(recorder->calls.empty());
    EXPECT_NEAR(flyer->GetPosition().x, before.x, 0.01f);
    EXPECT_NEAR(flyer->GetPosition().z, before.z, 0.01f);
}

} // namespace

} // namespace Kestrum::Test
