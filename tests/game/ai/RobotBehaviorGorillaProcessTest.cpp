#include "tests/engine/EngineTestSupport.h"
#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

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

// A host and a client on the robot fight level; the host's player walks back to the far wall, out of the gorilla's
// sight, and the client's walks up to it, so the gorilla grabs him and throws him. The client learns of the release
// only from the host's call, so its moves made in the hand meanwhile reach the host after the throw: the host lets
// them pass instead of correcting them.
TEST(GorillaProcess, TheHostLetsPassTheMovesItsThrownClientMadeInTheHand)
{
    const Kestrum::Test::TemporaryFolder folder("gorilla-throw-process");
    const std::string hostScript = (folder.GetPath() / "back.input").string();
    const std::string clientScript = (folder.GetPath() / "walk.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure3 1\n"
                                             "0.20 key A 1\n"
                                             "1.50 key A 0\n");
    Kestrum::Test::WriteTextFile(clientScript, "mission Adventure3 1\n"
                                               "0.50 key D 1\n"
                                               "1.30 key D 0\n");
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_NO_FATAL_FAILURE(Kestrum::Testing::StartOnRobotMissionWithArguments(
        pair, 1, {"-inputscript=" + hostScript}, {"-inputscript=" + clientScript}, hostLevel, clientLevel));
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int throws = host.WaitForLine("Robots: gorilla [0-9]+ throws player 1 .*", 3 * GameProcess::DefaultWait,
                                        static_cast<std::size_t>(hostLevel));
    ASSERT_GE(throws, 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Movement: player 1 frame [0-9]+ state ThrownByRobot .*", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();
    // The throw ends in the melee cooldown, well after the client's moves in the hand have come in.
    ASSERT_GE(host.WaitForLine("Robots: gorilla [0-9]+: [A-Za-z]+, AttackMeleeCooldown, [A-Za-z]+",
                               GameProcess::DefaultWait, static_cast<std::size_t>(throws)),
              0)
        << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    const std::vector<std::string> held =
        host.Captures({std::regex("Corvane: move host player 1: (corrected [0-9]+ from .* state 11 to .*)")},
                      static_cast<std::size_t>(throws));
    EXPECT_TRUE(held.empty()) << held.size() << " moves in the hand corrected, the first: " << held.front() << "\n"
                              << pair.Logs();
}
