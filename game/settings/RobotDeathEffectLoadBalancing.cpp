#include "game/settings/RobotDeathEffectLoadBalancing.h"

namespace Kestrum {

namespace {

RobotDeathEffectLoadBalancingComponent::Limits g_limits[RobotDeathEffectLoadBalancingComponent::KindCount] = {
    {25, 15, 4.0f},
    {20, 10, 2.0f},
};

struct FrameBudget {
    std::uint32_t frame = 0;
    std::uint32_t made = 0;
};
FrameBudget g_budgets[RobotDeathEffectLoadBalancingComponent::KindCount];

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

bool RobotDeathEffectLoadBalancingComponent::AllowEffect(const std::uint32_t kind, const std::uint32_t pieces,
                                                         const std::uint32_t frame)
{
    if (kind >= KindCount)
        return false;
    FrameBudget& budget = g_budgets[kind];
    if (budget.frame != frame) {
        budget.frame = frame;
        budget.made = 0;
    }
    const Limits& limits = g_limits[kind];
    if ((limits.hardCap > 0 && pieces > limits.hardCap) ||
        (limits.softCap > 0 && budget.made + pieces > limits.softCap))
        return false;
    budget.made += pieces;
    return true;
}

} // namespace Kestrum
