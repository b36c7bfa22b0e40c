#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

using namespace Kestrum::Testing;

namespace {

// "<spawner> <id>" of every robot a machine logged as spawned from the line `from` on.
std::set<std::string> SpawnedRobots(const GameProcess& game, const std::size_t from)
{
    static const std::regex spawned("Robots: \"TestBot\" spawned by \"(.*)\" with network id ([0-9]+)");
    std::set<std::string> robots;
    const std::vector<std::string> lines = game.Lines();
    std::smatch match;
    for (std::size_t index = from; index < lines.size(); ++index) {
        if (std::regex_match(lines[index], match, spawned))
            robots.insert(match[1].str() + " " + match[2].str());
    }
    return robots;
}

} // namespace

// On the robot test level the host's spawners make the sample robots and tell the client, which makes each under
// the host's id from the same spawner. The client's player shoots them: the host takes the hits and the kills
// (and logs them); the client logs none.
TEST(RobotProcess, TheHostsRobotsAppearOnTheClientUnderTheirIdsAndTheClientsShotsKillThemOnTheHost)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 0, "RobotTestFire.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    // Both spawners' first robots, on the host and then on the client.
    for (const char* const spawner : {"Spawn_TestBot_1", "Spawn_TestBot_2"}) {
        const std::string pattern =
            std::string("Robots: \"TestBot\" spawned by \".*\\.") + spawner + "\" with network id (139[7-9]|1[4-6][0-9][0-9])";
        ASSERT_GE(host.WaitForLine(pattern, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel)), 0)
            << pair.Logs();
        ASSERT_GE(client.WaitForLine(pattern, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
            << pair.Logs();
    }
    const int killed = host.WaitForLine("Robots: \".*TestBot\" killed, .*", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(hostLevel));
    ASSERT_GE(killed, 0) << "the client's shots kill a robot on the host\n" << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    // Every robot the client made, it made under the id and from the spawner the host used.
    const std::set<std::string> onHost = SpawnedRobots(host, static_cast<std::size_t>(hostLevel));
    const std::set<std::string> onClient = SpawnedRobots(client, static_cast<std::size_t>(clientLevel));
    ASSERT_FALSE(onClient.empty()) << pair.Logs();
    for (const std::string& robot : onClient)
        EXPECT_EQ(onHost.count(robot), 1u) << robot << "\n" << pair.Logs();
    EXPECT_TRUE(client.Matching("Robots: .* killed.*").empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(".*Robot.*refused.*").empty()) << pair.Logs();
    EXPECT_TRUE(host.Matching(".*Robot.*refused.*").empty()) << pair.Logs();
}

// A kill on the host drops the same nuts on both machines: each machine logs a robot's drop as one line (robot
// id, nut count, amount, seed and a digest of every nut's kind, value and launch), which is the same on the
// client as on the host, and the place the nuts leave from, which agrees within the robot's replicated position.
TEST(RobotProcess, AKillOnTheHostDropsTheSameNutsOnBothMachines)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 0, "RobotTestFire.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::regex drop("(Robots: robot ([0-9]+) dropped [1-9][0-9]* nuts worth [0-9]+ from seed [0-9]+, launches "
                          "[0-9a-f]+), at \\((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\\)");
    const int dropped = host.WaitForLine("Robots: robot [0-9]+ dropped [1-9].*", GameProcess::DefaultWait,
                                         static_cast<std::size_t>(hostLevel));
    ASSERT_GE(dropped, 0) << pair.Logs();
    const std::string hostLine = host.Line(static_cast<std::size_t>(dropped));
    std::smatch onHost;
    ASSERT_TRUE(std::regex_match(hostLine, onHost, drop)) << hostLine;
    const int seen = client.WaitForLine("Robots: robot " + onHost[2].str() + " dropped .*", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(clientLevel));
    ASSERT_GE(seen, 0) << pair.Logs();
    const std::string clientLine = client.Line(static_cast<std::size_t>(seen));
    std::smatch onClient;
    ASSERT_TRUE(std::regex_match(clientLine, onClient, drop)) << clientLine;
    EXPECT_EQ(onClient[1].str(), onHost[1].str()) << pair.Logs();
    // The robot stands still where it spawned: its copy stands where the host last placed it.
    for (int axis = 3; axis <= 5; ++axis)
        EXPECT_NEAR(std::stod(onClient[axis].str()), std::stod(onHost[axis].str()), 1.0)
            << hostLine << "\n" << clientLine;
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}
