#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

using namespace Kestrum::Testing;

namespace {

const std::string Spawned = "Projectile: Rocket spawned with network id ([0-9]+)";
const std::string Exploded = "Projectile: Rocket exploded at .*";

// The rocket ids a machine logged from line `from` on, in order.
std::vector<std::string> RocketsLogged(GameProcess& game, std::size_t from)
{
    std::vector<std::string> ids;
    const std::regex spawned(Spawned);
    const std::vector<std::string> lines = game.Lines();
    for (std::size_t line = from; line < lines.size(); ++line) {
        std::smatch match;
        if (std::regex_match(lines[line], match, spawned))
            ids.push_back(match[1].str());
    }
    return ids;
}

// Waits for `count` lines matching the pattern from line `from` on.
bool WaitForLines(GameProcess& game, const std::string& pattern, std::size_t from, int count)
{
    for (int found = 0; found < count; ++found) {
        const int line = game.WaitForLine(pattern, GameProcess::DefaultWait, from);
        if (line < 0)
            return false;
        from = static_cast<std::size_t>(line) + 1;
    }
    return true;
}

std::string Ids(const std::vector<std::string>& ids)
{
    std::string text;
    for (const std::string& id : ids)
        text += id + " ";
    return text;
}

} // namespace

// The host's player fires rockets on the movement test level: each rocket the client draws came from the host
// under the host's network id, in the host's order, and rockets explode on both machines.
TEST(ProjectileProcess, TheHostsRocketsFlyUnderTheSameIdsAndExplodeOnBoth)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerHostCycleFireProcess.input"},
                           {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0"}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int hostLevel = host.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    const int clientLevel = client.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(clientLevel, 0) << pair.Logs();
    const auto clientStart = static_cast<std::size_t>(clientLevel);
    ASSERT_GE(client.WaitForLine("Weapon: \"launcher\" received for a remote player: .*", GameProcess::DefaultWait,
                                 clientStart),
              0)
        << pair.Logs();

    // Three rockets drawn and gone off on the client, and three gone off on the host.
    EXPECT_TRUE(WaitForLines(client, Spawned, clientStart, 3)) << pair.Logs();
    EXPECT_TRUE(WaitForLines(client, Exploded, clientStart, 3)) << pair.Logs();
    EXPECT_TRUE(WaitForLines(host, Exploded, static_cast<std::size_t>(hostLevel), 3)) << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    const std::vector<std::string> hostRockets = RocketsLogged(host, static_cast<std::size_t>(hostLevel));
    const std::vector<std::string> clientRockets = RocketsLogged(client, clientStart);
    const std::string ids = "host " + Ids(hostRockets) + "\nclient " + Ids(clientRockets);
    ASSERT_GE(clientRockets.size(), 3u) << pair.Logs();
    const auto first = std::find(hostRockets.begin(), hostRockets.end(), clientRockets[0]);
    ASSERT_NE(first, hostRockets.end()) << ids;
    ASSERT_GE(static_cast<std::size_t>(hostRockets.end() - first), clientRockets.size()) << ids;
    EXPECT_TRUE(std::equal(clientRockets.begin(), clientRockets.end(), first)) << ids;
}

