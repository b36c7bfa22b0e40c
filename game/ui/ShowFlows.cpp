/*
 * Keeps a table of named functions and runs one by its name. Registering, running and listing
 * share a single table, and lookups go through FindShowFlow, so a name that cannot be registered
 * twice also resolves to one flow.
 */
#include "game/ui/ShowFlows.h"

#include "core/containers/Vector.h"

#include <cstdio>

namespace Kestrum {

namespace {

struct NamedShowFlow {
    String name;
    ShowFlow flow = nullptr;
};

Vector<NamedShowFlow, MemoryBudgets::UI>& GetShowFlowTable()
{
    // Built on first use, so a registration made during static initialization finds a ready table.
    static Vector<NamedShowFlow, MemoryBudgets::UI> flows;
    return flows;
}

const NamedShowFlow* FindShowFlow(const String& name)
{
    for (const NamedShowFlow& entry : GetShowFlowTable()) {
        if (entry.name.CompareASCIICaseInsensitive(name) == 0)
            return &entry;
    }
    return nullptr;
}

} // namespace

bool RegisterShowFlow(const String& name, const ShowFlow flow)
{
    if (name.IsEmpty() || !flow || FindShowFlow(name))
        return false;
    GetShowFlowTable().PushBack(NamedShowFlow{name, flow});
    return true;
}

bool RunShowFlow(const String& name)
{
    const NamedShowFlow* const entry = FindShowFlow(name);
    if (!entry) {
        std::fprintf(stderr, "GUI: no flow named \"%s\"; known flows: %s\n", name.CStr(), ListShowFlows().CStr());
        return false;
    }
    std::fprintf(stderr, "GUI: flow \"%s\"\n", entry->name.CStr());
    // The entry points into the table, which the flow itself may change, so it is not read after
    // this call.
    entry->flow();
    return true;
}

String ListShowFlows()
{
    String names;
    for (const NamedShowFlow& entry : GetShowFlowTable()) {
        if (!names.IsEmpty())
            names.Append(", ");
        names.Append(entry.name);
    }
    return names.IsEmpty() ? String("(none)") : names;
}

void ClearShowFlows()
{
    GetShowFlowTable().Clear();
}

} // namespace Kestrum
