/*
 * Turns a player's input into aiming, firing and weapon switching, and keeps the carried guns and
 * the HUD in step with the current weapon. UpdateWeaponInput is the regular path: it settles the
 * aim, then runs the timed switch back to the primary, then passes on the trigger and finally the
 * previous or next choice. A pick-up and a finished switch both end in HideInactiveWeapons and
 * UpdateHUDAmmo, which read the current weapon index, so that index has to be right before they
 * run. The host also grants pick-ups here, and the equipped items supply the damage, crit and
 * spread multipliers.
 */
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "engine/SessionPlayer.h"
#include "game/services/GameServices.h"
#include "game/services/PlayerHUD.h"
#include "game/weapons/Weapon.h"
#include "game/settings/RPGStatModifiers.h"
#include "game/settings/GameSettings.h"
#include "world/components/RPCName.h"
#include "online/NetworkManager.h"
#include "world/scene/SceneManager.h"

#include <cmath>

namespace Kestrum {
namespace {


// Stat numbers of the equipped items.
constexpr std::int32_t MeleeSlot = 5;
// Meets the level's static shapes and the damage volumes (group 22), never the players (5) or other rounds.
constexpr std::int32_t PlayerProjectileCollisionGroup = 9;

// The body slam counts from the hang through to the landing, so the aim stays locked to the facing
// for the whole move.
bool IsMeleeOrBodySlam(const MovementStateManager* states)
{
    if (!states)
        return false;
    const MovementStateType state = states->GetState();
    return state == MovementState::Melee || state == MovementState::BodySlamHang ||
           state == MovementState::BodySlamFall || state == MovementState::BodySlamLanded;
}

bool IsIncapacitated(const MovementStateManager* states)
{
    return states && states->GetState() == MovementState::Incapacitated;
}

} // namespace

// A peer assigned to this player wins; the session's slot table is the fallback.
Net::NetworkGuid Player::GetOwnerMachineGUID() const
{
    if (m_ownerPeer.IsAssigned())
        return m_ownerPeer;
    return GetSessionPlayerInSlot(static_cast<std::int32_t>(m_slot)).GetMachineGUID();
}

// Without a current weapon nothing below runs, and the switch timer stands still too.
void Player::UpdateWeaponInput(const float seconds)
{
    Weapon* const weapon = GetCurrentWeaponComponent();
    if (!weapon)
        return;
    const bool server = GameServices::IsAuthority();
    const bool busy = IsMeleeOrBodySlam(m_pMovementStateManager) || IsIncapacitated(m_pMovementStateManager) || IsDead();
    if (m_local || server) {
        // One axis off zero is enough to aim. atan2 answers from -Pi to Pi, and negative angles
        // are lifted by a full turn: an aim of (0, -1) gives -Pi/2, which becomes 3*Pi/2, about
        // 4.71.
        if ((m_oInput.m_fAimX != 0.0f || m_oInput.m_fAimY != 0.0f) && !busy) {
            m_fAimAngle = std::atan2(m_oInput.m_fAimY, m_oInput.m_fAimX);
            if (m_fAimAngle < 0.0f)
                m_fAimAngle += Weapon::TwoPi;
            weapon->SetAimAngle(m_fAimAngle);
        } else if ((m_pSettings && m_pSettings->snapAimToHorizInDeadZone) || busy) {
            // While busy, or with snapping on and the stick at rest, the aim goes flat along the
            // facing.
            m_fAimAngle = IsFacingRight() ? 0.0f : Pi;
            weapon->SetAimAngle(m_fAimAngle);
        } else {
            // With the stick at rest and no snapping the weapon keeps its angle, and the player
            // takes it over.
            m_fAimAngle = weapon->GetAimAngle();
        }
        m_fNetAimAngle = m_fAimAngle;
    }
    // The aim above still follows a dead or swinging player; the timer, the trigger and the
    // switching wait.
    if (IsDead() || (m_pMovementStateManager && m_pMovementStateManager->GetState() == MovementState::Melee))
        return;
    // With the melee slot filled the gun stays away here; firing or a refresh of the inactive
    // weapons brings it back.
    if (m_bWeaponHidden && !m_oEquippedItems.IsSlotFilled(MeleeSlot))
        SetWeaponHidden(false);
    // The server works out the aim of remote players too, but their trigger and weapon choice are
    // handled on their own machine.
    if (!m_local)
        return;
    // A negative timer means none is running. With 0.010 left and a step of 0.016 it drops to
    // -0.006, which starts the switch once; being negative, it is not entered again.
    if (m_fSwitchToPrimaryTimer >= 0.0f) {
        m_fSwitchToPrimaryTimer -= seconds;
        if (m_fSwitchToPrimaryTimer < 0.0f)
            SwitchToPrimaryWeapon();
    }
    if (IsSwitchingWeapon())
        return;
    // The previous input tells a fresh press from a held trigger: down now and before is held,
    // down now but not before is pressed, up now but down before is released.
    if (m_oInput.m_bFire)
        FireWeapon(m_oInput.m_bFirePrev ? Weapon::ModeHeld : Weapon::ModePressed);
    else if (m_oInput.m_bFirePrev)
        FireWeapon(Weapon::ModeReleased);
    // With no weapons the wrap below would divide by zero and count - 1 would underflow.
    const std::uint32_t count = GetWeaponCount();
    if (count == 0)
        return;
    const std::uint32_t current = GetCurrentWeaponIndex();
    std::uint32_t next = current;
    // Both directions wrap: with three weapons, previous from 0 gives 2 and next from 2 gives 0.
    // Previous wins when both are set, and a single weapon leads back to itself, so no switch
    // starts.
    if (m_oInput.m_bPrevWeapon)
        next = current == 0 ? count - 1 : current - 1;
    else if (m_oInput.m_bNextWeapon)
        next = (current + 1) % count;
    if (next != current)
        StartSwitchToWeaponIndex(next);
}

void Player::FireWeapon(const std::int32_t mode)
{
    // The gun is brought out before the base class fires it; this holds for a release as well.
    if (m_bWeaponHidden)
        SetWeaponHidden(false);
    Character::FireWeapon(mode);
}

// The base class goes first so that the HUD reads the count after the change. Ammo for a holstered
// weapon leaves the HUD alone.
void Player::AddAmmo(Weapon* const weapon, const std::int32_t amount)
{
    Character::AddAmmo(weapon, amount);
    if (weapon && weapon == GetCurrentWeaponComponent())
        UpdateHUDAmmo();
}

void Player::OnWeaponAdded(Weapon* const weapon)
{
    if (!weapon)
        return;
    // A slot holds one weapon: a newcomer pushes out the one already in its slot. The walk stops
    // after that removal, because the list it runs over has just changed.
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        Weapon* const other = GetWeaponComponent(index);
        if (other && other != weapon && other->GetSlot() == weapon->GetSlot()) {
            // The object is fetched before the component leaves the list, so it can still be
            // destroyed through its owner afterwards.
            Object* object = other->GetOwner();
            RemoveWeapon(other);
            if (object && object->GetOwner())
                object->GetOwner()->DestroyObject(object);
            SetCurrentWeaponIndex(0);
            break;
        }
    }
    Character::OnWeaponAdded(weapon);
    // Of two weapons, the one of slot 1 goes second: carried slots 1, 0 become 0, 1.
    if (GetWeaponCount() == 2) {
        const Weapon* const first = GetWeaponComponent(0);
        if (first && first->GetSlot() == 1)
            SwapWeapons(0, 1);
    }
    weapon->ApplyAmmoScale(m_oEquippedItems.GetStat(StatAmmoCapacity));
    // The removal and the swap may have moved weapons to other indices, so each one's state is set
    // again, not just the newcomer's.
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        if (Weapon* const carried = GetWeaponComponent(index))
            carried->SetEquipped(index == GetCurrentWeaponIndex() ? Weapon::Equipped : Weapon::Holstered);
    }
    HideInactiveWeapons();
    UpdateHUDAmmo();
}

