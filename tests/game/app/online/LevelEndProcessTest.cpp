#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// The gameplay test level ends at an object of its own once the last checkpoint is reached.
bool GameplayTestLevelHasAnEnd()
{
#ifdef KESTRUM_SCRIPTS_DIR
    std::ifstream file(KESTRUM_SCRIPTS_DIR "/../levels/GameplayTest.level");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    return text.find("ObjectType = ChangeLevelEvent") != std::string::npos;
#else
    return false;
#endif
}

// Rank, player and kills of each rank line after `from`, in the order logged.
std::vector<std::string> RankLines(const GameProcess& process, const std::size_t from)
{
    static const std::regex rank("GameMode: rank ([0-9]+ .* kills [0-9]+) nuts .*");
    return process.Captures({rank}, from);
}

} // namespace

// The host's player teleports into the last checkpoint's trigger; the level's end object completes the level on
// the host, which tells the client: both log the same ranks.
TEST(LevelEndProcess, TheHostsCompletionReachesTheClientWithTheSameRanks)
{
    if (!GameplayTestLevelHasAnEnd())
        GTEST_SKIP() << "the gameplay test level has no change-level object";
    const Kestrum::Test::TemporaryFolder folder("level-end-process");
    const std::string hostScript = (folder.GetPath() / "exit.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n2.00 teleport 6100 0 200\n");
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

    const std::string completed = "Corvane: level \".*\" completed for 2 players";
    const int onHost = host.WaitForLine(completed, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(onHost, 0) << pair.Logs();
    const int onClient =
        client.WaitForLine(completed, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(onClient, 0) << pair.Logs();
    // The host's mode logs its ranking as it shares the nuts out, before its completion line; the client ranks by
    // the statistics the host sent once it hears of the completion.
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(onClient);
    EXPECT_GE(host.WaitForLine("GameMode: rank 2 .*", GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine("GameMode: rank 2 .*", GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
    const std::vector<std::string> hostRanks = RankLines(host, hostFrom);
    const std::vector<std::string> clientRanks = RankLines(client, clientFrom);
    ASSERT_EQ(hostRanks.size(), 2u) << pair.Logs();
    EXPECT_EQ(clientRanks, hostRanks) << pair.Logs();
    EXPECT_GE(host.WaitForLine("GameMode: score to beat .*", GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
