/*
 * Keeps a table of the settings files and requests the content that settings values refer to
 * before it is needed. Create fills the table from the config folder and adds two section
 * visitors; InstallHooks connects the named ini registry to those visitors, which then see each
 * section of a file it reports. A value is tried against a ladder of rules, from inline table down
 * to swap list, and what they find becomes load requests. The file table and the visitor list are
 * function statics, so all users share one of each.
 */
#include "game/app/levelflow/GameDataRegistry.h"
#include "game/app/levelflow/IniFileContentLoader.h"

#include "core/containers/HashTable.h"
#include "core/containers/Vector.h"
#include "core/content/BaseContentLoader.h"
#include "core/content/ContentLoadManager.h"
#include "core/content/ContentTypeCallbacks.h"
#include "core/files/FileManager.h"
#include "core/files/GamePaths.h"
#include "core/files/Path.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "core/settings/SettingsFileCache.h"
#include "engine/sound/SoundEvent.h"
#include "fx/engine/FxReference.h"
#include "game/level/SpawnManager.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

namespace {

// Built on first use, so a visitor can be added before Create has run.
Vector<GameDataRegistry::SectionVisitor, MemoryBudgets::Ini>& GetSectionVisitors()
{
    static Vector<GameDataRegistry::SectionVisitor, MemoryBudgets::Ini> visitors;
    return visitors;
}

using ConfigFileTable = HashTable<String, FilePath, MemoryBudgets::Ini>;

// Keys are paths below the config folder, without extension and in upper case: "Robots\Grunt.ini"
// is stored as "ROBOTS\GRUNT". Callers must upper-case the text themselves, since neither
// AddConfigFile nor FindConfigFile changes the key.
ConfigFileTable& GetConfigFiles()
{
    static ConfigFileTable files;
    return files;
}

// The type table, the load requests and the callback registration must agree on this name, so they
// all take it from here.
const char* const IniFileContentType = "IniFile";

struct FileTypeRow {
    FileType::Type fileType;
    GameDirectory::Type directory;
    const char* contentType;
};

// Searched from the top; the first match wins. The directory matters as much as the type:
// animation and music paths are resolved below the alternate content folder, textures below the
// normal one.
const FileTypeRow FileTypeRows[] = {
    {FileType::Bmp, GameDirectory::Content, "Texture"},
    {FileType::Dds, GameDirectory::Content, "Texture"},
    {FileType::Ini, GameDirectory::Config, IniFileContentType},
    {FileType::Jpeg, GameDirectory::Content, "Texture"},
    {FileType::Jpg, GameDirectory::Content, "Texture"},
    {FileType::Mor, GameDirectory::AlternateContent, "Animation"},
    {FileType::Png, GameDirectory::Content, "Texture"},
    {FileType::Sif, GameDirectory::Content, "Texture"},
    {FileType::Quen, GameDirectory::Content, "QuenData"},
    {FileType::Tga, GameDirectory::Content, "Texture"},
    {FileType::Tif, GameDirectory::Content, "Texture"},
    {FileType::Fev, GameDirectory::AlternateContent, "Music"},
};

// Invalid ids are dropped here, so callers can pass on an id without checking it first. Without a
// content manager the request is silently lost.
void RequestContent(const char* contentType, const ContentId& id)
{
    if (!id.IsValid())
        return;
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->Load(HString(contentType), id, false);
}

// Declared early because tables and values call each other: a table's value may itself be a table
// or a list.
bool PreloadReferencedContentAt(const String& text, bool allowLists, std::uint32_t depth);

void RequestRobotSettingsFile(const String& robotName)
{
    // The registry keys files by their path below the config folder: a robot type's file is in "Robots".
    FilePath file;
    // "Grunt" is looked up as GRUNT, then as ROBOTS\GRUNT. The search stops at the first hit, so
    // file belongs to the key that matched; a robot type with no file is passed over.
    if (GameDataRegistry::FindConfigFile(robotName.ToUpperASCII(), file) ||
        GameDataRegistry::FindConfigFile(String("ROBOTS\\") + robotName.ToUpperASCII(), file))
        RequestContent(IniFileContentType, ContentId(file));
}

// True means that the text names a spawn list, even if the list is empty or none of its robots has
// a settings file.
bool PreloadSpawnListRobots(const String& text)
{
    const LevelService* const level = GameServices::Level();
    const SpawnList* const list = level ? level->GetLevelSettings().GetSpawnList(text) : nullptr;
    if (!list)
        return false;
    for (const SpawnListEntry& entry : list->GetEntriesForCurrentDifficulty()) {
        // Where a swap list exists, its alternatives are requested in place of the entry's own
        // file.
        if (!PreloadSwapAlternatives(entry.robotName))
            RequestRobotSettingsFile(entry.robotName);
    }
    return true;
}

// The pickup type files of the pickup drop list the text names; false when it names none. Only names the game
// has already interned can name a list, so the values looked at here never grow the name table.
bool PreloadPickupDropListEntries(const String& text)
{
    LevelService* const level = GameServices::Level();
    const HString name = HString::Find(text.ToLowerASCII().CStr());
    const PickupDropList* const list =
        level && !name.IsEmpty() ? level->GetLevelSettings().GetPickupDropList(name) : nullptr;
    if (!list)
        return false;
    for (const PickupDropEntry& entry : list->GetEntries()) {
        // The same two steps as for robots: "Ammo" is tried as AMMO, then as PICKUPS\AMMO.
        const String upper = String(entry.name.CStr()).ToUpperASCII();
        FilePath file;
        if (GameDataRegistry::FindConfigFile(upper, file) ||
            GameDataRegistry::FindConfigFile(String("PICKUPS\\") + upper, file))
            RequestContent(IniFileContentType, ContentId(file));
    }
    return true;
}

// Rule 1: an inline table requests its sound and effect, then each of its values on its own.
bool PreloadTable(const String& text, const std::uint32_t depth, bool& recognised)
{
    IniSection table(String("Preload"));
    // A table without keys counts as no table, which leaves the text to the later rules.
    if (!table.ParseInlineTable(text) || table.GetKeyCount() == 0)
        return false;
    SoundEventRef sound;
    ContentId soundId;
    if (LoadSoundEventSettings(sound, table.GetKeys()) && MakeContentId(sound, soundId))
        RequestContent("Sound", soundId);
    FxReference effect;
    if (effect.Load(table.GetKeys()))
        RequestContent("Fx", ContentId(effect.bank, effect.name));
    // The sound and effect requested above do not count as recognition; only a value recognised on
    // its own does. If none is, the caller goes on to try the whole text against the later rules,
    // although this function returns true.
    recognised = false;
    for (const auto& node : table.GetKeys()) {
        if (PreloadReferencedContentAt(node.value, true, depth + 1))
            recognised = true;
    }
    return true;
}

// Tries the rules in order and stops at the first that recognises the text. Order matters, because
// a text could satisfy more than one rule. Depth rises by one for each table or list level, and a
// value deeper than MaxTableNesting is ignored, which bounds the recursion on nested text.
bool PreloadReferencedContentAt(const String& text, const bool allowLists, const std::uint32_t depth)
{
    if (depth > MaxTableNesting || text.IsEmpty())
        return false;
    bool recognised = false;
    if (PreloadTable(text, depth, recognised) && recognised)
        return true;

    // Rule 2: a file whose extension has a content type.
    GameDirectory::Type directory = GameDirectory::Unknown;
    const char* contentType = nullptr;
    if (GetContentTypeForFileType(FileType::FromExtension(Path::GetExtension(text).ToLowerASCII()), directory, contentType)) {
        // A path that gives no valid file does not end the search; the text still goes through the
        // later rules.
        const FilePath file = FilePath::CreateFromPath(directory, text);
        if (file.IsValid()) {
            RequestContent(contentType, ContentId(file));
            return true;
        }
    }

    // Rule 3: a settings file named by the registry.
    FilePath settingsFile;
    // Registry keys carry no extension, so this catches "Robots\Grunt", where rule 2 needs
    // "Robots\Grunt.ini".
    if (GameDataRegistry::FindConfigFile(text.ToUpperASCII(), settingsFile)) {
        RequestContent(IniFileContentType, ContentId(settingsFile));
        return true;
    }

    // Rule 4: a list of such values.
    if (allowLists) {
        // Takes off one outer pair of brackets: "((A),(B))" has 9 characters, and 7 of them from
        // index 1 give "(A),(B)".
        String list = text;
        if (list.StartsWith(String("((")) && list.EndsWith(String("))")))
            list = String(list.CStr() + 1, list.GetSize() - 2);
        StringUtilsDetail::StringList pieces;
        if (SplitString(list, pieces)) {
            // A single piece may be the same text again, so it is tried with lists turned off;
            // otherwise it would be split over and over until the depth limit. The result is
            // final: rules 5 to 7 run inside that call, on the piece.
            if (pieces.GetSize() == 1)
                return PreloadReferencedContentAt(pieces[0], false, depth + 1);
            bool anyRecognised = false;
            // All pieces are visited even after a hit, because each may request something. If none
            // is recognised, the unsplit text goes on to rules 5 to 7.
            for (const String& piece : pieces) {
                if (PreloadReferencedContentAt(piece, true, depth + 1))
                    anyRecognised = true;
            }
            if (anyRecognised)
                return true;
        }
    }

    // Rule 5: a spawn list: the robot types of the current difficulty, or what their swap lists may hand out.
    if (PreloadSpawnListRobots(text))
        return true;

    // Rule 6: a pickup drop list.
    if (PreloadPickupDropListEntries(text))
        return true;

    // Rule 7: a robot type with a swap list.
    return PreloadSwapAlternatives(text);
}

// The loader allocated here is deleted in OnIniFileLoaded.
BaseContentLoader* CreateIniFileLoader(const ContentId& id, ContentState* const state)
{
    *state = ContentState::Loading;
    return new (MemoryBudgets::Content) IniFileContentLoader(id.GetFilePath());
}

// A null loader counts as a failure. The step code has to be read before the delete; afterwards
// the caller's own pointer is cleared through the reference, on success and failure alike.
void OnIniFileLoaded(const ContentId&, BaseContentLoader*& loader, ContentState* const state)
{
    *state = loader && loader->GetStepCode() == ContentLoadStep::Done ? ContentState::Loaded : ContentState::Failed;
    delete loader;
    loader = nullptr;
}

// Unloading takes the file out of the settings cache; without a cache the answer is false.
bool OnIniFileUnloaded(const ContentId& id)
{
    SettingsFileCache* const cache = SettingsFileCache::GetInstance();
    return cache && cache->Remove(id.GetFilePath());
}

} // namespace

