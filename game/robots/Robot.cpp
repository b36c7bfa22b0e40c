#include "game/robots/Robot.h"

#include "game/ai/RobotBehavior.h"

namespace Kestrum {

Robot::Robot(const HString className) : m_className(className) {}

Robot::~Robot() = default;

void Robot::SetBehavior(RobotBehavior* const behavior)
{
    m_behavior.reset(behavior);
}

RobotFactory& RobotFactory::GetInstance()
{
    static RobotFactory factory;
    return factory;
}

void RobotFactory::Register(const HString name, const Creator creator)
{
    m_creators.Erase(name);
    m_creators.Insert(name, creator);
}

void RobotFactory::Clear()
{
    m_creators.Clear();
}

Robot* RobotFactory::Create(const HString name) const
{
    Creator creator = nullptr;
    return m_creators.GetValue(name, creator) && creator ? creator() : nullptr;
}

} // namespace Kestrum
