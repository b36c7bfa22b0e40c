/*
 * Connects the named settings registry to two static hooks. The validate hook recognises blocks
 * that hold nothing but physics-actor properties, and the notify hook hands every section of a
 * file to a shared list of visitors. The list belongs to the process, not to a registry, so
 * removing the hooks leaves the visitors in place.
 */
#include "game/app/GameDataRegistry.h"

#include "core/containers/Vector.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"

namespace Kestrum {

namespace {

// Built on the first call, so a visitor can be added during static initialisation whatever the
// order of the files.
Vector<GameDataRegistry::SectionVisitor, MemoryBudgets::Ini>& GetSectionVisitors()
{
    static Vector<GameDataRegistry::SectionVisitor, MemoryBudgets::Ini> visitors;
    return visitors;
}

} // namespace

const char* const GameDataRegistry::PhysicsActorPropertyNames[] = {
    "physicstype",      "interactivity",    "mass",             "density",          "friction",
    "staticfriction",   "restitution",      "nx_bf_disable_gravity", "puttosleep", "initialvelocityx",
    "initialvelocityy", "initialvelocityz", "initialspinx",     "initialspiny",     "initialspinz",
    "masscenterx",      "masscentery",      "masscenterz",      "lastpose",
};

const std::uint32_t GameDataRegistry::PhysicsActorPropertyNameCount =
    sizeof(PhysicsActorPropertyNames) / sizeof(PhysicsActorPropertyNames[0]);

bool GameDataRegistry::ValidateNamedIni(const NamedIniKey&, const IniFile& file)
{
    return IsPhysicsActorPropertyBlock(file);
}

bool GameDataRegistry::NotifyNamedIni(const NamedIniKey&, const IniFile& file)
{
    RunSectionVisitors(file);
    return true;
}

bool GameDataRegistry::IsPhysicsActorPropertyName(const String& key)
{
    // Only the key is lowered, so a name added to the table in mixed case would never match.
    const String lowerKey = key.ToLowerASCII();
    for (const char* const name : PhysicsActorPropertyNames) {
        if (lowerKey == name)
            return true;
    }
    return false;
}

bool GameDataRegistry::IsPhysicsActorPropertyBlock(const IniFile& file)
{
    // Settled before the lookup below, which would find no default section and give the opposite
    // answer.
    if (file.GetSectionCount() == 0)
        return true;
    if (file.GetSectionCount() != 1)
        return false;
    const IniSection* const section = file.GetSection(String(IniSection::DefaultSectionName));
    if (!section)
        return false;
    // One other key is enough to fail: "Mass" and "friction" pass together, but adding "health"
    // makes the answer false. A default section without keys passes.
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

void GameDataRegistry::RemoveHooks(NamedIniRegistry& registry)
{
    // Empty hooks replace whatever is set, no matter who installed it.
    registry.SetValidateHook(NamedIniRegistry::ValidateHook());
    registry.SetNotifyHook(NamedIniRegistry::NotifyHook());
}

void GameDataRegistry::AddSectionVisitor(const SectionVisitor visitor)
{
    auto& visitors = GetSectionVisitors();
    // Null is turned away here, which lets RunSectionVisitors call each entry unchecked.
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

void GameDataRegistry::RemoveAllSectionVisitors()
{
    GetSectionVisitors().Clear();
}

void GameDataRegistry::RunSectionVisitors(const IniFile& file)
{
    // A visitor may add or remove visitors; the sections see the list as it was.
    Vector<SectionVisitor, MemoryBudgets::Ini> visitors;
    // Because of the copy, a visitor removed during the run is still called for the remaining
    // sections, and one added waits for the next run.
    visitors = GetSectionVisitors();
    for (const auto& section : file.GetSections()) {
        for (const SectionVisitor visitor : visitors)
            visitor(*section.value);
    }
}

} // namespace Kestrum
