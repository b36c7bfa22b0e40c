/*
 * Runs a hit on the player from the first checks to death, along with the timers, healing and
 * statistics around it. TakeDamage filters the hit, announces its effects, applies it through
 * Character and then settles stun, weapon fire and the tutorial's health floor. UpdateDamageTimers
 * counts down immunity, regeneration delay, hit effect and fire, then heals and checks time off
 * screen. Health changes made here go through SetHealth, which also drives the low-health cue,
 * while CheckDeath handles each death once. Damage is decided on the host; stuns and damage pushes
 * are passed to the machine that controls the player.
 */
#include "core/math/MathFunctions.h"
#include "core/objects/Object.h"
#include "fx/engine/FxParticleComponent.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/characters/DamageInfo.h"
#include "game/player/Player.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/PlayerWeaponTables.h"
#include "game/robots/GroundRobot.h"
#include "game/robots/Robot.h"
#include "game/settings/GameSettings.h"
#include "game/weapons/CombatRules.h"
#include "game/weapons/Projectile.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// Item stats the damage pipeline reads.

bool IsPlayerHost()
{
    const NetworkManager* const network = NetworkManager::GetInstance();
    // With no network manager the machine counts as host, so a game without networking takes the
    // host paths.
    return !network || network->IsServer();
}

// The rotation that turns the hit normal into (0, 0, -1).
Quaternion HitRotation(const Vector3D& normal)
{
    Vector3D from = normal;
    // A direction that is not finite or too short to normalize has no usable rotation, so the
    // effect is left unrotated.
    if (!IsFiniteVector(from) || !from.Normalize(NormalizeEpsilon))
        return Quaternion::Identity;
    return Quaternion::CreateFromDirections(Vector3D(0.0f, 0.0f, -1.0f), from);
}

// The level difference is taken as the shooter's level above 1, within the largest difference allowed.
float ScaleByShooterLevel(const float amount, const Player* const shooter)
{
    const std::int32_t most = GetMaxDamageLevelDifference();
    if (!shooter || most <= 0)
        return amount;
    // With a largest difference of 10 and a multiplier of 0.5, a level 6 shooter has a difference
    // of 5, so 100 damage becomes 100 + 100 * 0.5 * 0.5 = 125. A level 1 shooter changes nothing.
    const std::int32_t difference = std::clamp(static_cast<std::int32_t>(shooter->GetPlayerLevel()) - 1, -most, most);
    if (difference == 0)
        return amount;
    const float scaled = amount + amount * (static_cast<float>(difference) / static_cast<float>(most)) *
                                      GetDamageLevelDifferenceMultiplier();
    return scaled > 1.0f ? scaled : 1.0f;
}

} // namespace

bool Player::CanTakeDamage(const DamageInfo& info) const
{
    const CombatState state = CombatRules::Get();
    if (!IsPlayerHost() || !state.levelActive)
        return false;
    // The cooldown left by the last hit gives immunity, unless the hit says it ignores that.
    if (m_fDamageCooldownTimer > FloatEpsilon && !info.IgnoresHitImmunity)
        return false;
    // A hit without damage is refused here unless it forces a stun; TakeDamage still lets a plain
    // push through.
    if (info.Amount < FloatEpsilon && !info.ForceStun)
        return false;
    if (IsDead())
        return false;
    // A sliding player ignores contact with a ground robot that can be slid into. The source
    // object must be the robot's own object, so a hit that names another object as its source
    // still counts.
    if (m_pMovementStateManager && m_pMovementStateManager->IsInState(MovementState::Slide) &&
        dynamic_cast<const GroundRobot*>(info.Source) && info.Source->GetOwner() == info.SourceObject &&
        static_cast<const GroundRobot*>(info.Source)->CanBeSlidInto())
        return false;
    return !state.combatPaused;
}

