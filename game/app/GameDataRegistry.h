#pragma once

#include "core/settings/NamedIniRegistry.h"

#include <cstdint>

namespace Kestrum {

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
};

} // namespace Kestrum
