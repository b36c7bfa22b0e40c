#include "core/objects/Object.h"
#include "core/text/String.h"

namespace Kestrum {

// Until world geometry carries its "CanDropThrough" flag, a platform is one by its physics actor's name.
bool IsDropThroughGeometry(const Object*, const String& actorName)
{
    return actorName.StartsWith(String("DropThrough"));
}

} // namespace Kestrum
