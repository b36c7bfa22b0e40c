#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/content/ContentLoadManager.h"
#include "game/app/levelflow/GameDataRegistry.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/SpawnList.h"
#include "online/NetworkManager.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/ForgedHostSupport.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/OnlineComponent.h"
#include "world/components/RPCName.h"
#include "world/physics/PhysXManager.h"
#include "world/physics/PhysXScene.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

std::vector<std::int32_t> ToStd(const Vector<std::int32_t, MemoryBudgets::Game>& counts)
{
    return std::vector<std::int32_t>(counts.begin(), counts.end());
}

} // namespace

// "Points" takes one value for every player count or four of which the count's own; anything else, or a value that
// is not an unsigned 32-bit number, leaves the points as they were. "RelevantPlayers" falls back to every count when
// a piece is not a 32-bit number.
TEST(SpawnSettingsTest, PointsAndRelevantPlayersTexts)
{
    const struct {
        const char* text;
        std::uint32_t players;
        bool read;
        std::uint32_t points;
    } points[] = {
        {"7", 1, true, 7},
        {"7", 4, true, 7},
        {"10, 20, 30, 40", 3, true, 30},
        {" 10 , 20 , 30 , 40 ", 1, true, 10},
        {"1,2", 3, false, 99},
        {"1,2,3", 3, false, 99},
        {"1,2,3,4,5", 3, false, 99},
        {"1,x,3,4", 2, false, 99},
        {"12abc", 1, false, 99},
        {"-5", 1, false, 99},
        {"+5", 1, false, 99},
        {"4294967295", 1, true, 4294967295u},
        {"4294967296", 1, false, 99},
        {"99999999999999999999999", 1, false, 99},
        {"", 1, false, 99},
        {"(1,2", 1, false, 99},
    };
    for (const auto& c : points) {
        std::uint32_t value = 99;
        EXPECT_EQ(SpawnComponent::ParsePoints(String(c.text), c.players, value), c.read) << c.text;
        EXPECT_EQ(value, c.points) << c.text << " with " << c.players << " players";
    }

    const std::vector<std::int32_t> all = {1, 2, 3, 4};
    const struct {
        const char* text;
        std::vector<std::int32_t> counts;
    } relevant[] = {
        {"1,2", {1, 2}},
        {" 3 ", {3}},
        {"2, 4", {2, 4}},
        {"1,two", all},
        {"(1,2)", all},
        {"99999999999", all},
        {"1,2,3,4,1,2,3,4,1,2,3,4,1,2,3,4,1", all},
        {"1,(2", all},
    };
    for (const auto& c : relevant) {
        Vector<std::int32_t, MemoryBudgets::Game> counts;
        counts.PushBack(7);
        SpawnComponent::ParseRelevantPlayers(String(c.text), counts);
        EXPECT_EQ(ToStd(counts), c.counts) << c.text;
    }
}

