#pragma once

#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

struct LevelResults;

// A player's career counters and achievement flags: the first part of a player profile, and what peers send each
// other as a 60-byte block. The block is the fields in this order with their natural alignment, little-endian: a
// flag is one byte (1 or 0) and the bytes up to the next counter are zero. Written and read as fifteen 32-bit words.
struct CareerStats {
    static constexpr std::uint32_t WireWordCount = 15;
    static constexpr std::uint32_t AchievementCount = 8;

    std::uint32_t careerExperience = 0;
    std::uint32_t careerNuts = 0;
    std::uint32_t leaderboardNuts = 0;
    std::uint32_t spendableNuts = 0;
    std::uint32_t careerRobotKills = 0;
    bool robotKillsAvailable = true;
    std::uint32_t levelsCompleted = 0;
    std::uint32_t levelsCompletedWithoutDamage = 0;
    std::uint32_t deflectedBullets = 0;
    std::uint32_t revives = 0;
    bool revivesAvailable = true;
    std::uint32_t careerStars = 0;
    bool careerStarsAvailable = true;
    bool achievements[AchievementCount] = {};

    // The block's words; a flag read back is set by any byte but 0.
    void ToWireWords(std::uint32_t (&words)[WireWordCount]) const;
    static CareerStats FromWireWords(const std::uint32_t (&words)[WireWordCount]);

    // Purchases: never below 0.
    void SpendNuts(std::uint32_t amount) { spendableNuts = amount < spendableNuts ? spendableNuts - amount : 0u; }
    void AddSpendableNuts(std::uint32_t amount);

    // A level's results join the career; experience stops at the cap. Counters stop at their largest value,
    // and flags once set stay set.
    void AddLevelResults(const LevelResults& results, std::uint32_t experienceCap);

    // The statistics by their lower-case names: ten counters, then the eight achievement flags, in field order.
    static constexpr std::uint32_t StatisticCount = 18;
    static constexpr std::uint32_t CounterCount = 10;
    // The name's place in that order; -1 for any other name.
    static std::int32_t FindStatistic(const char* name);
    static const char* GetStatisticName(std::uint32_t index);
    static bool HasStatistic(HString name) { return FindStatistic(name.CStr()) >= 0; }
    // False only for robot kills, revives and career stars while their flag says they are not available.
    bool IsStatisticAvailable(HString name) const;
    // A counter, or a flag as 0 or 1; false, value untouched, for a name of no statistic.
    bool GetStatistic(HString name, double& value) const;
    // The value by place (see FindStatistic); 0 for a place beyond the list.
    std::uint32_t GetStatisticValue(std::uint32_t index) const;
};

static_assert(sizeof(CareerStats) == 60);

// A player's results of one level, as its level completion gathers them.
struct LevelResults {
    std::uint32_t experience = 0;
    std::uint32_t nuts = 0;
    // With the mission's level-end nut bonus.
    std::uint32_t bonusNuts = 0;
    // With the mission's level-end experience bonus.
    std::uint32_t bonusExperience = 0;
    std::uint32_t robotKills = 0;
    std::uint32_t revives = 0;
    float damageTaken = 0.0f;
    std::uint32_t bulletsDeflected = 0;
    bool achievements[CareerStats::AchievementCount] = {};
};

} // namespace Kestrum
