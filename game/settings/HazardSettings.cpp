/*
 * Fills one hazard's record from its settings file and the CSV file beside it, then answers
 * questions about health and damage. Load takes the general values first, turns each further
 * section that has a "HealthPercent" into a damage state, sorts the states, and ends with the rows
 * per difficulty level. The two lookups for a player count try those rows first and fall back on
 * the general values or the last damage state. States and rows are appended, so Load expects a
 * newly made record.
 */
#include "game/settings/HazardSettings.h"

#include "core/files/Path.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "core/settings/IniFile.h"
#include "core/text/StringUtils.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

// Levels 1 to 100 are looked up by number in the CSV file; a row for a level above this is never
// asked for.
constexpr std::uint32_t HighestDifficultyLevel = 100;

// The player count as a row index: 1 to 4, a negative count (taken unsigned) the largest.
std::uint32_t PlayerCountIndex(const std::int32_t playerCount)
{
    // The cast comes before the clamp: -1 turns into 4294967295, is held to 4 and gives index 3,
    // while 0 is raised to 1 and gives index 0.
    return std::clamp(static_cast<std::uint32_t>(playerCount), 1u, 4u) - 1;
}

// Reads one cell by a two-part key, the level and then the column with its player suffix: level
// "5", column "Health" and 2 players ask for "5" and "Health_2P".
bool GetCell(const CSVTable& table, const String& level, const char* column, const std::uint32_t players, float& value)
{
    // The longest name built here, "Player_Damage_Mult_4P", takes 22 bytes with its end mark;
    // snprintf would cut a longer one short and the lookup would then miss its column.
    char name[32];
    std::snprintf(name, sizeof(name), "%s_%uP", column, players);
    CSVTableKey key;
    key.Add(level);
    key.Add(String(name));
    return table.GetFloat(key, value);
}

void ReadText(const IniSection& section, const char* key, String& field) { section.GetValue(String(key), field); }

} // namespace

// A hazard whose file cannot be read still has a health: with this single entry the lookup gives
// 100 for every player count.
HazardComponentSettings::HazardComponentSettings() { maxHealth.PushBack(100.0f); }

bool HazardComponentSettings::Load(const FilePath& file)
{
    IniFile parsed;
    if (!file.IsValid() || !parsed.Load(file, false, false))
        return false;
    // The keys before the first section are required. Both checks come before anything is stored,
    // so a refused file changes nothing.
    const IniSection* const general = parsed.GetSection(String(IniSection::DefaultSectionName));
    if (!general)
        return false;
    SetName(file.GetRelativePath());
    LoadGeneralValues(*general);

    IniSectionList sections;
    // File order matters for states with equal percentages, since the stable sort below keeps them
    // in the order they were read.
    GetSectionsInFileOrder(parsed, sections);
    for (const IniSection* const section : sections) {
        if (section == general)
            continue;
        // A new state for each section, so that no value carries over from the section before.
        HazardDamageState state;
        if (LoadDamageState(*section, state))
            damageStates.PushBack(state);
    }
    // Percentages read as 25, 100, 50 end up as 100, 50, 25. The last state is then the one of
    // lowest health, whose explosion GetDamageForPlayerCount falls back on.
    std::stable_sort(damageStates.begin(), damageStates.end(),
                     [](const HazardDamageState& a, const HazardDamageState& b) { return a.healthPercent > b.healthPercent; });
    // The result is ignored because the CSV file is optional: without rows the lookups use the
    // values read above.
    LoadPlayerCountTable(file);
    return true;
}

