#pragma once

#include "core/text/String.h"

namespace Kestrum {

// The text before the last "."; empty when there is no dot or the dot is the first or the last character.
String GetTextBeforeLastDot(const String& text);
// The text after the last "."; the whole text when there is no dot or the dot is the last character.
String GetTextAfterLastDot(const String& text);

} // namespace Kestrum
