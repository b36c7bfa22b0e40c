#include "game/ai/RobotBehaviorOverlord.h"

#include "game/robots/StationaryRobot.h"

namespace Kestrum {

RobotBehaviorOverlord::RobotBehaviorOverlord(Robot& robot)
    : RobotBehavior(robot, RobotBehaviorType_Overlord), m_pRobot(dynamic_cast<StationaryRobot*>(&robot))
{
}

RobotBehaviorOverlord::~RobotBehaviorOverlord() = default;

void RobotBehaviorOverlord::SetMovementState(const std::int32_t value)
{
    SetState((GetState() & ~7) | (value & 7));
}

void RobotBehaviorOverlord::SetAttackState(const std::int32_t value)
{
    SetState((GetState() & ~(7 << 3)) | ((value & 7) << 3));
}

void RobotBehaviorOverlord::Emerge()
{
    SetMovementState(Movement_Emerge);
}

void RobotBehaviorOverlord::ReturnToIdle()
{
    SetMovementState(Movement_Idle);
}

void RobotBehaviorOverlord::RegisterAnimationParameter(const HString name)
{
    (void)name;
}

void RobotBehaviorOverlord::SelectAnimationParameter(const HString name)
{
    (void)name;
}

void RobotBehaviorOverlord::ClearAnimationParameters() {}

} // namespace Kestrum
