#pragma once

#include "core/containers/Vector.h"
#include "core/text/HString.h"
#include "engine/TitleManager.h"

#include <cstdint>

namespace Kestrum {

class AdventureList;
class LeaderboardInfo;
class MissionKey;

// One leaderboard of the game: its id (row i has id i + 1), the localisation key of its name, the player
// counts it takes (bit 0 one player ... bit 3 four), its adventure number and mission index (255: every one)
// and the function that adds its columns.
struct LeaderboardDefinition {
    static constexpr std::uint16_t Every = 255;
    using ColumnDefinition = void (*)(LeaderboardInfo& board);

    std::int32_t id = 0;
    const char* nameToken = nullptr;
    std::uint16_t playerCountMask = 0;
    std::uint16_t adventureNumber = Every;
    std::uint16_t missionIndex = Every;
    std::uint16_t reserved = 0;
    ColumnDefinition defineColumns = nullptr;
};

// The game's 184 boards: the overall board, then three boards (one, two, three or four players) for each
// mission that has them. Built on first use; lives to process exit.
constexpr std::uint32_t LeaderboardDefinitionCount = 184;
const LeaderboardDefinition* InitializeLeaderboardDefinitions();

// Which boards a game counts for.
struct LeaderboardFilter {
    std::uint16_t playerCountMask = 0;
    std::uint16_t adventureNumber = 0;
    std::uint16_t missionIndex = 0;

    // The player counts meet, and the adventure and mission are the row's.
    bool MatchesExactly(std::uint16_t mask, std::uint16_t adventure, std::uint16_t mission) const;
    // The player counts meet, and the adventure and mission are the row's or either adventure is every one:
    // for a mission, its own board and the overall board.
    bool Matches(std::uint16_t mask, std::uint16_t adventure, std::uint16_t mission) const;
};

// A player count outside 1 to 4 gives an empty mask, which matches nothing.
void BuildLeaderboardFilter(const MissionKey& key, std::int32_t playerCount, std::int32_t difficulty,
                            LeaderboardFilter& filter);
// The adventure list's current mission with the player count.
void BuildCurrentGameLeaderboardFilter(LeaderboardFilter& filter, std::int32_t playerCount);
// "Rank", "GamerTag", "PlayerCount", "Nuts" (the score) and "Difficulty".
void DefineLeaderboardColumns(LeaderboardInfo& board);

// The game's title-specific tables: which leaderboard a game, a mission or a browsing step leads to. Every
// lookup scans the table. A difficulty is 0 normal, 1 hard, 2 insane or 3 every difficulty; lookups that find
// nothing answer false and leave the id alone, browsing always writes one.
class CorvaneTitleManager : public TitleManager {
public:
    static constexpr std::int32_t EveryDifficulty = 3;
    // The player count the current game is scored with; the game application's when it runs.
    using ScoringPlayerCount = std::int32_t (*)();

    CorvaneTitleManager();

    virtual bool GetLeaderboardIdForCurrentGame(std::int32_t& id);
    // Every board of the current mission and the player count, in table order; false when there is none.
    virtual bool GetLeaderboardIds(Vector<std::int32_t>& ids, std::int32_t playerCount);
    virtual bool GetLeaderboardIdForMission(const MissionKey& key, std::int32_t playerCount,
                                            std::int32_t difficulty, std::int32_t& id);
    virtual void GetDefaultLeaderboardId(std::int32_t& id);
    virtual void GetNextLeaderboardId(std::int32_t& id, std::int32_t currentId, std::int32_t difficulty);
    virtual void GetPreviousLeaderboardId(std::int32_t& id, std::int32_t currentId, std::int32_t difficulty);
    virtual void GetNextAdventureLeaderboardId(std::int32_t& id, std::int32_t currentId, std::int32_t difficulty);
    virtual void GetPreviousAdventureLeaderboardId(std::int32_t& id, std::int32_t currentId,
                                                   std::int32_t difficulty);
    virtual void GetFirstLeaderboardIdForDifficulty(std::int32_t& id, std::int32_t difficulty);
    virtual void GetLastLeaderboardIdForDifficulty(std::int32_t& id, std::int32_t difficulty, bool lastMission);
    // Describes every board to the leaderboard manager; nothing without one.
    virtual void CreateLeaderboards(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t);
    virtual bool QueryPlatform(std::int32_t, std::int32_t, std::int32_t) = 0;
    virtual bool QueryPlatform(std::int32_t) = 0;

    // The row with the id; -1 when none has it.
    std::int32_t FindLeaderboardIndex(std::int32_t id) const;
    bool IsLeaderboardInDifficulty(std::int32_t index, std::int32_t difficulty) const;

    // The adventure list the lookups read; the process-wide one unless set (tests).
    void SetAdventureList(const AdventureList* adventures) { m_adventures = adventures; }
    void SetScoringPlayerCount(ScoringPlayerCount count) { m_scoringPlayerCount = count; }

private:
    const AdventureList* GetAdventures() const;
    // The names of the adventures whose highest mission difficulty level is the difficulty, in list order.
    Vector<HString> CollectAdventures(std::int32_t difficulty) const;
    void GetBoundaryLeaderboardIdForDifficulty(std::int32_t& id, std::int32_t difficulty, bool highest,
                                               std::uint16_t missionIndex, std::int32_t playerCount);

    const LeaderboardDefinition* m_definitions;
    const AdventureList* m_adventures = nullptr;
    ScoringPlayerCount m_scoringPlayerCount = nullptr;
};

class CorvaneTitleManagerPC final : public CorvaneTitleManager {
public:
    bool QueryPlatform(std::int32_t, std::int32_t, std::int32_t) override { return false; }
    bool QueryPlatform(std::int32_t) override { return false; }
};

} // namespace Kestrum