void Player::TakeDamage(const DamageInfo& info)
{
    // One value that is not a number would spread into health or velocity and stay there, so the
    // whole hit is dropped.
    if (!std::isfinite(info.Amount) || !IsFiniteVector(info.Knockback) || !IsFiniteVector(info.HitPosition))
        return;
    const bool hub = CombatRules::IsInHub();
    DamageInfo c = info;
    // Hits in the hub neither stun nor push. Clearing the fields in the copy before the check also
    // stops the push-only path below.
    if (hub) {
        c.Stuns = false;
        c.ApplyKnockback = false;
        c.ForceStun = false;
        c.Knockback = Vector3D();
    }
    if (!CanTakeDamage(c)) {
        // A refused hit without damage can still push the player, so it goes straight to the base
        // class and skips the effects, stun and statistics.
        if (info.Amount < FloatEpsilon && c.ApplyKnockback)
            Character::TakeDamage(info);
    } else {
        if (IsReviving())
            CancelRevive();
        // In the hub a player's hit scales with the level of the player who dealt it.
        if (hub)
            c.Amount = ScaleByShooterLevel(c.Amount, dynamic_cast<const Player*>(c.Source));
        // The effects must go out before Character::TakeDamage lowers the health, because
        // PlayTakeDamageEffects works out what is left as health minus amount. They also start the
        // next cooldown, so this test has to come first.
        if (std::fabs(m_fDamageCooldownTimer) > FloatEpsilon && !c.IgnoresHitImmunity)
            c.Amount = 0.0f;
        else if (c.Amount != 0.0f || c.ForceStun)
            BroadcastTakeDamageEffects(c);
        const Object* const owner = GetOwner();
        // A damaging hit that brings no push of its own gets one along x, away from its source: a
        // player at x 2 hit from x 5 is pushed towards negative x.
        if (c.SourceObject && c.Amount != 0.0f && !c.ApplyKnockback && !hub && m_pSettings) {
            c.ApplyKnockback = true;
            c.Knockback = Vector3D(m_pSettings->damagedKnockbackVelocity, 0.0f, 0.0f);
            if (owner && owner->GetPosition().x < c.SourceObject->GetPosition().x)
                c.Knockback.x = -c.Knockback.x;
        }
        m_fHealthRegenDelayTimer = GetHealthRegenDelay();
        bool stun = false;
        if (c.Stuns && GetHealth() > 0.0f) {
            const bool sliding = m_pMovementStateManager && m_pMovementStateManager->IsInState(MovementState::Slide);
            // A slide shrugs off an ordinary stun and its push together; only a forced stun breaks
            // it.
            if (!sliding || c.ForceStun) {
                stun = true;
            } else {
                c.ApplyKnockback = false;
                c.Knockback = Vector3D();
            }
        }
        const float before = GetHealth();
        Character::TakeDamage(c);
        // Writes the same health back together with the value from before the hit, so SetHealth
        // can tell whether this hit crossed the low-health line.
        SetHealth(GetHealth(), before);
        if (stun)
            Stun(c.StunDurationOverride, false);
        if (Weapon* const weapon = GetWeaponComponent(GetCurrentWeaponIndex()))
            weapon->StopFiring();
        // Counts the full amount of the hit, even where it exceeds the health that was left.
        if (IsPlayerHost())
            m_fDamageTaken += c.Amount;
        // With a maximum of 100 and a floor of 0.2, a tutorial hit that leaves 5 health, or none,
        // puts the player back at 20.
        if (CombatRules::Get().tutorial && m_pSettings && GetMaxHealth() > FloatEpsilon &&
            GetHealth() / GetMaxHealth() < m_pSettings->minTutorialHealthPct)
            SetHealth(GetMaxHealth() * m_pSettings->minTutorialHealthPct);
    }
    // A push ends a revive, even one that did no damage.
    if (c.ApplyKnockback && IsReviving() && !IsDead())
        CancelRevive();
}

