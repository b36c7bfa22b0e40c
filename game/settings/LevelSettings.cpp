/*
 * Loads the game's settings in one pass and then answers lookups by name. LoadAll runs the loaders
 * in a fixed order: "globals.ini" comes first because it names other files, and later loaders
 * check or build on earlier tables, as weapons do with projectiles and drop lists with items. The
 * records are heap objects owned by the tables, so a pointer from a lookup lasts only until its
 * table is cleared or this object is destroyed. An unreadable file does not stop the pass; the
 * required ones are gathered for one warning at the end.
 */
#include "game/settings/LevelSettings.h"

#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/settings/CSVFile.h"
#include "core/settings/IniFile.h"
#include "game/settings/RobotDeathEffectLoadBalancing.h"
#include "game/settings/SettingsSectionReader.h"
#include "game/settings/RPGItemManager.h"
#include "game/settings/ConfigFolderScan.h"
#include "game/settings/ContentName.h"
#include "game/settings/GameSettings.h"
#include "game/settings/PlayerLevelTables.h"
#include "game/settings/PlayerWeaponTables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace Kestrum {

namespace {

// These names are fixed and taken relative to the config folder, whereas the files listed in
// ReadPaths can be renamed through "globals.ini".
const char* const GlobalsFileName = "globals.ini";
const char* const PlayerWeaponsFileName = "PlayerWeapons.csv";
const char* const PlayerWeaponGlobalsFileName = "PlayerWeaponGlobals.csv";
const char* const AmmoDepotTypesFileName = "ammodepottypes.ini";
const char* const AchievementsFileName = "achievements.ini";
const char* const CombosFileName = "combos.ini";
const char* const RPGItemsTableFileName = "RPGItems.csv";

// Frees the records and empties the table, so no entry is left pointing at a freed record and the
// table can be filled again. Each record must have been made with new and belong to this table
// alone.
template <typename Table>
void DeleteValues(Table& table)
{
    for (auto& node : table)
        delete node.value;
    table.Clear();
}

// The name for messages: path and extension, or "(none)" for a path that is not valid.
String GetFileName(const FilePath& path)
{
    return path.IsValid() ? String(path.GetPathCStr()) + FileType::GetExtension(path.GetFileType()) : String("(none)");
}

// A spawn list's table with every letter in lower case, so that its rows meet the robot types' lower-case
// names and its columns match in any letter case.
bool ParseSpawnListTable(CSVTable& table, const FilePath& file, const String& name)
{
    const FileManager* const files = FileManager::GetInstance();
    void* buffer = nullptr;
    std::uint32_t size = 0;
    // The size is checked before the file is read, so an oversized file is refused without loading
    // it. After a successful read the buffer belongs to this function, which has to free it.
    if (!files || !files->Exists(file) || files->GetFileSize(file) > CSVFile::MaxFileSize ||
        !files->ReadAll(file, buffer, size, 4, MemoryBudgets::Game, CSVFile::MaxFileSize)) {
        std::fprintf(stderr, "Settings: spawn list \"%s\" cannot be read\n", name.CStr());
        return false;
    }
    char* const text = static_cast<char*>(buffer);
    // Changes only the bytes A to Z, in place: "Health_2P" becomes "health_2p", while digits,
    // separators and bytes outside ASCII stay as they are.
    for (std::uint32_t i = 0; i < size; ++i) {
        if (text[i] >= 'A' && text[i] <= 'Z')
            text[i] = static_cast<char>(text[i] - 'A' + 'a');
    }
    CSVFile reader;
    const bool parsed = reader.ParseText(table, text, size, 1, 0, name);
    // The parse result is kept in a local so that the buffer is freed whether or not the text
    // parsed.
    MemoryManager::Deallocate(buffer);
    return parsed;
}

// The list is emptied first because LoadAchievementSettings passes the same one for several keys;
// a missing key must give no names, not those of the key before.
void ReadNameList(const IniSection& section, const char* key, SettingsTextList& names)
{
    names.Clear();
    section.GetValue(String(key), names);
}

// A list by its registered name, or by a bare name below the list folder ("farm" for "droplists\\farm").
template <typename Table>
auto FindDropListByName(Table& table, const char* const folderPrefix, const HString name) -> decltype(table.Begin()->value)
{
    if (name.IsEmpty())
        return nullptr;
    // The name is tried as given before the folder is put in front, so a full reference name is
    // found at once.
    auto found = table.Find(name);
    if (found != table.End())
        return found->value;
    const String prefixed = (String(folderPrefix) + String(name.CStr())).ToLowerASCII();
    // Find never adds a name: a lookup of an unknown list does not grow the name table.
    const HString registered = HString::Find(prefixed.CStr());
    // A text that was never registered as a name cannot be a key of the table, so the search ends
    // here.
    if (registered.IsEmpty())
        return nullptr;
    found = table.Find(registered);
    return found == table.End() ? nullptr : found->value;
}

// One list per CSV file of the folder, registered under its lower-case reference name; the first of a name
// stays. False when the folder cannot be listed.
template <typename List, typename Table>
bool LoadDropListFolder(Table& table, const char* const folder, const LevelSettings& settings,
                        const SettingsLoadingPump& pump)
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String(folder), String(), entries))
        return false;
    // The candidates are gathered once and shared by the folder's lists. They come from the
    // settings as loaded so far, so whatever a list may name has to be there already.
    DropCandidateList candidates;
    List::GetCandidates(settings, candidates);
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsCSVFile()) {
            CSVTable rows;
            CSVFile reader;
            const HString name(entry.GetReferenceName());
            if (!reader.Parse(rows, entry.file, 1, 0)) {
                std::fprintf(stderr, "Settings: drop list \"%s\" does not parse; it is not read\n", name.CStr());
            } else if (table.Contains(name)) {
                std::fprintf(stderr, "Settings: a second drop list \"%s\" is not read\n", name.CStr());
            } else {
                // The list is filled before it is inserted; from then on the table owns it and
                // ClearDropLists frees it.
                List* const list = new (MemoryBudgets::Game) List();
                list->Load(rows, candidates);
                table.Insert(name, list);
            }
        }
        // Runs for skipped and failed entries too, so the caller's callback gets its turn once per
        // folder entry.
        pump();
    }
    return true;
}

} // namespace

