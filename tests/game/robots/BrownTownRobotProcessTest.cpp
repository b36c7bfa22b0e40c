#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

// A host and a client on the flyer range: the host's player walks right to the screen wall, then the client's
// player walks right past x 600. The fan robot behind the start waits for its nearest player to be more than 800
// units to its right, so its intro starts on the host only when the client's player gets there: the host decides
// on what the client's player did. It flies in and dashes.
TEST(FanProcess, TheHostsFanStartsItsIntroForTheClientsPlayer)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" KESTRUM_SCRIPTS_DIR "/FanHostWalkAway.input", "-Mission=Adventure3:4"},
                           {"-SteamId=2", "-SteamName=Bob",
                            "-inputscript=" KESTRUM_SCRIPTS_DIR "/FanClientWalk.input"},
                           why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int hostLevel = host.WaitForLevelLoaded("Adventure3");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    ASSERT_GE(client.WaitForLevelLoaded("Adventure3"), 0) << pair.Logs();

    const std::string introPattern =
        "Robots: \".*\" fan state \"IntroWait\" -> \"FlyIn\" \\(nearest player ([0-9]+) at x ([-0-9.]+)\\)";
    const int intro = host.WaitForLine(introPattern, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(intro, 0) << pair.Logs();
    const int dash = host.WaitForLine("Robots: \".*\" fan state \"Approach\" -> \"Dash\" .*", GameProcess::DefaultWait,
                                      static_cast<std::size_t>(intro));
    ASSERT_GE(dash, 0) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    const std::vector<std::string> ids = host.Captures({std::regex(introPattern)}, static_cast<std::size_t>(hostLevel));
    ASSERT_EQ(ids.size(), 1u) << pair.Logs();
    EXPECT_NE(ids.front(), "0") << "the host's own player stands at the screen wall, farther from the fan\n"
                                << pair.Logs();
}
