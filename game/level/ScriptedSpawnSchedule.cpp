/*
 * Turns a CSV table of timed robot spawns into one list per spawner, hands those lists to the
 * level's scripted spawners and decides when the next group of robots may start. Load reads the
 * bytes and passes them to LoadText, which parses them and passes the table to LoadTable, where
 * the lists and the cost of each group are rebuilt. Start then copies the relevant rows into the
 * spawn components, which run them on their own clocks, and IsFinished asks those components what
 * is left. The current group is the state that links LoadTable, Start and CanSpawnGroup.
 */
#include "game/level/ScriptedSpawnSchedule.h"

#include "core/files/FileManager.h"
#include "core/memory/MemoryManager.h"
#include "core/objects/Object.h"
#include "core/settings/CSVFile.h"
#include "core/settings/CSVTable.h"
#include "game/level/SpawnComponent.h"
#include "game/level/SpawnManager.h"
#include "game/player/Player.h"
#include "game/services/GameServices.h"
#include "game/settings/LevelSettings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace Kestrum {

namespace {

// An empty cell counts as missing here. LoadTable relies on that to pass over rows without a type
// or spawner name and to fall back to the default group.
bool ReadScheduleText(const CSVTable& table, const String& row, const char* column, String& text)
{
    CSVTableKey key;
    key.Add(row);
    key.Add(String(column));
    return table.GetString(key, text) && !text.IsEmpty();
}

bool ReadScheduleNumber(const CSVTable& table, const String& row, const char* column, float& number)
{
    CSVTableKey key;
    key.Add(row);
    key.Add(String(column));
    return table.GetFloat(key, number);
}

// Half up, in double so that values just below a half stay below it.
double RoundScheduleValue(const float value)
{
    // For example, 0.49999997f plus 0.5 would become 1.0 in float arithmetic and round to 1; in
    // double the sum stays below 1 and the result is 0. 2.5 gives 3, and -0.5 gives 0.
    return std::floor(static_cast<double>(value) + 0.5);
}

// Without loaded robot settings (a schedule read before the game's settings) every type is taken.
bool IsKnownScheduleRobotType(const String& robotType)
{
    const LevelService* const level = GameServices::Level();
    if (!level || level->GetLevelSettings().GetRobots().GetSize() == 0)
        return true;
    return level->GetLevelSettings().GetRobotSettings(robotType) != nullptr;
}

} // namespace

bool ScriptedSpawnSchedule::Entry::IsRelevantFor(const std::uint32_t playerCount) const
{
    // The flag for n players sits at index n - 1. A count of 0 or above 4 is relevant for nothing
    // instead of reading outside the array.
    return playerCount >= 1 && playerCount <= PlayerCounts && relevant[playerCount - 1];
}

bool ScriptedSpawnSchedule::EntryOrder(const Entry& a, const Entry& b)
{
    // Row numbers are unique within a table, so two entries never tie completely and the order is
    // the same on each load.
    return a.time < b.time || (a.time == b.time && a.row < b.row);
}

String ScriptedSpawnSchedule::GetName() const
{
    return String(m_file.GetPathCStr()) + FileType::GetExtension(m_file.GetFileType());
}

bool ScriptedSpawnSchedule::Load(const FilePath& file)
{
    // Set before the checks because GetName builds the name for the failure message from it. A
    // load that fails here or in LoadText leaves the rows of an earlier table in place.
    m_file = file;
    const FileManager* const files = FileManager::GetInstance();
    void* buffer = nullptr;
    std::uint32_t size = 0;
    // The tests run from left to right: the manager is checked before it is used, and the size is
    // looked up before ReadAll fetches the data.
    if (!file.IsValid() || !files || !files->Exists(file) || files->GetFileSize(file) > MaxFileSize ||
        !files->ReadAll(file, buffer, size, 4, MemoryBudgets::Game, MaxFileSize)) {
        std::fprintf(stderr, "Level: spawn schedule \"%s\" cannot be read (at most %u bytes)\n", GetName().CStr(),
                     MaxFileSize);
        return false;
    }
    const bool loaded = LoadText(file, static_cast<const char*>(buffer), size);
    // The buffer is this method's to release, whether or not the text loaded. Nothing built by
    // LoadText may point into it.
    MemoryManager::Deallocate(buffer);
    return loaded;
}