void Player::OnWeaponSwitched()
{
    if (const Object* const owner = GetOwner())
        StartSoundEventInRange(m_aSounds[PlayerSoundWeaponSwitch], owner->GetPosition(), GetVelocity(), false);
    HideInactiveWeapons();
    UpdateHUDAmmo();
    UpdateAbilityFlags();
    // The fire input saved for the switch comes back, so the next UpdateWeaponInput sees a press,
    // a hold or a release as it was saved. Clearing the saved pair keeps it from being replayed
    // after a later switch.
    m_oInput.m_bFire = m_bSavedFirePressed;
    m_oInput.m_bFirePrev = m_bSavedFireHeld;
    m_bSavedFirePressed = false;
    m_bSavedFireHeld = false;
}

// The gun and the melee item are opposites: hiding one shows the other. The flag changes even when
// there is no weapon object to hide.
void Player::SetWeaponHidden(const bool hidden)
{
    m_bWeaponHidden = hidden;
    if (Object* const weapon = GetCurrentWeapon().GetPtr())
        weapon->SetHidden(hidden);
    // The melee item shows while the gun is away.
    m_oEquippedItems.SetSlotHidden(EquippedItems::MeleeItemSlot, !hidden);
}

void Player::HideInactiveWeapons()
{
    // The loop alone would show the current gun but leave the hidden flag set and the melee item
    // visible.
    SetWeaponHidden(false);
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        if (Object* const weapon = GetWeapon(index).GetPtr())
            weapon->SetHidden(index != GetCurrentWeaponIndex());
    }
}

