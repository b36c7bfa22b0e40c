#pragma once

#include "core/files/FilePath.h"
#include "core/math/Vector2D.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;

// The numbers of the weapons players carry: "PlayerWeapons.csv" (a row per weapon under its lower-case name,
// the header on the fourth line) and the process-wide parameters of "PlayerWeaponGlobals.csv". A missing row,
// column or a text cell leaves the caller's value as it was; nothing here reports.
constexpr std::uint32_t PlayerWeaponTableHeaderRow = 3;
// The last "WeaponDmgFormula_Scratch%d" column a base-damage curve reads.
constexpr std::uint32_t MaxWeaponDamageSamples = 101;

// The cell of the weapon's row and the column, over the value.
bool GetPlayerWeaponValue(const CSVTable& table, HString weapon, const char* column, float& value);

// Negative gives 0, else truncated.
std::int32_t GetWeaponCost(const CSVTable& table, HString weapon);
// Negative gives 0, else truncated and capped at the highest player level.
std::int32_t GetWeaponRequiredLevel(const CSVTable& table, HString weapon);
bool GetWeaponDropOnly(const CSVTable& table, HString weapon);
bool GetWeaponBuyable(const CSVTable& table, HString weapon);
// Negative gives 0, else rounded.
std::int32_t GetWeaponTier(const CSVTable& table, HString weapon);
// (min, max): the explosive columns, or the projectile maximum with the minimum at the maximum-distance
// fraction (written to fraction, 1 without its column). Negative ends become 0 and the maximum is at least
// the minimum. The fraction is left alone for the explosive range.
Vector2D GetWeaponDamageRange(const CSVTable& table, HString weapon, bool explosive, float& fraction);

// Reads the weapon's curve once per process: "Default_Base_Dmg" and, when above zero, the samples of the
// "WeaponDmgFormula_Scratch%d" columns from 0 up to the first missing one.
void LoadWeaponBaseDamageCurve(const CSVTable& table, HString weapon);
// One draw from the weapon's curve; 0 without one.
float GetWeaponBaseDamage(HString weapon);
void ClearWeaponBaseDamageCurves();

// Reads the global parameters; a file that does not parse changes nothing.
bool LoadWeaponGlobals(const FilePath& file);
// Back to the defaults.
void ResetWeaponGlobals();
std::int32_t GetMaxDamageLevelDifference();
float GetDamageLevelDifferenceMultiplier();
// The level is held to 1 to 5.
float GetCritChanceMultiplier(std::int32_t comboLevel);
// Radians.
float GetMaxWeaponSpread();

// Float to integer without overflow: truncated toward zero, held to the Int32 range, NaN gives 0.
std::int32_t TruncateToInt32(float value);

} // namespace Kestrum
