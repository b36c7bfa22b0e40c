#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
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
        "Type=1\nRobot=Flyer\nPatrolPath=NoSuchPath\nFlyerMovementVolume=NoSuchBox\nRetreatAnchor=NoSuchPoint\n");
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
        MakeSpawner("Type=1\nRobot=Flyer\nPatrolPath=FlyerPatrolPath\nFlyerMovementVolume=FlyerBox\nRetreatAnchor=BlimpExit\n");
    ASSERT_NE(found, nullptr);
    found->ResolveObjectNames();
    EXPECT_NE(found->GetPatrolPath(), nullptr);
    ASSERT_TRUE(found->HasFlyerMovementVolume());
    EXPECT_NEAR(found->GetFlyerMovementVolume().min.x, 2050.0f, 0.01f);
    ASSERT_TRUE(found->HasRetreatAnchor());
    EXPECT_NEAR(found->GetRetreatAnchor().x, 4300.0f, 0.01f);
}

} // namespace Kestrum::Test
