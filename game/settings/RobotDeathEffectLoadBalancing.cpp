#include "game/settings/RobotDeathEffectLoadBalancing.h"

namespace Kestrum {

namespace {

RobotDeathEffectLoadBalancingComponent::Limits g_limits[RobotDeathEffectLoadBalancingComponent::KindCount] = {
    {25, 15, 4.0f},
    {20, 10, 2.0f},
};

} // namespace

void RobotDeathEffectLoadBalancingComponent::SetLimits(const std::uint32_t kind, const std::uint32_t hardCap,
                                                       const std::uint32_t softCap, const float lifetimeSpeedUpFactor)
{
    if (kind < KindCount)
        g_limits[kind] = {hardCap, softCap, lifetimeSpeedUpFactor};
}

RobotDeathEffectLoadBalancingComponent::Limits RobotDeathEffectLoadBalancingComponent::GetLimits(const std::uint32_t kind)
{
    return kind < KindCount ? g_limits[kind] : Limits();
}

} // namespace Kestrum
