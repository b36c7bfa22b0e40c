/*
 * Checks the PC engine's start-up and shutdown order, its quit request and its window title.
 * RecordingEnginePC writes subsystem starts and stops and platform service calls into one log, so
 * the tests can compare their order across both kinds. Each test builds a content folder first,
 * then an engine on it, and calls Initialize before ticking and Shutdown at the end.
 */
#include "core/files/GamePaths.h"
#include "engine/EnginePC.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

using Arguments = std::vector<const char*>;

// A PC engine whose platform services only record their creation and destruction. The arguments
// (program name first) must outlive it.
class RecordingEnginePC : public EnginePC {
public:
    // The base folder is set here because Initialize looks for the content under it.
    RecordingEnginePC(const std::string& baseFolder, const Arguments& arguments)
        : EnginePC(static_cast<int>(arguments.size()), arguments.data())
    {
        SetBaseFolder(String(baseFolder.c_str()));
    }

    // Null because the overridden create functions below make no service to hand out.
    ProfilesInterface* GetProfiles() override { return nullptr; }
    SessionInterface* GetSession() override { return nullptr; }

    std::vector<std::string> log;

protected:
    // Logs before forwarding, so a subsystem that fails to start still leaves its entry.
    bool StartSubsystem(EngineSubsystem subsystem) override
    {
        log.push_back(std::string("start ") + ToString(subsystem));
        return EnginePC::StartSubsystem(subsystem);
    }
    void StopSubsystem(EngineSubsystem subsystem) override
    {
        log.push_back(std::string("stop ") + ToString(subsystem));
        EnginePC::StopSubsystem(subsystem);
    }
    // Unlike the subsystem hooks, these six do not forward to the base class, so the real services
    // are not created.
    void CreateSession() override { log.push_back("create session"); }
    void DestroySession() override { log.push_back("destroy session"); }
    void CreateLeaderboardManager() override { log.push_back("create leaderboards"); }
    void DestroyLeaderboardManager() override { log.push_back("destroy leaderboards"); }
    void CreateProfiles() override { log.push_back("create profiles"); }
    void DestroyProfiles() override { log.push_back("destroy profiles"); }
};

// Gives count entries beginning at the first match of from. If there is no match, or fewer entries
// remain, the result is empty, so a comparison fails instead of reading past the end.
std::vector<std::string> Slice(const std::vector<std::string>& log, const std::string& from, std::size_t count)
{
    const auto start = std::find(log.begin(), log.end(), from);
    if (start == log.end() || static_cast<std::size_t>(log.end() - start) < count)
        return {};
    return std::vector<std::string>(start, start + count);
}

TEST(EnginePCTest, CreatesThePlatformServicesAfterTheManagersAndDestroysThemFirst)
{
    const EngineContentFolder content;
    const Arguments arguments = {"game", "-maxfps=60", "Levels\\Town"};
    RecordingEnginePC engine(content.GetBaseFolder(), arguments);
    EXPECT_EQ(EnginePC::GetInstance(), &engine);
    ASSERT_TRUE(engine.Initialize());
    EXPECT_TRUE(engine.IsInitialized());
    EXPECT_FALSE(engine.GetExecutablePath().IsEmpty());
    EXPECT_EQ(engine.GetMaxFPS(), 60u);
    String level;
    EXPECT_TRUE(engine.GetCommandLineArgument(String("level"), level));
    EXPECT_STREQ(level.CStr(), "Levels\\Town");
    EXPECT_EQ(engine.log.back(), "create profiles");
    // The slice proves that nothing comes between the last manager and the three services, and
    // that the services keep this order.
    EXPECT_EQ(Slice(engine.log, "start SoundManager", 4),
              (std::vector<std::string>{"start SoundManager", "create session", "create leaderboards", "create profiles"}));

    // Cleared so that the first entries below belong to the shutdown.
    engine.log.clear();
    engine.Shutdown();
    EXPECT_FALSE(engine.IsInitialized());
    // Has to stop the test on failure, because the next check reads four entries from the start.
    ASSERT_GE(engine.log.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(engine.log.begin(), engine.log.begin() + 4),
              (std::vector<std::string>{"destroy profiles", "destroy leaderboards", "destroy session", "stop SoundManager"}));
    EXPECT_EQ(engine.log.back(), "stop IniFileCache");
}

