#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/app/levelflow/LevelSpawnPoints.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/level/TouchTriggerComponent.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/weapons/WorldWeaponComponent.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

CSVTableKey ContentCell(const std::string& row, const std::string& column)
{
    CSVTableKey key;
    key.Add(String(row.c_str()));
    key.Add(String(column.c_str()));
    return key;
}

// The text of the event a trigger object raises first; empty without one.
std::string ContentRaisedEvent(const char* const triggerName)
{
    const Object* const object = FindLevelObjectNamed(triggerName);
    const TouchTriggerComponent* const trigger = object ? FindObjectComponent<TouchTriggerComponent>(*object) : nullptr;
    if (!trigger || trigger->GetTriggeredEvents().IsEmpty())
        return std::string();
    return trigger->GetTriggeredEvents().Front().CStr();
}

// The event a section names, qualified as the level's names are (by the scope of the first checkpoint's trigger).
std::string ContentListenedEvent(const IniSection& section)
{
    String name;
    if (!section.GetValue(String("EventName"), name))
        return std::string();
    const std::string scope = ContentRaisedEvent("Checkpoint1Trigger");
    const std::size_t dot = scope.rfind('.');
    return (dot == std::string::npos ? std::string() : scope.substr(0, dot + 1)) + name.CStr();
}

// The game on the packed sample content, on the gameplay test level ("Adventure4").
class GameplayTestContentTest : public SampleGameTest {
protected:
    GameplayTestContentTest() : SampleGameTest("gameplay-test-content", "mission Adventure4 0\n") {}
};

} // namespace

// The level's scripted schedule: registered by the level's room-boss coordinator, every row names a robot type with
// settings and a scripted spawner of the level between the second and third checkpoints; its two groups each fit
// under the level's "MaxScriptedLiveRobotCount" alone but not together, for every player count, so the second
// waits for the first; one row counts for three players only.
TEST_F(GameplayTestContentTest, TheScheduleNamesScriptedSpawnersAndItsGroupsFitTheLimitOneAtATime)
{
    SpawnManager* const spawns = SpawnManager::GetInstance();
    ASSERT_NE(spawns, nullptr);
    const FilePath file = FilePath::CreateConfigFilePath(String("SpawnSchedules\\GameplayTestSchedule.csv"));
    EXPECT_TRUE(spawns->HasSchedule(file)) << "the level's coordinator registered it";
    spawns->AddScheduledSpawns(file);
    EXPECT_TRUE(spawns->HasSchedule(file));

    CSVTable table;
    CSVFile reader;
    ASSERT_TRUE(reader.Parse(table, file, 1, 0));
    const float checkpoint2 = FindLevelObjectNamed("Checkpoint2")->GetPosition().x;
    const float checkpoint3 = FindLevelObjectNamed("Checkpoint3")->GetPosition().x;
    // Group costs by player count, and the rows that count for each.
    std::map<std::string, std::int32_t> costs[4];
    std::uint32_t rows = 0;
    for (std::uint32_t row = 1; row <= 2000; ++row) {
        const std::string key = std::to_string(row);
        String type;
        if (!table.GetString(ContentCell(key, "RobotType"), type))
            continue;
        SCOPED_TRACE("row " + key);
        ++rows;
        EXPECT_NE(m_application->GetLevelSettings().GetRobotSettings(type), nullptr) << type.CStr();
        float time = -1.0f;
        ASSERT_TRUE(table.GetFloat(ContentCell(key, "SpawnTime"), time));
        EXPECT_TRUE(std::isfinite(time) && time >= 0.0f);
        String spawnerName;
        ASSERT_TRUE(table.GetString(ContentCell(key, "SpawnerName"), spawnerName));
        const Object* const spawnerObject = FindLevelObjectNamed(spawnerName.CStr());
        ASSERT_NE(spawnerObject, nullptr) << spawnerName.CStr();
        const SpawnComponent* const spawner = FindObjectComponent<SpawnComponent>(*spawnerObject);
        ASSERT_NE(spawner, nullptr) << spawnerName.CStr();
        EXPECT_EQ(spawner->GetType(), SpawnComponent::SpawnType::Scripted);
        EXPECT_GT(spawnerObject->GetPosition().x, checkpoint2);
        EXPECT_LT(spawnerObject->GetPosition().x, checkpoint3);
        String group;
        ASSERT_TRUE(table.GetString(ContentCell(key, "Group"), group));
        float cost = 0.0f;
        ASSERT_TRUE(table.GetFloat(ContentCell(key, "Cost"), cost));
        for (std::int32_t players = 1; players <= 4; ++players) {
            float relevant = 1.0f;
            table.GetFloat(ContentCell(key, "Relevant_" + std::to_string(players) + "_Player"), relevant);
            if (std::lround(relevant) != 0)
                costs[players - 1][group.CStr()] += static_cast<std::int32_t>(std::lround(cost));
        }
    }
    EXPECT_EQ(rows, 5u);
    const std::map<std::string, std::int32_t> two = {{"Heavies", 4}, {"Scouts", 2}};
    const std::map<std::string, std::int32_t> three = {{"Heavies", 4}, {"Scouts", 3}};
    EXPECT_EQ(costs[0], two);
    EXPECT_EQ(costs[1], two);
    EXPECT_EQ(costs[2], three) << "the third scout counts for three players only";
    EXPECT_EQ(costs[3], two);

    const std::int32_t limit = spawns->GetMaxScriptedLiveRobotCount();
    EXPECT_EQ(limit, 5) << "the level's own limit, not the global one";
    for (std::int32_t players = 1; players <= 4; ++players) {
        SCOPED_TRACE(players);
        std::int32_t together = 0;
        for (const auto& [group, cost] : costs[players - 1]) {
            EXPECT_LE(cost, limit) << group;
            together += cost;
        }
        EXPECT_GT(together, limit);
    }
}

