/*
 * Runs whole engine start-ups and shutdowns and compares what happened with a fixed order of
 * subsystems. Each engine writes a log of steps, where an entry names a subsystem and says whether
 * it was being started or stopped; Select splits that log and the tests compare the halves. The
 * global instances of the core managers are checked as well, since they are shared by the process
 * and one left behind would reach the next engine. A content folder is declared before its engine,
 * so the folder and its environment variable outlast the engine that uses them.
 */
#include "core/events/GameEventManager.h"
#include "core/jobs/JobManager.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/settings/NamedIniRegistry.h"
#include "core/settings/SettingsFileCache.h"
#include "core/threads/Thread.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/TestEngines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace Kestrum::Test {
namespace {

// Casts every number from 0 up to Count, so it relies on the enumerators being consecutive from
// zero with Count last.
std::vector<EngineSubsystem> AllSubsystemsInOrder()
{
    std::vector<EngineSubsystem> subsystems;
    for (std::uint32_t index = 0; index < static_cast<std::uint32_t>(EngineSubsystem::Count); ++index)
        subsystems.push_back(static_cast<EngineSubsystem>(index));
    return subsystems;
}

// Keeps the order of the log. Pass true for the start entries and false for the stop entries.
std::vector<EngineSubsystem> Select(const std::vector<SubsystemStep>& steps, bool starting)
{
    std::vector<EngineSubsystem> selected;
    for (const SubsystemStep& step : steps) {
        if (step.starting == starting)
            selected.push_back(step.subsystem);
    }
    return selected;
}

// Only feeds failure messages, where the names say more than the raw enum values would.
std::string Describe(const std::vector<EngineSubsystem>& subsystems)
{
    std::string text;
    for (const EngineSubsystem subsystem : subsystems)
        text += std::string(ToString(subsystem)) + " ";
    return text;
}

TEST(EngineStartupTest, StartsInTheFixedOrderAndStopsInTheReverseOrder)
{
    const EngineContentFolder content;
    // The steps are read after Shutdown, so the log has to stay in the engine object and outlive
    // the subsystems it describes.
    RecordingEngine engine(content.GetBaseFolder());
    ASSERT_TRUE(engine.Initialize());
    EXPECT_TRUE(engine.IsInitialized());
    engine.Shutdown();
    EXPECT_FALSE(engine.IsInitialized());

    // Written out by hand on purpose as a second source: moving a subsystem in the enum alone
    // makes the next assertion fail, so a change of order has to be made in both places.
    const std::vector<EngineSubsystem> expectedStarts = {
        EngineSubsystem::IniFileCache,   EngineSubsystem::NamedIniRegistry, EngineSubsystem::CoreLibrary,
        EngineSubsystem::ApplicationSettings, EngineSubsystem::InputManager, EngineSubsystem::JobManager,
        EngineSubsystem::LocManager,     EngineSubsystem::ContentLoadManager, EngineSubsystem::PhysicsManager,
        EngineSubsystem::AnimationRuntime, EngineSubsystem::TextureManager, EngineSubsystem::EffectManager,
        EngineSubsystem::MaterialLibrary, EngineSubsystem::Renderer,       EngineSubsystem::Console,
        EngineSubsystem::DebugRenderer,  EngineSubsystem::GameInfo,         EngineSubsystem::NetworkManager,
        EngineSubsystem::GameInfoNetworking, EngineSubsystem::SoundManager,
    };
    ASSERT_EQ(expectedStarts, AllSubsystemsInOrder());

    const std::vector<EngineSubsystem> starts = Select(engine.GetSteps(), true);
    std::vector<EngineSubsystem> stops = Select(engine.GetSteps(), false);
    EXPECT_EQ(starts, expectedStarts) << Describe(starts);
    // Stops are reversed in place, so a correct shutdown reads exactly like the start list; the
    // first stop has to be SoundManager and the last IniFileCache.
    std::reverse(stops.begin(), stops.end());
    EXPECT_EQ(stops, starts) << Describe(stops);
    // Every start comes before every stop.
    ASSERT_EQ(engine.GetSteps().size(), 2 * expectedStarts.size());
    // With 20 subsystems the log holds 40 entries, and the first 20 must all be starts. The
    // comparisons above would not notice a stop mixed in between the starts, because Select drops
    // the positions.
    for (std::size_t index = 0; index < expectedStarts.size(); ++index)
        EXPECT_TRUE(engine.GetSteps()[index].starting) << index;
}

TEST(EngineStartupTest, HoldsTheCoreManagersWhileRunningAndNothingAfterShutdown)
{
    const EngineContentFolder content;
    RecordingEngine engine(content.GetBaseFolder());
    ASSERT_TRUE(engine.Initialize());

    EXPECT_NE(engine.GetNamedIniRegistry(), nullptr);
    // The engine's own pointer and the global instance have to be the same object, not two
    // managers that both happen to exist.
    EXPECT_EQ(engine.GetNamedIniRegistry(), NamedIniRegistry::GetInstance());
    EXPECT_NE(engine.GetJobManager(), nullptr);
    EXPECT_EQ(engine.GetJobManager(), JobManager::GetInstance());
    EXPECT_NE(engine.GetContentLoadManager(), nullptr);
    // These four are checked only through their global instance, here and again after the
    // shutdown.
    EXPECT_NE(SettingsFileCache::GetInstance(), nullptr);
    EXPECT_NE(GameEventManager::GetInstance(), nullptr);
    EXPECT_NE(GamePaths::GetInstance(), nullptr);
    EXPECT_NE(FileManager::GetInstance(), nullptr);
    EXPECT_NE(engine.GetConsole(), nullptr);
    // Managers of later layers are left to the concrete engine: this one creates none of them.
    EXPECT_EQ(engine.GetGameInfo(), nullptr);
    EXPECT_EQ(engine.GetPhysicsManager(), nullptr);
    EXPECT_EQ(engine.GetTextureManager(), nullptr);
    EXPECT_EQ(engine.GetEffectManager(), nullptr);
    EXPECT_EQ(engine.GetMaterialList(), nullptr);
    EXPECT_EQ(engine.GetRenderer(), nullptr);
    EXPECT_EQ(engine.GetDebugRenderer(), nullptr);
    EXPECT_EQ(engine.GetSoundManager(), nullptr);
    EXPECT_EQ(engine.GetSceneManager(), nullptr);

    // Frames run with the empty holders too.
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(engine.GetFrameCount(), 1u);

    // Both ways to a manager must be cleared: the engine's getter and the global instance.
    // Clearing just one would leave a pointer to a destroyed object behind.
    engine.Shutdown();
    EXPECT_EQ(engine.GetNamedIniRegistry(), nullptr);
    EXPECT_EQ(engine.GetJobManager(), nullptr);
    EXPECT_EQ(engine.GetContentLoadManager(), nullptr);
    EXPECT_EQ(engine.GetConsole(), nullptr);
    EXPECT_EQ(NamedIniRegistry::GetInstance(), nullptr);
    EXPECT_EQ(JobManager::GetInstance(), nullptr);
    EXPECT_EQ(SettingsFileCache::GetInstance(), nullptr);
    EXPECT_EQ(GameEventManager::GetInstance(), nullptr);
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(FileManager::GetInstance(), nullptr);
}

// Serves only as an address to register, so its body stays empty.
void OnNeverRegistered() {}

TEST(EngineStartupTest, ShutdownReportsEventsThatStillWaitForRegistration)
{
    const EngineContentFolder content;
    RecordingEngine engine(content.GetBaseFolder());
    ASSERT_TRUE(engine.Initialize());
    // Adding a callback succeeds although no event of that name is registered. The entry then
    // stays waiting until the shutdown.
    ASSERT_TRUE(GameEventManager::GetInstance()->AddCallback("Level.NeverRegistered", &OnNeverRegistered));
    // Capturing begins after start-up, so the text searched below holds only what the shutdown
    // prints.
    testing::internal::CaptureStderr();
    engine.Shutdown();
    const std::string errors = testing::internal::GetCapturedStderr();
    // Looks for a part of the output, so other messages may surround it, but the heading, the
    // blank line and the indentation must match exactly.
    EXPECT_NE(errors.find("GameEventManager: The following events have callbacks but no event registered\n\n"
                          "    Level.NeverRegistered\n"),
              std::string::npos)
        << errors;
}

// A step that fails ends start-up there; shutdown then stops exactly what had started, newest first.
class EngineStartupFailureTest : public testing::TestWithParam<EngineSubsystem> {};

// The failing step is logged as a start too, so it is the last attempt but must not be stopped.
// Failing at CoreLibrary gives the attempts IniFileCache, NamedIniRegistry, CoreLibrary, and the
// stops NamedIniRegistry, IniFileCache. Failing at IniFileCache must give no stops at all.
TEST_P(EngineStartupFailureTest, ShutdownStopsOnlyWhatStarted)
{
    const EngineSubsystem failing = GetParam();
    const EngineContentFolder content;
    RecordingEngine engine(content.GetBaseFolder());
    engine.FailAt(failing);
    EXPECT_FALSE(engine.Initialize());
    EXPECT_FALSE(engine.IsInitialized());

    const std::vector<EngineSubsystem> attempted = Select(engine.GetSteps(), true);
    ASSERT_FALSE(attempted.empty());
    EXPECT_EQ(attempted.back(), failing);
    EXPECT_FALSE(engine.IsSubsystemStarted(failing));

    // Marks where the shutdown's entries begin. The loop takes everything after it without looking
    // at the starting flag, so a start logged during shutdown would also fail the comparison.
    const std::size_t stepsBeforeShutdown = engine.GetSteps().size();
    engine.Shutdown();
    std::vector<EngineSubsystem> stops;
    for (std::size_t index = stepsBeforeShutdown; index < engine.GetSteps().size(); ++index)
        stops.push_back(engine.GetSteps()[index].subsystem);
    // Leaves out the failing step at the end. Stepping back from the end needs a list that isn't
    // empty, which the assertion above ensures.
    std::vector<EngineSubsystem> started(attempted.begin(), attempted.end() - 1);
    std::reverse(started.begin(), started.end());
    EXPECT_EQ(stops, started) << Describe(stops);

    EXPECT_EQ(engine.GetJobManager(), nullptr);
    EXPECT_EQ(GameEventManager::GetInstance(), nullptr);
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(SettingsFileCache::GetInstance(), nullptr);
}

// Covers the first step, where nothing has started yet, the last step, where all others have, and
// several in between.
INSTANTIATE_TEST_SUITE_P(Steps, EngineStartupFailureTest,
                         testing::Values(EngineSubsystem::IniFileCache, EngineSubsystem::CoreLibrary,
                                         EngineSubsystem::JobManager, EngineSubsystem::AnimationRuntime,
                                         EngineSubsystem::TextureManager, EngineSubsystem::SoundManager),
                         [](const testing::TestParamInfo<EngineSubsystem>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, and they must be unique, so ToString has to return such text
                             // for each value used here.
                             return std::string(ToString(info.param));
                         });

TEST(EngineStartupTest, FailsWhenThePerUserFolderCannotBeMade)
{
    const EngineContentFolder content;
    // Folders can't be created under /proc, even by root. This overrides the value set by the
    // content folder; the variables are restored in reverse order, so the original value returns
    // last. HOME is redirected too because the usual default for the data folder lies below it.
    const ScopedEnvironmentVariable userData("XDG_DATA_HOME", "/proc/kestrum-no-such-folder");
    const ScopedEnvironmentVariable home("HOME", "/proc/kestrum-no-such-folder");
    RecordingEngine engine(content.GetBaseFolder());
    EXPECT_FALSE(engine.Initialize());
    engine.Shutdown();
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(SettingsFileCache::GetInstance(), nullptr);
}

TEST(EngineStartupTest, ASecondEngineCanStartAfterTheFirstShutDown)
{
    const EngineContentFolder content;
    for (int run = 0; run < 2; ++run) {
        // The engine lives inside the loop, so the first is destroyed before the second is built,
        // while both use the same content folder.
        RecordingEngine engine(content.GetBaseFolder());
        ASSERT_TRUE(engine.Initialize()) << run;
        engine.Shutdown();
    }
}

// Asks from a short-lived second thread. The join has to come before the return, because the
// thread writes into a local variable and the join makes that write visible here.
bool IsMainThreadElsewhere()
{
    bool answer = false;
    std::thread other([&] { answer = IsMainThread(); });
    other.join();
    return answer;
}

// Until a main thread is named every thread counts as main, so a worker would run main-thread work (device
// resources) itself. The thread that starts the engine becomes the main one; one the boot code named stays.
// Each case runs in a fresh process, where no main thread has been named yet.
TEST(EngineStartupTest, TheStartingThreadBecomesTheMainOneUnlessOneWasNamed)
{
    // In this style GoogleTest starts the test program anew for each exit check instead of only
    // forking, so a main thread named by an earlier test can't carry over.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const EngineContentFolder content;
    // Before start-up both threads must count as main, afterwards only the one that called
    // Initialize. The block reports through its exit code, 0 when all three conditions hold,
    // because its variables can't be seen by the parent process.
    EXPECT_EXIT(
        {
            const bool before = IsMainThread() && IsMainThreadElsewhere();
            RecordingEngine engine(content.GetBaseFolder());
            const bool started = engine.Initialize();
            const bool after = IsMainThread() && !IsMainThreadElsewhere();
            engine.Shutdown();
            std::_Exit(before && started && after ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
    // Names a thread that is neither the one starting the engine nor the one asking later. If
    // start-up replaced the named thread, the first check would find the starting thread to be
    // main and the exit code would be 1.
    EXPECT_EXIT(
        {
            std::uint32_t named = 0;
            std::thread boot([&] { named = Thread::GetThisThreadId(); });
            boot.join();
            SetMainThreadId(named);
            RecordingEngine engine(content.GetBaseFolder());
            const bool started = engine.Initialize();
            const bool kept = !IsMainThread() && !IsMainThreadElsewhere();
            engine.Shutdown();
            std::_Exit(started && kept ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace Kestrum::Test
