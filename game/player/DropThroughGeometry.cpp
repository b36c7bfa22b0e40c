#include "core/objects/Object.h"
#include "core/text/String.h"
#include "world/components/WorldGeometryComponent.h"

namespace Kestrum {

// A platform players may drop through: world geometry whose "CanDropThrough" is set. A shape without an object
// is never one.
bool IsDropThroughGeometry(const Object* object, const String&)
{
    const auto* const geometry =
        object ? dynamic_cast<const WorldGeometryComponent*>(object->GetGameComponent()) : nullptr;
    return geometry && geometry->CanDropThrough();
}

} // namespace Kestrum
