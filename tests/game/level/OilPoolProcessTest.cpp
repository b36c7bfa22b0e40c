/*
 * Starts a host and a client as separate processes and checks through their logs that burning oil
 * pools are replicated. An input script moves the host's player into the trigger after both have
 * reached the level. The test then waits for each state of each pool on the host and on the
 * client.
 */
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const OilRefused = "Oil: pool .*refused.*";

// The tail lets further details follow the state.
std::string HostLine(const int pool, const char* const state)
{
    return "Oil: pool \"OilPool" + std::to_string(pool) + "\" state " + state + ".*";
}

std::string ClientLine(const int pool, const char* const state)
{
    return "Oil: pool \"OilPool" + std::to_string(pool) + "\" takes state " + state + " from the host.*";
}

} // namespace

// On the gameplay test level the host's player walks into the oil chain's trigger: every pool of the client follows
// the host's states, oil, burning and gone, and no replicated state is refused.
TEST(OilPoolProcess, TheChainsStatesReachTheClientAsItBurns)
{
    const Kestrum::Test::TemporaryFolder folder("oil-pool-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n3.00 teleport 4320 0 20\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                  {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0"}, "Adventure4", hostLevel,
                                  clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    // Searches begin at the line where each process reached the level, so earlier output cannot
    // satisfy them.
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    for (const char* const state : {"burning", "gone"}) {
        // The order in which the fire spreads: the middle pool, its neighbours, then the ends.
        for (const int pool : {3, 2, 4, 1, 5}) {
            SCOPED_TRACE(std::to_string(pool) + " " + state);
            EXPECT_GE(host.WaitForLine(HostLine(pool, state), GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
            EXPECT_GE(client.WaitForLine(ClientLine(pool, state), GameProcess::DefaultWait, clientFrom), 0)
                << pair.Logs();
        }
    }
    EXPECT_TRUE(host.Matching(OilRefused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(OilRefused).empty()) << pair.Logs();
    // The pattern ends right after the state, so the client's own lines, which go on with "from
    // the host", do not match it.
    EXPECT_TRUE(client.Matching("Oil: pool .* state (oil|burning|gone)$").empty()) << "the client decides nothing";

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