LevelSettings::LevelSettings() = default;

// Frees the records table by table. The item manager and the weapon curves live outside this
// object, so destroying it empties them for the whole game, not just for these settings.
LevelSettings::~LevelSettings()
{
    DeleteValues(m_projectiles);
    DeleteValues(m_robots);
    DeleteValues(m_ammoPickupTypes);
    DeleteValues(m_hazards);
    DeleteValues(m_weapons);
    DeleteValues(m_spawnLists);
    // The swap lists sit in a plain list instead of a table, so they are freed by hand.
    for (RobotSpawnSwapList* const list : m_robotSpawnSwapLists)
        delete list;
    m_robotSpawnSwapLists.Clear();
    DeleteValues(m_sprites);
    // The weapons' base-damage curves are read once for the game these settings belong to.
    ClearWeaponBaseDamageCurves();
    ClearDropLists();
    // The items were read for this object's game.
    RPGItemManager::Get().Clear();
}

LevelSettings::LoadCounts LevelSettings::LoadAll(const LoadingPump& pump)
{
    // The callback is kept in a member for the time of the pass so that the loaders can reach it
    // through Pump. It is dropped again after the last step, so nothing the callback refers to is
    // used later.
    m_pump = pump;
    // The warning and the count at the end speak of this pass only.
    m_missingRequiredFiles.Clear();
    IniFile globals;
    // Has to come first: Load sets the paths that the calls below take from members such as
    // m_playerFile.
    if (LoadSettingsFile(globals, FilePath::CreateConfigFilePath(String(GlobalsFileName)), "global settings", GlobalsFileName))
        Load(globals);
    // The player's weapons are needed later, when LoadAmmoDepotTypes fills the ammunition tables.
    LoadPlayerSettings(m_playerFile);
    // Comes before the weapons, which are checked against the projectile names.
    LoadProjectiles(m_projectilesFile);
    LoadCombos(FilePath::CreateConfigFilePath(String(CombosFileName)));
    Pump();
    LoadRobots();
    Pump();
    PreloadSpawns(m_spawnsFile);
    LoadDebugSettings(m_debugFile);
    LoadSprites(m_spritesFile);
    Pump();
    LoadHazards();
    Pump();
    LoadWeapons();
    Pump();
    // Comes after the weapons, because an item section named like a weapon is written into that
    // weapon's record.
    LoadRPGItems();
    Pump();
    // Comes before the spawn lists, whose rows may name a swap list in place of a robot.
    LoadRobotSpawnSwapLists();
    Pump();
    LoadSpawnLists();
    Pump();
    LoadLevels(m_levelsFile);
    Pump();
    LoadGameModes();
    Pump();
    LoadAmmoDepotTypes();
    Pump();
    LoadDropLists();
    Pump();
    // Comes after items and levels: outfits and maps are checked against both, and unknown names
    // are left out.
    LoadAchievementSettings();
    Pump();
    // Needs the weapons and the items, so it can only run once both are loaded.
    ComputeMaxItemTier();
    Pump();
    m_pump = SettingsLoadingPump();

    if (!m_missingRequiredFiles.IsEmpty()) {
        String names;
        // Joins the names with commas: "robots.csv" and "Weapons" give "robots.csv, Weapons".
        for (const String& name : m_missingRequiredFiles)
            names += names.IsEmpty() ? name : String(", ") + name;
        std::fprintf(stderr, "Settings: warning: %u required settings file(s) missing or unreadable: %s\n",
                     m_missingRequiredFiles.GetSize(), names.CStr());
    }

    // Taken after all loading, from the tables' sizes. Cameras and players are a fixed 1, since
    // there is one record of each whether or not its file was read. The robot kind records are
    // worked out, not counted: 3 robot types give 21.
    LoadCounts counts;
    counts.cameras = 1;
    counts.players = 1;
    counts.projectiles = m_projectiles.GetSize();
    counts.robotTypes = m_robots.GetSize();
    counts.robotKindRecords = m_robots.GetSize() * 7;
    counts.ammoPickupTypes = m_ammoPickupTypes.GetSize();
    counts.playerLevels = GetMaxPlayerLevel();
    counts.hazards = m_hazards.GetSize();
    counts.weapons = m_weapons.GetSize();
    counts.rpgItems = RPGItemManager::Get().GetItemCount();
    counts.spawnLists = m_spawnLists.GetSize();
    counts.dropLists = m_rpgDropLists.GetSize() + m_pickupDropLists.GetSize();
    counts.levels = m_levelFiles.GetSize();
    counts.pickupTypes = m_pickupTypeNames.GetSize();
    counts.missingRequiredFiles = m_missingRequiredFiles.GetSize();
    std::fprintf(stderr,
                 "Settings: %u projectiles, %u robot types, %u hazards, %u weapons, %u RPG items, %u spawn lists, %u "
                 "drop lists, %u levels, %u pickup types, %u ammo pickup types; highest item tier %d\n",
                 counts.projectiles, counts.robotTypes, counts.hazards, counts.weapons, counts.rpgItems,
                 counts.spawnLists, counts.dropLists, counts.levels, counts.pickupTypes, counts.ammoPickupTypes,
                 m_maxItemTier);
    return counts;
}