// The traversal mode's nut shares: a row for each player count, the weights of the ranks that count for it
// positive, falling with the rank and adding up to 1, and none for ranks past the count.
TEST_F(GameplayTestContentTest, TheTraversalNutDistributionHasARowForEachPlayerCount)
{
    CSVTable table;
    CSVFile reader;
    ASSERT_TRUE(reader.Parse(table, FilePath::CreateConfigFilePath(String("GameModes\\Traversal\\NutDistribution.csv")),
                             1, 0));
    for (std::int32_t players = 1; players <= 4; ++players) {
        SCOPED_TRACE(players);
        float sum = 0.0f;
        float previous = 2.0f;
        for (std::int32_t rank = 1; rank <= 4; ++rank) {
            float weight = 0.0f;
            const bool present = table.GetFloat(ContentCell(std::to_string(players), "Rank_" + std::to_string(rank)), weight);
            if (rank > players) {
                EXPECT_EQ(weight, 0.0f) << "rank " << rank;
                continue;
            }
            ASSERT_TRUE(present) << "rank " << rank;
            EXPECT_GT(weight, 0.0f);
            EXPECT_LE(weight, previous);
            previous = weight;
            sum += weight;
        }
        EXPECT_NEAR(sum, 1.0f, 1.0e-5f);
    }
    float none = 0.0f;
    EXPECT_FALSE(table.GetFloat(ContentCell("5", "Rank_1"), none));
}

