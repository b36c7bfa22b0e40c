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
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure4", 0, hostLevel, clientLevel, why)) << why;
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

// The sample game hosting the gameplay test level in this process, and a bare machine joined to it that sends
// the robot spawn only the host may send, addressed to the host's own robot track.
class CampfireForgedSpawnTest : public SampleGameTest {
protected:
    CampfireForgedSpawnTest() : SampleGameTest("campfire-forged-spawn") {}

    void SetUp() override
    {
        WriteTextFile(m_userData.GetPath() / "script.input", "mission Adventure4 0\n");
        const std::string script = "-inputscript=" + (m_userData.GetPath() / "script.input").string();
        const Arguments arguments = {"game", script.c_str(), "-Host", "-Port=0"};
        m_application = std::make_unique<CorvaneGameApp>(MakeEngine(String(KESTRUM_CONTENT_DIR "/"), arguments));
        ASSERT_TRUE(m_application->IsEngineStarted());
        m_application->Initialize();
        ASSERT_TRUE(m_application->IsInitialized());
        ASSERT_TRUE(
            RunFramesUntil(30 * 60, [this] { return m_application->IsPlaying() && Player::GetPlayerCount() > 0; }));
    }

    bool Run(const std::function<bool()>& condition)
    {
        return TestSupport::WaitUntil([&] {
            m_application->GetEngine().Tick();
            m_application->Update(1.0f / 60.0f);
            forger.Update(1.0f / 60.0f);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            return condition();
        });
    }

    NetworkManager forger;
    Net::NetworkIDObject track;
};

Campfire_FxSpawnRobot* FindGateRobotTrack()
{
    for (std::uint32_t index = 0; index < CampfireMoment::GetMomentCount(); ++index) {
        CampfireMoment* const moment = CampfireMoment::GetMoment(index);
        if (!moment || !moment->GetOwner() || GetObjectLocalName(*moment->GetOwner()) != String("CampfireGate"))
            continue;
        const std::vector<Campfire_FxSpawnRobot*> tracks =
            CampfireTest::CampfireTracksOf<Campfire_FxSpawnRobot>(moment->GetEffectHandle());
        return tracks.empty() ? nullptr : tracks.front();
    }
    return nullptr;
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
    NetworkManager& host = *NetworkManager::GetInstance();
    ASSERT_TRUE(host.IsServer());
    Campfire_FxSpawnRobot* const robotTrack = FindGateRobotTrack();
    ASSERT_NE(robotTrack, nullptr);
    ASSERT_TRUE(robotTrack->HasNetworkIdentity());
    ASSERT_TRUE(forger.Initialize());
    forger.Connect(String(("127.0.0.1|" + std::to_string(host.GetListeningPort())).c_str()));
    ASSERT_TRUE(Run([&] { return host.GetConnectionCount() == 1 && forger.GetConnectionCount() == 1; }));
    track.SetNetworkIDManager(forger.GetNetworkIDManager());
    ASSERT_TRUE(track.SetNetworkID(robotTrack->GetNetworkIdentity().GetNetworkID()));
    track.SetParent(this);
    const std::uint32_t robotsBefore = CountForgeTestRobots();

    const std::uint16_t replicationId = 1400;
    testing::internal::CaptureStderr();
    EXPECT_TRUE(forger.CallRPC(GetRPCName(RPCNames::Campfire_FxSpawnRobot_ClientActivate), &track, replicationId,
                               static_cast<std::uint64_t>(replicationId), "TestBot", Net::UnassignedNetworkGuid));
    const std::regex refusal("(Kestrum: remote call|Campfire:) \"Campfire_FxSpawnRobot::ClientActivate\" from "
                             "[0-9a-f]+ refused: .*");
    bool refused = false;
    std::string log;
    Run([&] {
        log += testing::internal::GetCapturedStderr();
        refused = std::regex_search(log, refusal);
        if (!refused)
            testing::internal::CaptureStderr();
        return refused;
    });
    if (!refused)
        log += testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refused) << log;
    EXPECT_EQ(log.find("Campfire: robot \""), std::string::npos) << log;
    EXPECT_EQ(robotTrack->GetLiveCount(), 0);
    EXPECT_EQ(robotTrack->GetSpawnedRobotCount(), 0u);
    EXPECT_EQ(Robot::FindRobotByNetworkId(replicationId), nullptr);
    EXPECT_EQ(CountForgeTestRobots(), robotsBefore);
}

} // namespace Kestrum::Test
