#pragma once

#include "core/containers/Vector.h"
#include "engine/sound/SoundEvent.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/AttachmentSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// Health multipliers of a projectile that can be shot down, for one difficulty level and one to four players.
struct ProjectileHealthRow {
    std::uint32_t level = 0;
    float multipliers[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};

// One kind of projectile, read from its section of the projectile settings file.
class ProjectileSettings : public SettingsBase {
public:
    enum Class : std::int32_t { Bullet = 0, Rocket = 1, IndirectFireProjectile = 2 };
    // The health table's rows are looked for under these numbers.
    static constexpr std::uint32_t MaxHealthRowNumber = 100;

    FilePath mesh;
    float lifetime = -1.0f;
    SoundEventRef launchSoundEvent;
    SoundEventRef explosionSoundEvent;
    SoundEventRef impactSoundEvent;
    bool sticksOnRobotContact = false;
    bool sticksOnPlayerContact = false;
    bool sticksOnWorldContact = false;
    bool explodeAtEndOfLifetime = false;
    bool explodeOnEnemyContact = false;
    bool explodeOnFriendlyContact = false;
    bool explodeOnWorldContact = false;
    bool dealDamageOnContact = true;
    AreaOfEffectDamageSettings explosionSettings;
    float distFromPlayersToDestroy = 10000.0f;
    EffectSettings explosionParticleEffect;
    EffectSettings particleTrailEffect;
    ImpactEffectSettings impactEffect;
    bool canBeDeflected = false;
    float deflectedSpeed = 2000.0f;
    float deflectedDamageMultiplier = 1.0f;
    float impactForce = 0.0f;
    String className;
    std::int32_t projectileClass = Bullet;
    float rocketAcceleration = 100.0f;
    float rocketMaxSpeed = 100.0f;
    String failedLaunchSound;
    float drunkenSpeed = 100.0f;
    float drunkenMinAngleChange = 0.0f;
    float drunkenMaxAngleChange = 0.0f;
    float drunkenChangeAngleOverNSeconds = 0.2f;
    float drunkenChangeAngleEveryNSeconds = 0.6f;
    bool drunkenMoveInAllDirections = false;
    float preIgnitionSeconds = 0.0f;
    float ignitionSeconds = 0.0f;
    float dudSeconds = 0.0f;
    float projectileKnockBack = 0.0f;
    float projectileKnockBackAddedZDirection = 0.0f;
    bool stuns = true;
    bool clientsStayInSync = false;
    bool enableCCD = false;
    float maxTravelDistance = -1.0f;
    float damageFalloffStartDistance = -1.0f;
    bool destroyOnCollision = true;
    bool hasGravity = false;
    bool hitscan = false;
    bool collideWithAllSurfaces = false;
    bool playCountdownEffects = false;
    float countdownEffectRate = 0.0f;
    std::uint32_t playerStunAnimationNumber = 0;
    float playerStunDurationOverride = -1.0f;
    bool homing = false;
    float homingMaxTurnRadiansPerSec = 0.0f;
    float homingMaxRange = -1.0f;
    bool useFixedInitialRotation = false;
    Quaternion fixedInitialRotation = Quaternion::Identity;
    AttachedObjectSettings countdownFlashingLight;
    AttachedObjectSettings attachedLight;
    bool takeDamage = false;
    bool explodeOnDeath = false;
    SoundEventRef fallingSoundEvent;
    Vector<ProjectileHealthRow, MemoryBudgets::Game> healthTable;

    // Reads the named section (nothing at all without it), then the health table when the projectile takes
    // damage ("ProjectileHealth\<name>.csv" of the config folder). The impact effects come from the named
    // section of the impact-effects file.
    void Load(const IniFile& file, const String& name, const FilePath& impactEffectsFile);

    // -1 without rows; otherwise the first row whose number is at least the level, else the last.
    std::int32_t FindHealthRow(std::uint32_t level) const;
    // 1.0 unless the projectile takes damage and has a row for the difficulty level; the players clamped to 1-4.
    float GetHealthMultiplier(std::uint32_t playerCount, std::uint32_t difficultyLevel) const;

private:
    void LoadHealthTable(const String& name);
};

} // namespace Kestrum