// A name is kept once even if it is reported several times, so the count in the final warning is
// one of different names.
void LevelSettings::ReportMissingRequiredFile(const String& name)
{
    for (const String& known : m_missingRequiredFiles) {
        if (known == name)
            return;
    }
    m_missingRequiredFiles.PushBack(name);
}

// Shared by the loaders that report a failure. A null requiredName marks an optional file: its
// failure is printed but not added to the list of missing files.
bool LevelSettings::LoadSettingsFile(IniFile& file, const FilePath& path, const char* what, const char* requiredName)
{
    if (path.IsValid() && file.Load(path, false, false))
        return true;
    // A path that is not valid has no name to show, so the required name takes its place in the
    // message. For a valid path the real file name is reported, even when requiredName is only a
    // general word such as "weapon".
    const String name = path.IsValid() || !requiredName ? GetFileName(path) : String(requiredName);
    std::fprintf(stderr, "Settings: the %s file \"%s\" could not be read; its records keep their defaults\n", what,
                 name.CStr());
    if (requiredName)
        ReportMissingRequiredFile(name);
    return false;
}

// The table counterpart of LoadSettingsFile, with the same rules for requiredName. A caller that
// wants only some columns passes a reader already set up for them; without one a plain reader is
// used.
bool LevelSettings::ParseTable(CSVTable& table, const FilePath& path, const std::uint32_t keyColumns,
                               const std::uint32_t headerRow, const char* what, const char* requiredName, CSVFile* reader)
{
    CSVFile plain;
    if (path.IsValid() && (reader ? *reader : plain).Parse(table, path, keyColumns, headerRow))
        return true;
    const String name = path.IsValid() || !requiredName ? GetFileName(path) : String(requiredName);
    std::fprintf(stderr, "Settings: the %s table \"%s\" could not be read\n", what, name.CStr());
    if (requiredName)
        ReportMissingRequiredFile(name);
    return false;
}

// Returns true whatever the file holds, as a missing section just leaves the current values.
// Reading the paths here is what lets LoadAll open the other files afterwards.
bool LevelSettings::Load(const IniFile& globals)
{
    ReadPaths(globals);
    LoadLevelSection(globals);
    ReadQuickmatchSection(globals);
    ReadGlobalSettingsSection(globals);
    LoadWorldDamageScale();
    return true;
}

// Only the keys of "Level" depend on that section; camera and physics take the whole file and are
// read even without it.
bool LevelSettings::LoadLevelSection(const IniFile& globals)
{
    if (const IniSection* const section = globals.GetSection(String("Level"))) {
        section->GetValue(String("ResetOnDeathDelayTime"), m_resetOnDeathDelayTime);
        section->GetValue(String("FallOutOfWorldTolerance"), m_fallOutOfWorldTolerance);
        section->GetValue(String("PlayersCollideWithRobots"), m_playersCollideWithRobots);
        section->GetValue(String("RobotsCollideWithRobots"), m_robotsCollideWithRobots);
        section->GetValue(String("ScreenShakeDistance"), m_screenShakeDistance);
    }
    m_camera.Load(globals, CameraSettings());
    LoadPhysics(globals);
    return true;
}

void LevelSettings::LoadPhysics(const IniFile& globals) { m_physics.Load(globals); }

