#include "tests/game/robots/RobotProcessSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

using Kestrum::Testing::GamePair;
using Kestrum::Testing::GameProcess;

namespace {

std::string Escaped(const std::string& text)
{
    static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
    return std::regex_replace(text, special, R"(\$&)");
}

} // namespace

// A host and a client on the gunner alley, whose player walks up to the suppressor: the host's suppressor walks,
// plants and fires a volley at him, and the client replays each of those state changes of the same robot, in the
// same order, from the replicated state word.
TEST(SuppressorProcess, TheClientReplaysTheHostSuppressorsVolley)
{
    GamePair pair;
    int hostLevel = -1;
    int clientLevel = -1;
    StartOnRobotMission(pair, 3, "SuppressorClientWalk.input", hostLevel, clientLevel);
    if (::testing::Test::HasFatalFailure())
        return;
    GameProcess& host = pair.host;
    GameProcess& client = pair.client;

    const int spindown = host.WaitForLine("Robots: \"Suppressor [0-9]+\" suppressor movement \"Turret\" attack \"Long "
                                          "Range Spindown\" melee .*",
                                          3 * GameProcess::DefaultWait, static_cast<std::size_t>(hostLevel));
    ASSERT_GE(spindown, 0) << pair.Logs();
    std::smatch match;
    const std::string spindownLine = host.Line(static_cast<std::size_t>(spindown));
    ASSERT_TRUE(std::regex_match(spindownLine, match, std::regex(".*\"(Suppressor [0-9]+)\".*"))) << spindownLine;
    const std::string robot = "Robots: \"" + match[1].str() + "\" suppressor movement ";
    const char* const volley[] = {
        "\"Move To Position\" attack \"Aim\"",
        "\"Turret\" attack \"Long Range Stationary Aim\"",
        "\"Turret\" attack \"Long Range Spinup\"",
        "\"Turret\" attack \"Long Range\"",
        "\"Turret\" attack \"Long Range Spindown\"",
    };
    int hostLine = hostLevel;
    int clientLine = clientLevel;
    int clientFiring = -1;
    for (const char* const step : volley) {
        const std::string line = Escaped(robot + step) + " melee .*";
        hostLine = host.WaitForLine(line, GameProcess::DefaultWait, static_cast<std::size_t>(hostLine));
        ASSERT_GE(hostLine, 0) << step << "\n" << pair.Logs();
        clientLine = client.WaitForLine(line, GameProcess::DefaultWait, static_cast<std::size_t>(clientLine));
        ASSERT_GE(clientLine, 0) << "the client follows: " << step << "\n" << pair.Logs();
        if (std::string(step) == "\"Turret\" attack \"Long Range\"")
            clientFiring = clientLine;
    }
    // The volley's rounds left the host's gun, and the client's copy of the gun fired them too.
    EXPECT_GE(host.WaitForLine("Weapon: \"suppressorgun\" fired a round .*", GameProcess::DefaultWait,
                               static_cast<std::size_t>(hostLevel)),
              0)
        << pair.Logs();
    EXPECT_GE(client.WaitForLine("Weapon: the host's shot of \"suppressorgun\" .* arrived", GameProcess::DefaultWait,
                                 static_cast<std::size_t>(clientFiring)),
              0)
        << pair.Logs();
    EXPECT_EQ(client.Stop(), 0) << pair.Logs();
    EXPECT_EQ(host.Stop(), 0) << pair.Logs();
}
