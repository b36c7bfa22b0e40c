#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

// A host and a client on the gunner alley; the host's player is put down on the driller's stretch once the client is
// in. The host's driller emerges by him, fires and retracts, and the client's copy follows each change: the same
// emerge side, then the retract, then the patrol underground.
TEST(DrillerProcess, TheClientReplaysTheHostDrillersEmergeAndRetract)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMissionWithHostScript(pair, 3, "RobotTestDrillerHost.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string driller = "Robots: \"[^\"]*\" driller movement ";
    const int emerge = host.WaitForLine(driller + "\"Attacking\" attack \"Emerge (Left|Right)\" .*",
                                        3 * GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(emerge, 0) << pair.Logs();
    std::smatch match;
    const std::string emergeLine = host.Line(static_cast<std::size_t>(emerge));
    ASSERT_TRUE(std::regex_search(emergeLine, match, std::regex("attack \"Emerge (Left|Right)\""))) << emergeLine;
    const std::string side = match[1].str();

    const int clientEmerge = client.WaitForLine(driller + "\"Attacking\" attack \"Emerge " + side + "\" .*",
                                                GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(clientEmerge, 0) << emergeLine << "\n" << pair.Logs();
    const int retract = host.WaitForLine(driller + "\"Attacking\" attack \"Retract\" .*", GameProcess::DefaultWait,
                                         static_cast<std::size_t>(emerge));
    ASSERT_GE(retract, 0) << pair.Logs();
    const int clientRetract = client.WaitForLine(driller + "\"Attacking\" attack \"Retract\" .*",
                                                 GameProcess::DefaultWait, static_cast<std::size_t>(clientEmerge));
    ASSERT_GE(clientRetract, 0) << pair.Logs();
    const int clientPatrol = client.WaitForLine(driller + "\"Patrolling\" attack \"Patrol\" .*",
                                                GameProcess::DefaultWait, static_cast<std::size_t>(clientRetract));
    EXPECT_GE(clientPatrol, 0) << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
