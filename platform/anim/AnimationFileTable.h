#pragma once

#include "platform/anim/AnimMemory.h"

#include <cstddef>
#include <cstdint>

namespace Kestrum::Anim {

// Names of the animation files by animation id (asset type 9). Text form, one line an animation:
//   file <animation id> <name>
// A name is relative to the bundle's folder and stays inside it: rooted names, drive letters and ".."
// segments are refused, and so is the whole table.
class AnimationFileTable {
public:
    // Null, with a warning, for a faulty text or an unsafe name.
    static AnimationFileTable* Locate(const char* text, std::size_t size);
    static void Dislocate(AnimationFileTable* table);

    // True for a name that can only resolve inside the bundle's folder.
    static bool IsSafeFileName(const char* name);

    // Null when the table has no file for the id.
    const char* GetFileName(std::uint32_t animationId) const;
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_entries.size()); }

private:
    struct Entry {
        std::uint32_t id = 0;
        RuntimeString name;
    };

    RuntimeVector<Entry> m_entries;
};

} // namespace Kestrum::Anim
