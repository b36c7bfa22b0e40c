#pragma once

#include "core/containers/Delegate.h"
#include "online/CareerStats.h"
#include "online/StatsEnumerator.h"

namespace Kestrum {

// The game's one platform statistic, "stat_robots_killed": the robots-killed counter of the career stats of
// local user 0's player. The callback works on a copy, which is written back whole whatever it answers.
class CorvaneStatsEnumerator : public StatsEnumerator {
public:
    static constexpr const char* RobotsKilledStatName = "stat_robots_killed";

    // The career stats of the player of local user 0; null while there is none.
    using CareerStatsSource = Delegate<CareerStats*()>;

    explicit CorvaneStatsEnumerator(const CareerStatsSource& source = CareerStatsSource())
        : m_source(source)
    {
    }

    void SetCareerStatsSource(const CareerStatsSource& source) { m_source = source; }

    // False, calling nothing, without a player of local user 0; else the callback's answer.
    bool EnumerateStats(StatsCallback& callback) override;

private:
    CareerStatsSource m_source;
};

} // namespace Kestrum
