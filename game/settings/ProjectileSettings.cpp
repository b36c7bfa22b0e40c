/*
 * Fills one projectile's settings from its ini section and answers health questions from a CSV
 * table kept with them. Load runs through the key tables in order and stops between them for keys
 * that need a conversion, a second file or a check against a value read earlier, so the order of
 * its steps matters. When the section turns damage on, Load also fills healthTable, which
 * GetHealthMultiplier later searches through FindHealthRow.
 */
#include "game/settings/ProjectileSettings.h"

#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "game/settings/SettingsKeyTable.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

using Record = ProjectileSettings;

// The keys read the plain way, in field order, up to the class name.
const SettingsKey<Record> LeadingKeys[] = {
    Checked("Mesh", &Record::mesh, ValueForm::ContentFile),
    Checked("Lifetime", &Record::lifetime),
    Checked("LaunchSoundEvent", &Record::launchSoundEvent),
    Checked("ExplosionSoundEvent", &Record::explosionSoundEvent),
    Checked("ImpactSoundEvent", &Record::impactSoundEvent),
    Checked("SticksOnRobotContact", &Record::sticksOnRobotContact),
    Checked("SticksOnPlayerContact", &Record::sticksOnPlayerContact),
    Checked("SticksOnWorldContact", &Record::sticksOnWorldContact),
    Checked("ExplodeAtEndOfLifetime", &Record::explodeAtEndOfLifetime),
    Checked("ExplodeOnEnemyContact", &Record::explodeOnEnemyContact),
    Checked("ExplodeOnFriendlyContact", &Record::explodeOnFriendlyContact),
    Checked("ExplodeOnWorldContact", &Record::explodeOnWorldContact),
    Checked("DealDamageOnContact", &Record::dealDamageOnContact),
    Checked("ExplosionSettings", &Record::explosionSettings),
    Checked("DistFromPlayersToDestroy", &Record::distFromPlayersToDestroy),
    Direct("ExplosionParticleEffect", &Record::explosionParticleEffect),
    Direct("ParticleTrailEffect", &Record::particleTrailEffect),
};

// Read after the impact effect and before the class is matched: Load turns className into
// projectileClass right after this table.
const SettingsKey<Record> MiddleKeys[] = {
    Checked("CanBeDeflected", &Record::canBeDeflected),
    Checked("DeflectedSpeed", &Record::deflectedSpeed),
    Checked("DeflectedDamageMultiplier", &Record::deflectedDamageMultiplier),
    Checked("ImpactForce", &Record::impactForce),
    Checked("Class", &Record::className),
};

// MaxTravelDistance is in this table, so it has to be read before Load checks the falloff start
// distance against it.
const SettingsKey<Record> TrailingKeys[] = {
    Checked("RocketAcceleration", &Record::rocketAcceleration),
    Checked("RocketMaxSpeed", &Record::rocketMaxSpeed),
    Checked("FailedLaunchSound", &Record::failedLaunchSound),
    Checked("DrunkenSpeed", &Record::drunkenSpeed),
    Checked("DrunkenMinAngleChange", &Record::drunkenMinAngleChange),
    Checked("DrunkenMaxAngleChange", &Record::drunkenMaxAngleChange),
    Checked("DrunkenChangeAngleOverNSeconds", &Record::drunkenChangeAngleOverNSeconds),
    Checked("DrunkenChangeAngleEveryNSeconds", &Record::drunkenChangeAngleEveryNSeconds),
    Checked("DrunkenMoveInAllDirections", &Record::drunkenMoveInAllDirections),
    Checked("PreIgnitionSeconds", &Record::preIgnitionSeconds),
    Checked("IgnitionSeconds", &Record::ignitionSeconds),
    Checked("DudSeconds", &Record::dudSeconds),
    Checked("ProjectileKnockBack", &Record::projectileKnockBack),
    Checked("ProjectileKnockBackAddedZDirection", &Record::projectileKnockBackAddedZDirection),
    Checked("Stuns", &Record::stuns),
    Checked("ClientsStayInSync", &Record::clientsStayInSync),
    Checked("EnableCCD", &Record::enableCCD),
    Checked("MaxTravelDistance", &Record::maxTravelDistance),
};

