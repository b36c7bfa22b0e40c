#include "game/app/spine/InputScript.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class PlayerSlopeScriptTest : public SampleScriptTest {
protected:
    PlayerSlopeScriptTest() : SampleScriptTest("player-slope-script", "PlayerTestSlopeWalk.input") {}
};

// The movement test level's slope rises 30 degrees from x 721.8 (floor 0) to x 1068.2 (height 198.7), with the
// ledge (top 200) from x 1074 to 1400 beside it.
constexpr float SlopeFootX = 721.8f;
constexpr float LedgeLeftX = 1074.0f;
constexpr float LedgeRightX = 1400.0f;
constexpr float LedgeTop = 200.0f;

} // namespace

// Holding right walks the player up the slope and onto the ledge without a jump: it keeps the ground all the
// way from the slope's foot to the ledge.
TEST_F(PlayerSlopeScriptTest, HoldingRightWalksUpTheSlopeOntoTheLedge)
{
    ASSERT_NE(GetScript().find("mission Adventure2 0"), std::string::npos);
    ASSERT_EQ(GetScript().find("Space"), std::string::npos) << "the script never presses jump";
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    bool jumped = false;
    int airborneOnSlope = 0;
    float highest = 0.0f;
    const std::string log = PlayScript(300, 30, [&] {
        jumped = jumped || player.IsJumpRequested() || (player.GetMoveActionFlags() & 0x1Fu) != 0;
        const Vector3D position = player.GetPosition();
        highest = std::max(highest, position.z);
        if (position.x > SlopeFootX && position.x < LedgeLeftX && !player.IsOnGround())
            ++airborneOnSlope;
    });
    ASSERT_TRUE(InputScript::GetActive()->IsFinished()) << log;
    EXPECT_FALSE(jumped);
    EXPECT_EQ(airborneOnSlope, 0) << "the walk up the slope keeps the ground";
    const Vector3D position = player.GetPosition();
    EXPECT_GT(position.x, LedgeLeftX) << log;
    EXPECT_LT(position.x, LedgeRightX) << log;
    EXPECT_NEAR(position.z, LedgeTop, 5.0f) << log;
    EXPECT_TRUE(player.IsOnGround());
    EXPECT_LT(highest, LedgeTop + 10.0f) << "no leap off the slope's top";
    EXPECT_NE(log.find("Movement: player 0"), std::string::npos);
}

} // namespace Kestrum::Test
