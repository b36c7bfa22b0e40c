#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace Kestrum::Testing;

namespace {

// A weapon as one machine logged it: name, replicated set and network id.
struct LoggedWeapon {
    std::string name;
    std::string set;
    std::string id;
    bool operator==(const LoggedWeapon&) const = default;
};

// The weapons a machine logged with the pattern (groups: name, set, network id), from line `from` on, by id.
std::map<std::string, LoggedWeapon> WeaponsLogged(GameProcess& game, const std::string& pattern, std::size_t from)
{
    std::map<std::string, LoggedWeapon> weapons;
    const std::regex expression(pattern);
    const std::vector<std::string> lines = game.Lines();
    for (std::size_t line = from; line < lines.size(); ++line) {
        std::smatch match;
        if (std::regex_match(lines[line], match, expression))
            weapons[match[3].str()] = LoggedWeapon{match[1].str(), match[2].str(), match[3].str()};
    }
    return weapons;
}

const std::string Sent = "Weapon: \"(\\w+)\" sent to the clients: set ([0-9]+), network id ([0-9]+)";
const std::string ReceivedLocal = "Weapon: \"(\\w+)\" received for a local player: set ([0-9]+), network id ([0-9]+)";
const std::string ReceivedRemote = "Weapon: \"(\\w+)\" received for a remote player: set ([0-9]+), network id ([0-9]+)";

} // namespace

// Both players on the movement test level fire: the host makes every player's weapons and the client's copies
// take the host's set and network ids; the client's shots go to the host, which fires them and relays them to
// no one else (the sender excluded), and the host's own player's shots reach the client's copy.
TEST(WeaponProcess, TheClientsShotsAreFiredByTheHostAndTheHostsShotsReachTheClient)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerHostFireProcess.input"},
                           {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0",
                            "-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerClientFire.input"},
                           why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int hostLevel = host.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    const int playBegins = host.WaitForLine("Corvane: every machine has level \"Adventure2\"; play begins");
    ASSERT_GE(playBegins, 0) << pair.Logs();
    const int clientLevel = client.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(clientLevel, 0) << pair.Logs();

    // The client's own player fires in the level: the host takes the request for one of that player's weapons ...
    const int relayed = host.WaitForLine("Weapon: relayed a shot of \"\\w+\" \\(network id [0-9]+, mode [0-9]\\) to 0 "
                                         "other machines",
                                         GameProcess::DefaultWait, static_cast<std::size_t>(playBegins));
    ASSERT_GE(relayed, 0) << pair.Logs();
    // ... and the host's player's shots arrive on the client (in the level: a shot fired in the van came from
    // weapons the level replaced).
    const int arrived =
        client.WaitForLine("Weapon: the host's shot of \"\\w+\" \\(network id [0-9]+, mode [0-9]\\) arrived",
                           GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(arrived, 0) << pair.Logs();

    const auto start = static_cast<std::size_t>(clientLevel);
    const std::map<std::string, LoggedWeapon> sent = WeaponsLogged(host, Sent, static_cast<std::size_t>(hostLevel));
    const std::map<std::string, LoggedWeapon> local = WeaponsLogged(client, ReceivedLocal, start);
    const std::map<std::string, LoggedWeapon> remote = WeaponsLogged(client, ReceivedRemote, start);
    ASSERT_FALSE(local.empty()) << pair.Logs();
    ASSERT_FALSE(remote.empty()) << pair.Logs();
    EXPECT_EQ(sent.size(), local.size() + remote.size()) << pair.Logs();
    for (const auto* received : {&local, &remote}) {
        for (const auto& [id, weapon] : *received) {
            const auto found = sent.find(id);
            ASSERT_NE(found, sent.end()) << id << "\n" << pair.Logs();
            EXPECT_EQ(found->second, weapon) << pair.Logs();
        }
    }

    std::smatch match;
    const std::string relayedLine = host.Line(static_cast<std::size_t>(relayed));
    ASSERT_TRUE(std::regex_match(relayedLine, match, std::regex(".*\"(\\w+)\" \\(network id ([0-9]+),.*")));
    const std::string clientWeapon = match[2].str();
    ASSERT_EQ(local.count(clientWeapon), 1u) << "the relayed shot is one of the client's player's weapons\n"
                                             << pair.Logs();
    EXPECT_GE(host.WaitForLine("Weapon: \"" + match[1].str() + "\" fired a round at .*", GameProcess::DefaultWait,
                               static_cast<std::size_t>(relayed)),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Weapon: \"" + match[1].str() + "\" fired a round at .*", GameProcess::DefaultWait,
                                 start),
              0)
        << pair.Logs();

    const std::string arrivedLine = client.Line(static_cast<std::size_t>(arrived));
    ASSERT_TRUE(std::regex_match(arrivedLine, match, std::regex(".*\\(network id ([0-9]+),.*")));
    EXPECT_EQ(remote.count(match[1].str()), 1u) << "the host's shot is one of the host's player's weapons\n"
                                                << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    // The shots the client asked for never came back to it.
    EXPECT_TRUE(client.Matching("Weapon: the host's shot of \"\\w+\" \\(network id " + clientWeapon + ",.*").empty())
        << pair.Logs();
}

