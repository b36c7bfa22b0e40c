/*
 * Plays an input script through the sample game and judges the weapons mainly by the log it
 * leaves. The log is split into lines, ReadRounds turns the firing messages into records, and the
 * test sorts those by weapon and compares their positions with the line that reports the weapon
 * switch. Hits are only counted, with CountMatching. The patterns repeat the wording of the game's
 * messages, so the two must change together.
 */
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The line is an index into the split log, which gives the order of events and lets a failure
// quote its source. Ammo and clip are the counts as logged.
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

std::size_t CountMatching(const std::vector<std::string>& lines, const std::string& pattern)
{
    // The pattern has to cover the whole line, as regex_match does not search inside it; hence the
    // trailing wildcards at the call sites.
    const std::regex expression(pattern);
    return static_cast<std::size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
        return std::regex_match(line, expression);
    }));
}

class PlayerFireScript : public SampleScriptTest {
protected:
    PlayerFireScript() : SampleScriptTest("player-fire-script", "PlayerTestFire.input") {}
};

} // namespace

// The sample player starts the movement test level with its loadout; the fire script aims right, empties the
// rifle's clip into the step (it reloads and fires on), cycles to the beam gun and fires that.
TEST_F(PlayerFireScript, TheRifleFiresReloadsAndTheBeamGunTakesOver)
{
    // The script itself picks the level, so a script that starts another mission fails here and
    // not later on a missing hit.
    ASSERT_NE(GetScript().find("mission Adventure2 0"), std::string::npos);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    Vector<HString, MemoryBudgets::Game> carried;
    player->GetLoadoutWeaponNames(carried);
    for (const char* const weapon : {"rifle", "beamgun", "launcher"})
        EXPECT_TRUE(std::find(carried.begin(), carried.end(), HString(weapon)) != carried.end()) << weapon;

    // The script's frames and two seconds more.
    const std::string log = PlayScript(900, 60);
    const std::vector<std::string> lines = SplitLines(log);
    ASSERT_TRUE(InputScript::GetActive()->IsFinished()) << log;

    const int switched = FindLine(lines, "Corvane: player 0 switched to \"beamgun\"");
    // Besides proving the switch, this keeps the casts below valid: a negative index would wrap to
    // a huge std::size_t.
    ASSERT_GE(switched, 0) << log;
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
    ASSERT_GT(rifle.size(), 12u) << log;
    bool reloaded = false;
    // Each round is compared with the one before it, so the loop starts at 1. A logged clip of 0
    // means that round was the last one in it, so the next comes from a fresh clip and logs 12 - 1
    // = 11. Ammo falls by one per round over the reload too.
    for (std::size_t index = 1; index < rifle.size(); ++index) {
        EXPECT_EQ(rifle[index].ammo, rifle[index - 1].ammo - 1) << lines[rifle[index].line];
        if (rifle[index - 1].clip == 0) {
            EXPECT_EQ(rifle[index].clip, 11) << "a full clip after the reload";
            reloaded = true;
        } else {
            EXPECT_EQ(rifle[index].clip, rifle[index - 1].clip - 1) << lines[rifle[index].line];
        }
    }
    // The loop alone would also pass if the clip never ran down to 0.
    EXPECT_TRUE(reloaded);
    ASSERT_GT(beam.size(), 5u) << log;
    for (std::size_t index = 1; index < beam.size(); ++index)
        EXPECT_EQ(beam[index].ammo, beam[index - 1].ammo - 1) << lines[beam[index].line];
    // The rounds hit the level's step ahead of the player.
    EXPECT_GE(CountMatching(lines, "Weapon: \"rifle\" hit \".*Step\" at .*"), 3u) << log;
    EXPECT_GE(CountMatching(lines, "Weapon: \"beamgun\" hit \".*Step\" at .*"), 5u) << log;
}

} // namespace Kestrum::Test
