#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

class RobotBehaviorShooter : public RobotBehavior {
public:
    explicit RobotBehaviorShooter(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
};

} // namespace Kestrum
