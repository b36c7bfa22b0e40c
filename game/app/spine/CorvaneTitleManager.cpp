/*
 * Builds the fixed table of leaderboards and tells which board belongs to a mission, a player
 * count or a menu step. The table is filled once: the overall board first, then one board per
 * listed mission and player group, with ids equal to the row number plus one. Lookups turn a
 * mission key and a player count into a filter and scan the rows. Menu steps find the current id's
 * row and move from there, using the adventure list to stay within a difficulty.
 * CreateLeaderboards hands the same rows to the leaderboard manager.
 */
#include "game/app/spine/CorvaneTitleManager.h"

#include "core/memory/MemoryManager.h"
#include "game/progress/MissionKey.h"
#include "game/progress/AdventureList.h"
#include "online/LeaderboardManager.h"

#include <cstdio>

namespace Kestrum {

namespace {

// Player counts are bits: one player is 1, two are 2, three are 4 and four are 8. The third group
// is therefore 4 + 8 = 12 and AnyPlayers 1 + 2 + 4 + 8 = 15, and a single AND tells whether a
// count belongs to a board.
constexpr std::uint16_t OnePlayer = 1;
constexpr std::uint16_t TwoPlayers = 2;
constexpr std::uint16_t ThreeOrFourPlayers = 12;
constexpr std::uint16_t AnyPlayers = 15;
// The longest mission token, with the ending _threefourplayer, has 48 characters plus the
// terminator.
constexpr std::uint32_t TokenBytes = 64;

// The missions (numbers from 1) of each adventure that has boards.
struct AdventureBoards {
    std::uint16_t adventure;
    std::uint8_t missionCount;
    // Only the first missionCount entries are valid. The rest are 0, which would become mission
    // index 65535 after the subtraction below.
    std::uint8_t missions[5];
};

// The order here fixes the board ids, so inserting a mission shifts the ids of all later boards.
// The lists hold 61 missions with three boards each; with the overall board that makes 61 x 3 + 1
// = 184 rows, which LeaderboardDefinitionCount must have room for.
constexpr AdventureBoards BoardMissions[] = {
    {1, 3, {1, 2, 4}},          {2, 4, {1, 3, 4, 5}},       {3, 3, {1, 2, 5}},          {4, 3, {1, 3, 4}},
    {5, 4, {2, 3, 4, 5}},       {6, 4, {1, 2, 4, 5}},       {7, 5, {1, 2, 3, 4, 5}},    {9, 5, {1, 2, 3, 4, 5}},
    {10, 5, {1, 2, 3, 4, 5}},   {12, 5, {1, 2, 3, 4, 5}},   {13, 5, {1, 2, 3, 4, 5}},   {14, 5, {1, 2, 3, 4, 5}},
    {15, 5, {1, 2, 3, 4, 5}},   {18, 5, {1, 2, 3, 4, 5}},
};

// Fits only the three masks of the mission boards: any mask but the first two gets the last
// ending.
const char* PlayerCountEnding(const std::uint16_t mask)
{
    return mask == OnePlayer ? "_oneplayer" : mask == TwoPlayers ? "_twoplayer" : "_threefourplayer";
}

// Counts outside 1 to 4 give 0, which shares no bit with a board, so a filter built from them
// matches nothing.
std::uint16_t PlayerCountMask(const std::int32_t playerCount)
{
    switch (playerCount) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 4;
    case 4: return 8;
    default: return 0;
    }
}

} // namespace

