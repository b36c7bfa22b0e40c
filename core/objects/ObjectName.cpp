/*
 * Splits a dotted name at its last dot: "a.b.c" gives "a.b" and "c".
 */
#include "core/objects/ObjectName.h"

namespace Kestrum {

String GetTextBeforeLastDot(const String& text)
{
    const std::uint32_t dot = text.FindLast('.');
    if (dot == String::NotFound || dot == 0 || dot + 1 == text.GetSize())
        return String();
    return text.Substring(0, dot);
}

String GetTextAfterLastDot(const String& text)
{
    const std::uint32_t dot = text.FindLast('.');
    // No test for a leading dot here: ".b" yields "b", though its text before the dot is empty.
    if (dot == String::NotFound || dot + 1 == text.GetSize())
        return text;
    return text.Substring(dot + 1);
}

} // namespace Kestrum
