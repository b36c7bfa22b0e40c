/*
 * Plays an input script through the sample and checks the log it leaves for one chain of events: a
 * rocket, three mortar shells, the world weapon's hit and a heal. Each search starts at the line
 * an earlier one found, so the order is checked as well as the presence. An index is asserted to
 * be non-negative before it subscripts the lines or starts another search.
 */
#include "game/app/spine/InputScript.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class PlayerRocketsScriptTest : public SampleScriptTest {
protected:
    PlayerRocketsScriptTest() : SampleScriptTest("player-rockets-script", "PlayerTestRockets.input") {}
};

// A rocket from the launcher flies and bursts on the step ahead, the mortar's shells wait, fall, land and burst,
// then the player walks into the world weapon's fire, is hurt and stunned, and heals with one of the packs it
// starts with.
TEST_F(PlayerRocketsScriptTest, RocketsShellsTheWorldWeaponAndAHealthPack)
{
    ASSERT_NE(GetScript().find("mission Adventure2 0"), std::string::npos);
    // The script's frames and two seconds more.
    const std::string log = PlayScript(900, 60);
    const std::vector<std::string> lines = SplitLines(log);
    ASSERT_TRUE(InputScript::GetActive()->IsFinished()) << log;

    const int rocket = FindLine(lines, "Weapon: \"launcher\" fired a round at .*");
    ASSERT_GE(rocket, 0) << log;
    const int flies = FindLine(lines, "Projectile: Rocket flies from .*", rocket);
    ASSERT_GE(flies, 0) << log;
    std::smatch match;
    const int burst = FindLine(lines, "Projectile: Rocket exploded at \\(([-0-9.]+), .*", flies);
    ASSERT_GE(burst, 0) << log;
    ASSERT_TRUE(std::regex_match(lines[burst], match, std::regex("Projectile: Rocket exploded at \\(([-0-9.]+), .*")));
    EXPECT_LT(std::stof(match[1]), 400.0f) << "it meets the step, long before its lifetime ends";

    const int shells = FindLine(lines, "Weapon: \"mortar\" fired a round at .*", burst);
    ASSERT_GE(shells, 0) << log;
    std::size_t falling = 0;
    std::size_t landed = 0;
    std::size_t exploded = 0;
    for (std::size_t index = static_cast<std::size_t>(shells); index < lines.size(); ++index) {
        falling += std::regex_match(lines[index], std::regex("Projectile: IndirectFireProjectile falls from .*, 300\\.0\\)"));
        landed += std::regex_match(lines[index], std::regex("Projectile: impact on surface 0 at .*"));
        exploded += std::regex_match(lines[index], std::regex("Projectile: IndirectFireProjectile exploded at .*"));
    }
    EXPECT_EQ(falling, 3u) << log;
    // A lower bound only: the impact line names no projectile, so other impacts on surface 0 count
    // here too.
    EXPECT_GE(landed, 3u) << log;
    EXPECT_EQ(exploded, 3u) << log;

    // Searched from the mortar's round, not from the last explosion, so the turret may start while
    // shells still fall.
    const int fire = FindLine(lines, "WorldWeapon: \"turret\" starts firing on .*TurretFire\"", shells);
    ASSERT_GE(fire, 0) << log;
    const int hurt = FindLine(lines, "Player: player 0 took 10\\.0 damage of type 0", fire);
    ASSERT_GE(hurt, 0) << log;
    // Searched from the first shot, since the stun may be logged before or after the damage.
    EXPECT_GE(FindLine(lines, "Player: player 0 stunned for 1\\.00 s", fire), 0) << log;
    const int healed = FindLine(lines, "Player: player 0 used a health pack \\(2 left\\), health ([0-9.]+) to 100\\.0", hurt);
    ASSERT_GE(healed, 0) << log;
    ASSERT_TRUE(std::regex_match(lines[healed], match, std::regex(".*health ([0-9.]+) to .*")));
    EXPECT_LT(std::stof(match[1]), 100.0f);
}

} // namespace
} // namespace Kestrum::Test
