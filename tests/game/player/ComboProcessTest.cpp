#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

using namespace Kestrum::Testing;

namespace {

// The host plays the movement test level from its start once the client's player is in: its player sits on the
// level's seat and gets up (the seat gives it the ability items), then every 3 s walks a little to the left, jumps
// and body-slams, so that it reaches the robot stand-ins behind the start and slams them down.
std::string WriteSlamScript()
{
    char path[] = "/tmp/corvane_slam_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0)
        return {};
    // Taps last 0.3 s: a frame is at most 0.1 s of game time, so a shorter tap may start and end in one frame.
    std::string text = "mission Adventure2 0\nplayers 2\n0.50 key E 1\n0.80 key E 0\n1.50 key E 1\n1.80 key E 0\n";
    for (int round = 0; round < 30; ++round) {
        const double t = 4.0 + round * 3.0;
        char lines[192];
        std::snprintf(lines, sizeof(lines),
                      "%.2f key A 1\n%.2f key A 0\n%.2f key Space 1\n%.2f key Space 0\n%.2f key S 1\n%.2f key S 0\n", t,
                      t + 0.3, t + 0.5, t + 0.8, t + 0.85, t + 1.3);
        text += lines;
    }
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    close(fd);
    return written ? std::string(path) : std::string();
}

} // namespace

// The combo meter is the host's: its player's kills of the level's robot stand-ins raise the combo level there,
// and the client, which kills nothing, takes the level from the host's "ComboInfo::" calls to network id 20.
TEST(ComboProcess, AComboLevelUpOnTheHostIsSeenOnTheClient)
{
    const std::string script = WriteSlamScript();
    ASSERT_FALSE(script.empty());
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({"-inputscript=" + script}, {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure2:0"}, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const int playing = host.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(playing, 0) << pair.Logs();
    const int loaded = client.WaitForLevelLoaded("Adventure2");
    ASSERT_GE(loaded, 0) << pair.Logs();
    ASSERT_TRUE(host.Matching("Robots: .* killed.*").empty()) << "the client joined too late to see the kills\n"
                                                              << pair.Logs();

    const int killed = host.WaitForLine("Robots: \".*RobotStandIn\\w+\" killed, 20 combo points", GameProcess::DefaultWait,
                                        static_cast<std::size_t>(playing));
    ASSERT_GE(killed, 0) << pair.Logs();
    // The kill raises the combo as its hit lands, just before the robot logs the kill.
    EXPECT_GE(host.WaitForLine("Corvane: combo level 2", GameProcess::DefaultWait, static_cast<std::size_t>(playing)), 0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Corvane: combo level 2", GameProcess::DefaultWait, static_cast<std::size_t>(loaded)), 0)
        << pair.Logs();
    EXPECT_TRUE(client.Matching("Robots: .* killed.*").empty()) << "the client's copies are not struck down there";
    EXPECT_TRUE(client.Matching(".*ComboInfo.*refused.*").empty()) << pair.Logs();

    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
    std::remove(script.c_str());
}
