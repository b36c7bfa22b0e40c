#include "game/app/platform/CorvanePC.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/SteamAchievementManager.h"
#include "platform/steam/SteamClient.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The times of the matching lines' first captured number, in log order.
std::vector<double> MachineryTimesOf(const std::vector<std::string>& lines, const std::string& pattern)
{
    const std::regex expression(pattern);
    std::vector<double> times;
    for (const std::string& line : lines) {
        std::smatch match;
        if (std::regex_match(line, match, expression))
            times.push_back(std::stod(match[1].str()));
    }
    return times;
}

bool IsMachineryAchievementInStore(const char* platformId)
{
    Steam::UserStats* const stats = Steam::SteamUserStats();
    bool achieved = false;
    return stats && stats->GetAchievement(platformId, achieved) && achieved;
}

// The tour of the gameplay test level's machinery in the tutorial mission (data/scripts/GameplayTestMachinery.input),
// with the game's per-user data and the platform's store kept in the test's folder from one start to the next.
class GameplayTestMachineryTest : public SampleScriptTest {
protected:
    GameplayTestMachineryTest() : SampleScriptTest("gameplay-test-machinery", "GameplayTestMachinery.input") {}

    CorvanePC m_platform;
};

} // namespace

TEST_F(GameplayTestMachineryTest, TheTourUsesEveryMachineAndEarnsTheKillAchievementKeptAcrossASecondStart)
{
    const std::vector<std::string> lines = SplitLines(PlayScript(1500, 15));
    const std::string log = [&] {
        std::string text;
        for (const std::string& line : lines)
            if (line.rfind("Movement:", 0) != 0 && line.rfind("Weapon:", 0) != 0)
                text += line + "\n";
        return text;
    }();
    SCOPED_TRACE(log);

    // The two tutorial texts, each shown and then hidden: the walking text once the player leaves its range, the
    // jumping text when the player jumps.
    for (const char* const text : {"move", "jump"}) {
        const std::string name = std::string("tutorial_") + text;
        const int shown = FindLine(lines, "HUD: tutorial text shown: \"" + name + "_header\" \\| \"" + name +
                                              "_message\"");
        ASSERT_GE(shown, 0) << name;
        EXPECT_GT(FindLine(lines, "HUD: tutorial text hidden: \"" + name + "_message\"", shown), shown) << name;
    }

    // The dispenser serves the player once: the pack he spent on the robots' damage, or, unhurt, his full health.
    EXPECT_GE(FindLine(lines, "Dispenser: \".*HealthDispenser\" gave (1 health pack|nothing \\(health packs full; "
                              "health refilled\\)) to player 0, stock [34] left"),
              0);
    const int terminal =
        FindLine(lines, "Terminal: \".*InventoryTerminal\" asks for the inventory screen for player 0 \\(local\\)");
    EXPECT_GE(terminal, 0);
    // The store opens with its first-opening tutorial, which the walk reads through before it closes the store.
    EXPECT_GT(FindLine(lines, "Inventory: closed", static_cast<std::size_t>(terminal)), terminal);

    // The piston slams every 3 s and the smelting pot pours every 4 s, on the machines' own clocks.
    for (const auto& [pattern, cycle] :
         std::vector<std::pair<std::string, double>>{{"Machinery: piston \".*Piston\" slams .* at ([0-9.]+)", 3.0},
                                                     {"Machinery: smelter \".*SmeltingPot\" pours at ([0-9.]+)", 4.0}}) {
        const std::vector<double> times = MachineryTimesOf(lines, pattern);
        ASSERT_GE(times.size(), 3u) << pattern;
        for (std::size_t index = 1; index < times.size(); ++index)
            EXPECT_NEAR(times[index] - times[index - 1], cycle, 0.25) << pattern << " step " << index;
    }

    // Every robot of the waves spawner comes out through its door, opened for that robot just before.
    const std::regex spawned(R"re(Robots: ".*" spawned by ".*Spawn_GameplayWaves_1" with network id (\d+))re");
    std::size_t waves = 0;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::smatch match;
        if (!std::regex_match(lines[index], match, spawned))
            continue;
        ++waves;
        const std::string opened = "Spawner: \"GameplayWavesDoor\" door opens for robot " + match[1].str();
        bool found = false;
        for (std::size_t before = index; before-- > 0 && !found;)
            found = lines[before] == opened;
        EXPECT_TRUE(found) << opened;
    }
    EXPECT_GE(waves, 2u);

    // The torches flicker: each reports more than one brightness.
    for (const char* const torch : {"GameplayTorchLeft", "GameplayTorchRight"}) {
        const std::vector<double> levels =
            MachineryTimesOf(lines, std::string("Light: torch \"") + torch + "\" flickers at ([0-9.]+) .*");
        EXPECT_GT(std::set<double>(levels.begin(), levels.end()).size(), 1u) << torch;
    }

    // The robots the player shot earn the first kill, which the platform's store keeps for the next start: the
    // store confirms it on a later frame of the engine's.
    auto* manager = dynamic_cast<SteamAchievementManager*>(m_application->GetAchievementManager());
    ASSERT_NE(manager, nullptr);
    const BaseAchievementSet* const set = manager->GetSet(0);
    ASSERT_NE(set, nullptr);
    std::uint32_t firstKill = 0;
    while (firstKill < set->GetAchievementCount() && set->GetAchievement(firstKill)->GetId() != HString("FirstKill"))
        ++firstKill;
    ASSERT_LT(firstKill, set->GetAchievementCount());
    testing::internal::CaptureStderr();
    const bool granted =
        RunFramesUntil(600, [&] { return set->IsGranted(0, firstKill) && !manager->AreStatsDirty(); });
    const std::vector<std::string> confirmed = SplitLines(testing::internal::GetCapturedStderr());
    ASSERT_TRUE(granted);
    EXPECT_TRUE(FindLine(lines, R"(Achievements: user 0 earned "FirstKill" \(ACH_FIRST_KILL\))") >= 0 ||
                FindLine(confirmed, R"(Achievements: user 0 earned "FirstKill" \(ACH_FIRST_KILL\))") >= 0);
    EXPECT_TRUE(IsMachineryAchievementInStore("ACH_FIRST_KILL"));

    m_application->Shutdown();
    m_application.reset();
    m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), Arguments{"game", "-van"}));
    ASSERT_TRUE(m_application->IsEngineStarted());
    m_application->Initialize();
    manager = dynamic_cast<SteamAchievementManager*>(m_application->GetAchievementManager());
    ASSERT_TRUE(RunFramesUntil(600, [&] { return manager && manager->AreStatsReceived(); }));
    EXPECT_TRUE(IsMachineryAchievementInStore("ACH_FIRST_KILL"));
}

} // namespace Kestrum::Test
