#include "tests/engine/EngineTestSupport.h"
#include "tests/game/GameProcess.h"
#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;
using Kestrum::Testing::ReadTriple;

namespace {

// The player walks the flyer range to the blimp, double-jumping the screen wall on the way.
std::string WalkToTheBlimp()
{
    std::string script = "mission Adventure3 4\n0.50 key D 1\n";
    for (int jump = 0; jump < 12; ++jump) {
        const double at = 1.0 + 1.2 * jump;
        char lines[160];
        std::snprintf(lines, sizeof lines, "%.2f key Space 1\n%.2f key Space 0\n%.2f key Space 1\n%.2f key Space 0\n",
                      at, at + 0.25, at + 0.45, at + 0.7);
        script += lines;
    }
    return script;
}

} // namespace

// A host and a client on the flyer range; the client's player wakes the blimp. The blimp takes a six-pack from its
// own spawner and holds it (both machines see the six-pack carried by the blimp) and sets it down: the client's
// six-pack is set down where the host's blimp put it.
TEST(BlimpCarrierProcess, ABlimpSetsItsRobotDownAtTheSamePlaceOnBoth)
{
    const Kestrum::Test::TemporaryFolder folder("blimp-carrier-process");
    const std::string script = (folder.GetPath() / "walk.input").string();
    Kestrum::Test::WriteTextFile(script, WalkToTheBlimp());
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    ASSERT_NO_FATAL_FAILURE(
        Kestrum::Testing::StartOnRobotMissionWithScriptAt(pair, 4, script, hostLevel, clientLevel));
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int blimpLine = host.WaitForLine(R"(Robots: "Blimp" spawned by ".*" with network id [0-9]+)",
                                           GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(blimpLine, 0) << pair.Logs();
    const std::string blimp = host.Line(static_cast<std::size_t>(blimpLine));
    const std::string blimpId = blimp.substr(blimp.rfind(' ') + 1);

    const int carriedLine = host.WaitForLine(R"(Robots: ".*" six-pack carried by robot )" + blimpId,
                                             GameProcess::DefaultWait, static_cast<std::size_t>(blimpLine));
    ASSERT_GE(carriedLine, 0) << pair.Logs();
    EXPECT_GE(client.WaitForLine(R"(Robots: ".*" six-pack carried by robot )" + blimpId, GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientLevel)),
              0)
        << pair.Logs();

    const int setDownLine = host.WaitForLine(R"(Robots: ".*" blimp sets ".*" \(robot [0-9]+\) down at \(.*\))",
                                             GameProcess::DefaultWait, static_cast<std::size_t>(carriedLine));
    ASSERT_GE(setDownLine, 0) << pair.Logs();
    const std::string setDown = host.Line(static_cast<std::size_t>(setDownLine));
    std::smatch robot;
    ASSERT_TRUE(std::regex_search(setDown, robot, std::regex(R"(\(robot ([0-9]+)\))"))) << setDown;
    float onHost[3] = {};
    ASSERT_TRUE(ReadTriple(setDown, " down at ", onHost)) << setDown;
    const int clientSetDown = client.WaitForLine("Robots: robot " + robot[1].str() + " set down by the host at .*",
                                                 GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(clientSetDown, 0) << setDown << "\n" << pair.Logs();
    const std::string onClientLine = client.Line(static_cast<std::size_t>(clientSetDown));
    float onClient[3] = {};
    ASSERT_TRUE(ReadTriple(onClientLine, " at ", onClient)) << onClientLine;
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_NEAR(onClient[axis], onHost[axis], 0.11f) << setDown << "\n" << onClientLine;
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}