bool ScriptedSpawnSchedule::LoadText(const FilePath& file, const char* const text, const std::uint32_t size)
{
    m_file = file;
    CSVTable table;
    CSVFile reader;
    // The size limit is tested again because LoadText can be called directly, without Load's check
    // of the file.
    if (!file.IsValid() || !text || size > MaxFileSize || !reader.ParseText(table, text, size, 1, 0, GetName())) {
        std::fprintf(stderr, "Level: spawn schedule \"%s\" does not parse\n", GetName().CStr());
        return false;
    }
    return LoadTable(file, table);
}

bool ScriptedSpawnSchedule::LoadTable(const FilePath& file, const CSVTable& table)
{
    m_file = file;
    // Everything derived from an earlier table goes, along with the started handles and the report
    // flag. Rows already handed to spawn components are copies and stay queued there.
    m_spawners.Clear();
    m_startedSpawners.Clear();
    for (GroupCostTable& costs : m_groupCosts)
        costs.Clear();
    m_currentGroup = HString(DefaultGroupName);
    m_reportedMissingSpawners = false;

    const HString defaultGroup(DefaultGroupName);
    std::uint32_t rows = 0;
    std::uint32_t unknownTypes = 0;
    std::uint32_t badTimes = 0;
    std::uint32_t badCosts = 0;
    std::uint32_t firstSkipped = 0;
    String firstUnknownType;
    char rowText[16];
    char column[32];
    // Each possible row key is tried, so gaps in the numbering do no harm: a table with rows 1, 2
    // and 10 yields three entries. Rows lacking a type, a time or a spawner name are passed over
    // without being counted as skipped.
    for (std::uint32_t row = 1; row <= MaxRows; ++row) {
        std::snprintf(rowText, sizeof(rowText), "%u", row);
        const String key(rowText);
        Entry entry;
        String spawnerName;
        if (!ReadScheduleText(table, key, "RobotType", entry.robotType))
            continue;
        // "Time" is consulted only when "SpawnTime" gives no number.
        if (!ReadScheduleNumber(table, key, "SpawnTime", entry.time) &&
            !ReadScheduleNumber(table, key, "Time", entry.time))
            continue;
        if (!ReadScheduleText(table, key, "SpawnerName", spawnerName))
            continue;
        bool refused = false;
        if (!std::isfinite(entry.time) || entry.time < 0.0f || entry.time > MaxTime) {
            ++badTimes;
            refused = true;
        }
        float cost = 1.0f;
        if (ReadScheduleNumber(table, key, "Cost", cost)) {
            // The range is checked after rounding but before the cast, since converting an
            // oversized or non-finite value to an integer is undefined. 100000.4 rounds to 100000
            // and is kept, 100000.5 is refused, and -3 becomes 0.
            const double rounded = RoundScheduleValue(cost);
            if (!std::isfinite(cost) || rounded > static_cast<double>(MaxCost)) {
                ++badCosts;
                refused = true;
            } else {
                entry.cost = rounded > 0.0 ? static_cast<std::int32_t>(rounded) : 0;
            }
        }
        if (!refused && !IsKnownScheduleRobotType(entry.robotType)) {
            // The post-increment keeps only the first unknown type as the example for the message.
            if (unknownTypes++ == 0)
                firstUnknownType = entry.robotType;
            refused = true;
        }
        if (refused) {
            if (firstSkipped == 0)
                firstSkipped = row;
            continue;
        }
        entry.row = row;
        String group;
        entry.group = ReadScheduleText(table, key, "Group", group) ? HString(group) : defaultGroup;
        if (entry.group.IsEmpty())
            entry.group = defaultGroup;
        // The column for n players fills index n - 1, and an absent column leaves the entry's
        // default of true. A cell of 0.4 rounds to 0 and switches the row off; 0.5 rounds to 1 and
        // keeps it.
        for (std::uint32_t count = 1; count <= PlayerCounts; ++count) {
            std::snprintf(column, sizeof(column), "Relevant_%u_Player", count);
            float relevant = 1.0f;
            if (ReadScheduleNumber(table, key, column, relevant))
                entry.relevant[count - 1] = RoundScheduleValue(relevant) != 0.0;
        }
        // Costs are summed separately for each player count. A group with a row of cost 2 for
        // everyone and a row of cost 3 for four players only costs 2 with one to three players and
        // 5 with four. At most 2000 rows of 100000 add up to 200 million, which fits the 32-bit
        // sum.
        for (std::uint32_t count = 1; count <= PlayerCounts; ++count) {
            if (!entry.relevant[count - 1])
                continue;
            GroupCostTable& costs = m_groupCosts[count - 1];
            auto found = std::find_if(costs.begin(), costs.end(),
                                      [&](const GroupCost& groupCost) { return groupCost.group == entry.group; });
            if (found == costs.end())
                costs.PushBack({entry.group, entry.cost});
            else
                found->cost += entry.cost;
        }
        // The spawner is added only once the row has passed all checks, so a listed spawner has at
        // least one entry.
        GetOrAddSpawner(spawnerName).entries.PushBack(entry);
        ++rows;
    }
    // Spawners receive their rows in table order, which need not be time order, so sorting waits
    // until all rows are in.
    for (SpawnerEntries& spawner : m_spawners)
        std::stable_sort(spawner.entries.begin(), spawner.entries.end(), EntryOrder);
    if (unknownTypes + badTimes + badCosts > 0) {
        std::fprintf(stderr,
                     "Level: spawn schedule \"%s\" skips %u rows from row %u on: %u of robot types the settings do "
                     "not know (first \"%s\"), %u with a time outside 0 to %.0f s, %u with a cost outside 0 to %.0f\n",
                     GetName().CStr(), unknownTypes + badTimes + badCosts, firstSkipped, unknownTypes,
                     firstUnknownType.CStr(), badTimes, static_cast<double>(MaxTime), badCosts,
                     static_cast<double>(MaxCost));
    }
    std::fprintf(stderr, "Level: spawn schedule \"%s\" holds %u rows for %u spawners\n", GetName().CStr(), rows,
                 m_spawners.GetSize());
    return true;
}

