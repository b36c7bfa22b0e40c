#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace Kestrum::Testing;

namespace {

// The hop lines of one robot from the line `from` on, without their time: each names the hop's number, the
// index the robot's own random sequence had reached and the height, which do not depend on frame times.
std::vector<std::string> Hops(GameProcess& game, const std::string& robot, const std::size_t from)
{
    const std::regex hop("Robots: robot " + robot + " (hop [0-9]+ at random index [0-9]+, height [0-9.]+)");
    const std::regex drawn("Robots: robot " + robot + " (hop timing drawn at random index .*)");
    return game.Captures({hop, drawn}, from);
}

} // namespace

// A host and a client on the robot fight level: the charger's hops come from its own sequence seeded by its
// network id and drawn on each state change, so both machines draw the same timings and hop the same hops.
TEST(ChargerProcess, AChargersHopsComeAtTheSameTimesOnBothMachines)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure3:1"}, why)) << why;
    const int hostLevel = pair.host.WaitForLevelLoaded("Adventure3");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    const int clientLevel = pair.client.WaitForLevelLoaded("Adventure3");
    ASSERT_GE(clientLevel, 0) << pair.Logs();

    const std::string robot = pair.host.WaitForCapture("Robots: \".*\" \\(robot ([0-9]+)\\) Charger state Patrol .*");
    ASSERT_FALSE(robot.empty()) << pair.Logs();
    const std::string third = "Robots: robot " + robot + " hop 3 at random index .*";
    ASSERT_GE(pair.host.WaitForLine(third, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel)), 0)
        << pair.Logs();
    ASSERT_GE(pair.client.WaitForLine(third, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
        << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();

    // The first three hops and the timings drawn before them, alike on both.
    std::vector<std::string> onHost = Hops(pair.host, robot, static_cast<std::size_t>(hostLevel));
    std::vector<std::string> onClient = Hops(pair.client, robot, static_cast<std::size_t>(clientLevel));
    const auto throughThird = [](std::vector<std::string>& hops) {
        for (std::size_t index = 0; index < hops.size(); ++index) {
            if (hops[index].rfind("hop 3 ", 0) == 0) {
                hops.resize(index + 1);
                return;
            }
        }
    };
    throughThird(onHost);
    throughThird(onClient);
    ASSERT_GE(onHost.size(), 3u) << pair.Logs();
    EXPECT_EQ(onClient, onHost) << pair.Logs();
}
