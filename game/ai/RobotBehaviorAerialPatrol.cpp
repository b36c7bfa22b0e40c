#include "game/ai/RobotBehaviorAerialPatrol.h"

#include "game/robots/AerialPatrolRobot.h"

namespace Kestrum {

RobotBehaviorAerialPatrol::RobotBehaviorAerialPatrol(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_AerialPatrol)
    , m_pAerialRobot(dynamic_cast<AerialPatrolRobot*>(&robot))
{
}

RobotBehaviorAerialPatrol::~RobotBehaviorAerialPatrol() = default;

} // namespace Kestrum
