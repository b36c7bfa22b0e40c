#pragma once

#include "game/settings/SettingsBase.h"

#include <cstdint>

namespace Kestrum {

// How a walk up "InheritsFrom" names ended.
enum class InheritanceChainEnd : std::uint8_t {
    Root,          // a section without a parent
    Cycle,         // a name met a second time
    MissingParent, // a parent whose section was not found
    TooDeep,       // more levels than the limit
};

// "Child -> Parent -> Root": the names from the first in the list to the last.
String FormatInheritanceChain(const SettingsTextList& names);

// Walks a record's "InheritsFrom" names up from the leaf. findParent(name, parent) answers whether the
// name's section exists and, when it does, sets its parent ("" for none). The chain is returned root first,
// leaf last, holding only sections that exist; a cycle, a missing parent or more than maxDepth levels
// stop the walk there, with a message of the kind of record and the whole chain walked. Without the leaf's
// own section the chain is empty and the end is MissingParent.
template <typename FindParent>
InheritanceChainEnd WalkInheritanceChain(const char* what, const String& leaf, const std::uint32_t maxDepth,
                                         FindParent&& findParent, SettingsTextList& chain);

void ReportInheritanceChainEnd(const char* what, InheritanceChainEnd end, const SettingsTextList& walked,
                               const String& stop, std::uint32_t maxDepth);

template <typename FindParent>
InheritanceChainEnd WalkInheritanceChain(const char* what, const String& leaf, const std::uint32_t maxDepth,
                                         FindParent&& findParent, SettingsTextList& chain)
{
    SettingsTextList walked;
    String name = leaf;
    InheritanceChainEnd end = InheritanceChainEnd::Root;
    for (;;) {
        String parent;
        if (!findParent(name, parent)) {
            end = InheritanceChainEnd::MissingParent;
            break;
        }
        walked.PushBack(name);
        if (parent.IsEmpty())
            break;
        bool seen = false;
        for (const String& earlier : walked)
            seen = seen || earlier.ToLowerASCII() == parent.ToLowerASCII();
        if (seen) {
            end = InheritanceChainEnd::Cycle;
            name = parent;
            break;
        }
        if (walked.GetSize() >= maxDepth) {
            end = InheritanceChainEnd::TooDeep;
            name = parent;
            break;
        }
        name = parent;
    }
    if (end != InheritanceChainEnd::Root)
        ReportInheritanceChainEnd(what, end, walked, name, maxDepth);
    chain.Clear();
    for (std::uint32_t index = walked.GetSize(); index > 0; --index)
        chain.PushBack(walked[index - 1]);
    return end;
}

} // namespace Kestrum
