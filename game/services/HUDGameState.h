#pragma once

#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

// The score the HUD shows as the one to beat: a friend's leaderboard row still ahead (friend set), or the
// players' own total under the first local user's name (friend clear).
struct HUDBestScore {
    String name;
    std::int64_t score = 0;
    bool isFriend = false;
};

// What the HUD asks of the game while it plays: the game mode's scores, the current mission's stars, the van and
// tutorial flags, the local players. The application gives it to the HUD; without one the HUD asks nothing.
class HUDGameState {
public:
    virtual ~HUDGameState() = default;
    // Whether a game mode is there to ask.
    virtual bool HasGameMode() const = 0;
    // The first leaderboard row whose score exceeds the score: true with the record filled (friend set).
    virtual bool GetNextScoreToBeat(std::int64_t score, HUDBestScore& out) const = 0;
    // The sum of the players' nuts collected in the level.
    virtual std::int32_t GetTeamTotal() const = 0;
    // The player count for star look-ups, the stars a total earns in the current mission (0 without one) and
    // the total a star needs.
    virtual std::uint32_t GetStarPlayerCount() const = 0;
    virtual std::uint32_t GetStarCount(std::uint32_t playerCount, std::uint32_t total) const = 0;
    virtual std::uint32_t GetStarRequirement(std::uint32_t playerCount, std::uint32_t star) const = 0;
    virtual bool IsInVan() const = 0;
    virtual bool IsTutorialMission() const = 0;
    // The name of the first local user that has a session player; false when there is none.
    virtual bool GetFirstLocalUserName(String& name) const = 0;
    // A player of that slot exists and is this machine's.
    virtual bool IsLocalPlayerSlot(std::uint32_t slot) const = 0;
    // The back buffer is wider than 1.45 to 1.
    virtual bool IsWidescreen() const = 0;
};

} // namespace Kestrum