// New names go to the end, so spawners keep the order in which the table first names them;
// GetSpawner's index follows that order.
ScriptedSpawnSchedule::SpawnerEntries& ScriptedSpawnSchedule::GetOrAddSpawner(const String& spawnerName)
{
    for (SpawnerEntries& spawner : m_spawners) {
        if (spawner.spawnerName == spawnerName)
            return spawner;
    }
    m_spawners.PushBack(SpawnerEntries{spawnerName, {}});
    return m_spawners.Back();
}

const ScriptedSpawnSchedule::SpawnerEntries* ScriptedSpawnSchedule::GetSpawner(const std::uint32_t index) const
{
    return index < m_spawners.GetSize() ? &m_spawners[index] : nullptr;
}

const ScriptedSpawnSchedule::SpawnerEntries* ScriptedSpawnSchedule::FindSpawner(const String& spawnerName) const
{
    for (const SpawnerEntries& spawner : m_spawners) {
        if (spawner.spawnerName == spawnerName)
            return &spawner;
    }
    return nullptr;
}

std::uint32_t ScriptedSpawnSchedule::GetEntryCount() const
{
    std::uint32_t count = 0;
    for (const SpawnerEntries& spawner : m_spawners)
        count += spawner.entries.GetSize();
    return count;
}

// The cost is written only when the answer is true. A group whose relevant rows all cost 0 still
// has an entry and yields true with 0.
bool ScriptedSpawnSchedule::GetGroupCost(const std::uint32_t playerCount, const HString group,
                                         std::int32_t& cost) const
{
    if (playerCount < 1 || playerCount > PlayerCounts)
        return false;
    for (const GroupCost& groupCost : m_groupCosts[playerCount - 1]) {
        if (groupCost.group == group) {
            cost = groupCost.cost;
            return true;
        }
    }
    return false;
}

std::uint32_t ScriptedSpawnSchedule::ClampPlayerCount(const std::uint32_t playerCount)
{
    return std::clamp<std::uint32_t>(playerCount, 1, PlayerCounts);
}

std::uint32_t ScriptedSpawnSchedule::GetPlayerCountForGameplay()
{
    return SpawnComponent::GetGameplayPlayerCount();
}

void ScriptedSpawnSchedule::Start(const Object* const context)
{
    Start(context, GetPlayerCountForGameplay());
}

