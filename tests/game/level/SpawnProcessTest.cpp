/*
 * Starts a host and a client game as separate processes and judges them only by the lines they
 * log. Each test waits for the host to log its spawns, then for matching lines from the client,
 * with the index of the level-loaded line as the starting point of the searches. Once both games
 * are stopped, the gameplay spawns of each log are gathered into a set, and every robot in the
 * client's set must also be in the host's. Type, spawner and network id together identify a robot,
 * so a client robot under another id counts as a mismatch.
 */
#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// A regular expression with three captures: robot type, spawner short name and network id. The
// spawner's path is matched up to its last dot but not captured, and a spawner whose name doesn't
// begin with Spawn_Gameplay doesn't match.
const std::string SpawnedLine = "Robots: \"(\\w+)\" spawned by \"[^\"]*\\.(Spawn_Gameplay\\w+)\" with network id ([0-9]+)";

// "<type> <spawner> <id>" of every robot a machine logged as spawned on the gameplay test level from line `from` on.
std::set<std::string> GameplaySpawns(const GameProcess& game, const std::size_t from)
{
    static const std::regex spawned(SpawnedLine);
    std::set<std::string> robots;
    const std::vector<std::string> lines = game.Lines();
    std::smatch match;
    for (std::size_t index = from; index < lines.size(); ++index) {
        // The whole line has to match. The captures point into the line's text, which the local
        // copy in lines keeps alive while they are read.
        if (std::regex_match(lines[index], match, spawned))
            robots.insert(match[1].str() + " " + match[2].str() + " " + match[3].str());
    }
    return robots;
}

// Builds the pattern for one type and one spawner, leaving the id as its only capture. Both
// arguments go in unescaped, so a regex character in them would act as one.
std::string SpawnedBy(const char* const type, const char* const spawner)
{
    return std::string("Robots: \"") + type + "\" spawned by \"[^\"]*\\." + spawner + "\" with network id ([0-9]+)";
}

void ExpectNoSpawnRefusals(GameProcess& game, const std::string& logs)
{
    EXPECT_TRUE(game.Matching(".*ClientSpawnRobot.* refused.*").empty()) << logs;
    EXPECT_TRUE(game.Matching("Robots: spawner .* has no robot type .*").empty()) << logs;
}

} // namespace

