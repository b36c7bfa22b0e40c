#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/characters/DamageInfo.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/GameSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotDamageSettings.h"
#include "game/settings/RobotSettings.h"
#include "platform/net/NetworkIDMember.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/AttachmentComponent.h"
#include "world/components/MovementComponent.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Kestrum::Test {

namespace {

// Frees the robot pool for one test and leaves it as it was found.
class RobotIdPool {
public:
    RobotIdPool()
    {
        for (std::uint16_t id = Robot::FirstNetworkId; id < Robot::FirstNetworkId + Robot::NetworkIdCount; ++id) {
            if (IsNetworkObjectIdUsed(id)) {
                m_used.push_back(id);
                ReleaseNetworkObjectId(id);
            }
        }
        m_cursor = Robot::GetNetworkIdCursor();
    }
    ~RobotIdPool()
    {
        for (std::uint16_t id = Robot::FirstNetworkId; id < Robot::FirstNetworkId + Robot::NetworkIdCount; ++id)
            ReleaseNetworkObjectId(id);
        for (const std::uint16_t id : m_used)
            ReserveNetworkObjectId(id);
        Robot::SetNetworkIdCursor(m_cursor);
    }

private:
    std::vector<std::uint16_t> m_used;
    std::uint16_t m_cursor = 0;
};

} // namespace

// The host draws robot ids from 1397..1652 at its cursor: used ids are skipped, the cursor wraps after 1652, and
// with every id in use nothing is drawn (where two robots would otherwise share an id).
TEST(RobotIds, AreDrawnFromThePoolSkippingUsedIdsAndWrapping)
{
    const RobotIdPool pool;
    struct Case {
        const char* name;
        std::uint16_t cursor;
        std::vector<std::uint16_t> used;
        std::uint16_t expected;
        std::uint16_t cursorAfter;
    };
    const Case cases[] = {
        {"the last id at the last cursor, which wraps", 255, {}, 1652, 0},
        {"two used ids skipped", 0, {1397, 1398}, 1399, 3},
        {"used ids at the end skipped across the wrap", 254, {1651, 1652}, 1397, 1},
        {"the first id", 0, {}, 1397, 1},
    };
    for (const Case& test : cases) {
        for (std::uint16_t id = Robot::FirstNetworkId; id < Robot::FirstNetworkId + Robot::NetworkIdCount; ++id)
            ReleaseNetworkObjectId(id);
        for (const std::uint16_t id : test.used)
            ReserveNetworkObjectId(id);
        Robot::SetNetworkIdCursor(test.cursor);
        EXPECT_EQ(Robot::DrawNetworkId(), test.expected) << test.name;
        EXPECT_EQ(Robot::GetNetworkIdCursor(), test.cursorAfter) << test.name;
    }

    for (std::uint16_t id = Robot::FirstNetworkId; id < Robot::FirstNetworkId + Robot::NetworkIdCount; ++id)
        ReserveNetworkObjectId(id);
    Robot::SetNetworkIdCursor(17);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Robot::DrawNetworkId(), NoNetworkObjectId);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("all 256 robot ids are in use"), std::string::npos);
    EXPECT_EQ(Robot::GetNetworkIdCursor(), 17u) << "a full pool leaves the cursor where it was";
    ReleaseNetworkObjectId(1500);
    EXPECT_EQ(Robot::DrawNetworkId(), 1500);
}

class RobotSpawnTest : public SampleGameTest {
protected:
    RobotSpawnTest() : SampleGameTest("game-robot-spawn") {}

    const RobotSettings& SampleSettings() const
    {
        const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(String("TestBot"));
        EXPECT_NE(settings, nullptr);
        return *settings;
    }
    Robot* Spawn(const RobotSettings& settings, const Vector3D& position)
    {
        return SpawnRobot(true, position, settings, String("TestBot"), nullptr, String(), Quaternion::Identity, String(),
                          1);
    }

