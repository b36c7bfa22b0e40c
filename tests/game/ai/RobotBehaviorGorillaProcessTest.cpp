#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// Where a machine saw a thrown player land: the first movement line of that player, from the line `from` on,
// that is on the ground after one in the air in the throw's state.
struct Landing {
    float x = 0.0f;
    float z = 0.0f;
    std::string line;
};

bool FindLanding(GameProcess& game, const std::string& slot, const std::size_t from, Landing& landing)
{
    const std::string prefix = "Movement: player " + slot + " frame [0-9]+ state ";
    const int thrown = game.WaitForLine(prefix + "ThrownByRobot .* ground 0", GameProcess::DefaultWait, from);
    if (thrown < 0)
        return false;
    const int landed = game.WaitForLine(prefix + ".* ground 1", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(thrown));
    if (landed < 0)
        return false;
    landing.line = game.Line(static_cast<std::size_t>(landed));
    const std::regex position(".* position (-?[0-9.]+) (-?[0-9.]+) (-?[0-9.]+) ground 1");
    std::smatch match;
    if (!std::regex_match(landing.line, match, position))
        return false;
    landing.x = std::strtof(match[1].str().c_str(), nullptr);
    landing.z = std::strtof(match[3].str().c_str(), nullptr);
    return true;
}

} // namespace

// A host and a client on the gorilla level, where one gorilla meets the players alone: it grabs a player and
// throws him, and the player lands at the same place on both machines.
TEST(GorillaProcess, AThrownPlayerLandsWhereTheHostSawHimLand)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 2, nullptr, hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int throws = host.WaitForLine("Robots: gorilla [0-9]+ throws player [0-9]+ .*", 3 * GameProcess::DefaultWait,
                                        static_cast<std::size_t>(hostLevel));
    ASSERT_GE(throws, 0) << pair.Logs();
    const std::string throwLine = host.Line(static_cast<std::size_t>(throws));
    std::smatch match;
    ASSERT_TRUE(std::regex_match(throwLine, match, std::regex(".* throws player ([0-9]+) .*"))) << throwLine;
    const std::string slot = match[1].str();

    Landing onHost;
    ASSERT_TRUE(FindLanding(host, slot, static_cast<std::size_t>(throws), onHost)) << throwLine << "\n" << pair.Logs();
    Landing onClient;
    ASSERT_TRUE(FindLanding(client, slot, static_cast<std::size_t>(clientLevel), onClient))
        << throwLine << "\n" << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    EXPECT_LT(std::hypot(onHost.x - onClient.x, onHost.z - onClient.z), 40.0f)
        << throwLine << "\nhost landing: (" << onHost.x << ", " << onHost.z << ") " << onHost.line
        << "\nclient landing: (" << onClient.x << ", " << onClient.z << ") " << onClient.line << "\n"
        << pair.Logs();
}
