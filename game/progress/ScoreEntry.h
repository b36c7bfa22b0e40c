#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class LeaderboardEntry;

// One downloaded leaderboard row as the game modes keep it.
struct ScoreEntry {
    // The longest name kept, in bytes.
    static constexpr std::uint32_t MaxNameBytes = 63;

    // Plain text: at most MaxNameBytes bytes, cut before a character that would not fit whole, control
    // characters as spaces.
    String Name;
    // The party's nut total: the score.
    std::uint64_t Nuts = 0;
    // Set on the row that GetNextScoreToBeat hands back.
    bool Found = false;
    std::uint64_t Robots = 0;
    std::int32_t Rank = 0;
    std::uint64_t PlatformID = 0;
};

// Fills entry from a row's "Rank", "GamerTag", "Nuts", "Robots" and "PlatformID". A row whose "PlatformID" is
// missing or not an unsigned 64-bit number (a negative number, a text that is not all digits or does not fit)
// is refused: false, entry untouched. Other missing or unreadable columns read as 0 or empty; a negative count
// reads as 0 and a rank outside 32 bits as 0. "GamerTag" is made plain text (MakePlainScoreName).
bool ReadScoreEntry(const LeaderboardEntry& row, ScoreEntry& entry);
// A player's name as a row keeps it: the first MaxNameBytes bytes, ending before a UTF-8 sequence that would be
// cut, with every control byte (below 0x20, and 0x7F) a space.
String MakePlainScoreName(const char* text);

} // namespace Kestrum
