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
