/*
 * Checks how one player on its own object reacts to hits, pushes, stuns, health packs and fire,
 * calling the player directly with no network or game loop. The fixture gives each test a fresh
 * handle table, known settings and the default combat state, and its helpers make the objects, the
 * players and the hits. Most tests walk a table of cases, and those that deal hits make a new
 * player for each row. The combat state is process-wide, so a test that changes it relies on
 * TearDown to put it back. Time moves only where a test calls UpdateDamageTimers, so elsewhere the
 * timers keep the value a hit gave them.
 */
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/weapons/CombatRules.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <vector>

namespace Kestrum::Test {
namespace {

// Players on objects of their own, offline: this process is the host.
class PlayerDamage : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(HandleTable::Create());
        // The fallback state outlives a test, so it is reset here as well as in TearDown, and no
        // test starts in another's hub or tutorial.
        CombatRules::SetFallback(CombatState());
        settings.health = 100.0f;
        settings.damageCooldown = 0.5f;
        settings.hitEffectDuration = 0.2f;
        settings.damagedKnockbackVelocity = 300.0f;
        // The three stun durations differ (1, 2 and 3 seconds), so a result shows which setting it
        // came from.
        settings.defaultStunDuration = 1.0f;
        settings.knockedOutOfSlideStunDuration = 2.0f;
        settings.postTeleportStunDuration = 3.0f;
        settings.minTutorialHealthPct = 0.2f;
        settings.lowHealthPct = 0.25f;
        settings.healthPackRestorationRatio = 0.3f;
        settings.healthPackMaxInventory = 2;
    }
    // Takes things down in the reverse order of their making: the players first, then the objects
    // they were set on, and the handle table last, so that no object made by a test outlives the
    // table.
    void TearDown() override
    {
        Player::DestroyAll();
        objects.clear();
        CombatRules::SetFallback(CombatState());
        HandleTable::Destroy();
    }

    // The objects are held by pointer, so a returned reference stays valid when the vector grows.
    // They live until TearDown, even when the players on them are destroyed between cases.
    Object& MakeObject(const Vector3D& position)
    {
        objects.push_back(std::make_unique<Object>());
        objects.back()->SetPosition(position);
        return *objects.back();
    }
    // The present player count serves as the new player's index. The settings are applied last,
    // once the player is on its object.
    Player& MakePlayer()
    {
        Player* const player = Player::Create(Player::GetPlayerCount(), true);
        Object& object = MakeObject(Vector3D());
        object.SetObjectType(ObjectType_Player);
        object.SetGameComponent(player);
        player->ApplySettings(settings, PlayerSetupContext());
        return *player;
    }
    // Sets no knockback of its own, so the direction of a push comes from where the damager
    // stands.
    DamageInfo Hit(float amount, Object* damager)
    {
        DamageInfo info;
        info.Amount = amount;
        info.Type = DamageType_Projectile;
        info.SourceObject = damager;
        return info;
    }

    PlayerSettings settings;
    std::vector<std::unique_ptr<Object>> objects;
};

