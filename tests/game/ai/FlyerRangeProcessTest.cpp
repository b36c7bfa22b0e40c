#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <vector>

using Kestrum::Testing::GameProcess;

namespace {

// The names of the robots whose lines show them flying: the patrolling flyers and the fan robot.
std::set<std::string> FlyingRobotNames(const GameProcess& game)
{
    static const std::regex flying("Robots: \"([^\"]+)\" (patrol|fan) state .*");
    std::set<std::string> names;
    std::smatch match;
    for (const std::string& line : game.Lines())
        if (std::regex_match(line, match, flying))
            names.insert(match[1].str());
    return names;
}

} // namespace

// The sample script of the flyer range, played to its end in one life of the player: a homing rocket kills a flyer,
// the cruising blimp strikes from above and sets its six-pack down, the far blimp comes, delivers its own six-pack
// and leaves by its exit point.
TEST(FlyerRangeProcess, TheSampleScriptSeesBothBlimpsTheStrikeTheExitAndAFlyersDeath)
{
    GameProcess game;
    ASSERT_TRUE(game.Start({"-inputscript=" KESTRUM_SCRIPTS_DIR "/RobotTestFlyers.input"}));
    const int level = game.WaitForLevelLoaded("Adventure3");
    ASSERT_GE(level, 0) << game.Log();
    const auto from = static_cast<std::size_t>(level);
    // The far blimp leaves within about a minute of game time (it wanders to random points first); a loaded machine
    // may take several.
    const std::chrono::milliseconds play = 8 * GameProcess::DefaultWait;

    for (const char* const spawner : {"Spawn_BlimpCruiser_1", "Spawn_Blimp_1"}) {
        EXPECT_GE(game.WaitForLine(std::string("Robots: \"Blimp\" spawned by \"levels\\\\sample\\\\robotflyers\\.") +
                                       spawner + "\" with network id [0-9]+",
                                   play, from),
                  0)
            << spawner << "\n" << game.Log();
    }
    EXPECT_GE(game.WaitForLine("Robots: \"[^\"]+\" blimp strikes, [0-9]+ reached",
                               play, from),
              0)
        << game.Log();
    const int exit = game.WaitForLine("Robots: \"([^\"]+)\" blimp left by its retreat point",
                                      play, from);
    ASSERT_GE(exit, 0) << game.Log();
    std::smatch match;
    const std::string exitLine = game.Line(static_cast<std::size_t>(exit));
    ASSERT_TRUE(std::regex_match(exitLine, match, std::regex("Robots: \"([^\"]+)\" blimp left by .*")));
    const std::string farBlimp = match[1].str();
    const std::vector<std::string> delivered =
        game.Matching("Robots: \"" + farBlimp + "\" blimp sets \"[^\"]+\" \\(robot [0-9]+\\) down at .*");
    EXPECT_FALSE(delivered.empty()) << "the leaving blimp delivered its six-pack first\n" << game.Log();
    EXPECT_EQ(game.Matching("Robots: \"[^\"]+\" blimp sets .* down at .*").size(), 2u)
        << "each blimp set its six-pack down\n" << game.Log();

    const std::set<std::string> flying = FlyingRobotNames(game);
    bool flyerKilled = false;
    for (const std::string& line : game.Matching("Robots: \"[^\"]+\" killed, .*")) {
        std::smatch killed;
        if (std::regex_match(line, killed, std::regex("Robots: \"([^\"]+)\" killed, .*")))
            flyerKilled = flyerKilled || flying.count(killed[1].str()) != 0;
    }
    EXPECT_TRUE(flyerKilled) << game.Log();
    EXPECT_TRUE(game.Matching("GameMode: party wipe .*").empty()) << "the player lived through it\n" << game.Log();
    EXPECT_EQ(game.Stop(), 0) << game.Log();
}
