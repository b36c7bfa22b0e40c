/*
 * Gives a player weapons, sells and records them, and switches between them. For a weapon not yet
 * carried, a client's EquipWeapon asks the host, which checks the request, makes the weapon and
 * asks the owner's machine to switch to it. That machine starts the switch and reports the index,
 * so the host runs the same switch on its copy. A switch has two timed parts, putting away and
 * drawing, and relies on regular calls of UpdateWeaponSwitch: StartSwitchToWeaponIndex notes
 * m_iPendingWeaponIndex, and FinishWeaponSwitch uses it up when the first part ends.
 */
#include "game/player/Player.h"

#include "core/objects/Object.h"
#include "engine/Engine.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"
#include "game/settings/WeaponSettings.h"
#include "game/weapons/Weapon.h"
#include "online/NetworkManager.h"
#include "world/animation/AnimationComponent.h"
#include "world/components/RPCName.h"

#include <cstdio>

namespace Kestrum {
namespace {

// Looked up, never interned: names come from other machines, and every weapon's name is in the table.
HString ToLoadoutWeaponName(const char* name) { return HString::Find(String(name ? name : "").ToLowerASCII().CStr()); }

const WeaponSettings* FindLoadoutWeaponSettings(const HString name)
{
    const LevelSettings* const settings = GetWeaponWorld().settings;
    return settings && !name.IsEmpty() ? settings->GetWeaponSettings(name) : nullptr;
}

HString GetCarriedWeaponName(const Weapon* weapon)
{
    const WeaponSettings* const settings = weapon ? weapon->GetSettings() : nullptr;
    return settings ? settings->name : HString();
}

} // namespace

bool Player::AddUnlockedWeapon(const HString name)
{
    return FindLoadoutWeaponSettings(name) && m_oProfile.AddUnlockedWeapon(name);
}

bool Player::IsWeaponUnlocked(const HString name) const { return m_oProfile.IsWeaponUnlocked(name); }

bool Player::IsWeaponCarried(const HString name) const
{
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        if (GetCarriedWeaponName(GetWeaponComponent(index)) == name)
            return true;
    }
    return false;
}

bool Player::IsWeaponForSale(const HString name) const
{
    if (IsLocalPlayer() && m_oProfile.IsWeaponUnlocked(name))
        return false;
    const WeaponSettings* const settings = FindLoadoutWeaponSettings(name);
    if (!settings || !settings->IsBuyable())
        return false;
    return !(IsLocalPlayer() && settings->IsDropOnly() && !HasWeapon(name));
}

bool Player::CanBuyWeapon(const HString name) const
{
    const WeaponSettings* const settings = FindLoadoutWeaponSettings(name);
    return settings && IsWeaponForSale(name) &&
           static_cast<std::int64_t>(m_uPlayerLevel) >= settings->GetRequiredLevel() &&
           static_cast<std::int64_t>(m_oProfile.GetNuts()) >= settings->GetCost();
}

bool Player::BuyWeapon(const HString name)
{
    const WeaponSettings* const settings = FindLoadoutWeaponSettings(name);
    if (!settings || !CanBuyWeapon(name))
        return false;
    m_oProfile.SpendNuts(settings->GetCost() > 0 ? static_cast<std::uint32_t>(settings->GetCost()) : 0u);
    m_oProfile.AddUnlockedWeapon(name);
    return true;
}

bool Player::HasWeapon(const HString name) const { return m_oProfile.HasPickedUpWeapon(name); }
bool Player::IsWeaponNew(const HString name) const { return m_oProfile.IsWeaponNew(name); }
void Player::ClearWeaponNew(const HString name) { m_oProfile.ClearWeaponNew(name); }

void Player::GetWeaponShopStates(ShopStates& states) const
{
    states.Clear();
    const LevelSettings* const settings = GetWeaponWorld().settings;
    if (!settings)
        return;
    // Despite the getter's name, the values of this table are weapon settings.
    const LevelSettings::WeaponTable& table = settings->GetRPGItemTable();
    for (auto it = table.Begin(); it != table.End(); ++it) {
        const WeaponSettings* const weapon = it->value;
        if (!weapon || !weapon->IsBuyable())
            continue;
        ShopState state;
        state.weapon = weapon;
        // State 0 means carried, whether or not the weapon is in hand; a weapon that fits no case
        // keeps the default state.
        if (IsWeaponCarried(weapon->name))
            state.state = 0;
        else if (m_oProfile.IsWeaponUnlocked(weapon->name))
            state.state = 1;
        else if (CanBuyWeapon(weapon->name))
            state.state = 2;
        states.PushBack(state);
    }
}

