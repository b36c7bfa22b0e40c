#pragma once

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/settings/CSVTable.h"
#include "game/settings/LevelPhysicsSettings.h"
#include "game/settings/CameraSettings.h"
#include "game/settings/DropLists.h"
#include "game/settings/HazardSettings.h"
#include "game/settings/PlayerSettings.h"
#include "game/settings/ProjectileSettings.h"
#include "game/settings/RobotSettings.h"
#include "game/settings/RobotSpawnSwapList.h"
#include "game/settings/SpawnList.h"
#include "game/settings/SpriteSettings.h"
#include "game/settings/WeaponSettings.h"
#include "game/settings/WorldDamageScaleTable.h"

#include <cstdint>

namespace Kestrum {

class CSVFile;
class SettingsSectionReader;
class IniFile;

// Rounds of ammunition a pickup type gives each player weapon.
using AmmoTable = HashTable<HString, std::int32_t, MemoryBudgets::Game>;

// Called after every file the start-up load reads, so a loading screen keeps moving.
struct SettingsLoadingPump {
    void (*function)(void* context) = nullptr;
    void* context = nullptr;

    void operator()() const
    {
        if (function)
            function(context);
    }
};

// The master settings object: the global values of "globals.ini" and every record the game's tuning is made
// of, loaded once at start-up (LoadAll) and then only read: lookups by name return the record or null.
class LevelSettings : public SettingsBase {
public:
    using ProjectileTable = HashTable<String, ProjectileSettings*, MemoryBudgets::Game>;
    using RobotTable = HashTable<String, RobotSettings*, MemoryBudgets::Game>;
    using AmmoPickupTypeTable = HashTable<HString, AmmoTable*, MemoryBudgets::Game>;
    using HazardTable = HashTable<String, HazardComponentSettings*, MemoryBudgets::Game>;
    using WeaponTable = HashTable<HString, WeaponSettings*, MemoryBudgets::Game>;
    using RPGDropListTable = HashTable<HString, RPGDropList*, MemoryBudgets::Game>;
    using PickupDropListTable = HashTable<HString, PickupDropList*, MemoryBudgets::Game>;
    using SpawnListTable = HashTable<String, SpawnList*, MemoryBudgets::Game>;
    using RobotSpawnSwapListList = Vector<RobotSpawnSwapList*, MemoryBudgets::Game>;
    using LevelFileTable = HashTable<HString, FilePath, MemoryBudgets::Game>;
    using NameList = Vector<HString, MemoryBudgets::Game>;

    using LoadingPump = SettingsLoadingPump;

    // What one start-up load read.
    struct LoadCounts {
        std::uint32_t cameras = 0;
        std::uint32_t players = 0;
        std::uint32_t projectiles = 0;
        std::uint32_t robotTypes = 0;
        std::uint32_t robotKindRecords = 0;
        std::uint32_t ammoPickupTypes = 0;
        std::uint32_t playerLevels = 0;
        std::uint32_t hazards = 0;
        std::uint32_t weapons = 0;
        std::uint32_t rpgItems = 0;
        std::uint32_t spawnLists = 0;
        std::uint32_t dropLists = 0;
        std::uint32_t levels = 0;
        std::uint32_t pickupTypes = 0;
        // Required files that were missing or did not parse.
        std::uint32_t missingRequiredFiles = 0;
        // Every record above but the level rows and the level file names.
        std::uint32_t GetRecordCount() const
        {
            return cameras + players + projectiles + robotKindRecords + ammoPickupTypes + hazards + weapons + rpgItems +
                   spawnLists + dropLists;
        }
    };

    LevelSettings();
    ~LevelSettings() override;
    LevelSettings(const LevelSettings&) = delete;
    LevelSettings& operator=(const LevelSettings&) = delete;

