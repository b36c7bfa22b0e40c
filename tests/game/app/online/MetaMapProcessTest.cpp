#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace Kestrum::Test {
namespace {

using Testing::GamePair;
using Testing::GameProcess;

const std::string ClientConfirmScript = std::string(KESTRUM_SCRIPTS_DIR) + "/MetaMapClientConfirm.input";
const std::string HostDriveScript = std::string(KESTRUM_SCRIPTS_DIR) + "/MetaMapHostDrive.input";

// The start-up's report of menu movies the UI package does not hold yet.
const std::string MapMovieMissing = "GUI: movies not in the UI package yet, not preloaded: .*\\bMetaMap\\b.*";
const std::string NamesDriver = "Corvane: the HUD names session player [0-9]+ \\(\"%s\"\\) as the world map's driver";

std::string DriverLine(const std::string& name)
{
    return std::regex_replace(NamesDriver, std::regex("%s"), name);
}

} // namespace

// The client's user opens the map in the van, enters an adventure and confirms a mission: the host's HUD names him
// as the driver, the host takes the request and starts the mission, both machines load it, and the mark is gone
// once the map has closed.
TEST(MetaMapProcessTest, TheClientsDriverConfirmsAMissionAndTheHostStartsIt)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-inputscript=" + ClientConfirmScript}, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int drives = client.WaitForLine("Corvane: user 0 drives the world map");
    if (drives < 0 && !client.Matching(MapMovieMissing).empty())
        GTEST_SKIP() << "the world map's movie is not in the UI package";
    ASSERT_GE(drives, 0) << pair.Logs();
    ASSERT_GE(host.WaitForLine(DriverLine("Bob")), 0) << pair.Logs();
    const int switched = host.WaitForLine("Corvane: a client switches to mission 0 of \"Adventure[0-9]+\"");
    ASSERT_GE(switched, 0) << pair.Logs();
    std::smatch match;
    const std::string line = host.Lines()[static_cast<std::size_t>(switched)];
    ASSERT_TRUE(std::regex_search(line, match, std::regex("\"(Adventure[0-9]+)\""))) << line;
    const std::string adventure = match[1].str();
    EXPECT_GE(host.WaitForLevelLoaded(adventure), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLevelLoaded(adventure), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Corvane: user 0 stops driving the world map"), 0) << pair.Logs();
    EXPECT_TRUE(host.Matching("Corvane: a client asked for mission .*; refused: .*").empty()) << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}

// The host's user opens the map and closes it: the client's HUD names the host's player as the driver, then nobody.
TEST(MetaMapProcessTest, TheHostsDriverShowsOnTheClientsHUDUntilTheMapCloses)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" + HostDriveScript}, {"-SteamId=2", "-SteamName=Bob"}, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int drives = host.WaitForLine("Corvane: user 0 drives the world map");
    if (drives < 0 && !host.Matching(MapMovieMissing).empty())
        GTEST_SKIP() << "the world map's movie is not in the UI package";
    ASSERT_GE(drives, 0) << pair.Logs();
    const int named = client.WaitForLine(DriverLine("[^\"]+"));
    ASSERT_GE(named, 0) << pair.Logs();
    const int stops = host.WaitForLine("Corvane: user 0 stops driving the world map");
    ASSERT_GE(stops, 0) << pair.Logs();
    EXPECT_GT(client.WaitForLine("Corvane: the HUD names no driver of the world map", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(named)),
              named)
        << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}

// A client that asks for a mission nobody has unlocked (the test switch asks as the map's driver would) is refused:
// the host logs why and both stay in the van.
TEST(MetaMapProcessTest, AClientsRequestForALockedMissionIsRefused)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure3:2"}, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    ASSERT_GE(client.WaitForLine("Corvane: switching to mission 2 of \"Adventure3\" with 2 players"), 0) << pair.Logs();
    const int refused =
        host.WaitForLine("Corvane: a client asked for mission 2 of \"Adventure3\"; refused: no player has unlocked it");
    ASSERT_GE(refused, 0) << pair.Logs();
    EXPECT_TRUE(host.Matching("Corvane: a client switches to mission .*").empty()) << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}

} // namespace Kestrum::Test