    RobotIdPool m_pool;
};

// A spawned robot has its own object, an id of the pool that finds it, the size factor of that id, and the robot it
// wears on its bone and its shield; a class nobody registered makes nothing.
TEST_F(RobotSpawnTest, ARobotIsSpawnedWithItsIdAttachedRobotAndShield)
{
    RobotSettings settings;
    ASSERT_TRUE(settings.Load(String("TestBot"), &m_application->GetLevelSettings()));
    settings.horde.spawnSizeVariationMin = 0.5f;
    settings.horde.spawnSizeVariationMax = 1.5f;
    // The host swaps the rider's name for the type the spawn manager's table gives it.
    m_application->GetSpawnManager()->SetRobotSwap(String("Rider"), String("TestBot"));
    AttachedRobotSettings rider;
    rider.robot = "Rider";
    rider.targetBone = "Top";
    rider.positionOffset = Vector3D(0.0f, 0.0f, 60.0f);
    settings.attachedRobots.PushBack(rider);
    settings.shield.objectFile = FilePath::CreateContentFilePath(String("Levels\\Sample\\TestBotDebris.quen"));

    Robot::SetNetworkIdCursor(0);
    Robot* const robot = Spawn(settings, Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(robot, nullptr);
    ASSERT_NE(robot->GetOwner(), nullptr);
    EXPECT_EQ(robot->GetNetworkId(), 1397);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1397), robot);
    EXPECT_EQ(robot->GetOwner()->GetObjectType(), ObjectType_Robot);
    EXPECT_FLOAT_EQ(robot->GetSpawnSizeFactor(), GetRobotSpawnSizeFactor(settings, 1397));
    EXPECT_NE(robot->GetSpawnSizeFactor(), GetRobotSpawnSizeFactor(settings, 1398)) << "the factor follows the id";
    EXPECT_NEAR(robot->GetOwner()->GetPosition().x, 300.0f, 0.01f);
    EXPECT_TRUE(robot->IsFacingRight());
    EXPECT_GT(robot->GetHealth(), 0.0f);
    EXPECT_NE(robot->GetShield(), nullptr);
    EXPECT_EQ(m_application->GetSpawnManager()->GetLiveCost(), 1);

    robot->SpawnAttachedRobots();
    ASSERT_EQ(robot->GetAttachedRobotCount(), 1u);
    Robot* const child = robot->GetAttachedRobot(0);
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->GetAttachedParent(), robot);
    EXPECT_EQ(child->GetNetworkId(), 1398);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1398), child);
    EXPECT_NEAR(child->GetOwner()->GetPosition().z, robot->GetOwner()->GetPosition().z + 60.0f, 0.01f);
    EXPECT_EQ(child->GetRobotTypeName(), String("TestBot"));
    EXPECT_EQ(child->GetSpawnWeight(), 0) << "an attached robot counts against no cap";
    EXPECT_EQ(m_application->GetSpawnManager()->GetLiveCost(), 1);

    // Without collision, the movement box meets nothing.
    RobotSettings ghost;
    ASSERT_TRUE(ghost.Load(String("TestBot"), &m_application->GetLevelSettings()));
    ghost.disableCollision = true;
    Robot* const passing = Spawn(ghost, Vector3D(600.0f, 0.0f, 0.0f));
    ASSERT_NE(passing, nullptr);
    const auto* const movement = static_cast<const MovementComponent*>(passing->GetOwner()->GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    EXPECT_EQ(movement->GetCollisionGroup(), 0u);
    EXPECT_NE(static_cast<const MovementComponent*>(robot->GetOwner()->GetMovementComponent())->GetCollisionGroup(), 0u);

    RobotSettings unknown;
    unknown.robotClass = "Toaster";
    testing::internal::CaptureStderr();
    EXPECT_EQ(Spawn(unknown, Vector3D()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("names no robot class"), std::string::npos);
}

namespace {

// What the spawn asked of the recording behaviour, in order.
std::vector<std::string> g_spawnCalls;

class SpawnRecordingBehavior : public RobotBehavior {
public:
    explicit SpawnRecordingBehavior(Robot& robot) : RobotBehavior(robot, 0) {}
    void ReadSettings() override { g_spawnCalls.push_back("ReadSettings"); }
    void ReadUserProperties(const IniSection* properties, const String& name) override
    {
        String marker("none");
        if (properties)
            properties->GetValue(String("RecorderMarker"), marker);
        g_spawnCalls.push_back("ReadUserProperties " + std::string(name.CStr()) + " " + marker.CStr() +
                               (GetRobot().GetDamageBehavior() ? " after settings" : " before settings"));
    }
    void SetInitialFacing(const bool facingRight) override
    {
        g_spawnCalls.push_back(facingRight ? "SetInitialFacing right" : "SetInitialFacing left");
    }
    void SetSpawnOrientation(const Quaternion& rotation) override
    {
        RobotBehavior::SetSpawnOrientation(rotation);
        g_spawnCalls.push_back("SetSpawnOrientation");
    }
    void InitializeAnimationControlParameters() override
    {
        g_spawnCalls.push_back("InitializeAnimationControlParameters");
    }
};

RobotBehavior* CreateSpawnRecordingBehavior(Robot& robot)
{
    return new SpawnRecordingBehavior(robot);
}

std::uint32_t CountLiveObjects()
{
    std::uint32_t count = 0;
    for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject())
        ++count;
    return count;
}

} // namespace

