#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char *const ClientArguments[] = {"-SteamId=2", "-SteamName=Bob",
                                       "-Mission=Adventure4:0"};

// A pattern matching exactly this line.
std::string LootLineLiterally(const std::string &line) {
  return std::regex_replace(line, std::regex(R"([\\^$.|?*+()\[\]{}])"), "\\$&");
}

std::vector<std::string>
LootClientArguments(const std::string &script = std::string()) {
  std::vector<std::string> arguments(std::begin(ClientArguments),
                                     std::end(ClientArguments));
  if (!script.empty())
    arguments.push_back("-inputscript=" + script);
  return arguments;
}

// Lines from `from` on that match the pattern.
std::size_t CountLootLines(const GameProcess &game, const std::string &pattern,
                           const std::size_t from) {
  const std::regex expression(pattern);
  const std::vector<std::string> lines = game.Lines();
  std::size_t count = 0;
  for (std::size_t index = from; index < lines.size(); ++index)
    count += std::regex_match(lines[index], expression) ? 1u : 0u;
  return count;
}

} // namespace

// The host's player stands before the grunt, shoots it down, then walks over
// where it fell and back. The grunt's nuts are made on each machine from the
// same drop (the client logs the host's drop line as it stands) and go on both,
// the host counting them for its player and the client hearing the count; the
// mission loot made for each player appears on both machines, and the piece of
// the host's player is collected by it on the host and taken away on the client
// by the host's word. The piece made for the client's player stays its own.
TEST(LootProcess,
     AKillsNutsAndMissionLootAreCollectedOnTheHostAndGoOnTheClient) {
  const Kestrum::Test::TemporaryFolder folder("loot-process-kill");
  const std::string hostScript = (folder.GetPath() / "host.input").string();
  Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\n"
                                           "players 2\n"
                                           "1.00 teleport 2450 0 20\n"
                                           "1.50 axis RightX 1\n"
                                           "1.60 axis RightTrigger 1\n"
                                           "10.00 axis RightTrigger 0\n"
                                           "10.50 axis LeftX 1\n"
                                           "13.00 axis LeftX -1\n"
                                           "16.00 axis LeftX 0\n");
  GamePair pair;
  std::string why;
  int hostLevel = -1;
  int clientLevel = -1;
  ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                LootClientArguments(), "Adventure4", hostLevel,
                                clientLevel, why))
      << why;
  GameProcess &host = pair.host;
  GameProcess &client = pair.client;
  const auto hostFrom = static_cast<std::size_t>(hostLevel);
  const auto clientFrom = static_cast<std::size_t>(clientLevel);

  // The nuts: the same drop on both machines, collected on the host, gone from
  // both.
  const int hostDrop =
      host.WaitForLine("Robots: robot [0-9]+ dropped [1-9][0-9]* nuts worth .*",
                       GameProcess::DefaultWait, hostFrom);
  ASSERT_GE(hostDrop, 0) << pair.Logs();
  const std::string dropLine = host.Line(static_cast<std::size_t>(hostDrop));
  const int clientDrop = client.WaitForLine(
      LootLineLiterally(dropLine), GameProcess::DefaultWait, clientFrom);
  ASSERT_GE(clientDrop, 0) << dropLine << "\n" << pair.Logs();
  EXPECT_GE(host.WaitForLine("Loot: player 0 collected [1-9][0-9]* nuts",
                             GameProcess::DefaultWait,
                             static_cast<std::size_t>(hostDrop)),
            0)
      << pair.Logs();
  EXPECT_GE(host.WaitForLine("Loot: no nut pickups left",
                             GameProcess::DefaultWait,
                             static_cast<std::size_t>(hostDrop)),
            0)
      << pair.Logs();
  EXPECT_GE(client.WaitForLine("Loot: no nut pickups left",
                               GameProcess::DefaultWait,
                               static_cast<std::size_t>(clientDrop)),
            0)
      << pair.Logs();
  EXPECT_GE(client.WaitForLine("Loot: the host counts [1-9][0-9]* nuts for "
                               "player [0-9] \\(session slot 0\\)",
                               GameProcess::DefaultWait, clientFrom),
            0)
      << pair.Logs();
  // Nuts are counted by the host alone.
  EXPECT_EQ(
      CountLootLines(client, "Loot: player [0-9]+ collected .*", clientFrom),
      0u)
      << pair.Logs();

  // The mission loot: each piece made on both machines under the same id, the
  // host's player's own collected.
  const std::string made = "Corvane: mission drop [0-9]+ \"\\w+\" \\([0-9]+ "
                           "nuts\\) made for player ";
  const int hostsPiece =
      host.WaitForLine(made + "0", GameProcess::DefaultWait, hostFrom);
  ASSERT_GE(hostsPiece, 0) << pair.Logs();
  EXPECT_GE(client.WaitForLine(LootLineLiterally(host.Line(
                                   static_cast<std::size_t>(hostsPiece))),
                               GameProcess::DefaultWait, clientFrom),
            0)
      << pair.Logs();
  const int clientsPiece =
      host.WaitForLine(made + "1", GameProcess::DefaultWait, hostFrom);
  ASSERT_GE(clientsPiece, 0) << pair.Logs();
  EXPECT_GE(client.WaitForLine(LootLineLiterally(host.Line(
                                   static_cast<std::size_t>(clientsPiece))),
                               GameProcess::DefaultWait, clientFrom),
            0)
      << pair.Logs();
  const int unlocked = host.WaitForLine(
      "Loot: player 0 (unlocked item|unlocked weapon|nut cache) .*",
      GameProcess::DefaultWait, static_cast<std::size_t>(hostsPiece));
  ASSERT_GE(unlocked, 0) << pair.Logs();
  EXPECT_GE(host.WaitForLine("Loot: player 0 collected \"rpgpickup\"",
                             GameProcess::DefaultWait,
                             static_cast<std::size_t>(unlocked)),
            0)
      << pair.Logs();
  EXPECT_GE(client.WaitForLine("Loot: the host's collection of \"rpgpickup\" "
                               "by player [0-9] \\(session slot 0\\)",
                               GameProcess::DefaultWait, clientFrom),
            0)
      << pair.Logs();

  EXPECT_EQ(client.Stop(), 0) << pair.Logs();
  EXPECT_EQ(host.Stop(), 0) << pair.Logs();
  // No more pieces went to the host's player than were made for it, and none
  // made for the client's player went to anyone while that player stayed at the
  // start.
  EXPECT_LE(
      CountLootLines(host, "Loot: player 0 collected \"rpgpickup\"", hostFrom),
      CountLootLines(host, made + "0", hostFrom))
      << pair.Logs();
  EXPECT_EQ(CountLootLines(host, "Loot: player 1 .*", hostFrom), 0u)
      << pair.Logs();
  EXPECT_EQ(CountLootLines(host, "Loot: .* refused", hostFrom), 0u)
      << pair.Logs();
  EXPECT_EQ(CountLootLines(client,
                           "Loot: .* refused|Corvane: mission drop .* refused",
                           clientFrom),
            0u)
      << pair.Logs();
}

