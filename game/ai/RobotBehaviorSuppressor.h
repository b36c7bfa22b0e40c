#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The heavy turret-gun walker: walks to spots around its spawn, plants itself, fires volleys and melees players near it.
class RobotBehaviorSuppressor : public RobotBehavior {
public:
    explicit RobotBehaviorSuppressor(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Suppressor) {}
};

} // namespace Kestrum
