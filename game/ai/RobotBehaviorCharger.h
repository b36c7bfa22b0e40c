#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The suicide and pouncer choppers are chargers.
class RobotBehaviorCharger : public RobotBehavior {
public:
    explicit RobotBehaviorCharger(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Chopper) {}
};
class RobotBehaviorSuicideChopper : public RobotBehaviorCharger {
public:
    explicit RobotBehaviorSuicideChopper(Robot& robot) : RobotBehaviorCharger(robot) {}
};
class RobotBehaviorPouncerChopper : public RobotBehaviorCharger {
public:
    explicit RobotBehaviorPouncerChopper(Robot& robot) : RobotBehaviorCharger(robot) {}
};

} // namespace Kestrum
