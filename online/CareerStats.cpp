#include "online/CareerStats.h"

#include <algorithm>
#include <cstring>

namespace Kestrum {

namespace {

const char* const CareerStatisticNameTable[CareerStats::StatisticCount] = {
    "experience",
    "careernumnuts",
    "leaderboardnumnuts",
    "currentnumnuts",
    "numrobotskilled",
    "careernumlevelscompleted",
    "careernumlevelscompletedwithouttakingdamage",
    "numdeflectedbullets",
    "numrevives",
    "careernumstars",
    "happy50th_complete",
    "pinktank_complete",
    "fatherhood_complete",
    "soberslaughter_complete",
    "punchmanybullets_complete",
    "environmentalist_complete",
    "makemanyfriends_complete",
    "numberonepelnox_complete",
};

void AddCounter(std::uint32_t& counter, const std::uint64_t amount)
{
    counter = static_cast<std::uint32_t>(std::min<std::uint64_t>(counter + amount, 0xFFFFFFFFu));
}

std::uint32_t PackBytes(const bool first, const bool second = false, const bool third = false, const bool fourth = false)
{
    return (first ? 1u : 0u) | (second ? 1u : 0u) << 8 | (third ? 1u : 0u) << 16 | (fourth ? 1u : 0u) << 24;
}

bool ByteOf(const std::uint32_t word, const std::uint32_t index)
{
    return ((word >> (8 * index)) & 0xFFu) != 0;
}

} // namespace

void CareerStats::ToWireWords(std::uint32_t (&words)[WireWordCount]) const
{
    const bool* const a = achievements;
    words[0] = careerExperience;
    words[1] = careerNuts;
    words[2] = leaderboardNuts;
    words[3] = spendableNuts;
    words[4] = careerRobotKills;
    words[5] = PackBytes(robotKillsAvailable);
    words[6] = levelsCompleted;
    words[7] = levelsCompletedWithoutDamage;
    words[8] = deflectedBullets;
    words[9] = revives;
    words[10] = PackBytes(revivesAvailable);
    words[11] = careerStars;
    words[12] = PackBytes(careerStarsAvailable, a[0], a[1], a[2]);
    words[13] = PackBytes(a[3], a[4], a[5], a[6]);
    words[14] = PackBytes(a[7]);
}

CareerStats CareerStats::FromWireWords(const std::uint32_t (&words)[WireWordCount])
{
    CareerStats stats;
    stats.careerExperience = words[0];
    stats.careerNuts = words[1];
    stats.leaderboardNuts = words[2];
    stats.spendableNuts = words[3];
    stats.careerRobotKills = words[4];
    stats.robotKillsAvailable = ByteOf(words[5], 0);
    stats.levelsCompleted = words[6];
    stats.levelsCompletedWithoutDamage = words[7];
    stats.deflectedBullets = words[8];
    stats.revives = words[9];
    stats.revivesAvailable = ByteOf(words[10], 0);
    stats.careerStars = words[11];
    stats.careerStarsAvailable = ByteOf(words[12], 0);
    // The flags follow the career-stars flag, from byte 49 of the block.
    for (std::uint32_t index = 0; index < AchievementCount; ++index) {
        const std::uint32_t offset = 49 + index;
        stats.achievements[index] = ByteOf(words[offset / 4], offset % 4);
    }
    return stats;
}

void CareerStats::AddSpendableNuts(const std::uint32_t amount)
{
    AddCounter(spendableNuts, amount);
}

void CareerStats::AddLevelResults(const LevelResults& results, const std::uint32_t experienceCap)
{
    AddCounter(careerExperience, static_cast<std::uint64_t>(results.experience) + results.bonusExperience);
    careerExperience = std::min(careerExperience, experienceCap);
    const std::uint64_t nuts = static_cast<std::uint64_t>(results.nuts) + results.bonusNuts;
    AddCounter(careerNuts, nuts);
    AddCounter(spendableNuts, nuts);
    AddCounter(leaderboardNuts, results.nuts);
    AddCounter(careerRobotKills, results.robotKills);
    robotKillsAvailable = robotKillsAvailable || results.robotKills > 0;
    AddCounter(levelsCompleted, 1);
    if (results.damageTaken == 0.0f)
        AddCounter(levelsCompletedWithoutDamage, 1);
    AddCounter(deflectedBullets, results.bulletsDeflected);
    AddCounter(revives, results.revives);
    revivesAvailable = revivesAvailable || results.revives > 0;
    for (std::uint32_t index = 0; index < AchievementCount; ++index)
        achievements[index] = achievements[index] || results.achievements[index];
}

std::int32_t CareerStats::FindStatistic(const char* const name)
{
    if (!name)
        return -1;
    for (std::uint32_t index = 0; index < StatisticCount; ++index) {
        if (std::strcmp(CareerStatisticNameTable[index], name) == 0)
            return static_cast<std::int32_t>(index);
    }
    return -1;
}

const char* CareerStats::GetStatisticName(const std::uint32_t index)
{
    return index < StatisticCount ? CareerStatisticNameTable[index] : "";
}

bool CareerStats::IsStatisticAvailable(const HString name) const
{
    switch (FindStatistic(name.CStr())) {
    case 4:
        return robotKillsAvailable;
    case 8:
        return revivesAvailable;
    case 9:
        return careerStarsAvailable;
    default:
        return true;
    }
}

std::uint32_t CareerStats::GetStatisticValue(const std::uint32_t index) const
{
    const std::uint32_t counters[CounterCount] = {careerExperience,  careerNuts,       leaderboardNuts,
                                                  spendableNuts,     careerRobotKills, levelsCompleted,
                                                  levelsCompletedWithoutDamage,        deflectedBullets,
                                                  revives,           careerStars};
    if (index < CounterCount)
        return counters[index];
    if (index < StatisticCount)
        return achievements[index - CounterCount] ? 1u : 0u;
    return 0;
}

bool CareerStats::GetStatistic(const HString name, double& value) const
{
    const std::int32_t index = FindStatistic(name.CStr());
    if (index < 0)
        return false;
    value = static_cast<double>(GetStatisticValue(static_cast<std::uint32_t>(index)));
    return true;
}

} // namespace Kestrum
