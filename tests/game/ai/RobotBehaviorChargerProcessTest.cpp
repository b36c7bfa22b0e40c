#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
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
// network id and drawn on each entry into the chase, so both machines draw the same timings and hop the same hops.
TEST(ChargerProcess, AChargersHopsComeAtTheSameTimesOnBothMachines)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 1, nullptr, hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;

    const std::string robot = pair.host.WaitForCapture("Robots: \".*\" \\(robot ([0-9]+)\\) Charger state Patrol .*");
    ASSERT_FALSE(robot.empty()) << pair.Logs();
    // The charger draws its hop timing on each entry into the chase: how often it hops before it charges depends
    // on where the players stand, the draws do not. Wait for the third draw on both machines.
    const std::string drawn = "Robots: robot " + robot + " hop timing drawn at random index .*";
    for (GameProcess* const game : {&pair.host, &pair.client}) {
        int line = game == &pair.host ? hostLevel : clientLevel;
        for (int draw = 0; draw < 3 && line >= 0; ++draw)
            line = game->WaitForLine(drawn, GameProcess::DefaultWait, static_cast<std::size_t>(line) + 1);
        ASSERT_GE(line, 0) << pair.Logs();
    }
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();

    // The timings each machine drew and the hops it made, from the level on.
    std::vector<std::string> onHost = Hops(pair.host, robot, static_cast<std::size_t>(hostLevel));
    std::vector<std::string> onClient = Hops(pair.client, robot, static_cast<std::size_t>(clientLevel));
    // Both through the third timing drawn, with the hops between.
    const auto throughThird = [](std::vector<std::string>& hops) {
        std::size_t draws = 0;
        for (std::size_t index = 0; index < hops.size(); ++index) {
            if (hops[index].rfind("hop timing drawn ", 0) == 0 && ++draws == 3) {
                hops.resize(index + 1);
                return;
            }
        }
    };
    throughThird(onHost);
    throughThird(onClient);
    // The draws alike; the hops alike in order, the client at most one behind where the lists were cut.
    const auto split = [](const std::vector<std::string>& lines, const bool draws) {
        std::vector<std::string> kept;
        for (const std::string& line : lines) {
            if ((line.rfind("hop timing drawn ", 0) == 0) == draws)
                kept.push_back(line);
        }
        return kept;
    };
    ASSERT_EQ(split(onHost, true).size(), 3u) << pair.Logs();
    EXPECT_EQ(split(onClient, true), split(onHost, true)) << pair.Logs();
    std::vector<std::string> hostHops = split(onHost, false);
    const std::vector<std::string> clientHops = split(onClient, false);
    EXPECT_LE(clientHops.size(), hostHops.size() + 1) << pair.Logs();
    EXPECT_LE(hostHops.size(), clientHops.size() + 1) << pair.Logs();
    const std::size_t common = std::min(hostHops.size(), clientHops.size());
    EXPECT_TRUE(std::equal(clientHops.begin(), clientHops.begin() + static_cast<std::ptrdiff_t>(common), hostHops.begin()))
        << pair.Logs();
}
