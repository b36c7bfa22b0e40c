#pragma once

#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// One weapon type: a section of a file in "Weapons" whose "ObjectType" is "Weapon", registered under the
// file's lower-case name. So far it holds what the settings object asks of it; the weapon's own keys come
// with its reader.
class WeaponSettings : public SettingsBase {
public:
    // Carried by players: an item with a tier.
    bool playerWeapon = false;
    // From the "Tier" column of the player-weapon table: negative gives 0, else rounded.
    std::int32_t tier = 0;

    // The section's keys; a player weapon then takes its tier from the table's row of its name.
    bool Load(const IniSection& section, HString name, const CSVTable& playerWeapons);

    std::int32_t GetTier() const { return tier; }
};

// The "ObjectType" test of weapon sections: the value equals "Weapon", letter for letter.
bool IsWeaponSection(const IniSection& section);

} // namespace Kestrum
