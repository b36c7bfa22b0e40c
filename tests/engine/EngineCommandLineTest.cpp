/*
 * Checks how the engine turns raw arguments into keys and values, and how the frame rate limit is
 * picked from the command line, the settings file or the default. The first group feeds arguments
 * straight to an engine and looks keys up again. The second runs a full Initialize on a temporary
 * content folder, since the limit is settled there.
 */
#include "tests/engine/EngineTestSupport.h"
#include "tests/engine/TestEngines.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace Kestrum::Test {
namespace {

struct CommandLineCase {
    const char* name;
    std::vector<std::string> arguments;
    // Each key asked for, with the value expected (none: the key is absent).
    std::vector<std::pair<std::string, std::optional<std::string>>> expected;
};

class EngineCommandLineTest : public testing::TestWithParam<CommandLineCase> {};

TEST_P(EngineCommandLineTest, StoresTheFirstValueOfEachKey)
{
    const CommandLineCase& testCase = GetParam();
    ScriptedClockEngine engine;
    // Order matters: when a key comes twice, the value processed first stays.
    for (const std::string& argument : testCase.arguments)
        engine.ProcessCommandLineArgument(String(argument.c_str()));
    for (const auto& [key, expectedValue] : testCase.expected) {
        // A failed lookup must leave the caller's string alone, so this marker has to survive when
        // the key is absent.
        String value("untouched");
        const bool found = engine.GetCommandLineArgument(String(key.c_str()), value);
        EXPECT_EQ(found, expectedValue.has_value()) << key;
        EXPECT_EQ(engine.HasCommandLineArgument(String(key.c_str())), expectedValue.has_value()) << key;
        EXPECT_STREQ(value.CStr(), expectedValue ? expectedValue->c_str() : "untouched") << key;
    }
}

// For the path case, slashes become backslashes, the single dot goes and the double dot cancels
// Town, giving Levels\Forest. A path that climbs above its start cannot be reduced and keeps its
// forward slash. Only the first equals sign splits, and not when it is the last character, so
// "-window=" stores the key "window=". Trimming works on the ends alone: the blank inside "max
// fps" stays.
INSTANTIATE_TEST_SUITE_P(
    Arguments, EngineCommandLineTest,
    testing::Values(
        CommandLineCase{"KeyIsLowerCasedValueKeepsCase", {"-WindowName=Test Run"},
                        {{"windowname", "Test Run"}, {"WindowName", "Test Run"}, {"WINDOWNAME", "Test Run"}}},
        CommandLineCase{"FirstLevelWins", {"-level=a", "-level=b"}, {{"level", "a"}}},
        CommandLineCase{"BareArgumentAfterLevelIsIgnored", {"-level=a", "b"}, {{"level", "a"}}},
        CommandLineCase{"BareArgumentNamesTheLevel", {"Levels/./Town/../Forest"}, {{"level", "Levels\\Forest"}}},
        CommandLineCase{"UnsimplifiableLevelIsKeptAsGiven", {"../Outside"}, {{"level", "../Outside"}}},
        CommandLineCase{"KeyWithoutValue", {"-window"}, {{"window", ""}}},
        CommandLineCase{"EqualsAtTheEndStaysInTheKey", {"-window="}, {{"window=", ""}, {"window", std::nullopt}}},
        CommandLineCase{"OnlyTheFirstEqualsSplits", {"-a=b=c"}, {{"a", "b=c"}, {"a=b", std::nullopt}}},
        CommandLineCase{"BlanksAroundKeyAndValueAreTrimmed", {"-\t Max FPS \r= 60 \n"}, {{"max fps", "60"}}},
        CommandLineCase{"SameKeyInOtherCaseIsTheSameKey", {"-MaxFPS=60", "-maxfps=20"}, {{"maxfps", "60"}}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// Counts the entries instead of looking one up, so an entry stored under an unexpected key would
// show too.
TEST(EngineCommandLineTest, AnEmptyArgumentStoresNothing)
{
    ScriptedClockEngine engine;
    engine.ProcessCommandLineArgument(String(""));
    EXPECT_EQ(engine.GetCommandLineArgumentCount(), 0u);
}

struct MaxFPSCase {
    const char* name;
    std::vector<std::string> arguments;
    // The application settings file; none when empty.
    std::string settings;
    std::uint32_t expected;
};

class EngineMaxFPSTest : public testing::TestWithParam<MaxFPSCase> {};

TEST_P(EngineMaxFPSTest, CommandLineWinsOverTheSettingsFile)
{
    const MaxFPSCase& testCase = GetParam();
    // Declared before the engine so that the folder outlives it.
    const EngineContentFolder content(testCase.settings);
    RecordingEngine engine(content.GetBaseFolder(), testCase.arguments);
    // The arguments are already given here, yet the limit stays at the default until Initialize.
    EXPECT_EQ(engine.GetMaxFPS(), Engine::DefaultMaxFPS);
    ASSERT_TRUE(engine.Initialize());
    EXPECT_EQ(engine.GetMaxFPS(), testCase.expected);
    engine.Shutdown();
}

// 45 differs from both the 60 of the arguments and the fallback of 30, so the result tells which
// source was used.
constexpr const char* Settings45 = "[Application]\nMaxFPS=45\n";

// The presence of the argument decides, not whether it can be read: "-maxfps=abc" gives 30 even
// though the file says 45. The file counts only without the argument, and a missing file, section
// or key, or an unreadable value, also ends at 30.
INSTANTIATE_TEST_SUITE_P(
    Settings, EngineMaxFPSTest,
    testing::Values(MaxFPSCase{"ArgumentWinsOverFile", {"-maxfps=60"}, Settings45, 60},
                    MaxFPSCase{"ArgumentKeyInAnyCase", {"-MaxFPS=60"}, Settings45, 60},
                    MaxFPSCase{"UnreadableArgumentGives30NotTheFile", {"-maxfps=abc"}, Settings45, 30},
                    MaxFPSCase{"FileValue", {}, Settings45, 45},
                    MaxFPSCase{"UnreadableFileValue", {}, "[Application]\nMaxFPS=fast\n", 30},
                    MaxFPSCase{"MissingKey", {}, "[Application]\nApplicationName=Corvane\n", 30},
                    MaxFPSCase{"MissingSection", {}, "[Other]\nMaxFPS=45\n", 30},
                    MaxFPSCase{"MissingFile", {}, "", 30}),
    [](const testing::TestParamInfo<MaxFPSCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace Kestrum::Test
