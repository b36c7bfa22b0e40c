#include "game/settings/WeaponSettings.h"

#include "core/settings/CSVTable.h"

#include <cmath>

namespace Kestrum {

bool WeaponSettings::Load(const IniSection& section, const HString name, const CSVTable& playerWeapons)
{
    SetName(String(name.CStr()));
    ReadValue(section, playerWeapon, "PlayerWeapon");
    if (!playerWeapon)
        return true;
    CSVTableKey key;
    key.Add(String(name.CStr()));
    key.Add(String("Tier"));
    float value = 0.0f;
    if (playerWeapons.GetFloat(key, value))
        tier = value < 0.0f ? 0 : static_cast<std::int32_t>(std::fmin(value + 0.5f, 2147483520.0f));
    return true;
}

bool IsWeaponSection(const IniSection& section)
{
    String type;
    return section.GetValue(String("ObjectType"), type) && type == "Weapon";
}

} // namespace Kestrum
