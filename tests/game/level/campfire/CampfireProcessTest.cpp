#include "core/objects/Object.h"
#include "core/text/String.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/player/Player.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/game/GameProcess.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/campfire/CampfireForgedHostTest.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const GateStarts = "Campfire: \".*CampfireGate\" starts";
const char* const GateEnds = "Campfire: \".*CampfireGate\" ends with event \".*CampfireGateOpened\"";
const char* const ActivateRefused =
    "Kestrum: remote call \"CampfireMoment::ClientActivate\" from [0-9a-f]+ refused: not from a sender it allows";

// The slots the gate's moment filled with level objects and players and the objects it filled them with, in the
// order logged. The robots its tracks spawn into slots 8 and 9 are named by each machine's own controller count.
std::vector<std::string> GateTakes(const GameProcess& game)
{
    return game.Captures({std::regex("Campfire: \".*CampfireGate\" takes ((?:Actor[0-7]|Player[0-9]+) \".*\")")});
}

// The end events the gate's moment logged.
std::vector<std::string> GateEndEvents(const GameProcess& game)
{
    return game.Captures({std::regex("Campfire: \".*CampfireGate\" ends with event \"(.*)\"")});
}

} // namespace

// Once both players are in the mission the host's player walks right and jumps into the gate's lookout trigger:
// the host starts the moment and calls its clients, and both machines log the start, the same actors taken (the
// level's robot, door and lamp at load, the host's player on demand) and the same end event. The client refuses
// nothing the host sent.
TEST(CampfireProcess, TheGateStartedOnTheHostPlaysOnTheClientWithTheSameActorsAndEnd)
{
    const Kestrum::Test::TemporaryFolder folder("campfire-process-gate");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(Kestrum::Test::StartGatePair(folder, pair, hostLevel, clientLevel, why)) << why;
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

namespace Kestrum::Test {
namespace {

class CampfireForgedClientTest : public CampfireForgedHostTest {
protected:
    CampfireForgedClientTest() : CampfireForgedHostTest("campfire-forged-client") {}
};

} // namespace

// A machine joined to the hosting game forges the gate's activation, which only the host sends, addressed to the
// host's moment: the host refuses it and logs why, and its moment stays dormant.
TEST_F(CampfireForgedClientTest, AForgedActivationFromAClientIsRefusedByTheHost)
{
    CampfireMoment* const gate = FindGate();
    ASSERT_NE(gate, nullptr);
    ASSERT_NO_FATAL_FAILURE(JoinForger(gate->GetNetworkObject().GetNetworkID()));

    EXPECT_TRUE(forger.CallRPC(GetRPCName(RPCNames::CampfireMoment_ClientActivate), &target,
                               Net::UnassignedNetworkGuid));
    std::string log;
    const bool refused = RunUntilLogged(std::regex(ActivateRefused), log);
    EXPECT_TRUE(refused) << log;
    EXPECT_EQ(gate->GetState() & CampfireMoment::Started, 0u) << log;
    EXPECT_EQ(log.find("Campfire: \""), std::string::npos) << log;
    EXPECT_NE(gate->GetEffectHandle(), nullptr) << "still dormant";
}

} // namespace Kestrum::Test
