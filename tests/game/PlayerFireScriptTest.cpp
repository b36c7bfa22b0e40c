/*
 * Runs the game as a separate process on a fire script and judges the weapons purely from its log.
 * The process must exit with code 0 before the log is read, so the checks work on a finished run.
 * ReadRounds turns the matching log lines into FiredRound records in log order. The test splits
 * these by weapon around the line of the switch, then compares neighbouring records to follow the
 * ammo and clip counts.
 */
#include "tests/game/GameProcess.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

using namespace Kestrum::Testing;

namespace {

struct FiredRound {
    std::size_t line;
    std::string weapon;
    int ammo;
    int clip;
};

// Lines that don't match as a whole are skipped. The index into the log is kept so that a round
// can be placed before or after other events and quoted on failure.
std::vector<FiredRound> ReadRounds(const std::vector<std::string>& lines)
{
    static const std::regex round("Weapon: \"([a-z]+)\" fired a round at .* rad, ammo (-?[0-9]+), clip (-?[0-9]+)");
    std::vector<FiredRound> rounds;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        std::smatch match;
        if (std::regex_match(lines[index], match, round))
            rounds.push_back({index, match[1], std::stoi(match[2]), std::stoi(match[3])});
    }
    return rounds;
}

} // namespace

// The sample player starts the movement test level with its loadout; the fire script aims right, empties the
// rifle's clip into the step (it reloads and fires on), cycles to the beam gun and fires that.
TEST(PlayerFireScript, TheRifleFiresReloadsAndTheBeamGunTakesOver)
{
    GameProcess game;
    const std::string script = KESTRUM_SCRIPTS_DIR "/PlayerTestFire.input";
    ASSERT_TRUE(game.Start({"-frames=600", "-inputscript=" + script}));
    ASSERT_EQ(game.WaitForExit(std::chrono::milliseconds(180000)), 0) << game.Log();
    for (const char* const weapon : {"rifle", "beamgun", "launcher"})
        EXPECT_EQ(game.Matching(std::string("Corvane: player 0 carries \"") + weapon + "\"").size(), 1u) << weapon;

    const std::vector<std::string>& lines = game.Lines();
    const int switched = game.WaitForLine("Corvane: player 0 switched to \"beamgun\"", std::chrono::milliseconds(10));
    ASSERT_GE(switched, 0) << game.Log();
    const std::vector<FiredRound> rounds = ReadRounds(lines);
    std::vector<FiredRound> rifle;
    std::vector<FiredRound> beam;
    for (const FiredRound& round : rounds) {
        if (round.weapon == "rifle") {
            EXPECT_LT(round.line, static_cast<std::size_t>(switched)) << "the rifle is put away";
            rifle.push_back(round);
        } else if (round.weapon == "beamgun") {
            EXPECT_GT(round.line, static_cast<std::size_t>(switched)) << "the beam gun is drawn first";
            beam.push_back(round);
        } else {
            // The launcher is carried too, but a round from it, or from another weapon, fails the
            // test.
            ADD_FAILURE() << lines[round.line];
        }
    }
    // More than one clip of twelve: the rifle reloaded on the way.
    ASSERT_GT(rifle.size(), 12u) << game.Log();
    bool reloaded = false;
    for (std::size_t index = 1; index < rifle.size(); ++index) {
        EXPECT_EQ(rifle[index].ammo, rifle[index - 1].ammo - 1) << lines[rifle[index].line];
        // The clip is logged after the shot, so a clip of twelve counts from 11 down to 0 and the
        // next round must show 11 again. Ammo drops by one even across the reload: ammo 50, clip 0
        // is followed by ammo 49, clip 11.
        if (rifle[index - 1].clip == 0) {
            EXPECT_EQ(rifle[index].clip, 11) << "a full clip after the reload";
            reloaded = true;
        } else {
            EXPECT_EQ(rifle[index].clip, rifle[index - 1].clip - 1) << lines[rifle[index].line];
        }
    }
    EXPECT_TRUE(reloaded);
    // Without this minimum the loop below would pass with no rounds to compare.
    ASSERT_GT(beam.size(), 5u) << game.Log();
    for (std::size_t index = 1; index < beam.size(); ++index)
        EXPECT_EQ(beam[index].ammo, beam[index - 1].ammo - 1) << lines[beam[index].line];
    // The rounds hit the level's step ahead of the player.
    EXPECT_GE(game.Matching("Weapon: \"rifle\" hit \".*Step\" at .*").size(), 3u) << game.Log();
    EXPECT_GE(game.Matching("Weapon: \"beamgun\" hit \".*Step\" at .*").size(), 5u) << game.Log();
}
