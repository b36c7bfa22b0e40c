#pragma once

#include <cstdint>

namespace Kestrum {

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
};

static_assert(sizeof(CareerStats) == 60);

} // namespace Kestrum