// The content manager must exist before this call. Without one nothing is registered and no error
// is reported.
void RegisterIniFileContentType()
{
    ContentLoadManager* const content = ContentLoadManager::GetInstance();
    if (!content)
        return;
    ContentTypeCallbacks callbacks;
    callbacks.createLoader = &CreateIniFileLoader;
    callbacks.onLoaded = &OnIniFileLoaded;
    callbacks.onUnloaded = &OnIniFileUnloaded;
    content->RegisterContentType(HString(IniFileContentType), callbacks);
}

void UnregisterIniFileContentType()
{
    if (ContentLoadManager* const content = ContentLoadManager::GetInstance())
        content->UnregisterContentType(HString(IniFileContentType));
}

// Starts the nesting count at 0. The result says that a rule recognised the text, not that
// anything was loaded: a spawn list's name gives true even when its robots have no files.
bool PreloadReferencedContent(const String& text, const bool allowLists)
{
    return PreloadReferencedContentAt(text, allowLists, 0);
}

void PreloadContentByName(const String& text) { PreloadReferencedContent(text, true); }

// False without a level, a spawn manager or a name, or when no alternatives are collected.
// PreloadSpawnListRobots relies on that to fall back to the robot's own file.
bool PreloadSwapAlternatives(const String& robotName)
{
    const LevelService* const level = GameServices::Level();
    const SpawnManager* const spawns = level ? level->GetSpawnManager() : nullptr;
    Vector<String, MemoryBudgets::Game> names;
    // The list's own alternatives, never its next draw: a prefetch leaves the sequence as it is.
    if (!spawns || robotName.IsEmpty() || !spawns->CollectSwapAlternatives(robotName, names))
        return false;
    for (const String& name : names)
        RequestRobotSettingsFile(name);
    return true;
}