// The first call builds the table and later calls return the same rows, which stay valid until the
// program ends, so the pointer can be kept.
const LeaderboardDefinition* InitializeLeaderboardDefinitions()
{
    struct Table {
        LeaderboardDefinition rows[LeaderboardDefinitionCount];
        // The rows' nameToken points into this array, so the table must not be copied: the copied
        // rows would still point into the old one.
        char tokens[LeaderboardDefinitionCount][TokenBytes];

        Table()
        {
            std::uint32_t row = 0;
            const auto add = [this, &row](const char* const token, const std::uint16_t mask,
                                          const std::uint16_t adventure, const std::uint16_t mission) {
                // The text is copied because the mission loop passes a local buffer that is gone
                // after each pass.
                std::snprintf(tokens[row], TokenBytes, "%s", token);
                rows[row] = LeaderboardDefinition{static_cast<std::int32_t>(row + 1), tokens[row], mask, adventure,
                                                  mission, 0, &DefineLeaderboardColumns};
                ++row;
            };
            // Must stay the first row: the steps and fallbacks take m_definitions[0] for the
            // overall board.
            add("leaderboard_overall_nuts_loc_token", AnyPlayers, LeaderboardDefinition::Every,
                LeaderboardDefinition::Every);
            for (const AdventureBoards& boards : BoardMissions) {
                for (std::uint32_t m = 0; m < boards.missionCount; ++m) {
                    // The list counts missions from 1 and the mission key from 0, so mission 4 is
                    // stored as index 3.
                    const std::uint16_t missionIndex = static_cast<std::uint16_t>(boards.missions[m] - 1);
                    // Each mission takes three ids in a row: in adventure 1, mission 1 has 2 to 4,
                    // mission 2 has 5 to 7 and mission 4 has 8 to 10. Adventure 2 starts at 11.
                    for (const std::uint16_t mask : {OnePlayer, TwoPlayers, ThreeOrFourPlayers}) {
                        char token[TokenBytes];
                        std::snprintf(token, sizeof(token), "leaderboard_adventure%02u_mission%u%s",
                                      static_cast<unsigned>(boards.adventure), static_cast<unsigned>(missionIndex + 1),
                                      PlayerCountEnding(mask));
                        add(token, mask, boards.adventure, missionIndex);
                    }
                }
            }
        }
    };
    static const Table table;
    return table.rows;
}

// Every is no wildcard here, so an ordinary mission finds its own board and not the overall one.
bool LeaderboardFilter::MatchesExactly(const std::uint16_t mask, const std::uint16_t adventure,
                                       const std::uint16_t mission) const
{
    return (playerCountMask & mask) != 0 && adventureNumber == adventure && missionIndex == mission;
}

bool LeaderboardFilter::Matches(const std::uint16_t mask, const std::uint16_t adventure,
                                const std::uint16_t mission) const
{
    if ((playerCountMask & mask) == 0)
        return false;
    // Every as the adventure on either side lets the row through, so the overall board passes for
    // any mission once the player count fits.
    return (adventureNumber == adventure && missionIndex == mission) ||
           adventureNumber == LeaderboardDefinition::Every || adventure == LeaderboardDefinition::Every;
}

// The difficulty has no effect on the filter: a mission has the same boards on all difficulties.
void BuildLeaderboardFilter(const MissionKey& key, const std::int32_t playerCount, const std::int32_t,
                            LeaderboardFilter& filter)
{
    filter.playerCountMask = PlayerCountMask(playerCount);
    filter.adventureNumber = static_cast<std::uint16_t>(key.GetAdventureNumber());
    filter.missionIndex = key.GetMissionIndex();
}

void BuildCurrentGameLeaderboardFilter(LeaderboardFilter& filter, const std::int32_t playerCount)
{
    // Reads the global adventure list directly, while the manager's methods go through
    // GetAdventures, which may prefer its own list.
    const AdventureList* const adventures = AdventureList::GetInstance();
    BuildLeaderboardFilter(adventures ? adventures->GetCurrentMission() : MissionKey(), playerCount, 0, filter);
}

// Each row of the table points here, so a change to these columns changes all the boards.
void DefineLeaderboardColumns(LeaderboardInfo& board)
{
    board.AddColumn(HString("Rank"), 3, -1, -1);
    board.AddColumn(HString("GamerTag"), 5, -1, -1);
    board.AddColumn(HString("PlayerCount"), 0, 1, 0x10000009);
    board.AddColumn(HString("Nuts"), LeaderboardInfo::ScoreColumnKind, -1, 0x20000003);
    board.AddColumn(HString("Difficulty"), 0, 2, 0x10000007);
}

CorvaneTitleManager::CorvaneTitleManager()
    : TitleManager(0)
    , m_definitions(InitializeLeaderboardDefinitions())
{
}

