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
    // The client's user, once in its session record, tells the host its career progress.
    EXPECT_GE(pair.host.WaitForLine("Corvane: career progress of session player [0-9]+ received .*"), 0)
        << pair.Logs();

    // Losing the host returns the client to the title.
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    EXPECT_GE(pair.client.WaitForLine(".*lost_connection_to_host.*|.*back to the title.*"), 0) << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
}

// The client asks for a mission from the van; the host starts it, waits until the client reports the level
// loaded, then both make the same players and play.
TEST(CorvaneGameOnlineProcess, TheHostStartsAMissionAndWaitsForTheClientsReport)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure1:0"}, why)) << why;
    EXPECT_GE(pair.client.WaitForLine("Corvane: switching to mission 0 of \"Adventure1\" with 2 players"), 0)
        << pair.Logs();
    const int switched = pair.host.WaitForLine("Corvane: a client switches to mission 0 of \"Adventure1\"");
    const int waits = pair.host.WaitForLine("Corvane: level \"Adventure1\" waits for 1 machines to load it");
    const int report = pair.host.WaitForLine("Kestrum: machine [0-9a-f]+ loaded \"Adventure1\"");
    const int plays = pair.host.WaitForLine("Corvane: every machine has level \"Adventure1\"; play begins");
    ASSERT_GE(switched, 0) << pair.Logs();
    EXPECT_LT(switched, waits) << pair.Logs();
    EXPECT_LT(waits, report) << pair.Logs();
    EXPECT_LT(report, plays) << pair.Logs();
    // No player is made while the host waits.
    for (int line = waits; line < report; ++line)
        EXPECT_EQ(pair.host.Lines()[static_cast<std::size_t>(line)].find("joined: slot"), std::string::npos)
            << pair.Logs();
    const int started = pair.client.WaitForLine("Corvane: the host started the level .*", GameProcess::DefaultWait,
                                                static_cast<std::size_t>(
                                                    pair.client.WaitForLevelLoaded("Adventure1")));
    EXPECT_GE(started, 0) << pair.Logs();
    EXPECT_EQ(PlayerIds(pair.host), PlayerIds(pair.client)) << pair.Logs();
    // The client's user leaves: its player goes on the host.
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_GE(pair.host.WaitForLine("Corvane: session player [0-9]+ left the game; its player goes"), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}

// A machine that joins a level already running outside the van gets the players, the wait, the player count
// and the start, in that order, and no player of its own yet.
TEST(CorvaneGameOnlineProcess, AMachineJoiningARunningLevelWaitsInOrder)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure1:0"}, why)) << why;
    ASSERT_GE(pair.host.WaitForLine("Corvane: every machine has level \"Adventure1\"; play begins"), 0) << pair.Logs();
    GameProcess late;
    ASSERT_TRUE(late.Start({"-Join=127.0.0.1:" + std::to_string(pair.port), "-SteamId=3", "-SteamName=Cy"}));
    const int player = late.WaitForLine("Corvane: player of session player [0-9]+ joined: .*, remote");
    const int wait = late.WaitForLine("Corvane: the level is running; waiting to join it");
    const int count = late.WaitForLine("Corvane: [0-9]+ players for the level's set-up");
    const int started = late.WaitForLine("Corvane: the host started the level .*");
    ASSERT_GE(player, 0) << late.Log("late") << pair.Logs();
    EXPECT_LT(player, wait) << late.Log("late");
    EXPECT_LT(wait, count) << late.Log("late");
    EXPECT_LT(count, started) << late.Log("late");
    EXPECT_EQ(late.Matching("Corvane: player of session player [0-9]+ joined: .*, remote").size(), 2u)
        << late.Log("late");
    EXPECT_TRUE(late.Matching("Corvane: player of session player [0-9]+ joined: .*, local").empty()) << late.Log("late");
    EXPECT_EQ(late.Stop(), 0) << late.Log("late");
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}
