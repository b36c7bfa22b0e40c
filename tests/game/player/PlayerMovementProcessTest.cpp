#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>
#include <unistd.h>

using namespace Kestrum::Testing;

namespace {

// A walk to the right held from the client's start, so that it still runs once both machines are in the
// movement test level, whatever the van and the load took.
std::string WriteWalkScript()
{
    char path[] = "/tmp/corvane_walk_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    const std::string text = "mission Adventure2 0\n0.10 key D 1\n600.0 key D 0\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written ? std::string(path) : std::string();
}

// The x of a logged position line.
bool XOf(const std::string& line, float& x)
{
    static const std::regex pattern(
        "Movement: player [0-9]+ frame [0-9]+ .* position (-?[0-9.]+) -?[0-9.]+ -?[0-9.]+ ground [01]");
    std::smatch match;
    if (!std::regex_match(line, match, pattern))
        return false;
    x = std::strtof(match[1].str().c_str(), nullptr);
    return true;
}

} // namespace

// The client walks on the movement test level: its keyboard steers its own player (whatever session slot it
// plays in), its moves reach the host, which replays and acknowledges them, and the client hears it.
TEST(PlayerMovementProcess, TheClientsScriptedWalkIsReplayedAndAcknowledgedByTheHost)
{
    const std::string script = WriteWalkScript();
    ASSERT_FALSE(script.empty());
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0", "-inputscript=" + script},
                           why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    ASSERT_GE(host.WaitForLine("Corvane: every machine has level \"Adventure2\"; play begins"), 0)
        << pair.Logs();
    const int loaded = client.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(loaded, 0) << pair.Logs();
    const int local = client.WaitForLine(
        "Corvane: player of session player [0-9]+ joined: slot 1, set [0-9]+, network id [0-9]+, local",
        GameProcess::DefaultWait, static_cast<std::size_t>(loaded));
    ASSERT_GE(local, 0) << pair.Logs();

    EXPECT_GE(host.WaitForLine("Corvane: move host player 1: [0-9]+ replayed, acknowledged [0-9]+"), 0)
        << pair.Logs();
    const std::string acknowledgement = "Corvane: move client player [0-9]+: acknowledged [0-9]+, [0-9]+ pending";
    EXPECT_GE(client.WaitForLine(acknowledgement, GameProcess::DefaultWait, static_cast<std::size_t>(local)), 0)
        << pair.Logs();
    // The client's own player walks right (as far as the client's view lets it) ...
    const std::string moved =
        "Movement: player 1 frame [0-9]+ state \\w+ actions 0x[0-9a-f]+ position [1-9][0-9]*\\.[0-9] .*";
    const int walked = client.WaitForLine(moved, GameProcess::DefaultWait, static_cast<std::size_t>(local));
    ASSERT_GE(walked, 0) << pair.Logs();
    // ... comes to rest (a stun on the way, from the level's turret, only pauses it) ...
    const std::string position = "Movement: player 1 frame [0-9]+ .*";
    float still = 0.0f;
    int line = walked;
    for (float previous = -1.0f; line >= 0; previous = still) {
        line = client.WaitForLine(position, GameProcess::DefaultWait, static_cast<std::size_t>(line) + 1);
        if (line < 0 || !XOf(client.Lines()[static_cast<std::size_t>(line)], still))
            continue;
        if (client.Lines()[static_cast<std::size_t>(line)].find(" state Stunned ") != std::string::npos)
            still = -1.0f;
        else if (still == previous)
            break;
    }
    ASSERT_GE(line, 0) << pair.Logs();
    // ... and the host's copy, replaying its moves, stands within the correction distance of it.
    ASSERT_GE(client.WaitForLine(acknowledgement, GameProcess::DefaultWait, static_cast<std::size_t>(line)), 0)
        << pair.Logs();
    const int hostLine = host.WaitForLine(position, GameProcess::DefaultWait, host.Lines().size());
    float copy = 0.0f;
    ASSERT_GE(hostLine, 0) << pair.Logs();
    ASSERT_TRUE(XOf(host.Lines()[static_cast<std::size_t>(hostLine)], copy)) << pair.Logs();
    EXPECT_GT(still, 1.0f) << pair.Logs();
    EXPECT_NEAR(copy, still, 17.3f) << pair.Logs();
    std::fprintf(stderr, "the client's player stood at x %.1f, the host's copy at %.1f\n", static_cast<double>(still),
                 static_cast<double>(copy));

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    std::remove(script.c_str());
}