// The level's gameplay objects: the schedule's coordinator listens to the event of the second checkpoint's
// trigger and the change-level object to the last one's; the waves spawner holds its two waves; the world weapon
// fires on the event of its trigger.
TEST_F(GameplayTestContentTest, TheLevelsCoordinatorExitWavesAndWorldWeaponAreWired)
{
    struct Listener {
        const char* object;
        const char* type;
        const char* trigger;
    };
    const Listener listeners[] = {
        {"GameplayTestWaves", "RoomBoss", "Checkpoint2Trigger"},
        {"GameplayTestExit", "ChangeLevelEvent", "Checkpoint3Trigger"},
    };
    for (const Listener& expected : listeners) {
        SCOPED_TRACE(expected.object);
        const Object* const object = FindLevelObjectNamed(expected.object);
        ASSERT_NE(object, nullptr);
        IniFile data;
        ASSERT_TRUE(object->GetSettings(data));
        const IniSection* const section = FindTypedSection(data, expected.type);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(ContentListenedEvent(*section), ContentRaisedEvent(expected.trigger));
    }
    IniFile exitData;
    ASSERT_TRUE(FindLevelObjectNamed("GameplayTestExit")->GetSettings(exitData));
    float delay = 0.0f;
    EXPECT_TRUE(FindTypedSection(exitData, "ChangeLevelEvent")->GetValue(String("Delay"), delay));
    EXPECT_EQ(delay, 2.0f);

    const Object* const wavesObject = FindLevelObjectNamed("Spawn_GameplayWaves_1");
    ASSERT_NE(wavesObject, nullptr);
    const SpawnComponent* const waves = FindObjectComponent<SpawnComponent>(*wavesObject);
    ASSERT_NE(waves, nullptr);
    EXPECT_EQ(waves->GetType(), SpawnComponent::SpawnType::SpawnWaves);
    EXPECT_EQ(waves->GetWaveCount(), 2u) << "both waves name a list the level holds and have points";

    const Object* const turretObject = FindLevelObjectNamed("WorldWeaponTurret");
    ASSERT_NE(turretObject, nullptr);
    const WorldWeaponComponent* const turret = FindObjectComponent<WorldWeaponComponent>(*turretObject);
    ASSERT_NE(turret, nullptr);
    EXPECT_NE(turret->GetWeapon(), nullptr);
    const std::string raised = ContentRaisedEvent("WorldWeaponTrigger");
    ASSERT_FALSE(raised.empty());
    EXPECT_EQ(raised, std::string(turret->GetFireStartEvent().CStr()));
}

// The level's scripting: each listener's section listens to an event that its trigger raises, the objects the
// sections name are in the level, the triggers and the switched wall have physics actors, and the wall and the lift
// stand behind the line the players walk on, so neither can block the walk.
TEST_F(GameplayTestContentTest, TheLevelsScriptingListensToItsTriggersAndStaysOffTheWalkLine)
{
    struct Listener {
        const char* object;
        const char* type;
        const char* trigger;  // null: its event comes from a section of the same object
        const char* nameKey;  // the key naming another object of the level; null: none
    };
    const Listener listeners[] = {
        {"WallSwitchTrigger", "EnableDisableCollisionEvent", "WallSwitchTrigger", "TargetObjectNames"},
        {"Lift", "DynamicWorldGeometry", "WallSwitchTrigger", nullptr},
        {"CatchupTrigger", "CatchupEvent", "CatchupTrigger", "Destination"},
        {"GruntsKilled", "MusicCue", nullptr, nullptr},
        {"CameraExitTrigger", "CameraEvent", "CameraExitTrigger", "CameraTransition"},
    };
    for (const Listener& expected : listeners) {
        SCOPED_TRACE(expected.object);
        const Object* const object = FindLevelObjectNamed(expected.object);
        ASSERT_NE(object, nullptr);
        IniFile data;
        ASSERT_TRUE(object->GetSettings(data));
        const IniSection* const section = FindTypedSection(data, expected.type);
        ASSERT_NE(section, nullptr);
        String listened;
        ASSERT_TRUE(section->GetValue(String("EventName"), listened));
        if (expected.trigger) {
            const Object* const triggerObject = FindLevelObjectNamed(expected.trigger);
            ASSERT_NE(triggerObject, nullptr);
            const auto* const trigger = FindObjectComponent<TouchTriggerComponent>(*triggerObject);
            ASSERT_NE(trigger, nullptr);
            EXPECT_NE(triggerObject->GetPhysXActorComponent(), nullptr) << "its volume is a physics actor";
            bool raised = false;
            for (const auto& event : trigger->GetTriggeredEvents()) {
                const std::string name(event.CStr());
                const std::size_t dot = name.rfind('.');
                raised = raised || (dot == std::string::npos ? name : name.substr(dot + 1)) == listened.CStr();
            }
            EXPECT_TRUE(raised) << listened.CStr();
        } else {
            const IniSection* const killed = FindTypedSection(data, "KilledRobotsTrigger");
            ASSERT_NE(killed, nullptr);
            String raised;
            ASSERT_TRUE(killed->GetValue(String("TriggeredEvents"), raised));
            EXPECT_EQ(raised, listened);
            String tags;
            ASSERT_TRUE(killed->GetValue(String("RobotTags"), tags));
            EXPECT_NE(std::string(tags.CStr()).find("GameplayGrunt"), std::string::npos);
        }
        if (expected.nameKey) {
            String named;
            ASSERT_TRUE(section->GetValue(String(expected.nameKey), named));
            EXPECT_NE(FindLevelObjectNamed(named.CStr()), nullptr) << named.CStr();
        }
    }

    // The grunt spawner gives its robots the tag the killed-robots trigger counts.
    IniFile spawns;
    ASSERT_TRUE(spawns.Load(m_application->GetLevelSettings().GetSpawnsFile(), false, false));
    const IniSection* const grunts = spawns.GetSection(String("Spawn_GameplayGrunt"));
    ASSERT_NE(grunts, nullptr);
    String gruntTags;
    ASSERT_TRUE(grunts->GetValue(String("RobotTags"), gruntTags));
    EXPECT_EQ(gruntTags, String("GameplayGrunt"));

    const Object* const wall = FindLevelObjectNamed("BackWall");
    const Object* const lift = FindLevelObjectNamed("Lift");
    ASSERT_TRUE(wall && lift);
    EXPECT_NE(wall->GetPhysXActorComponent(), nullptr) << "the wall is solid until it is switched";
    for (const Object* const object : {wall, lift}) {
        SCOPED_TRACE(object->GetName().CStr());
        EXPECT_GE(object->GetPosition().y, 250.0f) << "behind the walk line at y 0";
    }
}

