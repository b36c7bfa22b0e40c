#pragma once

#include "game/settings/LevelSettings.h"

namespace Kestrum {

class Character;

// An ammo pickup's rounds for each weapon the character carries, in the order it carries them: a weapon whose
// name the table gives more than 0 rounds takes them (Character::AddAmmo: held to its maximum, and only
// weapons with a positive maximum take any). Nothing without a character or for an empty table.
void GiveAmmoFromTable(Character* character, const AmmoTable& table);

} // namespace Kestrum