// A spawner's robot is prepared as the spawn orders it: its behaviour reads its settings, then the spawner's own
// keys, before the robot takes its settings (difficulty values for one player, damage behaviour); then its facing,
// the spawner's rotation and its animation ids. The spawner's "KillboxMember" puts it in the killbox; on the host it
// holds the weapons its settings name and, once its spawn completes, the objects of its "FuelTank".
TEST_F(RobotSpawnTest, ASpawnersRobotIsPreparedFromItsSettingsAndItsSpawner)
{
    RegisterRobotBehaviorCreator(HString("SpawnRecorder"), &CreateSpawnRecordingBehavior);
    // The spawner's type comes from the level's settings: the sample kind, here with the recording behaviour,
    // a weapon, a fuel tank and a difficulty row of its own.
    auto& settings = const_cast<RobotSettings&>(SampleSettings());
    settings.behavior = "SpawnRecorder";
    settings.weapons.PushBack(HString("rifle"));
    settings.fuelTank.objectFile = FilePath::CreateContentFilePath(String("Levels\\Sample\\TestBotDebris.quen"));
    const std::int32_t current = GameSettings::GetCurrentDifficulty();
    const auto difficulty = static_cast<std::uint32_t>(current < 0 ? 0 : current);
    ASSERT_LT(difficulty, settings.difficultyRows.GetSize());
    RobotDifficultySettings& row = settings.difficultyRows[difficulty];
    for (float& health : row.health)
        health = 345.0f;
    row.comboPoints = 12;

    struct Case {
        const char* keys;
        bool killboxMember;
    };
    const Case cases[] = {{"KillboxMember=true\nRecorderMarker=seven\n", true}, {"RecorderMarker=eight\n", false}};
    for (const Case& test : cases) {
        IniFile spawns;
        ASSERT_TRUE(spawns.ParseText(String("[Spawn_Recorder]\nType=Robot\nSubType=TestBot\nFaceLeft=false\n") + String(test.keys),
                                     String("spawns"), false));
        Object* const spawnerObject = GetScene().CreateObject(String("Spawn_Recorder_1"));
        ASSERT_NE(spawnerObject, nullptr);
        spawnerObject->SetPosition(Vector3D(500.0f, 0.0f, 0.0f));
        auto* const spawner = new SpawnComponent();
        spawnerObject->AddComponent(spawner);
        spawner->LoadSettings(*spawns.GetSection(String("Spawn_Recorder")));

        g_spawnCalls.clear();
        Robot* const robot = spawner->SpawnRobot();
        ASSERT_NE(robot, nullptr) << test.keys;
        const std::string marker = test.killboxMember ? "seven" : "eight";
        const std::vector<std::string> expected = {
            "ReadSettings",
            "ReadUserProperties Spawn_Recorder " + marker + " before settings",
            "SetInitialFacing right",
            "SetSpawnOrientation",
            "InitializeAnimationControlParameters",
        };
        EXPECT_EQ(g_spawnCalls, expected) << test.keys;
        EXPECT_EQ(robot->IsKillboxMember(), test.killboxMember) << test.keys;
        EXPECT_FLOAT_EQ(robot->GetMaxHealth(), 345.0f) << test.keys;
        EXPECT_FLOAT_EQ(robot->GetHealth(), 345.0f) << test.keys;
        EXPECT_EQ(robot->GetComboPoints(), 12) << test.keys;
        EXPECT_NE(robot->GetDamageBehavior(), nullptr) << test.keys;
        EXPECT_EQ(robot->GetWeaponCount(), 1u) << test.keys;
        EXPECT_EQ(robot->GetSpawner(), spawnerObject) << test.keys;
        EXPECT_FALSE(robot->GetFuelTank().IsValid()) << "the debris plate is no hazard: no tank handle";
    }

    // The fuel tank's objects come with CompleteSpawn, which the spawner ran: another robot spawned by hand has
    // none until its spawn completes.
    Robot* const robot = Spawn(settings, Vector3D(900.0f, 0.0f, 0.0f));
    ASSERT_NE(robot, nullptr);
    const std::uint32_t before = CountLiveObjects();
    robot->CompleteSpawn();
    EXPECT_EQ(CountLiveObjects(), before + 1) << "the \"FuelTank\" file's plate, attached to the robot";
}