void Player::BroadcastTakeDamageEffects(const DamageInfo& info)
{
    if (!IsPlayerHost())
        return;
    // A hit without a direction uses straight up, and the same rotation goes to the local effects
    // and to the call, so both show the hit alike.
    const Quaternion rotation = HitRotation(info.Direction.IsZero(FloatEpsilon) ? Vector3D(0.0f, 0.0f, 1.0f) : info.Direction);
    PlayTakeDamageEffects(info.HitPosition, rotation, static_cast<std::uint16_t>(info.Type), info.Amount, 0,
                          info.IsCrit);
    SendTakeDamageEffects(info.HitPosition, rotation, static_cast<std::uint16_t>(info.Type), info.Amount, 0,
                          info.IsCrit);
}

void Player::PlayTakeDamageEffects(const Vector3D& hitPosition, const Quaternion& hitRotation,
                                   const std::uint16_t damageType, const float amount, const std::uint32_t,
                                   const bool critical)
{
    // A call with values that are not numbers stops here, before any effect or timer takes them.
    if (!IsFiniteVector(hitPosition) || !IsFiniteQuaternion(hitRotation) || !std::isfinite(amount) || !m_pSettings)
        return;
    const bool hub = CombatRules::IsInHub();
    // The immunity cooldown starts here and not in TakeDamage, so it also runs on machines that
    // only receive the effects. Hub hits start none.
    if (!hub) {
        m_fDamageCooldownTimer = m_pSettings->damageCooldown;
        SetHitEffectTimer(m_pSettings->hitEffectDuration);
    }
    m_eLastDamageSound = PlayerSoundCount;
    const float low = GetMaxHealth() * m_pSettings->lowHealthPct;
    const float health = GetHealth();
    // Health is still the value from before the hit. With a low line of 25, a hit of 20 on 40
    // health leaves 20 and picks the low-health sound. A lethal hit picks neither and leaves the
    // sound at PlayerSoundCount.
    if (!IsDead() && health - amount > 0.0f) {
        m_eLastDamageSound = health <= low || health - amount <= low ? PlayerSoundLowHealthDamage : PlayerSoundDamage;
        SoundEvent& sound = m_aSounds[m_eLastDamageSound];
        if (sound.HasEvent() && GetOwner()) {
            StartSoundEventInRange(sound, GetOwner()->GetPosition(), GetVelocity(), true);
            sound.SetParameter(HString("nonlocal"), m_local ? 0.0f : 1.0f);
        }
    }
    if (hub || (m_local && m_pSettings->showDamageNumbersOutsideOfLobby)) {
        DamageInfo shown;
        shown.Type = damageType;
        shown.Amount = amount;
        shown.IsCrit = critical;
        // The effects call carries no critical multiplier: a critical hit grows by the factor alone.
        shown.CritMultiplier = 1.0f;
        AddDamageNumber(shown, m_pSettings->damageNumberScale, false);
        ++m_uDamageNumbers;
    }
    // Minus one means no hit effect, which is the result in the hub, for a body slam and for types
    // above DamageType_World.
    m_iLastHitEffectType = -1;
    if (!hub && damageType <= DamageType_World && damageType != DamageType_BodySlam)
        m_iLastHitEffectType = damageType;
    // Projectile and explosive hits show at the point of impact; the remaining types play attached
    // to the player.
    if (m_iLastHitEffectType == DamageType_Projectile || m_iLastHitEffectType == DamageType_Explosive) {
        if (EffectService* const app = GameServices::Effects()) {
            const EffectSettings& effect = m_iLastHitEffectType == DamageType_Projectile ? m_pSettings->projectileHitEffect
                                                                                         : m_pSettings->explosionHitEffect;
            app->StartEffectAtPosition(effect, hitPosition, hitRotation, 0);
        }
    } else if (m_iLastHitEffectType >= 0) {
        PlayAttachedEffect(m_iLastHitEffectType == DamageType_World ? m_pSettings->worldDamageHitEffect
                                                                    : m_pSettings->meleeHitEffect);
    }
    // A player without an index yet is shown in the first HUD slot, as a negative number would
    // turn into a huge unsigned one.
    if (PlayerHUD* const hud = GetHUD())
        hud->ShowHitDamage(m_iPlayerIndex < 0 ? 0u : static_cast<std::uint32_t>(m_iPlayerIndex), m_local);
    std::fprintf(stderr, "Player: player %d took %.1f damage of type %u\n", m_iPlayerIndex, static_cast<double>(amount),
                 static_cast<unsigned>(damageType));
}

