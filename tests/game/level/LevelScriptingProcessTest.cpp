#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

const char* const WallSwitched = "Level: collision of \".*BackWall\" switched off.*";
const char* const CameraToExit = "Camera: transition to \".*cameravolume_Exit\" over 0\\.50* s.*";
// A refusal of one of the camera's or the collision switch's remote calls.
const char* const CallRefused = ".*(CorvaneCamera|EnableDisableCollisionEventComponent).*refused.*";

} // namespace

// On the gameplay test level the host's player is put into the wall switch and then into the camera switch short of
// the end: the client switches the back wall's collision off too, and its camera takes the end's box with the
// camera event's blend time, as the host's does.
TEST(LevelScriptingProcess, TheHostsCameraTransitionAndCollisionSwitchReachTheClient)
{
    const Kestrum::Test::TemporaryFolder folder("level-scripting-process-host");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    Kestrum::Test::WriteTextFile(hostScript,
                                 "mission Adventure4 0\nplayers 2\n2.00 teleport 500 0 50\n4.00 teleport 5800 0 50\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartOnLevel({"-inputscript=" + hostScript},
                                  {"-SteamId=2", "-SteamName=Bob", "-Mission=Adventure4:0"}, "Adventure4", hostLevel,
                                  clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    EXPECT_GE(host.WaitForLine(WallSwitched, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(WallSwitched, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
    EXPECT_GE(host.WaitForLine(CameraToExit, GameProcess::DefaultWait, hostFrom), 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(CameraToExit, GameProcess::DefaultWait, clientFrom), 0) << pair.Logs();
    EXPECT_TRUE(host.Matching(CallRefused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(CallRefused).empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

// The client's player, not the host's, walks into the wall switch: the host switches the back wall's collision off
// as well, since it hears what the client's player did.
TEST(LevelScriptingProcess, AClientsPlayerInTheWallSwitchSwitchesTheWallOnTheHost)
{
    const Kestrum::Test::TemporaryFolder folder("level-scripting-process-client");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure4 0\nplayers 2\n");
    Kestrum::Test::WriteTextFile(clientScript, "players 2\n2.00 teleport 500 0 50\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure4", 0, hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int onClient = client.WaitForLine(WallSwitched, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(onClient, 0) << "the client's player reached the wall switch\n" << pair.Logs();
    EXPECT_GE(host.WaitForLine(WallSwitched, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel)), 0)
        << pair.Logs();
    EXPECT_TRUE(host.Matching(CallRefused).empty()) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
