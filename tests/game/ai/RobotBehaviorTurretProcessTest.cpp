#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// The turret states a machine logged from the line `from` on, as "<movement>/<attack>".
std::vector<std::string> TurretStates(const GameProcess& game, const std::size_t from)
{
    const std::regex change("Robots: \".*\" turret (movement \"[^\"]+\" attack \"[^\"]+\")");
    std::vector<std::string> states;
    for (const std::string& line : game.Captures({change}, from))
        states.push_back(line);
    return states;
}

} // namespace

// A host and a client on the gunner alley: the client's player walks up to the pedestal, the host's turret wakes,
// aims and fires its bursts; the client follows each state word (logging the states it follows, in the host's
// order) and the host's aim angle, and replays the host's shots on its copy of the gun.
TEST(TurretProcess, TheHostsTurretStatesAndAimAreReplayedOnTheClient)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 3, "TurretApproach.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string spindown = "Robots: \".*\" turret movement \"Idle\" attack \"Long Range Spindown\"";
    const int hostBurst = host.WaitForLine(spindown, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(hostBurst, 0) << pair.Logs();
    const int clientBurst = client.WaitForLine(spindown, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(clientBurst, 0) << pair.Logs();
    const int aim = client.WaitForLine("Robots: \".*\" turret follows the host's aim: target angle [0-9.]+",
                                       GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(aim, 0) << pair.Logs();
    const std::string shot = "Weapon: the host's shot of \"turretgun\" \\(network id [0-9]+, mode [0-9]\\) arrived";
    ASSERT_GE(client.WaitForLine(shot, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
        << pair.Logs();
    // A second burst on the client.
    ASSERT_GE(client.WaitForLine(spindown, GameProcess::DefaultWait, static_cast<std::size_t>(clientBurst + 1)), 0)
        << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    // Each state the client logged is a later state of the host's.
    const std::vector<std::string> onHost = TurretStates(host, static_cast<std::size_t>(hostLevel));
    const std::vector<std::string> onClient = TurretStates(client, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(onClient.size(), 4u) << pair.Logs();
    std::size_t next = 0;
    for (const std::string& state : onClient) {
        while (next < onHost.size() && onHost[next] != state)
            ++next;
        ASSERT_LT(next, onHost.size()) << "\"" << state << "\" was no later state of the host's\n" << pair.Logs();
        ++next;
    }
    const std::vector<std::string> aims =
        client.Captures({std::regex("Robots: \".*\" turret follows the host's aim: target angle ([0-9.]+)")}, 0);
    ASSERT_FALSE(aims.empty());
    const double angle = std::stod(aims.front());
    EXPECT_TRUE(std::isfinite(angle) && angle >= 0.0 && angle < 7.0) << aims.front();
}
