/*
 * Scales a per-second turning rate to one frame: 180 degrees at dt 0.5 gives about 1.571 radians.
 */
#include "game/robots/RobotTurnStep.h"

#include "core/math/MathFunctions.h"
#include "game/settings/RobotSettings.h"

namespace Kestrum {

float GetTurnAroundStep(const RobotSettings* const settings, const float dt)
{
    // The negated test also sends a NaN rate to 0.
    if (!settings || !(settings->turnAroundRate > 0.0f))
        return 0.0f;
    return DegreesToRadians(settings->turnAroundRate) * dt;
}

} // namespace Kestrum
