#include "core/objects/Object.h"
#include "game/app/spine/InputScript.h"
#include "game/player/ComboInfo.h"
#include "game/player/Player.h"
#include "game/robots/Robot.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

class PlayerAbilitiesScriptTest : public SampleScriptTest {
protected:
    PlayerAbilitiesScriptTest() : SampleScriptTest("player-abilities-script", "PlayerTestAbilities.input") {}
};

// The seat equips the ability items; the slide juggles the far robot stand-in, a strike and a body slam kill it,
// two strikes kill the near one; the two kills raise the combo level to 3 and push the level's music; the player
// hovers in hang time and slides under the low ceiling.
TEST_F(PlayerAbilitiesScriptTest, TheScriptUsesEveryAbilityOnTheLevelsStandInsAndRaisesTheCombo)
{
    ASSERT_NE(GetScript().find("mission Adventure2 0"), std::string::npos);
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    std::set<MovementStateType> seen;
    float slideStart = 0.0f;
    float slideEnd = 0.0f;
    MovementStateType previous = player.GetMovementState();
    // The script's frames and one second more.
    const std::string log = PlayScript(670, 30, [&] {
        const MovementStateType state = player.GetMovementState();
        seen.insert(state);
        if (state == MovementStateType::Slide && previous != MovementStateType::Slide)
            slideStart = player.GetPosition().x;
        if (state != MovementStateType::Slide && previous == MovementStateType::Slide)
            slideEnd = player.GetPosition().x;
        previous = state;
    });
    EXPECT_TRUE(InputScript::GetActive()->IsFinished());

    // Lines that must come, in this order (each searched from the one before).
    const std::vector<std::string> lines = SplitLines(log);
    const char* const sequence[] = {
        "Seat: \".*Seat\" seats player 0",
        "Seat: player 0 equips \"slamgauntlets\", ability flags 0x[0-9a-f]*[7f]",
        "Seat: \".*Seat\" lets player 0 get up",
        "Robots: \".*RobotStandInFar\" juggled",
        "Robots: \".*RobotStandInFar\" takes 15.0 Slide damage, health 35.0",
        "Robots: \".*RobotStandInFar\" takes [0-9.]+ Melee damage, health .*",
        // The kill raises the combo as the hit lands, before the robot logs the hit.
        "Corvane: combo level 2",
        "Robots: \".*RobotStandInFar\" takes [0-9.]+ BodySlam damage, health 0.0",
        "Robots: \".*RobotStandInFar\" killed, 20 combo points",
        "Corvane: combo level 3",
        "Corvane: combo music \"LevelMusic\" intensity 0.8",
        "Robots: \".*RobotStandInNear\" takes [0-9.]+ Melee damage, health 0.0",
        "Robots: \".*RobotStandInNear\" killed, 20 combo points",
        "Movement: player 0 frame [0-9]+ state HangTime .*",
        "Movement: player 0 frame [0-9]+ state Slide .*",
    };
    std::size_t from = 0;
    for (const char* const pattern : sequence) {
        const int line = FindLine(lines, pattern, from);
        ASSERT_GE(line, 0) << pattern << "\n" << log;
        from = static_cast<std::size_t>(line) + 1;
    }
    EXPECT_EQ(FindLine(lines, "Seat: .*refused.*", 0), -1) << log;

    for (const MovementStateType state :
         {MovementStateType::AttachedToObject, MovementStateType::Slide, MovementStateType::Melee,
          MovementStateType::BodySlamHang, MovementStateType::BodySlamFall, MovementStateType::BodySlamLanded,
          MovementStateType::HangTime})
        EXPECT_EQ(seen.count(state), 1u) << GetMovementStateName(state).CStr();
    EXPECT_EQ(player.GetMovementState(), MovementStateType::Normal);
    EXPECT_EQ(player.GetNumRobotsKilled(), 2);
    // The last slide runs under the low ceiling (x 2300 to 2700).
    EXPECT_GT(slideStart, 2250.0f);
    EXPECT_LT(slideStart, 2700.0f);
    EXPECT_GT(slideEnd, slideStart + 150.0f);
}

} // namespace
} // namespace Kestrum::Test
