#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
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
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                  {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0",
                                   "-inputscript=" + clientScript},
                                  "Adventure4", hostLevel, clientLevel, why))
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
        const std::vector<std::string> onHost = BarrelLevels(host, barrel, hostFrom);
        const std::vector<std::string> onClient = BarrelLevels(client, barrel, clientFrom);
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
    EXPECT_TRUE(host.Matching(HitEffectRefused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(HitEffectRefused).empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
