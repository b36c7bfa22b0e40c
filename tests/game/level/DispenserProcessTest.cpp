#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

// The client's player walks through the steam vent, spends a health pack on the damage, then presses interact at
// the gameplay test level's health dispenser: the host hands it the pack back and counts the stock down, and the
// client takes the host's stock; both machines end with the same stock, and the client never dispenses itself.
// Then it asks the inventory terminal for its screen: the host decides and the client opens (or logs the missing)
// screen.
TEST(DispenserProcess, AClientsUseIsDecidedByTheHostAndBothAgreeOnTheStock)
{
    const Kestrum::Test::TemporaryFolder folder("dispenser-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n");
    Kestrum::Test::WriteTextFile(clientScript, "players 2\n"
                                               "1.00 teleport 2120 0 20\n"
                                               "1.10 axis LeftX 1\n"
                                               "2.00 axis LeftX 0\n"
                                               "2.50 button Y 1\n"
                                               "2.60 button Y 0\n"
                                               "3.50 teleport 700 0 20\n"
                                               "4.50 button Y 1\n"
                                               "4.60 button Y 0\n"
                                               "5.50 teleport 1080 0 20\n"
                                               "6.50 button Y 1\n"
                                               "6.60 button Y 0\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                  {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0",
                                   "-inputscript=" + clientScript},
                                  "Adventure4", hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const std::string dispenser = "Dispenser: \".*HealthDispenser\" ";

    const std::string used = host.WaitForCapture("Player: player ([0-9]+) used a health pack .*");
    ASSERT_FALSE(used.empty()) << pair.Logs();
    ASSERT_NE(used, "0") << "the client's player spends the pack\n" << pair.Logs();
    const int gave = host.WaitForLine(dispenser + "gave 1 health pack to player " + used + ", stock 3 left");
    ASSERT_GE(gave, 0) << pair.Logs();
    const int taken = client.WaitForLine(dispenser + "stock 3 from the host", GameProcess::DefaultWait,
                                         static_cast<std::size_t>(clientLevel));
    EXPECT_GE(taken, 0) << pair.Logs();
    EXPECT_TRUE(client.Matching(dispenser + "gave .*").empty()) << "only the host dispenses\n" << pair.Logs();

    EXPECT_GE(host.WaitForLine("Terminal: \".*InventoryTerminal\" asks for the inventory screen for player " + used +
                               " \\(remote\\)"),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Corvane: (no )?\"Inventory\" screen .*"), 0) << pair.Logs();
    EXPECT_TRUE(host.Matching("Corvane: (no )?\"Inventory\" screen .*").empty())
        << "the screen is the client's\n" << pair.Logs();
    EXPECT_TRUE(host.Matching(dispenser + "stock .* refused").empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(dispenser + "stock .* refused").empty()) << pair.Logs();
}