// The client's player walks across the gameplay test level while the host's stands at the start, out of every
// spawner's reach: the host, seeing the client's player come near, wakes the grunt spawner and the catapult and
// spawns; the client makes each robot from the same spawner under the host's id, the catapult's thrown from its
// launcher onto its ground point there too.
TEST(SpawnProcess, TheClientsPlayerWakesTheHostsSpawnersAndTheirRobotsAppearOnTheClientUnderTheirIds)
{
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0",
                                       std::string("-inputscript=") + KESTRUM_SCRIPTS_DIR "/GameplayTestWalk.input"},
                                  "Adventure4", hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    for (const auto& [type, spawner] : {std::pair{"Grunt", "Spawn_GameplayGrunt_1"},
                                        std::pair{"TestBot", "Spawn_GameplayCatapult_1"}}) {
        SCOPED_TRACE(spawner);
        const int onHost = host.WaitForLine(SpawnedBy(type, spawner), GameProcess::DefaultWait, hostFrom);
        ASSERT_GE(onHost, 0) << pair.Logs();
        std::smatch match;
        // Kept in a named string because the match refers to its characters when the id is read
        // below.
        const std::string line = host.Line(static_cast<std::size_t>(onHost));
        ASSERT_TRUE(std::regex_match(line, match, std::regex(SpawnedBy(type, spawner))));
        const std::string id = match[1].str();
        // The same pattern with the host's id written in instead of captured: if the host logged
        // id 12, a client line with id 13 doesn't satisfy the wait.
        const std::string same = std::string("Robots: \"") + type + "\" spawned by \"[^\"]*\\." + spawner +
                                 "\" with network id " + id;
        EXPECT_GE(client.WaitForLine(same, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
        // Only the catapult's robot is thrown. Both machines must log the throw for the same id,
        // with x going from 5600.0 to 5000.0; the other coordinates are left open.
        if (std::string(type) == "TestBot") {
            const std::string thrown = "Robots: robot " + id + " thrown from \\(5600\\.0, .*\\) onto \\(5000\\.0, .*\\)";
            EXPECT_GE(host.WaitForLine(thrown, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
            EXPECT_GE(client.WaitForLine(thrown, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
        }
    }
    // Both games are stopped before their logs are compared, so neither set can miss a line
    // written between the two readings.
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    const std::set<std::string> onHost = GameplaySpawns(host, hostFrom);
    const std::set<std::string> onClient = GameplaySpawns(client, clientFrom);
    // The check runs one way only: the host may have spawned a robot that the client had not yet
    // logged when it was stopped.
    for (const std::string& robot : onClient)
        EXPECT_EQ(onHost.count(robot), 1u) << robot << "\n" << pair.Logs();
    ExpectNoSpawnRefusals(host, pair.Logs());
    ExpectNoSpawnRefusals(client, pair.Logs());
}

// A machine that joins once the host's robots are about is sent each living one: it makes them from the same
// spawners under the host's ids.
TEST(SpawnProcess, AClientJoiningTheLevelInProgressMakesTheRobotsAlreadyThere)
{
    const Kestrum::Test::TemporaryFolder folder("spawn-process-late-join");
    const std::string script = (folder.GetPath() / "late.input").string();
    // The host's player goes near the grunt spawner, then near the catapult, beyond the grunt's waking radius.
    Kestrum::Test::WriteTextFile(script, "mission Adventure4 0\n"
                                         "1.00 teleport 2200 0 20\n"
                                         "3.00 teleport 4500 0 20\n");
    GamePair pair;
    pair.turn.Take();
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    ASSERT_TRUE(host.Start({"-Host", "-Port=0", "-inputscript=" + script}));
    // The host is started with port 0, so the port the client must join is known only once the
    // host reports it.
    const std::uint16_t port = host.WaitForHostPort();
    ASSERT_NE(port, 0) << host.Log("host");
    const int hostLevel = host.WaitForLevelLoaded("Adventure4");
    ASSERT_GE(hostLevel, 0) << host.Log("host");
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    ASSERT_GE(host.WaitForLine(SpawnedBy("Grunt", "Spawn_GameplayGrunt_1"), GameProcess::DefaultWait, hostFrom), 0)
        << host.Log("host");
    const int second = host.WaitForLine(SpawnedBy("TestBot", "Spawn_GameplayCatapult_1"), GameProcess::DefaultWait,
                                        hostFrom);
    ASSERT_GE(second, 0) << host.Log("host");
    // Waits for a second catapult robot. The search starts one past the first one's line, since
    // starting on it would find the same line again: a first match at 40 continues from 41.
    ASSERT_GE(host.WaitForLine(SpawnedBy("TestBot", "Spawn_GameplayCatapult_1"), GameProcess::DefaultWait,
                               static_cast<std::size_t>(second) + 1),
              0)
        << host.Log("host");

    ASSERT_TRUE(client.Start({"-Join=127.0.0.1:" + std::to_string(port), "-SteamId=2", "-SteamName=Bob"}));
    const int joined = host.WaitForLine("Corvane: machine [0-9a-f]+ joins the running level");
    ASSERT_GE(joined, 0) << pair.Logs();
    const std::string count = host.WaitForCapture("Robots: ([0-9]+) living robots of [0-9]+ spawners sent to machine .*");
    ASSERT_FALSE(count.empty()) << pair.Logs();
    const int sent = std::atoi(count.c_str());
    // Three spawns have been seen by now, one grunt and two from the catapult, but only living
    // robots are sent, so the bound leaves room for one to have died.
    EXPECT_GE(sent, 2) << pair.Logs();
    const int clientLevel = client.WaitForLevelLoaded("Adventure4");
    ASSERT_GE(clientLevel, 0) << pair.Logs();
    // Each pass finds one more spawn line and moves just past it, so with three robots sent the
    // loop needs three separate lines. A failed wait gives a negative index, which the assertion
    // catches before it is cast to an unsigned position.
    int from = clientLevel;
    for (int robot = 0; robot < sent; ++robot) {
        from = client.WaitForLine(SpawnedLine, GameProcess::DefaultWait, static_cast<std::size_t>(from));
        ASSERT_GE(from, 0) << "robot " << robot << " of " << sent << "\n" << pair.Logs();
        ++from;
    }
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    const std::set<std::string> onHost = GameplaySpawns(host, hostFrom);
    const std::set<std::string> onClient = GameplaySpawns(client, static_cast<std::size_t>(clientLevel));
    // The set merges identical entries, so a robot made twice under one id counts once and can't
    // make up for a missing one. More than the number sent is fine, as the host can go on spawning
    // after the join.
    EXPECT_GE(onClient.size(), static_cast<std::size_t>(sent)) << pair.Logs();
    for (const std::string& robot : onClient)
        EXPECT_EQ(onHost.count(robot), 1u) << robot << "\n" << pair.Logs();
    ExpectNoSpawnRefusals(client, pair.Logs());
}
