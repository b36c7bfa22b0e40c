/*
 * Plays one session in two game processes and compares them through their log lines alone. What
 * the host logs supplies what the client must log: the link line as a whole, then each launched
 * robot's id and velocity. The host's log is read forward from launch to launch, while each search
 * of the client's log starts again at its level index.
 */
#include "tests/game/GameProcess.h"
#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;
using Kestrum::Testing::ReadTriple;

// A host and a client on the gunner alley; the host's player wakes the six-pack once the client is in. Both machines
// link the six-pack's launcher to the same spawner id, and every robot the host launches appears on the client under
// the same id, made by the six-pack, with the velocity the host gave it.
TEST(SixPackLauncherProcess, LaunchedRobotsAppearOnTheClientUnderTheSameIdsWithTheSameVelocities)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    // A fatal failure inside the helper only leaves the helper; the wrapper ends this test too,
    // before a level still at -1 is cast to a huge unsigned start index.
    ASSERT_NO_FATAL_FAILURE(Kestrum::Testing::StartOnRobotMissionWithHostScript(pair, 3, "RobotTestSixPackHost.input",
                                                                                hostLevel, clientLevel));
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int linked = host.WaitForLine("Robots: robot [0-9]+ launches through spawner [0-9]+",
                                        GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(linked, 0) << pair.Logs();
    // The host's full line serves as the client's pattern, so the robot id and the spawner id must
    // both agree.
    const std::string link = host.Line(static_cast<std::size_t>(linked));
    EXPECT_GE(client.WaitForLine(link, GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)),
              0)
        << link << "\n" << pair.Logs();

    const std::regex launchedLine(R"(Robots: ".*" launched "TestBot" \(robot ([0-9]+)\) from the (left|right) .*)");
    std::size_t from = static_cast<std::size_t>(linked);
    for (int launch = 0; launch < 2; ++launch) {
        const int index = host.WaitForLine(R"(Robots: ".*" launched "TestBot" \(robot [0-9]+\) .*)",
                                           GameProcess::DefaultWait, from);
        ASSERT_GE(index, 0) << pair.Logs();
        // Without the +1 the second pass would find the same launch again.
        from = static_cast<std::size_t>(index) + 1;
        const std::string line = host.Line(static_cast<std::size_t>(index));
        // The match points into the line's text, so the line must outlive it.
        std::smatch match;
        ASSERT_TRUE(std::regex_match(line, match, launchedLine)) << line;
        const std::string id = match[1].str();
        float velocity[3] = {};
        ASSERT_TRUE(ReadTriple(line, "with velocity ", velocity)) << line;
        EXPECT_EQ(velocity[0] < 0.0f, match[2].str() == "left") << line;

        EXPECT_GE(client.WaitForLine("Robots: \"TestBot\" spawned by \".*\" with network id " + id,
                                     GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)),
                  0)
            << line << "\n" << pair.Logs();
        const int pushed = client.WaitForLine("Robots: robot " + id + " takes the host's push .*",
                                              GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
        ASSERT_GE(pushed, 0) << line << "\n" << pair.Logs();
        float onClient[3] = {};
        const std::string push = client.Line(static_cast<std::size_t>(pushed));
        ASSERT_TRUE(ReadTriple(push, "push ", onClient)) << push;
        // Compared without tolerance: both logs must read back to identical floats on each axis.
        for (int axis = 0; axis < 3; ++axis)
            EXPECT_EQ(onClient[axis], velocity[axis]) << line << "\n" << push;
    }
    // The client stops first, while its host is still up.
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
