#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// What the leaderboard menu asks of the application: the game's board table, browsed by board, adventure and difficulty
// (0 normal, 1 hard, 2 insane), and the answers about a local user (device 0 to 3) that the session and the profiles
// give. Each browsing step answers an id of the table, or the id it was given when that is not in it.
class LeaderboardMenuHost {
public:
    virtual ~LeaderboardMenuHost() = default;

    // The table's first board, the overall one.
    virtual std::int32_t GetFirstLeaderboardId() = 0;
    // A board of the difficulty's adventures; the first board when the difficulty has none.
    virtual std::int32_t GetLeaderboardIdForDifficulty(std::int32_t difficulty) = 0;
    // The next or previous row of the table, wrapping; the overall board steps to the difficulty's adventures and a row
    // outside the difficulty to the overall board.
    virtual std::int32_t GetNextLeaderboardId(std::int32_t id, std::int32_t difficulty) = 0;
    virtual std::int32_t GetPreviousLeaderboardId(std::int32_t id, std::int32_t difficulty) = 0;
    // The first board of the next or previous adventure; past the ends, or leaving the difficulty, a board of the
    // difficulty's adventures.
    virtual std::int32_t GetNextAdventureLeaderboardId(std::int32_t id, std::int32_t difficulty) = 0;
    virtual std::int32_t GetPreviousAdventureLeaderboardId(std::int32_t id, std::int32_t difficulty) = 0;

    // Signed in, locally or online.
    virtual bool IsLocalUserSignedIn(std::uint32_t device) = 0;
    // The user's session player's name, else the profile's, else "NoName".
    virtual String GetLocalUserName(std::uint32_t device) = 0;
    // The platform's id of the user; 0 when there is none.
    virtual std::uint64_t GetPlatformUserId(std::uint32_t device) = 0;
    // The platform's page of that player; false when it has none to show.
    virtual bool ShowPlayerCard(std::uint32_t device, std::uint64_t platformUserId) = 0;
    // The platform's sign-in for the user.
    virtual void RequestSignIn(std::uint32_t device) = 0;
};

} // namespace Kestrum