void LevelSettings::ReadPaths(const IniFile& globals)
{
    // Each row ties a member to its default file name and to the key in "Paths" that can replace
    // it, so a further renamable file needs one row.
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
        // The default is set first on each read, so a key that has gone from the file does not
        // leave an earlier path behind. With "PlayerIni" set to "test.ini", the player path
        // becomes "test.ini" in the config folder.
        this->*path.file = FilePath::CreateConfigFilePath(String(path.defaultName));
        String name;
        if (section && section->GetValue(String(path.key), name))
            this->*path.file = FilePath::CreateConfigFilePath(name);
    }
    // These three tables have no key in "Paths"; their names are fixed.
    m_robotTableFile = FilePath::CreateConfigFilePath(String("robots.csv"));
    m_robotNutTableFile = FilePath::CreateConfigFilePath(String("robotnuts.csv"));
    m_nutParameterTableFile = FilePath::CreateConfigFilePath(String("nutparameters.csv"));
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
    // Goes into the same member as the line above and is read second, so the "PC" value wins where
    // both are given: 40 and then 60 leaves 60.
    section->GetValue(String("GlobalRobotCountHardCapPC"), m_globalRobotCountHardCap);
    // The options object may not exist yet; its keys are then passed over.
    if (GameSettings* const options = GameSettings::GetInstance())
        options->Load(*section);

    // The death-effect limits start from the fixed values on every read.
    struct DeathEffectKind {
        const char* name;
        RobotDeathEffectLoadBalancingComponent::Limits defaults;
    };
    // The position in this array is the kind number handed to SetLimits, so the order of the two
    // entries matters. The numbers are hard cap, soft cap and lifetime factor.
    const DeathEffectKind kinds[] = {{"GlobalRobotBit", {25, 15, 4.0f}}, {"GlobalRobotRagDoll", {20, 10, 2.0f}}};
    for (std::uint32_t kind = 0; kind < 2; ++kind) {
        RobotDeathEffectLoadBalancingComponent::Limits limits = kinds[kind].defaults;
        // Builds "GlobalRobotBitHardCap" and then "GlobalRobotBitHardCapPC". The plain key
        // overrides the default and the "PC" key overrides both, so the order of the suffixes must
        // stay.
        for (const char* const suffix : {"", "PC"}) {
            const String name(kinds[kind].name);
            section->GetValue(name + "HardCap" + suffix, limits.hardCap);
            section->GetValue(name + "SoftCap" + suffix, limits.softCap);
            section->GetValue(name + "LifetimeSpeedUpFactor" + suffix, limits.lifetimeSpeedUpFactor);
        }
        // The factor is held to at least 1: a written 0.5 becomes 1.
        limits.lifetimeSpeedUpFactor = std::max(limits.lifetimeSpeedUpFactor, 1.0f);
        RobotDeathEffectLoadBalancingComponent::SetLimits(kind, limits.hardCap, limits.softCap, limits.lifetimeSpeedUpFactor);
    }
    section->GetValue(String("SpawnSwapListDuplicateSpawnDelay"), m_spawnSwapListDuplicateSpawnDelay);
    section->GetValue(String("ForcedHostMigrationPingThreshold"), m_forcedHostMigrationPingThreshold);
    section->GetValue(String("DefaultCatchupEventDelay"), m_defaultCatchupEventDelay);
    // The positions 0, 1 and 2 are the difficulty numbers by which GetProjectileSpeedMultiplier
    // picks its value.
    section->GetValue(String("NormalProjectileSpeedMultiplier"), m_projectileSpeedMultipliers[0]);
    section->GetValue(String("HardProjectileSpeedMultiplier"), m_projectileSpeedMultipliers[1]);
    section->GetValue(String("InsaneProjectileSpeedMultiplier"), m_projectileSpeedMultipliers[2]);
}

void LevelSettings::LoadWorldDamageScale()
{
    CSVTable table;
    CSVFile reader;
    // Parsed directly and not through ParseTable, so a missing file is neither printed nor listed
    // as required.
    if (!reader.Parse(table, FilePath::CreateConfigFilePath(String(WorldDamageScaleTable::FileName)), 1, 0)) {
        // Without the file the level's damage stays as its data gives it.
        m_worldDamageScale.Clear();
        return;
    }
    m_worldDamageScale.Load(table);
}

// The record is touched only after the file has parsed; a failed read leaves the player settings
// as they were.
bool LevelSettings::LoadPlayerSettings(const FilePath& file)
{
    IniFile parsed;
    if (!LoadSettingsFile(parsed, file, "player settings", "player.ini"))
        return false;
    m_player.Load(parsed);
    return true;
}

bool LevelSettings::LoadProjectiles(const FilePath& file)
{
    IniFile parsed;
    if (!LoadSettingsFile(parsed, file, "projectile settings", "projectiles.ini"))
        return false;
    IniSectionList sections;
    GetSectionsInFileOrder(parsed, sections);
    for (const IniSection* const section : sections) {
        const String name = section->GetName();
        // Keys before the first section belong to no projectile.
        if (name == IniSection::DefaultSectionName)
            continue;
        ProjectileTable::Iterator found = m_projectiles.Find(name);
        // A record that exists is loaded over instead of replaced, so pointers handed out before
        // stay valid. A new one is inserted first and then filled through the same iterator.
        if (found == m_projectiles.End())
            found = m_projectiles.Insert(name, new (MemoryBudgets::Game) ProjectileSettings()).position;
        found->value->Load(parsed, name, m_impactEffectsFile);
    }
    return true;
}

bool LevelSettings::LoadCombos(const FilePath& file)
{
    IniFile parsed;
    if (!file.IsValid() || !parsed.Load(file, false, false))
        return false;
    const IniSection* const section = parsed.GetSection(String("Combos"));
    // The combo object is optional. Without it, or without the section, nothing is stored, yet the
    // result is true because the file was read.
    if (section && m_comboInfo)
        m_comboInfo->LoadSettings(*section);
    return true;
}

bool LevelSettings::PreloadSpawns(const FilePath& file)
{
    IniFile parsed;
    return file.IsValid() && parsed.Load(file, false, false);
}

bool LevelSettings::LoadDebugSettings(const FilePath& file)
{
    IniFile parsed;
    if (!file.IsValid() || !parsed.Load(file, false, false))
        return false;
    m_debugSettings.Load(parsed);
    return true;
}

// Works like LoadProjectiles, one record per named section with existing ones loaded over, but an
// unreadable file is passed over without a message.
bool LevelSettings::LoadSprites(const FilePath& file)
{
    IniFile parsed;
    if (!file.IsValid() || !parsed.Load(file, false, false))
        return false;
    IniSectionList sections;
    GetSectionsInFileOrder(parsed, sections);
    for (const IniSection* const section : sections) {
        const String name = section->GetName();
        if (name == IniSection::DefaultSectionName)
            continue;
        SpriteTable::Iterator found = m_sprites.Find(name);
        if (found == m_sprites.End())
            found = m_sprites.Insert(name, new (MemoryBudgets::Game) SpriteSettings()).position;
        found->value->Load(parsed, name);
    }
    return true;
}

// Searches the sprites alone and gives null for an unknown name. The table keeps ownership of the
// result.
const SpriteSettings* LevelSettings::FindRecordByName(const String& name) const
{
    SpriteTable::ConstIterator found = m_sprites.Find(name);
    return found == m_sprites.End() ? nullptr : found->value;
}

