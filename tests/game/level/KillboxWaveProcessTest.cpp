/*
 * Plays one survival mission on two real game processes, a host and a client, while a third
 * machine inside the test sends wave calls it has no right to send. Nothing is read from the
 * games' memory: the killbox's network id, the refusals and the wave numbers are all taken from
 * the processes' log lines. The order matters, since the id must be logged before the forged calls
 * can be aimed, and the wave lists are compared only once both logs show wave 2.
 */
#include "core/text/String.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/engine/EngineTestSupport.h"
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
#include <vector>

namespace Kestrum::Test {
namespace {

using Testing::ForgingMachine;
using Testing::GamePair;
using Testing::GameProcess;

// The longest wait for the forger and, separately, for each machine's second wave.
constexpr std::chrono::milliseconds WaveWait{std::chrono::minutes(4)};

// The one capture group yields the id. The wave count and target are fixed text, so a killbox with
// other numbers does not match and the capture comes back empty.
const char* const KillboxLine = "Survival: killbox \"SurvivalMode\" counts 3 waves, target 2, network id ([0-9]+)";
const char* const WaveStarts = "Survival: wave ([0-9]+) of 3 starts";

// Both machines' players aim right and fire from just before the first wave until past the second.
std::string FiringScript(const char* const mission)
{
    // The mission text is put in front as it is, so it must end its own line; the client passes an
    // empty string and its script starts at "players 2".
    return std::string(mission) + "players 2\n0.50 axis RightX 1\n20.50 axis RightTrigger 1\n33.00 axis RightTrigger 0\n";
}

// Crate's survival arena on two machines: the client's waves start as the host's do (waves 1 and 2, the same
// numbers in the same order), and the host refuses the wave calls a client forges (its own two handlers and the
// network layer for the host-only current wave) without its count moving.
TEST(KillboxWaveProcess, TheClientsWavesFollowTheHostsAndForgedWaveCallsAreRefused)
{
    const TemporaryFolder folder("killbox-wave-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    WriteTextFile(hostScript, FiringScript("mission Adventure1 0\n"));
    WriteTextFile(clientScript, FiringScript(""));
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure1", 0, hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    // The id is known only once the host has logged its killbox, so it is read from there and then
    // parsed as a decimal number for the forger's target.
    const std::string id = host.WaitForCapture(KillboxLine);
    ASSERT_FALSE(id.empty()) << pair.Logs();
    ForgingMachine forger(WaveWait);
    ASSERT_TRUE(forger.Start(pair.port, std::strtoull(id.c_str(), nullptr, 10))) << pair.Logs();
    NetworkManager& network = forger.network;
    // These results say nothing about the host's answer; that is judged from its log by the wait
    // below.
    EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::KillboxWaveEventComponent_EndWave), &forger.target,
                                Net::UnassignedNetworkGuid));
    EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::KillboxWaveEventComponent_StartWave), &forger.target,
                                Net::UnassignedNetworkGuid));
    EXPECT_TRUE(network.CallRPC(GetRPCName(RPCNames::KillboxWaveEventComponent_ClientReceiveCurrentWave),
                                &forger.target, std::int32_t{3}, Net::UnassignedNetworkGuid));
    // Each refusal has its own pattern, so they may arrive in any order, but all three must be
    // logged before the wait succeeds.
    EXPECT_TRUE(forger.PumpUntil([&] {
        return !host.Matching("Survival: EndWave from [0-9a-f]+ refused: this machine is the host").empty() &&
               !host.Matching("Survival: StartWave from [0-9a-f]+ refused: this machine is the host").empty() &&
               !host.Matching("Kestrum: remote call \"KillboxWaveEventComponent::ClientReceiveCurrentWave\" from "
                              "[0-9a-f]+ refused: .*")
                    .empty();
    })) << pair.Logs();

    const int hostSecond = host.WaitForLine("Survival: wave 2 of 3 starts", WaveWait);
    ASSERT_GE(hostSecond, 0) << pair.Logs();
    ASSERT_GE(client.WaitForLine("Survival: wave 2 of 3 starts", WaveWait), 0) << pair.Logs();
    const std::vector<std::regex> starts = {std::regex(WaveStarts)};
    // The casts need levels of 0 or more: the -1 both start with would become the largest size_t.
    const std::vector<std::string> hostWaves = host.Captures(starts, static_cast<std::size_t>(hostLevel));
    const std::vector<std::string> clientWaves = client.Captures(starts, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(hostWaves.size(), 2u) << pair.Logs();
    EXPECT_EQ(hostWaves[0], "1") << pair.Logs();
    EXPECT_EQ(hostWaves[1], "2") << pair.Logs();
    ASSERT_GE(clientWaves.size(), 2u) << pair.Logs();
    // Only the first two waves are compared, because one machine may already have logged the
    // third; the size checks above keep begin() + 2 in range.
    EXPECT_EQ(std::vector<std::string>(clientWaves.begin(), clientWaves.begin() + 2),
              std::vector<std::string>(hostWaves.begin(), hostWaves.begin() + 2))
        << pair.Logs();
    // The forged end would have counted a wave 0 cleared before the first began.
    EXPECT_TRUE(host.Matching("Survival: wave 0 cleared").empty()) << pair.Logs();
    // Exactly one line: a second would mean that the same wave was counted twice.
    EXPECT_EQ(host.Matching("Survival: wave 1 cleared").size(), 1u) << pair.Logs();
    EXPECT_TRUE(client.Matching("Survival: .* refused: .*").empty()) << pair.Logs();
    EXPECT_TRUE(host.IsRunning()) << pair.Logs();

    // The client leaves while the host is still running, and both must exit with code 0.
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

} // namespace
} // namespace Kestrum::Test
