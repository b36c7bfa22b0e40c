#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/settings/CSVTable.h"
#include "game/app/LevelPhysicsSettings.h"
#include "game/settings/CameraSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/settings/RobotSettings.h"

#include <cstdint>

namespace Kestrum {

class IniFile;

// Rounds of ammunition a pickup type gives each player weapon.
using AmmoTable = HashTable<HString, std::int32_t, MemoryBudgets::Game>;

// The master settings object: the global values of "globals.ini" and the records the game's tuning is made
// of, loaded once at start-up. So far it holds the camera, player, projectile and robot-type records, the
// player weapon table, the ammo pickup types and the level tables; the other loaders come with their records.
class LevelSettings : public SettingsBase {
public:
    using ProjectileTable = HashTable<String, ProjectileSettings*, MemoryBudgets::Game>;
    using RobotTable = HashTable<String, RobotSettings*, MemoryBudgets::Game>;
    using AmmoPickupTypeTable = HashTable<HString, AmmoTable*, MemoryBudgets::Game>;

    // What one start-up load read.
    struct LoadCounts {
        std::uint32_t cameras = 0;
        std::uint32_t players = 0;
        std::uint32_t projectiles = 0;
        std::uint32_t robotTypes = 0;
        std::uint32_t robotKindRecords = 0;
        std::uint32_t ammoPickupTypes = 0;
        std::uint32_t playerLevels = 0;
        // Every record above but the level rows.
        std::uint32_t GetRecordCount() const { return cameras + players + projectiles + robotKindRecords + ammoPickupTypes; }
    };

    LevelSettings();
    ~LevelSettings() override;
    LevelSettings(const LevelSettings&) = delete;
    LevelSettings& operator=(const LevelSettings&) = delete;

    // The start-up load: "globals.ini" (Load), then the player settings with the level tables, the
    // projectiles, the robot types, the player weapon table and the ammo pickup types. A file that cannot
    // be read is reported by name and leaves its records at their defaults. Returns what was read.
    LoadCounts LoadAll();

    // The file references of "Paths" and the camera, "Level", "Physics", "Quickmatch" and "GlobalSettings"
    // values of the parsed global settings file; true.
    bool Load(const IniFile& globals);
    // False when the file cannot be read.
    bool LoadPlayerSettings(const FilePath& file);
    bool LoadProjectiles(const FilePath& file);
    // Every section of the robot data file is a robot type, kept under its name in lower case.
    bool LoadRobots(const FilePath& file);
    // "PlayerWeapons.csv": a row per weapon (its lower-case name), a column per ammo pickup type.
    bool LoadPlayerWeaponTable();
    // The types listed by "DepotTypes" in "ammodepottypes.ini".
    bool LoadAmmoDepotTypes();

    // Adds an ammo pickup type (its name as written, letter case included) unless it is there, with the
    // rounds of every player weapon from the player weapon table (0 for a missing or text cell).
    void RegisterAmmoPickupType(const String& name);
    // Registers the "AmmoPickupType" of the file's section, when it names one.
    void LoadAmmoPickupType(const IniFile& file, const String& sectionName);
    const AmmoPickupTypeTable& GetAmmoPickupTypes() const { return m_ammoPickupTypes; }
    // The type's table; one shared empty table for a type never registered.
    const AmmoTable& GetAmmoAmounts(HString type) const;
    // A cell of the player weapon table; false when absent or not a number.
    bool GetPlayerWeaponValue(HString weapon, const String& column, float& value) const;

    const CameraSettings& GetCameraSettings() const { return m_camera; }
    const PlayerSettings& GetPlayerSettings() const { return m_player; }
    const LevelPhysicsSettings& GetPhysicsSettings() const { return m_physics; }
    LevelPhysicsSettings& GetPhysicsSettings() { return m_physics; }
    // Exact section name; null when absent.
    const ProjectileSettings* GetProjectileSettings(const String& name) const;
    const ProjectileTable& GetProjectiles() const { return m_projectiles; }
    // Any letter case; null when absent.
    const RobotSettings* GetRobotSettings(const String& name) const;
    const RobotTable& GetRobots() const { return m_robots; }

    FilePath GetSpawnsFile() const { return m_spawnsFile; }
    FilePath GetDebugFile() const { return m_debugFile; }
    FilePath GetSpritesFile() const { return m_spritesFile; }
    FilePath GetLevelsFile() const { return m_levelsFile; }
    FilePath GetImpactEffectsFile() const { return m_impactEffectsFile; }
    FilePath GetPlayerFile() const { return m_playerFile; }
    FilePath GetProjectilesFile() const { return m_projectilesFile; }
    FilePath GetRobotsFile() const { return m_robotsFile; }

