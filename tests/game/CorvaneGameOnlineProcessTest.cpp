#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <string>

using namespace Kestrum::Testing;

namespace {

// "set S, network id N" of each player object a game logged, by session player.
std::set<std::string> PlayerIds(GameProcess& game)
{
    std::set<std::string> ids;
    const std::regex pattern("Corvane: player of session player ([0-9]+) joined: slot [0-9]+, (set [0-9]+, network id [0-9]+), .*");
    for (const std::string& line : game.Matching("Corvane: player of session player .*")) {
        std::smatch match;
        if (std::regex_match(line, match, pattern))
            ids.insert(match[1].str() + ": " + match[2].str());
    }
    return ids;
}

} // namespace

// The client joins the host's van: both machines hold the same two player objects under the same ids, and
// the host's start reaches the client.
TEST(CorvaneGameOnlineProcess, TheClientJoinsTheVanAndBothHoldTheSamePlayers)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob"}, why)) << why;
    const std::string local = "Corvane: player of session player [0-9]+ joined: slot [0-9]+, set [0-9]+, network id [0-9]+, local";
    const std::string remote = "Corvane: player of session player [0-9]+ joined: slot [0-9]+, set [0-9]+, network id [0-9]+, remote";
    EXPECT_GE(pair.client.WaitForLine("Corvane: the host started the level .*"), 0) << pair.Logs();
    EXPECT_GE(pair.client.WaitForLine(local), 0) << pair.Logs();
    EXPECT_GE(pair.client.WaitForLine(remote), 0) << pair.Logs();
    EXPECT_GE(pair.host.WaitForLine(local), 0) << pair.Logs();
    EXPECT_GE(pair.host.WaitForLine(remote), 0) << pair.Logs();
    const std::set<std::string> hostIds = PlayerIds(pair.host);
    EXPECT_EQ(hostIds.size(), 2u) << pair.Logs();
    EXPECT_EQ(hostIds, PlayerIds(pair.client)) << pair.Logs();
    for (const std::string& id : hostIds)
        EXPECT_NE(id.find("set 16"), std::string::npos) << id;

    // Losing the host returns the client to the title.
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    EXPECT_GE(pair.client.WaitForLine(".*lost_connection_to_host.*|.*back to the title.*"), 0) << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
}