bool LevelSettings::LoadRewardsTable()
{
    // The reader is told to leave these columns out before it parses; the rest of the sheet goes
    // into the table under a key of two columns.
    CSVFile reader;
    for (const char* const column : {"REWARDS", "HEALTH", "MELEE", "RANGED", "NOTES"})
        reader.ExcludeColumn(String(column));
    return ParseTable(m_robotTable, m_robotTableFile, 2, 0, "robot tuning", "robots.csv", &reader);
}

bool LevelSettings::LoadNutPoints()
{
    // The other way round from the robot tuning: the two wanted columns are named. The header row
    // is given as 15 here, where most tables pass 0.
    CSVFile reader;
    reader.IncludeColumn(String("NutPoints"));
    reader.IncludeColumn(String("CorpseNutMultiplier"));
    return ParseTable(m_robotNutTable, m_robotNutTableFile, 2, 15, "robot nut", "robotnuts.csv", &reader);
}

bool LevelSettings::LoadNutParameters()
{
    return ParseTable(m_nutParameterTable, m_nutParameterTableFile, 1, 1, "nut parameter", "nutparameters.csv");
}

// The three tables are parsed before the folder is walked, because each robot is handed this
// object while it loads. A failed table or folder is reported, but the result is still true.
bool LevelSettings::LoadRobots()
{
    Pump();
    LoadRewardsTable();
    Pump();
    LoadNutPoints();
    Pump();
    LoadNutParameters();
    Pump();
    ConfigFolderEntryList entries;
    // An empty folder counts as missing just like one that cannot be listed, since the game has no
    // robots either way.
    if (!ScanConfigFolder(String("Robots"), String(), entries) || entries.IsEmpty())
        ReportMissingRequiredFile(String("Robots"));
    m_robotsWithoutRows.Clear();
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsSettingsFile()) {
            // Robots are kept under lower-case names, which is why GetRobotSettings lowers its
            // argument too. The load below gets the name as the folder writes it.
            const String key = entry.GetLowerCaseName();
            RobotTable::Iterator found = m_robots.Find(key);
            if (found == m_robots.End()) {
                RobotSettings* const robot = new (MemoryBudgets::Game) RobotSettings();
                robot->SetName(key);
                found = m_robots.Insert(key, robot).position;
            }
            found->value->Load(entry.GetName(), this);
            // Its robots would start with no health.
            if (!found->value->HasDifficultyRows()) {
                m_robotsWithoutRows.PushBack(entry.GetName());
                std::fprintf(stderr, "Settings: robot \"%s\" has no health in \"robots.csv\" for any difficulty; its robots would start with 0 health\n",
                             entry.GetName().CStr());
            }
        }
        Pump();
    }
    // Only after the last robot, since any of them may still need these tables while loading. The
    // nut parameter table is not released here.
    ReleaseRewardsTable();
    ReleaseNutPointsTable();
    return true;
}

bool LevelSettings::LoadHazards()
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("Hazards"), String(), entries))
        return false;
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsSettingsFile()) {
            // The key is the name as written; neither this loader nor GetHazardSettings changes
            // its letter case.
            const String name = entry.GetName();
            if (m_hazards.Contains(name)) {
                std::fprintf(stderr, "Settings: a second hazard \"%s\" is not read\n", name.CStr());
            } else {
                HazardComponentSettings* const hazard = new (MemoryBudgets::Game) HazardComponentSettings();
                // Inserted before it is loaded, and the load result is not checked: a hazard whose
                // file does not parse stays in the table with its defaults, such as a health of
                // 100.
                m_hazards.Insert(name, hazard);
                hazard->Load(entry.file);
            }
        }
        Pump();
    }
    return true;
}

bool LevelSettings::LoadWeapons()
{
    ConfigFolderEntryList entries;
    const bool listed = ScanConfigFolder(String("Weapons"), String(), entries);
    // A package answers for a folder it does not hold with no files.
    if (!listed || entries.IsEmpty())
        ReportMissingRequiredFile(String("Weapons"));
    // A folder that was listed but is empty has been reported above and goes on, so the weapon
    // tables are still read.
    if (!listed)
        return false;
    // The weapons below take their values from this table, so it has to be parsed before the first
    // of them.
    LoadPlayerWeaponTable();
    LoadWeaponGlobals(FilePath::CreateConfigFilePath(String(PlayerWeaponGlobalsFileName)));
    Pump();
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsSettingsFile()) {
            const HString name(entry.GetLowerCaseName());
            IniFile parsed;
            if (!LoadSettingsFile(parsed, entry.file, "weapon", "weapon")) {
                // The continue skips the call at the end of the loop, so the callback is run here.
                Pump();
                continue;
            }
            IniSectionList sections;
            GetSectionsInFileOrder(parsed, sections);
            for (const IniSection* const section : sections) {
                // Sections that do not describe a weapon are passed over until the first one that
                // does. The break further down ends the search there, so a file gives at most one
                // weapon, named after the file and not the section.
                if (!IsWeaponSection(*section))
                    continue;
                if (m_weapons.Contains(name)) {
                    std::fprintf(stderr, "Settings: a second weapon \"%s\" is not read\n", name.CStr());
                } else {
                    WeaponSettings* const weapon = new (MemoryBudgets::Game) WeaponSettings();
                    weapon->Load(*section, name, m_playerWeapons);
                    // Only a warning: the weapon is still added. The check relies on the
                    // projectiles having been loaded before.
                    if (!GetProjectileSettings(weapon->projectileType))
                        std::fprintf(stderr, "Settings: weapon \"%s\" names no projectile \"%s\"; it never fires\n",
                                     name.CStr(), weapon->projectileType.CStr());
                    m_weapons.Insert(name, weapon);
                }
                break;
            }
        }
        Pump();
    }
    return true;
}

