#include "game/settings/LevelSettings.h"

#include "core/memory/MemoryManager.h"
#include "core/settings/CSVFile.h"
#include "core/settings/IniFile.h"
#include "game/settings/PlayerLevelTables.h"

#include <algorithm>
#include <cstdio>

namespace Kestrum {

namespace {

const char* const GlobalsFileName = "globals.ini";
const char* const RobotsFileName = "robots.ini";
const char* const PlayerWeaponsFileName = "PlayerWeapons.csv";
const char* const AmmoDepotTypesFileName = "ammodepottypes.ini";

bool LoadSettingsFile(IniFile& file, const FilePath& path, const char* what)
{
    if (path.IsValid() && file.Load(path, false, false))
        return true;
    std::fprintf(stderr, "Settings: the %s file \"%s\" could not be read; its records keep their defaults\n", what,
                 path.IsValid() ? path.GetAbsoluteFilename().CStr() : "(none)");
    return false;
}

template <typename Table>
void DeleteValues(Table& table)
{
    for (auto& node : table)
        delete node.value;
    table.Clear();
}

} // namespace

LevelSettings::LevelSettings() = default;

LevelSettings::~LevelSettings()
{
    DeleteValues(m_projectiles);
    DeleteValues(m_robots);
    DeleteValues(m_ammoPickupTypes);
}

LevelSettings::LoadCounts LevelSettings::LoadAll()
{
    IniFile globals;
    if (LoadSettingsFile(globals, FilePath::CreateConfigFilePath(String(GlobalsFileName)), "global settings"))
        Load(globals);
    LoadPlayerSettings(m_playerFile);
    LoadProjectiles(m_projectilesFile);
    LoadRobots(m_robotsFile);
    LoadPlayerWeaponTable();
    LoadAmmoDepotTypes();

    LoadCounts counts;
    counts.cameras = 1;
    counts.players = 1;
    counts.projectiles = m_projectiles.GetSize();
    counts.robotTypes = m_robots.GetSize();
    counts.robotKindRecords = m_robots.GetSize() * 7;
    counts.ammoPickupTypes = m_ammoPickupTypes.GetSize();
    counts.playerLevels = GetMaxPlayerLevel();
    return counts;
}

bool LevelSettings::Load(const IniFile& globals)
{
    ReadPaths(globals);
    ReadLevelSection(globals);
    m_camera.Load(globals, CameraSettings());
    m_physics.Load(globals);
    ReadQuickmatchSection(globals);
    ReadGlobalSettingsSection(globals);
    return true;
}

void LevelSettings::ReadPaths(const IniFile& globals)
{
    struct PathKey {
        FilePath LevelSettings::*file;
        const char* defaultName;
        const char* key;
    };
    const PathKey paths[] = {
        {&LevelSettings::m_spawnsFile, "spawns.ini", "SpawnsIni"},
        {&LevelSettings::m_debugFile, "debug.ini", "DebugIni"},
        {&LevelSettings::m_spritesFile, "sprites.ini", "SpriteIni"},
        {&LevelSettings::m_levelsFile, "levels.ini", "LevelsIni"},
        {&LevelSettings::m_impactEffectsFile, "effects\\impacteffects.ini", "ImpactEffectsIni"},
        {&LevelSettings::m_playerFile, "player.ini", "PlayerIni"},
        {&LevelSettings::m_projectilesFile, "projectiles.ini", "ProjectilesIni"},
    };
    const IniSection* const section = globals.GetSection(String("Paths"));
    for (const PathKey& path : paths) {
        this->*path.file = FilePath::CreateConfigFilePath(String(path.defaultName));
        String name;
        if (section && section->GetValue(String(path.key), name))
            this->*path.file = FilePath::CreateConfigFilePath(name);
    }
    m_robotsFile = FilePath::CreateConfigFilePath(String(RobotsFileName));
}

void LevelSettings::ReadLevelSection(const IniFile& globals)
{
    const IniSection* const section = globals.GetSection(String("Level"));
    if (!section)
        return;
    section->GetValue(String("ResetOnDeathDelayTime"), m_resetOnDeathDelayTime);
    section->GetValue(String("FallOutOfWorldTolerance"), m_fallOutOfWorldTolerance);
    section->GetValue(String("PlayersCollideWithRobots"), m_playersCollideWithRobots);
    section->GetValue(String("RobotsCollideWithRobots"), m_robotsCollideWithRobots);
    section->GetValue(String("ScreenShakeDistance"), m_screenShakeDistance);
}

void LevelSettings::ReadQuickmatchSection(const IniFile& globals)
{
    const IniSection* const section = globals.GetSection(String("Quickmatch"));
    if (!section)
        return;
    section->GetValue(String("MaxPartyWipesPerCheckpointInQuickmatchGame"), m_maxPartyWipesPerCheckpoint);
    section->GetValue(String("QuickmatchLevelStartTimer"), m_quickmatchLevelStartTimer);
    section->GetValue(String("QuickmatchLevelStartTimerMigrateMinTime"), m_quickmatchLevelStartTimerMigrateMinTime);
    section->GetValue(String("MatchmakingPingBucketSize"), m_matchmakingPingBucketSize);
    section->GetValue(String("MatchmakingPingCutoff"), m_matchmakingPingCutoff);
    section->GetValue(String("MatchmakingRatingBucketSize"), m_matchmakingRatingBucketSize);
}

void LevelSettings::ReadGlobalSettingsSection(const IniFile& globals)
{
    const IniSection* const section = globals.GetSection(String("GlobalSettings"));
    if (!section)
        return;
    section->GetValue(String("ControllerVibrationEnabled"), m_controllerVibrationEnabled);
    section->GetValue(String("MaxScriptedLiveRobotCount"), m_maxScriptedLiveRobotCount);
    section->GetValue(String("GlobalRobotCountHardCap"), m_globalRobotCountHardCap);
    section->GetValue(String("GlobalRobotCountHardCapPC"), m_globalRobotCountHardCap);
    section->GetValue(String("SpawnSwapListDuplicateSpawnDelay"), m_spawnSwapListDuplicateSpawnDelay);
    section->GetValue(String("ForcedHostMigrationPingThreshold"), m_forcedHostMigrationPingThreshold);
    section->GetValue(String("DefaultCatchupEventDelay"), m_defaultCatchupEventDelay);
    section->GetValue(String("NormalProjectileSpeedMultiplier"), m_projectileSpeedMultipliers[0]);
    section->GetValue(String("HardProjectileSpeedMultiplier"), m_projectileSpeedMultipliers[1]);
    section->GetValue(String("InsaneProjectileSpeedMultiplier"), m_projectileSpeedMultipliers[2]);
}

bool LevelSettings::LoadPlayerSettings(const FilePath& file)
{
    IniFile parsed;
    if (!LoadSettingsFile(parsed, file, "player settings"))
        return false;
    m_player.Load(parsed);
    return true;
}

bool LevelSettings::LoadProjectiles(const FilePath& file)
{
    IniFile parsed;
    if (!LoadSettingsFile(parsed, file, "projectile settings"))
        return false;
    for (const auto& node : parsed.GetSections()) {
        const String& name = node.key;
        if (name == IniSection::DefaultSectionName)
            continue;
        ProjectileTable::Iterator found = m_projectiles.Find(name);
        if (found == m_projectiles.End())
            found = m_projectiles.Insert(name, new (MemoryBudgets::Game) ProjectileSettings()).position;
        found->value->Load(parsed, name, m_impactEffectsFile);
    }
    return true;
}

bool LevelSettings::LoadRobots(const FilePath& file)
{
    IniFile parsed;
    if (!LoadSettingsFile(parsed, file, "robot"))
        return false;
    for (const auto& node : parsed.GetSections()) {
        const String& name = node.key;
        if (name == IniSection::DefaultSectionName)
            continue;
        const String key = name.ToLowerASCII();
        RobotTable::Iterator found = m_robots.Find(key);
        if (found == m_robots.End()) {
            RobotSettings* const robot = new (MemoryBudgets::Game) RobotSettings();
            robot->SetName(key);
            found = m_robots.Insert(key, robot).position;
        }
        found->value->Load(parsed, name);
    }
    return true;
}

bool LevelSettings::LoadPlayerWeaponTable()
{
    CSVFile reader;
    if (reader.Parse(m_playerWeapons, FilePath::CreateConfigFilePath(String(PlayerWeaponsFileName)), 1, 0))
        return true;
    std::fprintf(stderr, "Settings: \"%s\" could not be read\n", PlayerWeaponsFileName);
    return false;
}

bool LevelSettings::LoadAmmoDepotTypes()
{
    IniFile parsed;
    if (!LoadSettingsFile(parsed, FilePath::CreateConfigFilePath(String(AmmoDepotTypesFileName)), "ammo depot types"))
        return false;
    const IniSection* const section = parsed.GetSection(String(IniSection::DefaultSectionName));
    SettingsTextList types;
    if (section && section->GetValue(String("DepotTypes"), types)) {
        for (const String& type : types)
            RegisterAmmoPickupType(type);
    }
    return true;
}

void LevelSettings::RegisterAmmoPickupType(const String& name)
{
    if (name.IsEmpty())
        return;
    const HString type(name);
    if (m_ammoPickupTypes.Contains(type))
        return;
    AmmoTable* const ammo = new (MemoryBudgets::Game) AmmoTable();
    m_ammoPickupTypes.Insert(type, ammo);
    // Until the weapon records come, the player's own weapons are the player weapons.
    for (const HString& weapon : m_player.weapons) {
        float rounds = 0.0f;
        if (!GetPlayerWeaponValue(weapon, name, rounds) || !(rounds > -2147483648.0f && rounds < 2147483648.0f))
            rounds = 0.0f;
        ammo->Insert(weapon, static_cast<std::int32_t>(rounds));
    }
}

void LevelSettings::LoadAmmoPickupType(const IniFile& file, const String& sectionName)
{
    const IniSection* const section = file.GetSection(sectionName);
    String type;
    if (section && section->GetValue(String("AmmoPickupType"), type))
        RegisterAmmoPickupType(type);
}

const AmmoTable& LevelSettings::GetAmmoAmounts(const HString type) const
{
    static const AmmoTable empty;
    AmmoPickupTypeTable::ConstIterator found = m_ammoPickupTypes.Find(type);
    return found == m_ammoPickupTypes.End() ? empty : *found->value;
}

bool LevelSettings::GetPlayerWeaponValue(const HString weapon, const String& column, float& value) const
{
    CSVTableKey key;
    key.Add(String(weapon.CStr()));
    key.Add(column);
    return m_playerWeapons.GetFloat(key, value);
}

const ProjectileSettings* LevelSettings::GetProjectileSettings(const String& name) const
{
    ProjectileTable::ConstIterator found = m_projectiles.Find(name);
    return found == m_projectiles.End() ? nullptr : found->value;
}

const RobotSettings* LevelSettings::GetRobotSettings(const String& name) const
{
    RobotTable::ConstIterator found = m_robots.Find(name.ToLowerASCII());
    return found == m_robots.End() ? nullptr : found->value;
}

float LevelSettings::GetProjectileSpeedMultiplier(const std::int32_t difficulty) const
{
    return m_projectileSpeedMultipliers[std::clamp(difficulty, 0, 2)];
}

} // namespace Kestrum