// The throw: the robot leaves the launch point, tops out at the apex height above the ground point and comes down
// on the ground point. Gravity that does not pull down, or a flight that never reaches the ground, leaves the robot
// on the ground point without velocity.
TEST(SpawnSettingsTest, CatapultFlights)
{
    const float g = -980.0f;
    const Vector3D ground(100.0f, 0.0f, 20.0f);
    const struct {
        const char* name;
        Vector3D offset;
        float apex;
        float gravity;
        bool thrown;
    } cases[] = {
        {"over an apex", Vector3D(-300.0f, 0.0f, 100.0f), 400.0f, g, true},
        {"straight up, no apex", Vector3D(0.0f, 0.0f, 300.0f), 300.0f, g, true},
        {"from the ground", Vector3D(0.0f, 0.0f, 0.0f), 0.0f, g, true},
        {"sideways below the apex", Vector3D(250.0f, 0.0f, 50.0f), 50.0f, g, true},
        {"no gravity", Vector3D(-300.0f, 0.0f, 100.0f), 400.0f, 0.0f, false},
        {"gravity upwards", Vector3D(-300.0f, 0.0f, 100.0f), 400.0f, 980.0f, false},
        {"launched below the ground", Vector3D(0.0f, 0.0f, -50.0f), -50.0f, g, false},
        {"gravity not a number", Vector3D(0.0f, 0.0f, 300.0f), 300.0f, std::nanf(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SpawnComponent::CatapultFlight flight =
            SpawnComponent::ComputeCatapultFlight(ground, c.offset, c.apex, c.gravity);
        EXPECT_EQ(flight.thrown, c.thrown);
        EXPECT_TRUE(flight.position.IsFinite());
        EXPECT_TRUE(flight.velocity.IsFinite());
        if (!c.thrown) {
            EXPECT_NEAR((flight.position - ground).Length(), 0.0f, 1e-6f);
            EXPECT_NEAR(flight.velocity.Length(), 0.0f, 1e-6f);
            continue;
        }
        const Vector3D launch = ground + c.offset;
        EXPECT_NEAR((flight.position - launch).Length(), 0.0f, 0.01f);
        // Where the throw is after its flight time, and how high it got.
        const float t = flight.flightTime;
        const Vector3D landed = launch + flight.velocity * t + Vector3D(0.0f, 0.0f, 0.5f * g * t * t);
        EXPECT_NEAR(landed.x, ground.x, 0.05f);
        EXPECT_NEAR(landed.y, ground.y, 0.05f);
        EXPECT_NEAR(landed.z, ground.z, 0.05f);
        const float top = launch.z + flight.velocity.z * flight.velocity.z / (-2.0f * g);
        EXPECT_NEAR(top, ground.z + std::max(c.apex, c.offset.z), 0.05f);
    }
    // Straight up without an apex: no speed at all, it falls onto the ground point.
    const SpawnComponent::CatapultFlight up =
        SpawnComponent::ComputeCatapultFlight(ground, Vector3D(0.0f, 0.0f, 300.0f), 300.0f, g);
    EXPECT_NEAR(up.velocity.Length(), 0.0f, 1e-6f);
    EXPECT_NEAR(up.flightTime, std::sqrt(600.0f / 980.0f), 1e-4f);
}

namespace {

// The robot test level (a floor from x -400 to 1600, top at z 0; spawners "Spawn_TestBot_1" at x 500 and
// "Spawn_TestBot_2" at x 800), with spawners the tests add on objects of their own.
class SpawnComponentLevelTest : public SampleGameTest {
protected:
    SpawnComponentLevelTest() : SampleGameTest("spawn-component-level", "mission Adventure3 0\n") {}

    SpawnComponent* MakeSpawner(const char* name, const Vector3D& at, const std::string& keys)
    {
        const std::string text = std::string("[") + name + "]\n" + keys;
        sections.Clear();
        if (!sections.ParseText(String(text.c_str()), String("test"), false))
            return nullptr;
        Object* const object = GetScene().CreateObject(String(name) + String("_1"));
        object->SetPosition(at);
        auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String(name)));
        spawner->OnPostLoad();
        return spawner;
    }

    static SpawnComponent* FindSpawner(const char* name)
    {
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject()) {
            if (object->GetShortName() == String(name))
                return dynamic_cast<SpawnComponent*>(object->GetComponentByType(ComponentTypes::Spawn));
        }
        return nullptr;
    }

    IniFile sections;
};

} // namespace

