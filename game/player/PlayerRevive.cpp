/*
 * Takes a player from being downed, through a revive by a team-mate, back to play. Reviver and
 * downed player hold a timer apiece, negative while no revive runs, and a handle to one another.
 * UpdateRevive turns the interact button into start and cancel, directly on the host or by a call
 * to it from a client. On the host it also counts the timer down, ending in Revived for a dead
 * player and CompletedRevive for a living one.
 */
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "game/services/PlayerHUD.h"
#include "game/player/PlayerCollision.h"
#include "game/player/PlayerMovementInternal.h"
#include "game/settings/RPGStatModifiers.h"
#include "world/components/RPCName.h"
#include "world/components/MovementComponent.h"
#include "world/physics/PhysXDamageCollisionComponent.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

// Died puts the player in this group; Revived, CompletedRevive and CancelRevive put it in the
// standing one.
constexpr std::uint16_t DownedCollisionGroup = 16;
constexpr std::uint16_t StandingCollisionGroup = 5;

// Stays squared, so callers must compare against a squared distance: an offset of (3, 4, 0) gives
// 25, which is just within a reach of 5 * 5.
float SquaredDistance(const Vector3D& a, const Vector3D& b)
{
    return (a - b).LengthSquared();
}

} // namespace

void Player::Died()
{
    if (GetHealth() > 0.0f)
        SetHealth(0.0f);
    PlayMovementSound(PlayerSoundDeath);
    SetCollisionGroup(DownedCollisionGroup);
    SetDamageCollisionEnabled(false);
    // This has to come before the handle is reset below, because GetRevivePartner finds the other
    // player through it.
    if (IsReviving()) {
        if (Player* const partner = GetRevivePartner())
            partner->CancelReviveByPartner();
    }
    m_fReviveTimer = -1.0f;
    m_hRevivePartner = ObjectHandle();
    if (IsNetworkAuthority())
        ++m_oLevelStats.m_uDeaths;
    if (IsLocalPlayer() && m_pMovementStateManager && !IsInMovementState(MovementStateType::Incapacitated))
        m_pMovementStateManager->SetState(MovementStateType::Incapacitated);
    // A negative index would turn into a huge number in the unsigned cast.
    if (PlayerHUD* const hud = GetHUD(); hud && m_iPlayerIndex >= 0)
        hud->SetPlayerDead(static_cast<std::uint32_t>(m_iPlayerIndex), true);
    std::fprintf(stderr, "Abilities: player %u down\n", m_slot);
}

void Player::UpdateRevive(const float dt)
{
    if (!m_pSettings)
        return;
    if (IsNetworkAuthority() && m_fReviveTimer >= 0.0f) {
        m_fReviveTimer -= dt;
        if (m_fReviveTimer <= 0.0f) {
            // Stored as exactly zero because CompletedRevive on the host refuses any other value;
            // a timer of 0.01 less a dt of 0.016 would otherwise stay at -0.006.
            m_fReviveTimer = 0.0f;
            if (IsDead())
                Revived(true);
            else
                CompletedRevive();
        }
    }
    const bool down = m_oInput.m_bInteract;
    const bool wasDown = m_oInput.m_bInteractPrev;
    // Reacts to the change of the button, not its state, so holding it down makes one attempt
    // rather than one per update.
    if (IsLocalPlayer() && down && !wasDown && CanStartReviving()) {
        if (IsNetworkAuthority())
            InitiateRevive();
        else
            SendAbilityCallToHost(RPCNames::Player_InitiateRevive);
    } else if (IsLocalPlayer() && !down && wasDown && m_pSettings->reviverMustHoldButton) {
        if (IsNetworkAuthority())
            CancelRevive();
        else
            SendAbilityCallToHost(RPCNames::Player_CancelRevive);
    }
    UpdateReviveRange();
}