// An attached robot rides on its parent: attached at the entry's bone with its offset, it follows the parent.
TEST_F(RobotSpawnTest, AnAttachedRobotRidesOnItsParent)
{
    RobotSettings settings;
    ASSERT_TRUE(settings.Load(String("TestBot"), &m_application->GetLevelSettings()));
    AttachedRobotSettings rider;
    rider.robot = "TestBot";
    rider.targetBone = "Top";
    rider.positionOffset = Vector3D(0.0f, 0.0f, 60.0f);
    settings.attachedRobots.PushBack(rider);
    Robot* const robot = Spawn(settings, Vector3D(300.0f, 0.0f, 0.0f));
    ASSERT_NE(robot, nullptr);
    robot->SpawnAttachedRobots();
    Robot* const child = robot->GetAttachedRobot(0);
    ASSERT_NE(child, nullptr);
    const auto* const attachment = dynamic_cast<const AttachmentComponent*>(child->GetOwner()->GetAttachmentComponent());
    ASSERT_NE(attachment, nullptr);
    EXPECT_EQ(attachment->GetParentHandle(), robot->GetOwner()->GetHandle());
    ASSERT_EQ(attachment->GetPointCount(), 1u);
    EXPECT_EQ(attachment->GetPoint(0).targetBone, String("Top"));

    auto* const movement = static_cast<MovementComponent*>(robot->GetOwner()->GetMovementComponent());
    ASSERT_NE(movement, nullptr);
    movement->MoveTo(Vector3D(700.0f, 0.0f, 0.0f));
    robot->GetOwner()->SetPosition(Vector3D(700.0f, 0.0f, 0.0f));
    RunFrames(3);
    const Vector3D parent = robot->GetOwner()->GetPosition();
    const Vector3D riding = child->GetOwner()->GetPosition();
    EXPECT_NEAR(riding.x, parent.x, 0.5f);
    EXPECT_NEAR(riding.z, parent.z + 60.0f, 0.5f);
}