// The level's spawner, made from its section of the spawn settings, hides its object, answers remote calls as its
// object's network sub-object 16 and, once the level runs, spawns its robot at its place through the frame: facing
// as its settings say, tagged with its own name and the robot's type, counted alive until the robot dies.
TEST_F(SpawnComponentLevelTest, ALevelSpawnerSpawnsThroughTheFrame)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_TestBot_1");
    ASSERT_NE(spawner, nullptr);
    Object* const object = spawner->GetOwner();
    EXPECT_TRUE(object->IsHidden());
    EXPECT_EQ(spawner->GetType(), SpawnComponent::SpawnType::Robot);
    EXPECT_EQ(spawner->GetMax(), 3);
    const auto* const online = static_cast<const OnlineComponent*>(object->GetOnlineComponent());
    ASSERT_NE(online, nullptr);
    Net::NetworkIDObject* const subObject = online->GetNetworkObject(SpawnComponent::NetworkSubObject);
    ASSERT_NE(subObject, nullptr);
    EXPECT_EQ(spawner->GetRemoteCallTarget(), subObject);
    EXPECT_NE(subObject->GetNetworkID(), Net::UnassignedNetworkID) << "a static id, the same on every machine";

    ASSERT_TRUE(RunFramesUntil(120, [&] { return spawner->GetSpawnedObjectCount() > 0; }));
    Object* const robotObject = spawner->GetSpawnedObject(0);
    ASSERT_NE(robotObject, nullptr);
    auto* const robot = dynamic_cast<Robot*>(robotObject->GetGameComponent());
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->GetSpawner(), object);
    EXPECT_TRUE(robot->IsFacingRight()) << "\"FaceLeft\" is false";
    EXPECT_TRUE(robot->HasTag(HString("SpawnedBy_Spawn_TestBot_1")));
    EXPECT_TRUE(robot->HasTag(HString("TestBot")));
    EXPECT_EQ(spawner->GetAliveCount(), 1u);
    EXPECT_TRUE(spawner->IsAtMaxAlive());
    robot->Died();
    EXPECT_EQ(spawner->GetAliveCount(), 0u);
    EXPECT_EQ(spawner->GetSpawnedObjectCount(), 0u);
    // A report for a robot that never was the spawner's changes nothing.
    ASSERT_TRUE(RunFramesUntil(120, [&] { return spawner->GetSpawnedObjectCount() > 0; }));
    SpawnComponent* const other = FindSpawner("Spawn_TestBot_2");
    ASSERT_NE(other, nullptr);
    auto* const second = dynamic_cast<Robot*>(spawner->GetSpawnedObject(0)->GetGameComponent());
    ASSERT_NE(second, nullptr);
    const std::uint32_t otherAlive = other->GetAliveCount();
    other->OnSpawnedRobotRemoved(*second);
    EXPECT_EQ(other->GetAliveCount(), otherAlive);
}

