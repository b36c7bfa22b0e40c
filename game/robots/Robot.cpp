#include "game/robots/Robot.h"

#include "game/robots/RobotBehavior.h"
#include "game/robots/RobotDamageBehavior.h"
#include "online/NetworkManager.h"

namespace Kestrum {

Robot::Robot(const HString className) : m_className(className) {}

Robot::~Robot() = default;

void Robot::SetBehavior(RobotBehavior* const behavior)
{
    m_behavior.reset(behavior);
}

void Robot::SetDamageBehavior(RobotDamageBehavior* const behavior)
{
    m_damageBehavior.reset(behavior);
}

void Robot::BindCoreCalls(NetworkManager& network)
{
    (void)network;
}

RobotFactory& RobotFactory::GetInstance()
{
    static RobotFactory factory;
    return factory;
}

} // namespace Kestrum
