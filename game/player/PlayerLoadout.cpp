#include "game/player/Player.h"

#include "game/weapons/Weapon.h"

namespace Kestrum {

// The loadout's timed switch is not here yet: a switch completes at once.
void Player::StartSwitchToWeaponIndex(const std::uint32_t index)
{
    if (index == GetCurrentWeaponIndex() || !SetCurrentWeaponIndex(index))
        return;
    for (std::uint32_t carried = 0; carried < GetWeaponCount(); ++carried) {
        if (Weapon* const weapon = GetWeaponComponent(carried))
            weapon->SetEquipped(carried == index ? Weapon::Equipped : Weapon::Holstered);
    }
    OnWeaponSwitched();
}

void Player::SwitchToPrimaryWeapon()
{
    for (std::uint32_t index = 0; index < GetWeaponCount(); ++index) {
        const Weapon* const weapon = GetWeaponComponent(index);
        if (weapon && weapon->GetSlot() == 0) {
            StartSwitchToWeaponIndex(index);
            return;
        }
    }
}

bool Player::IsSwitchingWeapon() const { return false; }

void Player::PickupWeapon(const String& name)
{
    if (!name.IsEmpty())
        CreateWeapon(HString(name.ToLowerASCII().CStr()), IsLocalPlayer());
}

void Player::PickupRPGItem(const String&) {}

} // namespace Kestrum
