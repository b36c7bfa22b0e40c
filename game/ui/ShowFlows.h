#pragma once

#include "core/text/String.h"

namespace Kestrum {

// Named screen flows a developer opens directly, from the console's "show <flow>" or the command line's
// "-show=<flow>". Main thread only.
using ShowFlow = void (*)();

// False when the name is empty, the flow is null or the name (ASCII case ignored) is taken.
bool RegisterShowFlow(const String& name, ShowFlow flow);
// Runs the flow of that name (ASCII case ignored). An unknown name runs nothing, logs a line naming it and the
// known flows, and is false.
bool RunShowFlow(const String& name);
// The known flows' names, in registration order, separated by ", "; "(none)" when there are none.
String ListShowFlows();
// Forgets every flow.
void ClearShowFlows();

} // namespace Kestrum
