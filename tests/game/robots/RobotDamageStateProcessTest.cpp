#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using namespace Kestrum::Testing;

// On the robot test level the client's player shoots the host's sample robots. Every round stuns, so the host's
// robot is knocked back and recovers; the replicated damage state reaches the client, which runs the same state's
// entry for the same robot, and never a state outside the machine's table.
TEST(RobotDamageStateProcess, TheClientReplaysTheHostsDamageStates)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 0, "RobotTestFire.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;

    const int recovering = pair.host.WaitForLine("Robots: robot ([0-9]+) enters damage state 4 \"Stun Recovery\"",
                                                 GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(recovering, 0) << pair.Logs();
    std::smatch match;
    const std::string line = pair.host.Line(static_cast<std::size_t>(recovering));
    ASSERT_TRUE(std::regex_match(line, match, std::regex("Robots: robot ([0-9]+) enters .*")));
    const std::string robot = match[1].str();
    EXPECT_GE(pair.client.WaitForLine("Robots: robot " + robot + " enters damage state 4 \"Stun Recovery\"",
                                      GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    EXPECT_TRUE(pair.client.Matching("Robots: robot [0-9]+ enters damage state (9|[1-9][0-9]+|-.*)").empty())
        << pair.Logs();
    EXPECT_TRUE(pair.client.Matching(".*Robot.*refused.*").empty()) << pair.Logs();
}
