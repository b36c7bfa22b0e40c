#include "game/progress/CorvaneStatsEnumerator.h"

namespace Kestrum {

bool CorvaneStatsEnumerator::EnumerateStats(StatsCallback& callback)
{
    CareerStats* const stats = m_source.IsBound() ? m_source() : nullptr;
    if (!stats)
        return false;
    CareerStats copy = *stats;
    const bool result = callback.OnIntStat(RobotsKilledStatName, copy.fields[CareerStats::RobotsKilledField]);
    *stats = copy;
    return result;
}

} // namespace Kestrum
