#include "game/ai/RobotBehaviorFatboy.h"

namespace Kestrum {

bool RobotBehaviorFatboy::ChooseArmAttack(std::int32_t& state)
{
    (void)state;
    return false;
}

void RobotBehaviorFatboy::UpdateArm(FatboyLimbControls& arm, const float dt)
{
    (void)arm;
    (void)dt;
}

void RobotBehaviorFatboy::UpdateArmSwipeGrab(FatboyLimbControls& arm)
{
    (void)arm;
}

void RobotBehaviorFatboy::UpdateArmGroundPound(FatboyLimbControls& arm, const float dt)
{
    (void)arm;
    (void)dt;
}

void RobotBehaviorFatboy::UpdateArmPresentation(FatboyLimbControls& arm)
{
    (void)arm;
}

void RobotBehaviorFatboy::UpdateArmDamageVolumes() {}

void RobotBehaviorFatboy::ShakeHeldPlayer(Player* const player)
{
    (void)player;
}

} // namespace Kestrum
