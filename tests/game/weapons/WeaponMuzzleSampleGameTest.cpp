#include "core/objects/Object.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace Kestrum::Test {
namespace {

constexpr float TeleportX = 1700.0f;

// The gameplay test level's player put on open ground, walking right for a second, then firing right.
class WeaponMuzzleWalkTest : public SampleGameTest {
protected:
    WeaponMuzzleWalkTest()
        : SampleGameTest("weapon-muzzle-walk", "mission Adventure4 0\n"
                                               "0.50 teleport 1700 0 20\n"
                                               "1.00 axis LeftX 1\n"
                                               "2.50 axis LeftX 0\n"
                                               "3.00 axis RightTrigger 1\n")
    {
    }
};

} // namespace

// The player's rounds leave from where he stands when he fires, not from where he last teleported: the weapon in
// hand goes with him as he walks, and so do its muzzle and the rounds' start.
TEST_F(WeaponMuzzleWalkTest, RoundsLeaveFromThePlayerAfterAWalk)
{
    Player* const player = Player::GetPlayer(0);
    ASSERT_NE(player, nullptr);
    const auto rifle = [player] { return player->GetCurrentWeaponComponent(); };
    ASSERT_TRUE(RunFramesUntil(400, [&] { return rifle() && rifle()->GetRoundsFired() > 0; }));
    const Weapon& weapon = *rifle();
    ASSERT_NE(weapon.GetProjectileSettings(), nullptr);
    const Vector3D at = player->GetOwner()->GetPosition();
    ASSERT_GT(at.x - TeleportX, 100.0f) << "the walk took the player away from where he teleported";
    ASSERT_TRUE(player->IsFacingRight());

    const Vector3D start = weapon.GetLastHitscanStart();
    EXPECT_NEAR(start.x, at.x + 40.0f, 15.0f) << "from the rifle's socket, 40 units ahead of the player";
    EXPECT_LT(std::fabs(start.z - at.z), 60.0f);
    EXPECT_LT(std::fabs(weapon.GetOwner()->GetPosition().x - at.x), 1.0f) << "the weapon's object is in his hand";
    EXPECT_NEAR(weapon.GetMuzzlePosition().x, at.x, 80.0f) << "the muzzle flash goes with him too";

    // Put back 100 units, he fires the next rounds from there.
    RunFrames(30);
    const float before = player->GetOwner()->GetPosition().x;
    player->GetOwner()->SetPosition(player->GetOwner()->GetPosition() + Vector3D(-100.0f, 0.0f, 0.0f));
    const std::uint32_t fired = weapon.GetRoundsFired();
    ASSERT_TRUE(RunFramesUntil(200, [&] { return weapon.GetRoundsFired() > fired; }));
    const float now = player->GetOwner()->GetPosition().x;
    ASSERT_LT(now, before - 60.0f);
    EXPECT_NEAR(weapon.GetLastHitscanStart().x, now + 40.0f, 15.0f);
}

} // namespace Kestrum::Test
