#include "core/objects/Object.h"
#include "game/app/spine/CorvaneGameApp.h"
#include "game/hud/HUD.h"
#include "game/level/CorvaneCamera.h"
#include "game/player/ComboInfo.h"
#include "game/characters/DamageInfo.h"
#include "game/player/EquippedItems.h"
#include "game/player/Player.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "tests/core/objects/ObjectTestSupport.h"
#include "tests/game/GameTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace Kestrum::Test {
namespace {

// The sample game on the movement test level ("Adventure2", not the hub, so hits cost health), with the player
// settings open to the test: the player reads them through the level settings that own them.
class PlayerPartsGame : public SampleGameTest {
protected:
    explicit PlayerPartsGame(const char* const script = "mission Adventure2 0\n")
        : SampleGameTest("player-parts", script)
    {
    }

    void SetUp() override
    {
        SampleGameTest::SetUp();
        ASSERT_EQ(Player::GetPlayerCount(), 1u);
        ASSERT_EQ(Player::GetPlayer(0)->GetSettings(), &Tuning());
    }

    Player& GetPlayer() const { return *Player::GetPlayer(0); }
    PlayerSettings& Tuning() const
    {
        return const_cast<PlayerSettings&>(m_application->GetLevelSettings().GetPlayerSettings());
    }
};

class PlayerJumpsGame : public PlayerPartsGame {
protected:
    PlayerJumpsGame()
        : PlayerPartsGame("mission Adventure2 0\n0.50 key Space 1\n0.55 key Space 0\n0.85 key Space 1\n"
                          "0.90 key Space 0\n")
    {
    }
};

} // namespace

// The host heals a hurt player at "HealthRegenPerSecond" of its maximum a second once the delay after a hit has
// passed, up to "HealthRegenMaxRatio" of the maximum.
TEST_F(PlayerPartsGame, HealthRegeneratesAfterTheDelayUpToItsCap)
{
    Player& player = GetPlayer();
    const float full = player.GetMaxHealth();
    ASSERT_GT(full, 0.0f);
    ASSERT_GT(Tuning().healthRegenPerSecond, 0.0f);
    Tuning().healthRegenPerSecond = 0.5f;
    player.RefreshEquipment();
    Tuning().healthRegenMaxRatio = 0.75f;

    player.SetHealth(full * 0.25f);
    RunFrames(1);
    EXPECT_NEAR(player.GetHealth(), full * (0.25f + 0.5f / 30.0f), full * 0.001f) << "one frame's worth";
    RunFrames(60);
    EXPECT_FLOAT_EQ(player.GetHealth(), full * 0.75f) << "held at the cap";

    // A hit starts the delay: nothing heals until it has run out.
    DamageInfo hit;
    hit.Amount = full * 0.25f;
    hit.Type = DamageType_Projectile;
    hit.IgnoresHitImmunity = true;
    player.TakeDamage(hit);
    const float hurt = player.GetHealth();
    ASSERT_LT(hurt, full * 0.75f);
    const float delay = player.GetHealthRegenDelayTimer();
    ASSERT_GT(delay, 1.0f);
    RunFrames(static_cast<int>(delay * 30.0f) - 3);
    EXPECT_FLOAT_EQ(player.GetHealth(), hurt) << "still within the delay";
    RunFrames(60);
    EXPECT_FLOAT_EQ(player.GetHealth(), full * 0.75f);
}

