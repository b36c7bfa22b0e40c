#include "game/robots/RobotBehavior.h"

namespace Kestrum {

RobotBehaviorFactory& RobotBehaviorFactory::GetInstance()
{
    static RobotBehaviorFactory factory;
    return factory;
}

void RobotBehavior::OnHeldPlayerFreed(Player&) {}

} // namespace Kestrum