bool LevelSettings::LoadRPGItems()
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("RPGItems"), String(), entries))
        return false;
    RPGItemManager& items = RPGItemManager::Get();
    // Empties the shared manager, so that items of an earlier pass do not remain beside the new
    // ones.
    items.Clear();
    items.LoadTable(FilePath::CreateConfigFilePath(String(RPGItemsTableFileName)));
    Pump();
    // An item section named like a weapon gives that weapon its item side.
    const RPGItemManager::WeaponItemLookup weaponItem = [this](const HString name) -> RPGItem* {
        WeaponTable::Iterator found = m_weapons.Find(name);
        return found == m_weapons.End() || !found->value ? nullptr : &found->value->rpgItem;
    };
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.file.GetFileType() == FileType::Ini) {
            IniFile parsed;
            if (parsed.Load(entry.file, false, false))
                items.Load(parsed, weaponItem);
        }
        Pump();
    }
    // Called once, after the last file, when the manager has seen the table and the sections of
    // every file that parsed.
    items.FinishLoading();
    return true;
}

bool LevelSettings::LoadRobotSpawnSwapLists()
{
    // The old lists go first. The duplicate check below looks into this same list and would
    // otherwise refuse every name on a second load.
    for (RobotSpawnSwapList* const list : m_robotSpawnSwapLists)
        delete list;
    m_robotSpawnSwapLists.Clear();
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("RobotSpawnSwapLists"), String(), entries))
        return false;
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsCSVFile()) {
            const String name = entry.GetLowerCaseName();
            CSVTable table;
            CSVFile reader;
            if (GetRobotSpawnSwapList(name)) {
                std::fprintf(stderr, "Settings: a second robot swap list \"%s\" is not read\n", name.CStr());
            } else if (reader.Parse(table, entry.file, 1, 0)) {
                RobotSpawnSwapList* const list = new (MemoryBudgets::Game) RobotSpawnSwapList(name, table);
                // A list without usable rows is reported but still kept, so its name remains known
                // to the spawn lists.
                if (list->GetRows().IsEmpty())
                    std::fprintf(stderr, "Settings: robot swap list \"%s\" has no usable row; it swaps to \"%s\"\n",
                                 name.CStr(), RobotSpawnSwapList::MissingEntryName);
                m_robotSpawnSwapLists.PushBack(list);
            }
        }
        Pump();
    }
    return true;
}

// Compares name by name, ignoring the case of ASCII letters, and gives null when there is no such
// list.
const RobotSpawnSwapList* LevelSettings::GetRobotSpawnSwapList(const String& name) const
{
    for (const RobotSpawnSwapList* const list : m_robotSpawnSwapLists) {
        if (list->GetRobotName().CompareASCIICaseInsensitive(name) == 0)
            return list;
    }
    return nullptr;
}

// Builds the names a spawn list's rows may use: the robot types in sorted order, then the swap
// lists in the order they were loaded. All are in lower case, to match the lowered text of
// ParseSpawnListTable.
void LevelSettings::CollectSpawnListRobotNames(SpawnList::NameList& names) const
{
    names.Clear();
    for (const auto& node : m_robots)
        names.PushBack(node.key.ToLowerASCII());
    // The table's order is no order: the lists' ties between equal weights keep this one.
    std::sort(names.begin(), names.end(), [](const String& a, const String& b) { return std::strcmp(a.CStr(), b.CStr()) < 0; });
    for (const RobotSpawnSwapList* const list : m_robotSpawnSwapLists) {
        const String name = list->GetRobotName().ToLowerASCII();
        // A swap list named like a robot type adds no second entry.
        if (!names.Contains(name))
            names.PushBack(name);
    }
}

bool LevelSettings::LoadSpawnLists()
{
    // Frees the lists of an earlier load, so pointers from GetSpawnList must not be kept across
    // this call.
    DeleteValues(m_spawnLists);
    SpawnList::NameList robots;
    CollectSpawnListRobotNames(robots);
    ConfigFolderEntryList entries;
    const bool listed = ScanConfigFolder(String("SpawnLists"), String(), entries);
    std::uint32_t entryCount = 0;
    for (const ConfigFolderEntry& entry : entries) {
        if (entry.IsCSVFile()) {
            const String name = entry.GetLowerCaseName();
            CSVTable table;
            if (m_spawnLists.Contains(name)) {
                std::fprintf(stderr, "Settings: a second spawn list \"%s\" is not read\n", name.CStr());
            } else if (ParseSpawnListTable(table, entry.file, name)) {
                SpawnList* const list = new (MemoryBudgets::Game) SpawnList();
                list->Load(name, table, robots);
                // Adds up the entries of every difficulty for the summary line only: lists of 4, 5
                // and 6 entries add 15.
                for (std::int32_t d = 0; d < static_cast<std::int32_t>(SpawnList::DifficultyCount); ++d)
                    entryCount += list->GetEntries(d).GetSize();
                // Such a list is reported and still inserted, so a lookup finds it instead of
                // getting null.
                if (list->GetMinimumCost() == SpawnList::NoCost)
                    std::fprintf(stderr, "Settings: spawn list \"%s\" has no robot type with a weight and a cost; it spawns nothing\n",
                                 name.CStr());
                m_spawnLists.Insert(name, list);
            }
        }
        Pump();
    }
    std::fprintf(stderr, "Settings: %u spawn lists (%u entries over three difficulties), %u robot spawn swap lists\n",
                 m_spawnLists.GetSize(), entryCount, m_robotSpawnSwapLists.GetSize());
    return listed;
}

