#pragma once

#include "core/objects/ObjectName.h"
#include "core/text/String.h"

namespace Kestrum {

// Level objects carry dotted path names ("Level.Room.Door"). The core splits them
// (GetTextBeforeLastDot, GetTextAfterLastDot); these two complete the set.

// The text between the second-last and the last dot; the whole name when it has fewer than two dots.
String GetSecondLastDottedPart(const String& name);
// The name alone when the prefix is empty, else prefix, '.', name.
String JoinDottedName(const String& prefix, const String& name);

} // namespace Kestrum
