/*
 * Equips, clears, buys and records a player's RPG items and tells the other machines. EquipRPGItem
 * and ClearRPGItems change this machine's copy first and then send a call; the receiving method
 * checks the sender, applies the change through the matching method ending in Here and, on the
 * host, relays it to the other connections. Equipping and clearing both end in RefreshEquipment,
 * which recomputes what depends on the equipped items. Unlocked and picked-up items live in
 * m_oProfile, which the shop methods read together with the player's level and nuts.
 */
#include "game/player/Player.h"

#include "game/services/PlayerHUD.h"
#include "game/settings/RPGItemManager.h"
#include "game/weapons/Weapon.h"
#include "game/settings/RPGStatModifiers.h"
#include "online/NetworkManager.h"
#include "world/components/RPCName.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {
namespace {


// Looked up, never interned: names come from other machines, and every item's name is in the table.
HString ToLoadoutItemName(const char* name) { return HString::Find(String(name ? name : "").ToLowerASCII().CStr()); }

} // namespace

void Player::BindLoadoutCalls(NetworkManager& network)
{
    // The first binding stands for the whole group, so calling this method again binds nothing
    // twice. A new call belongs below this test, with the others.
    if (network.IsRPCBound(static_cast<std::uint8_t>(RPCNames::Player_ServerEquipWeapon)))
        return;
    network.BindRPC<RPCNames::Player_ServerEquipWeapon>(&Player::ServerEquipWeapon);
    network.BindRPC<RPCNames::Player_RemoteEquipRPGItem>(&Player::RemoteEquipRPGItem);
    network.BindRPC<RPCNames::Player_ClearRPGItems>(&Player::ReceiveClearRPGItems);
    network.BindRPC<RPCNames::Player_SwitchToPrimaryWeapon>(&Player::ReceiveSwitchToPrimaryWeapon);
    network.BindRPC<RPCNames::Player_ServerStartEquippingWeaponByIndex>(&Player::ServerStartEquippingWeaponByIndex);
    network.BindRPC<RPCNames::Player_ClientSwitchToWeapon>(&Player::ClientSwitchToWeapon);
    network.BindRPC<RPCNames::Player_ClientPickupRPGItem>(&Player::ClientPickupRPGItem);
    network.BindRPC<RPCNames::Player_ClientPickupWeapon>(&Player::ClientPickupWeapon);
}

// On the host: the call came from the machine that owns the player. On a client: from the host.
bool Player::IsFromOwnerOrHere() const
{
    const NetworkManager* const network = GetNetworkManager();
    if (!network)
        return false;
    const Net::NetworkGuid sender = network->GetRPCSender();
    return network->IsServer() ? IsOwnedBy(sender) : IsSenderHost(sender);
}

void Player::RefuseLoadoutCall(const char* const call, const char* const name)
{
    ++m_uLoadoutRefusals;
    std::fprintf(stderr, "Corvane: %s for player %d refused (%s)\n", call, m_iPlayerIndex, name ? name : "");
}

// Sends one call to every connection but except. A null name picks the form without an argument,
// so a name must be given exactly when the receiving method takes one. Callers with nobody to
// leave out pass UnassignedNetworkGuid.
void Player::SendLoadoutCall(const std::uint32_t call, const char* const name, const Net::NetworkGuid except)
{
    NetworkManager* const network = GetNetworkManager();
    const Net::NetworkIDObject* const target = GetCallTarget();
    if (!network || !target)
        return;
    const RPCName& rpc = GetRPCName(static_cast<RPCNames::Id>(call));
    for (const Net::NetworkGuid& connection : network->GetConnections()) {
        if (connection == except)
            continue;
        if (name)
            network->CallRPC(rpc, target, name, connection);
        else
            network->CallRPC(rpc, target, connection);
    }
}

// Equips on this machine alone, without an unlock test and without sending, so a receiving method
// can use it without starting another round of calls. An item with no valid slot changes nothing.
void Player::EquipRPGItemHere(const HString name)
{
    const RPGItem& item = RPGItemManager::Get().FindItem(name);
    if (!item.HasValidSlot())
        return;
    m_oEquippedItems.Equip(item);
    // A new melee item's objects follow the gun: shown only while it is away.
    if (IsMeleeSlot(item.GetSlot()))
        m_oEquippedItems.SetSlotHidden(item.GetSlot(), !m_bWeaponHidden);
    RefreshEquipment();
}

