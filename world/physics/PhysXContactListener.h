#pragma once

#include "core/math/Vector3D.h"

#include <cstdint>

namespace Kestrum {

class Object;

class PhysXCollection;

// What physics tells an object's game component: contacts, and the actors of a collection made for it.
class PhysXContactListener {
public:
    virtual ~PhysXContactListener() = default;
    // The collection's actors were made for the owner at the end of a step (they replace its physics actor
    // component); nothing by default.
    virtual void OnPhysicsCollectionInstanced(const PhysXCollection&) {}
    // other is null when the other actor has no object (or it was released during the step).
    virtual void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                           const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) = 0;
};

} // namespace Kestrum