void LevelSettings::ClearDropLists()
{
    DeleteValues(m_rpgDropLists);
    DeleteValues(m_pickupDropLists);
}

bool LevelSettings::LoadDropLists()
{
    ClearDropLists();
    // The lists name items, weapons and pickup types: those are loaded before.
    const bool rpgListed = LoadDropListFolder<RPGDropList>(m_rpgDropLists, "DropLists", *this, m_pump);
    // Both results are stored before they are combined. With the calls joined directly by &&, a
    // failure of the first folder would keep the second from being read.
    const bool pickupListed =
        LoadDropListFolder<PickupDropList>(m_pickupDropLists, "PickupDropLists", *this, m_pump);
    return rpgListed && pickupListed;
}

bool LevelSettings::LoadLevels(const FilePath& file)
{
    IniFile parsed;
    // The two flags are set before any return, so that afterwards a missing file can be told from
    // a file without a "Levels" section.
    m_levelsFileRead = file.IsValid() && parsed.Load(file, false, false);
    m_levelsSectionFound = m_levelsFileRead && parsed.GetSection(String("Levels"));
    if (!m_levelsFileRead)
        return false;
    if (const IniSection* const levels = parsed.GetSection(String("Levels"))) {
        String defaultLevel;
        levels->GetValue(String("DefaultLevel"), defaultLevel);
        // Assigned even when the key is missing; the default level is then an empty name.
        m_defaultLevel = HString(defaultLevel);
        levels->GetValue(String("LevelOrder"), m_levelOrder);
    }
    const IniSection* const names = parsed.GetSection(String("LevelNames"));
    if (!names)
        return false;
    // Cleared only once the new names are known to exist: without a "LevelNames" section the
    // earlier level files stay.
    m_levelFiles.Clear();
    // A name outside the content folder names no level.
    for (const auto& node : names->GetKeys()) {
        // A refused name gives an empty path, which the check below drops, so the level is then
        // unknown to every later lookup.
        const FilePath file = IsLocalContentName(node.value) ? FilePath::CreateContentFilePath(node.value) : FilePath();
        if (file.IsValid())
            m_levelFiles.Insert(HString(node.key), file);
    }
    return true;
}

// Finds the first entry equal to the level and gives the one after it: in the order A, B, C, level
// B leads to C. For C, or a level not in the list, the result is false and next is untouched.
bool LevelSettings::GetNextLevel(const String& level, String& next) const
{
    // Written as index + 1 because the size is unsigned: with an empty list, size - 1 would wrap
    // round to a huge number.
    for (std::uint32_t index = 0; index + 1 < m_levelOrder.GetSize(); ++index) {
        if (m_levelOrder[index] == level) {
            next = m_levelOrder[index + 1];
            return true;
        }
    }
    return false;
}

bool LevelSettings::LoadGameModes()
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("GameModes"), String(), entries))
        return false;
    for (const ConfigFolderEntry& entry : entries) {
        IniFile parsed;
        if (entry.IsSettingsFile())
            parsed.Load(entry.file, false, false);
    }
    return true;
}

bool LevelSettings::LoadAmmoDepotTypes()
{
    ConfigFolderEntryList entries;
    if (!ScanConfigFolder(String("Pickups"), String(".ini"), entries))
        return false;
    for (const ConfigFolderEntry& entry : entries) {
        IniFile parsed;
        // The null marks pickup files as optional: one that fails is printed and skipped.
        if (LoadSettingsFile(parsed, entry.file, "pickup", nullptr)) {
            m_pickupTypeNames.PushBack(HString(entry.GetLowerCaseName()));
            // The ammunition type is looked up in the section that bears the file's name as
            // written, while the list of pickup types takes the lower-case form.
            LoadAmmoPickupType(parsed, entry.GetName());
        }
        Pump();
    }
    IniFile parsed;
    if (!LoadSettingsFile(parsed, FilePath::CreateConfigFilePath(String(AmmoDepotTypesFileName)), "ammo depot types", nullptr))
        return false;
    const IniSection* const section = parsed.GetSection(String(IniSection::DefaultSectionName));
    SettingsTextList types;
    // Adds the types that no pickup file named; RegisterAmmoPickupType ignores those it already
    // has.
    if (section && section->GetValue(String("DepotTypes"), types)) {
        for (const String& type : types)
            RegisterAmmoPickupType(type);
    }
    return true;
}