// Alone, a player the camera has lost for "MaxOffScreenTime" dies; the sample's time of 0 turns it off.
TEST_F(PlayerPartsGame, APlayerLeftOffScreenDiesOnlyWhenTheTimeIsSet)
{
    Player& player = GetPlayer();
    auto* const camera = static_cast<CorvaneCamera*>(m_application->GetCamera());
    ASSERT_NE(camera, nullptr);
    RunFrames(2);
    EXPECT_FALSE(player.IsOffScreen());
    EXPECT_EQ(player.GetOffScreenTime(), 0.0f);

    // A locked volume far above holds the camera away from the player.
    CameraSettings away = camera->GetDefaultSettings();
    away.locked = true;
    const Vector3D above = player.GetPosition() + Vector3D(0.0f, 0.0f, 100000.0f);
    camera->AddBoxVolume(String("FarAbove"), AABB::CreateFromCenterAndHalfExtents(above, Vector3D(100, 100, 100)), away);
    ASSERT_FALSE(m_application->IsScriptedSequenceActive());
    camera->TransitionTo(String("FarAbove"), 0.0f);
    EXPECT_TRUE(m_application->IsScriptedSequenceActive()) << "a locked volume holds the camera: robots hold back";
    ASSERT_EQ(Tuning().maxOffScreenTime, 0.0f);
    RunFrames(45);
    EXPECT_TRUE(player.IsOffScreen());
    EXPECT_NEAR(player.GetOffScreenTime(), 1.5f, 0.05f);
    EXPECT_FALSE(player.IsDead()) << "a time of 0 never ends a player";

    Tuning().maxOffScreenTime = 2.0f;
    RunFrames(10);
    EXPECT_FALSE(player.IsDead());
    RunFrames(10);
    EXPECT_TRUE(player.IsDead()) << player.GetOffScreenTime();

    // Back in view the count starts again.
    camera->ResetToPosition(player.GetPosition());
    RunFrames(1);
    EXPECT_FALSE(player.IsOffScreen());
    EXPECT_EQ(player.GetOffScreenTime(), 0.0f);
}

// A weapon that fires empty reaches the player: the HUD flashes its ammunition and the switch to the primary
// weapon is timed ("SwitchToPrimaryWhenOutOfAmmoDelay").
TEST_F(PlayerPartsGame, FiringEmptyFlashesTheAmmunitionAndTimesTheSwitch)
{
    Player& player = GetPlayer();
    Weapon* const weapon = player.GetCurrentWeaponComponent();
    ASSERT_NE(weapon, nullptr);
    const HUD* const hud = dynamic_cast<const HUD*>(player.GetHUD());
    ASSERT_NE(hud, nullptr);
    Tuning().switchToPrimaryWhenOutOfAmmoDelay = 2.0f;
    RunFrames(30);
    weapon->SetAmmo(0);
    const std::uint32_t flashes = hud->GetAmmoFlashCount(0);
    ASSERT_EQ(player.GetSwitchToPrimaryTimer(), -1.0f);
    player.FireWeapon(Weapon::ModePressed);
    EXPECT_EQ(hud->GetAmmoFlashCount(0), flashes + 1);
    EXPECT_FLOAT_EQ(player.GetSwitchToPrimaryTimer(), 2.0f);
    RunFrames(15);
    EXPECT_NEAR(player.GetSwitchToPrimaryTimer(), 1.5f, 0.05f) << "the frame counts it down";
}

// Turning starts the turn timer ("AnimationChangingDirectionTime"), which the frame counts down; facing the
// same way does not.
TEST_F(PlayerPartsGame, TurningStartsTheTurnTimer)
{
    Player& player = GetPlayer();
    const bool right = player.IsFacingRight();
    player.SetFacingDirection(right);
    EXPECT_EQ(player.GetDirectionChangeTimer(), 0.0f);
    player.SetFacingDirection(!right);
    EXPECT_FLOAT_EQ(player.GetDirectionChangeTimer(), Tuning().animationChangingDirectionTime);
    EXPECT_TRUE(player.IsChangingDirection());
    RunFrames(10);
    EXPECT_FALSE(player.IsChangingDirection());
}

// The nut pull reaches "NutGravityBaseRange" plus "NutGravityComboBonusRange" per combo level, times the stat.
TEST_F(PlayerPartsGame, TheNutPullGrowsWithTheCombo)
{
    const Player& player = GetPlayer();
    const ComboInfo* const combo = m_application->GetComboSettings();
    ASSERT_NE(combo, nullptr);
    const float level = static_cast<float>(combo->GetComboLevel());
    EXPECT_FLOAT_EQ(player.GetNutSuckRadius(),
                    player.GetEquippedItems().GetStat(StatNutSuckRadius) *
                        (Tuning().nutGravityBaseRange + Tuning().nutGravityComboBonusRange * level));
    EXPECT_FLOAT_EQ(player.GetNutSuckRadius(), 250.0f + 100.0f * level);
}

