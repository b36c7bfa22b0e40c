/*
 * Looks up one of the player's level statistics by name and returns it as a double. The name must
 * first pass the level statistic check; then it is read either as an achievement flag from the
 * level results or as a counter from the level stats. An unknown name returns false and leaves
 * value untouched.
 */
#include "game/player/Player.h"

#include "game/progress/StatisticNames.h"

#include <cstring>

namespace Kestrum {

bool Player::GetLevelStatistic(const HString name, double& value) const
{
    const char* const text = name.CStr();
    if (!text || !IsLevelStatisticName(text))
        return false;
    const PlayerLevelStats& stats = m_oLevelStats;
    const std::int32_t feat = FindCareerStatistic(text);
    // Indices from CareerCounterCount upwards are achievements, so that exact index reads
    // achievements[0]. Lower or negative ones go on to the table below.
    if (feat >= static_cast<std::int32_t>(CareerCounterCount)) {
        value = GetLevelResults().achievements[static_cast<std::uint32_t>(feat) - CareerCounterCount] ? 1.0 : 0.0;
        return true;
    }
    struct Counter {
        const char* name;
        double value;
    };
    const Counter counters[] = {
        {"experience", static_cast<double>(stats.m_uExperience)},
        {"levelnumnutscollected", static_cast<double>(stats.m_uNutsCollected)},
        {"numrobotskilled", static_cast<double>(stats.m_uRobotsKilled)},
        {"levelnumdeaths", static_cast<double>(stats.m_uDeaths)},
        {"numrevives", static_cast<double>(stats.m_uRevives)},
        {"leveldamagetaken", static_cast<double>(stats.m_fDamageTaken)},
        {"leveldamagedealt", static_cast<double>(stats.m_fDamageDealt)},
        {"levellargestsingledamagedealt", static_cast<double>(stats.m_fLargestHit)},
        {"numdeflectedbullets", static_cast<double>(stats.m_uMeleeDeflects)},
    };
    for (const Counter& counter : counters) {
        // The comparison is exact, including case.
        if (std::strcmp(counter.name, text) == 0) {
            value = counter.value;
            return true;
        }
    }
    return false;
}

} // namespace Kestrum
