#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/CheckpointComponent.h"
#include "game/level/CheckpointEventComponent.h"
#include "game/level/PlayerSpawnComponent.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/player/Player.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/RobotSpawning.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gameplay test level ("Adventure4").
class GameplayTestLevelTest : public SampleGameTest {
protected:
    GameplayTestLevelTest() : SampleGameTest("gameplay-test-level", "mission Adventure4 0\n") {}
};

// The level's named objects, where they stand and what their data makes of them: player spawn points, checkpoints
// in x order with their flags and spawn points, the triggers whose events reach them, and the two spawners with
// their sections of the spawn settings, each with the component its data makes; and the spawn manager's view of them.
TEST_F(GameplayTestLevelTest, TheLevelHoldsItsCheckpointsSpawnersAndPlayerSpawnPoints)
{
    struct Expected {
        const char* name;
        float x;
        bool hidden;
        const char* objectType;  // null: no typed section
    };
    const Expected objects[] = {
        {"Floor", 3300.0f, false, nullptr},
        {"Ledge1", 1400.0f, false, nullptr},
        {"Ledge2", 4100.0f, false, nullptr},
        {"Spawn_Player00", 0.0f, true, "PlayerSpawn"},
        {"Spawn_Player01", -60.0f, true, "PlayerSpawn"},
        {"Spawn_Player02", -120.0f, true, "PlayerSpawn"},
        {"Spawn_Player03", -180.0f, true, "PlayerSpawn"},
        {"Checkpoint1", 100.0f, true, "Checkpoint"},
        {"Checkpoint2", 3200.0f, true, "Checkpoint"},
        {"Checkpoint3", 6000.0f, true, "Checkpoint"},
        {"Checkpoint1Flag", 100.0f, false, nullptr},
        {"Checkpoint1Trigger", 200.0f, true, "TouchTrigger"},
        {"Checkpoint2Trigger", 3300.0f, true, "TouchTrigger"},
        {"Checkpoint3Trigger", 6100.0f, true, "TouchTrigger"},
        {"Spawn_GameplayGrunt_1", 2700.0f, true, nullptr},
        {"Spawn_GameplayCatapult_1", 5000.0f, true, nullptr},
        {"GameplayCatapultLauncher", 5600.0f, false, nullptr},
    };
    for (const Expected& expected : objects) {
        SCOPED_TRACE(expected.name);
        const Object* const object = FindLevelObjectNamed(expected.name);
        ASSERT_NE(object, nullptr);
        EXPECT_NEAR(object->GetPosition().x, expected.x, 0.01f);
        EXPECT_EQ(object->IsHidden(), expected.hidden);
        if (!expected.objectType)
            continue;
        IniFile data;
        ASSERT_TRUE(object->GetSettings(data));
        EXPECT_NE(FindTypedSection(data, expected.objectType), nullptr);
        if (std::string(expected.objectType) == "TouchTrigger") {
            EXPECT_NE(FindAttachedComponent<TouchTriggerComponent>(*object), nullptr);
        } else if (std::string(expected.objectType) == "PlayerSpawn") {
            EXPECT_NE(FindAttachedComponent<PlayerSpawnComponent>(*object), nullptr);
        } else if (std::string(expected.objectType) == "Checkpoint") {
            EXPECT_NE(dynamic_cast<const CheckpointComponent*>(object->GetGameComponent()), nullptr);
        }
    }

    // Each checkpoint: four spawn points with player-spawn data, a visible flag, effects that name the sample
    // bank's, and one trigger whose event its "CheckpointEvent" section turns into this checkpoint's activation.
    const char* const checkpoints[] = {"Checkpoint1", "Checkpoint2", "Checkpoint3"};
    float previousX = -1.0e9f;
    for (const char* const name : checkpoints) {
        SCOPED_TRACE(name);
        const Object* const checkpoint = FindLevelObjectNamed(name);
        ASSERT_NE(checkpoint, nullptr);
        EXPECT_GT(checkpoint->GetPosition().x, previousX) << "the checkpoints are reached in their order";
        previousX = checkpoint->GetPosition().x;
        IniFile data;
        ASSERT_TRUE(checkpoint->GetSettings(data));
        const IniSection* const section = FindTypedSection(data, "Checkpoint");
        ASSERT_NE(section, nullptr);
        Vector<String, MemoryBudgets::Game> spawns;
        ASSERT_TRUE(section->GetValue(String("Spawns"), spawns));
        ASSERT_EQ(spawns.GetSize(), 4u);
        for (const String& spawn : spawns) {
            const Object* const point = FindLevelObjectNamed(spawn.CStr());
            ASSERT_NE(point, nullptr) << spawn.CStr();
            EXPECT_LT(std::fabs(point->GetPosition().x - checkpoint->GetPosition().x), 300.0f) << spawn.CStr();
            IniFile pointData;
            ASSERT_TRUE(point->GetSettings(pointData));
            EXPECT_NE(FindTypedSection(pointData, "PlayerSpawn"), nullptr) << spawn.CStr();
        }
        String flagName;
        ASSERT_TRUE(section->GetValue(String("ActivatedEffectObjectName"), flagName));
        const Object* const flag = FindLevelObjectNamed(flagName.CStr());
        ASSERT_NE(flag, nullptr);
        EXPECT_FALSE(flag->IsHidden());
        for (const char* const key : {"IdleEffect", "ActivatedEffect"}) {
            String text;
            ASSERT_TRUE(section->GetValue(String(key), text)) << key;
            EffectSettings effect;
            effect.LoadFromString(text);
            EXPECT_TRUE(effect.IsValid()) << key;
        }
        bool beginLevel = false;
        section->GetValue(String("BeginLevel"), beginLevel);
        EXPECT_EQ(beginLevel, name == checkpoints[0]);

        const std::string triggerName = std::string(name) + "Trigger";
        const Object* const trigger = FindLevelObjectNamed(triggerName.c_str());
        ASSERT_NE(trigger, nullptr);
        EXPECT_GT(trigger->GetPosition().x, checkpoint->GetPosition().x);
        IniFile triggerData;
        ASSERT_TRUE(trigger->GetSettings(triggerData));
        const IniSection* const touch = FindTypedSection(triggerData, "TouchTrigger");
        const IniSection* const event = FindTypedSection(triggerData, "CheckpointEvent");
        ASSERT_NE(touch, nullptr);
        ASSERT_NE(event, nullptr);
        String raised;
        String listened;
        String target;
        ASSERT_TRUE(touch->GetValue(String("TriggeredEvents"), raised));
        ASSERT_TRUE(event->GetValue(String("EventName"), listened));
        ASSERT_TRUE(event->GetValue(String("Checkpoint"), target));
        EXPECT_EQ(raised, listened);
        EXPECT_EQ(target, String(name));
        const auto* const reach = FindAttachedComponent<CheckpointEventComponent>(*trigger);
        ASSERT_NE(reach, nullptr);
        EXPECT_EQ(reach->GetCheckpointObject(), checkpoint->GetHandle()) << "its event resolved to this checkpoint";
    }

    // The spawners: each has its section of the spawn settings, which names a robot type with settings of the
    // ground robot's class; the catapult's launcher is an object of the level.
    IniFile spawns;
    ASSERT_TRUE(spawns.Load(m_application->GetLevelSettings().GetSpawnsFile(), false, false));
    struct Spawner {
        const char* object;
        const char* section;
        const char* robot;
        const char* launcher;
    };
    const Spawner spawners[] = {
        {"Spawn_GameplayGrunt_1", "Spawn_GameplayGrunt", "Grunt", nullptr},
        {"Spawn_GameplayCatapult_1", "Spawn_GameplayCatapult", "TestBot", "GameplayCatapultLauncher"},
    };
    for (const Spawner& expected : spawners) {
        SCOPED_TRACE(expected.object);
        const Object* const object = FindLevelObjectNamed(expected.object);
        ASSERT_NE(object, nullptr);
        EXPECT_NE(FindAttachedComponent<SpawnComponent>(*object), nullptr) << "made from its section at load";
        const IniSection* const section = spawns.GetSection(String(expected.section));
        ASSERT_NE(section, nullptr);
        String type;
        String robot;
        ASSERT_TRUE(section->GetValue(String("Type"), type));
        ASSERT_TRUE(section->GetValue(String("SubType"), robot));
        EXPECT_EQ(type, String("Robot"));
        EXPECT_EQ(robot, String(expected.robot));
        const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(robot);
        ASSERT_NE(settings, nullptr);
        EXPECT_EQ(settings->robotClass, String("GroundRobot"));
        String launcher;
        EXPECT_EQ(section->GetValue(String("CatapultFromObject"), launcher), expected.launcher != nullptr);
        if (expected.launcher) {
            EXPECT_EQ(launcher, String(expected.launcher));
        }
    }

    // The spawn manager's view: the checkpoints in level order, the first where the level begins, and each player
    // place's spawn point that of the first checkpoint, whether the place is looked up or comes from the records.
    const SpawnManager& manager = *SpawnManager::GetInstance();
    ASSERT_EQ(manager.GetCheckpointCount(), 3u);
    for (std::uint32_t index = 0; index < 3; ++index) {
        const CheckpointComponent* const checkpoint = manager.GetCheckpoint(index);
        ASSERT_NE(checkpoint, nullptr);
        ASSERT_NE(checkpoint->GetOwner(), nullptr);
        EXPECT_EQ(GetObjectLocalName(*checkpoint->GetOwner()), String(checkpoints[index]));
    }
    const CheckpointComponent* const start = manager.GetStartCheckpoint();
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start, manager.GetCheckpoint(0));
    EXPECT_TRUE(start->IsBeginLevel());
    EXPECT_EQ(manager.GetPlayerSpawnCount(), 12u) << "four for each checkpoint";
    for (std::int32_t place = 0; place < static_cast<std::int32_t>(SpawnManager::MaxPlayers); ++place) {
        SCOPED_TRACE(place);
        const std::string expected = "Spawn_Player0" + std::to_string(place);
        const Object* const found = manager.FindPlayerSpawnObject(place);
        const Object* const spawn = manager.GetPlayerSpawnObject(place);
        ASSERT_NE(found, nullptr);
        ASSERT_NE(spawn, nullptr);
        EXPECT_EQ(GetObjectLocalName(*found), String(expected.c_str()));
        EXPECT_EQ(spawn, found);
    }

    // The first player starts at the first spawn point.
    ASSERT_GT(Player::GetPlayerCount(), 0u);
    EXPECT_NEAR(Player::GetPlayer(0)->GetPosition().x, 0.0f, 1.0f);
}

