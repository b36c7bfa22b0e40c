#pragma once

#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

class Object;

// What a physics contact asks of an object's game component.
class PhysXContactListener {
public:
    virtual ~PhysXContactListener() = default;
    // other is null when the other actor has no object (or it was released during the step).
    virtual void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                           const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) = 0;
};

} // namespace Kestrum
