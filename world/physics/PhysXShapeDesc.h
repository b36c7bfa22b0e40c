#pragma once

#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"

#include <cstdint>

namespace Kestrum {

// A single-shape actor as gameplay code describes it: characters, pickups, projectiles and hazards
// fill one and ask the scene for the actor.
class PhysXShapeDesc {
public:
    enum Kind : std::int32_t {
        Box = 0,
        Capsule = 1,
        Plane = 2,
        Sphere = 3,
        None = 5,
    };

    virtual ~PhysXShapeDesc() = default;

    // Any value but 0 to 3 creates nothing.
    std::int32_t kind = None;
    Vector3D halfExtents;
    float capsuleRadius = 0.0f;
    float capsuleHeight = 0.0f;
    Vector3D planeNormal{0.0f, 0.0f, 1.0f};
    float planeDistance = 0.0f;
    float sphereRadius = 0.0f;
    // Also used for the mass.
    float density = 0.0f;
    Vector3D position;
    Quaternion orientation;
    // Shape and actor group.
    std::uint16_t collisionGroup = 0;
    // Stored in the actor's user data.
    ObjectHandle owner;
    // Spheres only.
    bool continuousCollision = false;
    Vector3D scale{1.0f, 1.0f, 1.0f};
};

} // namespace Kestrum
