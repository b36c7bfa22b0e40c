#include "core/objects/Object.h"
#include "core/text/String.h"
#include "fx/runtime/FxInstance.h"
#include "game/level/campfire/CampfireMoment.h"
#include "game/level/campfire/CampfireSpawnTracks.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/core/threads/ThreadTestSupport.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"
#include "tests/game/level/campfire/CampfireForgedHostTest.h"
#include "tests/game/level/campfire/CampfireTestSupport.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const SpawnGateStarts = "Campfire: \".*CampfireGate\" starts";
const char* const SpawnGateEnds = "Campfire: \".*CampfireGate\" ends with event \".*\"";

// "<slot> <network id>" of every robot the gate's tracks spawned, in the order logged.
std::vector<std::string> GuardsSpawned(const GameProcess& game)
{
    return game.Captures({std::regex("Campfire: robot \"TestBot\" spawned into (Actor[89] with network id [0-9]+)")});
}

// "<network id> <slot> <live count>" of every spawned robot whose removal reached its track.
std::vector<std::string> GuardsGone(const GameProcess& game)
{
    return game.Captures(
        {std::regex("Campfire: robot with network id ([0-9]+ gone from Actor[89]; [0-9]+) of its track's robots live")});
}

} // namespace

// The host's player jumps into the gate's lookout: the host's two robot tracks spawn their test robots into slots 8
// and 9 and call the client, which spawns the same robots into the same slots under the host's network ids. The
// moment's actor events blow both up on each machine; each removal reaches its track there, whose live count
// drops to 0. The client refuses nothing the host sent.
TEST(CampfireSpawnProcess, TheGateRobotsSpawnOnTheClientUnderTheHostIdsAndGoOnBoth)
{
    const Kestrum::Test::TemporaryFolder folder("campfire-spawn-process");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(Kestrum::Test::StartGatePair(folder, pair, hostLevel, clientLevel, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int hostStart =
        host.WaitForLine(SpawnGateStarts, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(hostStart, 0) << pair.Logs();
    const int clientStart =
        client.WaitForLine(SpawnGateStarts, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(clientStart, 0) << pair.Logs();
    // Both guards gone on both machines: the second removal on each leaves its track with none.
    for (GameProcess* const game : {&host, &client}) {
        const int start = game == &host ? hostStart : clientStart;
        const int first = game->WaitForLine("Campfire: robot with network id [0-9]+ gone from Actor[89]; 0 .*",
                                            GameProcess::DefaultWait, static_cast<std::size_t>(start));
        ASSERT_GE(first, 0) << pair.Logs();
        ASSERT_GE(game->WaitForLine("Campfire: robot with network id [0-9]+ gone from Actor[89]; 0 .*",
                                    GameProcess::DefaultWait, static_cast<std::size_t>(first) + 1),
                  0)
            << pair.Logs();
        ASSERT_GE(game->WaitForLine(SpawnGateEnds, GameProcess::DefaultWait, static_cast<std::size_t>(start)), 0)
            << pair.Logs();
    }

    const std::vector<std::string> spawnedOnHost = GuardsSpawned(host);
    ASSERT_EQ(spawnedOnHost.size(), 2u) << pair.Logs();
    EXPECT_NE(spawnedOnHost[0], spawnedOnHost[1]);
    const std::vector<std::string> spawnedOnClient = GuardsSpawned(client);
    EXPECT_EQ(spawnedOnClient.size(), 2u) << pair.Logs();
    for (const std::string& spawned : spawnedOnHost)
        EXPECT_EQ(std::count(spawnedOnClient.begin(), spawnedOnClient.end(), spawned), 1)
            << spawned << ": the same slot under the host's id\n" << pair.Logs();

    // Each guard goes once on each machine, under the id it spawned with.
    const std::vector<std::string> goneOnHost = GuardsGone(host);
    const std::vector<std::string> goneOnClient = GuardsGone(client);
    EXPECT_EQ(goneOnHost.size(), 2u) << pair.Logs();
    EXPECT_EQ(goneOnClient.size(), 2u) << pair.Logs();
    for (const std::string& spawned : spawnedOnHost) {
        const std::string slot = spawned.substr(0, spawned.find(' '));
        const std::string id = spawned.substr(spawned.rfind(' ') + 1);
        const std::string gone = id + " gone from " + slot + "; 0";
        EXPECT_EQ(std::count(goneOnHost.begin(), goneOnHost.end(), gone), 1) << gone << "\n" << pair.Logs();
        EXPECT_EQ(std::count(goneOnClient.begin(), goneOnClient.end(), gone), 1) << gone << "\n" << pair.Logs();
    }
    EXPECT_TRUE(client.Matching("Campfire: .*(refused|not spawned|skipped).*").empty()) << pair.Logs();
    EXPECT_TRUE(host.Matching("Campfire: .*(refused|not spawned|could not start).*").empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

namespace Kestrum::Test {
namespace {

class CampfireForgedSpawnTest : public CampfireForgedHostTest {
protected:
    CampfireForgedSpawnTest() : CampfireForgedHostTest("campfire-forged-spawn") {}
};

Campfire_FxSpawnRobot* FindGateRobotTrack()
{
    CampfireMoment* const gate = CampfireForgedHostTest::FindGate();
    if (!gate)
        return nullptr;
    const std::vector<Campfire_FxSpawnRobot*> tracks =
        CampfireTest::CampfireTracksOf<Campfire_FxSpawnRobot>(gate->GetEffectHandle());
    return tracks.empty() ? nullptr : tracks.front();
}

std::uint32_t CountForgeTestRobots()
{
    std::uint32_t count = 0;
    for (Object* object = Object::GetFirstObject(); object; object = object->GetNextObject())
        if (dynamic_cast<const Robot*>(object->GetGameComponent()))
            ++count;
    return count;
}

} // namespace

// A machine joined to the hosting game forges the robot spawn, which only the host sends, addressed to the host's
// robot track of the dormant gate, with a robot type and ids that would pass on a client: the host refuses it and
// logs why, and no robot is spawned or counted.
TEST_F(CampfireForgedSpawnTest, AForgedRobotSpawnFromAClientIsRefusedByTheHost)
{
    Campfire_FxSpawnRobot* const robotTrack = FindGateRobotTrack();
    ASSERT_NE(robotTrack, nullptr);
    ASSERT_TRUE(robotTrack->HasNetworkIdentity());
    ASSERT_NO_FATAL_FAILURE(JoinForger(robotTrack->GetNetworkIdentity().GetNetworkID()));
    const std::uint32_t robotsBefore = CountForgeTestRobots();

    const std::uint16_t replicationId = 1400;
    EXPECT_TRUE(forger.CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate), &target, replicationId,
                               static_cast<std::uint64_t>(replicationId), "TestBot", Net::UnassignedNetworkGuid));
    const std::regex refusal("(Kestrum: remote call|Campfire:) \"Campfire_FxSpawnRobot::ClientActivate\" from "
                             "[0-9a-f]+ refused: .*");
    std::string log;
    const bool refused = RunUntilLogged(refusal, log);
    EXPECT_TRUE(refused) << log;
    EXPECT_EQ(log.find("Campfire: robot \""), std::string::npos) << log;
    EXPECT_EQ(robotTrack->GetLiveCount(), 0);
    EXPECT_EQ(robotTrack->GetSpawnedRobotCount(), 0u);
    EXPECT_EQ(Robot::FindRobotByNetworkId(replicationId), nullptr);
    EXPECT_EQ(CountForgeTestRobots(), robotsBefore);
}

} // namespace Kestrum::Test
