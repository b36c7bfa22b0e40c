#include "core/objects/Object.h"
#include "game/level/WorldDamageComponent.h"
#include "game/player/Player.h"
#include "tests/game/GameTestSupport.h"
#include "tests/game/level/LevelObjectSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

// The gameplay test level ("Adventure4") with the stick pushed right from the start.
class WorldDamageSampleGameTest : public SampleGameTest {
protected:
    WorldDamageSampleGameTest() : SampleGameTest("world-damage-vent", "mission Adventure4 0\n0.10 axis LeftX 1\n") {}
};

} // namespace

// The steam vent is a volume without an actor of its own: a player walking through it on the floor is hurt by it,
// the hit is logged, and the player comes out alive on the far side.
TEST_F(WorldDamageSampleGameTest, APlayerWalkingThroughTheSteamVentIsHurt)
{
    Object* const vent = FindLevelObjectNamed("SteamVent");
    ASSERT_NE(vent, nullptr);
    const auto* const damage = FindAttachedComponent<WorldDamageComponent>(*vent);
    ASSERT_NE(damage, nullptr);
    EXPECT_TRUE(damage->IsVolumeMode());
    ASSERT_TRUE(damage->GetBox().IsValid()) << "the vent's mesh gives it its box";
    EXPECT_FLOAT_EQ(damage->GetDamage(), 5.0f) << "difficulty rating 0 scales by 1";

    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    player->TeleportToPosition(Vector3D(vent->GetPosition().x - 250.0f, 0.0f, player->GetPosition().z), true, false);
    RunFrames(2);
    const float before = player->GetHealth();
    testing::internal::CaptureStderr();
    const bool through =
        RunFramesUntil(300, [&] { return player->GetPosition().x > vent->GetPosition().x + 60.0f; });
    const std::string log = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(through) << "the player walked on past the vent; at x " << player->GetPosition().x;
    EXPECT_LT(player->GetHealth(), before);
    EXPECT_FALSE(player->IsDead());
    EXPECT_GE(FindLine(SplitLines(log), "Level: \".*SteamVent\" hurt player \\d+ for 5\\.0 world damage"), 0) << log;
}

} // namespace Kestrum::Test