// Three machines: a shot the host takes from one client is relayed to the other client, whose copy of that
// player's weapon fires it, and never back to the client that asked.
TEST(WeaponProcess, AClientsShotIsRelayedToTheOtherClientButNotToItsSender)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=3", "-SteamName=Cy"}, why)) << why;
    ASSERT_GE(pair.client.WaitForLine("Corvane: the host started the level .*"), 0) << pair.Logs();
    GameProcess shooter;
    ASSERT_TRUE(shooter.Start({"-Join=127.0.0.1:" + std::to_string(pair.port), "-SteamId=2", "-SteamName=Bob",
                               "-Mission=Adventure2:0",
                               "-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerClientFire.input"}));
    GameProcess& watcher = pair.client;
    const auto logs = [&] { return pair.Logs() + shooter.Log("shooter"); };

    const int relayed = pair.host.WaitForLine(
        "Weapon: relayed a shot of \"\\w+\" \\(network id [0-9]+, mode [0-9]\\) to 1 other machines");
    ASSERT_GE(relayed, 0) << logs();
    std::smatch match;
    const std::string relayedLine = pair.host.Line(static_cast<std::size_t>(relayed));
    ASSERT_TRUE(std::regex_match(relayedLine, match, std::regex(".*\\(network id ([0-9]+),.*")));
    const std::string id = match[1].str();
    const int shooterLevel = shooter.WaitForLevelLoaded("Adventure2");
    const int watcherLevel = watcher.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(shooterLevel, 0) << logs();
    ASSERT_GE(watcherLevel, 0) << logs();
    EXPECT_EQ(WeaponsLogged(shooter, ReceivedLocal, static_cast<std::size_t>(shooterLevel)).count(id), 1u) << logs();
    EXPECT_EQ(WeaponsLogged(watcher, ReceivedRemote, static_cast<std::size_t>(watcherLevel)).count(id), 1u) << logs();

    const int arrived = watcher.WaitForLine("Weapon: the host's shot of \"\\w+\" \\(network id " + id + ", .*");
    ASSERT_GE(arrived, 0) << logs();
    EXPECT_GE(watcher.WaitForLine("Weapon: \"\\w+\" fired a round at .*", GameProcess::DefaultWait,
                                  static_cast<std::size_t>(arrived)),
              0)
        << logs();
    EXPECT_EQ(shooter.Stop(), 0) << logs();
    EXPECT_EQ(watcher.Stop(), 0) << logs();
    EXPECT_EQ(pair.host.Stop(), 0) << logs();
    EXPECT_TRUE(shooter.Matching("Weapon: the host's shot of \"\\w+\" \\(network id " + id + ",.*").empty()) << logs();
}