// Each row sets its combat state, makes a player and deals one or two hits with no time passing
// between them, so a second hit always falls inside the 0.5 second cooldown.
TEST_F(PlayerDamage, ThePipeline)
{
    struct Case {
        const char* name;
        CombatState state;
        float startHealth;
        float first;         // the hit's amount (from a damager at damagerX)
        float damagerX;
        bool secondHit;      // another hit of 10 at once
        // Read only when secondHit is set; it becomes the second hit's IgnoresHitImmunity.
        bool secondIgnoresCooldown;
        float health;        // afterwards
        float knockbackX;    // 0: none
        std::uint32_t stuns;
        PlayerSound sound;   // of the last hit that played effects
        std::uint32_t damageNumbers;
    };
    CombatState hub;
    hub.inHub = true;
    CombatState tutorial;
    tutorial.tutorial = true;
    // With 100 maximum health the tutorial floor is 100 x 0.2 = 20, so a hit of 95 leaves 20 and
    // not 5. The low threshold is 100 x 0.25 = 25 and includes its own value: 35 - 10 = 25 already
    // gives the low health sound. The hit that ignores the cooldown takes health to 80 but adds no
    // second stun. A lethal hit stops at 0, still pushes and stuns, and leaves the sound at
    // PlayerSoundCount, which stands for none.
    const Case cases[] = {
        {"a hit from the right pushes left", CombatState(), 100.0f, 10.0f, 50.0f, false, false, 90.0f, -300.0f, 1,
         PlayerSoundDamage, 0},
        {"a hit from the left pushes right", CombatState(), 100.0f, 10.0f, -50.0f, false, false, 90.0f, 300.0f, 1,
         PlayerSoundDamage, 0},
        {"a second hit in the cooldown does nothing", CombatState(), 100.0f, 10.0f, 50.0f, true, false, 90.0f,
         -300.0f, 1, PlayerSoundDamage, 0},
        {"unless it ignores the cooldown", CombatState(), 100.0f, 10.0f, 50.0f, true, true, 80.0f, -300.0f, 1,
         PlayerSoundDamage, 0},
        {"in the hub: no health, push or stun, a damage number", hub, 100.0f, 10.0f, 50.0f, false, false, 100.0f,
         0.0f, 0, PlayerSoundDamage, 1},
        {"the tutorial keeps a floor", tutorial, 100.0f, 95.0f, 50.0f, false, false, 20.0f, -300.0f, 1,
         PlayerSoundLowHealthDamage, 0},
        {"landing exactly on the low threshold", CombatState(), 35.0f, 10.0f, 50.0f, false, false, 25.0f, -300.0f,
         1, PlayerSoundLowHealthDamage, 0},
        {"a lethal hit plays no damage sound", CombatState(), 10.0f, 20.0f, 50.0f, false, false, 0.0f, -300.0f, 1,
         PlayerSoundCount, 0},
    };
    for (const Case& test : cases) {
        CombatRules::SetFallback(test.state);
        Player& player = MakePlayer();
        player.SetHealth(test.startHealth);
        Object& damager = MakeObject(Vector3D(test.damagerX, 0.0f, 0.0f));
        player.TakeDamage(Hit(test.first, &damager));
        if (test.secondHit) {
            DamageInfo again = Hit(10.0f, &damager);
            again.IgnoresHitImmunity = test.secondIgnoresCooldown;
            player.TakeDamage(again);
        }
        EXPECT_FLOAT_EQ(player.GetHealth(), test.health) << test.name;
        EXPECT_EQ(player.HasPendingDamageAcceleration(), test.knockbackX != 0.0f) << test.name;
        if (test.knockbackX != 0.0f) {
            EXPECT_FLOAT_EQ(player.GetPendingDamageAcceleration().x, test.knockbackX) << test.name;
        }
        EXPECT_EQ(player.GetStunRequestCount(), test.stuns) << test.name;
        EXPECT_EQ(player.GetLastDamageSound(), test.sound) << test.name;
        EXPECT_EQ(player.GetDamageNumberCount(), test.damageNumbers) << test.name;
        // A shown number is queued for display: the whole amount, without showing zero.
        EXPECT_EQ(player.GetPendingDamageNumbers().GetSize(), test.damageNumbers) << test.name;
        if (!player.GetPendingDamageNumbers().IsEmpty()) {
            EXPECT_EQ(player.GetPendingDamageNumbers()[0].amount, static_cast<std::int32_t>(test.first)) << test.name;
            EXPECT_FALSE(player.GetPendingDamageNumbers()[0].flag) << test.name;
        }
        // No timer update has run, so a started cooldown still reads its full 0.5; a hub hit does
        // not start it.
        EXPECT_FLOAT_EQ(player.GetDamageCooldownTimer(), test.state.inHub ? 0.0f : 0.5f) << test.name;
        // Removes this row's player so that the next row starts from a count of zero.
        Player::DestroyAll();
    }
}

// A push given in the hit is taken as it is: 120 upwards, not the 300 from the settings, and
// without a stun.
TEST_F(PlayerDamage, AHitOutsideAnActiveLevelOrWithoutAmountOnlyPushes)
{
    Player& player = MakePlayer();
    Object& damager = MakeObject(Vector3D(10.0f, 0.0f, 0.0f));
    DamageInfo push = Hit(0.0f, &damager);
    push.ApplyKnockback = true;
    push.Knockback = Vector3D(0.0f, 0.0f, 120.0f);
    player.TakeDamage(push);
    EXPECT_FLOAT_EQ(player.GetHealth(), 100.0f);
    ASSERT_TRUE(player.HasPendingDamageAcceleration());
    EXPECT_FLOAT_EQ(player.GetPendingDamageAcceleration().z, 120.0f);
    EXPECT_EQ(player.GetStunRequestCount(), 0u);

    CombatState inactive;
    inactive.levelActive = false;
    CombatRules::SetFallback(inactive);
    // Only health is checked after this hit, because the earlier push may still be pending and
    // would hide whether this one pushed.
    player.TakeDamage(Hit(30.0f, &damager));
    EXPECT_FLOAT_EQ(player.GetHealth(), 100.0f);
}

// A hit that counts, or a push of any kind, ends the revive the player is taking part in; a hit that neither
// counts nor pushes leaves it running.
TEST_F(PlayerDamage, AHitOrAPushEndsARevive)
{
    struct Case {
        const char* name;
        float amount;
        bool push;
        bool cancelled;
    };
    const Case cases[] = {
        {"a hit", 10.0f, false, true},
        {"a push without damage", 0.0f, true, true},
        {"nothing at all", 0.0f, false, false},
    };
    for (const Case& test : cases) {
        Player& player = MakePlayer();
        Object& damager = MakeObject(Vector3D(10.0f, 0.0f, 0.0f));
        player.StartReviving();
        ASSERT_TRUE(player.IsReviving()) << test.name;
        DamageInfo info = Hit(test.amount, &damager);
        info.ApplyKnockback = test.push;
        info.Knockback = test.push ? Vector3D(0.0f, 0.0f, 120.0f) : Vector3D();
        player.TakeDamage(info);
        EXPECT_EQ(player.IsReviving(), !test.cancelled) << test.name;
        Player::DestroyAll();
    }
}

