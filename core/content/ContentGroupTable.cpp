/*
 * Gives each registered name the bit at its array index and builds masks by searching the names in
 * order. Indices are handed out in registration order and no name is removed, so a mask stays
 * valid as long as its table.
 */
#include "core/content/ContentGroupTable.h"

namespace Kestrum {

void ContentGroupTable::RegisterContentGroup(const HString name)
{
    // FindGroupIndex answers MaxGroupCount for an absent name, so any other index means a
    // duplicate, which keeps its first bit.
    if (m_count >= MaxGroupCount || FindGroupIndex(name) != MaxGroupCount)
        return;
    m_names[m_count] = name;
    ++m_count;
}

std::uint32_t ContentGroupTable::GetContentGroupMask(const HString name) const
{
    const std::uint32_t index = FindGroupIndex(name);
    // The test also keeps the shift below 32, since shifting a 32-bit value by 32 is undefined.
    return index < MaxGroupCount ? 1u << index : 0u;
}

std::uint32_t ContentGroupTable::GetContentGroupMask(const HString first, const HString second) const
{
    return GetContentGroupMask(first) | GetContentGroupMask(second);
}

std::uint32_t ContentGroupTable::FindGroupIndex(const HString name) const
{
    for (std::uint32_t index = 0; index < m_count; ++index) {
        if (m_names[index] == name)
            return index;
    }
    return MaxGroupCount;
}

ContentGroupTable& GetContentGroupTable()
{
    static ContentGroupTable table;
    return table;
}

void RegisterContentGroup(const HString name) { GetContentGroupTable().RegisterContentGroup(name); }

std::uint32_t GetContentGroupMask(const HString name) { return GetContentGroupTable().GetContentGroupMask(name); }

std::uint32_t GetContentGroupMask(const HString first, const HString second)
{
    return GetContentGroupTable().GetContentGroupMask(first, second);
}

} // namespace Kestrum
