#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

// Names of content groups, each with a bit in a 32-bit group mask: the n-th name registered gets
// bit n. At most 32 names; later ones are ignored. The process-wide table is reached through the
// free functions below; separate instances serve tests.
class ContentGroupTable {
public:
    static constexpr std::uint32_t MaxGroupCount = 32;

    // Adds the name unless it is present or the table is full.
    void RegisterContentGroup(HString name);

    // The bit of the name; 0 for a name not registered.
    std::uint32_t GetContentGroupMask(HString name) const;
    std::uint32_t GetContentGroupMask(HString first, HString second) const;

    std::uint32_t GetGroupCount() const { return m_count; }

private:
    // MaxGroupCount when absent.
    std::uint32_t FindGroupIndex(HString name) const;

    HString m_names[MaxGroupCount];
    std::uint32_t m_count = 0;
};

// Every content group at once.
constexpr std::uint32_t AllContentGroups = 0xFFFFFFFFu;

ContentGroupTable& GetContentGroupTable();
void RegisterContentGroup(HString name);
std::uint32_t GetContentGroupMask(HString name);
std::uint32_t GetContentGroupMask(HString first, HString second);

} // namespace Kestrum
