#pragma once

#include "core/containers/Delegate.h"
#include "online/CareerStats.h"
#include "online/StatsEnumerator.h"

namespace Kestrum {

// The game's one platform statistic, "stat_robots_killed": the robots-killed counter of the career stats of
// local user 0's player, with the robots that player killed in the level not yet counted into the career. The
// callback works on that sum, which is written back whole whatever it answers (less the level's kills, never
// below 0), so a kill raises the statistic at once and the platform's value becomes the career's.
class CorvaneStatsEnumerator : public StatsEnumerator {
public:
    static constexpr const char* RobotsKilledStatName = "stat_robots_killed";

    // The career stats of the player of local user 0; null while there is none.
    using CareerStatsSource = Delegate<CareerStats*()>;
    // The robots that player killed in the current level and that its career does not count yet.
    using LevelKillsSource = Delegate<std::uint32_t()>;

    explicit CorvaneStatsEnumerator(const CareerStatsSource& source = CareerStatsSource())
        : m_source(source)
    {
    }

    void SetCareerStatsSource(const CareerStatsSource& source) { m_source = source; }
    void SetLevelKillsSource(const LevelKillsSource& source) { m_levelKills = source; }

    // False, calling nothing, without a player of local user 0; else the callback's answer.
    bool EnumerateStats(StatsCallback& callback) override;

private:
    CareerStatsSource m_source;
    LevelKillsSource m_levelKills;
};

} // namespace Kestrum