void Player::EquipRPGItem(const HString name)
{
    if (!IsRPGItemUnlocked(name) || !RPGItemManager::Get().FindItem(name).HasValidSlot())
        return;
    EquipRPGItemHere(name);
    if (IsLocalPlayer() || IsHostHere())
        SendLoadoutCall(RPCNames::Player_RemoteEquipRPGItem, name.CStr(), Net::UnassignedNetworkGuid);
}

void Player::RemoteEquipRPGItem(const char* const name)
{
    const HString item = ToLoadoutItemName(name);
    const NetworkManager* const network = GetNetworkManager();
    if (!network || IsLocalPlayer() || !IsFromOwnerOrHere()) {
        RefuseLoadoutCall("item equip", name);
        return;
    }
    if (network->IsServer()) {
        // The host's record of what the owner unlocked: what it unlocked here, the items it picked up (sent
        // with its progress) and the player settings' default loadout.
        const bool unlocked = m_oProfile.IsItemUnlocked(item) || m_oProfile.HasPickedUpItem(item) ||
                              (m_pSettings && m_pSettings->defaultLoadout.Contains(item));
        if (!RPGItemManager::Get().FindItem(item).HasValidSlot() || !unlocked) {
            RefuseLoadoutCall("item equip", name);
            return;
        }
        EquipRPGItemHere(item);
        // The sender equipped the item before calling, so the relay leaves it out.
        SendLoadoutCall(RPCNames::Player_RemoteEquipRPGItem, item.CStr(), network->GetRPCSender());
        return;
    }
    // On a client the sender is the host, so the unlock test is not repeated; the slot test in
    // EquipRPGItemHere still applies.
    EquipRPGItemHere(item);
}

void Player::ClearRPGItemsHere()
{
    for (std::int32_t slot = 0; slot < RPGItemSlotCount; ++slot)
        m_oEquippedItems.Unequip(slot);
    RefreshEquipment();
}

void Player::ClearRPGItems()
{
    ClearRPGItemsHere();
    if (IsLocalPlayer())
        SendLoadoutCall(RPCNames::Player_ClearRPGItems, nullptr, Net::UnassignedNetworkGuid);
}

void Player::ReceiveClearRPGItems()
{
    const NetworkManager* const network = GetNetworkManager();
    if (!network || IsLocalPlayer() || !IsFromOwnerOrHere()) {
        RefuseLoadoutCall("item clear", nullptr);
        return;
    }
    ClearRPGItemsHere();
    if (network->IsServer())
        SendLoadoutCall(RPCNames::Player_ClearRPGItems, nullptr, network->GetRPCSender());
}

// Recomputes what depends on the equipped items. It also refills: health packs return to capacity
// and health to the maximum, so a call in the middle of a fight heals the player. UpdateMaxHealth
// has to run before SetHealth, or health would be set to the old maximum.
void Player::RefreshEquipment()
{
    UpdateAbilityFlags();
    m_iHealthPacks = GetHealthPackCapacity();
    m_fHealthRegenPerSecond =
        (m_pSettings ? m_pSettings->healthRegenPerSecond : 0.0f) * m_oEquippedItems.GetStat(StatHealthRegenRate);
    RefreshAppearance();
    SetWeaponHidden(false);
    UpdateMaxHealth();
    SetHealth(GetMaxHealth());
    // The speed needed to rise a distance h against gravity g is sqrt(2gh). Gravity Z is negative
    // when it pulls down, hence the minus: -10 with a distance of 0.45 gives 9, so a speed of 3. A
    // zero distance, upward gravity or a value that is not finite gives 0.
    const float apexSquared = -2.0f * GetGravityZ() * (m_pSettings ? m_pSettings->jumpApexDistanceThreshold : 0.0f);
    m_fJumpApexSpeed = std::isfinite(apexSquared) && apexSquared > 0.0f ? std::sqrt(apexSquared) : 0.0f;
    const float ammoFactor = m_oEquippedItems.GetStat(StatAmmoCapacity);
    for (std::uint32_t carried = 0; carried < GetWeaponCount(); ++carried) {
        if (Weapon* const weapon = GetWeaponComponent(carried))
            weapon->ApplyAmmoScale(ammoFactor);
    }
    HideInactiveWeapons();
    UpdateHUDAmmo();
}

