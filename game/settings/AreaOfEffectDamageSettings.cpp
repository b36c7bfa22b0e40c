/*
 * Fills an area-damage record from a single inline table, with one row of the key table tying each
 * text key to its field. Nothing is reset first, so loading into a used record lays new values
 * over the old; on a fresh record, a text that names just DamageMax leaves DamageMin at 0.
 */
#include "game/settings/AreaOfEffectDamageSettings.h"

#include "game/settings/SettingsKeyTable.h"

namespace Kestrum {

namespace {

using Record = AreaOfEffectDamageSettings;

// ignoreOwner and robotSetsDamageRange have no row, so Load leaves them as other code has set
// them.
const SettingsKey<Record> AreaDamageKeys[] = {
    Direct("InnerRadius", &Record::innerRadius),
    Direct("OuterRadius", &Record::outerRadius),
    Direct("ForceMax", &Record::forceMax),
    Direct("ForceMin", &Record::forceMin),
    Direct("DamageMax", &Record::damageMax),
    Direct("DamageMin", &Record::damageMin),
    Direct("DamageMultiplierRobots", &Record::damageMultiplierRobots),
    Direct("DamageMultiplierPlayers", &Record::damageMultiplierPlayers),
    Direct("KnockbackMultiplierRobots", &Record::knockbackMultiplierRobots),
    Direct("KnockbackMultiplierPlayers", &Record::knockbackMultiplierPlayers),
    Direct("KnockBackAddedZDirection", &Record::knockBackAddedZDirection),
    Direct("ApplyStun", &Record::applyStun),
    Direct("PlayerStunAnimationNumber", &Record::playerStunAnimationNumber),
    Direct("PlayerStunDurationOverride", &Record::playerStunDurationOverride),
};

} // namespace

void AreaOfEffectDamageSettings::Load(const String& text)
{
    IniSection table(String("AreaOfEffectDamage"));
    if (table.ParseInlineTable(text))
        ReadSettingsKeys<Record>(*this, table, AreaDamageKeys);
}

} // namespace Kestrum