// Picks the nearest waiting player within reach, the boundary included. With a distance of 3 the
// reach is 9, so of the squared distances 10, 4 and 1 the last one wins. On a tie the later index
// is taken.
Player* Player::FindReviveTarget() const
{
    if (!m_pSettings)
        return nullptr;
    const float reach = m_pSettings->reviveInitiateDistance * m_pSettings->reviveInitiateDistance;
    const Vector3D position = GetPosition();
    Player* target = nullptr;
    float best = 0.0f;
    for (std::uint32_t index = 0; index < GetPlayerCount(); ++index) {
        Player* const other = GetPlayer(index);
        if (other == this || !other->IsWaitingForRevive())
            continue;
        const float distance = SquaredDistance(other->GetPosition(), position);
        if (distance <= reach && (!target || distance <= best)) {
            target = other;
            best = distance;
        }
    }
    return target;
}

void Player::InitiateRevive()
{
    // The host judges by its own copy: a downed or busy reviver starts nothing.
    if (IsNetworkAuthority() && !CanStartReviving())
        return;
    Player* const target = FindReviveTarget();
    if (!target || !target->GetOwner())
        return;
    // The link goes both ways, so whichever player cancels or goes down can find the other.
    m_hRevivePartner = target->GetOwner()->GetHandle();
    StartReviving();
    if (GetOwner())
        target->m_hRevivePartner = GetOwner()->GetHandle();
    target->StartBeingRevived();
    if (IsNetworkAuthority())
        SendToOthers(RPCNames::Player_InitiateRevive, Net::UnassignedNetworkGuid, nullptr, 0.0f);
    std::fprintf(stderr, "Abilities: player %u revives player %u\n", m_slot, target->m_slot);
}

void Player::StartReviving()
{
    m_fReviveTimer = m_pSettings ? m_pSettings->reviverDuration : 0.0f;
    SetAnimationParameter(PlayerAnimReviverDuration, m_fReviveTimer);
}

void Player::StartBeingRevived()
{
    m_fReviveTimer = m_pSettings ? m_pSettings->reviveeDuration : 0.0f;
    SetAnimationParameter(PlayerAnimReviveeDuration, m_fReviveTimer);
    PlayMovementSound(PlayerSoundReviveInitiated);
}

void Player::CompletedRevive()
{
    // The host completes a revive only when its own reviver timer has run out, whoever asks.
    if (IsNetworkAuthority() && m_fReviveTimer != 0.0f)
        return;
    m_hRevivePartner = ObjectHandle();
    SetCollisionGroup(StandingCollisionGroup);
    // Back to the idle value, so UpdateRevive stops counting and a repeated call on the host fails
    // the zero test above.
    m_fReviveTimer = -1.0f;
    if (IsNetworkAuthority()) {
        ++m_uRevives;
        m_bRevivedSomeone = true;
        SendToOthers(RPCNames::Player_CompletedRevive, Net::UnassignedNetworkGuid, nullptr, 0.0f);
    }
}

void Player::Revived(const bool nearTeam)
{
    // Looked up before m_bRespawnNearTeam is cleared further down. The team-mate must be alive and
    // local to this machine too.
    const Player* teamMate = nullptr;
    if (IsLocalPlayer() && nearTeam && m_bRespawnNearTeam) {
        for (std::uint32_t index = 0; index < GetPlayerCount() && !teamMate; ++index) {
            const Player* const other = GetPlayer(index);
            if (other != this && other->IsLocalPlayer() && !other->IsDead())
                teamMate = other;
        }
    }
    const float recover = m_pSettings ? m_pSettings->reviveHealthRecover : 0.0f;
    // Capped at the maximum: with 200 health, a recover of 0.5 and a stat of 1.2 the player gets
    // 120, while a stat of 3 would give 300 and is cut to 200.
    SetHealth(std::min(GetMaxHealth() * recover * m_oEquippedItems.GetStat(StatReviveHealthRecovery), GetMaxHealth()));
    SetCollisionGroup(StandingCollisionGroup);
    SetDamageCollisionEnabled(true);
    m_fReviveTimer = -1.0f;
    m_hRevivePartner = ObjectHandle();
    OnReviveCompleted();
    m_fOffScreenTime = 0.0f;
    m_bRespawnNearTeam = false;
    if (IsNetworkAuthority()) {
        SendRevived(nearTeam);
        // The owner's machine may then ask to be moved beside its team-mate.
        if (nearTeam && !IsLocalPlayer())
            AllowNearTeamTeleport();
    }
    // On a client this only sends a request, and ServerTeleportToPosition on the host looks up the
    // position itself.
    if (teamMate)
        TeleportToPosition(teamMate->GetPosition(), true, false);
    if ((IsLocalPlayer() || IsNetworkAuthority()) && m_pMovementStateManager && !IsInMovementState(MovementStateType::Normal))
        m_pMovementStateManager->SetState(MovementStateType::Normal);
    if (PlayerHUD* const hud = GetHUD(); hud && m_iPlayerIndex >= 0) {
        hud->SetPlayerDead(static_cast<std::uint32_t>(m_iPlayerIndex), false);
        hud->HideReviveMarker(static_cast<std::uint32_t>(m_iPlayerIndex), false);
    }
    // With no other local player alive, the camera jumps straight to the players' average
    // position.
    if (IsLocalPlayer() && CountLivingLocalPlayers() == 1)
        SnapCameraToPlayers();
    std::fprintf(stderr, "Abilities: player %u revived\n", m_slot);
}

