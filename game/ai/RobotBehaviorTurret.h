#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The fixed gun turret on a stationary robot: picks a player, turns its barrel toward him at a limited rate and fires
// in a cycle of aim, spin-up, burst and spin-down, heating up as it fires.
class RobotBehaviorTurret : public RobotBehavior {
public:
    explicit RobotBehaviorTurret(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Turret) {}
};

} // namespace Kestrum
