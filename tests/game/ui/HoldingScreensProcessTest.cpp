#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Testing {
namespace {

// A third machine joins while the host plays a mission: the host's call shows it the waiting screen, after the
// players in the game arrived and before the level's start.
TEST(HoldingScreensProcess, AMachineJoiningAMissionInProgressShowsTheWaitingScreen)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure1:0"}, why)) << why;
    ASSERT_GE(pair.host.WaitForLine("Corvane: every machine has level \"Adventure1\"; play begins"), 0) << pair.Logs();
    GameProcess late;
    ASSERT_TRUE(late.Start({"-Join=127.0.0.1:" + std::to_string(pair.port), "-SteamId=3", "-SteamName=Cy"}));
    const int wait = late.WaitForLine("Corvane: the level is running; waiting to join it");
    const int shown =
        late.WaitForLine("GUI: \"WaitInProgress\" shows until the mission in progress lets this machine's players in");
    const int started = late.WaitForLine("Corvane: the host started the level .*");
    ASSERT_GE(wait, 0) << late.Log("late") << pair.Logs();
    EXPECT_LT(wait, shown) << late.Log("late");
    EXPECT_LT(shown, started) << late.Log("late");
    EXPECT_TRUE(late.Matching("GUI: the screen \"WaitInProgress\" is not there yet").empty()) << late.Log("late");
    EXPECT_EQ(late.Stop(), 0) << late.Log("late");
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}

} // namespace
} // namespace Kestrum::Testing
