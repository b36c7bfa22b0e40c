#pragma once

#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// Localised texts that the game uses as printf formats, each with the argument types its callers pass: one
// letter per argument, "d" a signed 32-bit integer, "u" an unsigned one, "f" a double, "s" a text. A text is
// used as a format only when its conversions take exactly those arguments; otherwise the key's own text is
// shown, so a bad translation never reads arguments that were not passed.
struct GUIFormatKey {
    const char* key;
    const char* arguments;
};

// The table; null for a key that is not in it.
const GUIFormatKey* FindGUIFormatKey(HString key);
std::uint32_t GetGUIFormatKeyCount();
const GUIFormatKey& GetGUIFormatKey(std::uint32_t index);

// True when the text's conversions take exactly the arguments: "%%" is no conversion; flags, a width and a
// precision in digits are allowed; "*", "$", length modifiers, "%n" and "%p" are not.
bool DoesFormatTakeArguments(const char* text, const char* arguments);

// Checks every key of the table that has a loaded text against it and logs each one that fails; the number failing.
std::uint32_t CheckGUIFormatKeys();

// The localised text of a key of the table when it takes the key's arguments; else the key itself.
String GetGUIFormatText(HString key);

// Formats the key's checked text with the arguments, which must be those of the key's table entry.
String FormatGUIText(HString key, std::int32_t value);
String FormatGUIText(HString key, const String& text);
String FormatGUIText(HString key, std::int32_t first, std::int32_t second);

} // namespace Kestrum
