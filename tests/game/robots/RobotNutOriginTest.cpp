/*
 * Checks where a dying robot's nuts are made, on the host and on a client, and how each nut's
 * template is picked. A fake level records each nut instead of making a pickup, so the tests read
 * names and positions from that record. The host case calls Died on a robot and compares the
 * record with the position sent. The client cases pass a real remote call over a loopback
 * connection to a robot copy, then read the same record. All cases share the nut table, the handle
 * table and the next nut seed, so the fixture sets these up and puts them back around each test.
 */
#include "core/events/GameEventManager.h"
#include "core/math/StaticRandom.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/services/GameServices.h"
#include "online/NetworkManager.h"
#include "online/NetworkValues.h"
#include "online/RPCTable.h"
#include "platform/net/BitStream.h"
#include "tests/game/PlayerNetTestSupport.h"
#include "tests/game/level/NutTableSupport.h"
#include "tests/game/robots/RobotTestDoubles.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// A level that keeps where and what each nut was made.
class NutRecordingLevel final : public QuietLevel {
public:
    struct Nut {
        std::string name;
        Vector3D position;
    };
    // Returns null, so a drop must carry on without a pickup object: the tests expect all three
    // nuts of one drop. The name is copied into a std::string, so a record does not depend on the
    // caller's String.
    Object* CreateNutPickup(const String& name, const Vector3D& position, const Vector3D&, std::uint32_t,
                            float) override
    {
        nuts.push_back({name.CStr(), position});
        return nullptr;
    }
    std::vector<Nut> nuts;
};

// A recording set that counts the whole sends of its owner.
class CountingVariables final : public RecordingVariables {
public:
    void SendAll() override { ++wholeSends; }
    int wholeSends = 0;
};

// Plays the host and hands out counting sets. It must be installed before the robot is added,
// since `last` is read straight afterwards. `last` holds just the newest set and does not own it.
class CountingOnlineServices final : public OnlineServices {
public:
    bool IsServer() const override { return true; }
    Net::NetworkIDManager* GetNetworkIDManager() override { return nullptr; }
    ReplicatedVariables* CreateReplicatedVariables(std::uint32_t, std::uint16_t) override
    {
        last = new CountingVariables();
        return last;
    }
    CountingVariables* last = nullptr;
};

class RobotNutOriginTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        ASSERT_TRUE(GameEventManager::Create());
        UseSampleNutTable();
        services.level = &level;
        GameServices::Set(&services);
    }
    // The robots go while the event manager and handle table still exist. The nut table and next
    // seed outlive a test, so both are reset here; otherwise the template lists one test sets
    // would reach the next.
    void TearDown() override
    {
        GameServices::Set(nullptr);
        objects.clear();
        UseSampleNutTable();
        Robot::SetNextNutSeed(Robot::FirstNutSeed);
        GameEventManager::Destroy();
        HandleTable::Destroy();
    }
    // The fixture owns the object, so the returned reference holds until `objects` is cleared.
    // Health starts above zero so that the robot is alive before the drop.
    GroundRobot& AddRobot(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>(true));
        Object& object = *objects.back();
        object.SetObjectType(ObjectType_Robot);
        object.SetPosition(position);
        object.SetOnlineComponent(new OnlineComponent());
        auto* const robot = new (MemoryBudgets::Game) GroundRobot();
        object.SetGameComponent(robot);
        robot->SetMaxHealth(100.0f);
        robot->SetHealth(100.0f);
        return *robot;
    }
    static OnlineComponent& OnlineOf(const Robot& robot)
    {
        return *static_cast<OnlineComponent*>(robot.GetOwner()->GetOnlineComponent());
    }

    NutRecordingLevel level;
    GameServices services;
    std::vector<std::unique_ptr<Object>> objects;
};

