/*
 * Maps behaviour names to creator functions in one table shared by the whole process; registering
 * a name again replaces its creator, and an unknown name or null creator creates nothing.
 */
#include "game/ai/RobotBehavior.h"

namespace Kestrum {

RobotBehaviorFactory& RobotBehaviorFactory::GetInstance()
{
    static RobotBehaviorFactory factory;
    return factory;
}

void RobotBehaviorFactory::Register(const HString name, const Creator creator)
{
    m_creators.Erase(name);
    m_creators.Insert(name, creator);
}

void RobotBehaviorFactory::Clear()
{
    m_creators.Clear();
}

RobotBehavior* RobotBehaviorFactory::Create(const HString name, Robot& robot) const
{
    Creator creator = nullptr;
    return m_creators.GetValue(name, creator) && creator ? creator(robot) : nullptr;
}

} // namespace Kestrum
