/*
 * Checks how a leaderboard row becomes a score entry. Each test builds a row of named columns,
 * passes it to ReadScoreEntry and compares the fields. The platform ID decides whether the row is
 * accepted at all; other columns that cannot be read fall back to zero or an empty name. The last
 * test covers how a player name is shortened and stripped of control characters.
 */
#include "game/progress/ScoreEntry.h"
#include "online/LeaderboardEntry.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace Kestrum {
namespace {

// Fills the columns of a normal row. Without a platform ID the column is left out altogether,
// which is a different case from a column with empty text.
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
    // The first argument of a numeric value is its type: 0 is 32-bit, 1 signed 64-bit and 2
    // unsigned 64-bit. The type decides how the bits are read, so 0xFFFFFFFF with type 0 is -1 and
    // refused. As text, 18446744073709551615 is the largest 64-bit number and accepted, while one
    // more overflows. A plus sign is refused too, although the number would fit.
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
        // Marks the entry, so the check after a refused row can show that the name was not
        // written.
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
    // These columns are present but unusable: a negative count and a word give 0, and a rank of
    // 5,000,000,000 is above the 32-bit limit of 2,147,483,647, so it gives 0 too. GamerTag is
    // missing and leaves the name empty.
    row.SetValue(HString("Nuts"), LeaderboardValue(1, static_cast<std::uint64_t>(-40ll)));
    row.SetValue(HString("Robots"), LeaderboardValue(String("many")));
    row.SetValue(HString("Rank"), LeaderboardValue(1, 5000000000ull));
    ScoreEntry entry;
    // Set beforehand, because reading a row must clear it even in an entry that is used again.
    entry.Found = true;
    ASSERT_TRUE(ReadScoreEntry(row, entry));
    EXPECT_EQ(entry.Nuts, 0u);
    EXPECT_EQ(entry.Robots, 0u);
    EXPECT_EQ(entry.Rank, 0);
    EXPECT_TRUE(entry.Name.IsEmpty());
    EXPECT_FALSE(entry.Found);

    // A rank as text; a negative rank is kept (the game mode drops ranks below 1).
    row.SetValue(HString("Rank"), LeaderboardValue()) = LeaderboardValue(String("-2"));
    // The same entry is read a second time, so the rank of 0 from the first read has to be
    // replaced.
    ASSERT_TRUE(ReadScoreEntry(row, entry));
    EXPECT_EQ(entry.Rank, -2);
}

// A name is kept as plain text of at most 63 bytes, cut before a character that would not fit whole.
TEST(ScoreEntryTest, GamerTagIsCutAtACharacterAndKeptPlain)
{
    const std::string twoByte = "\xC3\xA9"; // e with an acute accent
    const std::string threeByte = "\xE2\x82\xAC"; // the euro sign
    struct Case {
        const char* what;
        std::string tag;
        std::string expected;
    };
    // Lengths are in bytes. With 62 letters a two-byte character would end at 64, so it is dropped
    // whole and 62 remain; with 61 letters it ends at exactly 63 and stays, and only the "b" goes.
    // An incomplete character is dropped even in a short name. Each control character becomes one
    // space, so "a\nb\tc\x7F" keeps its six bytes.
    const Case cases[] = {
        {"short", "Pelnox", "Pelnox"},
        {"exactly 63", std::string(63, 'a'), std::string(63, 'a')},
        {"64 ASCII", std::string(64, 'a'), std::string(63, 'a')},
        {"a two-byte character across the cut", std::string(62, 'a') + twoByte, std::string(62, 'a')},
        {"a two-byte character ending at the cut", std::string(61, 'a') + twoByte + "b", std::string(61, 'a') + twoByte},
        {"a three-byte character across the cut", std::string(61, 'a') + threeByte, std::string(61, 'a')},
        {"an incomplete character at the end", "ab\xE2\x82", "ab"},
        {"control characters", "a\nb\tc\x7F", "a b c "},
        {"markup and format text stay as they are", "<b>%s%n</b>", "<b>%s%n</b>"},
    };
    for (const Case& c : cases) {
        LeaderboardEntry row;
        // A valid platform ID is needed here, or the row would be refused before its name could be
        // checked.
        FillScoreRow(row, LeaderboardValue(2, 1));
        row.SetValue(HString("GamerTag"), LeaderboardValue()) = LeaderboardValue(String(c.tag.c_str()));
        ScoreEntry entry;
        ASSERT_TRUE(ReadScoreEntry(row, entry)) << c.what;
        EXPECT_EQ(std::string(entry.Name.CStr()), c.expected) << c.what;
    }
}

} // namespace
} // namespace Kestrum