// A catapult throws from the ground below the spawner (or from the spawner's place with no ground below) to the
// launch point the offset gives, up to the apex.
TEST_F(SpawnComponentLevelTest, ACatapultThrowsFromTheGroundBelow)
{
    const PhysXManager* const physics = m_application->GetEngine().GetPhysicsManager();
    ASSERT_TRUE(physics && physics->GetScene());
    const float gravity = physics->GetScene()->GetGravity().z;
    ASSERT_LT(gravity, 0.0f);
    const struct {
        const char* name;
        Vector3D at;
        float groundZ;
    } cases[] = {{"Spawn_OverFloor", Vector3D(300.0f, 0.0f, 400.0f), 0.0f},
                 {"Spawn_OverNothing", Vector3D(5000.0f, 0.0f, 400.0f), 400.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SpawnComponent* const spawner =
            MakeSpawner(c.name, c.at, "Type=Robot\nSubType=TestBot\nCatapultOffset=-200 0 100\nCatapultApexOffset=300\n");
        ASSERT_NE(spawner, nullptr);
        ASSERT_TRUE(spawner->IsCatapultOn());
        const Vector3D ground = spawner->GetCatapultGroundPoint();
        EXPECT_NEAR(ground.x, c.at.x, 0.01f);
        EXPECT_NEAR(ground.z, c.groundZ, 10.0f) << "the floor's top, or nothing below";
        const Vector3D launch = ground + Vector3D(-200.0f, 0.0f, 100.0f);
        EXPECT_NEAR((spawner->GetSpawnPosition() - launch).Length(), 0.0f, 0.01f);
        EXPECT_NEAR(spawner->GetLaunchVelocity().z, std::sqrt(-2.0f * gravity * 200.0f), 0.01f);
        EXPECT_GT(spawner->GetLaunchVelocity().x, 0.0f) << "back towards the ground point";
        Robot* const robot = spawner->SpawnRobot();
        ASSERT_NE(robot, nullptr);
        EXPECT_NEAR((robot->GetOwner()->GetPosition() - launch).Length(), 0.0f, 0.5f);
    }
}

// Copies a swap list asks for never use up "Max": three spawns with one copy each make six robots, the copies
// through the frame after the spawn manager's delay, and no fourth spawn comes in their place.
TEST_F(SpawnComponentLevelTest, MaxCountsSpawnsNotTheirCopies)
{
    SpawnManager* const spawns = SpawnManager::GetInstance();
    ASSERT_NE(spawns, nullptr);
    spawns->SetSpawnSwapListDuplicateSpawnDelay(0.2f);
    SpawnComponent* const spawner =
        MakeSpawner("Spawn_Copies", Vector3D(1200.0f, 0.0f, 0.0f), "Type=Robot\nSubType=TestBot\nMax=3\nInterval=0.1\n");
    ASSERT_NE(spawner, nullptr);
    spawner->SetRequiresTrigger(true);
    spawner->SetActivated(true);
    std::uint32_t made = 0;
    for (int spawn = 0; spawn < 3; ++spawn) {
        ASSERT_TRUE(spawner->CanSpawn()) << spawn;
        made += spawner->SpawnRobot() ? 1u : 0u;
        spawner->QueueDuplicates(String("TestBot"), 2);
    }
    EXPECT_TRUE(spawner->IsMaxUsedUp());
    EXPECT_TRUE(spawner->CanStillSpawn()) << "its copies are still to come";
    EXPECT_EQ(spawner->GetDuplicateCount(), 3u);
    ASSERT_TRUE(RunFramesUntil(120, [&] { return spawner->GetSpawnedCount() == 6; }));
    RunFrames(10);
    EXPECT_EQ(made, 3u);
    EXPECT_EQ(spawner->GetSpawnedCount(), 6);
    EXPECT_EQ(spawner->GetSpawnedObjectCount(), 6u);
    EXPECT_EQ(spawner->GetDuplicateCount(), 0u);
    EXPECT_FALSE(spawner->CanStillSpawn());
}

// A "SpawnList" spawner on the sample list draws robot types through the frame and pays for each out of its points
// until they buy nothing more; the sample swap list for the test robot hands the test robot back at this rating.
TEST_F(SpawnComponentLevelTest, ASpawnListSpawnerDrawsUntilItsPointsBuyNothing)
{
    const SpawnList* const list = m_application->GetLevelSettings().GetSpawnList(String("SampleRobots"));
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->GetEntries(0).GetSize(), 3u);
    SpawnManager* const spawns = SpawnManager::GetInstance();
    ASSERT_NE(spawns, nullptr);
    ASSERT_NE(static_cast<const SpawnManager*>(spawns)->FindSwapList(String("TestBot")), nullptr) << "taken from the settings as the level loaded";
    ASSERT_LE(m_application->GetDifficultyRating(), 80u) << "the sample swap row of the test robot alone";

    SpawnComponent* const spawner = MakeSpawner("Spawn_List", Vector3D(1200.0f, 0.0f, 0.0f),
                                                "Type=SpawnList\nSpawnListName=SampleRobots\nPoints=7\nInterval=0.1\n");
    ASSERT_NE(spawner, nullptr);
    spawner->SetRequiresTrigger(true);
    spawner->SetActivated(true);
    ASSERT_TRUE(spawner->CanStillSpawn());
    std::vector<std::string> types;
    ASSERT_TRUE(RunFramesUntil(600, [&] {
        for (std::uint32_t i = types.size(); i < spawner->GetSpawnedObjectCount(); ++i) {
            const Object* const object = spawner->GetSpawnedObject(i);
            const auto* const robot = object ? dynamic_cast<const Robot*>(object->GetGameComponent()) : nullptr;
            types.push_back(robot ? robot->GetRobotTypeName().CStr() : "?");
        }
        return !spawner->CanStillSpawn();
    }));
    RunFrames(10);
    EXPECT_EQ(spawner->GetSpawnedObjectCount(), types.size()) << "nothing more once the points buy nothing";
    std::uint32_t paid = 0;
    for (const std::string& type : types) {
        const std::uint32_t cost = type == "TestBot" ? 1u : type == "groundbot" ? 2u : type == "grunt" ? 3u : 0u;
        EXPECT_NE(cost, 0u) << type << ": the list's types, the test robot by its swap list's name";
        paid += cost;
    }
    EXPECT_EQ(paid, 7u) << "the cheapest type costs 1, so every point is spent";
    EXPECT_EQ(spawner->GetPoints(), 0u);
}