void ScriptedSpawnSchedule::Start(const Object* const context, const std::uint32_t playerCount)
{
    const std::uint32_t players = ClampPlayerCount(playerCount);
    // Forgets the spawners of an earlier start, but not the rows they were given: a second Start
    // adds its rows to the components' queues again.
    m_startedSpawners.Clear();
    m_currentGroup = HString(DefaultGroupName);
    const SpawnManager* const spawns = SpawnManager::GetInstance();
    std::uint32_t missing = 0;
    String firstMissing;
    Vector<SpawnComponent*, MemoryBudgets::Game> found;
    for (const SpawnerEntries& spawner : m_spawners) {
        if (spawner.entries.IsEmpty())
            continue;
        found.Clear();
        // Without a spawn manager the list stays empty, and the name counts as missing.
        if (spawns)
            spawns->FindSpawnersByName(spawner.spawnerName, context, found);
        bool started = false;
        // One name may match several components, and each scripted one gets the full set of
        // relevant rows. One row and two matching spawners therefore make two queued spawns.
        for (SpawnComponent* const component : found) {
            const Object* const object = component->GetOwner();
            if (component->GetType() != SpawnComponent::SpawnType::Scripted || !object)
                continue;
            for (const Entry& entry : spawner.entries) {
                if (entry.IsRelevantFor(players))
                    component->AddScheduledSpawn(entry.robotType, entry.time, entry.group, entry.cost);
            }
            // An object may carry more than one matching component. Its handle is kept once,
            // because IsFinished walks all attachments of the object anyway.
            if (m_startedSpawners.Find(object->GetHandle()) == m_startedSpawners.End())
                m_startedSpawners.PushBack(object->GetHandle());
            // Set even when no row is relevant for this player count: the spawner exists, so its
            // name is not reported as missing.
            started = true;
        }
        if (!started && missing++ == 0)
            firstMissing = spawner.spawnerName;
    }
    if (missing > 0 && !m_reportedMissingSpawners) {
        m_reportedMissingSpawners = true;
        std::fprintf(stderr,
                     "Level: spawn schedule \"%s\" names %u spawners that are no scripted spawner here (first "
                     "\"%s\"); their rows are skipped\n",
                     GetName().CStr(), missing, firstMissing.CStr());
    }
    std::fprintf(stderr, "Level: spawn schedule \"%s\" starts on %u spawners for %u players\n", GetName().CStr(),
                 m_startedSpawners.GetSize(), players);
}

// An object that is gone no longer holds the schedule open. With no spawner started, the answer is
// true.
bool ScriptedSpawnSchedule::IsFinished() const
{
    for (const ObjectHandle handle : m_startedSpawners) {
        const Object* const object = handle.GetPtr();
        if (!object)
            continue;
        for (std::uint32_t index = 0; index < object->GetAttachmentCount(); ++index) {
            const auto* const spawner = dynamic_cast<const SpawnComponent*>(object->GetAttachment(index));
            if (spawner && spawner->GetType() == SpawnComponent::SpawnType::Scripted &&
                (spawner->CanStillSpawn() || spawner->GetAliveCount() > 0))
                return false;
        }
    }
    return true;
}

bool ScriptedSpawnSchedule::CanSpawnGroup(const HString group)
{
    const SpawnManager* const spawns = SpawnManager::GetInstance();
    // Without a spawn manager the limit is -1, which the other overload takes as no limit.
    return CanSpawnGroup(group, spawns ? spawns->GetLiveCost() : 0,
                         spawns ? spawns->GetMaxScriptedLiveRobotCount() : -1, GetPlayerCountForGameplay());
}

bool ScriptedSpawnSchedule::CanSpawnGroup(const HString group, const std::int32_t liveCost, const std::int32_t limit,
                                          const std::uint32_t playerCount)
{
    // These cases pass without changing the current group, so a default row in between does not
    // make a started group prove its room again.
    if (group.IsEmpty() || group == DefaultGroupName || group == m_currentGroup || limit <= 0)
        return true;
    std::int32_t cost = 0;
    if (!GetGroupCost(ClampPlayerCount(playerCount), group, cost))
        return true;
    // The sum is made in 64 bits so that it cannot overflow. With a limit of 10 and a live cost of
    // 6, a group of cost 4 fits exactly and a group of cost 5 waits.
    if (static_cast<std::int64_t>(liveCost) + cost > limit)
        return false;
    // From here on the group's remaining rows pass the early test above. Measured again, the
    // group's own living robots would count against it and could block its later rows.
    m_currentGroup = group;
    return true;
}

} // namespace Kestrum