// The states are passed in as arguments, so the player never has to enter them.
TEST_F(PlayerDamage, StunDurationsFollowTheStatesAndTheOverride)
{
    Player& player = MakePlayer();
    using M = MovementStateType;
    struct Case {
        float override_;
        M previous, next;
        float duration;
    };
    // A negative override means the settings decide: 1 second from a normal state, 2 when knocked
    // out of a slide. An override of zero or more replaces either, as 2.5 and 0.7 do. The
    // post-teleport stun keeps its 3 seconds even against an override of 0.7, and a stunned slide
    // gets no duration of its own.
    const Case cases[] = {
        {-1.0f, M::Normal, M::Stunned, 1.0f},  {2.5f, M::Normal, M::Stunned, 2.5f},
        {-1.0f, M::Slide, M::Stunned, 2.0f},   {0.7f, M::Slide, M::Stunned, 0.7f},
        {-1.0f, M::Slide, M::StunnedSlide, 0.0f}, {0.7f, M::Normal, M::StunnedPostTeleport, 3.0f},
    };
    for (const Case& test : cases) {
        // The player is shared by all rows, so each must store its own override first; -1 clears
        // the one left by the row before.
        player.Stun(test.override_, false);
        EXPECT_FLOAT_EQ(player.GetStunDuration(test.previous, test.next), test.duration)
            << test.override_ << " " << static_cast<int>(test.previous) << " " << static_cast<int>(test.next);
    }
}

// The steps build on each other: the count goes from 2 to 1 to 0, and every successful heal is 50
// + 100 x 0.3 = 80.
TEST_F(PlayerDamage, HealthPacks)
{
    Player& player = MakePlayer();
    EXPECT_EQ(player.GetHealthPackCapacity(), 2);
    EXPECT_EQ(player.GetHealthPackCount(), 2) << "a new player carries its capacity";
    EXPECT_FALSE(player.AddHealthPack()) << "at capacity";
    player.UseHealthPack(true);
    EXPECT_EQ(player.GetHealthPackCount(), 2) << "a full player uses none";

    player.SetHealth(50.0f);
    player.UseHealthPack(true);
    EXPECT_FLOAT_EQ(player.GetHealth(), 80.0f);
    EXPECT_EQ(player.GetHealthPackCount(), 1);
    EXPECT_EQ(player.GetHealthPacksUsed(), 1u);

    // A client's request never heals for free, whatever its flag says.
    player.SetHealth(50.0f);
    player.RemoteUseHealthPack(false);
    EXPECT_FLOAT_EQ(player.GetHealth(), 80.0f);
    EXPECT_EQ(player.GetHealthPackCount(), 0);
    player.SetHealth(50.0f);
    player.RemoteUseHealthPack(false);
    EXPECT_FLOAT_EQ(player.GetHealth(), 50.0f) << "no pack left";
    EXPECT_EQ(player.GetHealthPackFailCount(), 1u);
    // With the count at 0 and room for 2, a pack can be added again, unlike at the start.
    EXPECT_TRUE(player.AddHealthPack());
}

TEST_F(PlayerDamage, FireBurnsForItsTimeAndNonFiniteEffectsAreDropped)
{
    Player& player = MakePlayer();
    EXPECT_TRUE(player.SetOnFire(0.5f));
    EXPECT_TRUE(player.IsOnFire());
    // 0.5 - 0.3 leaves 0.2 seconds of fire; the second step of 0.3 runs past the end and puts it
    // out.
    player.UpdateDamageTimers(0.3f);
    EXPECT_TRUE(player.IsOnFire());
    player.UpdateDamageTimers(0.3f);
    EXPECT_FALSE(player.IsOnFire());

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Playing the effects is what starts the cooldown, so the timer shows whether the call ran.
    // The next call differs only in its rotation, which pins the refusal on the quaternion.
    player.PlayTakeDamageEffects(Vector3D(), Quaternion(nan, 0.0f, 0.0f, 0.0f), 0, 10.0f, 0, false);
    EXPECT_FLOAT_EQ(player.GetDamageCooldownTimer(), 0.0f) << "a quaternion that is not a number drops the call";
    player.PlayTakeDamageEffects(Vector3D(), Quaternion::Identity, 0, 10.0f, 0, false);
    EXPECT_FLOAT_EQ(player.GetDamageCooldownTimer(), 0.5f);
}

} // namespace
} // namespace Kestrum::Test
