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

const std::string MissionStartLine = "Adventures: mission Adventure4 0 \\(\"GameplayTest\"\\) starts: .*";

// A pattern matching exactly this line.
std::string Literally(const std::string& line)
{
    return std::regex_replace(line, std::regex(R"([\\^$.|?*+()\[\]{}])"), "\\$&");
}

std::string SentrySpawned()
{
    return "Robots: \"(turret|suppressor)\" spawned by \"[^\"]*\\.Spawn_Sentry_1\" with network id [0-9]+";
}

} // namespace

// The gameplay test mission on two machines. Both start it alike: the same difficulty, rating, drop list and
// stars, the client's adventure list knowing the mission as the host's does. The host's player, put up by the
// sentry spawner, wakes it; the robots it draws from its spawn list appear on the client under the same ids and
// types.
TEST(GameplayMissionProcess, TheMissionAndItsSpawnListRobotsAreTheSameOnTheClient)
{
    const Kestrum::Test::TemporaryFolder folder("gameplay-mission-process");
    const std::string hostScript = (folder.GetPath() / "sentries.input").string();
    // The host's player goes up to the sentry spawner once both players are in the mission.
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n3.00 teleport -300 0 1150\n");
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" + hostScript},
                           {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0"}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string onHost = host.Line(static_cast<std::size_t>(std::max(host.WaitForLine(MissionStartLine), 0)));
    const std::string onClient =
        client.Line(static_cast<std::size_t>(std::max(client.WaitForLine(MissionStartLine), 0)));
    ASSERT_TRUE(std::regex_match(onHost, std::regex(MissionStartLine))) << pair.Logs();
    EXPECT_EQ(onClient, onHost) << pair.Logs();
    EXPECT_NE(onHost.find("drop list \"samplemissiondrops\""), std::string::npos) << onHost;
    EXPECT_NE(onHost.find("stars 1P 100/200/300/400/500, 2P 150/300/450/600/750"), std::string::npos) << onHost;
    const int hostLevel = host.WaitForLevelLoaded("Adventure4");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    const int clientLevel = client.WaitForLevelLoaded("Adventure4");
    ASSERT_GE(clientLevel, 0) << pair.Logs();
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    // The sentries: each robot the host drew is made on the client under its id.
    const int sentry = host.WaitForLine(SentrySpawned(), GameProcess::DefaultWait, hostFrom);
    ASSERT_GE(sentry, 0) << pair.Logs();
    const std::string line = host.Line(static_cast<std::size_t>(sentry));
    EXPECT_GE(client.WaitForLine(Literally(line), GameProcess::DefaultWait, clientFrom), 0)
        << line << "\n" << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    EXPECT_TRUE(client.Matching(".*ClientSpawnRobot.* refused.*").empty()) << pair.Logs();
}
