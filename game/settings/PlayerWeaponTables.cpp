/*
 * Reads weapon numbers out of CSV tables and keeps two process-wide stores: damage curves by
 * weapon name, and a set of global parameters. The per-weapon getters hold no state; they go
 * through GetPlayerWeaponValue to the table they are given and then clamp or round the cell.
 * Curves must be loaded before GetWeaponBaseDamage can draw from them, and they stay until
 * cleared. The globals start from defaults, are overwritten row by row on loading and can be reset
 * without touching the curves.
 */
#include "game/settings/PlayerWeaponTables.h"

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/math/GlobalRandom.h"
#include "core/math/MathFunctions.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/settings/PlayerLevelTables.h"

#include <cmath>
#include <cstdio>

namespace Kestrum {
namespace {

constexpr std::int32_t ComboLevelCount = 5;

struct BaseDamageCurve {
    float base = 0.0f;
    Vector<float, MemoryBudgets::Game> samples;
};

using CurveTable = HashTable<HString, BaseDamageCurve*, MemoryBudgets::Game>;

// A function-local static is built on first use, so it does not depend on the start-up order of
// other files. The table holds raw pointers that it owns by convention;
// ClearWeaponBaseDamageCurves deletes them.
CurveTable& GetCurves()
{
    static CurveTable curves;
    return curves;
}

// The initialisers are the defaults that ResetWeaponGlobals restores. The spread is in radians, so
// its default is pi, or 180 degrees.
struct WeaponGlobals {
    std::int32_t maxDamageLevelDifference = 0;
    float damageLevelDifferenceMultiplier = 0.0f;
    float critChanceMultipliers[ComboLevelCount] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    float maxWeaponSpread = 3.1415927f;
};

WeaponGlobals& GetGlobals()
{
    static WeaponGlobals globals;
    return globals;
}

// Adding a half before truncating rounds to nearest: 2.4 gives 2 and 2.5 gives 3. NaN passes the
// comparison and becomes 0 in TruncateToInt32.
std::int32_t RoundNonNegative(const float value) { return value < 0.0f ? 0 : TruncateToInt32(value + 0.5f); }

bool ReadGlobal(const CSVTable& table, const char* row, float& value)
{
    CSVTableKey key;
    key.Add(String(row));
    key.Add(String("Value"));
    return table.GetFloat(key, value);
}

} // namespace

std::int32_t TruncateToInt32(const float value)
{
    // Only NaN differs from itself. It must be caught first, as it would fail both range tests and
    // reach the cast, which is undefined for it.
    if (!(value == value))
        return 0;
    // This is the largest float below 2^31; the next one, 2147483648, no longer fits. The limit
    // itself is also raised to the integer maximum.
    if (value >= 2147483520.0f)
        return 2147483647;
    // -2^31 is exact as a float. The result is written as a subtraction because 2147483648 does
    // not fit a 32-bit int literal.
    if (value <= -2147483648.0f)
        return -2147483647 - 1;
    return static_cast<std::int32_t>(value);
}

bool GetPlayerWeaponValue(const CSVTable& table, const HString weapon, const char* const column, float& value)
{
    CSVTableKey key;
    if (!key.Add(String(weapon.CStr())) || !key.Add(String(column)))
        return false;
    return table.GetFloat(key, value);
}

std::int32_t GetWeaponCost(const CSVTable& table, const HString weapon)
{
    float value = 0.0f;
    if (!GetPlayerWeaponValue(table, weapon, "Cost", value) || value < 0.0f)
        return 0;
    return TruncateToInt32(value);
}

std::int32_t GetWeaponRequiredLevel(const CSVTable& table, const HString weapon)
{
    float value = 0.0f;
    if (!GetPlayerWeaponValue(table, weapon, "RequiredLevel", value) || value < 0.0f)
        return 0;
    const std::int32_t level = TruncateToInt32(value);
    const std::uint32_t maximum = GetMaxPlayerLevel();
    // The level is not negative here, so the unsigned comparison is sound. With a maximum of 50, a
    // cell of 60 gives 50.
    return static_cast<std::uint32_t>(level) > maximum ? static_cast<std::int32_t>(maximum) : level;
}

bool GetWeaponDropOnly(const CSVTable& table, const HString weapon)
{
    float value = 0.0f;
    return GetPlayerWeaponValue(table, weapon, "DropOnly", value) && std::fabs(value) > FloatEpsilon;
}

bool GetWeaponBuyable(const CSVTable& table, const HString weapon)
{
    float value = 0.0f;
    return GetPlayerWeaponValue(table, weapon, "Buyable", value) && std::fabs(value) > FloatEpsilon;
}

std::int32_t GetWeaponTier(const CSVTable& table, const HString weapon)
{
    float value = 0.0f;
    if (!GetPlayerWeaponValue(table, weapon, "Tier", value))
        return 0;
    // Rounds where the cost and level getters truncate: a cell of 1.6 is tier 2, but would be a
    // cost of 1.
    return RoundNonNegative(value);
}

Vector2D GetWeaponDamageRange(const CSVTable& table, const HString weapon, const bool explosive, float& fraction)
{
    Vector2D range;
    if (explosive) {
        GetPlayerWeaponValue(table, weapon, "Explosive_Damage_Max", range.y);
        GetPlayerWeaponValue(table, weapon, "Explosive_Damage_Min", range.x);
    } else {
        GetPlayerWeaponValue(table, weapon, "Projectile_Damage_Max", range.y);
        // Set before the read so that a missing column gives a minimum equal to the maximum
        // instead of using whatever the caller passed in. A maximum of 100 with a fraction of 0.4
        // gives the range (40, 100).
        fraction = 1.0f;
        GetPlayerWeaponValue(table, weapon, "Projectile_Max_Dist_Damage_Pct", fraction);
        range.x = range.y * fraction;
    }
    if (range.x < 0.0f)
        range.x = 0.0f;
    if (range.y < 0.0f)
        range.y = 0.0f;
    // Raises the maximum rather than lowering the minimum: a fraction of 1.5 on 100 gives (150,
    // 150). It follows the clamps to 0, so both ends are already non-negative.
    if (range.y < range.x)
        range.y = range.x;
    return range;
}

void LoadWeaponBaseDamageCurve(const CSVTable& table, const HString weapon)
{
    CurveTable& curves = GetCurves();
    // The first load wins; a changed table has no effect on this weapon until the curves are
    // cleared.
    if (curves.Contains(weapon))
        return;
    BaseDamageCurve* const curve = new (MemoryBudgets::Game) BaseDamageCurve();
    // Inserted before any cell is read, so a weapon without a row is remembered too and is not
    // looked up again.
    curves.Insert(weapon, curve);
    GetPlayerWeaponValue(table, weapon, "Default_Base_Dmg", curve->base);
    // Written as a negation so that NaN also stops here.
    if (!(curve->base > FloatEpsilon))
        return;
    char column[48];
    for (std::uint32_t index = 0; index < MaxWeaponDamageSamples; ++index) {
        std::snprintf(column, sizeof(column), "WeaponDmgFormula_Scratch%u", index);
        float sample = 0.0f;
        if (!GetPlayerWeaponValue(table, weapon, column, sample))
            break;
        curve->samples.PushBack(sample);
    }
}

float GetWeaponBaseDamage(const HString weapon)
{
    const CurveTable& curves = GetCurves();
    const CurveTable::ConstIterator found = curves.Find(weapon);
    if (found == curves.End())
        return 0.0f;
    const BaseDamageCurve& curve = *found->value;
    const std::uint32_t count = curve.samples.GetSize();
    if (count == 0)
        return curve.base;
    if (count == 1)
        return curve.samples[0];
    // Picks a random point along the samples and blends its two neighbours. For samples 10, 20,
    // 30, 40, 50 and a draw of 0.6, b is 2.4, i is 2, j is 3 and f is 0.4, giving 0.6 * 30 + 0.4 *
    // 40 = 34. Repeated calls draw anew, so keep the result where one value must be reused.
    const float b = static_cast<float>(count - 1) * GlobalRandom::UniformRandomFloat32();
    const std::uint32_t i = Min(static_cast<std::uint32_t>(b), count - 1);
    const std::uint32_t j = Min(static_cast<std::uint32_t>(std::ceil(b)), count - 1);
    const float f = b - static_cast<float>(i);
    return (1.0f - f) * curve.samples[i] + f * curve.samples[j];
}

void ClearWeaponBaseDamageCurves()
{
    CurveTable& curves = GetCurves();
    // The values go first, since clearing the table drops the only pointers to them.
    for (CurveTable::Iterator it = curves.Begin(); it != curves.End(); ++it)
        delete it->value;
    curves.Clear();
}

bool LoadWeaponGlobals(const FilePath& file)
{
    CSVTable table;
    CSVFile reader;
    if (!reader.Parse(table, file, 1, 0))
        return false;
    WeaponGlobals& globals = GetGlobals();
    float value = static_cast<float>(globals.maxDamageLevelDifference);
    if (ReadGlobal(table, "maxdamageleveldiff", value))
        globals.maxDamageLevelDifference = RoundNonNegative(value);
    // Read straight into the global, because a missing row leaves it alone. It then keeps its
    // current value, perhaps from an earlier load, not the default.
    ReadGlobal(table, "damageleveldiffmultiplier", globals.damageLevelDifferenceMultiplier);
    char row[40];
    for (std::int32_t level = 1; level <= ComboLevelCount; ++level) {
        std::snprintf(row, sizeof(row), "critchancemult_combolevel%d", static_cast<int>(level));
        ReadGlobal(table, row, globals.critChanceMultipliers[level - 1]);
    }
    // Goes through a local because the file holds degrees and the global radians: 90 becomes about
    // 1.571.
    float spread = 0.0f;
    if (ReadGlobal(table, "maxweaponspread", spread))
        globals.maxWeaponSpread = DegreesToRadians(spread);
    return true;
}

void ResetWeaponGlobals() { GetGlobals() = WeaponGlobals(); }

std::int32_t GetMaxDamageLevelDifference() { return GetGlobals().maxDamageLevelDifference; }

float GetDamageLevelDifferenceMultiplier() { return GetGlobals().damageLevelDifferenceMultiplier; }

float GetCritChanceMultiplier(const std::int32_t comboLevel)
{
    // Levels count from 1 and the array from 0. Level 0 is held to 1 and reads element 0; level 9
    // is held to 5 and reads element 4.
    return GetGlobals().critChanceMultipliers[Clamp(comboLevel, 1, ComboLevelCount) - 1];
}

float GetMaxWeaponSpread() { return GetGlobals().maxWeaponSpread; }

} // namespace Kestrum
