#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The behaviours of the robot kinds, registered by name with RobotBehaviorFactory, each with its type code. The
// suicide and pouncer choppers are chargers.
class RobotBehaviorBlimp : public RobotBehavior {
public:
    explicit RobotBehaviorBlimp(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Blimp) {}
};
class RobotBehaviorCharger : public RobotBehavior {
public:
    explicit RobotBehaviorCharger(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Chopper) {}
};
class RobotBehaviorAerialPatrol : public RobotBehavior {
public:
    explicit RobotBehaviorAerialPatrol(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_AerialPatrol) {}
};
class RobotBehaviorShooter : public RobotBehavior {
public:
    explicit RobotBehaviorShooter(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Shooter) {}
};
class RobotBehaviorSuppressor : public RobotBehavior {
public:
    explicit RobotBehaviorSuppressor(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Suppressor) {}
};
class RobotBehaviorFatboy : public RobotBehavior {
public:
    explicit RobotBehaviorFatboy(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Fatboy) {}
};
class RobotBehaviorSuicideChopper : public RobotBehaviorCharger {
public:
    explicit RobotBehaviorSuicideChopper(Robot& robot) : RobotBehaviorCharger(robot) {}
};
class RobotBehaviorPouncerChopper : public RobotBehaviorCharger {
public:
    explicit RobotBehaviorPouncerChopper(Robot& robot) : RobotBehaviorCharger(robot) {}
};
class RobotBehaviorGorilla : public RobotBehavior {
public:
    explicit RobotBehaviorGorilla(Robot& robot) : RobotBehavior(robot, RobotBehaviorType_Gorilla) {}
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
