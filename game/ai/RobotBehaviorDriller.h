#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The burrowing gunner: patrols underground, emerges on the players' side, fires its bursts and retracts.
class RobotBehaviorDriller : public RobotBehavior {
public:
    explicit RobotBehaviorDriller(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Driller) {}
};

} // namespace Kestrum