// A deflected round's damage scale carries the deflection multiplier of the player's level for one player
// ("PlayerLevel.csv").
TEST_F(PlayerPartsGame, ADeflectedRoundScalesByThePlayersLevel)
{
    Player& player = GetPlayer();
    ASSERT_GE(GetMaxPlayerLevel(), 3u);
    player.GetProfile().careerExperience = GetExperienceForPlayerLevel(3);
    player.UpdateExperience(false);
    ASSERT_EQ(player.GetPlayerLevel(), 3u);
    const float factor = GetPlayerLevelValue(3, 1);
    ASSERT_NE(factor, 1.0f) << "the sample table gives level 3 a factor";
    ProjectileSettings settings;
    settings.canBeDeflected = true;
    std::unique_ptr<Projectile> round(Projectile::Create(nullptr, settings, Vector2D(5.0f, 5.0f), Vector2D()));
    ASSERT_NE(round, nullptr);
    player.BroadcastMeleeDeflect(*round);
    EXPECT_TRUE(round->IsDeflected());
    EXPECT_FLOAT_EQ(round->GetDeflectDamageScale(),
                    player.GetEquippedItems().GetStat(StatDeflectedProjectileDamage) * factor);
}

// A jump plays "JumpEffect" on the player, the double jump "DoubleJumpEffect".
TEST_F(PlayerJumpsGame, TheJumpsPlayTheirEffects)
{
    Player& player = GetPlayer();
    ASSERT_TRUE(Tuning().jumpEffect.IsValid());
    ASSERT_TRUE(Tuning().doubleJumpEffect.IsValid());
    std::vector<const EffectSettings*> played;
    std::uint32_t count = player.GetAttachedEffectCount();
    for (int frame = 0; frame < 60; ++frame) {
        RunFrames(1);
        if (player.GetAttachedEffectCount() != count) {
            count = player.GetAttachedEffectCount();
            played.push_back(player.GetLastAttachedEffect());
        }
    }
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], &Tuning().jumpEffect);
    EXPECT_EQ(played[1], &Tuning().doubleJumpEffect);
    EXPECT_TRUE(player.IsDoubleJumpRequested() || player.IsOnGround());
}

} // namespace Kestrum::Test

namespace Kestrum::Test {

// The melee item's objects show while the gun is away and hide while it is out; unequipping the item takes
// its objects out of the level.
TEST_F(PlayerPartsGame, TheMeleeItemShowsWhileTheGunIsAway)
{
    Player& player = GetPlayer();
    EquippedItems& items = player.GetEquippedItems();
    RPGItem gauntlet;
    gauntlet.name = HString("testgauntlet");
    gauntlet.slot = EquippedItems::MeleeItemSlot;
    ASSERT_TRUE(items.Equip(gauntlet));
    Object* const carried = GetScene().CreateObject(String("TestGauntletMesh"));
    ASSERT_NE(carried, nullptr);
    carried->SetLightComponent(new ObjectTestSupport::ProbeComponent(ComponentTypes::Light));
    const ObjectHandle handle = carried->GetHandle();
    items.AddAttachedObject(EquippedItems::MeleeItemSlot, handle);
    ASSERT_EQ(items.GetAttachedObjects(EquippedItems::MeleeItemSlot).GetSize(), 1u);

    player.SetWeaponHidden(true);
    EXPECT_FALSE(carried->IsHidden()) << "the gun is away";
    player.SetWeaponHidden(false);
    EXPECT_TRUE(carried->IsHidden()) << "the gun is out";

    EXPECT_TRUE(items.Unequip(EquippedItems::MeleeItemSlot));
    EXPECT_EQ(items.GetAttachedObjects(EquippedItems::MeleeItemSlot).GetSize(), 0u);
    RunFrames(2);
    EXPECT_EQ(handle.GetPtr(), nullptr) << "the item's object left with it";
}

} // namespace Kestrum::Test