// A failed Initialize is still followed by Shutdown, which must undo the part that did start: the
// game paths are gone and the file cache stops last, as after a full run.
TEST(EnginePCTest, StartUpFailsWhenTheContentFolderIsMissing)
{
    const TemporaryFolder emptyBase("no-content");
    // Points the user data location into the temporary folder, so the test stays away from the
    // real one.
    const ScopedEnvironmentVariable userData("XDG_DATA_HOME", (emptyBase.GetPath() / "user").string());
    const Arguments arguments = {"game"};
    RecordingEnginePC engine(emptyBase.GetPath().string() + "/", arguments);
    EXPECT_FALSE(engine.Initialize());
    EXPECT_EQ(std::count(engine.log.begin(), engine.log.end(), "create session"), 0);
    engine.Shutdown();
    EXPECT_EQ(GamePaths::GetInstance(), nullptr);
    EXPECT_EQ(engine.log.back(), "stop IniFileCache");
}

// The request is consumed by the tick that reports it, so the tick after that returns true again.
// The ending tick counts as a frame too: true, false, true makes 3.
TEST(EnginePCTest, APostedQuitEndsOneTickAndIsThenTaken)
{
    const EngineContentFolder content;
    const Arguments arguments = {"game", "-maxfps=1000"};
    RecordingEnginePC engine(content.GetBaseFolder(), arguments);
    ASSERT_TRUE(engine.Initialize());
    EXPECT_TRUE(engine.Tick());
    EXPECT_TRUE(engine.HasFocus());
    EnginePC::PostQuitMessage();
    EXPECT_TRUE(EnginePC::IsQuitMessagePosted());
    EXPECT_FALSE(engine.Tick());
    EXPECT_FALSE(EnginePC::IsQuitMessagePosted());
    EXPECT_TRUE(engine.Tick());
    EXPECT_EQ(engine.GetFrameCount(), 3u);
    engine.Shutdown();
}

struct TitleCase {
    const char* name;
    const char* settings;
    Arguments arguments;
    const char* expected;
};

class WindowTitleTest : public testing::TestWithParam<TitleCase> {};

TEST_P(WindowTitleTest, NamesTheApplicationTheVersionAndTheWindow)
{
    const TitleCase& testCase = GetParam();
    const EngineContentFolder content(testCase.settings);
    // The engine is given pointers into the case's argument list, which the test framework keeps
    // alive for the whole test.
    RecordingEnginePC engine(content.GetBaseFolder(), testCase.arguments);
    ASSERT_TRUE(engine.Initialize());
    EXPECT_STREQ(engine.GetWindowTitle().CStr(), testCase.expected);
    engine.Shutdown();
}

// The title joins the application name, the version and, if given, the window name with single
// blanks. The name is read from the Application section alone; the same key under another section
// leaves the default Kestrum.
INSTANTIATE_TEST_SUITE_P(
    Titles, WindowTitleTest,
    testing::Values(TitleCase{"DefaultNameAndWindowName", "", {"game", "-windowname=Test"}, "Kestrum v0.1.ZI90538 Test"},
                    TitleCase{"SettingsName", "[Application]\nApplicationName=Corvane\n", {"game"}, "Corvane v0.1.ZI90538"},
                    TitleCase{"SettingsNameAndWindowName", "[Application]\nApplicationName=Corvane\n",
                              {"game", "-WindowName=Dev"}, "Corvane v0.1.ZI90538 Dev"},
                    TitleCase{"NameInAnotherSectionIsNotUsed", "[Other]\nApplicationName=Corvane\n", {"game"},
                              "Kestrum v0.1.ZI90538"}),
    [](const testing::TestParamInfo<TitleCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum::Test
