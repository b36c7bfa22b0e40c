#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

// A host and a client on the boss level: the room's turret and overlord, spawned by the host as the level starts,
// are made on the client too and ride the client's parts, which list and mark them; the client's copies follow the
// host's retracted states.
TEST(RoomBossPartProcess, TheClientsCopiesRideTheClientsParts)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 5, nullptr, hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const std::string part = "Level: room boss \"[^\"]*RoomBoss";
    for (GameProcess* const process : {&host, &client}) {
        const std::size_t from = static_cast<std::size_t>(process == &host ? hostLevel : clientLevel);
        EXPECT_GE(process->WaitForLine(part + "TurretPart\" holds a turret", GameProcess::DefaultWait, from), 0)
            << pair.Logs();
        EXPECT_GE(process->WaitForLine(part + "OverlordPart\" holds an overlord", GameProcess::DefaultWait, from), 0)
            << pair.Logs();
    }
    EXPECT_GE(client.WaitForLine("Robots: \"[^\"]*\" turret movement \"Emerge / Retract\" attack \"Idle\"",
                                 GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Robots: \"[^\"]*\" overlord \"Spawned\" -> \"Idle\"", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