int g_tagUpdates = 0;
void OnRobotTagUpdated(Robot*)
{
    ++g_tagUpdates;
}

// A tag lists its robots once each, in the order they were tagged, and raises "RobotTagUpdated" only for a new
// tag of the robot; robots that left the tags, or whose objects are gone, are not listed.
TEST_F(RobotSpawnTest, TagsListTheirRobotsOnceInOrder)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    const std::int32_t updated = events.RegisterTypedEvent<Robot*>(String("RobotTagUpdated"));
    ASSERT_TRUE(events.AddFunctionCallback(updated, &OnRobotTagUpdated));
    g_tagUpdates = 0;
    Robot* const first = Spawn(SampleSettings(), Vector3D());
    Robot* const second = Spawn(SampleSettings(), Vector3D(100.0f, 0.0f, 0.0f));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    const HString wave("WaveOne");
    second->AddTag(wave);
    first->AddTag(wave);
    first->AddTag(wave);
    first->AddTag(HString());
    EXPECT_EQ(g_tagUpdates, 2);
    Vector<Robot*, MemoryBudgets::Game> tagged;
    ASSERT_TRUE(Robot::GetRobotsWithTag(wave, tagged));
    ASSERT_EQ(tagged.GetSize(), 2u);
    EXPECT_EQ(tagged[0], second);
    EXPECT_EQ(tagged[1], first);
    EXPECT_FALSE(Robot::GetRobotsWithTag(HString(), tagged));
    EXPECT_TRUE(tagged.IsEmpty());
    EXPECT_FALSE(Robot::GetRobotsWithTag(HString("NoSuchTag"), tagged));

    second->RemoveFromAllTags();
    ASSERT_TRUE(Robot::GetRobotsWithTag(wave, tagged));
    EXPECT_EQ(tagged.GetSize(), 1u);
    EXPECT_TRUE(second->HasTag(wave)) << "the robot's own set stays";
    Object* doomed = first->GetOwner();
    GetScene().DestroyObject(doomed);
    GetScene().Flush(false);
    EXPECT_FALSE(Robot::GetRobotsWithTag(wave, tagged)) << "a robot whose object is gone is not listed";
    EXPECT_TRUE(tagged.IsEmpty());
}

// With every robot id in use the host spawns nothing and says so; a freed id is taken again.
TEST_F(RobotSpawnTest, WithEveryRobotIdInUseTheSpawnIsRefused)
{
    for (std::uint16_t id = Robot::FirstNetworkId; id < Robot::FirstNetworkId + Robot::NetworkIdCount; ++id)
        ReserveNetworkObjectId(id);
    const std::uint32_t objects = Object::GetObjectTypeCount(ObjectType_Robot);
    testing::internal::CaptureStderr();
    EXPECT_EQ(Spawn(SampleSettings(), Vector3D()), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not spawned: every robot id is in use"), std::string::npos);
    EXPECT_EQ(Object::GetObjectTypeCount(ObjectType_Robot), objects);
    ReleaseNetworkObjectId(1400);
    Robot* const robot = Spawn(SampleSettings(), Vector3D());
    ASSERT_NE(robot, nullptr);
    EXPECT_EQ(robot->GetNetworkId(), 1400);
}

// A robot whose object goes gives its id back: the look-up no longer finds it and the next spawn takes the id.
TEST_F(RobotSpawnTest, ARobotsIdIsFreeOnceItsObjectIsGone)
{
    Robot::SetNetworkIdCursor(40);
    Robot* const first = Spawn(SampleSettings(), Vector3D());
    ASSERT_NE(first, nullptr);
    const std::uint16_t id = first->GetNetworkId();
    EXPECT_EQ(id, Robot::FirstNetworkId + 40);
    Object* doomed = first->GetOwner();
    GetScene().DestroyObject(doomed);
    GetScene().Flush(false);
    EXPECT_EQ(Robot::FindRobotByNetworkId(id), nullptr);
    Robot::SetNetworkIdCursor(40);
    Robot* const second = Spawn(SampleSettings(), Vector3D());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetNetworkId(), id);
    EXPECT_EQ(Robot::FindRobotByNetworkId(id), second);
}

