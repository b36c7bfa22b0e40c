#pragma once

#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

namespace Kestrum::Testing {

// A host and a client ("Bob") on a mission of the robot adventure, which the host starts once the client is in, each
// with the extra arguments given; the lines where each logged the level loaded. Callers return on a fatal failure.
inline void StartOnRobotMissionWithArguments(GamePair& pair, const int mission, std::vector<std::string> host,
                                             std::vector<std::string> client, int& hostLevel, int& clientLevel)
{
    host.insert(host.begin(), "-Mission=Adventure3:" + std::to_string(mission));
    client.insert(client.begin(), {"-SteamId=2", "-SteamName=Bob"});
    std::string why;
    ASSERT_TRUE(pair.Start(host, client, why)) << why;
    hostLevel = pair.host.WaitForLevelLoaded("Adventure3");
    ASSERT_GE(hostLevel, 0) << pair.Logs();
    clientLevel = pair.client.WaitForLevelLoaded("Adventure3");
    ASSERT_GE(clientLevel, 0) << pair.Logs();
}

// The client's player running the script at the path when there is one.
inline void StartOnRobotMissionWithScriptAt(GamePair& pair, const int mission, const std::string& clientScriptPath,
                                            int& hostLevel, int& clientLevel)
{
    std::vector<std::string> client;
    if (!clientScriptPath.empty())
        client.push_back("-inputscript=" + clientScriptPath);
    StartOnRobotMissionWithArguments(pair, mission, {}, client, hostLevel, clientLevel);
}

// The client's player running a script of the sample scripts folder named, or none.
inline void StartOnRobotMission(GamePair& pair, const int mission, const char* clientScript, int& hostLevel,
                                int& clientLevel)
{
    StartOnRobotMissionWithScriptAt(pair, mission,
                                    clientScript ? std::string(KESTRUM_SCRIPTS_DIR "/") + clientScript : std::string(),
                                    hostLevel, clientLevel);
}

// The host's player running a script of the sample scripts folder named; the client's player stands.
inline void StartOnRobotMissionWithHostScript(GamePair& pair, const int mission, const char* hostScript,
                                              int& hostLevel, int& clientLevel)
{
    StartOnRobotMissionWithArguments(pair, mission, {std::string("-inputscript=" KESTRUM_SCRIPTS_DIR "/") + hostScript},
                                     {}, hostLevel, clientLevel);
}

// The three numbers of a logged "(x, y, z)" that follows the text in the line.
inline bool ReadTriple(const std::string& line, const std::string& after, float (&values)[3])
{
    const std::size_t at = line.find(after);
    if (at == std::string::npos)
        return false;
    std::smatch match;
    const std::string rest = line.substr(at + after.size());
    if (!std::regex_search(rest, match, std::regex(R"(\((-?[0-9.]+), (-?[0-9.]+), (-?[0-9.]+)\))")))
        return false;
    for (int index = 0; index < 3; ++index)
        values[index] = std::strtof(match[index + 1].str().c_str(), nullptr);
    return true;
}

} // namespace Kestrum::Testing
