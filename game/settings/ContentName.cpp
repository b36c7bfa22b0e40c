/*
 * Decides from the text alone whether a content name stays below its folder.
 */
#include "game/settings/ContentName.h"

namespace Kestrum {

bool IsLocalContentName(const String& name)
{
    if (name.IsEmpty() || name[0] == '/' || name[0] == '\\' || name.Find(':') != String::NotFound)
        return false;
    // With one separator, the same tests catch "..\a" and "a/.."; "a..b" still passes.
    const String normal = name.ReplaceAll(String("\\"), String("/"));
    return normal != String("..") && !normal.StartsWith(String("../")) && !normal.EndsWith(String("/..")) &&
           normal.Find(String("/../")) == String::NotFound;
}

} // namespace Kestrum
