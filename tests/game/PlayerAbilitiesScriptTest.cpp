#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <set>
#include <string>
#include <vector>

using namespace Kestrum::Testing;

namespace {

struct LoggedState {
    std::size_t line;
    std::string state;
    float x;
};

// Every logged movement line of player 0 with its state and x.
std::vector<LoggedState> ReadPlayerStates(const std::vector<std::string>& lines)
{
    static const std::regex pattern("Movement: player 0 frame [0-9]+ state (\\w+) actions .* position (-?[0-9.]+) .*");
    std::vector<LoggedState> states;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::smatch match;
        if (std::regex_match(lines[index], match, pattern))
            states.push_back({index, match[1], std::strtof(match[2].str().c_str(), nullptr)});
    }
    return states;
}

} // namespace

// The game binary plays the abilities script on the movement test level: the seat equips the ability items,
// the slide juggles the near robot stand-in and the strikes kill it, the body slam and a strike kill the far one,
// the two kills raise the combo level to 3 and push the level's music, the player hovers in hang time and
// slides under the low ceiling.
TEST(PlayerAbilitiesScript, TheScriptUsesEveryAbilityOnTheLevelsStandInsAndRaisesTheCombo)
{
    GameProcess game;
    const std::string script = KESTRUM_SCRIPTS_DIR "/PlayerTestAbilities.input";
    ASSERT_TRUE(game.Start({"-frames=540", "-inputscript=" + script}));
    ASSERT_EQ(game.WaitForExit(std::chrono::milliseconds(180000)), 0) << game.Log();

    // Lines that must come, in this order (each searched from the one before).
    const char* const sequence[] = {
        "Music: cue \"LevelMusic\" intensity 0.5",
        "Seat: \".*Seat\" seats player 0",
        "Seat: player 0 equips \"slamgauntlets\", ability flags 0x[0-9a-f]*[7f]",
        "Seat: \".*Seat\" lets player 0 get up",
        "Robots: \".*RobotStandInNear\" juggled",
        "Robots: \".*RobotStandInNear\" takes 15.0 Slide damage, health 35.0",
        "Robots: \".*RobotStandInNear\" takes [0-9.]+ Melee damage, health .*",
        "Robots: \".*RobotStandInNear\" killed, 20 combo points",
        "Corvane: combo level 2",
        "Robots: \".*RobotStandInFar\" takes [0-9.]+ BodySlam damage, health .*",
        "Robots: \".*RobotStandInFar\" takes [0-9.]+ Melee damage, health 0.0",
        "Robots: \".*RobotStandInFar\" killed, 20 combo points",
        "Corvane: combo level 3",
        "Corvane: combo music \"LevelMusic\" intensity 0.8",
    };
    std::size_t from = 0;
    for (const char* const pattern : sequence) {
        const int line = game.WaitForLine(pattern, std::chrono::milliseconds(10), from);
        ASSERT_GE(line, 0) << pattern << "\n" << game.Log();
        from = static_cast<std::size_t>(line) + 1;
    }
    for (const char* const item : {"slidepads", "hoverpack"})
        EXPECT_EQ(game.Matching(std::string("Seat: player 0 equips \"") + item + "\".*").size(), 1u) << item;
    EXPECT_TRUE(game.Matching("Seat: .*refused.*").empty()) << game.Log();

    const std::vector<LoggedState> states = ReadPlayerStates(game.Lines());
    std::set<std::string> seen;
    for (const LoggedState& state : states)
        seen.insert(state.state);
    for (const char* const state : {"AttachedToObject", "Slide", "Melee", "BodySlamHang", "BodySlamFall",
                                    "BodySlamLanded", "HangTime"})
        EXPECT_EQ(seen.count(state), 1u) << state << "\n" << game.Log();
    // The last slide starts under the low ceiling (x 2300 to 2700) and ends there or beyond it.
    const LoggedState* lastSlide = nullptr;
    for (const LoggedState& state : states) {
        if (state.state == "Slide")
            lastSlide = &state;
    }
    ASSERT_NE(lastSlide, nullptr);
    EXPECT_GT(lastSlide->x, 2250.0f) << game.Line(lastSlide->line);
    EXPECT_LT(lastSlide->x, 2700.0f) << game.Line(lastSlide->line);
    EXPECT_EQ(states.back().state, "Normal");
}