// The spawning calls are the host's: on a machine that is no client of a host each is refused and changes nothing.
TEST_F(RobotSpawnTest, SpawningCallsFromNoHostAreRefused)
{
    Robot* const robot = Spawn(SampleSettings(), Vector3D());
    ASSERT_NE(robot, nullptr);
    Robot::ResetRefusedSpawnCallCount();
    testing::internal::CaptureStderr();
    robot->ClientSetCarriedBy(1500, Vector3D());
    robot->ClientSpawnAttachedRobot("TestBot", "Top", Vector3D(), Quaternion::Identity, 1500);
    robot->ClientFixHeldRobotAndSpawner(1501, 1502, "TestBot");
    robot->ConnectSpawnComp(1503);
    robot->ClientBehaviorPlayEffect(1);
    robot->ClientBehaviorReceiveAggroTarget(3);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Robot::GetRefusedSpawnCallCount(), 6u) << log;
    EXPECT_NE(log.find("\"Robot::ClientSetCarriedBy\" for robot"), std::string::npos) << log;
    EXPECT_EQ(robot->GetCarriedBy(), Robot::NotCarried);
    EXPECT_EQ(robot->GetAttachedRobotCount(), 0u);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1500), nullptr);
    EXPECT_EQ(Robot::FindRobotByNetworkId(1502), nullptr);
}

namespace {

// The robots of the level being played that the spawners made (ids of the robot pool), by id.
std::vector<Robot*> PoolRobots()
{
    std::vector<Robot*> robots;
    for (std::uint16_t id = Robot::FirstNetworkId; id < Robot::FirstNetworkId + Robot::NetworkIdCount; ++id) {
        if (Robot* const robot = Robot::FindRobotByNetworkId(id))
            robots.push_back(robot);
    }
    return robots;
}

Robot* FindLevelRobot(const char* const name)
{
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject()) {
        if (object->GetName().EndsWith(String(name)))
            return dynamic_cast<Robot*>(object->GetGameComponent());
    }
    return nullptr;
}

class RobotTestLevelScript : public SampleScriptTest {
protected:
    RobotTestLevelScript() : SampleScriptTest("robot-test-level-script", "RobotTestFire.input") {}
};

class MovementTestLevel : public SampleGameTest {
protected:
    MovementTestLevel() : SampleGameTest("robot-movement-test-level", "mission Adventure2 0\n") {}
};

} // namespace

// The robot test level's spawners spawn the sample robots through the game's frame, each under its own id of the
// pool, at its spawner, one alive at a time each; the player's shots kill them and the spawners make the next. A
// dead robot has left its spawner and the spawn manager's live robots.
TEST_F(RobotTestLevelScript, TheSpawnersMakeTheSampleRobotsAndTheShotsKillThem)
{
    const std::string log = PlayScript(600, 60);
    const std::vector<std::string> lines = SplitLines(log);
    EXPECT_GE(FindLine(lines, "Robots: \".*TestBot\" killed, .*"), 0) << log;
    std::size_t spawned = 0;
    for (const std::string& line : lines)
        spawned += line.find("Robots: \"TestBot\" spawned by \"levels\\sample\\robottest.Spawn_TestBot_") == 0 ? 1 : 0;
    EXPECT_GE(spawned, 3u) << "both spawners' first robots and one made after a kill\n" << log;
    // The dead leave once their death effect has run; what is left is alive, or dead and on its way out.
    const std::vector<Robot*> robots = PoolRobots();
    std::uint32_t alive = 0;
    for (Robot* const robot : robots) {
        EXPECT_EQ(robot->GetRobotTypeName(), String("TestBot"));
        if (robot->IsDead()) {
            EXPECT_EQ(robot->GetSpawner(), nullptr) << "a dead robot has left its spawner";
            continue;
        }
        ASSERT_NE(robot->GetSpawner(), nullptr);
        EXPECT_TRUE(robot->GetSpawner()->GetName().Find(String("Spawn_TestBot_")) != String::NotFound);
        EXPECT_NEAR(robot->GetOwner()->GetPosition().x, robot->GetSpawner()->GetPosition().x, 0.5f);
        ++alive;
    }
    EXPECT_LE(alive, 2u) << "one living robot per spawner";
    EXPECT_EQ(m_application->GetSpawnManager()->GetLiveRobotCount(), alive);
}

