#pragma once

#include "core/math/Vector3D.h"

namespace Kestrum {

// Scenery that moves (a lift, a sliding platform): what characters standing on it read to go along with it.
// The level's moving geometry implements it, so characters need not know the level.
class MovingGeometry {
public:
    virtual ~MovingGeometry() = default;
    // How far the geometry moved in its last update; zero while it goes down.
    virtual Vector3D GetLastMove() const = 0;
};

} // namespace Kestrum
