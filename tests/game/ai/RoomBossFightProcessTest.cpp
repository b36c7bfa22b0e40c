#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// Once the client's player is in the level too, the host's player is put down in the room, on the trigger that starts the fight (the fatboy blocks the walk).
constexpr const char* StartTheRoomBossFight = "mission Adventure3 5\n"
                                              "players 2\n"
                                              "1.00 teleport 3300 0 20\n";

} // namespace

// A host and a client on the boss level; the host's player is put down on the room's trigger. The coordinator's first
// sequence runs on the host: its turret part emerges, shows a scripted pose and the schedule's robots spawn; the
// client's part takes the host's emerge, its pre-emerge effect and the pose (a parameter its own step files
// listed), and the client makes the scheduled robots.
TEST(RoomBossFightProcess, TheHostsFirstSequenceReachesTheClient)
{
    const Kestrum::Test::TemporaryFolder folder("room-boss-fight-process");
    const std::string script = (folder.GetPath() / "room.input").string();
    Kestrum::Test::WriteTextFile(script, StartTheRoomBossFight);
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + script, "-Mission=Adventure3:5"}, {"-SteamId=2", "-SteamName=Bob"},
                                  "Adventure3", hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    const std::string turret = "Level: room boss \"[^\"]*RoomBossTurretPart\" ";
    const std::string starts = "Level: room boss \"RoomBoss\" sequence 1 of 2 starts";
    ASSERT_GE(host.WaitForLine(starts, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    ASSERT_GE(host.WaitForLine(turret + "shows \"BossPoseLeft\"", GameProcess::DefaultWait, hostFrom), 0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine(turret + "shows its pre-emerge effect", GameProcess::DefaultWait, clientFrom), 0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine(turret + "emerges", GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(turret + "shows \"BossPoseLeft\"", GameProcess::DefaultWait, clientFrom), 0)
        << pair.Logs();
    EXPECT_TRUE(client.Matching("Level: room boss \"[^\"]*\" (sequence|step) .*").empty())
        << "only the host plays the steps";
    EXPECT_TRUE(client.Matching("Level: \".*\" refused: .*").empty()) << pair.Logs();
    // The schedule's two robots, spawned by the host, are made on the client under the host's network ids.
    const std::string wave =
        "Robots: \"TestBot\" spawned by \"[^\"]*Spawn_RoomBossWave_1\" with network id ([0-9]+)";
    for (GameProcess* const process : {&host, &client}) {
        const std::size_t from = process == &host ? hostFrom : clientFrom;
        const int first = process->WaitForLine(wave, GameProcess::DefaultWait, from);
        ASSERT_GE(first, 0) << pair.Logs();
        EXPECT_GE(process->WaitForLine(wave, GameProcess::DefaultWait, static_cast<std::size_t>(first) + 1), 0)
            << pair.Logs();
    }
    const std::vector<std::string> hostWave = host.Captures({std::regex(wave)}, hostFrom);
    EXPECT_EQ(client.Captures({std::regex(wave)}, clientFrom), hostWave) << pair.Logs();
    EXPECT_EQ(hostWave.size(), 2u) << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
