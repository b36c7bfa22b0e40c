/*
 * Runs the body slam and works out the nut pull radius. A slam starts by moving the movement state
 * machine into its hang state, and the initiate, fall and stop methods switch sounds, item effects
 * and the fall trail. Landing deals area damage on the network authority only, while sound and
 * particles play wherever the landing runs. Item stats scale both the slam and the radius.
 */
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "game/services/GameServices.h"
#include "game/player/ComboInfo.h"
#include "game/characters/DamageInfo.h"
#include "game/player/PlayerMoveFlags.h"
#include "game/player/PlayerMovementInternal.h"
#include "game/robots/Robot.h"
#include "game/settings/RPGStatModifiers.h"
#include "world/components/MovementComponent.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Item stats the abilities read by number.

constexpr std::uint32_t MeleeIgnoredGroups = 0x1u | 0x2u | 0x20u | 0x80u | 0x100u | 0x1000u | 0x2000u | 0x4000u |
                                             0x8000u | 0x10000u | 0x400000u | 0x2000000u | 0x40000000u;
// The slam ignores what melee ignores and three groups more: bit 0x200 is set in the melee query
// mask but clear in the slam's.
constexpr std::uint32_t BodySlamIgnoredGroups = MeleeIgnoredGroups | 0x200u | 0x400u | 0x20000000u;

} // namespace

std::uint32_t Player::GetMeleeQueryMask()
{
    return ~MeleeIgnoredGroups;
}

std::uint32_t Player::GetBodySlamQueryMask()
{
    return ~BodySlamIgnoredGroups;
}

void Player::StartBodySlam()
{
    // A slam already hanging is left alone, so a repeated call can't charge the energy cost twice.
    if (!m_pMovementStateManager || IsInMovementState(MovementStateType::BodySlamHang))
        return;
    if (!IsNetworkAuthority() && IsLocalPlayer())
        SetMoveActionFlag(PlayerMoveFlags::BodySlam);
    // The largest float makes the last drop-through read as endlessly long ago.
    m_fTimeSinceDropThrough = 3.4028235e38f;
    m_iCurrentMeleeState = -1;
    m_fMeleeEnergy -= m_pSettings ? m_pSettings->bodySlamEnergyCost : 0.0f;
    m_fTimeSinceMelee = 0.0f;
    m_fTimeSinceMeleeEnergyUse = 0.0f;
    m_pMovementStateManager->SetState(MovementStateType::BodySlamHang);
}

void Player::PlayBodySlamInitiateEffects()
{
    PlayMovementSound(PlayerSoundBodySlamInitiate);
    m_oEquippedItems.StartAbilityEffects(AbilityBodySlam);
}

void Player::PlayBodySlamFallEffects()
{
    PlayMovementSound(PlayerSoundBodySlamFall);
    if (m_pSettings)
        PlayAttachedEffect(m_pSettings->bodySlamFallParticleEffect);
}

void Player::StopBodySlamFallEffects()
{
    if (m_pSettings)
        StopAttachedEffect(m_pSettings->bodySlamFallParticleEffect);
    m_oEquippedItems.StopAbilityEffects(AbilityBodySlam);
}

void Player::LandBodySlam()
{
    AreaEffectService* const app = GameServices::AreaEffects();
    if (IsNetworkAuthority() && m_pSettings && app) {
        // Work on a copy: scaling the shared settings in place would compound with each landing.
        AreaOfEffectDamageSettings slam = m_pSettings->bodySlamDamage;
        const float damage = m_oEquippedItems.GetStat(StatBodySlamDamage);
        const float knockback = m_oEquippedItems.GetStat(StatBodySlamKnockback);
        // Both ends of a range get the same factor: damage 50 to 100 with a stat of 1.5 becomes 75
        // to 150.
        slam.damageMax *= damage;
        slam.damageMin *= damage;
        slam.forceMax *= knockback;
        slam.forceMin *= knockback;
        AreaEffectService::AreaEffectHits hits;
        app->ApplyAreaEffect(GetOwner(), this, GetPosition(), slam, GetBodySlamQueryMask(), hits, nullptr,
                             DamageType_BodySlam, 1.0f);
        // Counts everything hit, not just robots.
        m_uBodySlamHits = hits.GetSize();
        for (const ObjectHandle handle : hits) {
            // A handle may no longer resolve, and the object may not be a robot; both are skipped.
            Object* const object = handle.GetPtr();
            if (auto* const robot = object ? dynamic_cast<Robot*>(object->GetGameComponent()) : nullptr)
                robot->OnBodySlamHit();
        }
        std::fprintf(stderr, "Abilities: player %u body slam landed, %u hit\n", m_slot, m_uBodySlamHits);
    }
    BodySlamLand();
}

void Player::BodySlamLand()
{
    PlayMovementSound(PlayerSoundBodySlamLand);
    const MovementComponent* const movement = PlayerMovementInternal::MovementOf(GetOwner());
    // The position is the middle of the collision box, so taking off its half height puts the
    // effect at the feet.
    const float lower = movement ? movement->GetExtents().z : 0.0f;
    if (m_pSettings)
        StartAbilityEffectAt(m_pSettings->bodySlamLandParticleEffect, GetPosition() - Vector3D(0.0f, 0.0f, lower),
                             Quaternion::Identity, "BodySlamLandEffect");
}

// How far nuts are drawn to the player: the base range and the combo's bonus per level, scaled by the item stat.
float Player::GetNutSuckRadius() const
{
    if (!m_pSettings)
        return 0.0f;
    const ComboService* const application = GameServices::Combo();
    const ComboInfo* const combo = application ? application->GetComboSettings() : nullptr;
    const float level = combo ? static_cast<float>(combo->GetComboLevel()) : 0.0f;
    // With base 300, bonus 50, combo level 4 and a stat of 1.2 this gives 1.2 * (50 * 4 + 300) =
    // 600. Without combo data the level is 0 and only the base range is scaled.
    return m_oEquippedItems.GetStat(StatNutSuckRadius) *
           (m_pSettings->nutGravityComboBonusRange * level + m_pSettings->nutGravityBaseRange);
}

} // namespace Kestrum
