#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

class RobotBehaviorGorilla : public RobotBehavior {
public:
    explicit RobotBehaviorGorilla(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Gorilla) {}
};

} // namespace Kestrum
