#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// The index of the caravan road among the second adventure's missions, which run in "Level_Order".
int CaravanRoadMissionIndex()
{
    std::ifstream file(std::string(KESTRUM_SCRIPTS_DIR) + "/../packages/Config/Adventures/Adventure2.csv");
    std::string line;
    std::getline(file, line);
    int caravanOrder = -1;
    std::vector<int> orders;
    while (std::getline(file, line)) {
        std::stringstream fields(line);
        std::string level;
        std::string order;
        std::getline(fields, level, ',');
        std::getline(fields, order, ',');
        if (order.empty())
            continue;
        orders.push_back(std::stoi(order));
        if (level == "CaravanRoad")
            caravanOrder = orders.back();
    }
    int index = 0;
    for (const int order : orders)
        index += order < caravanOrder ? 1 : 0;
    return caravanOrder < 0 ? -1 : index;
}

const char* const Refused = "Caravan: .*refused.*";

} // namespace

// Both players get on the cart, the client's too: the host sees two riders and the cart goes at the two-rider
// speed; the host's progress reaches the client's mode as it goes, the arrival reaches the client through the
// host's call with the host's time, and both end the level.
TEST(CaravanProcess, BothPlayersRideAndTheArrivalReachesTheClient)
{
    const int mission = CaravanRoadMissionIndex();
    ASSERT_GE(mission, 0);
    const Kestrum::Test::TemporaryFolder folder("caravan-process");
    const std::string hostScript = (folder.GetPath() / "host.input").string();
    const std::string clientScript = (folder.GetPath() / "client.input").string();
    Kestrum::Test::WriteTextFile(hostScript, "mission Adventure2 " + std::to_string(mission) +
                                                 "\nplayers 2\n1.00 key E 1\n40.00 key E 0\n");
    Kestrum::Test::WriteTextFile(clientScript, "players 2\n1.50 key E 1\n40.00 key E 0\n");
    GamePair pair;
    std::string why;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_TRUE(pair.StartMission(hostScript, clientScript, "Adventure2", mission, hostLevel, clientLevel, why))
        << why;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;
    const auto hostFrom = static_cast<std::size_t>(hostLevel);
    const auto clientFrom = static_cast<std::size_t>(clientLevel);

    // The session's two players, the host's and the client's, each get on.
    const std::string rides = "Caravan: player [0-9]+ rides .*CaravanCart\"";
    const int first = host.WaitForLine(rides, GameProcess::DefaultWait, hostFrom);
    ASSERT_GE(first, 0) << pair.Logs();
    const int second = host.WaitForLine(rides, GameProcess::DefaultWait, static_cast<std::size_t>(first) + 1);
    ASSERT_GE(second, 0) << "the client's player got on too\n" << pair.Logs();
    EXPECT_NE(host.Line(static_cast<std::size_t>(first)).substr(0, 18),
              host.Line(static_cast<std::size_t>(second)).substr(0, 18))
        << pair.Logs();
    // The replicated progress: the client's mode follows the host's cart on its way.
    const int halfway = client.WaitForLine("Caravan: the host's progress is 50%", GameProcess::DefaultWait, clientFrom);
    EXPECT_GE(halfway, 0) << pair.Logs();
    const std::string hostTime = host.WaitForCapture("Caravan: arrived after ([0-9.]+) s");
    ASSERT_FALSE(hostTime.empty()) << pair.Logs();
    // One rider needs 24 s; two take 16.
    EXPECT_LT(std::stof(hostTime), 22.0f) << pair.Logs();
    EXPECT_EQ(client.WaitForCapture("Caravan: arrived after ([0-9.]+) s"), hostTime) << pair.Logs();
    EXPECT_GE(client.WaitForLine("Caravan: \".*CaravanCart\" arrived at 100%", GameProcess::DefaultWait, clientFrom), 0)
        << pair.Logs();
    EXPECT_GE(host.WaitForLine("Corvane: level \"Adventure2\" completed .*", GameProcess::DefaultWait, hostFrom), 0)
        << pair.Logs();
    EXPECT_TRUE(host.Matching(Refused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching(Refused).empty()) << pair.Logs();
    EXPECT_TRUE(client.Matching("Caravan: the host's \".*").empty()) << "no replicated value was out of range\n"
                                                                      << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