// The two outputs are written only on a match, so a caller that reads them after false sees its
// own initial values.
bool GetContentTypeForFileType(const FileType::Type fileType, GameDirectory::Type& directory, const char*& contentType)
{
    for (const FileTypeRow& row : FileTypeRows) {
        if (row.fileType == fileType) {
            directory = row.directory;
            contentType = row.contentType;
            return true;
        }
    }
    return false;
}

// Entries must be in lower case: the lookup lowers the key it is given but compares with these
// names as they stand.
const char* const GameDataRegistry::PhysicsActorPropertyNames[] = {
    "physicstype",      "interactivity",    "mass",             "density",          "friction",
    "staticfriction",   "restitution",      "nx_bf_disable_gravity", "puttosleep", "initialvelocityx",
    "initialvelocityy", "initialvelocityz", "initialspinx",     "initialspiny",     "initialspinz",
    "masscenterx",      "masscentery",      "masscenterz",      "lastpose",
};

const std::uint32_t GameDataRegistry::PhysicsActorPropertyNameCount =
    sizeof(PhysicsActorPropertyNames) / sizeof(PhysicsActorPropertyNames[0]);

// The key plays no part; the file's contents alone decide.
bool GameDataRegistry::ValidateNamedIni(const NamedIniKey&, const IniFile& file)
{
    return IsPhysicsActorPropertyBlock(file);
}