const SettingsKey<Record> FinalKeys[] = {
    Checked("DestroyOnCollision", &Record::destroyOnCollision),
    Checked("HasGravity", &Record::hasGravity),
    Checked("Hitscan", &Record::hitscan),
    Checked("CollideWithAllSurfaces", &Record::collideWithAllSurfaces),
    Checked("PlayCountdownEffects", &Record::playCountdownEffects),
    Checked("CountdownEffectRate", &Record::countdownEffectRate),
};

// The position of a name is the value stored in projectileClass, so the order must match the Class
// enum: "Rocket" at index 1 gives Rocket = 1. The loop in Load has its own count of 3 and must
// change together with this list.
const char* const ClassNames[] = {"Bullet", "Rocket", "IndirectFireProjectile"};

} // namespace

void ProjectileSettings::Load(const IniFile& file, const String& name, const FilePath& impactEffectsFile)
{
    const IniSection* const found = file.GetSection(name);
    // Returning here leaves every field as it was, and the lifetime default at the end of the
    // function is not applied either.
    if (!found)
        return;
    const IniSection& section = *found;
    ReadSettingsKeys<Record>(*this, section, LeadingKeys);
    // Scratch text shared by the impact effect and the two light keys. Each use depends on its own
    // read succeeding, so a text left from an earlier key is not loaded for an absent one.
    String text;
    if (section.GetValue(String("ImpactEffect"), text))
        impactEffect.Load(impactEffectsFile, text);
    ReadSettingsKeys<Record>(*this, section, MiddleKeys);
    // Letter case is ignored, so "rocket" gives 1. A name that matches nothing leaves
    // projectileClass unchanged, which is Bullet on a fresh object.
    for (std::int32_t index = 0; index < 3; ++index) {
        if (className.CompareASCIICaseInsensitive(ClassNames[index]) == 0) {
            projectileClass = index;
            break;
        }
    }
    ReadSettingsKeys<Record>(*this, section, TrailingKeys);
    // A falloff start counts only if it lies short of a positive maximum distance, otherwise it
    // goes back to the default of -1. With a maximum of 5000, a start of 3000 stays while 5000 or
    // 6000 becomes -1; with the default maximum of -1, whatever start is given becomes -1. The
    // negated comparison also turns NaN away.
    if (ReadValue(section, damageFalloffStartDistance, "DamageFalloffStartDistance") &&
        (maxTravelDistance <= 0.0f || !(maxTravelDistance > damageFalloffStartDistance)))
        damageFalloffStartDistance = -1.0f;
    ReadSettingsKeys<Record>(*this, section, FinalKeys);
    // The two stun values are also copied over those in explosionSettings. This has to follow the
    // leading keys, which read the explosion settings; without the key, the explosion keeps its
    // own value.
    if (ReadValue(section, playerStunAnimationNumber, "PlayerStunAnimationNumber"))
        explosionSettings.playerStunAnimationNumber = playerStunAnimationNumber;
    if (ReadValue(section, playerStunDurationOverride, "PlayerStunDurationOverride"))
        explosionSettings.playerStunDurationOverride = playerStunDurationOverride;
    ReadValue(section, homing, "Homing");
    // The file gives degrees and the field holds radians, so the number is converted in place: 180
    // becomes about 3.14. Doing it only after a successful read keeps a value that is already in
    // radians from being converted again.
    if (ReadValue(section, homingMaxTurnRadiansPerSec, "HomingMaxTurnDegreesPerSec"))
        homingMaxTurnRadiansPerSec = DegreesToRadians(homingMaxTurnRadiansPerSec);
    ReadValue(section, homingMaxRange, "HomingMaxRange");
    ReadValue(section, useFixedInitialRotation, "UseFixedInitialRotation");
    Vector3D degrees;
    if (ReadValue(section, degrees, "FixedInitialRotation"))
        fixedInitialRotation = MakeDegreeRotation(degrees);
    if (ReadValue(section, text, "CountdownFlashingLight"))
        countdownFlashingLight.Load(text);
    if (ReadValue(section, text, "AttachedLight"))
        attachedLight.Load(text);
    ReadValue(section, takeDamage, "TakeDamage");
    ReadValue(section, explodeOnDeath, "ExplodeOnDeath");
    ReadValue(section, fallingSoundEvent, "FallingSoundEvent");
    // Needs takeDamage from the lines above; the section's name also names the health file.
    if (takeDamage)
        LoadHealthTable(name);
    // Catches the field's own default of -1 as well as a negative number from the file. A lifetime
    // of 0 is kept.
    if (lifetime < 0.0f)
        lifetime = 15.0f;
}

