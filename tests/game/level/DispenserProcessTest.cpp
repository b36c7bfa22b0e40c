#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

// The host's player takes its turn at the gameplay test level's health dispenser (one use for each player), then
// opens the store at the inventory terminal, reads its first-opening tutorial and closes it (B again, should the
// store open late on a loaded machine); the client's player walks in short steps, pressing interact at each, past
// the dispenser. The host decides the client's use, which empties the dispenser now that every player has used it,
// and the client takes the host's stock: both end with none, and the client never dispenses itself.
TEST(DispenserProcess, AClientsUseIsDecidedByTheHostAndBothAgreeOnTheStock)
{
    const Kestrum::Test::TemporaryFolder folder("dispenser-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n"
                                             "1.00 teleport 700 0 20\n"
                                             "1.50 button Y 1\n"
                                             "1.60 button Y 0\n"
                                             "2.50 teleport 1080 0 20\n"
                                             "3.00 button Y 1\n"
                                             "3.10 button Y 0\n"
                                             "3.40 button A 1\n"
                                             "3.50 button A 0\n"
                                             "3.70 button A 1\n"
                                             "3.80 button A 0\n"
                                             "4.00 button A 1\n"
                                             "4.10 button A 0\n"
                                             "4.30 button A 1\n"
                                             "4.40 button A 0\n"
                                             "4.60 button A 1\n"
                                             "4.70 button A 0\n"
                                             "4.90 button A 1\n"
                                             "5.00 button A 0\n"
                                             "5.20 button A 1\n"
                                             "5.30 button A 0\n"
                                             "5.50 button A 1\n"
                                             "5.60 button A 0\n"
                                             "5.90 button B 1\n"
                                             "6.00 button B 0\n"
                                             "6.50 button B 1\n"
                                             "6.60 button B 0\n"
                                             "7.10 button B 1\n"
                                             "7.20 button B 0\n");
    // Steps of about 45 units from the start at x -60: some press lands within reach of the dispenser at 750,
    // however late the player starts to move. The walk goes right, back left and right again, so a player the
    // level's machinery or robots hold back or push away on a loaded machine passes the dispenser again.
    std::string steps = "players 2\n";
    for (int step = 0; step < 90; ++step) {
        const int at = 100 + step * 40;  // hundredths of a second
        const auto time = [](const int hundredths) {
            return std::to_string(hundredths / 100) + "." + (hundredths % 100 < 10 ? "0" : "") +
                   std::to_string(hundredths % 100);
        };
        const char* const direction = step / 30 == 1 ? "-1" : "1";
        steps += time(at) + " axis LeftX " + direction + "\n" + time(at + 10) + " axis LeftX 0\n" + time(at + 20) +
                 " button Y 1\n" + time(at + 25) + " button Y 0\n";
    }
    Kestrum::Test::WriteTextFile(clientScript, steps);
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure4", 0, hostLevel, clientLevel, why)) << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const std::string dispenser = "Dispenser: \".*HealthDispenser\" ";
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    const int hostUse = host.WaitForLine(dispenser + "gave .* to player 0, stock 4 left", GameProcess::DefaultWait,
                                         hostFrom);
    ASSERT_GE(hostUse, 0) << pair.Logs();
    EXPECT_GE(host.WaitForLine("Terminal: \".*InventoryTerminal\" asks for the inventory screen for player 0 "
                               "\\(local\\)",
                               GameProcess::DefaultWait, hostFrom),
              0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine("Corvane: \"Inventory\" screen opened .*", GameProcess::DefaultWait, hostFrom), 0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine("Inventory: closed", GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();

    const int clientUse = host.WaitForLine(dispenser + "gave .* to player [1-9], stock 4 left",
                                           GameProcess::DefaultWait, static_cast<std::size_t>(hostUse));
    ASSERT_GE(clientUse, 0) << pair.Logs();
    EXPECT_GE(host.WaitForLine(dispenser + "served every player, stock 0 left", GameProcess::DefaultWait,
                               static_cast<std::size_t>(clientUse)),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine(dispenser + "stock 0 from the host", GameProcess::DefaultWait, clientFrom), 0)
        << pair.Logs();
    EXPECT_TRUE(client.Matching(dispenser + "(gave|served) .*").empty()) << "only the host dispenses\n" << pair.Logs();
    EXPECT_TRUE(client.Matching(dispenser + "stock .* refused").empty()) << pair.Logs();
}