// Reports true whatever the visitors did, since they return nothing.
bool GameDataRegistry::NotifyNamedIni(const NamedIniKey&, const IniFile& file)
{
    RunSectionVisitors(file);
    return true;
}

bool GameDataRegistry::IsPhysicsActorPropertyName(const String& key)
{
    const String lowerKey = key.ToLowerASCII();
    for (const char* const name : PhysicsActorPropertyNames) {
        if (lowerKey == name)
            return true;
    }
    return false;
}

// An empty file passes. Otherwise there must be exactly one section, the default one, holding
// nothing but listed names: "mass" and "friction" pass together, but one unlisted key beside them
// rejects the whole file.
bool GameDataRegistry::IsPhysicsActorPropertyBlock(const IniFile& file)
{
    if (file.GetSectionCount() == 0)
        return true;
    if (file.GetSectionCount() != 1)
        return false;
    const IniSection* const section = file.GetSection(String(IniSection::DefaultSectionName));
    if (!section)
        return false;
    for (const auto& key : section->GetKeys()) {
        if (!IsPhysicsActorPropertyName(key.key))
            return false;
    }
    return true;
}

void GameDataRegistry::InstallHooks(NamedIniRegistry& registry)
{
    registry.SetValidateHook(NamedIniRegistry::ValidateHook::FromFunction(&ValidateNamedIni));
    registry.SetNotifyHook(NamedIniRegistry::NotifyHook::FromFunction(&NotifyNamedIni));
}

// Empty hooks overwrite whatever is set, including hooks that InstallHooks did not put there.
void GameDataRegistry::RemoveHooks(NamedIniRegistry& registry)
{
    registry.SetValidateHook(NamedIniRegistry::ValidateHook());
    registry.SetNotifyHook(NamedIniRegistry::NotifyHook());
}

// Null and repeated visitors are ignored, so a second Create does not make its visitors run twice
// for each section.
void GameDataRegistry::AddSectionVisitor(const SectionVisitor visitor)
{
    auto& visitors = GetSectionVisitors();
    if (visitor && !visitors.Contains(visitor))
        visitors.PushBack(visitor);
}

void GameDataRegistry::RemoveSectionVisitor(const SectionVisitor visitor)
{
    auto& visitors = GetSectionVisitors();
    const auto found = visitors.Find(visitor);
    if (found != visitors.End())
        visitors.Erase(found);
}

// This also takes out the two visitors that Create added; values are then no longer preloaded
// through the hooks until they are added again.
void GameDataRegistry::RemoveAllSectionVisitors()
{
    GetSectionVisitors().Clear();
}

