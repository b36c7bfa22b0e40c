#include "game/progress/ScoreEntry.h"
#include "online/LeaderboardEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>

namespace Kestrum {
namespace {

void FillScoreRow(LeaderboardEntry& row, const std::optional<LeaderboardValue>& platformId)
{
    row.SetValue(HString("Rank"), LeaderboardValue(0, 3));
    row.SetValue(HString("GamerTag"), LeaderboardValue(String("Pelnox")));
    row.SetValue(HString("Nuts"), LeaderboardValue(0, 1500));
    row.SetValue(HString("Robots"), LeaderboardValue(0, 42));
    if (platformId)
        row.SetValue(HString("PlatformID"), *platformId);
}

TEST(ScoreEntryTest, ReadsARowAndRefusesOneWithoutAnUnsignedPlatformID)
{
    struct Case {
        const char* what;
        std::optional<LeaderboardValue> platformId;
        bool accepted;
        std::uint64_t expected;
    };
    const Case cases[] = {
        {"unsigned 64-bit", LeaderboardValue(2, 76561198000000001ull), true, 76561198000000001ull},
        {"largest", LeaderboardValue(2, ~std::uint64_t{0}), true, ~std::uint64_t{0}},
        {"digits as text", LeaderboardValue(String("18446744073709551615")), true, ~std::uint64_t{0}},
        {"signed but not negative", LeaderboardValue(1, 12345), true, 12345},
        {"missing", std::nullopt, false, 0},
        {"not a number", LeaderboardValue(String("steam:123")), false, 0},
        {"empty text", LeaderboardValue(String("")), false, 0},
        {"trailing text", LeaderboardValue(String("123abc")), false, 0},
        {"negative text", LeaderboardValue(String("-5")), false, 0},
        {"signed text", LeaderboardValue(String("+5")), false, 0},
        {"negative number", LeaderboardValue(1, static_cast<std::uint64_t>(-5ll)), false, 0},
        {"negative 32-bit", LeaderboardValue(0, 0xFFFFFFFFu), false, 0},
        {"overflowing text", LeaderboardValue(String("18446744073709551616")), false, 0},
        {"unknown type", LeaderboardValue(7, 5), false, 0},
    };
    for (const Case& c : cases) {
        ScoreEntry entry;
        entry.Name = String("untouched");
        LeaderboardEntry row;
        FillScoreRow(row, c.platformId);
        const bool accepted = ReadScoreEntry(row, entry);
        EXPECT_EQ(accepted, c.accepted) << c.what;
        if (accepted) {
            EXPECT_EQ(entry.PlatformID, c.expected) << c.what;
            EXPECT_EQ(entry.Rank, 3) << c.what;
            EXPECT_STREQ(entry.Name.CStr(), "Pelnox") << c.what;
            EXPECT_EQ(entry.Nuts, 1500u) << c.what;
            EXPECT_EQ(entry.Robots, 42u) << c.what;
            EXPECT_FALSE(entry.Found) << c.what;
        } else {
            EXPECT_STREQ(entry.Name.CStr(), "untouched") << c.what;
        }
    }
}

TEST(ScoreEntryTest, UnreadableOrNegativeColumnsReadAsNothing)
{
    LeaderboardEntry row;
    row.SetValue(HString("PlatformID"), LeaderboardValue(2, 9));
    row.SetValue(HString("Nuts"), LeaderboardValue(1, static_cast<std::uint64_t>(-40ll)));
    row.SetValue(HString("Robots"), LeaderboardValue(String("many")));
    row.SetValue(HString("Rank"), LeaderboardValue(1, 5000000000ull));
    ScoreEntry entry;
    entry.Found = true;
    ASSERT_TRUE(ReadScoreEntry(row, entry));
    EXPECT_EQ(entry.Nuts, 0u);
    EXPECT_EQ(entry.Robots, 0u);
    EXPECT_EQ(entry.Rank, 0);
    EXPECT_TRUE(entry.Name.IsEmpty());
    EXPECT_FALSE(entry.Found);

    // A rank as text; a negative rank is kept (the game mode drops ranks below 1).
    row.SetValue(HString("Rank"), LeaderboardValue()) = LeaderboardValue(String("-2"));
    ASSERT_TRUE(ReadScoreEntry(row, entry));
    EXPECT_EQ(entry.Rank, -2);
}

} // namespace
} // namespace Kestrum