// A player put down in the world weapon's trigger, as the loss script puts him, stays in its fire until he is down.
TEST_F(GameplayTestContentTest, APlayerInTheWorldWeaponsTriggerGoesDown)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    RunFrames(5);
    ASSERT_FALSE(player->IsDead()) << "no player starts in its fire";
    player->TeleportToPosition(Vector3D(-300.0f, 0.0f, 20.0f), true, true);
    EXPECT_TRUE(RunFramesUntil(900, [&] { return player->IsDead(); })) << "health " << player->GetHealth();
}

// The loss script: through the second checkpoint, where the schedule's robots come out of both scripted spawners,
// then into the world weapon's fire until the player is down.
class GameplayTestTraversalScriptTest : public SampleScriptTest {
protected:
    GameplayTestTraversalScriptTest() : SampleScriptTest("gameplay-test-traversal", "GameplayTestTraversal.input") {}
};

TEST_F(GameplayTestTraversalScriptTest, TheScheduleStartsAndThePlayerGoesDownInTheWorldWeaponsFire)
{
    const std::string log = PlayScript(1500, 30);
    const std::vector<std::string> lines = SplitLines(log);
    const int reached = FindLine(lines, "Level: checkpoint \".*Checkpoint2\" reached.*");
    ASSERT_GE(reached, 0) << log;
    for (const char* const spawner : {"Spawn_ScriptedLeft_1", "Spawn_ScriptedRight_1"}) {
        const std::string line = std::string("Robots: \"TestBot\" spawned by \".*") + spawner + "\" with network id .*";
        EXPECT_GE(FindLine(lines, line, static_cast<std::size_t>(reached)), 0) << spawner << "\n" << log;
    }
    const int fire = FindLine(lines, "WorldWeapon: \"turret\" starts firing on .*TurretFire\"");
    ASSERT_GT(fire, reached) << log;
    EXPECT_GT(FindLine(lines, "Abilities: player 0 down", static_cast<std::size_t>(fire)), fire) << log;
}

// The win script: through all three checkpoints with the player standing, so the level's end can come.
class GameplayTestWinScriptTest : public SampleScriptTest {
protected:
    GameplayTestWinScriptTest() : SampleScriptTest("gameplay-test-win", "GameplayTestWin.input") {}
};

TEST_F(GameplayTestWinScriptTest, ThePlayerReachesTheLastCheckpointStanding)
{
    const std::string log = PlayScript(1500, 30);
    const std::vector<std::string> lines = SplitLines(log);
    int from = 0;
    for (const char* const checkpoint : {"Checkpoint1", "Checkpoint2", "Checkpoint3"}) {
        from = FindLine(lines, std::string("Level: checkpoint \".*") + checkpoint + "\" reached.*", static_cast<std::size_t>(from));
        ASSERT_GE(from, 0) << checkpoint << "\n" << log;
    }
    EXPECT_LT(FindLine(lines, "Abilities: player 0 down"), 0) << log;
}

} // namespace Kestrum::Test