// Flips the masked bits on the host; elsewhere it just reports them. On the host, flags 0x5 with
// mask 0x4 become 0x1 and the result is false.
bool Player::ToggleAbility(const std::uint32_t mask)
{
    if (IsHostHere())
        m_uAbilityFlags ^= mask;
    return (m_uAbilityFlags & mask) != 0;
}

bool Player::AddRPGItemToProfile(const HString name) { return m_oProfile.AddUnlockedItem(name); }

void Player::GiveDefaultLoadoutItems()
{
    if (!m_pSettings)
        return;
    for (const HString& name : m_pSettings->defaultLoadout)
        m_oProfile.AddUnlockedItem(name);
}

// Tests the profile for the local player alone. For anyone else the answer is yes, and
// RemoteEquipRPGItem makes the host's own check.
bool Player::IsRPGItemUnlocked(const HString name) const
{
    return !IsLocalPlayer() || m_oProfile.IsItemUnlocked(name);
}

bool Player::IsRPGItemEquipped(const HString name) const
{
    const RPGItem& item = RPGItemManager::Get().FindItem(name);
    return item.HasValidSlot() && m_oEquippedItems.IsSlotFilled(item.slot) &&
           m_oEquippedItems.GetItem(item.slot).name == item.name;
}

bool Player::IsRPGItemForSale(const HString name) const
{
    const RPGItem& item = RPGItemManager::Get().FindItem(name);
    if (!item.HasValidSlot() || (IsLocalPlayer() && m_oProfile.IsItemUnlocked(name)))
        return false;
    return !(IsLocalPlayer() && item.dropOnly && !HasRPGItem(name));
}

bool Player::CanBuyRPGItem(const HString name) const
{
    const RPGItem& item = RPGItemManager::Get().FindItem(name);
    // Compared as signed 64-bit numbers, so a negative cost or level stays below zero instead of
    // turning into a huge unsigned value. Having exactly the cost is enough.
    return IsRPGItemForSale(name) && static_cast<std::int64_t>(m_uPlayerLevel) >= item.requiredLevel &&
           static_cast<std::int64_t>(m_oProfile.GetNuts()) >= item.cost;
}

bool Player::BuyRPGItem(const HString name)
{
    const RPGItem& item = RPGItemManager::Get().FindItem(name);
    if (!item.HasValidSlot() || !CanBuyRPGItem(name))
        return false;
    // A cost of zero or less spends nothing; a negative one cast to unsigned would take a huge
    // amount.
    m_oProfile.SpendNuts(item.cost > 0 ? static_cast<std::uint32_t>(item.cost) : 0u);
    m_oProfile.AddUnlockedItem(name);
    return true;
}

bool Player::HasRPGItem(const HString name) const { return m_oProfile.HasPickedUpItem(name); }
bool Player::IsRPGItemNew(const HString name) const { return m_oProfile.IsItemNew(name); }
void Player::ClearRPGItemNew(const HString name) { m_oProfile.ClearItemNew(name); }

void Player::GetRPGItemShopStates(ShopStates& states) const
{
    states.Clear();
    const RPGItemManager& items = RPGItemManager::Get();
    for (std::uint32_t index = 0; index < items.GetItemCount(); ++index) {
        const RPGItem& item = items.GetItemAt(index);
        ShopState state;
        state.item = &item;
        // The first match wins: 0 equipped, 1 unlocked, 2 can be bought now; otherwise the default
        // of ShopState stays. The profile is asked directly because IsRPGItemUnlocked would say
        // yes to everything for a player who is not local.
        if (IsRPGItemEquipped(item.name))
            state.state = 0;
        else if (m_oProfile.IsItemUnlocked(item.name))
            state.state = 1;
        else if (CanBuyRPGItem(item.name))
            state.state = 2;
        states.PushBack(state);
    }
}

void Player::PickupRPGItem(const String& name)
{
    const HString item = ToLoadoutItemName(name.CStr());
    if ((!IsLocalPlayer() && !IsHostHere()) || !RPGItemManager::Get().FindItem(item).HasValidSlot())
        return;
    m_oProfile.AddPickedUpItem(item);
    if (!m_aPickedUpItems.Contains(item))
        m_aPickedUpItems.PushBack(item);
}

void Player::ClientPickupRPGItem(const char* const name)
{
    if (IsLocalPlayer() && IsFromOwnerOrHere())
        PickupRPGItem(String(name ? name : ""));
}

} // namespace Kestrum