    // The start-up load, in this order, pumping after every file: "globals.ini" (Load), the player settings
    // with the level tables, the projectiles, the combos, the robots with their tables, the spawns, debug and
    // sprite files, the hazards, the weapons with the player weapon table, the RPG items, the robot spawn-swap
    // lists, the spawn lists, the levels, the game modes, the pickups with the ammo depot types, the drop
    // lists, the achievement values; then the highest item tier. A required file that is missing or does not
    // parse is reported by name, and once more in one warning at the end (GetMissingRequiredFiles). The nut
    // parameter table stays until the caller has read it and calls ReleaseNutParameters.
    LoadCounts LoadAll(const LoadingPump& pump = LoadingPump());

    // The file references of "Paths", the camera, "Level", "Physics", "Quickmatch" and "GlobalSettings"
    // values of the parsed global settings file, and the world damage scale; true.
    bool Load(const IniFile& globals);
    bool LoadLevelSection(const IniFile& globals);
    void LoadPhysics(const IniFile& globals);

    // Single files: false when the file cannot be read.
    bool LoadPlayerSettings(const FilePath& file);
    bool LoadProjectiles(const FilePath& file);
    bool LoadCombos(const FilePath& file);
    bool PreloadSpawns(const FilePath& file);
    bool LoadDebugSettings(const FilePath& file);
    bool LoadSprites(const FilePath& file);
    bool LoadLevels(const FilePath& file);
    bool LoadAchievementSettings();
    // The three robot tables, then every settings file of "Robots", kept under its lower-case name (read
    // again into the record when the name is there); the two robot tables are emptied after. True.
    bool LoadRobots();
    bool LoadRewardsTable();
    bool LoadNutPoints();
    bool LoadNutParameters();
    // Folders: false when the folder cannot be listed.
    bool LoadHazards();
    bool LoadWeapons();
    bool LoadRPGItems();
    bool LoadRobotSpawnSwapLists();
    bool LoadSpawnLists();
    bool LoadGameModes();
    // The files of "Pickups" (one that does not parse is reported and skipped), then "ammodepottypes.ini".
    bool LoadAmmoDepotTypes();
    bool LoadDropLists();
    // "PlayerWeapons.csv": a row per weapon (its lower-case name), a column per ammo pickup type.
    bool LoadPlayerWeaponTable();
    void ComputeMaxItemTier();

    void ReleaseRewardsTable() { m_robotTable.Clear(); }
    void ReleaseNutPointsTable() { m_robotNutTable.Clear(); }
    void ReleaseNutParameters() { m_nutParameterTable.Clear(); }
    void ClearDropLists();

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
    // The lower-case names of the pickup files.
    const NameList& GetPickupTypeNames() const { return m_pickupTypeNames; }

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
    // Exact file name without extension, letter case included; null when absent.
    const HazardComponentSettings* GetHazardSettings(const String& name) const;
    const HazardTable& GetHazards() const { return m_hazards; }
    // The interned lower-case name; null when absent.
    const WeaponSettings* GetWeaponSettings(HString name) const;
    const WeaponTable& GetRPGItemTable() const { return m_weapons; }
    // Null for the empty name or an absent one. A list is registered under its path below the configuration
    // folder ("droplists\\farm"); a bare name ("farm", as missions and robots give it) finds it too.
    const RPGDropList* GetRPGDropList(HString name) const;
    RPGDropList* GetRPGDropList(HString name);
    const PickupDropList* GetPickupDropList(HString name) const;
    // The list of that file name without extension, any letter case; null when absent.
    const SpawnList* GetSpawnList(const String& name) const;
    const SpawnListTable& GetSpawnLists() const { return m_spawnLists; }
    // The robot spawn swap list of that lower-case file name, any letter case; null when absent. The lists in
    // the order of their names.
    const RobotSpawnSwapList* GetRobotSpawnSwapList(const String& name) const;
    const RobotSpawnSwapListList& GetRobotSpawnSwapLists() const { return m_robotSpawnSwapLists; }
    // What the spawn lists read rows for: the robot types' lower-case names in order, then the swap lists'
    // names that are not among them.
    void CollectSpawnListRobotNames(SpawnList::NameList& names) const;
    const LevelFileTable& GetLevelFiles() const { return m_levelFiles; }
    // The levels file parsed; it had a "Levels" section.
    bool WasLevelsFileRead() const { return m_levelsFileRead; }
    bool HasLevelsSection() const { return m_levelsSectionFound; }
    HString GetDefaultLevel() const { return m_defaultLevel; }
    const SettingsTextList& GetLevelOrder() const { return m_levelOrder; }
    // The entry after the level in the level order; false when the level is absent or the last.
    bool GetNextLevel(const String& level, String& next) const;