namespace {

// A correction as the host logs it: the client's reported (x, z) and where the host put it.
struct LoggedCorrection {
    float fromX = 0.0f;
    float fromZ = 0.0f;
    float toX = 0.0f;
    float toZ = 0.0f;
};

// Jump, double jump and both wall jumps.
constexpr unsigned long JumpActions = 0x1e;

bool ParseCorrection(const std::string& line, LoggedCorrection& correction)
{
    static const std::regex pattern("Corvane: move host player [0-9]+: corrected [0-9]+ from \\((-?[0-9.]+), "
                                    "(-?[0-9.]+)\\) state [0-9]+ to \\((-?[0-9.]+), -?[0-9.]+, (-?[0-9.]+)\\) "
                                    "state [0-9]+");
    std::smatch match;
    if (!std::regex_match(line, match, pattern))
        return false;
    correction.fromX = std::strtof(match[1].str().c_str(), nullptr);
    correction.fromZ = std::strtof(match[2].str().c_str(), nullptr);
    correction.toX = std::strtof(match[3].str().c_str(), nullptr);
    correction.toZ = std::strtof(match[4].str().c_str(), nullptr);
    return true;
}

// The logged movement of the client's player (player 1), which the logs of a failure leave out.
std::string MovementOf(GameProcess& game, const char* name)
{
    std::string text = std::string("--- ") + name + ": player 1's movement\n";
    for (const std::string& line : game.Matching("Movement: player 1 .*|Corvane: move .*"))
        text += line + "\n";
    return text;
}

// Waits until the host and the client both play the movement test level with the client's player in it; the
// client's line of its own player's arrival, or -1.
int WaitForClientInMovementLevel(GamePair& pair)
{
    if (pair.host.WaitForLine("Corvane: every machine has level \"Adventure2\"; play begins") < 0)
        return -1;
    const int loaded = pair.client.WaitForLevelLoaded("Adventure2");
    if (loaded < 0)
        return -1;
    return pair.client.WaitForLine(
        "Corvane: player of session player [0-9]+ joined: slot 1, set [0-9]+, network id [0-9]+, local",
        GameProcess::DefaultWait, static_cast<std::size_t>(loaded));
}

} // namespace

// The README's walk played by a client: its jumps, double jumps, the drop through the thin platform, the
// wall jumps and the stance. The host replays each action as the client took it, so its copy stays in step:
// fewer than 2% of the moves are corrected, and none puts the client back onto the platform it dropped through.
TEST(PlayerMovementProcess, TheHostsCopyOfAClientsWalkStaysInStep)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0",
                                "-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerTestWalk.input"},
                           why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int local = WaitForClientInMovementLevel(pair);
    ASSERT_GE(local, 0) << pair.Logs();
    const auto from = static_cast<std::size_t>(local);
    // The walk ends in the stance and out of it again.
    const int stance = client.WaitForLine("Movement: player 1 frame [0-9]+ state TacticalStance .*",
                                          GameProcess::DefaultWait, from);
    ASSERT_GE(stance, 0) << pair.Logs();
    const int done = client.WaitForLine("Movement: player 1 frame [0-9]+ state Normal .*", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(stance));
    ASSERT_GE(done, 0) << pair.Logs();
    // The walk's timing is the script's: a loaded machine may bring the player to the platform too late to drop.
    const bool clientDropped =
        client.WaitForLine("Movement: player 1 frame [0-9]+ state \\w+ actions 0x[0-9a-f]+ dropped-through .*",
                           std::chrono::milliseconds(0), from) >= 0;
    // The host's next acknowledgement counts the moves it replayed by then.
    const std::string replayed = "Corvane: move host player 1: ([0-9]+) replayed, acknowledged [0-9]+";
    const int acknowledged = host.WaitForLine(replayed, GameProcess::DefaultWait, host.Lines().size());
    ASSERT_GE(acknowledged, 0) << pair.Logs();
    const std::vector<std::string> lines = host.Lines();
    std::smatch match;
    const std::regex counted(replayed);
    ASSERT_TRUE(std::regex_match(lines[static_cast<std::size_t>(acknowledged)], match, counted));
    const unsigned moves = static_cast<unsigned>(std::strtoul(match[1].str().c_str(), nullptr, 10));
    unsigned corrections = 0;
    bool jumpsReplayed = false;
    bool dropReplayed = false;
    // A loaded host replays several of the client's moves in one frame and logs their actions together.
    static const std::regex jump("Movement: player 1 frame [0-9]+ state \\w+ actions 0x([0-9a-f]+) .*");
    static const std::regex drop("Movement: player 1 frame [0-9]+ state \\w+ actions 0x[0-9a-f]+ dropped-through .*");
    for (std::size_t index = 0; index <= static_cast<std::size_t>(acknowledged); ++index) {
        LoggedCorrection correction;
        if (ParseCorrection(lines[index], correction)) {
            ++corrections;
            const bool underThePlatform = correction.fromX > 1450.0f && correction.fromX < 1850.0f &&
                                          correction.fromZ < 140.0f;
            EXPECT_FALSE(underThePlatform && correction.toZ >= 140.0f)
                << "put back onto the platform: " << lines[index];
        }
        std::smatch actions;
        if (std::regex_match(lines[index], actions, jump))
            jumpsReplayed = jumpsReplayed || (std::strtoul(actions[1].str().c_str(), nullptr, 16) & JumpActions) != 0;
        dropReplayed = dropReplayed || std::regex_match(lines[index], drop);
    }
    EXPECT_TRUE(jumpsReplayed) << pair.Logs() << MovementOf(client, "client") << MovementOf(host, "host");
    EXPECT_EQ(dropReplayed, clientDropped) << pair.Logs() << MovementOf(client, "client") << MovementOf(host, "host");
    if (!clientDropped)
        std::fprintf(stderr, "the client's walk did not reach the platform in time to drop through it\n");
    ASSERT_GT(moves, 50u) << pair.Logs();
    EXPECT_LT(static_cast<double>(corrections) / moves, 0.02)
        << corrections << " of " << moves << "\n"
        << pair.Logs() << MovementOf(client, "client") << MovementOf(host, "host");
    std::fprintf(stderr, "the host corrected %u of %u moves of the client's walk (%.2f%%)\n", corrections, moves,
                 100.0 * corrections / moves);

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