void HazardComponentSettings::LoadGeneralValues(const IniSection& section)
{
    section.GetValue(String("MaxHealth"), maxHealth);
    section.GetValue(String("PersistAfterDeath"), persistAfterDeath);
    section.GetValue(String("DeathDelay"), deathDelay);
    section.GetValue(String("DamagedByRobots"), damagedByRobots);
    section.GetValue(String("DamagedByPlayers"), damagedByPlayers);
    section.GetValue(String("DamagedByHazardObjects"), damagedByHazardObjects);
    ReadText(section, "EventName", eventName);
    ReadText(section, "TriggeredEventOnExplode", triggeredEventOnExplode);
    ReadText(section, "RPGPickupName", rpgPickupName);
    section.GetValue(String("PlayImpactEffectEvenForDamageFromNonDamagingTypes"), playImpactEffectEvenForDamageFromNonDamagingTypes);
    // A chance given as a number wins. Only without one is the yes or no of "DropRPGItems" used,
    // as 1 or 0; with neither key the chance stays as it was.
    if (!section.GetValue(String("ChanceToDropRPGItems"), chanceToDropRPGItems)) {
        bool drops = false;
        if (section.GetValue(String("DropRPGItems"), drops))
            chanceToDropRPGItems = drops ? 1.0f : 0.0f;
    }
    section.GetValue(String("PickupDropVelocity"), pickupDropVelocity);
    section.GetValue(String("PickupDropOffset"), pickupDropOffset);
    GetValue(section, String("ProjectileHitSoundEvent"), projectileHitSoundEvent);
    String text;
    if (section.GetValue(String("ImpactParticleEffect"), text))
        impactParticleEffect.LoadFromString(text);
}

// A section without "HealthPercent" is no damage state; the caller drops the partly filled record.
bool HazardComponentSettings::LoadDamageState(const IniSection& section, HazardDamageState& state)
{
    state.name = section.GetName();
    if (!section.GetValue(String("HealthPercent"), state.healthPercent))
        return false;
    String text;
    section.GetValue(String("DelayRange"), state.delayRange);
    // Each end is held on its own: a range of -1 to 2 becomes 0 to 2.
    state.delayRange.x = std::max(state.delayRange.x, 0.0f);
    state.delayRange.y = std::max(state.delayRange.y, 0.0f);
    section.GetValue(String("DelayAppliesOnlyToHazardDamage"), state.delayAppliesOnlyToHazardDamage);
    if (section.GetValue(String("Model"), text))
        state.model = MakeSettingsFilePath(SettingsFolder::Content, text);
    if (section.GetValue(String("PhysicsBitsFile"), text))
        state.physicsBitsFile = MakeSettingsFilePath(SettingsFolder::Content, text);
    section.GetValue(String("PhysicsBitsLifetime"), state.physicsBitsLifetime);
    if (section.GetValue(String("AttachedLight"), text))
        state.attachedLight.Load(text);
    if (section.GetValue(String("PhysicsBitsParticleEffect"), text))
        state.physicsBitsParticleEffect.LoadFromString(text);
    if (section.GetValue(String("ParticleEffect"), text))
        state.particleEffect.LoadFromString(text);
    // The hazard's own animation-triggered events come from every state that names some.
    if (section.GetValue(String("TriggeredEvent"), text))
        animTriggeredEvents.Load(text);
    section.GetValue(String("ParticlePersists"), state.particlePersists);
    GetValue(section, String("SoundEvent"), state.soundEvent);
    section.GetValue(String("DamagePerSecondPct"), state.damagePerSecondPct);
    section.GetValue(String("DetonateOnCollision"), state.detonateOnCollision);
    section.GetValue(String("Acceleration"), state.acceleration);
    section.GetValue(String("AccelerationTime"), state.accelerationTime);
    section.GetValue(String("AccelerationRandomnessRange"), state.accelerationRandomnessRange);
    // The file gives degrees and the record holds radians, so 180 is stored as about 3.14. It must
    // run once per state, as a second pass would shrink the value again.
    state.accelerationRandomnessRange = DegreesToRadians(state.accelerationRandomnessRange);
    section.GetValue(String("PostAccelerationRotationRate"), state.postAccelerationRotationRate);
    section.GetValue(String("AOEDamageOverTime"), state.aoeDamageOverTime);
    section.GetValue(String("LockPhysicsToPlane"), state.lockPhysicsToPlane);
    // The same key was parsed above into the events of the whole hazard; here its text is kept
    // with the state itself.
    ReadText(section, "TriggeredEvent", state.triggeredEvent);
    // The string is shared by the reads above. Without this reset a section lacking
    // "ExplosionSettings" would hand the text of another key to the explosion.
    text = String();
    section.GetValue(String("ExplosionSettings"), text);
    state.explosion.Load(text);
    return true;
}

