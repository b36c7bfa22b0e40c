/*
 * Limits how many robot bits and ragdolls are made and how long they linger. Components link
 * themselves into a per-kind budget when constructed and leave it when destroyed, while
 * AllowEffects reads the same budget before new pieces are made. The first test in a new frame
 * restarts the count of made pieces and may speed up the live ones. The budgets are plain globals
 * without locks.
 */
#include "game/settings/RobotDeathEffectLoadBalancing.h"

#include "core/objects/Object.h"
#include "game/services/GameServices.h"
#include "world/components/LifetimeComponent.h"

#include <cmath>
#include <cstdio>
#include <limits>

namespace Kestrum {

namespace {

using RobotDeathEffectLimits = RobotDeathEffectLoadBalancingComponent::Limits;

// Marks "no frame yet", so that a first test in frame 0 still counts as a new frame.
constexpr std::uint32_t RobotDeathEffectNoFrame = std::numeric_limits<std::uint32_t>::max();
// Indexed by kind, in the order of RobotDeathEffectKind; used in the log messages.
const char* const RobotDeathEffectKindNames[RobotDeathEffectLoadBalancingComponent::KindCount] = {"robot bits",
                                                                                                   "ragdolls"};

// The list runs through the components' own links and owns none of them. The count
// createdThisFrame is set back by AllowEffects alone, so without tests it keeps adding up over
// several frames.
struct RobotDeathEffectBudget {
    RobotDeathEffectLoadBalancingComponent* first = nullptr;
    RobotDeathEffectLoadBalancingComponent* last = nullptr;
    std::uint32_t liveCount = 0;
    std::uint32_t createdThisFrame = 0;
    std::uint32_t lastTestedFrame = RobotDeathEffectNoFrame;
    std::uint32_t lastRefusalLogFrame = RobotDeathEffectNoFrame;
    RobotDeathEffectLimits limits;
};

// The inner braces are hard cap, soft cap and speed-up factor: for robot bits 25, 15 and 4.
RobotDeathEffectBudget g_robotDeathEffectBudgets[RobotDeathEffectLoadBalancingComponent::KindCount] = {
    {nullptr, nullptr, 0, 0, RobotDeathEffectNoFrame, RobotDeathEffectNoFrame, {25, 15, 4.0f}},
    {nullptr, nullptr, 0, 0, RobotDeathEffectNoFrame, RobotDeathEffectNoFrame, {20, 10, 2.0f}},
};

} // namespace

RobotDeathEffectLoadBalancingComponent::RobotDeathEffectLoadBalancingComponent(const std::uint32_t kind)
    : Component(ComponentTypes::Unknown, String()), m_kind(static_cast<std::int32_t>(kind))
{
    if (kind >= KindCount) {
        // The destructor knows by -1 that this component was never linked or counted.
        m_kind = -1;
        return;
    }
    RobotDeathEffectBudget& budget = g_robotDeathEffectBudgets[kind];
    // Joins at the tail, which keeps the list ordered from oldest to newest.
    m_previous = budget.last;
    if (budget.last)
        budget.last->m_next = this;
    else
        budget.first = this;
    budget.last = this;
    ++budget.liveCount;
    ++budget.createdThisFrame;
}

RobotDeathEffectLoadBalancingComponent::~RobotDeathEffectLoadBalancingComponent()
{
    if (m_kind < 0)
        return;
    RobotDeathEffectBudget& budget = g_robotDeathEffectBudgets[m_kind];
    // A missing neighbour means this piece was an end of the list, so the budget's own pointer
    // moves instead. Removing the last remaining piece leaves both ends null.
    if (m_previous)
        m_previous->m_next = m_next;
    else
        budget.first = m_next;
    if (m_next)
        m_next->m_previous = m_previous;
    else
        budget.last = m_previous;
    --budget.liveCount;
}

void RobotDeathEffectLoadBalancingComponent::SetLimits(const std::uint32_t kind, const std::uint32_t hardCap,
                                                       const std::uint32_t softCap, const float lifetimeSpeedUpFactor)
{
    // The comparison is false for a value that is not a number, so that also falls to 1.
    if (kind < KindCount)
        g_robotDeathEffectBudgets[kind].limits = {hardCap, softCap,
                                                  lifetimeSpeedUpFactor >= 1.0f ? lifetimeSpeedUpFactor : 1.0f};
}

RobotDeathEffectLoadBalancingComponent::Limits RobotDeathEffectLoadBalancingComponent::GetLimits(const std::uint32_t kind)
{
    return kind < KindCount ? g_robotDeathEffectBudgets[kind].limits : Limits();
}

bool RobotDeathEffectLoadBalancingComponent::AllowEffects(const std::uint32_t kind, const std::uint32_t count)
{
    // Without a state service the test runs as frame 0.
    const GameStateService* const state = GameServices::State();
    return AllowEffects(kind, count, state ? state->GetUpdateCount() : 0);
}

bool RobotDeathEffectLoadBalancingComponent::AllowEffects(const std::uint32_t kind, const std::uint32_t count,
                                                          const std::uint32_t frame)
{
    if (kind >= KindCount)
        return false;
    RobotDeathEffectBudget& budget = g_robotDeathEffectBudgets[kind];
    const Limits& limits = budget.limits;
    // The restart comes before the hard cap test, so a new frame is not refused for pieces made in
    // an earlier one. It also means that pieces made in this frame before its first test are not
    // counted.
    if (frame != budget.lastTestedFrame) {
        budget.createdThisFrame = 0;
        // Widened: a live count near the top of the range plus a large request must not wrap below the cap.
        if (static_cast<std::uint64_t>(budget.liveCount) + count >= limits.softCap) {
            // With a soft cap of 15, 10 live pieces and 5 asked are enough to get here. This
            // speeds pieces up but refuses nothing; the hard cap alone decides the result.
            const std::uint32_t spedUp = SpeedUpLivePieces(kind, limits.lifetimeSpeedUpFactor);
            std::fprintf(stderr, "RobotDeathEffects: %s soft cap %u reached in frame %u: %u live, %u more asked, "
                         "%u lifetimes sped up x%g\n",
                         RobotDeathEffectKindNames[kind], limits.softCap, frame, budget.liveCount, count, spedUp,
                         static_cast<double>(limits.lifetimeSpeedUpFactor));
        }
        // Noting the frame keeps later tests in it from multiplying the speeds again.
        budget.lastTestedFrame = frame;
    }
    // Compares what is already made, not the request: at a cap of 25, 25 made pieces still allow
    // another batch of any size, and 26 refuse it.
    if (budget.createdThisFrame <= limits.hardCap)
        return true;
    // One message per kind and frame, however many requests are refused.
    if (budget.lastRefusalLogFrame != frame) {
        budget.lastRefusalLogFrame = frame;
        std::fprintf(stderr, "RobotDeathEffects: %s hard cap %u leaves out %u pieces in frame %u: %u made this frame\n",
                     RobotDeathEffectKindNames[kind], limits.hardCap, count, frame, budget.createdThisFrame);
    }
    return false;
}

// Uses kind as an index unchecked; AllowEffects has tested it. The factor builds on the current
// speed, so with a factor of 4 a piece caught in two frames runs 16 times as fast.
std::uint32_t RobotDeathEffectLoadBalancingComponent::SpeedUpLivePieces(const std::uint32_t kind, const float factor)
{
    std::uint32_t spedUp = 0;
    for (RobotDeathEffectLoadBalancingComponent* piece = g_robotDeathEffectBudgets[kind].first; piece;
         piece = piece->m_next) {
        const Object* const owner = piece->GetOwner();
        // Only lifetime components take the lifetime type index.
        auto* const life =
            owner ? static_cast<LifetimeComponent*>(owner->GetComponentByType(ComponentTypes::Lifetime)) : nullptr;
        // Such a piece still counts as live, so the number sped up can be lower than the live
        // count.
        if (!life)
            continue;
        // Kept finite: an endless speed times a frame of no time would leave the piece's age undefined.
        const float scale = life->GetTimeScale() * factor;
        life->SetTimeScale(std::isfinite(scale) ? scale : std::numeric_limits<float>::max());
        ++spedUp;
    }
    return spedUp;
}

std::uint32_t RobotDeathEffectLoadBalancingComponent::GetLiveCount(const std::uint32_t kind)
{
    return kind < KindCount ? g_robotDeathEffectBudgets[kind].liveCount : 0;
}

// Between a frame's start and its first AllowEffects call this still includes pieces from earlier
// frames.
std::uint32_t RobotDeathEffectLoadBalancingComponent::GetCreatedThisFrame(const std::uint32_t kind)
{
    return kind < KindCount ? g_robotDeathEffectBudgets[kind].createdThisFrame : 0;
}

RobotDeathEffectLoadBalancingComponent* RobotDeathEffectLoadBalancingComponent::GetFirst(const std::uint32_t kind)
{
    return kind < KindCount ? g_robotDeathEffectBudgets[kind].first : nullptr;
}

} // namespace Kestrum