void Player::PickupWeapon(const String& name)
{
    const HString weapon = ToLoadoutWeaponName(name.CStr());
    if ((!IsLocalPlayer() && !IsHostHere()) || !FindLoadoutWeaponSettings(weapon))
        return;
    m_oProfile.AddPickedUpWeapon(weapon);
    if (!m_aPickedUpWeapons.Contains(weapon))
        m_aPickedUpWeapons.PushBack(weapon);
}

void Player::ClientPickupWeapon(const char* const name)
{
    if (IsLocalPlayer() && IsFromOwnerOrHere())
        PickupWeapon(String(name ? name : ""));
}

// The host's test of a weapon that a client asks for. It must be a player weapon of this level and
// come from the set loadout, the player settings, the unlocked weapons or the picked-up ones.
bool Player::MayHoldWeapon(const HString name) const
{
    const WeaponSettings* const settings = FindLoadoutWeaponSettings(name);
    if (!settings || !settings->playerWeapon)
        return false;
    return m_aLoadoutWeaponNames.Contains(name) || (m_pSettings && m_pSettings->weapons.Contains(name)) ||
           m_oProfile.IsWeaponUnlocked(name) || m_oProfile.HasPickedUpWeapon(name);
}

// Takes one of three ways. A local player who carries the weapon just switches; the host makes a
// missing weapon and then switches; a client sends the name to the host and changes nothing
// itself. The unlock test covers the local player alone, so for a request from another machine the
// test is MayHoldWeapon in ServerEquipWeapon.
void Player::EquipWeapon(const HString name)
{
    if (!FindLoadoutWeaponSettings(name))
        return;
    if (IsLocalPlayer()) {
        if (!IsWeaponUnlocked(name))
            return;
        if (IsWeaponCarried(name)) {
            SwitchToWeapon(name);
            return;
        }
    }
    if (IsHostHere()) {
        if (!IsWeaponCarried(name) && !CreateWeapon(name, IsLocalPlayer()))
            return;
        SwitchToWeapon(name);
        return;
    }
    NetworkManager* const network = GetNetworkManager();
    if (network && GetCallTarget())
        network->CallRPC(GetRPCName(RPCNames::Player_ServerEquipWeapon), GetCallTarget(), name.CStr(),
                         Net::UnassignedNetworkGuid);
}

void Player::ServerEquipWeapon(const char* const name)
{
    const HString weapon = ToLoadoutWeaponName(name);
    const NetworkManager* const network = GetNetworkManager();
    if (!network || !network->IsServer() || !IsOwnedBy(network->GetRPCSender()) || !MayHoldWeapon(weapon)) {
        RefuseLoadoutCall("weapon equip", name);
        return;
    }
    EquipWeapon(weapon);
}

// Replaces the stored loadout, then unlocks and equips the names in order. Unlocking comes first
// because EquipWeapon turns a local player away from a locked weapon. Equipping also asks for a
// switch, so the last name would end up in hand; the final call goes back to the first carried
// weapon.
void Player::SetWeaponLoadout(const Vector<HString, MemoryBudgets::Game>& names)
{
    m_aLoadoutWeaponNames = names;
    if (m_pSettings) {
        for (const HString& name : m_pSettings->weapons)
            AddUnlockedWeapon(name);
    }
    for (const HString& name : names) {
        AddUnlockedWeapon(name);
        EquipWeapon(name);
    }
    SwitchToPrimaryWeapon();
}

void Player::GetLoadoutWeaponNames(Vector<HString, MemoryBudgets::Game>& names) const
{
    if (!m_aLoadoutWeaponNames.IsEmpty()) {
        names = m_aLoadoutWeaponNames;
        return;
    }
    names.Clear();
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        const HString name = GetCarriedWeaponName(GetWeaponComponent(index));
        if (!name.IsEmpty())
            names.PushBack(name);
    }
}