void Player::Stun(const float duration, const bool postTeleport)
{
    if (!std::isfinite(duration))
        return;
    // Stored before the state changes, because GetStunDuration reads it. A negative value leaves
    // the length to the settings.
    m_fStunDurationOverride = duration;
    if (!m_local)
        SendStunToOwner(duration, postTeleport);
    // Only the machine that controls the player changes the movement state; elsewhere the work
    // ends with the call to the owner.
    if (!m_local || !m_pMovementStateManager || !m_pSettings)
        return;
    MovementStateType next = MovementState::Normal;
    const MovementStateType current = m_pMovementStateManager->GetState();
    // A teleport stun applies from any state, and a slide or hang time can be broken even with a
    // default duration of 0. A player who is already stunned is not stunned afresh, and other
    // states need a positive default duration.
    if (postTeleport)
        next = MovementState::StunnedPostTeleport;
    else if (current == MovementState::Slide || current == MovementState::HangTime)
        next = MovementState::Stunned;
    else if (current == MovementState::Stunned)
        return;
    else if (m_pSettings->defaultStunDuration > 0.0f)
        next = MovementState::Stunned;
    else
        return;
    ++m_uStunRequests;
    m_pMovementStateManager->SetState(next);
    std::fprintf(stderr, "Player: player %d stunned for %.2f s\n", m_iPlayerIndex,
                 static_cast<double>(GetStunDuration(current, next)));
}

float Player::GetStunDuration(const MovementStateType previous, const MovementStateType next) const
{
    if (!m_pSettings)
        return 0.0f;
    // A stun after a teleport ignores the override. Otherwise an override of 0 or more wins, and a
    // negative one falls back to the slide or default duration. Leaving a slide for anything but a
    // stun gives 0.
    float duration = m_fStunDurationOverride;
    if (next == MovementState::StunnedPostTeleport) {
        duration = m_pSettings->postTeleportStunDuration;
    } else if (previous == MovementState::Slide) {
        if (next == MovementState::Stunned) {
            if (duration < 0.0f)
                duration = m_pSettings->knockedOutOfSlideStunDuration;
        } else {
            duration = 0.0f;
        }
    } else if (duration < 0.0f) {
        duration = m_pSettings->defaultStunDuration;
    }
    // The item stat scales an explicit override too: 2 s with a stat of 0.5 lasts 1 s.
    return duration * m_oEquippedItems.GetStat(StatStunDuration);
}


bool Player::SetOnFire(const float seconds)
{
    if (!std::isfinite(seconds))
        return false;
    if (!IsOnFire())
        StartOnFireEffect();
    // A new call replaces the remaining time and does not add to it, so a shorter burn can cut a
    // longer one short.
    m_fOnFireTimer = seconds;
    return true;
}

// The fire plays on the player's own object, which the handle names while it burns.
void Player::StartOnFireEffect()
{
    EffectService* const app = GameServices::Effects();
    Object* const owner = GetOwner();
    // A handle that still resolves means the fire is already playing, so a second one is not
    // started.
    if (!app || !m_pSettings || !owner || m_hOnFireEffect.GetPtr())
        return;
    const std::uint32_t user = m_iPlayerIndex < 0 ? 0u : static_cast<std::uint32_t>(m_iPlayerIndex);
    if (app->StartEffectOnObject(m_pSettings->onFireEffect, owner, user))
        m_hOnFireEffect = owner->GetHandle();
    std::fprintf(stderr, "Player: player %d is on fire\n", m_iPlayerIndex);
}

