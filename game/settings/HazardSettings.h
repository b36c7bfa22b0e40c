#pragma once

#include "core/math/Vector2D.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/ConfigFolderScan.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

// How a hazard looks and acts once its health has dropped to a percentage: one section of its file.
struct HazardDamageState {
    String name;
    float healthPercent = 100.0f;
    // Seconds; both ends at least 0.
    Vector2D delayRange = Vector2D(0.0f, 0.0f);
    bool delayAppliesOnlyToHazardDamage = false;
    FilePath model;
    FilePath physicsBitsFile;
    float physicsBitsLifetime = 10.0f;
    AttachedLightSettings attachedLight;
    EffectSettings physicsBitsParticleEffect;
    EffectSettings particleEffect;
    bool particlePersists = false;
    SoundEventRef soundEvent;
    float damagePerSecondPct = 0.0f;
    bool detonateOnCollision = false;
    Vector3D acceleration = Vector3D(0.0f, 0.0f, 0.0f);
    float accelerationTime = 0.0f;
    // Radians (written in degrees).
    float accelerationRandomnessRange = 0.0f;
    float postAccelerationRotationRate = 0.0f;
    bool aoeDamageOverTime = false;
    bool lockPhysicsToPlane = false;
    String triggeredEvent;
    AreaOfEffectDamageSettings explosion;
};

// Health and damage of a hazard at one difficulty level, per player count (index 0 for one player).
struct HazardDifficultyRow {
    std::uint32_t level = 0;
    float health[4] = {};
    // x the least damage, y the most.
    Vector2D damageRange[4] = {Vector2D(0.0f, 0.0f), Vector2D(0.0f, 0.0f), Vector2D(0.0f, 0.0f), Vector2D(0.0f, 0.0f)};
    float playerDamageMultiplier[4] = {};
    float robotDamageMultiplier[4] = {};
};

// The tuning of one kind of hazard: its file in "Hazards" (general values before any section, one damage
// state per section) and the CSV file of the same name beside it, whose rows per difficulty level take
// precedence over the general values.
class HazardComponentSettings : public SettingsBase {
public:
    using DamageStateList = Vector<HazardDamageState, MemoryBudgets::Game>;
    using DifficultyRowList = Vector<HazardDifficultyRow, MemoryBudgets::Game>;

    HazardComponentSettings();

    SettingsNumberList maxHealth;
    bool persistAfterDeath = false;
    float deathDelay = 0.0f;
    bool damagedByRobots = true;
    bool damagedByPlayers = true;
    bool damagedByHazardObjects = true;
    String eventName;
    String triggeredEventOnExplode;
    EffectSettings impactParticleEffect;
    AnimTriggeredEventSettings animTriggeredEvents;
    SoundEventRef projectileHitSoundEvent;
    bool playImpactEffectEvenForDamageFromNonDamagingTypes = false;
    String rpgPickupName;
    float chanceToDropRPGItems = 0.0f;
    Vector3D pickupDropVelocity = Vector3D(0.0f, 0.0f, 0.0f);
    Vector3D pickupDropOffset = Vector3D(0.0f, 0.0f, 0.0f);
    // Highest "HealthPercent" first.
    DamageStateList damageStates;
    // Increasing level.
    DifficultyRowList difficultyRows;

    // Reads the settings file and then its CSV file. A file that does not parse, or has no keys before its
    // first section, leaves the record as it was. True when it was read.
    bool Load(const FilePath& file);
    // The rows of the CSV file of the same name; a file that does not parse leaves them as they were.
    bool LoadPlayerCountTable(const FilePath& file);

    // The first row whose level is at least the given one, else the last; -1 without rows.
    std::int32_t FindDifficultyRow(std::uint32_t level) const;
    // Health for a player count (held to 1 to 4, a negative count taken as 4) at a difficulty level: the row's,
    // else the "MaxHealth" entry of the count (the last one when the list is shorter; 1.0 when it is empty).
    float GetValueForPlayerCount(std::int32_t playerCount, std::uint32_t level) const;
    // Damage range and multipliers for a player count at a difficulty level: the row's, else those of the
    // explosion of the last damage state. False, with the outputs untouched, when there is neither.
    bool GetDamageForPlayerCount(Vector2D& damageRange, float& playerDamageMultiplier, float& robotDamageMultiplier,
                                 std::int32_t playerCount, std::uint32_t level) const;

private:
    void LoadGeneralValues(const IniSection& section);
    bool LoadDamageState(const IniSection& section, HazardDamageState& state);
};

} // namespace Kestrum
