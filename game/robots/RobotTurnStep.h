#pragma once

namespace Kestrum {

class RobotSettings;

// "TurnAroundRate" (degrees a second) as the radians of a turn step of dt; 0 without settings or a positive rate.
float GetTurnAroundStep(const RobotSettings* settings, float dt);

} // namespace Kestrum