    // Cells of the robot tuning, robot nut and nut parameter tables; false when absent or text.
    bool GetRobotTableValue(float& value, const CSVTableKey& key) const { return m_robotTable.GetFloat(key, value); }
    bool GetRobotNutsValue(float& value, const CSVTableKey& key) const { return m_robotNutTable.GetFloat(key, value); }
    bool GetNutParameterValue(float& value, const CSVTableKey& key) const { return m_nutParameterTable.GetFloat(key, value); }
    // The damage factor of each difficulty rating, once Load has read "worlddamagescale.csv".
    const WorldDamageScaleTable& GetWorldDamageScaleTable() const { return m_worldDamageScale; }
    WorldDamageScaleTable& GetWorldDamageScaleTable() { return m_worldDamageScale; }

    FilePath GetSpawnsFile() const { return m_spawnsFile; }
    FilePath GetDebugFile() const { return m_debugFile; }
    FilePath GetSpritesFile() const { return m_spritesFile; }
    FilePath GetLevelsFile() const { return m_levelsFile; }
    FilePath GetImpactEffectsFile() const { return m_impactEffectsFile; }
    FilePath GetPlayerFile() const { return m_playerFile; }
    FilePath GetProjectilesFile() const { return m_projectilesFile; }
    FilePath GetRobotTableFile() const { return m_robotTableFile; }
    FilePath GetRobotNutTableFile() const { return m_robotNutTableFile; }
    FilePath GetNutParameterTableFile() const { return m_nutParameterTableFile; }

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
    // The time-sliced character updates a frame these settings ask for: half the live-robot cap.
    std::uint32_t GetCharacterUpdatesPerFrame() const { return m_globalRobotCountHardCap / 2; }
    float GetSpawnSwapListDuplicateSpawnDelay() const { return m_spawnSwapListDuplicateSpawnDelay; }
    std::int32_t GetForcedHostMigrationPingThreshold() const { return m_forcedHostMigrationPingThreshold; }
    float GetDefaultCatchupEventDelay() const { return m_defaultCatchupEventDelay; }
    // 0 normal, 1 hard, 2 insane; a difficulty past either end takes the nearest entry.
    float GetProjectileSpeedMultiplier(std::int32_t difficulty) const;

    std::uint32_t GetHappy50thTobrinAchievementLevel() const { return m_happy50thTobrinAchievementLevel; }
    std::uint32_t GetPunchManyBulletsKillCount() const { return m_punchManyBulletsKillCount; }
    const NameList& GetPinkTankOutfitItems() const { return m_pinkTankOutfitItems; }
    const NameList& GetFatherhoodOutfitItems() const { return m_fatherhoodOutfitItems; }
    const NameList& GetEnvironmentalistMaps() const { return m_environmentalistMaps; }
    std::int32_t GetMaxItemTier() const { return m_maxItemTier; }

    // The required files the last LoadAll found missing or unparsable, by name.
    const SettingsTextList& GetMissingRequiredFiles() const { return m_missingRequiredFiles; }