void Player::GiveLevelLoadout()
{
    if (!IsHostHere())
        return;
    // The loadout saved in the profile goes before the default weapons of the player settings.
    const PlayerProfile::Names& loadout = m_oProfile.GetLoadoutWeapons();
    if (!loadout.IsEmpty())
        SetWeaponLoadout(loadout);
    else if (m_pSettings)
        SetWeaponLoadout(m_pSettings->weapons);
    Vector<HString, MemoryBudgets::Game> carried;
    GetLoadoutWeaponNames(carried);
    for (const HString& name : carried)
        std::fprintf(stderr, "Corvane: player %d carries \"%s\"%s\n", m_iPlayerIndex, name.CStr(),
                     IsWeaponCarried(name) ? "" : " (not made)");
}

// Starts a switch but leaves the current weapon selected until the holster time is over. A second
// call before then restarts the timer and replaces the pending index, so the weapon asked for last
// is the one drawn.
void Player::StartSwitchToWeaponIndex(const std::uint32_t index)
{
    if (index >= GetWeaponCount())
        return;
    m_bSavedFirePressed = m_oInput.m_bFire;
    m_bSavedFireHeld = m_oInput.m_bFirePrev;
    m_fSwitchToPrimaryTimer = -1.0f;
    if (Weapon* const current = GetCurrentWeaponComponent())
        current->StopFiring();
    m_fWeaponHolsterTimer = m_pSettings ? m_pSettings->weaponHolsterSeconds : 0.0f;
    RequestWeaponSwitchAnimation(PlayerAnimTransitionHolsterWeapon);
    m_iPendingWeaponIndex = static_cast<std::int32_t>(index);
    // The owner on a client tells the host, which runs this same method for its copy. On the host
    // this condition is false, so nothing is sent again.
    if (IsLocalPlayer() && !IsHostHere()) {
        NetworkManager* const network = GetNetworkManager();
        if (network && GetCallTarget())
            network->CallRPC(GetRPCName(RPCNames::Player_ServerStartEquippingWeaponByIndex), GetCallTarget(), index,
                             Net::UnassignedNetworkGuid);
    }
    // Without a holster time the switch completes now.
    if (m_fWeaponHolsterTimer <= 0.0f)
        FinishWeaponSwitch();
}

void Player::ServerStartEquippingWeaponByIndex(const std::uint32_t index)
{
    const NetworkManager* const network = GetNetworkManager();
    if (!network || !network->IsServer() || !IsOwnedBy(network->GetRPCSender()) || index >= GetWeaponCount()) {
        RefuseLoadoutCall("weapon switch", nullptr);
        return;
    }
    StartSwitchToWeaponIndex(index);
}

// Counts down the two parts of a switch. In the call that ends the holster part,
// FinishWeaponSwitch sets the second timer and the same dt is taken from it at once. With 0.5 for
// each part and a dt of 0.25, the second call swaps the weapons and leaves 0.25, and the third
// ends the switch.
void Player::UpdateWeaponSwitch(const float dt)
{
    if (m_fWeaponHolsterTimer > 0.0f) {
        m_fWeaponHolsterTimer -= dt;
        if (m_fWeaponHolsterTimer <= 0.0f) {
            m_fWeaponHolsterTimer = 0.0f;
            FinishWeaponSwitch();
        }
    }
    if (m_fWeaponSwitchTimer > 0.0f)
        m_fWeaponSwitchTimer -= dt;
}

bool Player::IsSwitchingWeapon() const { return m_fWeaponHolsterTimer > 0.0f || m_fWeaponSwitchTimer > 0.0f; }

// Does the actual swap once the old weapon is away. The pending index is cleared before use and
// tested again, because the number of weapons may have changed during the holster time. Without a
// valid index or weapon, the equip timer and animation have started but the weapon in hand stays.
void Player::FinishWeaponSwitch()
{
    m_fWeaponSwitchTimer = m_pSettings ? m_pSettings->weaponEquipSeconds : 0.0f;
    RequestWeaponSwitchAnimation(PlayerAnimTransitionEquipWeapon);
    const std::int32_t pending = m_iPendingWeaponIndex;
    m_iPendingWeaponIndex = -1;
    if (pending < 0 || static_cast<std::uint32_t>(pending) >= GetWeaponCount())
        return;
    const std::uint32_t index = static_cast<std::uint32_t>(pending);
    Weapon* const current = GetCurrentWeaponComponent();
    Weapon* const next = GetWeaponComponent(index);
    if (!current || !next)
        return;
    // The drawn weapon keeps the running refire delay of the one put away.
    next->SetTimeSinceLastShot(current->GetTimeSinceLastShot());
    if (current != next)
        current->SetEquipped(Weapon::Holstered);
    next->SetEquipped(Weapon::Equipped);
    SetCurrentWeaponIndex(index);
    std::fprintf(stderr, "Corvane: player %d switched to \"%s\"\n", m_iPlayerIndex, GetCarriedWeaponName(next).CStr());
    OnWeaponSwitched();
}

