#pragma once

#include "core/containers/Vector.h"
#include "core/content/ContentEntry.h"
#include "core/files/FilePath.h"
#include "core/settings/NamedIniRegistry.h"

#include <cstdint>

namespace Kestrum {

class BaseContentLoader;
class ContentId;
class IniFile;
class IniSection;

// The game's side of the engine's named settings registry: which settings blocks embedded in content
// are kept, and the section visitors that every stored block runs.
//
// Main thread only.
class GameDataRegistry {
public:
    using SectionVisitor = void (*)(const IniSection& section);

    // The physics-actor property names, in lower case.
    static const char* const PhysicsActorPropertyNames[];
    static const std::uint32_t PhysicsActorPropertyNameCount;

    // The registry's validate hook: true refuses the block. A block without any section, or whose only
    // section is "DefaultSection" and all of whose keys (in any letter case) are physics-actor property
    // names, is refused; any other is accepted.
    static bool ValidateNamedIni(const NamedIniKey& key, const IniFile& file);
    // The registry's notify hook: runs the section visitors over every section of the file; true.
    static bool NotifyNamedIni(const NamedIniKey& key, const IniFile& file);

    static bool IsPhysicsActorPropertyName(const String& key);
    // The validate hook's test.
    static bool IsPhysicsActorPropertyBlock(const IniFile& file);

    // Installs both hooks in the registry; RemoveHooks takes them out again.
    static void InstallHooks(NamedIniRegistry& registry);
    static void RemoveHooks(NamedIniRegistry& registry);

    // Visitors run in the order added; each is kept once.
    static void AddSectionVisitor(SectionVisitor visitor);
    static void RemoveSectionVisitor(SectionVisitor visitor);
    static void RemoveAllSectionVisitors();
    // Calls every visitor, in order, for each section of the file.
    static void RunSectionVisitors(const IniFile& file);
    // The visitors as they are now, in the order added.
    static void CopySectionVisitors(Vector<SectionVisitor, MemoryBudgets::Ini>& visitors);

    // The index of the config folder's settings files: every ".ini" below it (sub-folders too), in the loose
    // folder and in the mounted packages, keyed by its path without extension in upper case
    // ("EFFECTS\\IMPACTEFFECTS"). Create lists the folder once and
    // adds the two section visitors, PreloadSectionValues then LoadCampfireEffectBank; Destroy empties it.
    static void Create();
    static void Destroy();
    // The first file of a key stays.
    static void AddConfigFile(const String& key, const FilePath& file);
    static bool FindConfigFile(const String& key, FilePath& file);
    static std::uint32_t GetConfigFileCount();

    // The section visitor that requests the content every value of the section names.
    static void PreloadSectionValues(const IniSection& section);
    // The section visitor that requests the campfire effect a section names: its bank ("BankName", else
    // "CampfireEffectFilename") and effect ("EffectName", else "CampfireEffectName").
    static void LoadCampfireEffectBank(const IniSection& section);
};

// The "IniFile" content type: a settings file of the config folder loaded as content by IniFileContentLoader,
// read and parsed on the loading thread, whose sections then run the section visitors on the main thread.
void RegisterIniFileContentType();
void UnregisterIniFileContentType();

// Requests the content a settings value names, by the first rule that applies: an inline table (a sound
// reference, an effect reference, then each value on its own); a file whose extension has a content type;
// a settings file of the registry by name; with lists allowed, a list of such values. True when the text
// was recognised. Nested tables are followed at most MaxTableNesting deep.
bool PreloadReferencedContent(const String& text, bool allowLists);
void PreloadContentByName(const String& text);
// Requests the settings file of every robot type the spawn manager's swap list for the robot type may hand
// out at the current difficulty rating, without drawing from it; false when the type has no swap list.
bool PreloadSwapAlternatives(const String& robotName);

// The content type and folder of the files of a type that settings values may name; false for other types.
bool GetContentTypeForFileType(FileType::Type fileType, GameDirectory::Type& directory, const char*& contentType);

} // namespace Kestrum