    // Sprite and debug settings, robot rows.
    using SpriteTable = HashTable<String, SpriteSettings*, MemoryBudgets::Game>;
    // A sprite of the sprite settings file by its section name as written; null when absent.
    const SpriteSettings* FindRecordByName(const String& name) const;
    const SpriteTable& GetSprites() const { return m_sprites; }
    const DebugSettings& GetDebugSettings() const { return m_debugSettings; }
    // The robot types the last robot load found without a health cell in the robot tuning table.
    const SettingsTextList& GetRobotsWithoutDifficultyRows() const { return m_robotsWithoutRows; }
    // Combo meter: LoadCombos reads the "Combos" section into it.
    void SetComboInfo(SettingsSectionReader* combo) { m_comboInfo = combo; }

private:
    void ReadPaths(const IniFile& globals);
    void ReadQuickmatchSection(const IniFile& globals);
    void ReadGlobalSettingsSection(const IniFile& globals);
    void LoadWorldDamageScale();
    // A required file (one with a name to report when its reference is empty) that does not parse is
    // added to the missing required files.
    bool LoadSettingsFile(IniFile& file, const FilePath& path, const char* what, const char* requiredName);
    bool ParseTable(CSVTable& table, const FilePath& path, std::uint32_t keyColumns, std::uint32_t headerRow,
                    const char* what, const char* requiredName, CSVFile* reader = nullptr);
    void ReportMissingRequiredFile(const String& name);
    void Pump() const { m_pump(); }

    float m_resetOnDeathDelayTime = 0.0f;
    float m_fallOutOfWorldTolerance = 0.0f;
    LevelPhysicsSettings m_physics;
    bool m_playersCollideWithRobots = true;
    bool m_robotsCollideWithRobots = true;
    CameraSettings m_camera;
    PlayerSettings m_player;
    ProjectileTable m_projectiles;
    AmmoPickupTypeTable m_ammoPickupTypes;
    NameList m_pickupTypeNames;
    RobotTable m_robots;
    CSVTable m_robotTable;
    CSVTable m_robotNutTable;
    CSVTable m_nutParameterTable;
    RPGDropListTable m_rpgDropLists;
    PickupDropListTable m_pickupDropLists;
    SpawnListTable m_spawnLists;
    RobotSpawnSwapListList m_robotSpawnSwapLists;
    WorldDamageScaleTable m_worldDamageScale;
    HazardTable m_hazards;
    WeaponTable m_weapons;
    LevelFileTable m_levelFiles;
    bool m_levelsFileRead = false;
    bool m_levelsSectionFound = false;
    HString m_defaultLevel;
    SettingsTextList m_levelOrder;
    CSVTable m_playerWeapons;

    FilePath m_spawnsFile;
    FilePath m_debugFile;
    FilePath m_spritesFile;
    FilePath m_levelsFile;
    FilePath m_impactEffectsFile;
    FilePath m_playerFile;
    FilePath m_projectilesFile;
    FilePath m_robotTableFile;
    FilePath m_robotNutTableFile;
    FilePath m_nutParameterTableFile;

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

    std::uint32_t m_happy50thTobrinAchievementLevel = 50;
    std::uint32_t m_punchManyBulletsKillCount = 3;
    float m_defaultCatchupEventDelay = 1.0f;
    float m_projectileSpeedMultipliers[3] = {1.0f, 1.0f, 1.0f};
    NameList m_pinkTankOutfitItems;
    NameList m_fatherhoodOutfitItems;
    NameList m_environmentalistMaps;
    std::int32_t m_maxItemTier = 0;
    float m_screenShakeDistance = 1000.0f;

    LoadingPump m_pump;
    SettingsTextList m_missingRequiredFiles;

    // Sprite and debug settings, robot rows.
    SpriteTable m_sprites;
    DebugSettings m_debugSettings;
    SettingsTextList m_robotsWithoutRows;
    // Combo meter.
    SettingsSectionReader* m_comboInfo = nullptr;
};

} // namespace Kestrum
