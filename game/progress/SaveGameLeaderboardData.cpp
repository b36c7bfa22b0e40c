/*
 * Keeps a leaderboard's rank, score and update time as separate numbers in a save file, each under
 * the leaderboard's name plus a fixed suffix. The public accessors wait for a pending operation
 * before they touch the values, so a running save or load does not see them change midway.
 */
#include "game/progress/SaveGameLeaderboardData.h"

namespace Kestrum {

String SaveGameLeaderboardData::MakeKey(const String& leaderboard, const char* const suffix)
{
    String key(leaderboard);
    key.Append(suffix);
    return key;
}

SaveGameLeaderboardData::Entry SaveGameLeaderboardData::GetEntry(const String& leaderboard)
{
    WaitForPendingOperation();
    Entry entry;
    if (!GetUInt32(MakeKey(leaderboard, "_rank"), entry.rank))
        entry.rank = 0;
    // Read apart from the rank, so a missing score still leaves the stored rank in the entry.
    if (!GetUInt32(MakeKey(leaderboard, "_score"), entry.score))
        entry.score = 0;
    return entry;
}

bool SaveGameLeaderboardData::SetEntry(const String& leaderboard, const std::uint32_t rank, const std::uint32_t score)
{
    WaitForPendingOperation();
    return SetUInt32(MakeKey(leaderboard, "_rank"), rank) && SetUInt32(MakeKey(leaderboard, "_score"), score);
}

std::int32_t SaveGameLeaderboardData::GetUpdateTime(const String& leaderboard)
{
    WaitForPendingOperation();
    std::int32_t time = 0;
    return GetInt32(MakeKey(leaderboard, "_updateTime"), time) ? time : 0;
}

bool SaveGameLeaderboardData::SetUpdateTime(const String& leaderboard, const std::int32_t time)
{
    WaitForPendingOperation();
    return SetInt32(MakeKey(leaderboard, "_updateTime"), time);
}

} // namespace Kestrum
