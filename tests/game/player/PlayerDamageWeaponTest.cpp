/*
 * Builds a player with a beam gun, starts its continuous firing, deals one projectile hit, then
 * checks the health and the beam together.
 */
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/Weapon.h"
#include "tests/game/WeaponTestSupport.h"

#include <gtest/gtest.h>

namespace Kestrum::Test {
namespace {

// A hit that counts stops the weapon the player is firing: the beam gun's continuous effects end.
TEST_F(WeaponTest, AHitStopsThePlayersFiring)
{
    CombatRules::SetFallback(CombatState());
    Player* const player = Player::Create(0, true);
    Object* const object = scenes->CreateObject(String("Player0"));
    object->SetObjectType(ObjectType_Player);
    object->SetGameComponent(player);
    player->SetMaxHealth(100.0f);
    player->SetHealth(100.0f);
    player->CreateWeapon(HString("beamgun"), true);
    Weapon* const beam = player->GetWeaponComponent(player->GetCurrentWeaponIndex());
    ASSERT_NE(beam, nullptr);
    beam->StartContinuousFiring();
    // Needed for the last check to mean anything: had the effects never begun, it would pass
    // without the hit stopping them.
    ASSERT_TRUE(beam->AreContinuousEffectsActive());

    DamageInfo hit;
    hit.Amount = 10.0f;
    hit.Type = DamageType_Projectile;
    player->TakeDamage(hit);
    // 100 - 10 = 90: the full amount lands, so the hit was neither dropped nor scaled.
    EXPECT_FLOAT_EQ(player->GetHealth(), 90.0f);
    EXPECT_FALSE(beam->AreContinuousEffectsActive());
}

} // namespace
} // namespace Kestrum::Test
