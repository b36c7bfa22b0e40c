#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>
#include <netinet/in.h>
#include <regex>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>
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

// A script that holds the key from the start, on the mission it names; its path, or empty.
std::string WriteHoldScript(const char* const mission, const char* const key)
{
    char path[] = "/tmp/corvane_hold_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    const std::string text = std::string("mission ") + mission + "\n0.10 key " + key + " 1\n600.0 key " + key + " 0\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written ? std::string(path) : std::string();
}

} // namespace

// The client joins the host's van: both machines hold the same two player objects under the same ids, and
// the host's start reaches the client.
TEST(CorvaneGameOnlineProcess, TheClientJoinsTheVanAndBothHoldTheSamePlayers)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-van"}, why)) << why;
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

    // Losing the host ends the client's game there: the host's player goes, the message shows and the client
    // plays the van offline with its own player alone.
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    GameProcess& client = pair.client;
    const int lost = client.WaitForLine("Corvane: the connection to the host is lost; back to the front end");
    ASSERT_GE(lost, 0) << pair.Logs();
    const auto afterLoss = static_cast<std::size_t>(lost);
    const int gone = client.WaitForLine("Corvane: session player [0-9]+ left the game; its player goes",
                                        GameProcess::DefaultWait, afterLoss);
    const int back = client.WaitForLine("Corvane: back to the front end: the van, offline", GameProcess::DefaultWait,
                                        afterLoss);
    ASSERT_GE(back, 0) << pair.Logs();
    EXPECT_GT(gone, lost) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Corvane: dialog \"lost_connection_to_host\"", GameProcess::DefaultWait, afterLoss), 0)
        << pair.Logs();
    const auto afterBack = static_cast<std::size_t>(back);
    const int van = client.WaitForLine("Corvane: level \"Van\" loaded .*", GameProcess::DefaultWait, afterBack);
    const int begins = client.WaitForLine("Corvane: player 0 begins the level .*", GameProcess::DefaultWait, afterBack);
    ASSERT_GT(van, back) << pair.Logs();
    ASSERT_GT(begins, van) << pair.Logs();
    // A second of the van's play: only player 0 moves, and no player of the session is made.
    const int played = client.WaitForLine("Movement: player 0 frame 60 .*", GameProcess::DefaultWait,
                                          static_cast<std::size_t>(begins));
    ASSERT_GT(played, begins) << pair.Logs();
    const std::vector<std::string> lines = client.Lines();
    for (std::size_t line = afterBack; line <= static_cast<std::size_t>(played); ++line) {
        EXPECT_EQ(lines[line].rfind("Movement: player 1 ", 0), std::string::npos) << lines[line];
        EXPECT_EQ(lines[line].rfind("Corvane: player of session player", 0), std::string::npos) << lines[line];
    }
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
}

// A join that nobody answers ends in the van, offline, with the message that the host could not be reached.
TEST(CorvaneGameOnlineProcess, AJoinThatNobodyAnswersEndsInTheVan)
{
    MachineTurn turn;
    turn.Take();
    // A port held by a socket that never answers: the join's attempts run out.
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    GameProcess game;
    ASSERT_TRUE(game.Start({"-Join=127.0.0.1:" + std::to_string(ntohs(address.sin_port)), "-van"}));
    const int failed = game.WaitForLine("Corvane: the host could not be joined; back to the front end");
    const int back = game.WaitForLine("Corvane: back to the front end: the van, offline");
    const int message = game.WaitForLine("Corvane: dialog \"could_not_connect_message\"");
    const int van = game.WaitForLine("Corvane: level \"Van\" loaded .*", GameProcess::DefaultWait,
                                     static_cast<std::size_t>(back < 0 ? 0 : back));
    const int begins = game.WaitForLine("Corvane: player 0 begins the level .*", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(van < 0 ? 0 : van));
    close(silent);
    ASSERT_GE(failed, 0) << game.Log();
    EXPECT_GT(back, failed) << game.Log();
    EXPECT_GT(message, failed) << game.Log();
    EXPECT_GT(van, back) << game.Log();
    EXPECT_GT(begins, van) << game.Log();
    EXPECT_EQ(game.Stop(), 0) << game.Log();
}

