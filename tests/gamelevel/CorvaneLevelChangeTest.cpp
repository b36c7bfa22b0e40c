#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/app/CorvaneGameApp.h"
#include "game/app/MissionKey.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/progress/GameMode.h"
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
// The game draws through the OpenGL driver, whose own start-up allocations (made with calloc and strdup, which
// the game's code never calls) read as leaks once the driver is unloaded.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:__interceptor_calloc\nleak:__interceptor_strdup\n";
}
#endif

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, headless: started, initialised, and run until the level flow
// reaches the van.
class CorvaneLevelChangeTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game"}));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        ASSERT_TRUE(m_application->IsInitialized());
        ASSERT_TRUE(RunUntil([this] { return m_application->GetLevelLoadCount() == 1 && m_application->IsPlaying(); }));
    }
    void TearDown() override
    {
        if (m_application)
            m_application->Shutdown();
    }

    bool IsLoading() const
    {
        const LevelState state = m_application->GetLevelState();
        return state == LevelState::MissionPending || state == LevelState::BeginLoad || state == LevelState::Loading;
    }
    // Frames until the condition holds; at most 20.
    bool RunUntil(const std::function<bool()>& condition)
    {
        for (int frame = 0; frame < 20; ++frame) {
            if (condition())
                return true;
            m_application->Update(1.0f / 60.0f);
        }
        return condition();
    }
    PhysXScene* GetPhysicsScene() const { return m_application->GetEngine().GetPhysicsManager()->GetScene(); }
    SceneManager& GetScene() const { return *m_application->GetEngine().GetSceneManager(); }

    const TemporaryFolder m_userData{"game-level-change"};
    const ScopedEnvironmentVariable m_dataHome{"XDG_DATA_HOME", m_userData.GetPath().string()};
    const ScopedPackageMounting m_mounting;
    std::unique_ptr<CorvaneGameApp> m_application;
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
