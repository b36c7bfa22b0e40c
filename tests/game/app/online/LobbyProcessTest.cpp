#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

using Testing::GamePair;
using Testing::GameProcess;

const std::string HostStartScript = std::string(KESTRUM_SCRIPTS_DIR) + "/LobbyHostStart.input";
const std::string QuickmatchStartScript = std::string(KESTRUM_SCRIPTS_DIR) + "/LobbyQuickmatchStart.input";

// The start-up's report of menu movies the UI package does not hold yet.
const std::string LobbyMovieMissing = "GUI: movies not in the UI package yet, not preloaded: .*\\bLobby3\\b.*";

const std::string LocalPlayer = "Corvane: player of session player [0-9]+ joined: slot [0-9]+, set [0-9]+, "
                                "network id [0-9]+, local";
const std::string RemotePlayer = "Corvane: player of session player [0-9]+ joined: slot [0-9]+, set [0-9]+, "
                                 "network id [0-9]+, remote";

} // namespace

// "-Host -lobby" waits in the lobby with the session created; the "-Join" client lands in the same lobby; the host's
// start closes both lobbies and the players of both machines come into the van.
TEST(LobbyProcessTest, AHostStartsTheGameFromTheLobbyWithAJoinedClient)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-lobby", "-inputscript=" + HostStartScript}, {"-SteamId=2", "-SteamName=Bob"}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int waiting = host.WaitForLine("Corvane: the hosted session waits in the lobby");
    ASSERT_GE(waiting, 0) << pair.Logs();
    if (!host.Matching(LobbyMovieMissing).empty())
        GTEST_SKIP() << "the lobby's movie is not in the UI package";
    ASSERT_GE(client.WaitForLine("Lobby: this client waits in the lobby for the host's start"), 0) << pair.Logs();
    const int started = host.WaitForLine("Corvane: the lobby closed; the session is started");
    ASSERT_GE(started, 0) << pair.Logs();
    // No player came before the start.
    const int firstHostPlayer = host.WaitForLine(LocalPlayer);
    ASSERT_GE(firstHostPlayer, 0) << pair.Logs();
    EXPECT_GT(firstHostPlayer, started) << pair.Logs();
    EXPECT_GE(host.WaitForLine(RemotePlayer), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(LocalPlayer), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(RemotePlayer), 0) << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

// A host in quick match and a machine whose quick match searches: the search finds the host's public lobby and joins,
// the host's countdown reaches the client within the lobby's delay, and the game starts on both.
TEST(LobbyProcessTest, AQuickMatchFindsTheHostAndBothCountDownToTheStart)
{
    Testing::MachineTurn turn;
    turn.Take();
    const TemporaryFolder userData{"lobby-quickmatch-process"};
    const ScopedEnvironmentVariable dataHome{"XDG_DATA_HOME", userData.GetPath().string()};
    GameProcess host;
    ASSERT_TRUE(host.Start({"-Host", "-Port=0", "-lobby", "-quickmatch", "-inputscript=" + HostStartScript}));
    const auto logs = [&](GameProcess& client) { return host.Log("host") + client.Log("client"); };
    ASSERT_NE(host.WaitForHostPort(), 0) << host.Log("host");
    ASSERT_GE(host.WaitForLine("Corvane: the hosted session waits in the lobby for a quick match"), 0)
        << host.Log("host");
    if (!host.Matching(LobbyMovieMissing).empty())
        GTEST_SKIP() << "the lobby's movie is not in the UI package";
    GameProcess client;
    ASSERT_TRUE(client.Start(
        {"-lobby", "-quickmatch", "-SteamId=2", "-SteamName=Bob", "-inputscript=" + QuickmatchStartScript}));
    ASSERT_GE(client.WaitForLine("Corvane: this machine waits in the lobby for a quick match"), 0) << logs(client);
    ASSERT_GE(client.WaitForLine("Kestrum: quick match joins the game at .*"), 0) << logs(client);
    ASSERT_GE(host.WaitForLine("Corvane: the quick-match countdown goes to the clients: [0-9.]+ s"), 0) << logs(client);
    ASSERT_GE(client.WaitForLine("Corvane: the host's quick-match countdown: [0-5]\\.[0-9] s"), 0) << logs(client);
    const int started = host.WaitForLine("Corvane: the lobby closed; the session is started");
    ASSERT_GE(started, 0) << logs(client);
    EXPECT_GT(host.WaitForLine(LocalPlayer), started) << logs(client);
    EXPECT_GE(host.WaitForLine(RemotePlayer), 0) << logs(client);
    EXPECT_GE(client.WaitForLine("Corvane: the host started the level .*"), 0) << logs(client);
    EXPECT_GE(client.WaitForLine(RemotePlayer), 0) << logs(client);
    EXPECT_EQ(client.Stop(), 0) << logs(client);
    EXPECT_EQ(host.Stop(), 0) << host.Log("host");
}

} // namespace Kestrum::Test