// Because the loop runs on a copy, a visitor removed during the run is still called for the
// remaining sections and must stay callable until the run ends.
void GameDataRegistry::RunSectionVisitors(const IniFile& file)
{
    // A visitor may add or remove visitors; the sections see the list as it was.
    Vector<SectionVisitor, MemoryBudgets::Ini> visitors;
    visitors = GetSectionVisitors();
    for (const auto& section : file.GetSections()) {
        for (const SectionVisitor visitor : visitors)
            visitor(*section.value);
    }
}

void GameDataRegistry::CopySectionVisitors(Vector<SectionVisitor, MemoryBudgets::Ini>& visitors)
{
    visitors = GetSectionVisitors();
}

// Clearing first lets a second call rebuild the table. Without a file manager or game paths the
// table stays empty, but the visitors are still added.
void GameDataRegistry::Create()
{
    GetConfigFiles().Clear();
    const FileManager* const files = FileManager::GetInstance();
    const GamePaths* const paths = GamePaths::GetInstance();
    if (files && paths) {
        // The loose folder and every mounted package each hold some of the settings files.
        DirectoryListing listing;
        files->GetMergedDirectoryListing(paths->GetConfigDir(), listing, false, true, String());
        // Sorting fixes the order of insertion, so the handling of equal keys does not depend on
        // how the folder and packages were merged.
        std::sort(listing.begin(), listing.end(),
                  [](const String& a, const String& b) { return std::strcmp(a.CStr(), b.CStr()) < 0; });
        // Packages list full paths, the disk paths below the folder: keys are made from the latter.
        const String& configFolder = GameDirectory::GetPath(GameDirectory::Config);
        for (const String& listed : listing) {
            // Without this cut the same settings file would get one key from a package and a
            // different one from the disk.
            const String path = listed.StartsWithASCIICaseInsensitive(configFolder) ? listed.Substring(configFolder.GetSize()) : listed;
            const FilePath file = FilePath::CreateConfigFilePath(path);
            if (file.GetFileType() == FileType::Ini)
                AddConfigFile(Path::GetPathWithoutExtension(path).ToUpperASCII(), file);
        }
    }
    AddSectionVisitor(&PreloadSectionValues);
    AddSectionVisitor(&LoadCampfireEffectBank);
}

// Removes only the visitors that Create added; those added by other code stay registered.
void GameDataRegistry::Destroy()
{
    RemoveSectionVisitor(&PreloadSectionValues);
    RemoveSectionVisitor(&LoadCampfireEffectBank);
    GetConfigFiles().Clear();
}

void GameDataRegistry::AddConfigFile(const String& key, const FilePath& file)
{
    GetConfigFiles().Insert(key, file);
}

bool GameDataRegistry::FindConfigFile(const String& key, FilePath& file)
{
    return GetConfigFiles().GetValue(key, file);
}

std::uint32_t GameDataRegistry::GetConfigFileCount() { return GetConfigFiles().GetSize(); }

// Looks at values only, whatever their keys are called, so a setting needs no special name to have
// its content requested.
void GameDataRegistry::PreloadSectionValues(const IniSection& section)
{
    for (const auto& node : section.GetKeys())
        PreloadReferencedContent(node.value, true);
}

// An effect's id needs a bank and a name from two separate values, which a pass over single values
// cannot put together. Each half falls back to its campfire key on its own, so "BankName" may pair
// with "CampfireEffectName". A section that lacks either half is skipped.
void GameDataRegistry::LoadCampfireEffectBank(const IniSection& section)
{
    String bank;
    String name;
    if (!section.GetValue(String("BankName"), bank) && !section.GetValue(String("CampfireEffectFilename"), bank))
        return;
    if (!section.GetValue(String("EffectName"), name) && !section.GetValue(String("CampfireEffectName"), name))
        return;
    FxReference effect;
    effect.bank = FilePath::CreateFromPath(GameDirectory::AlternateContent, bank);
    effect.name = HString(name);
    RequestContent("Fx", ContentId(effect.bank, effect.name));
}

} // namespace Kestrum
