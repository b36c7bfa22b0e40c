#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/level/SpawnComponent.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The flyer range, with a spawner the test makes beside the level's own (same path, so the level's names are
// found relative to it).
class SpawnComponentHandOverTest : public SampleGameTest {
protected:
    SpawnComponentHandOverTest() : SampleGameTest("spawn-component-hand-over", "mission Adventure3 4\n") {}

    SpawnComponent* MakeSpawner(const std::string& keys)
    {
        const std::string text = "[Spawn_HandOver]\n" + keys;
        sections.Clear();
        if (!sections.ParseText(String(text.c_str()), String("test"), false))
            return nullptr;
        String path;
        for (Object* object = Object::GetFirstLiveObject(); object; object = object->GetNextLiveObject())
            if (object->GetShortName() == String("FlyerBox"))
                path = object->GetPath();
        const String name = path.IsEmpty() ? String("Spawn_HandOver_1") : path + String(".Spawn_HandOver_1");
        Object* const object = GetScene().CreateObject(name);
        object->SetPosition(Vector3D(2900.0f, 0.0f, 260.0f));
        auto* const spawner = new (MemoryBudgets::Game) SpawnComponent();
        object->AddComponent(spawner);
        spawner->LoadSettings(*sections.GetSection(String("Spawn_HandOver")));
        return spawner;
    }

    IniFile sections;
};

} // namespace

// Names that find nothing are logged once, at the first robot, and hand nothing over; names that find the level's
// curve and objects give the curve, the box and the point.
TEST_F(SpawnComponentHandOverTest, NamesThatFindNothingAreLoggedOnceAndHandNothingOver)
{
    SpawnComponent* const lost = MakeSpawner(
        "Type=Robot\nSubType=Flyer\nPatrolPath=NoSuchPath\nFlyerMovementVolume=NoSuchBox\nRetreatAnchor=NoSuchPoint\n");
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(lost->GetPatrolPathName(), String("NoSuchPath"));
    testing::internal::CaptureStderr();
    ASSERT_NE(lost->SpawnRobot(), nullptr);
    ASSERT_NE(lost->SpawnRobot(), nullptr);
    const std::string log = testing::internal::GetCapturedStderr();
    for (const char* const key : {"PatrolPath \"NoSuchPath\"", "FlyerMovementVolume \"NoSuchBox\"",
                                  "RetreatAnchor \"NoSuchPoint\""}) {
        const std::size_t first = log.find(key);
        EXPECT_NE(first, std::string::npos) << key << "\n" << log;
        EXPECT_EQ(log.find(key, first + 1), std::string::npos) << key << " logged once\n" << log;
    }
    EXPECT_EQ(lost->GetPatrolPath(), nullptr);
    EXPECT_FALSE(lost->HasFlyerMovementVolume());
    EXPECT_FALSE(lost->HasRetreatAnchor());
    const auto* const robot = static_cast<const Robot*>(lost->GetSpawnedObject(0)->GetGameComponent());
    ASSERT_NE(robot->GetBehavior(), nullptr);
    EXPECT_EQ(robot->GetBehavior()->GetSpawnPath(), nullptr);

    SpawnComponent* const found =
        MakeSpawner("Type=Robot\nSubType=Flyer\nPatrolPath=FlyerPatrolPath\nFlyerMovementVolume=FlyerBox\nRetreatAnchor=BlimpExit\n");
    ASSERT_NE(found, nullptr);
    found->ResolveObjectNames();
    EXPECT_NE(found->GetPatrolPath(), nullptr);
    ASSERT_TRUE(found->HasFlyerMovementVolume());
    EXPECT_NEAR(found->GetFlyerMovementVolume().min.x, 2050.0f, 0.01f);
    ASSERT_TRUE(found->HasRetreatAnchor());
    EXPECT_NEAR(found->GetRetreatAnchor().x, 4300.0f, 0.01f);
}

// Robots that keep to a stretch of the level get it from their spawner: around the spawner over the given offsets,
// around the named anchor over the behaviour's own offsets, or around the anchor over the given ones. Without
// either key the blimp keeps what it has.
TEST_F(SpawnComponentHandOverTest, TheStretchToKeepToIsHandedAroundTheSpawnerOrItsAnchor)
{
    struct Case {
        const char* keys;
        float targetX;
        float targetZ;
        float low;
        float high;
    };
    // The spawner stands at (2900, 260), "BlimpAnchor" at (2000, 480); the blimp's own offsets are -400 and 400.
    const Case cases[] = {
        {"MovementRangeFromSpawn=-100 300\n", 2900.0f, 260.0f, 2800.0f, 3200.0f},
        {"MovementRangeAnchor=BlimpAnchor\n", 2000.0f, 480.0f, 1600.0f, 2400.0f},
        {"MovementRangeAnchor=BlimpAnchor\nMovementRangeFromSpawn=-50 50\n", 2000.0f, 480.0f, 1950.0f, 2050.0f},
        {"SuppressorMovementRangeFromSpawn=-10 10\nMovementRangeFromSpawn=-50 50\n", 2900.0f, 260.0f, 2890.0f,
         2910.0f},
    };
    for (const Case& test : cases) {
        SpawnComponent* const spawner = MakeSpawner(std::string("Type=Robot\nSubType=Blimp\n") + test.keys);
        ASSERT_NE(spawner, nullptr) << test.keys;
        Robot* const robot = spawner->SpawnRobot();
        ASSERT_NE(robot, nullptr) << test.keys;
        const auto* const blimp = dynamic_cast<const RobotBehaviorBlimp*>(robot->GetBehavior());
        ASSERT_NE(blimp, nullptr) << test.keys;
        EXPECT_NEAR(blimp->GetMoveTarget().x, test.targetX, 0.01f) << test.keys;
        EXPECT_NEAR(blimp->GetMoveTarget().z, test.targetZ, 0.01f) << test.keys;
        EXPECT_NEAR(blimp->GetMovementBounds().x, test.low, 0.01f) << test.keys;
        EXPECT_NEAR(blimp->GetMovementBounds().y, test.high, 0.01f) << test.keys;
    }
    SpawnComponent* const plain = MakeSpawner("Type=Robot\nSubType=Blimp\n");
    ASSERT_NE(plain, nullptr);
    Robot* const robot = plain->SpawnRobot();
    ASSERT_NE(robot, nullptr);
    const auto* const blimp = dynamic_cast<const RobotBehaviorBlimp*>(robot->GetBehavior());
    ASSERT_NE(blimp, nullptr);
    EXPECT_EQ(blimp->GetMoveTarget().x, 0.0f) << "no stretch handed";
    EXPECT_NEAR(blimp->GetMovementBounds().x, 2500.0f, 0.01f) << "its own offsets around where it was made";
}

} // namespace Kestrum::Test
