/*
 * Shares out an ammo pickup by looking up each carried weapon's name in the pickup's table.
 */
#include "game/weapons/WeaponAmmo.h"

#include "game/characters/Character.h"
#include "game/weapons/Weapon.h"

namespace Kestrum {

void GiveAmmoFromTable(Character* const character, const AmmoTable& table)
{
    if (!character || table.IsEmpty())
        return;
    for (std::uint32_t index = 0; index < character->GetWeaponCount(); ++index) {
        Weapon* const weapon = character->GetWeaponComponent(index);
        // Starts again at 0 for each weapon, so one weapon's count cannot carry over to the next.
        std::int32_t rounds = 0;
        if (weapon && table.GetValue(HString(weapon->GetName().CStr()), rounds) && rounds > 0)
            character->AddAmmo(weapon, rounds);
    }
}

} // namespace Kestrum
