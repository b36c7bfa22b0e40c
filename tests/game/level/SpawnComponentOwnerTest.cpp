#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/SixPackLauncher.h"
#include "game/level/SpawnComponent.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, on the gunner alley (the player at x 0), with spawners the tests make on
// objects of their own 300 units left of the player; the tests tick them by hand.
class SpawnComponentOwnerTest : public SampleGameTest {
protected:
    SpawnComponentOwnerTest() : SampleGameTest("spawn-component-owner", "mission Adventure3 3\n") {}

    SpawnComponent* MakeSpawner(const std::string& keys)
    {
        const std::string text = "[Spawn_Owned]\n" + keys;
        sections.Clear();
        if (!sections.ParseText(String(text.c_str()), String("test"), false))
            return nullptr;
        Object* const object = GetScene().CreateObject(String("Spawn_Owned_1"));
        object->SetPosition(Vector3D(-300.0f, 0.0f, 0.0f));
        auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String("Spawn_Owned")));
        return spawner;
    }

    IniFile sections;
};

// A spawner its owner drives keeps its interval timer and wakes for a player within its activation radius, but
// spawns only when asked. The owner's conditions: activated and not used up ("Max"), the interval past
// since the last robot (at once after activation), "MaxAlive" of its robots alive.
TEST_F(SpawnComponentOwnerTest, AnOwnerDrivenSpawnerSpawnsOnlyWhenAsked)
{
    SpawnComponent* const spawner =
        MakeSpawner("Type=Robot\nSubType=TestBot\nInterval=1\nMaxAlive=1\nMax=2\nActivateRadius=700\n");
    ASSERT_NE(spawner, nullptr);
    spawner->SetDrivenByOwner(true);
    EXPECT_FALSE(spawner->IsActivated());
    EXPECT_FALSE(spawner->CanSpawn());
    spawner->Tick(0.5f);
    ASSERT_TRUE(spawner->IsActivated()) << "the player is 300 units away";
    EXPECT_TRUE(spawner->CanSpawn());
    EXPECT_TRUE(spawner->IsSpawnDue());
    for (int tick = 0; tick < 50; ++tick)
        spawner->Tick(0.1f);
    EXPECT_EQ(spawner->GetSpawnedCount(), 0) << "it spawns only when asked";

    Robot* const first = spawner->SpawnRobot();
    ASSERT_NE(first, nullptr);
    EXPECT_FALSE(spawner->IsSpawnDue());
    EXPECT_TRUE(spawner->IsAtMaxAlive());
    spawner->Tick(0.5f);
    EXPECT_FALSE(spawner->IsSpawnDue());
    spawner->Tick(0.5f);
    EXPECT_TRUE(spawner->IsSpawnDue());
    first->Died();
    EXPECT_FALSE(spawner->IsAtMaxAlive()) << "its robot is dead";
    ASSERT_NE(spawner->SpawnRobot(), nullptr);
    EXPECT_FALSE(spawner->CanSpawn()) << "two in all";
    EXPECT_EQ(spawner->GetSpawnedCount(), 2);
    EXPECT_EQ(spawner->GetSpawnedObjectCount(), 1u) << "the dead robot left its list";

    // Without the owner it spawns by its timer once more due.
    SpawnComponent* const own = MakeSpawner("Type=Robot\nSubType=TestBot\nInterval=1\nMax=1\nActivateRadius=700\n");
    ASSERT_NE(own, nullptr);
    own->Tick(0.1f);
    own->PostTick(0.1f);
    EXPECT_EQ(own->GetSpawnedCount(), 1);
}

// A spawner told to skip its activation radius stays asleep beside a player; one set activated spawns at once.
// Only a waves spawner waits for its wave.
TEST_F(SpawnComponentOwnerTest, ActivationAndWaves)
{
    SpawnComponent* const asleep = MakeSpawner("Type=Robot\nSubType=TestBot\nInterval=1\nActivateRadius=700\n");
    ASSERT_NE(asleep, nullptr);
    asleep->SetDrivenByOwner(true);
    asleep->SetRequiresTrigger(true);
    for (int tick = 0; tick < 20; ++tick)
        asleep->Tick(0.1f);
    EXPECT_FALSE(asleep->IsActivated());
    EXPECT_FALSE(asleep->CanSpawn());
    asleep->SetActivated(true);
    EXPECT_TRUE(asleep->CanSpawn());
    EXPECT_TRUE(asleep->IsSpawnDue());

    const struct {
        const char* type;
        bool canSpawnType;
        bool waveReady;
    } types[] = {{"1", false, true},          {"Robot", true, true},      {"SpawnList", false, true},
                 {"SpawnWaves", false, false}, {"Scripted", false, true}};
    for (const auto& type : types) {
        SpawnComponent* const spawner = MakeSpawner(std::string("Type=") + type.type + "\nSubType=TestBot\n");
        ASSERT_NE(spawner, nullptr);
        spawner->SetActivated(true);
        EXPECT_EQ(spawner->CanSpawn(), type.canSpawnType) << type.type;
        EXPECT_EQ(spawner->IsWaveReady(), type.waveReady) << type.type;
    }
}

// The user properties an owner gives a spawner are what its robots read: a six-pack made by a spawner handed its
// own spawner's section finds the launcher's section beside it and gets a launcher spawner; one handed none gets
// none.
TEST_F(SpawnComponentOwnerTest, TheOwnersUserPropertiesReachTheRobots)
{
    IniFile properties;
    ASSERT_TRUE(properties.ParseText(String("[Spawn_SixPack]\nType=Robot\nSubType=SixPack\n"), String("test"), false));
    const struct {
        const IniSection* given;
        const char* name;
        bool launcher;
    } cases[] = {{properties.GetSection(String("Spawn_SixPack")), "Spawn_SixPack", true}, {nullptr, "", false}};
    for (const auto& c : cases) {
        SpawnComponent* const spawner = MakeSpawner("Type=Robot\nSubType=SixPack\nInterval=0\n");
        ASSERT_NE(spawner, nullptr);
        spawner->SetActivated(true);
        spawner->SetRobotData(c.given);
        EXPECT_EQ(spawner->GetUserPropertiesName(), String(c.name));
        Robot* const robot = spawner->SpawnRobot();
        ASSERT_NE(robot, nullptr) << c.name;
        auto* const sixPack = dynamic_cast<RobotBehaviorSixPack*>(robot->GetBehavior());
        ASSERT_NE(sixPack, nullptr);
        EXPECT_EQ(sixPack->GetLauncher().GetSpawner() != nullptr, c.launcher) << c.name;
    }
}

} // namespace
} // namespace Kestrum::Test
