#pragma once

#include "game/ai/RobotBehaviorCharger.h"
#include "game/ai/RobotBehaviorGorilla.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The behaviours of the robot kinds, registered by name with RobotBehaviorFactory, each with its type code.
class RobotBehaviorBlimp : public RobotBehavior {
public:
    explicit RobotBehaviorBlimp(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Blimp) {}
};
class RobotBehaviorAerialPatrol : public RobotBehavior {
public:
    explicit RobotBehaviorAerialPatrol(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_AerialPatrol) {}
};
class RobotBehaviorSuppressor : public RobotBehavior {
public:
    explicit RobotBehaviorSuppressor(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Suppressor) {}
};
class RobotBehaviorFatboy : public RobotBehavior {
public:
    explicit RobotBehaviorFatboy(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Fatboy) {}
};
class RobotBehaviorSixPack : public RobotBehavior {
public:
    explicit RobotBehaviorSixPack(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_SixPack) {}
};
class RobotBehaviorTurret : public RobotBehavior {
public:
    explicit RobotBehaviorTurret(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Turret) {}
};
class RobotBehaviorDriller : public RobotBehavior {
public:
    explicit RobotBehaviorDriller(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Driller) {}
};
class RobotBehaviorOverlord : public RobotBehavior {
public:
    explicit RobotBehaviorOverlord(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Overlord) {}
};

} // namespace Kestrum
