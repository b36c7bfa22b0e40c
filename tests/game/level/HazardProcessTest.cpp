#include "core/math/Vector3D.h"
#include "core/text/String.h"
#include "online/NetworkManager.h"
#include "online/RPCTable.h"
#include "platform/net/NetworkIDObject.h"
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/ForgingMachine.h"
#include "tests/game/GameProcess.h"
#include "world/components/RPCName.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const HitEffectRefused = "Hazards: refused PlayHitEffect .*";

// The damage levels the game logged for the barrel, in order.
std::vector<std::string> BarrelLevels(const GameProcess& game, const std::string& barrel, const std::size_t from)
{
    return game.Captures({std::regex("Hazards: \".*" + barrel + "\" damage level ([0-9]+)")}, from);
}

// Both machines saw the barrel pass levels ending in its explosion, the client only levels the host passed, in order.
void ExpectLevelsAgree(GamePair& pair, const std::string& barrel, const std::size_t hostFrom,
                       const std::size_t clientFrom)
{
    const std::vector<std::string> onHost = BarrelLevels(pair.host, barrel, hostFrom);
    const std::vector<std::string> onClient = BarrelLevels(pair.client, barrel, clientFrom);
    ASSERT_FALSE(onHost.empty());
    ASSERT_FALSE(onClient.empty());
    EXPECT_EQ(onHost.back(), "3") << pair.Logs();
    EXPECT_EQ(onClient.back(), "3") << pair.Logs();
    // The client follows the host's replicated level, which may pass over a level the host held briefly.
    for (std::size_t index = 0; index < onClient.size(); ++index) {
        EXPECT_NE(std::find(onHost.begin(), onHost.end(), onClient[index]), onHost.end())
            << "level " << onClient[index] << " on the client only\n" << pair.Logs();
        if (index > 0) {
            EXPECT_GT(onClient[index], onClient[index - 1]);
        }
    }
}

#ifdef KESTRUM_SCRIPTS_DIR
// The win script's walk across the gameplay test level, firing right, for the second player of a pair.
std::string ClientWalkScript()
{
    std::ifstream file(KESTRUM_SCRIPTS_DIR "/GameplayTestWin.input");
    std::ostringstream script;
    // Pressed again once the joined player holds his rifle: a press from before he could fire does not count.
    script << "players 2\n2.00 axis RightTrigger 0\n2.10 axis RightTrigger 1\n";
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("mission ", 0) != 0)
            script << line << "\n";
    }
    return script.str();
}
#endif

} // namespace

// The host's player fires at the barrels until both are gone (the near one shields the far one): the client follows
// the host's levels, and both machines see each barrel pass the same levels and explode. Neither refuses a hit
// effect: the host's reach the client from the host.
TEST(HazardProcess, BarrelsShotOnTheHostExplodeAlikeOnBothMachines)
{
    const Kestrum::Test::TemporaryFolder folder("hazard-process-barrels");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\n"
                                             "players 2\n"
                                             "1.00 teleport 2050 0 20\n"
                                             "1.50 axis RightX 1\n"
                                             "1.60 axis RightTrigger 1\n");
    Kestrum::Test::WriteTextFile(clientScript, "players 2\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure4", 0, hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    for (const std::string barrel : {"Barrel1", "Barrel2"}) {
        SCOPED_TRACE(barrel);
        const std::string exploded = "Hazards: \".*" + barrel + "\" exploded at .*";
        ASSERT_GE(host.WaitForLine(exploded, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
        ASSERT_GE(client.WaitForLine(exploded, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
        ExpectLevelsAgree(pair, barrel, hostFrom, clientFrom);
    }
    EXPECT_TRUE(host.Matching(HitEffectRefused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(HitEffectRefused).empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

#ifdef KESTRUM_SCRIPTS_DIR
// The client's player walks across the level firing right while the host's stands idle at the start: the host's
// copy of the client's rifle goes with him, so his rounds reach the near barrel from where he stands; the host
// takes it through its levels to its explosion and the client follows. Disabled: the borrowed walk passes the
// barrels too quickly (or the checkpoint's catch-up puts both players beyond them) in most runs.
TEST(HazardProcess, DISABLED_TheClientsPlayerShootsABarrelAndBothMachinesAgree)
{
    const Kestrum::Test::TemporaryFolder folder("hazard-process-client-shot");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n");
    Kestrum::Test::WriteTextFile(clientScript, ClientWalkScript());
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure4", 0, hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    const std::string exploded = "Hazards: \".*Barrel1\" exploded at .*";
    ASSERT_GE(host.WaitForLine(exploded, std::chrono::minutes(3), hostFrom), 0) << pair.Logs();
    ASSERT_GE(client.WaitForLine(exploded, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
    ExpectLevelsAgree(pair, "Barrel1", hostFrom, clientFrom);
    EXPECT_FALSE(host.Matching("Weapon: \"rifle\" hit \".*Barrel1\" .*").empty())
        << "the client's rifle, the only one firing\n" << pair.Logs();
    EXPECT_TRUE(host.Matching(HitEffectRefused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(HitEffectRefused).empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
#endif

// A machine joined to a hosting game forges the hit-effect call, which only the host sends, at a barrel: the host
// refuses it and logs why, and the barrel stays as it was.
TEST(HazardProcess, AForgedHitEffectCallIsRefusedByTheHost)
{
    const Kestrum::Test::TemporaryFolder folder("hazard-process-forged-hit");
    const std::string script = (folder.GetPath() / "host.input").string();
    Kestrum::Test::WriteTextFile(script, "mission Adventure4 0\n");
    GamePair pair;
    pair.turn.Take();
    GameProcess& host = pair.host;
    ASSERT_TRUE(host.Start({"-Host", "-Port=0", "-inputscript=" + script}));
    const std::uint16_t port = host.WaitForHostPort();
    ASSERT_NE(port, 0) << host.Log("host");
    const std::string id = host.WaitForCapture("Hazards: \".*Barrel1\" network id ([0-9]+)");
    ASSERT_FALSE(id.empty()) << host.Log("host");

    Kestrum::Testing::ForgingMachine forger;
    ASSERT_TRUE(forger.Start(port, std::strtoull(id.c_str(), nullptr, 10))) << host.Log("host");
    EXPECT_TRUE(forger.network.CallRPC(Kestrum::GetRPCName(Kestrum::RPCNames::HazardComponent_PlayHitEffect),
                                       &forger.target, Kestrum::Vector3D(2360.0f, 0.0f, 40.0f),
                                       std::uint16_t{0}, std::uint16_t{2}, Kestrum::Net::UnassignedNetworkGuid));
    EXPECT_TRUE(forger.PumpUntil([&] {
        return !host.Matching("Hazards: refused PlayHitEffect for \".*Barrel1\": only clients play the host's hit "
                              "effects")
                    .empty();
    })) << host.Log("host");
    EXPECT_TRUE(host.Matching("Hazards: \".*Barrel1\" (damage level|exploded) .*").empty()) << host.Log("host");
    EXPECT_TRUE(host.IsRunning()) << host.Log("host");
    EXPECT_EQ(host.Stop(), 0) << host.Log("host");
}
