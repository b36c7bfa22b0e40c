#include "online/CareerStats.h"

namespace Kestrum {

namespace {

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

} // namespace Kestrum