// The client's player walks out ahead; the host's player cycles its weapons and fires each until the homing
// launcher's turn: the host's rocket takes a living robot stand-in as its homing target, the client's copy under the
// same id receives that target and steers toward it itself, and the rocket explodes on both machines. A rocket that
// runs into the client's player on its way ends without a blast; the next one is followed then.
TEST(ProjectileProcess, TheHostsHomingRocketChasesTheSameTargetOnTheClient)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerHostHomingProcess.input"},
                           {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0",
                            "-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerClientWalkAhead.input"},
                           why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int hostLevel = host.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    const int clientLevel = client.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(clientLevel, 0) << pair.Logs();
    const auto hostStart = static_cast<std::size_t>(hostLevel);
    const auto clientStart = static_cast<std::size_t>(clientLevel);

    // Every fifth shot is a homing rocket. On a loaded machine a rocket may burst before the client's copy has had
    // a frame to steer: the host's homing rockets are followed one by one, each to its end on the client, until
    // a copy steers; the wait is for the host's next homing rocket, as long as its script fires them.
    int turned = -1;
    std::size_t hostFrom = hostStart;
    std::size_t clientFrom = clientStart;
    const std::regex taking("Projectile: rocket ([0-9]+) takes homing target [0-9]+ .*");
    while (turned < 0) {
        const int taken = host.WaitForLine("Projectile: rocket [0-9]+ takes homing target [0-9]+ .*",
                                           GameProcess::DefaultWait, hostFrom);
        ASSERT_GE(taken, 0) << "the host fired no more homing rockets and no copy steered on the client\n"
                            << pair.Logs();
        hostFrom = static_cast<std::size_t>(taken) + 1;
        std::smatch fired;
        const std::string firedLine = host.Line(static_cast<std::size_t>(taken));
        ASSERT_TRUE(std::regex_match(firedLine, fired, taking)) << firedLine;
        const std::string id = fired[1].str();
        const int copy = client.WaitForLine("Projectile: Rocket spawned with network id " + id, GameProcess::DefaultWait,
                                            clientFrom);
        ASSERT_GE(copy, 0) << "the client drew no copy of rocket " << id << "\n" << pair.Logs();
        const int end = client.WaitForLine("Projectile: (rocket " + id + " turns toward its homing target [0-9]+ .*|" +
                                               "homing rocket " + id + " explodes)",
                                           GameProcess::DefaultWait, static_cast<std::size_t>(copy));
        ASSERT_GE(end, 0) << "the client's copy of rocket " << id << " neither steered nor exploded\n" << pair.Logs();
        clientFrom = static_cast<std::size_t>(end) + 1;
        if (client.Line(static_cast<std::size_t>(end)).find(" turns toward ") == std::string::npos)
            continue;
        // The host's rocket ends before its next homing rocket is fired: with a blast, or on the player in its way.
        const int over = host.WaitForLine("Projectile: (homing rocket " + id + " explodes|rocket [0-9]+ takes homing target .*)",
                                          GameProcess::DefaultWait, hostFrom);
        ASSERT_GE(over, 0) << "the host fired no more homing rockets\n" << pair.Logs();
        if (host.Line(static_cast<std::size_t>(over)).find(" explodes") != std::string::npos)
            turned = end;
    }
    std::smatch match;
    const std::string line = client.Lines()[static_cast<std::size_t>(turned)];
    ASSERT_TRUE(
        std::regex_match(line, match, std::regex("Projectile: rocket ([0-9]+) turns toward its homing target ([0-9]+) .*")))
        << line;
    const std::string rocket = match[1].str();
    const std::string target = match[2].str();

    const int taken = host.WaitForLine("Projectile: rocket " + rocket + " takes homing target " + target + " .*",
                                       GameProcess::DefaultWait, hostStart);
    ASSERT_GE(taken, 0) << "the host chose the target the client steers to\n" << pair.Logs();
    const int spawned = client.WaitForLine("Projectile: Rocket spawned with network id " + rocket,
                                           GameProcess::DefaultWait, clientStart);
    ASSERT_GE(spawned, 0) << pair.Logs();
    const auto fromSpawn = static_cast<std::size_t>(spawned);
    EXPECT_GE(client.WaitForLine("Projectile: rocket " + rocket + " received homing target " + target + " \".*\"",
                                 GameProcess::DefaultWait, fromSpawn),
              0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine("Projectile: homing rocket " + rocket + " explodes", GameProcess::DefaultWait,
                               static_cast<std::size_t>(taken)),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Projectile: homing rocket " + rocket + " explodes", GameProcess::DefaultWait,
                                 fromSpawn),
              0)
        << pair.Logs();
    EXPECT_EQ(client.Matching("Projectile: rocket [0-9]+ received homing target [0-9]+, which names no .*").size(), 0u)
        << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}