// The movement test level's robot stand-ins are robots of the sample type spawned on their level objects, with the
// objects' own "Health" and "ComboPoints", found by the ids every machine gives them alike.
TEST_F(MovementTestLevel, TheLevelsRobotStandInsAreSampleRobots)
{
    for (const char* const name : {"RobotStandInNear", "RobotStandInFar"}) {
        Robot* const robot = FindLevelRobot(name);
        ASSERT_NE(robot, nullptr) << name;
        EXPECT_EQ(robot->GetRobotTypeName(), String("TestBot")) << name;
        EXPECT_EQ(robot->GetSettings(), m_application->GetLevelSettings().GetRobotSettings(String("TestBot"))) << name;
        EXPECT_FLOAT_EQ(robot->GetMaxHealth(), 50.0f) << name;
        EXPECT_EQ(robot->GetComboPoints(), 20) << name;
        const std::uint16_t id = robot->GetNetworkId();
        EXPECT_NE(id, NoNetworkObjectId) << name;
        EXPECT_FALSE(Robot::IsRobotNetworkId(id)) << name << " takes a level object's id, not one of the pool";
        EXPECT_EQ(Robot::FindRobotByNetworkId(id), robot) << name;
    }
    EXPECT_EQ(m_application->GetSpawnManager()->GetLiveRobotCount(), 2u);
}

// A spawned sample robot that is shot dead leaves play by its damage-state machine: its row's death-blow
// threshold (0) gibs it with the killing blow, and its object is destroyed, where a dead body used to stand in the
// way of the shots for good.
TEST_F(MovementTestLevel, AKilledSampleRobotIsGibbedAndLeaves)
{
    const RobotSettings* const sample = m_application->GetLevelSettings().GetRobotSettings(String("TestBot"));
    ASSERT_NE(sample, nullptr);
    const RobotSettings& settings = *sample;
    Robot* const robot = SpawnRobot(true, Vector3D(300.0f, 0.0f, 0.0f), settings, String("TestBot"), nullptr, String(),
                                    Quaternion::Identity, String(), 1);
    ASSERT_NE(robot, nullptr);
    ASSERT_NE(robot->GetDamageBehavior(), nullptr);
    EXPECT_LE(robot->GetDeathBlowGibThreshold(), 0.0f);
    const ObjectHandle body = robot->GetOwner()->GetHandle();
    DamageInfo shot;
    shot.Type = DamageType_Projectile;
    shot.Amount = robot->GetHealth() + 10.0f;
    robot->TakeDamage(shot);
    ASSERT_TRUE(robot->HasDied());
    EXPECT_EQ(robot->GetDamageBehavior()->GetDamageState(), RobotDamageBehavior::Gibb);
    EXPECT_TRUE(robot->HasExploded());

    int frames = 0;
    for (; frames < 600 && body.GetPtr(); ++frames)
        RunFrames(1);
    EXPECT_FALSE(body.GetPtr()) << "the body is still in the scene after " << frames << " frames";
}

} // namespace Kestrum::Test
