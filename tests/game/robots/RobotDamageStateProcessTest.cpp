#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace Kestrum::Testing;

namespace {

// The damage states each robot entered, in the order logged, from the line `from` on.
std::map<std::string, std::vector<std::string>> StatesByRobot(const GameProcess& game, const std::size_t from)
{
    const std::regex entered("Robots: robot ([0-9]+) enters damage state ([0-9-]+) .*");
    std::map<std::string, std::vector<std::string>> states;
    const std::vector<std::string> lines = game.Lines();
    for (std::size_t index = from; index < lines.size(); ++index) {
        std::smatch match;
        if (std::regex_match(lines[index], match, entered))
            states[match[1].str()].push_back(match[2].str());
    }
    return states;
}

std::string Join(const std::vector<std::string>& states)
{
    std::string text;
    for (const std::string& state : states)
        text += (text.empty() ? "" : " ") + state;
    return text;
}

} // namespace

// On the robot test level the client's player shoots the host's sample robots until one dies. Every round stuns,
// so the host's robot is knocked back and recovers, perhaps several times, then dies and goes to pieces. Each
// damage state the host enters reaches the client, in order, however short it lasted, and the ones the host
// enters as the robot dies arrive before the robot is gone: the client runs the same entries for the robot as
// the host, and never a state outside the machine's table.
TEST(RobotDamageStateProcess, TheClientReplaysEveryDamageStateTheHostEnters)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 0, "RobotTestFire.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;

    // A robot that dies: gibbed, a death effect or a ragdoll.
    const int died = pair.host.WaitForLine("Robots: robot ([0-9]+) enters damage state [567] .*",
                                           GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(died, 0) << pair.Logs();
    std::smatch match;
    const std::string line = pair.host.Line(static_cast<std::size_t>(died));
    ASSERT_TRUE(std::regex_match(line, match, std::regex("Robots: robot ([0-9]+) enters damage state ([567]) .*")));
    const std::string robot = match[1].str();
    const std::string death = match[2].str();
    const int clientDied = pair.client.WaitForLine("Robots: robot " + robot + " enters damage state " + death + " .*",
                                                   GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    EXPECT_GE(clientDied, 0) << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();

    // The dying robot's whole sequence up to its death, alike on both machines.
    const auto hostStates = StatesByRobot(pair.host, static_cast<std::size_t>(hostLevel));
    const auto clientStates = StatesByRobot(pair.client, static_cast<std::size_t>(clientLevel));
    const auto throughDeath = [&](std::vector<std::string> states) {
        for (std::size_t index = 0; index < states.size(); ++index) {
            if (states[index] == death) {
                states.resize(index + 1);
                break;
            }
        }
        return states;
    };
    ASSERT_EQ(hostStates.count(robot), 1u) << pair.Logs();
    const std::vector<std::string> hostSequence = throughDeath(hostStates.at(robot));
    ASSERT_EQ(clientStates.count(robot), 1u) << pair.Logs();
    EXPECT_EQ(Join(throughDeath(clientStates.at(robot))), Join(hostSequence)) << pair.Logs();
    // Every other robot: the client has what the host entered, in order, at most without the last states still
    // on their way when the games were stopped.
    for (const auto& [id, states] : clientStates) {
        const auto host = hostStates.find(id);
        ASSERT_NE(host, hostStates.end()) << "robot " << id << ": " << Join(states);
        ASSERT_LE(states.size(), host->second.size()) << "robot " << id;
        EXPECT_EQ(Join(states), Join(std::vector<std::string>(host->second.begin(),
                                                               host->second.begin() + static_cast<std::ptrdiff_t>(states.size()))))
            << "robot " << id;
    }
    EXPECT_TRUE(pair.client.Matching("Robots: robot [0-9]+ enters damage state (9|[1-9][0-9]+|-.*)").empty())
        << pair.Logs();
    EXPECT_TRUE(pair.client.Matching(".*Robot.*refused.*").empty()) << pair.Logs();
}
