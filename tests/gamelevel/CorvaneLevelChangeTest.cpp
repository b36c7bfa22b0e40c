#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/progress/MissionKey.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/modes/GameMode.h"
#include "tests/game/GameTestSupport.h"
#include "world/physics/PhysXCollection.h"
#include "world/physics/PhysXManager.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The level changes of the game on its sample content, in a suite of its own so that the sanitizers watch
// the objects, actors and scenes that each change ends.

#if KESTRUM_SANITIZE
// The game draws through the OpenGL driver, whose own start-up allocations (made with calloc, strdup and realloc,
// which the game's code never calls) read as leaks once the driver is unloaded.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__interceptor_calloc\nleak:__interceptor_strdup\nleak:__interceptor_realloc\n";
}
#endif

namespace Kestrum::Test {
namespace {

class CorvaneLevelChangeTest : public SampleGameTest {
protected:
    CorvaneLevelChangeTest() : SampleGameTest("game-level-change") {}
};

// Van, mission, van: each change ends the level's objects before the next scene is made, so a character
// with its movement box and damage volumes never outlives the scene its actors were made in.
TEST_F(CorvaneLevelChangeTest, TwoLevelChangesLeaveNothingInTheReplacedScenes)
{
    CorvaneGameApp& application = *m_application;
    CharacterControllerDesc controller;
    controller.size = Vector3D(10.0f, 10.0f, 20.0f);
    ObjectHandle character;
    ASSERT_TRUE(GetScene().SpawnController(character, FilePath::CreateContentFilePath(String("Levels\\Sample\\Sentry.quen")),
                                           Vector3D(0.0f, 0.0f, 100.0f), controller, 5));
    ASSERT_NE(character.GetPtr(), nullptr);
    ASSERT_NE(character.GetPtr()->GetMovementComponent(), nullptr);
    ASSERT_NE(character.GetPtr()->GetComponentByType(ComponentTypes::PhysXDamageCollision), nullptr);
    const PhysXScene* const vanScene = GetPhysicsScene();

    testing::internal::CaptureStderr();
    const MissionKey crate(HString("Adventure1"), 0);
    application.StartMission(crate);
    ASSERT_TRUE(RunUntil([&] { return application.GetCurrentMissionKey() == crate && application.IsPlaying(); }));
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(messages.find("still holds"), std::string::npos) << messages;
    EXPECT_EQ(character.GetPtr(), nullptr);
    EXPECT_FALSE(application.IsInVan());
    // The level ended the van's player; the mission made its own.
    EXPECT_EQ(Player::GetPlayerCount(), 1u);
    EXPECT_TRUE(application.IsLevelActive());
    ASSERT_NE(GetPhysicsScene(), nullptr);
    EXPECT_FALSE(GetPhysicsScene()->GetGroupCollisionFlag(5, 7));
    EXPECT_EQ(application.GetGameMode()->GetKind(), GameMode::Kind::Survival);
    EXPECT_EQ(application.GetSpawnManager()->GetMaxScriptedLiveRobotCount(), 3);
    EXPECT_EQ(application.GetDifficultyRating(), 1u);
    EXPECT_EQ(GetScene().FindObjectByPath(String("levels\\sample\\sample.Barrel"), String()), nullptr);

    // A character in the mission, then back to the van.
    ObjectHandle second;
    ASSERT_TRUE(GetScene().SpawnController(second, FilePath::CreateContentFilePath(String("Levels\\Sample\\Sentry.quen")),
                                           Vector3D(0.0f, 0.0f, 100.0f), controller, 5));
    testing::internal::CaptureStderr();
    application.StartMission(GetVanMissionKey());
    ASSERT_TRUE(RunUntil([&] { return application.GetLevelLoadCount() == 3 && application.IsPlaying(); }));
    const std::string back = testing::internal::GetCapturedStderr();
    EXPECT_EQ(back.find("still holds"), std::string::npos) << back;
    EXPECT_EQ(second.GetPtr(), nullptr);
    EXPECT_EQ(application.GetCurrentMissionKey(), GetVanMissionKey());
    EXPECT_TRUE(GetPhysicsScene()->GetGroupCollisionFlag(5, 7));
    EXPECT_EQ(application.GetSpawnManager()->GetMaxScriptedLiveRobotCount(), 30);
    EXPECT_EQ(application.GetGameMode()->GetKind(), GameMode::Kind::Traversal);
    for (int frame = 0; frame < 3; ++frame)
        application.Update(1.0f / 60.0f);
    (void)vanScene;
}

} // namespace
} // namespace Kestrum::Test
