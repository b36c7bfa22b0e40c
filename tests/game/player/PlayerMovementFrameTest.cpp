#include "game/app/spine/InputScript.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace Kestrum::Test {
namespace {

// The game on the packed sample content, headless, started with a script that names the movement test
// mission: the script's keys walk the player right across the test level's floor and jump.
class PlayerMovementFrameTest : public SampleGameTest {
protected:
    PlayerMovementFrameTest()
        : SampleGameTest("player-movement-frame",
                         "# walk right, then one jump\nmission Adventure2 0\n0.00 key D 1\n1.00 key Space 1\n"
                         "1.05 key Space 0\n")
    {
    }
    void TearDown() override
    {
        SampleGameTest::TearDown();
        EXPECT_EQ(InputScript::GetActive(), nullptr) << "shutdown ends the script";
    }
};

TEST_F(PlayerMovementFrameTest, TheScriptWalksAndJumpsThePlayerOnTheTestLevel)
{
    EXPECT_EQ(m_application->GetCurrentMissionKey(), MissionKey(HString("Adventure2"), 0));
    ASSERT_NE(InputScript::GetActive(), nullptr);
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player->GetOwner(), nullptr);
    const Vector3D start = player->GetPosition();

    float highest = start.z;
    bool jumped = false;
    bool leftTheGround = false;
    for (int frame = 0; frame < 60; ++frame) {
        m_application->Update(1.0f / 30.0f);
        highest = std::max(highest, player->GetPosition().z);
        jumped = jumped || player->IsJumpRequested();
        leftTheGround = leftTheGround || !player->IsOnGround();
    }
    const Vector3D end = player->GetPosition();
    // Two seconds at up to 600 units a second, over the step and onto the slope.
    EXPECT_GT(end.x - start.x, 400.0f);
    EXPECT_NEAR(end.y, start.y, 0.01f) << "play stays in its plane";
    EXPECT_TRUE(jumped);
    EXPECT_TRUE(leftTheGround);
    // The jump from the floor rises well above the 15 units of the step.
    EXPECT_GT(highest - start.z, 100.0f);
    EXPECT_TRUE(InputScript::GetActive()->IsFinished());
}

} // namespace
} // namespace Kestrum::Test
