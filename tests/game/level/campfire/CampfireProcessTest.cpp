#include "core/text/String.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const GateStarts = "Campfire: \".*CampfireGate\" starts";
const char* const GateEnds = "Campfire: \".*CampfireGate\" ends with event \"CampfireGateOpened\"";
const char* const ActivateRefused =
    "Kestrum: remote call \"CampfireMoment::ClientActivate\" from [0-9a-f]+ refused: not from a sender it allows";

// The slots the gate's moment filled and the objects it filled them with, in the order logged.
std::vector<std::string> GateTakes(const GameProcess& game)
{
    return game.Captures({std::regex("Campfire: \".*CampfireGate\" takes ([A-Za-z0-9]+ \".*\")")});
}

// The end events the gate's moment logged.
std::vector<std::string> GateEndEvents(const GameProcess& game)
{
    return game.Captures({std::regex("Campfire: \".*CampfireGate\" ends with event \"(.*)\"")});
}

constexpr std::chrono::milliseconds ForgerWait{std::chrono::minutes(2)};

// A machine joined to the host with a bare network manager, sending what only the host may send.
struct CampfireActivateForger {
    bool Start(const std::uint16_t port, const std::uint64_t momentId)
    {
        if (!network.Initialize())
            return false;
        moment.SetNetworkIDManager(network.GetNetworkIDManager());
        if (!moment.SetNetworkID(momentId))
            return false;
        moment.SetParent(this);
        network.Connect(Kestrum::String(("127.0.0.1|" + std::to_string(port)).c_str()));
        return PumpUntil([&] { return network.GetConnectionCount() == 1; });
    }

    bool PumpUntil(const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + ForgerWait;
        while (std::chrono::steady_clock::now() < end) {
            network.Update(0.016f);
            if (condition())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    Kestrum::NetworkManager network;
    Kestrum::Net::NetworkIDObject moment;
};

} // namespace

// Once both players are in the mission the host's player walks right and jumps into the gate's lookout trigger:
// the host starts the moment and calls its clients, and both machines log the start, the same actors taken (the
// level's robot, door and lamp at load, the host's player on demand) and the same end event. The client refuses
// nothing the host sent.
TEST(CampfireProcess, TheGateStartedOnTheHostPlaysOnTheClientWithTheSameActorsAndEnd)
{
    const Kestrum::Test::TemporaryFolder folder("campfire-process-gate");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\n"
                                             "players 2\n"
                                             "1.00 axis LeftX 1\n"
                                             "1.40 button A 1\n"
                                             "1.50 button A 0\n"
                                             "1.70 axis LeftX 0\n");
    Kestrum::Test::WriteTextFile(clientScript, "players 2\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                  {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0",
                                   "-inputscript=" + clientScript},
                                  "Adventure4", hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int hostStart = host.WaitForLine(GateStarts, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(hostStart, 0) << pair.Logs();
    const int clientStart =
        client.WaitForLine(GateStarts, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(clientStart, 0) << pair.Logs();
    ASSERT_GE(host.WaitForLine(GateEnds, GameProcess::DefaultWait, static_cast<std::size_t>(hostStart)), 0)
        << pair.Logs();
    ASSERT_GE(client.WaitForLine(GateEnds, GameProcess::DefaultWait, static_cast<std::size_t>(clientStart)), 0)
        << pair.Logs();

    const std::vector<std::string> takenOnHost = GateTakes(host);
    const std::vector<std::string> takenOnClient = GateTakes(client);
    for (const char* const slot : {"Actor0 \".*CampfireRobot\"", "Actor1 \".*CampfireDoor\"",
                                   "Actor2 \".*CampfireLamp\"", "Player0 \".*\""}) {
        const std::regex expression(slot);
        const auto matches = [&](const std::string& taken) { return std::regex_match(taken, expression); };
        EXPECT_EQ(std::count_if(takenOnHost.begin(), takenOnHost.end(), matches), 1) << slot << "\n" << pair.Logs();
    }
    EXPECT_EQ(takenOnClient, takenOnHost) << pair.Logs();
    EXPECT_EQ(GateEndEvents(client), GateEndEvents(host)) << pair.Logs();
    EXPECT_EQ(GateEndEvents(host).size(), 1u) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Campfire: actor event 1 for Actor0", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientStart)),
              0)
        << "the client fires the trigger-actor-event track on the host's call\n" << pair.Logs();
    EXPECT_TRUE(client.Matching(ActivateRefused).empty()) << pair.Logs();
    EXPECT_TRUE(host.Matching("Campfire: .* could not start: .*").empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

// A machine joined to a hosting game forges the moment's activation, which only the host sends: the host refuses it
// and logs why, and its moment stays dormant.
TEST(CampfireProcess, AForgedActivationFromAClientIsRefusedByTheHost)
{
    const Kestrum::Test::TemporaryFolder folder("campfire-process-forged");
    const std::string script = (folder.GetPath() / "host.input").string();
    Kestrum::Test::WriteTextFile(script, "mission Adventure4 0\n");
    GamePair pair;
    pair.turn.Take();
    GameProcess& host = pair.host;
    ASSERT_TRUE(host.Start({"-Host", "-Port=0", "-inputscript=" + script}));
    const std::uint16_t port = host.WaitForHostPort();
    ASSERT_NE(port, 0) << host.Log("host");
    const std::string id = host.WaitForCapture("Campfire: \".*CampfireGate\" network id ([0-9]+)");
    ASSERT_FALSE(id.empty()) << host.Log("host");

    CampfireActivateForger forger;
    ASSERT_TRUE(forger.Start(port, std::strtoull(id.c_str(), nullptr, 10))) << host.Log("host");
    EXPECT_TRUE(forger.network.CallRPC(Kestrum::GetRPCName(Kestrum::RPCNames::CampfireMoment_ClientActivate),
                                       &forger.moment, Kestrum::Net::UnassignedNetworkGuid));
    EXPECT_TRUE(forger.PumpUntil([&] { return !host.Matching(ActivateRefused).empty(); })) << host.Log("host");
    EXPECT_TRUE(host.Matching(GateStarts).empty()) << host.Log("host");
    EXPECT_TRUE(host.IsRunning()) << host.Log("host");
    EXPECT_EQ(host.Stop(), 0) << host.Log("host");
}