    float GetResetOnDeathDelayTime() const { return m_resetOnDeathDelayTime; }
    float GetFallOutOfWorldTolerance() const { return m_fallOutOfWorldTolerance; }
    bool GetPlayersCollideWithRobots() const { return m_playersCollideWithRobots; }
    bool GetRobotsCollideWithRobots() const { return m_robotsCollideWithRobots; }
    float GetScreenShakeDistance() const { return m_screenShakeDistance; }
    Vector3D GetGravity() const { return m_physics.gravity; }
    bool IsPhysicsLoaded() const { return m_physics.physicsLoaded; }

    float GetQuickmatchLevelStartTimer() const { return m_quickmatchLevelStartTimer; }
    float GetQuickmatchLevelStartTimerMigrateMinTime() const { return m_quickmatchLevelStartTimerMigrateMinTime; }
    std::int32_t GetMatchmakingPingBucketSize() const { return m_matchmakingPingBucketSize; }
    std::int32_t GetMatchmakingPingCutoff() const { return m_matchmakingPingCutoff; }
    std::int32_t GetMatchmakingRatingBucketSize() const { return m_matchmakingRatingBucketSize; }
    std::uint32_t GetMaxPartyWipesPerCheckpointInQuickmatchGame() const { return m_maxPartyWipesPerCheckpoint; }

    bool IsControllerVibrationEnabled() const { return m_controllerVibrationEnabled; }
    std::int32_t GetMaxScriptedLiveRobotCount() const { return m_maxScriptedLiveRobotCount; }
    // The spawn manager's live-robot cap.
    std::uint32_t GetGlobalRobotCountHardCap() const { return m_globalRobotCountHardCap; }
    float GetSpawnSwapListDuplicateSpawnDelay() const { return m_spawnSwapListDuplicateSpawnDelay; }
    std::int32_t GetForcedHostMigrationPingThreshold() const { return m_forcedHostMigrationPingThreshold; }
    float GetDefaultCatchupEventDelay() const { return m_defaultCatchupEventDelay; }
    // 0 normal, 1 hard, 2 insane; a larger difficulty takes the last entry.
    float GetProjectileSpeedMultiplier(std::int32_t difficulty) const;

private:
    void ReadPaths(const IniFile& globals);
    void ReadLevelSection(const IniFile& globals);
    void ReadQuickmatchSection(const IniFile& globals);
    void ReadGlobalSettingsSection(const IniFile& globals);

    float m_resetOnDeathDelayTime = 0.0f;
    float m_fallOutOfWorldTolerance = 0.0f;
    LevelPhysicsSettings m_physics;
    bool m_playersCollideWithRobots = true;
    bool m_robotsCollideWithRobots = true;
    CameraSettings m_camera;
    PlayerSettings m_player;
    ProjectileTable m_projectiles;
    AmmoPickupTypeTable m_ammoPickupTypes;
    RobotTable m_robots;
    CSVTable m_playerWeapons;

    FilePath m_spawnsFile;
    FilePath m_debugFile;
    FilePath m_spritesFile;
    FilePath m_levelsFile;
    FilePath m_impactEffectsFile;
    FilePath m_playerFile;
    FilePath m_projectilesFile;
    FilePath m_robotsFile;

    float m_quickmatchLevelStartTimer = 60.0f;
    float m_quickmatchLevelStartTimerMigrateMinTime = -1.0f;
    std::int32_t m_matchmakingPingBucketSize = 1;
    std::int32_t m_matchmakingPingCutoff = -1;
    std::int32_t m_matchmakingRatingBucketSize = -1;
    bool m_controllerVibrationEnabled = true;
    std::uint32_t m_maxPartyWipesPerCheckpoint = 3;
    std::int32_t m_maxScriptedLiveRobotCount = -1;
    std::uint32_t m_globalRobotCountHardCap = 50;
    float m_spawnSwapListDuplicateSpawnDelay = 0.0f;
    std::int32_t m_forcedHostMigrationPingThreshold = 100;
    float m_defaultCatchupEventDelay = 1.0f;
    float m_projectileSpeedMultipliers[3] = {1.0f, 1.0f, 1.0f};
    float m_screenShakeDistance = 1000.0f;
};

} // namespace Kestrum
