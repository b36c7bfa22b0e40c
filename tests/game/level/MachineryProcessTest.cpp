/*
 * Starts a host and a client process on the gameplay test level and follows the machine clock
 * through their logs, since the test can't look inside either process. StartMission gives the log
 * index from which each process's lines count, and most later searches start there. For each
 * machine a "sent" line on the host is paired with the "taken" line on the client that shows the
 * same time. Then a third peer, run by the test itself, sends the host a made-up time; it needs
 * the network id the host logged, so it comes last.
 */
#include "core/text/String.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/ForgingMachine.h"
#include "tests/game/GameProcess.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <regex>
#include <string>

namespace Kestrum::Test {
namespace {

using Testing::ForgingMachine;
using Testing::GamePair;
using Testing::GameProcess;

// A pattern matching exactly this text.
std::string MachineryLiterally(const std::string& text)
{
    // In the replacement text $& stands for the matched character, so each special character gets
    // a backslash before it: "4.031" becomes "4\.031", and the dot no longer matches any
    // character.
    return std::regex_replace(text, std::regex(R"([\\^$.|?*+()\[\]{}])"), "\\$&");
}

// The gameplay test level's piston and smelting pot on two machines: each update the host sends reaches the client,
// which takes the host's time and runs on from it; a time update forged by a machine joined to the host is refused
// there and moves no clock.
TEST(MachineryProcess, TheClientFollowsTheHostsMachineClockAndAForgedUpdateIsRefused)
{
    const TemporaryFolder folder("machinery-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    // Both indexes are still -1 if the start fails, so the assertion has to come before they are
    // cast to an unsigned type below.
    ASSERT_TRUE(pair.StartMission(hostScript, "", "Adventure4", 0, hostLevel, clientLevel, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    for (const char* const machine : {"Piston", "SmeltingPot"}) {
        SCOPED_TRACE(machine);
        const std::string name = std::string("\"[^\"]*") + machine + "\"";
        // Matches a quoted name that ends in the machine's name, whatever path stands before it;
        // [^"]* keeps the match inside one pair of quotes.
        const std::regex sent("AnimSync: " + name + " time ([0-9.]+) sent");
        // Two updates in a row: the client takes the very time the host sent and never runs behind it.
        int hostAt = static_cast<int>(hostFrom);
        for (int update = 0; update < 2; ++update) {
            // The search starts one line past the last hit. Without the + 1 the second pass would
            // find the first update's line again and prove nothing about a second one.
            hostAt = host.WaitForLine("AnimSync: " + name + " time [0-9.]+ sent", GameProcess::DefaultWait,
                                      static_cast<std::size_t>(hostAt) + 1);
            ASSERT_GE(hostAt, 0) << pair.Logs();
            std::smatch match;
            const std::string line = host.Line(static_cast<std::size_t>(hostAt));
            ASSERT_TRUE(std::regex_match(line, match, sent)) << line;
            const std::string time = match[1].str();
            // The host's time goes in as escaped text and adds no group, so group 1 is the
            // client's clock and group 2 its synced time.
            const std::string taken = "AnimSync: " + name + " time " + MachineryLiterally(time) +
                                      " taken, clock ([0-9.]+), synced ([0-9.]+)";
            const int clientAt = client.WaitForLine(taken, GameProcess::DefaultWait, clientFrom);
            ASSERT_GE(clientAt, 0) << line << "\n" << pair.Logs();
            std::smatch values;
            const std::string clientLine = client.Line(static_cast<std::size_t>(clientAt));
            ASSERT_TRUE(std::regex_match(clientLine, values, std::regex(taken)));
            // Greater is allowed as well as equal, because the client may already be ahead of the
            // time it was sent; only a value behind the host's fails.
            EXPECT_GE(std::strtod(values[1].str().c_str(), nullptr), std::strtod(time.c_str(), nullptr)) << clientLine;
            EXPECT_GE(std::strtod(values[2].str().c_str(), nullptr), std::strtod(time.c_str(), nullptr)) << clientLine;
        }
    }
    // Both run the cycle themselves on that clock.
    EXPECT_GE(client.WaitForLine("Machinery: piston \"[^\"]*Piston\" slams \\(Piston\\|Slam(Left|Right)\\) at .*",
                                 GameProcess::DefaultWait, clientFrom),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Machinery: smelter \"[^\"]*SmeltingPot\" starts fire at .*", GameProcess::DefaultWait,
                                 clientFrom),
              0)
        << pair.Logs();

    const std::string id = host.WaitForCapture("AnimSync: \"[^\"]*Piston\" network id ([0-9]+), .*");
    ASSERT_FALSE(id.empty()) << pair.Logs();
    ForgingMachine forger;
    ASSERT_TRUE(forger.Start(pair.port, std::strtoull(id.c_str(), nullptr, 10))) << pair.Logs();
    // The time 5000 lies far above the limit of 1000 checked below, so a host clock moved by this
    // call would show in its next update.
    EXPECT_TRUE(forger.network.CallRPC(GetRPCName(RPCNames::NetworkAnimSyncComponent_ClientReceiveTimeUpdate),
                                       &forger.target, 5000.0f, Net::UnassignedNetworkGuid));
    // The refusal is read from the host's log while the forging machine is kept running, as the
    // host's answer to the call is visible nowhere else in this test.
    EXPECT_TRUE(forger.PumpUntil([&] {
        return !host.Matching("Kestrum: remote call \"NetworkAnimSyncComponent::ClientReceiveTimeUpdate\" from "
                              "[0-9a-f]+ refused: .*")
                    .empty();
    })) << pair.Logs();
    // The host's next update still carries its own clock.
    const int after = host.WaitForLine("AnimSync: \"[^\"]*Piston\" time [0-9.]+ sent", GameProcess::DefaultWait,
                                       host.Lines().size());
    ASSERT_GE(after, 0) << pair.Logs();
    std::smatch next;
    const std::string nextLine = host.Line(static_cast<std::size_t>(after));
    ASSERT_TRUE(std::regex_match(nextLine, next, std::regex("AnimSync: \"[^\"]*Piston\" time ([0-9.]+) sent")));
    EXPECT_LT(std::strtod(next[1].str().c_str(), nullptr), 1000.0) << nextLine;
    // The forged time must not have reached the client through the host either, and none of the
    // host's genuine updates may have been refused there.
    EXPECT_TRUE(client.Matching("AnimSync: .* time 5000.000 .*").empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching("AnimSync: .* refused: .*").empty()) << pair.Logs();
    EXPECT_TRUE(host.IsRunning()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

} // namespace
} // namespace Kestrum::Test
