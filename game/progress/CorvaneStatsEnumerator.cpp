#include "game/progress/CorvaneStatsEnumerator.h"

namespace Kestrum {

bool CorvaneStatsEnumerator::EnumerateStats(StatsCallback& callback)
{
    CareerStats* const stats = m_source.IsBound() ? m_source() : nullptr;
    if (!stats)
        return false;
    auto kills = static_cast<std::int32_t>(stats->careerRobotKills);
    const bool result = callback.OnIntStat(RobotsKilledStatName, kills);
    stats->careerRobotKills = static_cast<std::uint32_t>(kills);
    return result;
}

} // namespace Kestrum