void Player::StopOnFireEffect()
{
    const Object* const carrier = m_hOnFireEffect.GetPtr();
    // Emptied on every path, so the repeated calls from UpdateDamageTimers do nothing once the
    // fire is out.
    m_hOnFireEffect = ObjectHandle();
    if (!carrier || !m_pSettings)
        return;
    // Only the fire stops: the player's other effects play on.
    if (auto* const particles = dynamic_cast<FxParticleComponent*>(carrier->GetParticleComponent()))
        particles->StopFx(m_pSettings->onFireEffect.effect);
}

void Player::UpdateDamageTimers(const float seconds)
{
    // Stops at exactly 0: a timer of 0.05 with a step of 0.1 gives 0, not a negative value.
    auto countDown = [seconds](float& timer) { timer = timer > seconds ? timer - seconds : 0.0f; };
    countDown(m_fDamageCooldownTimer);
    countDown(m_fHealthRegenDelayTimer);
    float hit = GetHitEffectTimer();
    countDown(hit);
    SetHitEffectTimer(hit);
    // The burn reaches 0 in one update and its effect is stopped in the next.
    if (m_fOnFireTimer > 0.0f)
        m_fOnFireTimer = m_fOnFireTimer > seconds ? m_fOnFireTimer - seconds : 0.0f;
    else
        StopOnFireEffect();
    // Comes after the countdown, so healing can start in the very update in which the delay runs
    // out.
    UpdateHealthRegeneration(seconds);
    UpdateOffScreenDeath();
}

void Player::UpdateHealthRegeneration(const float seconds)
{
    if (!IsHost() || IsDead() || !m_pSettings || m_fHealthRegenDelayTimer > 0.0f || !(seconds > 0.0f))
        return;
    const float cap = GetMaxHealth() * m_pSettings->healthRegenMaxRatio;
    const float health = GetHealth();
    // With a maximum of 100, a cap ratio of 0.5 and a rate of 0.1 per second, half a second takes
    // 40 health to 45, and 48 stops at 50. Health already above the cap is left as it is.
    if (health < cap)
        SetHealth(std::min(health + GetMaxHealth() * m_fHealthRegenPerSecond * seconds, cap));
}

// Alone (no connection), a player left off screen for the settings' time dies; a time of 0 or less turns it
// off, as a zero time would otherwise end every player at once.
void Player::UpdateOffScreenDeath()
{
    if (IsDead() || !m_pSettings || !(IsHost() || IsLocalPlayer()))
        return;
    const float limit = m_pSettings->maxOffScreenTime;
    if (!(limit > 0.0f) || m_fOffScreenTime < limit)
        return;
    const NetworkManager* const network = GetNetworkManager();
    if (network && network->GetConnectionCount() > 0)
        return;
    std::fprintf(stderr, "Player: player %d was off screen for %.1f seconds\n", m_iPlayerIndex, m_fOffScreenTime);
    // Only the health changes here; the death itself follows from CheckDeath, which acts on health
    // at or below 0.
    SetHealth(-1.0f);
}

void Player::ApplyDamageAcceleration(const Vector3D& acceleration)
{
    if (!IsFiniteVector(acceleration))
        return;
    // The owner applies the push when the call goes out; if it cannot be sent, the push is applied
    // here instead.
    if (!m_local && SendDamageAccelerationToOwner(acceleration))
        return;
    Vector3D a = acceleration;
    // The ground absorbs a downward push. Any other vertical part grows with the square root of
    // the gravity stat, so a stat of 4 doubles it, and the absolute value keeps the root defined
    // for a negative stat.
    if (IsOnGround() && a.z < 0.0f)
        a.z = 0.0f;
    else
        a.z *= std::sqrt(std::fabs(m_oEquippedItems.GetStat(StatGravity)));
    Character::ApplyDamageAcceleration(a);
}