void Player::OnReviveCompleted()
{
    const float invulnerable = m_pSettings ? m_pSettings->reviveeInvulnerableAfterRevive : 0.0f;
    m_fDamageCooldownTimer = invulnerable;
    m_fInvulnerabilityEffectTimer = invulnerable;
    if (m_pSettings)
        PlayAttachedEffect(m_pSettings->reviverCompletedEffect);
    PlayMovementSound(PlayerSoundReviveCompleted);
}

void Player::CancelRevive()
{
    // Releasing the button also leads here when no revive is running, and then nothing may be
    // reset or sent.
    if (m_fReviveTimer < 0.0f)
        return;
    if (Player* const partner = GetRevivePartner())
        partner->CancelReviveByPartner();
    m_hRevivePartner = ObjectHandle();
    m_fReviveTimer = -1.0f;
    SetCollisionGroup(StandingCollisionGroup);
    if (IsNetworkAuthority())
        SendToOthers(RPCNames::Player_CancelRevive, Net::UnassignedNetworkGuid, nullptr, 0.0f);
}

// Clears this side alone and neither calls the partner back nor sends anything, which keeps two
// linked players from cancelling each other without end. The collision group stays as it was.
void Player::CancelReviveByPartner()
{
    m_fReviveTimer = -1.0f;
    m_hRevivePartner = ObjectHandle();
    OnReviveCancelled();
}

void Player::OnReviveCancelled()
{
    PlayMovementSound(PlayerSoundReviveCancelled);
}

void Player::SetDamageCollisionEnabled(const bool enabled)
{
    Object* const object = GetOwner();
    auto* const damage = object ? dynamic_cast<PhysXDamageCollisionComponent*>(
                                      object->GetComponentByType(ComponentTypes::PhysXDamageCollision))
                                : nullptr;
    if (!damage)
        return;
    if (enabled)
        damage->EnableCollision(PlayerDamageCollisionGroup);
    else
        damage->DisableCollision();
}

Player* Player::GetRevivePartner() const
{
    const Object* const object = m_hRevivePartner.IsValid() ? m_hRevivePartner.GetPtr() : nullptr;
    return object ? dynamic_cast<Player*>(object->GetGameComponent()) : nullptr;
}

bool Player::CanStartReviving() const
{
    return !IsDead() && !IsReviving() && IsOnGround() && IsInMovementState(MovementStateType::Normal);
}

bool Player::IsWaitingForRevive() const
{
    return IsDead() && !IsReviving();
}

void Player::UpdateReviveRange()
{
    // Cleared before the early return, so a player who is alive again does not keep an old result.
    // The reach matches the one in FindReviveTarget.
    m_bTeamMateInReviveRange = false;
    if (!IsDead() || !m_pSettings)
        return;
    const float reach = m_pSettings->reviveInitiateDistance * m_pSettings->reviveInitiateDistance;
    for (std::uint32_t index = 0; index < GetPlayerCount(); ++index) {
        const Player* const other = GetPlayer(index);
        if (other != this && !other->IsDead() && SquaredDistance(other->GetPosition(), GetPosition()) <= reach)
            m_bTeamMateInReviveRange = true;
    }
}

} // namespace Kestrum