// Without "-van" the way back is the title screen over the van: the message shows there, and the van's player waits
// for the title's advance.
TEST(CorvaneGameOnlineProcess, AJoinThatNobodyAnswersEndsAtTheTitleScreen)
{
    MachineTurn turn;
    turn.Take();
    const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
    socklen_t length = sizeof(address);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&address), &length), 0);
    GameProcess game;
    ASSERT_TRUE(game.Start({"-Join=127.0.0.1:" + std::to_string(ntohs(address.sin_port))}));
    const int failed = game.WaitForLine("Corvane: the host could not be joined; back to the front end");
    const auto after = static_cast<std::size_t>(failed < 0 ? 0 : failed);
    const int back = game.WaitForLine("Corvane: back to the front end: the title screen over the van, offline",
                                      GameProcess::DefaultWait, after);
    const int title = game.WaitForLine("GUI: title screen shown", GameProcess::DefaultWait, after);
    const int message = game.WaitForLine("Corvane: dialog \"could_not_connect_message\"", GameProcess::DefaultWait, after);
    const int van = game.WaitForLine("Corvane: level \"Van\" loaded .*", GameProcess::DefaultWait, after);
    close(silent);
    ASSERT_GE(failed, 0) << game.Log();
    EXPECT_GT(back, failed) << game.Log();
    EXPECT_GT(title, failed) << game.Log();
    EXPECT_GT(message, back) << game.Log();
    EXPECT_GT(van, back) << game.Log();
    EXPECT_TRUE(game.Matching("Corvane: back to the front end: the van, offline").empty()) << game.Log();
    EXPECT_EQ(game.Stop(), 0) << game.Log();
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
    // On both machines the mission's players bind every sound, as in the van, and stand on the mission's
    // ground from its start points on.
    const std::regex sounds("Corvane: player of user [0-9]+: index [0-9]+, ([0-9]+) of ([0-9]+) sounds bound.*");
    const std::regex movement("Movement: player [0-9]+ frame [0-9]+ .* position \\S+ \\S+ (\\S+) ground [01]");
    for (GameProcess* const game : {&pair.host, &pair.client}) {
        const int level = game->WaitForLevelLoaded("Adventure1");
        const int second = game->WaitForLine("Movement: player [0-9]+ frame 120 .*", GameProcess::DefaultWait,
                                             static_cast<std::size_t>(level < 0 ? 0 : level));
        ASSERT_GT(second, level) << pair.Logs();
        const std::vector<std::string> lines = game->Lines();
        int bound = 0;
        for (int line = level; line <= second; ++line) {
            std::smatch match;
            const std::string& text = lines[static_cast<std::size_t>(line)];
            if (std::regex_match(text, match, sounds)) {
                EXPECT_EQ(match[1].str(), match[2].str()) << text;
                ++bound;
            } else if (std::regex_match(text, match, movement)) {
                EXPECT_GT(std::stof(match[1].str()), -50.0f) << text;
            }
        }
        EXPECT_EQ(bound, 2) << pair.Logs();
    }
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

// The client's player walks off the west end of the mission's ground and falls: the host puts it back at its
// start point and tells the client, whose own player stands on the ground again.
TEST(CorvaneGameOnlineProcess, AClientsPlayerThatFallsOffTheMissionIsPutBackByTheHost)
{
    const std::string script = WriteHoldScript("Adventure1 0", "A");
    ASSERT_FALSE(script.empty());
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure1:0", "-inputscript=" + script}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int hostLevel = host.WaitForLevelLoaded("Adventure1");
    const int clientLevel = client.WaitForLevelLoaded("Adventure1");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    ASSERT_GE(clientLevel, 0) << pair.Logs();
    const int fell = host.WaitForLine("Corvane: player 1 fell out of the level at z -[0-9]+; back at its spawn point",
                                      GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(fell, 0) << pair.Logs();
    const int falling = client.WaitForLine(
        "Movement: player 1 frame [0-9]+ .* position \\S+ \\S+ -([5-9][0-9]{2}|[0-9]{4,})\\.[0-9] ground 0",
        GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(falling, 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Movement: player 1 frame [0-9]+ .* position -?[0-9.]+ \\S+ -?[0-9]\\.[0-9] ground 1",
                                 GameProcess::DefaultWait, static_cast<std::size_t>(falling)),
              0)
        << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    std::remove(script.c_str());
}