// Content preloading asks the spawn lists and swap lists which robot types a value may bring, and requests their
// settings files without drawing from a swap list, so the sequence of swaps stays as it was.
TEST_F(SpawnComponentLevelTest, PreloadingSpawnAndSwapListsRequestsTheirRobotsWithoutDrawing)
{
    SpawnManager* const spawns = SpawnManager::GetInstance();
    ASSERT_NE(spawns, nullptr);
    const RobotSpawnSwapList* const list = static_cast<const SpawnManager*>(spawns)->FindSwapList(String("TestBot"));
    ASSERT_NE(list, nullptr);
    const std::int32_t cursor = list->GetCursor();
    EXPECT_TRUE(PreloadReferencedContent(String("SampleRobots"), true));
    EXPECT_TRUE(PreloadSwapAlternatives(String("testbot")));
    EXPECT_TRUE(PreloadReferencedContent(String("TestBot"), true)) << "a robot type with a swap list";
    EXPECT_FALSE(PreloadSwapAlternatives(String("Grunt"))) << "no swap list";
    EXPECT_FALSE(PreloadReferencedContent(String("NoSuchList"), true));
    EXPECT_EQ(list->GetCursor(), cursor) << "nothing drawn";
    FilePath grunt;
    ASSERT_TRUE(GameDataRegistry::FindConfigFile(String("ROBOTS\\GRUNT"), grunt));
    const ContentLoadManager* const content = ContentLoadManager::GetInstance();
    ASSERT_NE(content, nullptr);
    EXPECT_NE(content->GetState(HString("IniFile"), ContentId(grunt)), ContentState::Unknown)
        << "the sample list's grunt is requested";
}

// The host decides its own spawns: the clients' call is refused there and counted.
TEST_F(SpawnComponentLevelTest, TheHostRefusesTheClientsSpawnCall)
{
    SpawnComponent* const spawner = FindSpawner("Spawn_TestBot_2");
    ASSERT_NE(spawner, nullptr);
    SpawnComponent::ResetRefusedClientSpawnCount();
    const std::uint32_t robots = Object::GetObjectTypeCount(ObjectType_Robot);
    spawner->ClientSpawnRobot("TestBot", 1500);
    EXPECT_EQ(SpawnComponent::GetRefusedClientSpawnCount(), 1u);
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Robot), robots);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1500), nullptr);
}

namespace {

// The sample game as the client of a forging host, with a spawner of its own and a robot under id 1500.
class SpawnComponentClientCallsTest : public ForgedHostGameTest {
protected:
    SpawnComponentClientCallsTest() : ForgedHostGameTest("game-spawn-client-calls") {}