void Player::SetHealth(const float health)
{
    // The old health has to be read before the base class overwrites it.
    SetHealth(health, GetHealth());
}

void Player::SetHealth(const float health, const float oldHealth)
{
    Character::SetHealth(health);
    if (!m_local || !m_pSettings)
        return;
    const float cue = GetMaxHealth() * m_pSettings->lowHealthAudioCuePct;
    const float now = GetHealth();
    SoundEvent& sound = m_aSounds[PlayerSoundLowHealth];
    // The cue runs while health is above 0 and below the line, and starts only on entry. With a
    // line of 30, going from 35 to 25 starts it, 25 to 20 does not restart it, and coming back
    // from 0 to 25 starts it again.
    if (!(now > 0.0f && now < cue)) {
        if (m_bLowHealthCue && sound.IsActive() && !m_pSettings->lowHealthSoundParameterName.IsEmpty())
            sound.KeyOffParameter(m_pSettings->lowHealthSoundParameterName);
        m_bLowHealthCue = false;
    } else if (oldHealth <= 0.0f || oldHealth >= cue) {
        m_bLowHealthCue = true;
        if (sound.HasEvent() && GetOwner()) {
            StartSoundEventInRange(sound, GetOwner()->GetPosition(), GetVelocity(), false);
            sound.SetParameter(HString("nonlocal"), 0.0f);
        }
    }
}

void Player::UpdateMaxHealth()
{
    const float base = m_pSettings ? m_pSettings->health : 100.0f;
    const float maxHealth =
        m_oEquippedItems.GetStat(StatMaxHealth) * base * GetHealthBonusForPlayerLevel(m_uPlayerLevel);
    // The floor of 1 keeps the divisions by maximum health defined, whatever the items multiply it
    // down to.
    SetMaxHealth(maxHealth > 1.0f ? maxHealth : 1.0f);
}

bool Player::CheckDeath()
{
    if (GetHealth() > 0.0f) {
        // Any positive health arms the handler again, so a revived player can die a second time.
        m_bDeathHandled = false;
        return false;
    }
    if (m_bDeathHandled)
        return true;
    // Set before the death calls, so a repeated check while the player is down does not send the
    // death again.
    m_bDeathHandled = true;
    Died();
    SendDied();
    // The combo meter outlives one player's death and is reset only when all players are down.
    if (!AreAllPlayersDown())
        return true;
    if (ComboService* const app = GameServices::Combo())
        app->ResetComboMeter();
    return true;
}

float Player::GetHealthRegenDelay() const
{
    return (m_pSettings ? m_pSettings->healthRegenDelaySeconds : 0.0f) *
           m_oEquippedItems.GetStat(StatHealthRegenDelay);
}

void Player::OnKilledCharacter(const Character* const victim)
{
    if (victim && victim->GetOwner() && victim->GetOwner()->GetObjectType() == ObjectType_Robot) {
        ++m_oLevelStats.m_uRobotsKilled;
        m_bKilledThisUpdate = true;
    }
}

void Player::AddKillTally(const std::uint32_t killTallyId)
{
    if (killTallyId == 0)
        return;
    // Counts kills in a row under one id: 7, 7, 7 gives 1, 2, 3, and a following 9 starts again at
    // 1. An id of 0 is ignored and does not break the run.
    m_uKillTallyCount = killTallyId == m_uKillTallyId ? m_uKillTallyCount + 1 : 1;
    m_uKillTallyId = killTallyId;
}

void Player::OnDamageDealt(Character* const victim, const DamageInfo& info)
{
    // Only damage to robots enters the statistics; the cast also turns away a null victim.
    if (!IsPlayerHost() || !dynamic_cast<const Robot*>(victim))
        return;
    m_oLevelStats.m_fDamageDealt += info.Amount;
    if (info.Amount > m_oLevelStats.m_fLargestHit)
        m_oLevelStats.m_fLargestHit = info.Amount;
}

