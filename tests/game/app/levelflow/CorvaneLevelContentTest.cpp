#include "core/content/ContentGroupTable.h"
#include "core/content/ContentLoadManager.h"
#include "core/events/GameEventManager.h"
#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "engine/EnginePC.h"
#include "engine/gui/GUIManager.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/progress/MissionKey.h"
#include "game/hud/HUD.h"
#include "game/level/SpawnManager.h"
#include "online/LeaderboardManager.h"
#include "tests/game/GameTestSupport.h"
#include "world/level/QuenDataContentLoader.h"
#include "world/scene/SceneManager.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

// The level's content on the packed sample content: loaded into its group while the loading screen keeps
// drawing, and unloaded by that group when the level changes.

namespace Kestrum::Test {
namespace {

class CorvaneLevelContentTest : public SampleGameTest {
protected:
    CorvaneLevelContentTest() : SampleGameTest("game-level-content") {}
    ContentLoadManager& GetContent() const { return *m_application->GetEngine().GetContentLoadManager(); }
    ContentState GetState(const char* const type, const char* const file) const
    {
        return GetContent().GetState(HString(type), ContentId(FilePath::CreateContentFilePath(String(file))));
    }
    ContentState GetLevelState(const char* const map) const { return GetState(QuenDataContentLoader::ContentType, map); }
    ContentState GetSettingsState(const FilePath& file) const
    {
        return GetContent().GetState(HString("IniFile"), ContentId(file));
    }
};

// Van to mission: the frame that loads the mission keeps ticking the engine and drawing under the loading
// screen until its maps are in; the change unloads the van's maps (group "Scene") and content requested without
// a group, but keeps the movies and game data that stay across levels (group "PersistentGameContent"), with
// what the game data names, and the level's templates are made from them.
TEST_F(CorvaneLevelContentTest, ALevelLoadsItsContentBehindTheLoadingScreenAndTheChangeUnloadsItByGroup)
{
    CorvaneGameApp& application = *m_application;
    const char* const vanMap = "Levels\\Sample\\Sample.quen";
    const char* const missionMap = "Levels\\Sample\\Crate.quen";
    const char* const loadingMovie = "UI\\LoadingScreen.swf";
    EXPECT_EQ(GetLevelState(vanMap), ContentState::Loaded);
    EXPECT_EQ(GetState(GUIManager::ContentTypeName, loadingMovie), ContentState::Loaded);
    // A pickup template kept across levels, and one requested with no group.
    const FilePath smallAmmo = FilePath::CreateConfigFilePath(String("Pickups\\smallammo.ini"));
    ASSERT_TRUE(GetContent().LoadSync(HString("IniFile"), ContentId(smallAmmo),
                                      GetContentGroupMask(HString("PersistentGameContent")), false));
    const FilePath largeAmmo = FilePath::CreateConfigFilePath(String("Pickups\\largeammo.ini"));
    ASSERT_TRUE(GetContent().LoadSync(HString("IniFile"), ContentId(largeAmmo), 0u, false));
    // A settings file that the global settings name, requested when they loaded as game data.
    const FilePath projectiles = FilePath::CreateConfigFilePath(String("projectiles.ini"));
    ASSERT_EQ(GetSettingsState(projectiles), ContentState::Loaded);
    const std::uint32_t refreshes = application.GetGameHUD()->GetRefreshCount();

    application.StartMission(MissionKey(HString("Adventure1"), 0));
    bool loadedBehindTheScreen = false;
    for (int frame = 0; frame < 20 && application.GetLevelLoadCount() == 1; ++frame) {
        const bool screenUp = application.GetLoadingScreen() != nullptr;
        const std::uint32_t engineFrames = application.GetEngine().GetFrameCount();
        const std::uint32_t waitFrames = application.GetContentWaitFrameCount();
        application.Update(1.0f / 60.0f);
        if (application.GetLevelLoadCount() == 2) {
            loadedBehindTheScreen = screenUp && application.GetContentWaitFrameCount() > waitFrames &&
                                    application.GetEngine().GetFrameCount() > engineFrames;
        }
    }
    ASSERT_EQ(application.GetLevelLoadCount(), 2u);
    EXPECT_TRUE(loadedBehindTheScreen);
    EXPECT_EQ(application.GetCurrentMissionKey(), MissionKey(HString("Adventure1"), 0));

    EXPECT_EQ(GetLevelState(missionMap), ContentState::Loaded);
    EXPECT_EQ(GetLevelState(vanMap), ContentState::Unknown);
    EXPECT_EQ(GetState(GUIManager::ContentTypeName, loadingMovie), ContentState::Loaded);
    EXPECT_EQ(GetSettingsState(smallAmmo), ContentState::Loaded);
    EXPECT_EQ(GetSettingsState(largeAmmo), ContentState::Unknown);
    EXPECT_EQ(GetSettingsState(projectiles), ContentState::Loaded);
    // Each loaded pickup type has its prototype, which its pickups are copied from.
    EXPECT_TRUE(GetScene().HasPrototype(HString("smallammo")));
    EXPECT_FALSE(GetScene().HasPrototype(HString("largeammo")));

    // The load finished with the spawn manager's first player spawn as the players' last place.
    const Object* const spawn = application.GetPlayerStartObject(0);
    const Vector3D expected = spawn ? spawn->GetPosition() : Vector3D::Zero;
    EXPECT_EQ(application.GetLastAveragePlayerPosition().x, expected.x);
    EXPECT_EQ(application.GetLastAveragePlayerPosition().z, expected.z);
    EXPECT_EQ(application.GetGameHUD()->GetRefreshCount(), refreshes + 1);

    // The global settings, kept as game data across levels.
    const FilePath globals = FilePath::CreateConfigFilePath(String("globals.ini"));
    EXPECT_EQ(GetSettingsState(globals), ContentState::Loaded);

    application.EndLevel(false, true);
    EXPECT_EQ(GetSettingsState(globals), ContentState::Loaded);
    EXPECT_EQ(GetLevelState(missionMap), ContentState::Unknown);
    EXPECT_EQ(GetSettingsState(smallAmmo), ContentState::Loaded);
    EXPECT_EQ(GetState(GUIManager::ContentTypeName, loadingMovie), ContentState::Loaded);
}


// The window closes while the level waits for its content: the wait stops at once, what is still queued is
// dropped (loads already running finish), the level counts as not loaded and the application ends.
TEST_F(CorvaneLevelContentTest, AQuitDuringTheContentWaitStopsTheLoad)
{
    CorvaneGameApp& application = *m_application;
    application.StartMission(MissionKey(HString("Adventure1"), 0));
    ASSERT_TRUE(RunUntil([&] { return application.GetLevelState() == LevelState::BeginLoad; }));
    const std::uint32_t waitFrames = application.GetContentWaitFrameCount();
    testing::internal::CaptureStderr();
    EnginePC::PostQuitMessage();
    application.Update(1.0f / 60.0f);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_EQ(application.GetLevelLoadFailureCount(), 1u);
    EXPECT_EQ(application.GetLevelLoadCount(), 1u);
    EXPECT_EQ(application.GetContentWaitFrameCount(), waitFrames);
    EXPECT_TRUE(GetContent().IsIdle());
    EXPECT_FALSE(application.IsRunning());
    EXPECT_NE(messages.find("did not load; back to the title"), std::string::npos) << messages;
}

// Counts the frames that move it on.
class CountingLeaderboards final : public LeaderboardManager {
public:
    void Tick() override { ++ticks; }
    std::int32_t RequestScores(std::uint32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t) override
    {
        return RequestFailed;
    }
    std::int32_t ReadScores(const RowCallback&, std::int32_t&, std::int32_t&, std::int32_t&) override { return ReadFailed; }
    bool UploadScores(const Vector<std::int32_t>&, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool UploadScore(std::int32_t, std::int32_t, const LeaderboardEntry&) override { return false; }
    bool IsBusy() override { return false; }
    int ticks = 0;
};

// Each frame moves the leaderboards' queued work on by one step, paused or not.
TEST_F(CorvaneLevelContentTest, EachFrameTicksTheLeaderboards)
{
    LeaderboardManager* const platform = LeaderboardManager::GetInstance();
    CountingLeaderboards leaderboards;
    LeaderboardManager::SetInstance(&leaderboards);
    m_application->Update(1.0f / 60.0f);
    m_application->PauseWithoutMenu();
    m_application->Update(1.0f / 60.0f);
    LeaderboardManager::SetInstance(platform);
    EXPECT_EQ(leaderboards.ticks, 2);
}

std::int32_t s_splashDoneEvents = 0;
void CountSplashDone() { ++s_splashDoneEvents; }

// The splash movie says when it is done: that named event, answered once loading is over, ends the splash and
// unloads its movie's group; the handlers go with it, so a late skip does nothing.
TEST(CorvaneSplashScreenTest, TheSplashMoviesDoneEventEndsTheSplashAndUnloadsItsMovie)
{
    const TemporaryFolder userData{"game-splash"};
    const ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", userData.GetPath().string()};
    const ScopedPackageMounting mounting;
    CorvaneGameApp application(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), {"game", "-van"}));
    ASSERT_TRUE(application.IsEngineStarted());
    GameEventManager& events = *GameEventManager::GetInstance();
    s_splashDoneEvents = 0;
    ASSERT_TRUE(events.AddCallback(String("GUI.SplashScreen.SplashScreenIsDone"), &CountSplashDone));
    application.Initialize();
    ASSERT_TRUE(application.IsInitialized());
    const ContentLoadManager& content = *application.GetEngine().GetContentLoadManager();
    const ContentId splashMovie(FilePath::CreateContentFilePath(String("UI\\Splasher.swf")));
    for (int frame = 0; frame < 10 && !application.IsSplashDone(); ++frame) {
        EXPECT_EQ(content.GetState(HString(GUIManager::ContentTypeName), splashMovie), ContentState::Loaded);
        application.Update(1.0f / 60.0f);
    }
    EXPECT_TRUE(application.IsSplashDone());
    EXPECT_EQ(s_splashDoneEvents, 1);
    EXPECT_EQ(content.GetState(HString(GUIManager::ContentTypeName), splashMovie), ContentState::Unknown);
    application.Update(1.0f / 60.0f);
    EXPECT_EQ(application.GetSplashScreen(), nullptr);

    const std::int32_t skip = events.FindEvent(String("GUI.SplashScreen.SplashScreenAbort"));
    ASSERT_GE(skip, 0);
    events.TriggerEvent(skip);
    EXPECT_TRUE(application.IsSplashDone());
    application.Shutdown();
}

} // namespace
} // namespace Kestrum::Test
