#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const SpawnerDoorRobotLine = "Spawner: \"GameplayWavesDoor\" door opens for robot ([0-9]+)";

// The robot ids of the door's lines, in the order logged.
std::vector<std::string> SpawnerDoorRobots(GameProcess& game)
{
    return game.Captures({std::regex(SpawnerDoorRobotLine)});
}

} // namespace

// On the gameplay test level the waves spawner's robots come out of its door on both machines: the client's door
// plays the spawn of the same robots as the host's, and the client's door opens and closes as the host's replicated
// "Open" tells it, never by itself.
TEST(SpawnerDoorProcess, HostAndClientAgreeOnTheDoorAndItsRobots)
{
    const Kestrum::Test::TemporaryFolder folder("spawner-door-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, "", "Adventure4", 0, hostLevel, clientLevel, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    // The first wave's robot.
    ASSERT_GE(host.WaitForLine(SpawnerDoorRobotLine, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    const std::vector<std::string> hostRobots = SpawnerDoorRobots(host);
    for (const std::string& robot : hostRobots) {
        SCOPED_TRACE(robot);
        EXPECT_GE(client.WaitForLine("Spawner: \"GameplayWavesDoor\" door opens for robot " + robot,
                                     GameProcess::DefaultWait, clientFrom),
                  0)
            << pair.Logs();
    }
    EXPECT_GE(client.WaitForLine("Spawner: \"GameplayWavesDoor\" door takes \"Open\" true from the host",
                                 GameProcess::DefaultWait, clientFrom),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Spawner: \"GameplayWavesDoor\" door takes \"Open\" false from the host",
                                 GameProcess::DefaultWait, clientFrom),
              0)
        << pair.Logs();
    const std::vector<std::string> hostAll = SpawnerDoorRobots(host);
    for (const std::string& robot : SpawnerDoorRobots(client))
        EXPECT_NE(std::find(hostAll.begin(), hostAll.end(), robot), hostAll.end())
            << "robot " << robot << " came out of the client's door alone";
    EXPECT_TRUE(host.Matching(".*door takes \"Open\".*").empty()) << "the host decides";

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