// A client's player sits on the seat and gets up, strikes the near robot stand-in dead and drops through the
// platform: the host decides each from the client's moves, as it would for its own player.
TEST(PlayerMovementProcess, AClientsInteractMeleeAndDropAreDecidedOnTheHost)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0",
                                "-inputscript=" KESTRUM_SCRIPTS_DIR "/PlayerClientActions.input"},
                           why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int local = WaitForClientInMovementLevel(pair);
    ASSERT_GE(local, 0) << pair.Logs();

    const int seated = host.WaitForLine("Seat: \".*Seat\" seats player 1");
    ASSERT_GE(seated, 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Movement: player 1 frame [0-9]+ state AttachedToObject .*",
                                 GameProcess::DefaultWait, static_cast<std::size_t>(local)),
              0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine("Seat: \".*Seat\" lets player 1 get up", GameProcess::DefaultWait,
                               static_cast<std::size_t>(seated)),
              0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine("Robots: \".*RobotStandInNear\" killed, [0-9]+ combo points"), 0) << pair.Logs();
    const int dropped =
        host.WaitForLine("Movement: player 1 frame [0-9]+ state \\w+ actions 0x[0-9a-f]+ dropped-through .*");
    EXPECT_GE(dropped, 0) << pair.Logs() << MovementOf(client, "client") << MovementOf(host, "host");
    // The client lands on the floor below: the host's copy is there too, nothing puts it back on the platform.
    if (dropped >= 0) {
        EXPECT_GE(host.WaitForLine("Movement: player 1 frame [0-9]+ state \\w+ actions 0x[0-9a-f]+ position "
                                   "1[4-8][0-9][0-9]\\.[0-9] -?0\\.0 [0-9]\\.[0-9] ground [01]",
                                   GameProcess::DefaultWait, static_cast<std::size_t>(dropped)),
                  0)
            << pair.Logs() << MovementOf(client, "client") << MovementOf(host, "host");
        for (const std::string& line : host.Matching("Corvane: move host player 1: corrected .*")) {
            LoggedCorrection correction;
            ASSERT_TRUE(ParseCorrection(line, correction)) << line;
            EXPECT_FALSE(correction.fromZ < 140.0f && correction.toZ >= 140.0f && correction.toX > 1450.0f &&
                         correction.toX < 1850.0f)
                << "put back onto the platform: " << line;
        }
    }

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