std::int32_t Player::GetHealthPackCapacity() const
{
    const float stat = m_oEquippedItems.GetStat(StatHealthPackCapacity);
    // The cast cuts towards zero, so half is added away from zero first: 1.6 becomes 2 and -1.6
    // becomes -2. Items can therefore lower the settings' capacity, but not below 0.
    const std::int32_t fromItems = static_cast<std::int32_t>(stat < 0.0f ? stat - 0.5f : stat + 0.5f);
    const std::int32_t capacity = fromItems + (m_pSettings ? m_pSettings->healthPackMaxInventory : 0);
    return capacity > 0 ? capacity : 0;
}

bool Player::AddHealthPack()
{
    if (!IsPlayerHost() || m_iHealthPacks >= GetHealthPackCapacity())
        return false;
    ++m_iHealthPacks;
    return true;
}

void Player::UseHealthPack(const bool consume)
{
    if (IsDead())
        return;
    // Other machines only ask; the pack count and health change on the authority alone.
    if (!IsNetworkAuthority()) {
        SendUseHealthPack(consume);
        return;
    }
    // Without consume the heal is free, so it needs no pack and takes none.
    if (consume && m_iHealthPacks < 1) {
        PlayUseHealthPackFailEffects();
        return;
    }
    // At full health the call ends before a pack is spent.
    if (std::fabs(GetHealth() - GetMaxHealth()) <= FloatEpsilon)
        return;
    // With a maximum of 200, a ratio of 0.5 and a stat of 1.2 the pack is worth 120, so 50 health
    // becomes 170 and 150 stops at 200.
    const float heal = GetMaxHealth() * (m_pSettings ? m_pSettings->healthPackRestorationRatio : 0.0f) *
                       m_oEquippedItems.GetStat(StatHealthPackRegenRatio);
    const float before = GetHealth();
    const float healed = before + heal;
    SetHealth(healed < GetMaxHealth() ? healed : GetMaxHealth());
    if (consume) {
        --m_iHealthPacks;
        ++m_uHealthPacksUsed;
    }
    // After the pack is taken, so that the HUD shows what is left.
    PlayUsedHealthPackEffects();
    std::fprintf(stderr, "Player: player %d used a health pack (%d left), health %.1f to %.1f\n", m_iPlayerIndex,
                 m_iHealthPacks, static_cast<double>(before), static_cast<double>(GetHealth()));
}

void Player::PlayUseHealthPackFailEffects()
{
    ++m_uHealthPackFails;
    if (m_local && m_aSounds[PlayerSoundUseHealthPackFail].HasEvent() && GetOwner())
        StartSoundEventInRange(m_aSounds[PlayerSoundUseHealthPackFail], GetOwner()->GetPosition(), GetVelocity(), true);
    if (m_local && m_pSettings)
        PlayAttachedEffect(m_pSettings->useHealthPackFailEffect);
    // The failure sound and effect are meant for the player who pressed the button, so for a
    // remote player they are sent on and not played here.
    if (!m_local)
        SendUseHealthPackFailEffects();
}

void Player::PlayUsedHealthPackEffects()
{
    if (m_pSettings)
        PlayAttachedEffect(m_pSettings->usedHealthPackEffect);
    if (PlayerHUD* const hud = GetHUD())
        hud->PlayHealthItemUse(static_cast<std::uint32_t>(GetPlayerID()));
    if (m_aSounds[PlayerSoundUsedHealthPack].HasEvent() && GetOwner()) {
        StartSoundEventInRange(m_aSounds[PlayerSoundUsedHealthPack], GetOwner()->GetPosition(), GetVelocity(), true);
        m_aSounds[PlayerSoundUsedHealthPack].SetParameter(HString("nonlocal"), m_local ? 0.0f : 1.0f);
    }
}

} // namespace Kestrum
