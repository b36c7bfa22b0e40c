#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

// The state changes a machine logged for its shooter from the line `from` on, as "<from> -> <to>".
std::vector<std::string> ShooterChanges(const GameProcess& game, const std::string& how, const std::size_t from)
{
    const std::regex change("Robots: \".*\" shooter state " + how + "([A-Za-z]+ -> [A-Za-z]+)");
    return game.Captures({change}, from);
}

} // namespace

// A host and a client on the robot fight level: the host's shooter sees a player, gets ready and fires; the client
// follows each state word the host sets (logging the change it follows) and replays the host's bursts on its copy
// of the robot's gun.
TEST(ShooterProcess, TheHostsShooterStatesAndBurstsAreReplayedOnTheClient)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 1, nullptr, hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string shooting = "Robots: \".*\" shooter state ReadyToShoot -> Shooting";
    ASSERT_GE(host.WaitForLine(shooting, GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel)), 0)
        << pair.Logs();
    const std::string followed = "Robots: \".*\" shooter state follows the host: ReadyToShoot -> Shooting";
    ASSERT_GE(client.WaitForLine(followed, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
        << pair.Logs();
    const std::string shot = "Weapon: the host's shot of \"robotblaster\" \\(network id [0-9]+, mode 0\\) arrived";
    ASSERT_GE(client.WaitForLine(shot, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)), 0)
        << pair.Logs();
    // The burst's end (a host that is ready to walk again in the same update sends only the later state), then a
    // second burst and its shots.
    const int ended = client.WaitForLine("Robots: \".*\" shooter state follows the host: Shooting -> [A-Za-z]+",
                                         GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(ended, 0) << pair.Logs();
    const int second = client.WaitForLine(followed, GameProcess::DefaultWait, static_cast<std::size_t>(ended));
    ASSERT_GE(second, 0) << pair.Logs();
    ASSERT_GE(client.WaitForLine(shot, GameProcess::DefaultWait, static_cast<std::size_t>(second)), 0) << pair.Logs();

    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
    // The states the client followed are the host's, in the host's order, each change starting where the last
    // ended; it sets none itself.
    const std::vector<std::string> onHost = ShooterChanges(host, "", static_cast<std::size_t>(hostLevel));
    const std::vector<std::string> onClient =
        ShooterChanges(client, "follows the host: ", static_cast<std::size_t>(clientLevel));
    ASSERT_FALSE(onClient.empty());
    const auto to = [](const std::string& change) { return change.substr(change.find(" -> ") + 4); };
    const auto from = [](const std::string& change) { return change.substr(0, change.find(" -> ")); };
    std::size_t next = 0;
    for (std::size_t index = 0; index < onClient.size(); ++index) {
        if (index > 0) {
            EXPECT_EQ(from(onClient[index]), to(onClient[index - 1])) << pair.Logs();
        }
        while (next < onHost.size() && to(onHost[next]) != to(onClient[index]))
            ++next;
        ASSERT_LT(next, onHost.size()) << "\"" << onClient[index] << "\" was no later state of the host's\n"
                                       << pair.Logs();
        ++next;
    }
    EXPECT_TRUE(ShooterChanges(client, "", static_cast<std::size_t>(clientLevel)).empty()) << pair.Logs();
    EXPECT_GE(host.Matching("Weapon: \"robotblaster\" fired a round.*").size(), 3u) << pair.Logs();
}