// The host drops a dying robot's nuts where the robot is, and sends the clients the robot's whole state, with that
// position, before it tells them of the drop: they drop theirs from the same place.
TEST_F(RobotNutOriginTest, TheHostSendsThePositionItDropsFrom)
{
    CountingOnlineServices online;
    SetOnlineServices(&online);
    GroundRobot& robot = AddRobot(Vector3D(640.0f, 0.0f, 75.0f));
    CountingVariables* const set = online.last;
    ASSERT_NE(set, nullptr);
    robot.RegisterReplicatedVariables();
    // Moved after registering, so a position kept from the start (640, 75) would show up as a
    // wrong value below.
    robot.GetOwner()->SetPosition(Vector3D(700.0f, 0.0f, 80.0f));
    robot.SetNutPoints(31.0f, 0.5f);

    robot.Died();
    // `online` is a local of this test, so it is withdrawn before the assertions below can leave
    // the test early.
    SetOnlineServices(nullptr);
    const Vector3D sent = OnlineOf(robot).GetPositionCache();
    EXPECT_EQ(sent.x, 700.0f) << "the position the whole send carries";
    EXPECT_EQ(sent.z, 80.0f);
    EXPECT_EQ(set->wholeSends, 1);
    // A whole send compresses the position: the nuts leave from it as a client reads it.
    Net::BitStream stream;
    // Writing and reading back gives the rounded value a client would see. The nuts must equal it
    // exactly, while the looser check bounds the rounding itself to 0.1.
    WriteNetworkVector(stream, sent);
    Vector3D received;
    ASSERT_TRUE(ReadNetworkVector(stream, received));
    ASSERT_EQ(level.nuts.size(), 3u) << "31 = 20 + 10 + 1";
    for (const NutRecordingLevel::Nut& nut : level.nuts) {
        EXPECT_EQ(nut.position.x, received.x);
        EXPECT_EQ(nut.position.y, received.y);
        EXPECT_EQ(nut.position.z, received.z);
        EXPECT_NEAR(nut.position.x, 700.0f, 0.1f);
        EXPECT_NEAR(nut.position.z, 80.0f, 0.1f);
    }
    EXPECT_FALSE(OnlineOf(robot).IsPositionPending()) << "the host does not move its own robot";
}

// A client drops the nuts from the last position the host sent, not from where its copy of a fast robot has got
// to on its way there; a copy that has heard no position uses its own.
class RobotNutOriginNetworkTest : public RobotNutOriginTest {
protected:
    // The host's target and the client's copy use this same id, each in its own id manager, which
    // is how a call sent on one reaches the other.
    static constexpr Net::NetworkID RobotId = 1410;

    void SetUp() override
    {
        RobotNutOriginTest::SetUp();
        ASSERT_TRUE(network.Connect());
        Robot::BindRemoteCalls(*network.host);
        Robot::BindRemoteCalls(*network.client);
        hostTarget = std::make_unique<Net::NetworkIDObject>();
        hostTarget->SetNetworkIDManager(network.host->GetNetworkIDManager());
        ASSERT_TRUE(hostTarget->SetNetworkID(RobotId));
    }
    // The call target and the robots use the network's id managers, so they go before the
    // disconnect. The base then finds `objects` already empty.
    void TearDown() override
    {
        hostTarget.reset();
        objects.clear();
        network.Disconnect();
        RobotNutOriginTest::TearDown();
    }
    GroundRobot& AddClientCopy(const Vector3D& position)
    {
        GroundRobot& robot = AddRobot(position);
        OnlineComponent& online = OnlineOf(robot);
        online.SetNetworkObject(Robot::RobotNetworkObject, nullptr);
        Net::NetworkIDObject* const target = online.GetNetworkObject(Robot::RobotNetworkObject);
        target->SetParent(static_cast<Robot*>(&robot));
        target->SetNetworkIDManager(network.client->GetNetworkIDManager());
        // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning void.
        EXPECT_TRUE(target->SetNetworkID(RobotId));
        return robot;
    }
    // The host side has no robot, just a call target, so the recorded nuts all come from the
    // client's copy. A failed send returns false at once without waiting; otherwise the copy's
    // death marks the call's arrival.
    bool HostDropsAndWait(const GroundRobot& copy)
    {
        return network.host->CallRPC(GetRPCName(RPCNames::Robot_ClientDiedDropNuts), hostTarget.get(),
                                     Robot::PackNutDrop(800, 31), Net::UnassignedNetworkGuid) &&
               UpdateBothUntil(*network.host, *network.client, [&] { return copy.HasDied(); });
    }