void Player::UpdateHUDAmmo()
{
    const Weapon* const weapon = GetCurrentWeaponComponent();
    ViewService* const app = GameServices::View();
    PlayerHUD* const hud = app ? app->GetGameHUD() : nullptr;
    if (m_iPlayerIndex < 0 || m_iPlayerIndex >= static_cast<std::int32_t>(MaxPlayers) || !weapon || !hud)
        return;
    hud->SetWeapon(m_iPlayerIndex, weapon->GetClassName());
    hud->UpdateAmmo(m_iPlayerIndex, weapon->GetAmmo());
}

// The host records every player's pick-ups; a player of another machine also hears of each from the host,
// on its owner's machine only.
void Player::GrantPickups(const Vector<String, MemoryBudgets::Game>& items,
                          const Vector<String, MemoryBudgets::Game>& weapons)
{
    if (!IsHostHere())
        return;
    // For a local player the network stays null, so the target is null as well and tellOwner does
    // nothing; the pick-up itself is still recorded.
    NetworkManager* const network = IsLocalPlayer() ? nullptr : GetNetworkManager();
    const Net::NetworkIDObject* const target = network ? GetCallTarget() : nullptr;
    const Net::NetworkGuid owner = GetOwnerMachineGUID();
    const auto tellOwner = [&](const RPCNames::Id call, const String& name) {
        if (target && owner.IsAssigned() && !name.IsEmpty() && network->GetNetworkMode() != NetworkMode::Offline)
            network->CallRPC(GetRPCName(call), target, name.CStr(), owner);
    };
    for (const String& item : items) {
        PickupRPGItem(item);
        tellOwner(RPCNames::Player_ClientPickupRPGItem, item);
    }
    for (const String& weapon : weapons) {
        PickupWeapon(weapon);
        tellOwner(RPCNames::Player_ClientPickupWeapon, weapon);
    }
}

float Player::GetDamageMultiplier(const std::int32_t damageType) const
{
    // Types not listed, 3 among them, keep their damage unchanged.
    switch (damageType) {
    case 0:
        return m_oEquippedItems.GetStat(StatProjectileDamage);
    case 1:
        return m_oEquippedItems.GetStat(StatMeleeDamage);
    case 2:
        return m_oEquippedItems.GetStat(StatSlideDamage);
    case 4:
        return m_oEquippedItems.GetStat(StatExplosiveDamage);
    default:
        return 1.0f;
    }
}

float Player::GetCritDamageMultiplier() const { return m_oEquippedItems.GetStat(StatCritDamageMult); }

// The small threshold keeps a rounding remainder from counting as a buff.
bool Player::HasCritBuff() const { return GetBuffAmount(BuffCrit) > FloatEpsilon; }

std::int32_t Player::GetProjectileCollisionGroup(bool, bool) const { return PlayerProjectileCollisionGroup; }

float Player::GetCritChanceMultiplier() const { return m_oEquippedItems.GetStat(StatCritChance); }

float Player::GetWeaponSpreadMultiplier() const { return m_oEquippedItems.GetStat(StatWeaponSpread); }

} // namespace Kestrum
