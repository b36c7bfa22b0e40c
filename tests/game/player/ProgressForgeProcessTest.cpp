/*
 * Runs a host and a client as game processes, lets a third machine send forged calls, and judges
 * the outcome by the host's log. The ids the forger needs are read from the host's join lines, so
 * both players must have been logged before it starts. The number of accepted progress messages is
 * counted before the forgery and compared afterwards. The refusals are awaited first, since the
 * checks that nothing happened mean little until the host has answered.
 */
#include "core/text/String.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "online/CareerStats.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/BitStream.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/game/ForgingMachine.h"
#include "tests/game/GameProcess.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>

namespace Kestrum::Test {
namespace {

using Testing::ForgingMachine;
using Testing::GamePair;

// A player a game logged as joined: its session player and the network id its calls go to.
struct LoggedPlayer {
    std::uint32_t sessionIndex = 0;
    std::uint64_t networkId = 0;
};

bool FindLoggedPlayer(Testing::GameProcess& game, const char* const locality, LoggedPlayer& player)
{
    // The locality goes into the pattern as it is, so it must hold no regex characters.
    // regex_match wants the whole line, hence the trailing ".*". Group 1 is the session index,
    // group 2 the network id.
    const std::regex pattern(std::string("Corvane: player of session player ([0-9]+) joined: slot [0-9]+, "
                                         "set [0-9]+, network id ([0-9]+), ") + locality + ".*");
    for (const std::string& line : game.Matching("Corvane: player of session player .*")) {
        std::smatch match;
        if (std::regex_match(line, match, pattern)) {
            player.sessionIndex = static_cast<std::uint32_t>(std::strtoul(match[1].str().c_str(), nullptr, 10));
            // The network id is 64 bits wide and needs strtoull, where the session index fits
            // strtoul. The pattern admits digits only, so neither parse can meet stray text.
            player.networkId = std::strtoull(match[2].str().c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

// An empty adventure progress and two empty lists: a well-formed message, refused only for who sent it.
void WriteEmptyProgress(Net::BitStream (&streams)[3])
{
    for (Net::BitStream& stream : streams)
        stream.Write(std::uint32_t(0));
}

// The client's honest progress is taken by the host. A third machine's calls are all refused: the progress of
// both players (neither is its own), the career block of the host's session player, and "Pickup::ClientOnPickup"
// (a call only the host sends); nothing is collected.
TEST(ProgressForgeProcess, ForgedProgressAndPickupCallsAreRefusedByTheHost)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob"}, why)) << why;
    Testing::GameProcess& host = pair.host;
    // Honest progress must be in before the count below is taken; arriving later, it would look
    // like a forged one that was accepted.
    ASSERT_GE(host.WaitForLine("Progress: progress of player [0-9]+ taken: .*"), 0) << pair.Logs();
    ASSERT_GE(host.WaitForLine("Corvane: player of session player [0-9]+ joined: .*, remote.*"), 0) << pair.Logs();
    LoggedPlayer hosts;
    LoggedPlayer clients;
    ASSERT_TRUE(FindLoggedPlayer(host, "local", hosts)) << pair.Logs();
    ASSERT_TRUE(FindLoggedPlayer(host, "remote", clients)) << pair.Logs();

    const std::size_t taken = host.Matching("Progress: progress of player [0-9]+ taken: .*").size();
    ForgingMachine forger;
    ASSERT_TRUE(forger.Start(pair.port, CorvaneGameApp::NetworkId)) << pair.Logs();
    Net::NetworkIDObject hostsPlayer;
    Net::NetworkIDObject clientsPlayer;
    // Tying local objects to the ids from the log lets the forged calls name the real players on
    // the host.
    forger.Know(hostsPlayer, hosts.networkId);
    forger.Know(clientsPlayer, clients.networkId);
    NetworkManager& network = forger.network;

    EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::Pickup_ClientOnPickup), &forger.target, std::uint16_t{0},
                                Net::UnassignedNetworkGuid));
    CareerStats stats;
    stats.careerExperience = 5000;
    stats.careerRobotKills = 999;
    for (Net::NetworkIDObject* const target : {&hostsPlayer, &clientsPlayer}) {
        Net::BitStream streams[3];
        WriteEmptyProgress(streams);
        EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::Player_ServerReceivePlayerProgress), target, stats,
                                    streams[0], streams[1], streams[2], Net::UnassignedNetworkGuid));
    }
    EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::CorvaneGameApp_ServerReceivePlayerProgress), &forger.target,
                                hosts.sessionIndex, stats, Net::UnassignedNetworkGuid));

    const std::string notOwner = "Progress: progress of player [0-9]+ refused: not from the machine that owns the player";
    const std::string careerRefused = "Progress: career progress for session player " +
                                      std::to_string(hosts.sessionIndex) + " refused: not from its machine";
    // Two refusals for ownership are needed, one for each player in the loop above; the career
    // call has its own message, which names the host's session player.
    EXPECT_TRUE(forger.PumpUntil([&] {
        return host.Matching(notOwner).size() >= 2 && !host.Matching(careerRefused).empty();
    })) << pair.Logs();
    EXPECT_TRUE(host.Matching("Loot: player .*").empty()) << pair.Logs();
    EXPECT_EQ(host.Matching("Progress: progress of player [0-9]+ taken: .*").size(), taken) << pair.Logs();
    EXPECT_TRUE(host.IsRunning()) << pair.Logs();
}

} // namespace
} // namespace Kestrum::Test