// The client's player, not the host's, walks over the placed health pickup: the
// host sees it touch the pickup and heals that player, and the client takes its
// pickup away at the host's word.
TEST(LootProcess,
     TheClientsPlayerCollectingThePlacedHealthPickupIsSeenByTheHost) {
  const Kestrum::Test::TemporaryFolder folder("loot-process-client");
  const std::string hostScript = (folder.GetPath() / "host.input").string();
  const std::string clientScript = (folder.GetPath() / "client.input").string();
  Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n");
  // The walk is held long and fires ahead: a shooter on the way stuns the player
  // now and then, more often on a loaded machine.
  Kestrum::Test::WriteTextFile(clientScript, "players 2\n"
                                             "2.00 axis RightX 1\n"
                                             "2.00 axis LeftX 1\n"
                                             "2.10 axis RightTrigger 1\n"
                                             "14.00 axis LeftX 0\n"
                                             "14.00 axis RightTrigger 0\n");
  GamePair pair;
  std::string why;
  int hostLevel = -1;
  int clientLevel = -1;
  ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                LootClientArguments(clientScript), "Adventure4",
                                hostLevel, clientLevel, why))
      << why;
  GameProcess &host = pair.host;
  GameProcess &client = pair.client;
  const auto hostFrom = static_cast<std::size_t>(hostLevel);
  const auto clientFrom = static_cast<std::size_t>(clientLevel);

  const int collected =
      host.WaitForLine("Loot: player 1 collected \"(.*\\.)?PlacedHealthPack\"",
                       GameProcess::DefaultWait, hostFrom);
  ASSERT_GE(collected, 0) << "the client's player reached the health pickup\n"
                          << pair.Logs();
  EXPECT_GE(host.WaitForLine("Loot: player 1 healed by a health pickup, .*",
                             GameProcess::DefaultWait, hostFrom),
            0)
      << pair.Logs();
  EXPECT_GE(client.WaitForLine(
                "Loot: the host's collection of \"(.*\\.)?PlacedHealthPack\" "
                "by player [0-9] \\(session slot 1\\)",
                GameProcess::DefaultWait, clientFrom),
            0)
      << pair.Logs();

  EXPECT_EQ(client.Stop(), 0) << pair.Logs();
  EXPECT_EQ(host.Stop(), 0) << pair.Logs();
  // Collected once, by the player that touched it; the client decided nothing
  // by itself.
  EXPECT_EQ(CountLootLines(
                host,
                "Loot: player [0-9]+ collected \"(.*\\.)?PlacedHealthPack\"",
                hostFrom),
            1u)
      << pair.Logs();
  EXPECT_EQ(
      CountLootLines(client, "Loot: player [0-9]+ collected .*", clientFrom),
      0u)
      << pair.Logs();
  EXPECT_EQ(CountLootLines(host, "Loot: .* refused", hostFrom), 0u)
      << pair.Logs();
}
