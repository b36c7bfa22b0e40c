#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class CSVTable;
class Object;

// One scripted spawn table: which robot comes out of which "Scripted" spawner when, in groups that start only
// while the level's live robots leave room for the whole group. The CSV rows are keyed "1" to "2000" with
// "RobotType", "SpawnTime" (else "Time", seconds after the start) and "SpawnerName"; "Group" (default
// "DefaultRobotGroup"), "Cost" (rounded half up, at least 0; default 1) and "Relevant_<n>_Player" for 1 to 4
// players (relevant unless it rounds to 0; default 1) are optional.
class ScriptedSpawnSchedule {
public:
    static constexpr std::uint32_t MaxRows = 2000;
    static constexpr std::uint32_t PlayerCounts = 4;
    // A larger file is not read.
    static constexpr std::uint32_t MaxFileSize = 1u << 20;
    // Rows outside these are refused: times in seconds after the start, costs after rounding.
    static constexpr float MaxTime = 100000.0f;
    static constexpr float MaxCost = 100000.0f;
    static constexpr const char* DefaultGroupName = "DefaultRobotGroup";

    struct Entry {
        String robotType;
        float time = 0.0f;
        bool relevant[PlayerCounts] = {true, true, true, true};
        std::uint32_t row = 0;
        HString group;
        std::int32_t cost = 1;

        bool IsRelevantFor(std::uint32_t playerCount) const;
    };
    // Ascending time; equal times by ascending row.
    static bool EntryOrder(const Entry& a, const Entry& b);

    struct SpawnerEntries {
        String spawnerName;
        Vector<Entry, MemoryBudgets::Game> entries;
    };

    // Reads the file (at most MaxFileSize bytes) and loads its table; false when it cannot be read or parsed.
    bool Load(const FilePath& file);
    // The same for the file's text.
    bool LoadText(const FilePath& file, const char* text, std::uint32_t size);
    // The rows of a parsed table. Rows whose robot type the robot settings do not know, or whose time or cost
    // is out of range, are skipped with one message for the file.
    bool LoadTable(const FilePath& file, const CSVTable& table);

    const FilePath& GetFile() const { return m_file; }
    // A loggable name of the file.
    String GetName() const;
    std::uint32_t GetSpawnerCount() const { return m_spawners.GetSize(); }
    const SpawnerEntries* GetSpawner(std::uint32_t index) const;
    const SpawnerEntries* FindSpawner(const String& spawnerName) const;
    std::uint32_t GetEntryCount() const;
    // The summed cost of the group's rows relevant for that player count (1 to 4); false for a group without one.
    bool GetGroupCost(std::uint32_t playerCount, HString group, std::int32_t& cost) const;

    // Hands each scripted spawner a name finds (relative to the context's path) the rows relevant for the
    // game's player count, and makes the default group current. Names that find no scripted spawner are logged
    // once for the file.
    void Start(const Object* context);
    void Start(const Object* context, std::uint32_t playerCount);
    std::uint32_t GetStartedSpawnerCount() const { return m_startedSpawners.GetSize(); }
    // False while a spawner it started can still spawn or has robots alive.
    bool IsFinished() const;

    // The default group and the current group are always ready; another group is ready, and becomes current,
    // when the live cost and the group's cost for the player count fit under the limit together (a limit of 0
    // or less, or a group without a cost there, is no limit).
    bool CanSpawnGroup(HString group);
    bool CanSpawnGroup(HString group, std::int32_t liveCost, std::int32_t limit, std::uint32_t playerCount);
    HString GetCurrentGroup() const { return m_currentGroup; }

    // The game's player count clamped to 1 to 4.
    static std::uint32_t GetPlayerCountForGameplay();

private:
    struct GroupCost {
        HString group;
        std::int32_t cost = 0;
    };
    using GroupCostTable = Vector<GroupCost, MemoryBudgets::Game>;

    SpawnerEntries& GetOrAddSpawner(const String& spawnerName);
    static std::uint32_t ClampPlayerCount(std::uint32_t playerCount);

    FilePath m_file;
    Vector<SpawnerEntries, MemoryBudgets::Game> m_spawners;
    Vector<ObjectHandle, MemoryBudgets::Game> m_startedSpawners;
    GroupCostTable m_groupCosts[PlayerCounts];
    HString m_currentGroup;
    bool m_reportedMissingSpawners = false;
};

} // namespace Kestrum
