/*
 * Runs the game as separate processes and judges them by log lines and exit codes, first as a
 * loopback pair, then alone.
 */
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

using namespace Kestrum::Testing;

TEST(GameProcess, AClientJoinsAHostOverLoopbackAndBothStopOnRequest)
{
    GamePair pair;
    std::string why;
    ASSERT_TRUE(pair.Start({}, {}, why)) << why;
    // WaitForLine takes a regular expression, hence the escaped bar, and returns -1 when no line
    // matches in time.
    EXPECT_GE(pair.client.WaitForLine("Kestrum: connected to the host at 127.0.0.1\\|" + std::to_string(pair.port)), 0)
        << pair.Logs();
    EXPECT_GE(pair.host.WaitForLine("Kestrum: a client connected from 127\\.0\\.0\\.1\\|.*"), 0) << pair.Logs();
    EXPECT_EQ(pair.client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(pair.host.Stop(), 0) << pair.Logs();
}

TEST(GameProcess, AFixedNumberOfFramesEndsTheGameByItself)
{
    GameProcess game;
    ASSERT_TRUE(game.Start({"-frames=3"}));
    EXPECT_EQ(game.WaitForExit(), 0) << game.Log();
    EXPECT_FALSE(game.IsRunning());
    EXPECT_EQ(game.WaitForLine("no such line", std::chrono::milliseconds(10)), -1);
}