// The manager's own list wins over the global one. The result can still be null, so callers must
// check it.
const AdventureList* CorvaneTitleManager::GetAdventures() const
{
    return m_adventures ? m_adventures : AdventureList::GetInstance();
}

bool CorvaneTitleManager::GetLeaderboardIdForCurrentGame(std::int32_t& id)
{
    const AdventureList* const adventures = GetAdventures();
    // Without a player counter the game is scored as one player.
    const std::int32_t players = m_scoringPlayerCount ? m_scoringPlayerCount() : 1;
    return GetLeaderboardIdForMission(adventures ? adventures->GetCurrentMission() : MissionKey(), players, 0,
                                      id);
}

bool CorvaneTitleManager::GetLeaderboardIds(Vector<std::int32_t>& ids, const std::int32_t playerCount)
{
    // Cleared first, so that no old ids remain when nothing matches.
    ids.Clear();
    const AdventureList* const adventures = GetAdventures();
    LeaderboardFilter filter;
    BuildLeaderboardFilter(adventures ? adventures->GetCurrentMission() : MissionKey(), playerCount, 0, filter);
    for (std::uint32_t row = 0; row < LeaderboardDefinitionCount; ++row) {
        const LeaderboardDefinition& definition = m_definitions[row];
        // Two players on mission 2 of adventure 1 get ids 1 and 6, the overall board and the
        // mission's own.
        if (filter.Matches(definition.playerCountMask, definition.adventureNumber, definition.missionIndex))
            ids.PushBack(definition.id);
    }
    return !ids.IsEmpty();
}

// Leaves id untouched on failure, so the result must be tested. Three players on mission 4 of
// adventure 1 have mask 4, which 12 contains, and get id 10; mission 3 of that adventure isn't
// listed and gives false.
bool CorvaneTitleManager::GetLeaderboardIdForMission(const MissionKey& key, const std::int32_t playerCount,
                                                     const std::int32_t difficulty, std::int32_t& id)
{
    LeaderboardFilter filter;
    BuildLeaderboardFilter(key, playerCount, difficulty, filter);
    for (std::uint32_t row = 0; row < LeaderboardDefinitionCount; ++row) {
        const LeaderboardDefinition& definition = m_definitions[row];
        if (filter.MatchesExactly(definition.playerCountMask, definition.adventureNumber, definition.missionIndex)) {
            id = definition.id;
            return true;
        }
    }
    return false;
}

void CorvaneTitleManager::GetDefaultLeaderboardId(std::int32_t& id)
{
    id = m_definitions[0].id;
}

// Moves one row on, and returns to the overall board after the last row or when the next row lies
// outside the difficulty. From the overall board, a difficulty begins at its own first adventure.
// With all difficulties shown, id 10 leads to 11; in a difficulty with adventure 1 but not 2, it
// leads to 1.
void CorvaneTitleManager::GetNextLeaderboardId(std::int32_t& id, const std::int32_t currentId,
                                               const std::int32_t difficulty)
{
    const std::int32_t index = FindLeaderboardIndex(currentId);
    const std::int32_t last = static_cast<std::int32_t>(LeaderboardDefinitionCount) - 1;
    const std::int32_t defaultId = m_definitions[0].id;
    // An unknown id is returned unchanged. The last row is tested next, so that index + 1 further
    // down stays inside the table.
    if (index < 0)
        id = currentId;
    else if (index >= last)
        id = defaultId;
    else if (difficulty != EveryDifficulty && currentId == defaultId)
        GetFirstLeaderboardIdForDifficulty(id, difficulty);
    else if (difficulty != EveryDifficulty && !IsLeaderboardInDifficulty(index + 1, difficulty))
        id = defaultId;
    else
        id = m_definitions[index + 1].id;
}

// Mirrors GetNextLeaderboardId: the overall board wraps to the table's last row or, within a
// difficulty, to the last board of its highest adventure.
void CorvaneTitleManager::GetPreviousLeaderboardId(std::int32_t& id, const std::int32_t currentId,
                                                   const std::int32_t difficulty)
{
    const std::int32_t index = FindLeaderboardIndex(currentId);
    const std::int32_t defaultId = m_definitions[0].id;
    if (index < 0)
        id = currentId;
    else if (index == 0 && difficulty != EveryDifficulty)
        GetLastLeaderboardIdForDifficulty(id, difficulty, true);
    else if (index == 0)
        id = m_definitions[LeaderboardDefinitionCount - 1].id;
    else if (difficulty != EveryDifficulty && !IsLeaderboardInDifficulty(index - 1, difficulty))
        id = defaultId;
    else
        id = m_definitions[index - 1].id;
}