    LoopbackClient network;
    std::unique_ptr<Net::NetworkIDObject> hostTarget;
};

TEST_F(RobotNutOriginNetworkTest, AClientDropsFromTheHostsPosition)
{
    GroundRobot& copy = AddClientCopy(Vector3D(670.0f, 0.0f, 75.0f));
    // The copy stands 30 units short of the host's position, so the nuts' x tells which of the two
    // was used. Nothing is compressed here, hence the exact comparison.
    OnlineOf(copy).SetServerPosition(Vector3D(700.0f, 0.0f, 80.0f));
    ASSERT_TRUE(HostDropsAndWait(copy));
    ASSERT_EQ(level.nuts.size(), 3u);
    for (const NutRecordingLevel::Nut& nut : level.nuts) {
        EXPECT_EQ(nut.position.x, 700.0f);
        EXPECT_EQ(nut.position.z, 80.0f);
    }
    EXPECT_EQ(copy.GetRefusedCallCount(), 0u);
}

TEST_F(RobotNutOriginNetworkTest, ACopyThatHeardNoPositionDropsFromItsOwn)
{
    // Without a SetServerPosition call the drop has to fall back on the copy's own 670 and 75.
    GroundRobot& copy = AddClientCopy(Vector3D(670.0f, 0.0f, 75.0f));
    ASSERT_TRUE(HostDropsAndWait(copy));
    ASSERT_EQ(level.nuts.size(), 3u);
    EXPECT_EQ(level.nuts[0].position.x, 670.0f);
    EXPECT_EQ(level.nuts[0].position.z, 75.0f);
}

// Each nut's template comes from its denomination's list by the drop's first draw for that nut: the whole part of
// the list's length times the draw.
TEST_F(RobotNutOriginTest, ADenominationWithSeveralTemplatesPicksOneByTheFirstDraw)
{
    NutTable::NameList names;
    for (const char* const name : {"NutA", "NutB", "NutC"})
        names.PushBack(HString(name));
    // Entry 1 serves the nuts of value 2, as the checks below show, so a drop of 4 takes both its
    // nuts from this list.
    NutTable::SetNutObjectNames(1, names);
    NutTable::SetNutObjectNames(2, NutTable::NameList());
    ASSERT_EQ(NutTable::GetNutObjectNames(1).GetSize(), 3u);
    ASSERT_EQ(NutTable::GetNutObjectNames(2).GetSize(), 1u) << "an empty list changes nothing";

    GroundRobot& robot = AddRobot(Vector3D());
    std::set<std::string> used;
    for (std::uint16_t seed = Robot::FirstNutSeed; seed < Robot::FirstNutSeed + 40; ++seed) {
        Vector<Robot::NutSpawn, MemoryBudgets::Game> nuts;
        robot.PlanNuts(4, seed, Vector3D(), nuts);
        ASSERT_EQ(nuts.GetSize(), 2u) << "4 = 2 + 2";
        StaticRandom draws;
        draws.Seed(seed);
        for (const Robot::NutSpawn& nut : nuts) {
            const float r0 = draws.UniformRandomFloat32();
            // A nut uses five draws: one for the template and four skipped here. The second nut's
            // template therefore comes from the sixth draw, and skipping fewer would put it out of
            // step.
            for (int launch = 0; launch < 4; ++launch)
                draws.UniformRandomFloat32();
            // With three names a draw of 0.5 gives 1.5, cut to 1, so NutB. A draw of 1.0 would
            // give 3, past the end, and is held to 2, NutC.
            const std::uint32_t variant = static_cast<std::uint32_t>(3.0f * r0);
            EXPECT_EQ(nut.templateName, names[variant < 3 ? variant : 2]) << seed;
            EXPECT_EQ(nut.value, 2u);
            used.insert(nut.templateName.CStr());
        }
    }
    // Forty seeds with two nuts each make 80 picks, enough for all three names to turn up.
    EXPECT_EQ(used.size(), 3u) << "every template of the list is used";
}

} // namespace
} // namespace Kestrum::Test
