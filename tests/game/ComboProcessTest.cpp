#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace Kestrum::Testing;

namespace {

// The host's player walks right and strikes every 0.8 s for two minutes, so that whenever both machines reach
// the movement test level it walks into the robot stand-ins and strikes them down.
std::string WriteStrikeScript()
{
    char path[] = "/tmp/corvane_strike_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    std::string text = "0.10 key D 1\n";
    for (int step = 1; step <= 150; ++step) {
        char line[64];
        std::snprintf(line, sizeof(line), "%.2f key F 1\n%.2f key F 0\n", step * 0.8, step * 0.8 + 0.05);
        text += line;
    }
    text += "125.0 key D 0\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written ? std::string(path) : std::string();
}

} // namespace

// The combo meter is the host's: its player's kills of the level's robot stand-ins raise the combo level there,
// and the client, which kills nothing, takes the level from the host's "ComboInfo::" calls to network id 20.
TEST(ComboProcess, AComboLevelUpOnTheHostIsSeenOnTheClient)
{
    const std::string script = WriteStrikeScript();
    ASSERT_FALSE(script.empty());
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" + script}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0"}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int playing = host.WaitForLine("Corvane: every machine has level \"Adventure2\"; play begins");
    ASSERT_GE(playing, 0) << pair.Logs();
    const int loaded = client.WaitForLine("Corvane: level \"Adventure2\" loaded .*");
    ASSERT_GE(loaded, 0) << pair.Logs();

    const int killed = host.WaitForLine("Robots: \".*RobotStandIn\\w+\" killed, 20 combo points", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(playing));
    ASSERT_GE(killed, 0) << pair.Logs();
    EXPECT_GE(host.WaitForLine("Corvane: combo level 2", GameProcess::DefaultWait, static_cast<std::size_t>(killed)), 0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Corvane: combo level 2", GameProcess::DefaultWait, static_cast<std::size_t>(loaded)), 0)
        << pair.Logs();
    EXPECT_TRUE(client.Matching("Robots: .* killed.*").empty()) << "the client's copies are not struck down there";
    EXPECT_TRUE(client.Matching(".*ComboInfo.*refused.*").empty()) << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    std::remove(script.c_str());
}
