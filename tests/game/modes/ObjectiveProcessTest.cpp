#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const SwitchMet = "Objective: \"yard_switch\" met";
const char* const TestBotsMet = "Objective: \"yard_testbots\" met";
const char* const AllMet = "Objective: every objective is met";
const char* const Completed = "Corvane: level \"Adventure2\" completed for 2 players";
// A refusal of the switch's remote calls.
const char* const SwitchCallRefused = "Level: \"PlayerInteractionComponent::.*refused.*";

} // namespace

// On the objective yard the client's player, not the host's, throws the switch beside the start while the host's
// player shoots the test robots down: the host hears of the client's interaction and meets the switch objective,
// the kills meet the other, and both machines see every objective met and the level completed.
TEST(ObjectiveProcess, AClientsSwitchAndTheKillsMeetTheObjectivesOnBothMachines)
{
    const Kestrum::Test::TemporaryFolder folder("objective-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    // The host's player aims right, at the spawner, and fires until the level ends.
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure2 1\n"
                                             "players 2\n"
                                             "1.50 axis RightX 1\n"
                                             "1.60 axis RightTrigger 1\n"
                                             "60.00 axis RightTrigger 0\n");
    // The client's player starts within the switch's range; a press the host missed is pressed again.
    Kestrum::Test::WriteTextFile(clientScript, "players 2\n"
                                               "1.00 key E 1\n"
                                               "1.10 key E 0\n"
                                               "2.00 key E 1\n"
                                               "2.10 key E 0\n"
                                               "3.00 key E 1\n"
                                               "3.10 key E 0\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure2", 1, hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    // The switch: thrown by the client's player, decided on the host (which meets the objective as the switch
    // fires, before it logs the interaction), known on the client.
    ASSERT_GE(host.WaitForLine("Level: player 1 interacted with \".*YardSwitch\"", GameProcess::DefaultWait, hostFrom),
              0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine(SwitchMet, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(SwitchMet, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();

    // The kills, on both machines.
    EXPECT_GE(host.WaitForLine(TestBotsMet, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(TestBotsMet, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();

    // Every objective met and the level completed on both.
    const int hostAllMet = host.WaitForLine(AllMet, GameProcess::DefaultWait, hostFrom);
    ASSERT_GE(hostAllMet, 0) << pair.Logs();
    EXPECT_GE(host.WaitForLine(Completed, GameProcess::DefaultWait, static_cast<std::size_t>(hostAllMet)), 0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine(AllMet, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(Completed, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    // The switch was thrown once, by the client's player, and each machine met each objective once.
    EXPECT_EQ(host.Matching("Level: player [0-9]+ interacted with .*").size(), 1u) << pair.Logs();
    for (GameProcess* const game : {&host, &client}) {
        EXPECT_EQ(game->Matching(SwitchMet).size(), 1u) << pair.Logs();
        EXPECT_EQ(game->Matching(TestBotsMet).size(), 1u) << pair.Logs();
        EXPECT_EQ(game->Matching(AllMet).size(), 1u) << pair.Logs();
        EXPECT_TRUE(game->Matching(SwitchCallRefused).empty()) << pair.Logs();
    }
}