void Player::RequestWeaponSwitchAnimation(const PlayerAnimation request)
{
    const Object* const owner = GetOwner();
    auto* const animation = owner ? static_cast<AnimationComponent*>(owner->GetAnimationComponent()) : nullptr;
    if (!animation || m_aAnimationIds[request] == InvalidAnimationId)
        return;
    // The request goes to both upper-body state machines, the normal and the mirrored one, so that
    // they stay in step. A machine without a valid id is skipped.
    for (const PlayerAnimation machine :
         {PlayerAnimStateMachineWalkingUpperBody, PlayerAnimStateMachineWalkingUpperBodyMirrored}) {
        if (m_aAnimationIds[machine] != InvalidAnimationId)
            animation->SendRequest(m_aAnimationIds[machine], m_aAnimationIds[request]);
    }
}

// Decides which machine starts the switch: the local player's own, or the host for a player no
// machine owns. Otherwise the name is sent out and the owner's machine starts it. The starting
// machine matches the name without regard to case, and an empty or uncarried name starts nothing
// there.
void Player::SwitchToWeapon(const HString name)
{
    if (IsLocalPlayer() || (IsHostHere() && !GetOwnerMachine().IsAssigned())) {
        const String wanted(name.CStr());
        for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
            const String carried(GetCarriedWeaponName(GetWeaponComponent(index)).CStr());
            if (!wanted.IsEmpty() && carried.CompareASCIICaseInsensitive(wanted) == 0) {
                StartSwitchToWeaponIndex(index);
                return;
            }
        }
        return;
    }
    SendLoadoutCall(RPCNames::Player_ClientSwitchToWeapon, name.CStr(), Net::UnassignedNetworkGuid);
}

void Player::ClientSwitchToWeapon(const char* const name)
{
    const NetworkManager* const network = GetNetworkManager();
    if (!network || network->IsServer() || !IsFromOwnerOrHere()) {
        RefuseLoadoutCall("weapon switch", name);
        return;
    }
    // The call goes to every connection, so copies on other clients receive it too and ignore it
    // without a refusal.
    if (IsLocalPlayer())
        SwitchToWeapon(ToLoadoutWeaponName(name));
}

// Primary means the first carried weapon, by index, that has a name. A weapon without settings is
// passed over.
void Player::SwitchToPrimaryWeaponHere()
{
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        const HString name = GetCarriedWeaponName(GetWeaponComponent(index));
        if (!name.IsEmpty()) {
            SwitchToWeapon(name);
            return;
        }
    }
}

// A client does not switch at once. It asks the host, whose SwitchToPrimaryWeaponHere picks the
// weapon and sends ClientSwitchToWeapon for the owner to act on.
void Player::SwitchToPrimaryWeapon()
{
    if (IsHostHere()) {
        SwitchToPrimaryWeaponHere();
        return;
    }
    if (IsLocalPlayer())
        SendLoadoutCall(RPCNames::Player_SwitchToPrimaryWeapon, nullptr, Net::UnassignedNetworkGuid);
}

void Player::ReceiveSwitchToPrimaryWeapon()
{
    const NetworkManager* const network = GetNetworkManager();
    if (!network || !IsFromOwnerOrHere()) {
        RefuseLoadoutCall("switch to primary", nullptr);
        return;
    }
    // The host's choice reaches the owner as ClientSwitchToWeapon, so the relay leaves the sender
    // out.
    if (network->IsServer()) {
        SwitchToPrimaryWeaponHere();
        SendLoadoutCall(RPCNames::Player_SwitchToPrimaryWeapon, nullptr, network->GetRPCSender());
    } else if (IsLocalPlayer()) {
        SwitchToPrimaryWeaponHere();
    }
}

} // namespace Kestrum