// Goes to the first row of the adventure with the next higher number. The numbers have gaps, so it
// searches instead of adding one: 7 is followed by 9.
void CorvaneTitleManager::GetNextAdventureLeaderboardId(std::int32_t& id, const std::int32_t currentId,
                                                        const std::int32_t difficulty)
{
    const std::int32_t index = FindLeaderboardIndex(currentId);
    if (index < 0) {
        id = currentId;
        return;
    }
    const std::uint16_t adventure = m_definitions[index].adventureNumber;
    std::int32_t found = -1;
    std::int32_t lowest = -1;
    // One pass finds both the nearest higher adventure and the lowest one for the wrap. The strict
    // comparisons keep an adventure's earliest row, its first listed mission for one player.
    for (std::uint32_t row = 0; row < LeaderboardDefinitionCount; ++row) {
        const std::uint16_t number = m_definitions[row].adventureNumber;
        if (number > adventure && (found < 0 || number < m_definitions[found].adventureNumber))
            found = static_cast<std::int32_t>(row);
        if (lowest < 0 || number < m_definitions[lowest].adventureNumber)
            lowest = static_cast<std::int32_t>(row);
    }
    if (found < 0) {
        if (difficulty == EveryDifficulty)
            id = m_definitions[lowest].id;
        else
            GetFirstLeaderboardIdForDifficulty(id, difficulty);
        return;
    }
    const std::int32_t defaultId = m_definitions[0].id;
    // IsLeaderboardInDifficulty accepts the overall board for any difficulty, so landing on it has
    // to be caught by its id.
    const bool leavesDifficulty = currentId == defaultId || m_definitions[found].id == defaultId ||
                                  !IsLeaderboardInDifficulty(found, difficulty);
    if (difficulty != EveryDifficulty && leavesDifficulty)
        GetFirstLeaderboardIdForDifficulty(id, difficulty);
    else
        id = m_definitions[found].id;
}

// Mirrors the forward step with the next lower number, and also lands on an adventure's first row:
// with all difficulties shown, id 28 in adventure 3 leads to 11.
void CorvaneTitleManager::GetPreviousAdventureLeaderboardId(std::int32_t& id, const std::int32_t currentId,
                                                            const std::int32_t difficulty)
{
    const std::int32_t index = FindLeaderboardIndex(currentId);
    if (index < 0) {
        id = currentId;
        return;
    }
    const std::uint16_t adventure = m_definitions[index].adventureNumber;
    std::int32_t found = -1;
    std::int32_t highest = -1;
    for (std::uint32_t row = 0; row < LeaderboardDefinitionCount; ++row) {
        const std::uint16_t number = m_definitions[row].adventureNumber;
        if (number < adventure && (found < 0 || number > m_definitions[found].adventureNumber))
            found = static_cast<std::int32_t>(row);
        if (highest < 0 || number > m_definitions[highest].adventureNumber)
            highest = static_cast<std::int32_t>(row);
    }
    if (found < 0) {
        if (difficulty == EveryDifficulty)
            id = m_definitions[highest].id;
        else
            GetLastLeaderboardIdForDifficulty(id, difficulty, false);
        return;
    }
    const std::int32_t defaultId = m_definitions[0].id;
    const bool leavesDifficulty = currentId == defaultId || m_definitions[found].id == defaultId ||
                                  !IsLeaderboardInDifficulty(found, difficulty);
    if (difficulty != EveryDifficulty && leavesDifficulty)
        GetLastLeaderboardIdForDifficulty(id, difficulty, false);
    else
        id = m_definitions[found].id;
}

void CorvaneTitleManager::GetFirstLeaderboardIdForDifficulty(std::int32_t& id, const std::int32_t difficulty)
{
    GetBoundaryLeaderboardIdForDifficulty(id, difficulty, false, 0, 1);
}

