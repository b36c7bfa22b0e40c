#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/weapons/CombatRules.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace Kestrum::Test {
namespace {

class PlayerDamageSampleGame : public SampleGameTest {
protected:
    PlayerDamageSampleGame() : SampleGameTest("game-player-damage") {}

    std::uint32_t EffectsOn(const Player& player) const
    {
        const auto* const particles =
            dynamic_cast<const FxParticleComponent*>(player.GetOwner()->GetParticleComponent());
        return particles ? particles->GetEffectCount() : 0u;
    }
};

// The game's combat pause holds off every hit on the sample level's player; once it ends, hits count again.
TEST_F(PlayerDamageSampleGame, ThePausedCombatHurtsNoOne)
{
    ASSERT_EQ(Player::GetPlayerCount(), 1u);
    Player& player = *Player::GetPlayer(0);
    const float full = player.GetHealth();
    DamageInfo hit;
    hit.Amount = 10.0f;
    hit.Type = DamageType_Projectile;
    hit.IgnoresHitImmunity = true;

    m_application->SetCombatPaused(true);
    EXPECT_FALSE(player.CanTakeDamage(hit));
    player.TakeDamage(hit);
    EXPECT_FLOAT_EQ(player.GetHealth(), full);
    EXPECT_FLOAT_EQ(player.GetDamageTaken(), 0.0f);

    // (Whether health drops depends on the level being the hub; the damage taken counts either way.)
    m_application->SetCombatPaused(false);
    EXPECT_TRUE(player.CanTakeDamage(hit));
    player.TakeDamage(hit);
    EXPECT_FLOAT_EQ(player.GetDamageTaken(), 10.0f);
}

// The sample player's "OnFireEffect" burns on the player while the fire lasts and stops with it.
TEST_F(PlayerDamageSampleGame, TheFireBurnsOnThePlayerUntilItGoesOut)
{
    Player& player = *Player::GetPlayer(0);
    const std::uint32_t before = EffectsOn(player);
    EXPECT_TRUE(player.SetOnFire(0.2f));
    EXPECT_EQ(EffectsOn(player), before + 1);
    RunFrames(3);
    EXPECT_TRUE(player.IsOnFire());
    EXPECT_EQ(EffectsOn(player), before + 1) << "burning";
    bool out = false;
    for (int frame = 0; frame < 120 && !out; ++frame) {
        RunFrames(1);
        out = !player.IsOnFire() && EffectsOn(player) == before;
    }
    EXPECT_TRUE(out) << "the fire went out and its effect ended";
    EXPECT_NE(player.GetOwner(), nullptr);
}

// A health pack used on the sample level plays "UsedHealthPackEffect" on the player and shows the packs left.
TEST_F(PlayerDamageSampleGame, AUsedHealthPackShowsItsEffectAndThePacksLeft)
{
    Player& player = *Player::GetPlayer(0);
    ASSERT_GT(player.GetHealthPackCount(), 0);
    player.SetHealth(player.GetMaxHealth() * 0.5f);
    const std::uint32_t effects = player.GetAttachedEffectCount();
    player.UseHealthPack(true);
    EXPECT_EQ(player.GetAttachedEffectCount(), effects + 1);
    ASSERT_NE(player.GetLastAttachedEffect(), nullptr);
    EXPECT_TRUE(player.GetLastAttachedEffect()->IsValid());
    const HUD* const hud = dynamic_cast<const HUD*>(player.GetHUD());
    ASSERT_NE(hud, nullptr);
    const String expected("PlayHealthItemUse 0");
    bool shown = false;
    for (std::uint32_t index = 0; index < hud->GetRecordedCalls().GetSize(); ++index)
        shown = shown || hud->GetRecordedCalls()[index] == expected;
    EXPECT_TRUE(shown) << expected.CStr();
}

// The sample player's maximum health grows with the health bonus of its level in "PlayerLevel.csv".
TEST_F(PlayerDamageSampleGame, MaximumHealthFollowsThePlayersLevel)
{
    Player& player = *Player::GetPlayer(0);
    ASSERT_EQ(player.GetPlayerLevel(), 1u);
    player.UpdateMaxHealth();
    const float levelOne = player.GetMaxHealth();
    ASSERT_FLOAT_EQ(GetHealthBonusForPlayerLevel(1), 1.0f);
    // Reaching the level gives its health bonus and a full bar at once.
    player.GetProfile().careerExperience = GetExperienceForPlayerLevel(5);
    player.UpdateExperience(false);
    ASSERT_EQ(player.GetPlayerLevel(), 5u);
    EXPECT_FLOAT_EQ(player.GetMaxHealth(), levelOne * GetHealthBonusForPlayerLevel(5));
    EXPECT_GT(player.GetMaxHealth(), levelOne);
    EXPECT_FLOAT_EQ(player.GetHealth(), player.GetMaxHealth());
}

// In the hub a player's hit grows with the level of the player who dealt it, by the sample's
// "maxdamageleveldiff" and "damageleveldiffmultiplier"; health stays, the damage taken counts it.
TEST_F(PlayerDamageSampleGame, AHubHitScalesWithTheShootersLevel)
{
    ASSERT_TRUE(CombatRules::IsInHub());
    Player& player = *Player::GetPlayer(0);
    const std::int32_t most = GetMaxDamageLevelDifference();
    ASSERT_GT(most, 4);
    player.GetProfile().careerExperience = GetExperienceForPlayerLevel(5);
    player.UpdateExperience(false);
    ASSERT_EQ(player.GetPlayerLevel(), 5u);
    DamageInfo hit;
    hit.Amount = 10.0f;
    hit.Type = DamageType_Projectile;
    hit.Source = &player;
    player.TakeDamage(hit);
    EXPECT_FLOAT_EQ(player.GetDamageTaken(),
                    10.0f + 10.0f * (4.0f / static_cast<float>(most)) * GetDamageLevelDifferenceMultiplier());
}

} // namespace
} // namespace Kestrum::Test
