#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"
#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// The client's player walks right from the start of the boss level, into the reach of the fatboy's spawner.
constexpr const char* WalkToTheFatboy = "mission Adventure3 5\n"
                                        "1.00 key D 1\n"
                                        "2.00 key D 0\n";

// The same walk kept up: the client's player stays pressed against the fatboy, within reach of its swipes.
constexpr const char* PressAgainstTheFatboy = "mission Adventure3 5\n"
                                              "1.00 key D 1\n";

// The AI states a machine's fatboy entered, logged from the line `from` on.
std::vector<std::string> FatboyStates(const GameProcess& game, const std::size_t from)
{
    const std::regex change("Robots: \".*\" fatboy AI \"[A-Za-z_]+\" -> \"([A-Za-z_]+)\".*");
    return game.Captures({change}, from);
}

// The safe zones a machine's fatboy logged ("2 of 4"), from the line `from` on.
std::vector<std::string> SafeZones(const GameProcess& game, const std::size_t from)
{
    return game.Captures({std::regex("Robots: \".*\" oil safe zone ([0-9]+ of [0-9]+)")}, from);
}

} // namespace

// A host and a client on the boss level; the client's player wakes the fatboy. The host runs the phases and logs them
// with its AI states; the client follows the host's AI state word through the oil attack (logging each state it
// follows, in the host's order) and never runs a phase of its own.
TEST(FatboyProcess, TheClientFollowsTheHostsFatboyThroughItsOilAttack)
{
    const Kestrum::Test::TemporaryFolder folder("fatboy-process");
    const std::string script = (folder.GetPath() / "walk.input").string();
    Kestrum::Test::WriteTextFile(script, WalkToTheFatboy);
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_NO_FATAL_FAILURE(
        Kestrum::Testing::StartOnRobotMissionWithScriptAt(pair, 5, script, hostLevel, clientLevel));
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string hostIgnite = "Robots: \".*\" fatboy AI \"PostVomitOilPause\" -> \"IgniteOil\" \\(phase \"Fire\"\\)";
    ASSERT_GE(host.WaitForLine(hostIgnite, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel)), 0)
        << pair.Logs();
    const std::string clientIgnite = "Robots: \".*\" fatboy AI \"[A-Za-z]+\" -> \"IgniteOil\" follows the host";
    ASSERT_GE(client.WaitForLine(clientIgnite, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
        << pair.Logs();
    const std::string clientIdle = "Robots: \".*\" fatboy AI \"IgniteOil\" -> \"Idle\" follows the host";
    ASSERT_GE(client.WaitForLine(clientIdle, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
        << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    // Each state the client followed is a later state of the host's.
    const std::vector<std::string> onHost = FatboyStates(host, static_cast<std::size_t>(hostLevel));
    const std::vector<std::string> onClient = FatboyStates(client, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(onClient.size(), 4u) << pair.Logs();
    std::size_t next = 0;
    for (const std::string& state : onClient) {
        while (next < onHost.size() && onHost[next] != state)
            ++next;
        ASSERT_LT(next, onHost.size()) << "\"" << state << "\" was no later state of the host's\n" << pair.Logs();
        ++next;
    }
    EXPECT_TRUE(client.Captures({std::regex("Robots: \".*\" fatboy (phase .*)")}, 0).empty())
        << "only the host runs the phases";
    EXPECT_FALSE(host.Captures({std::regex("Robots: \".*\" fatboy (phase \"Idle\" -> \"Fire\")")}, 0).empty());
    // The client spares the zone the host chose for the same attack.
    const std::vector<std::string> hostZones = SafeZones(host, static_cast<std::size_t>(hostLevel));
    const std::vector<std::string> clientZones = SafeZones(client, static_cast<std::size_t>(clientLevel));
    ASSERT_FALSE(hostZones.empty()) << pair.Logs();
    ASSERT_FALSE(clientZones.empty()) << pair.Logs();
    EXPECT_EQ(clientZones.front(), hostZones.front()) << pair.Logs();
}

// The client's player walks up to the fatboy and keeps pressing against it: a swipe on the host grabs it, and the
// client hangs its own player on the hand the host named.
TEST(FatboyProcess, TheClientSeesItsPlayerHeldByTheHostsGrab)
{
    const Kestrum::Test::TemporaryFolder folder("fatboy-hold-process");
    const std::string script = (folder.GetPath() / "walk.input").string();
    Kestrum::Test::WriteTextFile(script, PressAgainstTheFatboy);
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_NO_FATAL_FAILURE(
        Kestrum::Testing::StartOnRobotMissionWithScriptAt(pair, 5, script, hostLevel, clientLevel));
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string grabs = "Robots: \".*\" arm \"(Right|Left)\" grabs player \".*\"";
    const int grab = host.WaitForLine(grabs, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(grab, 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Abilities: player [0-9]+ held by a robot", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Movement: player [0-9]+ frame [0-9]+ state HeldByRobot .*", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