// With lastMission it aims at the fifth mission (index 4) for three players, the last player
// group; without it, at mission 1 for one player, where an adventure step should land.
void CorvaneTitleManager::GetLastLeaderboardIdForDifficulty(std::int32_t& id, const std::int32_t difficulty,
                                                            const bool lastMission)
{
    GetBoundaryLeaderboardIdForDifficulty(id, difficulty, true, lastMission ? 4 : 0, lastMission ? 3 : 1);
}

// Picks the difficulty's lowest or highest adventure and looks up one board in it. With adventures
// 2 and 3, the first board is id 11 and the last one id 31. The overall board is the answer if
// there are no adventures or the table lacks the board, such as mission 5 of adventure 4.
void CorvaneTitleManager::GetBoundaryLeaderboardIdForDifficulty(std::int32_t& id, const std::int32_t difficulty,
                                                                const bool highest, const std::uint16_t missionIndex,
                                                                const std::int32_t playerCount)
{
    const std::int32_t defaultId = m_definitions[0].id;
    const Vector<HString> adventures = CollectAdventures(difficulty);
    if (adventures.IsEmpty()) {
        id = defaultId;
        return;
    }
    HString chosen = adventures[0];
    for (const HString name : adventures) {
        const std::int32_t number = GetAdventureNumber(name);
        const std::int32_t chosenNumber = GetAdventureNumber(chosen);
        if (highest ? number > chosenNumber : number < chosenNumber)
            chosen = name;
    }
    if (!GetLeaderboardIdForMission(MissionKey(chosen, missionIndex), playerCount, difficulty, id))
        id = defaultId;
}

// Does nothing without a manager. A second call would create and add all the boards again.
void CorvaneTitleManager::CreateLeaderboards(std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t)
{
    LeaderboardManager* const manager = LeaderboardManager::GetInstance();
    if (!manager)
        return;
    for (std::uint32_t row = 0; row < LeaderboardDefinitionCount; ++row) {
        const LeaderboardDefinition& definition = m_definitions[row];
        LeaderboardInfo* const board =
            new (MemoryBudgets::Game) LeaderboardInfo(String(definition.nameToken), definition.id);
        // The columns are set before the board is handed over, so the manager never receives one
        // without them.
        definition.defineColumns(*board);
        manager->AddLeaderboardInfo(board);
    }
}

// Gives -1 for an id that isn't in the table; the step methods then keep the current id.
std::int32_t CorvaneTitleManager::FindLeaderboardIndex(const std::int32_t id) const
{
    for (std::uint32_t row = 0; row < LeaderboardDefinitionCount; ++row)
        if (m_definitions[row].id == id)
            return static_cast<std::int32_t>(row);
    return -1;
}

// Callers may pass the neighbour of a valid row, as an index outside the table simply gives false.
// The adventures are collected anew on each call.
bool CorvaneTitleManager::IsLeaderboardInDifficulty(const std::int32_t index, const std::int32_t difficulty) const
{
    if (index < 0 || index >= static_cast<std::int32_t>(LeaderboardDefinitionCount))
        return false;
    const LeaderboardDefinition& definition = m_definitions[index];
    if (definition.id == m_definitions[0].id)
        return true;
    for (const HString name : CollectAdventures(difficulty))
        if (GetAdventureNumber(name) == definition.adventureNumber)
            return true;
    return false;
}

// Comes back empty without an adventure list, which sends the boundary lookup to the overall
// board.
Vector<HString> CorvaneTitleManager::CollectAdventures(const std::int32_t difficulty) const
{
    Vector<HString> names;
    const AdventureList* const adventures = GetAdventures();
    if (!adventures)
        return names;
    // Must come before the cast below, which would turn -1 into 4294967295.
    if (difficulty < 0)
        return names;
    AdventureList::Adventures collected;
    adventures->CollectAdventures(static_cast<std::uint32_t>(difficulty), collected);
    // An adventure without missions has no boards.
    for (const Adventure& adventure : collected) {
        if (!adventure.missions.IsEmpty())
            names.PushBack(adventure.name);
    }
    return names;
}

} // namespace Kestrum
