#pragma once

#include "core/math/Vector3D.h"
#include "game/ai/RobotGunnery.h"

#include <cmath>

namespace Kestrum {

// What the walking robots' velocity rules share.
namespace GroundDrive {

// 1/dt for a step that takes time; 0 for a step of no time (at most RobotGunnery::Epsilon) or of no number, so a
// term that reaches a velocity within the step adds nothing and the next real step does it.
inline float InverseStep(const float dt)
{
    return std::isfinite(dt) && dt > RobotGunnery::Epsilon ? 1.0f / dt : 0.0f;
}

// The acceleration that stops the robot's motion along the ground of the given normal within the step.
inline Vector3D BrakeAlongGround(const Vector3D& normal, const float velocityX, const float inverseDt)
{
    const Vector3D along(normal.z, normal.y, -normal.x);
    return along * (-velocityX * inverseDt);
}

} // namespace GroundDrive
} // namespace Kestrum
