#include "game/ai/RobotBehaviorFatboy.h"

namespace Kestrum {

void RobotBehaviorFatboy::SetUpAttackZones() {}

bool RobotBehaviorFatboy::AreAllOilPoolsSpent() const
{
    return true;
}

void RobotBehaviorFatboy::TickOilPools(const float dt)
{
    (void)dt;
}

void RobotBehaviorFatboy::ClearOilPools() {}

void RobotBehaviorFatboy::FillOilPools() {}

void RobotBehaviorFatboy::ChooseNextOilAttackPattern() {}

void RobotBehaviorFatboy::ApplyOilAttackPattern(const std::int32_t index)
{
    (void)index;
}

void RobotBehaviorFatboy::IgniteOilPools() {}

void RobotBehaviorFatboy::EnterOilState(const std::int32_t state)
{
    (void)state;
}

void RobotBehaviorFatboy::UpdateOilSpray(const float dt)
{
    (void)dt;
}

} // namespace Kestrum