void ProjectileSettings::LoadHealthTable(const String& name)
{
    // The section's name picks the file; one that would leave the folder names none.
    const FilePath path = FilePath::CreateConfigFilePath(String("ProjectileHealth\\") + name + ".csv");
    CSVTable table;
    CSVFile reader;
    // The path is tested first, so an invalid one is not handed to the parser. A failure is only
    // reported: no rows are added, and with an empty table GetHealthMultiplier answers 1.
    if (!path.IsValid() || !reader.Parse(table, path, 1, 0)) {
        std::fprintf(stderr, "Settings: the health table of projectile \"%s\" could not be read\n", name.CStr());
        return;
    }
    const char* const columns[4] = {"Health_1P", "Health_2P", "Health_3P", "Health_4P"};
    // Row numbers are tried one after another, so gaps in the file do no harm and rows are stored
    // in ascending order. The search in FindHealthRow depends on that order to pick the nearest
    // row at or above a level.
    for (std::uint32_t number = 1; number <= MaxHealthRowNumber; ++number) {
        char rowText[16];
        std::snprintf(rowText, sizeof(rowText), "%u", number);
        // A cell is addressed by its row number as text and then its column title, in that order.
        const auto readCell = [&](const char* column, float& value) {
            CSVTableKey key;
            key.Add(String(rowText));
            key.Add(String(column));
            return table.GetFloat(key, value);
        };
        float first = 0.0f;
        // The one-player cell decides whether a level exists: without a number there, the row is
        // skipped even if its other columns are filled.
        if (!readCell(columns[0], first))
            continue;
        ProjectileHealthRow row;
        row.level = number;
        for (std::uint32_t column = 0; column < 4; ++column) {
            readCell(columns[column], row.multipliers[column]);
            // Multipliers below 1 are raised to 1, so a cell of 0.5 gives 1 while 2.5 stays.
            row.multipliers[column] = std::max(row.multipliers[column], 1.0f);
        }
        healthTable.PushBack(row);
    }
}

std::int32_t ProjectileSettings::FindHealthRow(const std::uint32_t level) const
{
    return FindDifficultyRow(healthTable, level);
}

float ProjectileSettings::GetHealthMultiplier(const std::uint32_t playerCount, const std::uint32_t difficultyLevel) const
{
    if (!takeDamage)
        return 1.0f;
    const std::int32_t row = FindHealthRow(difficultyLevel);
    if (row < 0)
        return 1.0f;
    // A count of 0 players is treated as 1 and 6 as 4, and subtracting one gives an index from 0
    // to 3. With rows 1, 5 and 10, level 3 uses row 5 and level 20 uses row 10.
    return healthTable[static_cast<std::uint32_t>(row)].multipliers[std::clamp(playerCount, 1u, 4u) - 1];
}

} // namespace Kestrum
