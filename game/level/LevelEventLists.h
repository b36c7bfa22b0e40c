#pragma once

#include "core/containers/Vector.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class Object;

// Lists the level's event components read: at most this many entries each; the rest are left out with a line.
constexpr std::uint32_t MaxLevelEventListEntries = 64;

// The key's comma list (commas inside parentheses do not split; unbalanced parentheses make the key absent),
// kept to MaxLevelEventListEntries. False, with the list emptied, when the key is absent.
bool ReadLevelNameList(const IniSection& section, const String& key, Vector<String, MemoryBudgets::Game>& names);
bool ReadLevelNumberList(const IniSection& section, const String& key, Vector<float, MemoryBudgets::Game>& numbers);

// A name the data gives joined to the owner's scope: "<scope>.<name>" when the owner's path is not empty.
String ScopeLevelObjectName(const String& name, const Object* owner);

} // namespace Kestrum
