/*
 * Reads capped lists of names or numbers from a settings section and puts names into an owner's
 * scope. Both readers replace the caller's list and go through the same cap, so they differ just
 * in the entry type.
 */
#include "game/level/LevelEventLists.h"

#include "core/objects/Object.h"
#include "core/settings/IniSection.h"
#include "world/scene/DottedNames.h"

#include <cstdio>

namespace Kestrum {

namespace {

template <typename T>
void CapLevelEventList(const IniSection& section, const String& key, Vector<T, MemoryBudgets::Game>& items)
{
    if (items.GetSize() <= MaxLevelEventListEntries)
        return;
    std::fprintf(stderr, "Level: \"%s\" %s lists %u entries; the first %u are kept\n", section.GetName().CStr(),
                 key.CStr(), static_cast<unsigned>(items.GetSize()), static_cast<unsigned>(MaxLevelEventListEntries));
    // Entries leave from the back, so the kept ones hold their order: a list of 70 loses its last
    // 6.
    while (items.GetSize() > MaxLevelEventListEntries)
        items.PopBack();
}

} // namespace

bool ReadLevelNameList(const IniSection& section, const String& key, Vector<String, MemoryBudgets::Game>& names)
{
    names.Clear();
    if (!section.GetValue(key, names)) {
        // Cleared again because a failed read could have left entries behind.
        names.Clear();
        return false;
    }
    CapLevelEventList(section, key, names);
    return true;
}

bool ReadLevelNumberList(const IniSection& section, const String& key, Vector<float, MemoryBudgets::Game>& numbers)
{
    numbers.Clear();
    if (!section.GetValue(key, numbers)) {
        numbers.Clear();
        return false;
    }
    CapLevelEventList(section, key, numbers);
    return true;
}

String ScopeLevelObjectName(const String& name, const Object* const owner)
{
    // Without an owner or a path there is no scope, and the name comes back unchanged.
    if (!owner || owner->GetPath().IsEmpty())
        return name;
    return JoinDottedName(owner->GetPath(), name);
}

} // namespace Kestrum