bool HazardComponentSettings::LoadPlayerCountTable(const FilePath& file)
{
    const FilePath tableFile = FilePath::CreateConfigFilePath(file.GetRelativePath() + ".csv");
    CSVTable table;
    CSVFile reader;
    if (!tableFile.IsValid() || !reader.Parse(table, tableFile, 1, 0))
        return false;
    for (std::uint32_t level = 1; level <= HighestDifficultyLevel; ++level) {
        char levelText[12];
        std::snprintf(levelText, sizeof(levelText), "%u", level);
        const String levelKey(levelText);
        HazardDifficultyRow row;
        // The one-player health decides whether a level has a row at all. Levels may be missing:
        // with rows for 1 and 10, level 4 is answered by the row for 10.
        if (!GetCell(table, levelKey, "Health", 1, row.health[0]))
            continue;
        row.level = level;
        for (std::uint32_t players = 1; players <= 4; ++players) {
            const std::uint32_t n = players - 1;
            if (players > 1)
                GetCell(table, levelKey, "Health", players, row.health[n]);
            // Health is never below 1, so a cell of 0 is stored as 1.
            row.health[n] = std::max(row.health[n], 1.0f);
            GetCell(table, levelKey, "Min_Damage", players, row.damageRange[n].x);
            GetCell(table, levelKey, "Max_Damage", players, row.damageRange[n].y);
            GetCell(table, levelKey, "Player_Damage_Mult", players, row.playerDamageMultiplier[n]);
            GetCell(table, levelKey, "Robot_Damage_Mult", players, row.robotDamageMultiplier[n]);
        }
        // The levels are walked upwards, which gives the rows the increasing order that the lookup
        // needs.
        difficultyRows.PushBack(row);
    }
    return true;
}

std::int32_t HazardComponentSettings::FindDifficultyRow(const std::uint32_t level) const
{
    // The namespace has to be written out: a plain call would find this method, which takes one
    // argument, and not compile.
    return Kestrum::FindDifficultyRow(difficultyRows, level);
}

float HazardComponentSettings::GetValueForPlayerCount(const std::int32_t playerCount, const std::uint32_t level) const
{
    const std::uint32_t n = PlayerCountIndex(playerCount);
    const std::int32_t row = FindDifficultyRow(level);
    if (row >= 0)
        return difficultyRows[static_cast<std::uint32_t>(row)].health[n];
    if (maxHealth.IsEmpty())
        return 1.0f;
    // A short list repeats its last entry: with 100 and 150, four players have index 3, which is
    // held to 1 and gives 150.
    return maxHealth[std::min(n, maxHealth.GetSize() - 1)];
}

bool HazardComponentSettings::GetDamageForPlayerCount(Vector2D& damageRange, float& playerDamageMultiplier,
                                                      float& robotDamageMultiplier, const std::int32_t playerCount,
                                                      const std::uint32_t level) const
{
    const std::int32_t row = FindDifficultyRow(level);
    if (row >= 0) {
        const HazardDifficultyRow& found = difficultyRows[static_cast<std::uint32_t>(row)];
        const std::uint32_t n = PlayerCountIndex(playerCount);
        damageRange = found.damageRange[n];
        playerDamageMultiplier = found.playerDamageMultiplier[n];
        robotDamageMultiplier = found.robotDamageMultiplier[n];
        return true;
    }
    if (damageStates.IsEmpty())
        return false;
    // The player count plays no part in this fallback; each count gets the same range and
    // multipliers.
    const AreaOfEffectDamageSettings& explosion = damageStates.Back().explosion;
    damageRange = Vector2D(explosion.damageMin, explosion.damageMax);
    playerDamageMultiplier = explosion.damageMultiplierPlayers;
    robotDamageMultiplier = explosion.damageMultiplierRobots;
    return true;
}

} // namespace Kestrum
