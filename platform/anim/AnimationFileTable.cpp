/*
 * Parses the table text line by line into id and name pairs and answers lookups by a linear search
 * over them. Locate builds the table on the runtime's memory and gives it out only when every line
 * has passed; the first bad line destroys the partial table. A table from Locate has to go back
 * through Dislocate, which runs the destructor before freeing the block.
 */
#include "platform/anim/AnimationFileTable.h"

#include "platform/anim/TextReader.h"

#include <new>
#include <string_view>

namespace Kestrum::Anim {

AnimationFileTable* AnimationFileTable::Locate(const char* const text, const std::size_t size)
{
    AnimationFileTable* const table = new (Memory::AllocateOrDie(sizeof(AnimationFileTable), alignof(AnimationFileTable))) AnimationFileTable();
    TextReader reader(text, size);
    bool ok = true;
    while (ok && reader.NextLine()) {
        std::uint64_t id = 0;
        ok = reader.Is(0, "file") && reader.GetTokenCount() == 3 && reader.ReadUnsigned(1, 0xFFFFFFFFu, id);
        if (!ok)
            break;
        Entry entry;
        entry.id = static_cast<std::uint32_t>(id);
        entry.name.assign(reader.GetToken(2));
        if (!IsSafeFileName(entry.name.c_str())) {
            ReportWarning("the animation file name \"%s\" leaves the bundle's folder; the bundle is refused",
                          entry.name.c_str());
            Dislocate(table);
            return nullptr;
        }
        // An id may appear once; a second line for it makes the table faulty instead of replacing
        // the first name.
        ok = table->GetFileName(entry.id) == nullptr;
        if (ok)
            table->m_entries.push_back(entry);
    }
    if (!ok) {
        ReportWarning("animation file table is faulty at line %u", reader.GetLineNumber());
        Dislocate(table);
        return nullptr;
    }
    return table;
}

void AnimationFileTable::Dislocate(AnimationFileTable* const table)
{
    if (!table)
        return;
    table->~AnimationFileTable();
    Memory::Free(table);
}

bool AnimationFileTable::IsSafeFileName(const char* const name)
{
    if (!name)
        return false;
    const std::string_view text(name);
    // A colon is refused at any place in the name, not just after a drive letter.
    if (text.empty() || text.front() == '\\' || text.front() == '/' || text.find(':') != std::string_view::npos)
        return false;
    std::size_t start = 0;
    // Both slashes separate segments on every platform. When no separator is left, end is the
    // text's size, so start passes it and the loop stops.
    while (start <= text.size()) {
        std::size_t end = text.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = text.size();
        // Blanks around a segment are dropped before the comparison: "a/ .. /b" is refused for its
        // middle segment, while "a..b" is a single segment and passes.
        std::string_view segment = text.substr(start, end - start);
        while (!segment.empty() && (segment.front() == ' ' || segment.front() == '\t'))
            segment.remove_prefix(1);
        while (!segment.empty() && (segment.back() == ' ' || segment.back() == '\t'))
            segment.remove_suffix(1);
        if (segment == "..")
            return false;
        start = end + 1;
    }
    return true;
}

// The returned text belongs to the table's entry and is valid until the table is dislocated.
const char* AnimationFileTable::GetFileName(const std::uint32_t animationId) const
{
    for (const Entry& entry : m_entries) {
        if (entry.id == animationId)
            return entry.name.c_str();
    }
    return nullptr;
}

} // namespace Kestrum::Anim
