#pragma once

#include "game/ai/RobotBehaviorAerialPatrol.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotBehaviorCharger.h"
#include "game/ai/RobotBehaviorDriller.h"
#include "game/ai/RobotBehaviorGorilla.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/RobotBehaviorSuppressor.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The behaviours of the robot kinds, registered by name with RobotBehaviorFactory, each with its type code.
class RobotBehaviorFatboy : public RobotBehavior {
public:
    explicit RobotBehaviorFatboy(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Fatboy) {}
};
class RobotBehaviorOverlord : public RobotBehavior {
public:
    explicit RobotBehaviorOverlord(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Overlord) {}
};

} // namespace Kestrum
