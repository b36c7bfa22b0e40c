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
            ADD_FAILURE() << lines[round.line];
        }
    }
    // More than one clip of twelve: the rifle reloaded on the way.
    ASSERT_GT(rifle.size(), 12u) << game.Log();
    bool reloaded = false;
    for (std::size_t index = 1; index < rifle.size(); ++index) {
        EXPECT_EQ(rifle[index].ammo, rifle[index - 1].ammo - 1) << lines[rifle[index].line];
        if (rifle[index - 1].clip == 0) {
            EXPECT_EQ(rifle[index].clip, 11) << "a full clip after the reload";
            reloaded = true;
        } else {
            EXPECT_EQ(rifle[index].clip, rifle[index - 1].clip - 1) << lines[rifle[index].line];
        }
    }
    EXPECT_TRUE(reloaded);
    ASSERT_GT(beam.size(), 5u) << game.Log();
    for (std::size_t index = 1; index < beam.size(); ++index)
        EXPECT_EQ(beam[index].ammo, beam[index - 1].ammo - 1) << lines[beam[index].line];
    // The rounds hit the level's step ahead of the player.
    EXPECT_GE(game.Matching("Weapon: \"rifle\" hit \".*Step\" at .*").size(), 3u) << game.Log();
    EXPECT_GE(game.Matching("Weapon: \"beamgun\" hit \".*Step\" at .*").size(), 5u) << game.Log();
}

namespace {

// The index of the first line at or after `from` that matches; -1 when none does.
int FindLine(const std::vector<std::string>& lines, const std::string& pattern, std::size_t from = 0)
{
    const std::regex expression(pattern);
    for (std::size_t index = from; index < lines.size(); ++index)
        if (std::regex_match(lines[index], expression))
            return static_cast<int>(index);
    return -1;
}

} // namespace

// The rockets script: a rocket from the launcher flies and bursts on the step ahead, the mortar's shells wait,
// fall, land and burst, then the player walks into the world weapon's fire, is hurt and stunned, and heals
// with one of the packs it starts with.
TEST(PlayerFireScript, RocketsShellsTheWorldWeaponAndAHealthPack)
{
    GameProcess game;
    const std::string script = KESTRUM_SCRIPTS_DIR "/PlayerTestRockets.input";
    ASSERT_TRUE(game.Start({"-frames=900", "-inputscript=" + script}));
    ASSERT_EQ(game.WaitForExit(std::chrono::milliseconds(180000)), 0) << game.Log();
    const std::vector<std::string>& lines = game.Lines();

    const int rocket = FindLine(lines, "Weapon: \"launcher\" fired a round at .*");
    ASSERT_GE(rocket, 0) << game.Log();
    const int flies = FindLine(lines, "Projectile: Rocket flies from .*", rocket);
    ASSERT_GE(flies, 0) << game.Log();
    std::smatch match;
    const int burst = FindLine(lines, "Projectile: Rocket exploded at \\(([-0-9.]+), .*", flies);
    ASSERT_GE(burst, 0) << game.Log();
    ASSERT_TRUE(std::regex_match(lines[burst], match, std::regex("Projectile: Rocket exploded at \\(([-0-9.]+), .*")));
    EXPECT_LT(std::stof(match[1]), 400.0f) << "it meets the step, long before its lifetime ends";

    const int shells = FindLine(lines, "Weapon: \"mortar\" fired a round at .*", burst);
    ASSERT_GE(shells, 0) << game.Log();
    std::size_t falling = 0;
    std::size_t landed = 0;
    std::size_t exploded = 0;
    for (std::size_t index = static_cast<std::size_t>(shells); index < lines.size(); ++index) {
        falling += std::regex_match(lines[index], std::regex("Projectile: IndirectFireProjectile falls from .*, 300\\.0\\)"));
        landed += std::regex_match(lines[index], std::regex("Projectile: impact on surface 0 at .*"));
        exploded += std::regex_match(lines[index], std::regex("Projectile: IndirectFireProjectile exploded at .*"));
    }
    EXPECT_EQ(falling, 3u) << game.Log();
    EXPECT_GE(landed, 3u) << game.Log();
    EXPECT_EQ(exploded, 3u) << game.Log();

    const int fire = FindLine(lines, "WorldWeapon: \"turret\" starts firing on .*TurretFire\"", shells);
    ASSERT_GE(fire, 0) << game.Log();
    const int hurt = FindLine(lines, "Player: player 0 took 10\\.0 damage of type 0", fire);
    ASSERT_GE(hurt, 0) << game.Log();
    EXPECT_GE(FindLine(lines, "Player: player 0 stunned for 1\\.00 s", fire), 0) << game.Log();
    const int healed = FindLine(lines, "Player: player 0 used a health pack \\(2 left\\), health ([0-9.]+) to 100\\.0", hurt);
    ASSERT_GE(healed, 0) << game.Log();
    ASSERT_TRUE(std::regex_match(lines[healed], match, std::regex(".*health ([0-9.]+) to .*")));
    EXPECT_LT(std::stof(match[1]), 100.0f);
}
