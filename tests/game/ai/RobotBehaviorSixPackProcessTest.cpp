#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

// A host and a client on the gunner alley; the host's player is put down by the six-pack's spawner once the client is
// in, and wakes it. The client follows each state the host's six-pack takes, and its copy of the guns begins each
// volley with the aims the host gave them (the guns with a target or without one, at the angles the host chose).
TEST(SixPackProcess, TheClientReplaysTheHostsStatesAndGunAims)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMissionWithHostScript(pair, 3, "RobotTestSixPackHost.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const std::string sixPack = "Robots: \"[^\"]*\" six-pack";
    const int hostVolley = host.WaitForLine(sixPack + " volley aims .*", 3 * GameProcess::DefaultWait,
                                            static_cast<std::size_t>(hostLevel));
    ASSERT_GE(hostVolley, 0) << pair.Logs();
    const std::string hostLine = host.Line(static_cast<std::size_t>(hostVolley));
    // Guns 0 to 3 aim at players or wait level; the high guns follow their patterns, which each machine steps alike.
    const std::regex aims(".* volley aims 0:([-0-9.]+) 1:([-0-9.]+) 2:([-0-9.]+) 3:([-0-9.]+) .*");
    std::smatch match;
    ASSERT_TRUE(std::regex_match(hostLine, match, aims)) << hostLine;
    float hostAims[4];
    for (int gun = 0; gun < 4; ++gun)
        hostAims[gun] = std::strtof(match[gun + 1].str().c_str(), nullptr);
    EXPECT_NEAR(hostAims[0], 3.14f, 0.006f) << "gun 0 levels at the player behind it: " << hostLine;

    for (const char* const state : {"Intro", "Move To Position", "Turret"}) {
        EXPECT_GE(client.WaitForLine(sixPack + " follows the host: movement \"" + state + "\" .*",
                                     3 * GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel)),
                  0)
            << state << "\n" << pair.Logs();
    }
    const int clientSpinup = client.WaitForLine(sixPack + " follows the host: movement \"Turret\" attack "
                                                          "\"Long Range Spinup\" .*",
                                                3 * GameProcess::DefaultWait, static_cast<std::size_t>(clientLevel));
    ASSERT_GE(clientSpinup, 0) << pair.Logs();
    const int clientVolley = client.WaitForLine(sixPack + " volley aims .*", 3 * GameProcess::DefaultWait,
                                                static_cast<std::size_t>(clientSpinup));
    ASSERT_GE(clientVolley, 0) << pair.Logs();
    const std::string clientLine = client.Line(static_cast<std::size_t>(clientVolley));
    ASSERT_TRUE(std::regex_match(clientLine, match, aims)) << clientLine;
    // A replicated float is sent again once it moved more than 0.1; the lines round to 0.01.
    for (int gun = 0; gun < 4; ++gun) {
        EXPECT_NEAR(std::strtof(match[gun + 1].str().c_str(), nullptr), hostAims[gun], 0.111f)
            << "gun " << gun << "\nhost: " << hostLine << "\nclient: " << clientLine;
    }
}
