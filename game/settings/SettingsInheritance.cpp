/*
 * Builds the messages for a walk up "InheritsFrom" names that ended early. The walk passes the
 * sections it found, leaf first, and the name that stopped it; both are joined into one chain for
 * the text. A walk that ended at a root prints nothing.
 */
#include "game/settings/SettingsInheritance.h"

#include <cstdio>

namespace Kestrum {

String FormatInheritanceChain(const SettingsTextList& names)
{
    String text;
    for (const String& name : names) {
        if (!text.IsEmpty())
            text += " -> ";
        text += name;
    }
    return text;
}

void ReportInheritanceChainEnd(const char* const what, const InheritanceChainEnd end, const SettingsTextList& walked,
                               const String& stop, const std::uint32_t maxDepth)
{
    SettingsTextList names = walked;
    // The stopping name is not among the walked ones, so it is added to a copy. With A inheriting
    // from B and B from A, walked is A, B and stop is A: the chain reads "A -> B -> A" and the
    // record is read from "B" down.
    names.PushBack(stop);
    const String chain = FormatInheritanceChain(names);
    switch (end) {
    case InheritanceChainEnd::Cycle:
        std::fprintf(stderr, "Settings: %s \"InheritsFrom\" chain %s loops; it is read from \"%s\" down\n", what,
                     chain.CStr(), walked.IsEmpty() ? "" : walked[walked.GetSize() - 1].CStr());
        break;
    case InheritanceChainEnd::MissingParent:
        // Nothing walked means that the leaf itself has no section, so there is no chain to show.
        if (walked.IsEmpty())
            std::fprintf(stderr, "Settings: %s \"%s\" has no section of its name; it is not read\n", what, stop.CStr());
        else
            std::fprintf(stderr, "Settings: %s \"InheritsFrom\" chain %s names a missing section \"%s\"; it is read from \"%s\" down\n",
                         what, chain.CStr(), stop.CStr(), walked[walked.GetSize() - 1].CStr());
        break;
    case InheritanceChainEnd::TooDeep:
        std::fprintf(stderr, "Settings: %s \"InheritsFrom\" chain %s is deeper than %u; it is read from \"%s\" down\n",
                     what, chain.CStr(), maxDepth, walked.IsEmpty() ? "" : walked[walked.GetSize() - 1].CStr());
        break;
    case InheritanceChainEnd::Root:
        break;
    }
}

} // namespace Kestrum