// The ground gunners spawn as robots of the ground robot's class with the shooter behaviour and a gun; a grunt on
// the floor ahead of the player sees him, turns to him and fires bursts at him.
TEST_F(GameplayTestLevelTest, GroundGunnersSpawnAndAGruntShootsThePlayer)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const LevelSettings& levelSettings = m_application->GetLevelSettings();
    struct Kind {
        const char* name;
        float x;
    };
    // The grunt in reach of the player; the others beyond their aggravation radius.
    const Kind kinds[] = {{"Grunt", 700.0f}, {"GroundBot", 2400.0f}, {"EliteGrunt", 3000.0f}};
    Robot* grunt = nullptr;
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const RobotSettings* const settings = levelSettings.GetRobotSettings(String(kind.name));
        ASSERT_NE(settings, nullptr);
        Robot* const robot = SpawnRobot(false, Vector3D(kind.x, 0.0f, 0.0f), *settings, String(kind.name), nullptr,
                                        String(), Quaternion::Identity, String(), 1);
        ASSERT_NE(robot, nullptr);
        EXPECT_NE(dynamic_cast<GroundRobot*>(robot), nullptr);
        EXPECT_NE(dynamic_cast<RobotBehaviorShooter*>(robot->GetBehavior()), nullptr);
        EXPECT_NE(robot->GetCurrentWeaponComponent(), nullptr);
        if (!grunt)
            grunt = robot;
    }
    const Weapon* const gun = grunt->GetCurrentWeaponComponent();
    ASSERT_NE(gun, nullptr);
    const auto* const shooter = static_cast<const RobotBehaviorShooter*>(grunt->GetBehavior());

    testing::internal::CaptureStderr();
    ASSERT_TRUE(RunFramesUntil(600, [&] { return gun->GetRoundsFired() >= 6u; }));
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(shooter->IsAggravated());
    EXPECT_FALSE(grunt->IsFacingRight()) << "the player is to its left";
    EXPECT_EQ(shooter->GetAimAngle(), 180.0f) << "of the allowed angles, 180 points most toward the player";
    for (const char* const line : {"shooter state Waiting -> Movement", "shooter state ReadyToShoot -> Shooting",
                                   "Weapon: \"robotblaster\" fired a round"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

// A grunt that has moved since it spawned fires at the player from its gun's height beside it, not from where it
// spawned nor from below the floor: the first round of its burst (no kick) ends on him, and its rounds cost him
// the grunt's damage.
TEST_F(GameplayTestLevelTest, AGruntsRoundsReachAndHurtThePlayerInFrontOfIt)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const RobotSettings* const settings = m_application->GetLevelSettings().GetRobotSettings(String("Grunt"));
    ASSERT_NE(settings, nullptr);
    // Out of its aggravation radius until it is moved within its ideal shooting distance of the player; spawned short
    // of the first ledge, whose edge would hold it back.
    Robot* const grunt = SpawnRobot(false, Vector3D(player->GetPosition().x + 1000.0f, 0.0f, 0.0f), *settings,
                                    String("Grunt"), nullptr, String(), Quaternion::Identity, String(), 1);
    ASSERT_NE(grunt, nullptr);
    const Vector3D spawnedAt = grunt->GetPosition();
    const Weapon* const gun = grunt->GetCurrentWeaponComponent();
    ASSERT_NE(gun, nullptr);
    const float health = player->GetHealth();
    ASSERT_GT(health, 0.0f);
    RunFrames(2);
    EXPECT_EQ(gun->GetRoundsFired(), 0u);
    grunt->MoveBy(Vector3D(-600.0f, 0.0f, 0.0f));
    ASSERT_LT(grunt->GetPosition().x, spawnedAt.x - 500.0f);
    EXPECT_LT(std::fabs(gun->GetMuzzlePosition().x - grunt->GetPosition().x), 100.0f)
        << "the gun's object, where its muzzle flash and sounds play, is carried along";

    ASSERT_TRUE(RunFramesUntil(900, [&] { return gun->GetRoundsFired() >= 1u; }));
    const Vector3D gunAt = gun->GetFirePosition();
    const Vector3D end = gun->GetLastHitscanEnd();
    const auto where = [](const Vector3D& point) {
        return "(" + std::to_string(point.x) + ", " + std::to_string(point.z) + ")";
    };
    SCOPED_TRACE("fired from " + where(gunAt) + " to " + where(end) + ", the grunt at " +
                 where(grunt->GetPosition()) + ", the player at " + where(player->GetPosition()));
    EXPECT_LT(std::fabs(gunAt.x - grunt->GetPosition().x), 100.0f) << "from the grunt, not from its spawn point";
    EXPECT_GT(gunAt.z, grunt->GetPosition().z) << "from its gun, above its feet";
    EXPECT_LT(std::fabs(end.x - player->GetPosition().x), 100.0f) << "the round ends on the player";
    EXPECT_GT(end.z, player->GetPosition().z) << "not on the floor short of him";

    ASSERT_TRUE(RunFramesUntil(300, [&] { return player->GetHealth() < health; }));
    EXPECT_GE(health - player->GetHealth(), 4.0f) << "at least the grunt's least round damage";
}

} // namespace
// A player put down elsewhere takes his gun with him: its object and the point his rounds leave from are where he
// now stands, not where he was.
TEST_F(GameplayTestLevelTest, ATeleportedPlayersGunFiresFromWhereHeNowStands)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    ASSERT_TRUE(RunFramesUntil(300, [&] { return player->GetCurrentWeaponComponent() != nullptr; }));
    const Weapon* const gun = player->GetCurrentWeaponComponent();
    const Vector3D target(player->GetPosition().x + 2000.0f, 0.0f, 2.0f);
    player->TeleportToPosition(target, true, false);
    EXPECT_LT(std::fabs(gun->GetMuzzlePosition().x - target.x), 100.0f);
    EXPECT_LT(std::fabs(gun->GetFirePosition().x - target.x), 100.0f);
    RunFrames(2);
    EXPECT_LT(std::fabs(gun->GetFirePosition().x - target.x), 100.0f) << "and it stays with him";
}

} // namespace Kestrum::Test
