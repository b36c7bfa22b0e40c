#include "game/progress/CorvaneStatsEnumerator.h"

#include <algorithm>
#include <cstdint>

namespace Kestrum {

bool CorvaneStatsEnumerator::EnumerateStats(StatsCallback& callback)
{
    CareerStats* const stats = m_source.IsBound() ? m_source() : nullptr;
    if (!stats)
        return false;
    const std::int64_t level = m_levelKills.IsBound() ? m_levelKills() : 0u;
    const std::int64_t total = std::min<std::int64_t>(stats->careerRobotKills + level, INT32_MAX);
    auto kills = static_cast<std::int32_t>(total);
    const bool result = callback.OnIntStat(RobotsKilledStatName, kills);
    // A value the callback left as it was keeps the career's, which may be beyond the statistic's range.
    if (kills != total)
        stats->careerRobotKills = static_cast<std::uint32_t>(std::max<std::int64_t>(kills - level, 0));
    return result;
}

} // namespace Kestrum
