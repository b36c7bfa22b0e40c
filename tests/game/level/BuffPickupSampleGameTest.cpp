#include "core/objects/Object.h"
#include "game/level/AmmoPickup.h"
#include "game/level/HealthPickup.h"
#include "game/player/Player.h"
#include "game/weapons/Weapon.h"
#include "tests/game/GameTestSupport.h"
#include "world/components/MovementComponent.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class BuffPickupSampleGameTest : public SampleGameTest {
protected:
    BuffPickupSampleGameTest() : SampleGameTest("game-buff-pickup") {}

    // The sample's pickup of that name made where the first player's movement box stands.
    Object* DropOnThePlayer(const char* const name)
    {
        const Player& player = *Player::GetPlayer(0);
        const auto* const movement = static_cast<const MovementComponent*>(player.GetOwner()->GetMovementComponent());
        const Vector3D at = movement ? movement->GetPosition() : player.GetPosition();
        return m_application->CreatePickup(String(name), at, Vector3D(), 0);
    }
};

} // namespace

// On the host, a health pickup made next to a hurt player heals it by the sample's health pack ratio (half of its
// maximum); a small ammo box refills a weapon it carries from the "SmallAmmo" column.
TEST_F(BuffPickupSampleGameTest, PickupsNextToThePlayerTakeEffectOnTheHost)
{
    ASSERT_TRUE(RunFramesUntil(300, [] {
        const Player* const player = Player::GetPlayer(0);
        return player && player->GetOwner() && !player->IsDead() && player->GetOwner()->GetMovementComponent();
    }));
    Player& player = *Player::GetPlayer(0);
    const float maximum = player.GetMaxHealth();
    player.SetHealth(maximum * 0.2f);

    testing::internal::CaptureStderr();
    Object* const health = DropOnThePlayer("healthpack");
    ASSERT_NE(health, nullptr);
    EXPECT_NE(dynamic_cast<HealthPickup*>(health->GetGameComponent()), nullptr);
    const bool healed = RunFramesUntil(300, [&] { return player.GetHealth() >= maximum * 0.69f; });
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(healed) << player.GetHealth() << " of " << maximum;
    EXPECT_NE(log.find("Loot: player 0 healed by a health pickup"), std::string::npos) << log;

    Weapon* weapon = nullptr;
    for (std::uint32_t index = 0; index < player.GetWeaponCount() && !weapon; ++index) {
        Weapon* const candidate = player.GetWeaponComponent(index);
        if (candidate && candidate->GetMaxAmmo() > 0)
            weapon = candidate;
    }
    ASSERT_NE(weapon, nullptr) << "the sample player carries a weapon with ammunition";
    weapon->SetAmmo(0);
    testing::internal::CaptureStderr();
    Object* const ammo = DropOnThePlayer("smallammo");
    ASSERT_NE(ammo, nullptr);
    EXPECT_NE(dynamic_cast<AmmoPickup*>(ammo->GetGameComponent()), nullptr);
    const bool refilled = RunFramesUntil(300, [&] { return weapon->GetAmmo() > 0; });
    log = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(refilled);
    EXPECT_NE(log.find("Loot: player 0 ammunition from \"SmallAmmo\""), std::string::npos) << log;
}

} // namespace Kestrum::Test
