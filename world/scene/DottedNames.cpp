/*
 * Cuts a part out of dotted path names and joins them, returning the name unchanged when there is
 * nothing to cut or prefix.
 */
#include "world/scene/DottedNames.h"

namespace Kestrum {

String GetSecondLastDottedPart(const String& name)
{
    const std::uint32_t last = name.FindLast('.');
    if (last == String::NotFound || last == 0)
        return name;
    const std::uint32_t secondLast = name.FindLast('.', last - 1);
    if (secondLast == String::NotFound)
        return name;
    // Level.Room.Door has dots at 5 and 10, so 4 characters from 6 give Room.
    return name.Substring(secondLast + 1, last - secondLast - 1);
}

String JoinDottedName(const String& prefix, const String& name)
{
    if (prefix.IsEmpty())
        return name;
    String joined;
    joined.Printf("%s%c%s", prefix.CStr(), '.', name.CStr());
    return joined;
}

} // namespace Kestrum