bool LevelSettings::LoadAchievementSettings()
{
    IniFile parsed;
    if (!FilePath::CreateConfigFilePath(String(AchievementsFileName)).IsValid() ||
        !parsed.Load(FilePath::CreateConfigFilePath(String(AchievementsFileName)), false, false))
        return false;
    const IniSection* const section = parsed.GetSection(String(IniSection::DefaultSectionName));
    if (!section)
        return false;
    section->GetValue(String("Happy50thTobrinAchievementLevel"), m_happy50thTobrinAchievementLevel);
    section->GetValue(String("PunchManyBulletsKillCount"), m_punchManyBulletsKillCount);
    // Pairs each outfit's key with the list its items go into, so both are read by the same loop.
    const struct {
        const char* key;
        NameList* list;
    } outfits[] = {{"PinkTankOutfit", &m_pinkTankOutfitItems}, {"FatherhoodOutfit", &m_fatherhoodOutfitItems}};
    SettingsTextList names;
    for (const auto& outfit : outfits) {
        ReadNameList(*section, outfit.key, names);
        for (const String& name : names) {
            // Item names are lowered before the search, and an item without a valid slot is left
            // out. The items must be loaded by then, or the outfits would stay empty.
            const HString item(name.ToLowerASCII());
            if (RPGItemManager::Get().FindItem(item).HasValidSlot())
                outfit.list->PushBack(item);
        }
    }
    ReadNameList(*section, "EnvironmentalistMaps", names);
    for (const String& name : names) {
        const HString map(name);
        // Only maps that LoadLevels registered are kept. Unlike the items, their names are
        // compared without lowering them first.
        if (m_levelFiles.Contains(map))
            m_environmentalistMaps.PushBack(map);
    }
    return true;
}

void LevelSettings::ComputeMaxItemTier()
{
    // Starts from 0, which is also the result with no items and no player weapons. Weapons of tier
    // 3 and an item of tier 5 give 5.
    m_maxItemTier = 0;
    for (const auto& node : m_weapons) {
        // Weapons that are not meant for players do not raise the tier.
        if (node.value->playerWeapon)
            m_maxItemTier = std::max(m_maxItemTier, node.value->GetTier());
    }
    const RPGItemManager& items = RPGItemManager::Get();
    for (std::uint32_t index = 0; index < items.GetItemCount(); ++index)
        m_maxItemTier = std::max(m_maxItemTier, items.GetItemAt(index).GetTier());
}

bool LevelSettings::LoadPlayerWeaponTable()
{
    return ParseTable(m_playerWeapons, FilePath::CreateConfigFilePath(String(PlayerWeaponsFileName)), 1,
                      PlayerWeaponTableHeaderRow, "player weapon", PlayerWeaponsFileName);
}

// Makes the table of rounds per weapon for one ammunition type. The type's name is also the column
// it is read from in the player weapon table, so that table and the player settings must be loaded
// first. Empty and known names are ignored.
void LevelSettings::RegisterAmmoPickupType(const String& name)
{
    if (name.IsEmpty())
        return;
    const HString type(name);
    if (m_ammoPickupTypes.Contains(type))
        return;
    AmmoTable* const ammo = new (MemoryBudgets::Game) AmmoTable();
    m_ammoPickupTypes.Insert(type, ammo);
    // Until the weapon records carry their ammunition, the player's own weapons are the player weapons.
    for (const HString& weapon : m_player.weapons) {
        float rounds = 0.0f;
        // A value is used only if it fits a 32-bit integer, since converting one outside that
        // range is undefined. Writing the test as "not inside" also catches a value that is not a
        // number. A weapon without a usable value gets 0 rounds instead of no entry.
        if (!GetPlayerWeaponValue(weapon, name, rounds) || !(rounds > -2147483648.0f && rounds < 2147483648.0f))
            rounds = 0.0f;
        // The conversion cuts off the fraction: 12.7 becomes 12 rounds.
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
    // One empty table shared by all unknown types, so the caller always gets a valid reference and
    // needs no null check.
    static const AmmoTable empty;
    AmmoPickupTypeTable::ConstIterator found = m_ammoPickupTypes.Find(type);
    return found == m_ammoPickupTypes.End() ? empty : *found->value;
}

bool LevelSettings::GetPlayerWeaponValue(const HString weapon, const String& column, float& value) const
{
    CSVTableKey key;
    // The key is the weapon's row and then the column, matching the single key column with which
    // the table was parsed.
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
    // The name is lowered because the table's keys are; "Tank" and "tank" find the same robot.
    RobotTable::ConstIterator found = m_robots.Find(name.ToLowerASCII());
    return found == m_robots.End() ? nullptr : found->value;
}

const HazardComponentSettings* LevelSettings::GetHazardSettings(const String& name) const
{
    HazardTable::ConstIterator found = m_hazards.Find(name);
    return found == m_hazards.End() ? nullptr : found->value;
}

const WeaponSettings* LevelSettings::GetWeaponSettings(const HString name) const
{
    WeaponTable::ConstIterator found = m_weapons.Find(name);
    return found == m_weapons.End() ? nullptr : found->value;
}

// Takes a full reference name or a bare one below "droplists" and gives null if neither is known.
// The overload below finds the same list, but lets the caller change it.
const RPGDropList* LevelSettings::GetRPGDropList(const HString name) const
{
    return FindDropListByName(m_rpgDropLists, "droplists\\", name);
}

RPGDropList* LevelSettings::GetRPGDropList(const HString name)
{
    return FindDropListByName(m_rpgDropLists, "droplists\\", name);
}

const PickupDropList* LevelSettings::GetPickupDropList(const HString name) const
{
    return FindDropListByName(m_pickupDropLists, "pickupdroplists\\", name);
}

const SpawnList* LevelSettings::GetSpawnList(const String& name) const
{
    SpawnListTable::ConstIterator found = m_spawnLists.Find(name.ToLowerASCII());
    return found == m_spawnLists.End() ? nullptr : found->value;
}

float LevelSettings::GetProjectileSpeedMultiplier(const std::int32_t difficulty) const
{
    // A difficulty outside 0 to 2 takes the nearest end: -1 gives the normal multiplier and 7 the
    // insane one, so the array is never read out of bounds.
    return m_projectileSpeedMultipliers[std::clamp(difficulty, 0, 2)];
}

} // namespace Kestrum