    void SetUp() override
    {
        ForgedHostGameTest::SetUp();
        if (HasFatalFailure())
            return;

        ASSERT_TRUE(sections.ParseText(String("[Spawn_Forged]\nType=Robot\nSubType=TestBot\nFaceLeft=false\n"),
                                       String("test"), false));
        object = GetScene().CreateObject(String("Spawn_Forged_1"));
        object->SetPosition(Vector3D(300.0f, 0.0f, 0.0f));
        spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String("Spawn_Forged")));
        const Net::NetworkIDObject* const target = spawner->GetRemoteCallTarget();
        ASSERT_NE(target, nullptr);
        ASSERT_NE(target->GetNetworkID(), Net::UnassignedNetworkID);
        Know(forgedSpawner, target->GetNetworkID());

        RobotSettings settings;
        ASSERT_TRUE(settings.Load(String("TestBot"), &m_application->GetLevelSettings()));
        ASSERT_NE(SpawnRobot(true, Vector3D(), settings, String("TestBot"), nullptr, String(), Quaternion::Identity,
                             String(), 1, 1500),
                  nullptr);
        SpawnComponent::ResetRefusedClientSpawnCount();
    }

    bool Send(const char* typeName, const std::uint16_t id)
    {
        return host.CallRPC(GetRPCName(RPCNames::SpawnComponent_ClientSpawnRobot), &forgedSpawner, typeName, id,
                            Net::UnassignedNetworkGuid);
    }

    Net::NetworkIDObject forgedSpawner;
    IniFile sections;
    Object* object = nullptr;
    SpawnComponent* spawner = nullptr;
};

} // namespace

// The host's spawn calls with an unknown or overlong type, or an id outside the robot pool or in use, are refused
// and counted; a spawn for a robot the host destroyed before it came is skipped; a sound call makes the robot under
// the host's id, at the spawner, linked to it.
TEST_F(SpawnComponentClientCallsTest, ForgedSpawnCallsAreRefusedAndTheHostsTaken)
{
    const std::string longName(200, 'T');
    const struct {
        std::string type;
        std::uint16_t id;
    } forged[] = {
        {"Toaster", 1520}, {"", 1520}, {longName, 1520}, {"TestBot", 100}, {"TestBot", 0xFFFF}, {"TestBot", 1500},
    };
    const std::uint32_t robots = Object::GetObjectTypeCount(ObjectType_Robot);
    std::uint32_t sent = 0;
    for (const auto& c : forged) {
        ASSERT_TRUE(Send(c.type.c_str(), c.id)) << c.type << " " << c.id;
        ++sent;
        ASSERT_TRUE(Run([&] { return SpawnComponent::GetRefusedClientSpawnCount() == sent; }))
            << c.type << " " << c.id;
    }
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Robot), robots);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1520), nullptr);

    SpawnManager* const spawns = SpawnManager::GetInstance();
    ASSERT_NE(spawns, nullptr);
    spawns->RememberEarlyDestroyedNetworkId(1530);
    ASSERT_TRUE(Send("TestBot", 1530));
    ASSERT_TRUE(Send("TestBot", 1520));
    // The calls go reliably ordered: once the second robot is there, the first call has been taken.
    ASSERT_TRUE(Run([&] { return Robot::FindRobotByNetworkId(1520) != nullptr; }));
    EXPECT_EQ(Robot::FindRobotByNetworkId(1530), nullptr) << "destroyed before it came";
    EXPECT_FALSE(spawns->IsEarlyDestroyedNetworkId(1530)) << "the entry was used up";
    Robot* const robot = Robot::FindRobotByNetworkId(1520);
    EXPECT_EQ(robot->GetSpawner(), object);
    EXPECT_TRUE(robot->IsFacingRight());
    EXPECT_NEAR(robot->GetOwner()->GetPosition().x, 300.0f, 0.5f);
    EXPECT_EQ(spawner->GetAliveCount(), 1u);
    EXPECT_EQ(SpawnComponent::GetRefusedClientSpawnCount(), sent);
}

} // namespace Kestrum::Test
