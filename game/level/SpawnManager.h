#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "game/services/MissingTargets.h"

#include <cstdint>

namespace Kestrum {

class CheckpointComponent;
class Object;
class Robot;
class SpawnComponent;

// The level's spawning: the player spawn points in level order, the active checkpoint and the caps a level's
// settings give. The least the game application needs; robots and checkpoints come with their owners.
class SpawnManager : public MissingTargets {
public:
    SpawnManager();
    ~SpawnManager();
    SpawnManager(const SpawnManager&) = delete;
    SpawnManager& operator=(const SpawnManager&) = delete;

    static SpawnManager* GetInstance();

    // The checkpoint, player-spawn and override lists, emptied before a level loads.
    void ClearLevelLists();
    void AddPlayerSpawnObject(const Object& object);
    // The player's spawn object: the slot's own, else the first; null without any.
    Object* GetPlayerSpawnObject(std::uint32_t slot) const;
    std::uint32_t GetPlayerSpawnCount() const { return m_playerSpawns.GetSize(); }
    // A player spawn point's object (PlayerSpawnComponent), listed once.
    void AddPlayerSpawn(ObjectHandle object);
    // A checkpoint's object, listed once; ordered when the level has loaded.
    void AddCheckpoint(CheckpointComponent& checkpoint);
    // The first checkpoint marked "BeginLevel", else the first in order; null without checkpoints.
    CheckpointComponent* GetStartCheckpoint() const;
    // The respawn records follow the checkpoint (null clears them); true when a record changed.
    bool SetActiveCheckpoint(CheckpointComponent* checkpoint);
    Object* GetActiveCheckpoint() const { return m_activeCheckpoint.GetPtr(); }
    // The swap list's substitute for a robot type and the copies it asks for (1 without a swap list).
    String GetSwappedRobotName(const String& robotType, const String& spawnerName, std::uint32_t& count);
    float GetDuplicateSpawnDelay() const { return m_duplicateSpawnDelay; }
    // Clients: a call for an object not yet made that ends it; a spawn under that id within the expiry is not made.
    void RememberEarlyDestroyedNetworkId(std::uint64_t networkId);
    // True, and the entry forgotten, when the id was remembered.
    bool IsEarlyDestroyedNetworkId(std::uint64_t networkId);
    // Every spawn component of the objects of these names, found relative to the context's path (appended).
    void FindSpawners(const Vector<String, MemoryBudgets::Game>& names, const Object* context,
                      Vector<SpawnComponent*, MemoryBudgets::Game>& out) const;
    void FindSpawnersByName(const String& name, const Object* context,
                            Vector<SpawnComponent*, MemoryBudgets::Game>& out) const;
    // The level's state after it loaded.
    void Reset() { m_activeCheckpoint = ObjectHandle(); }

    void SetMaxScriptedLiveRobotCount(std::int32_t count) { m_maxScriptedLiveRobotCount = count; }
    std::int32_t GetMaxScriptedLiveRobotCount() const { return m_maxScriptedLiveRobotCount; }
    void SetSpawnSwapListDuplicateSpawnDelay(float seconds) { m_duplicateSpawnDelay = seconds; }
    float GetSpawnSwapListDuplicateSpawnDelay() const { return m_duplicateSpawnDelay; }
    void SetLiveRobotCap(std::uint32_t cap) { m_liveRobotCap = cap; }
    std::uint32_t GetLiveRobotCap() const { return m_liveRobotCap; }

    // Live robots: a spawned robot adds its spawn weight to the live weight and, on the host, its object joins
    // the live list; removing takes both back (once per robot).
    void AddRobot(Robot& robot);
    void RemoveRobot(Robot& robot);
    std::int32_t GetLiveRobotWeight() const { return m_liveRobotWeight; }
    std::uint32_t GetLiveRobotCount() const { return m_liveRobots.GetSize(); }
    // The robot-swap table's substitute for a robot type name (compared ignoring case); the name itself when
    // the table has none.
    String GetRobotSwap(const String& robotName) const;
    void SetRobotSwap(const String& robotName, const String& substitute);

    // Online: the ids of objects a client was told about before it knew them, for the robots that spawn later.
    void RememberMissingTarget(std::uint64_t networkId) { m_missingTargets.PushBack(networkId); }
    const Vector<std::uint64_t, MemoryBudgets::Game>& GetMissingTargets() const { return m_missingTargets; }
    // An object announced after such a word is not made: true, and the id forgotten, when the id was remembered.
    bool ConsumeMissingTarget(const std::uint64_t networkId) override
    {
        const auto found = m_missingTargets.Find(networkId);
        if (found == m_missingTargets.End())
            return false;
        m_missingTargets.Erase(found);
        return true;
    }

    // Scripted spawn schedules: CSV tables keyed by the row numbers "1" to "2000" with "RobotType", "SpawnTime"
    // (else "Time", seconds after the start) and "SpawnerName"; rows without one of them are left out. A schedule
    // is registered once per file and stays; one at a time is current.
    // Registers and loads the file unless it is registered already; a file that does not load is not registered.
    void AddScheduledSpawns(const FilePath& file);
    // The same for the file's text, registered under the path.
    bool AddScheduledSpawnsFromText(const FilePath& file, const char* text, std::uint32_t size);
    bool HasSchedule(const FilePath& file) const;
    // Makes the schedule current and hands each scripted spawner it names (found relative to the context's path)
    // its rows, in order of time and then of row; an unknown schedule clears the current one.
    void StartSchedule(Object* context, const FilePath& file);
    // Done without a current schedule, else when no spawner it started has a row left or a robot of its alive.
    bool IsCurrentScheduleDone() const;
    void ClearCurrentSchedule();
    // The invalid path without a current schedule.
    const FilePath& GetCurrentSchedule() const { return m_currentSchedule; }
    // Every spawner disabled and every living robot dies (host).
    void EndScriptedFight();
    // A scripted spawner with rows queued asks to be stepped this frame; StepScriptedSpawners, once a frame from
    // the game's frame, lets each spawn at most one robot.
    void RegisterScriptedSpawner(const Object& spawner);
    void StepScriptedSpawners();

private:
    Vector<ObjectHandle, MemoryBudgets::Game> m_playerSpawns;
    Vector<ObjectHandle, MemoryBudgets::Game> m_checkpoints;
    ObjectHandle m_activeCheckpoint;
    std::int32_t m_maxScriptedLiveRobotCount = 0;
    float m_duplicateSpawnDelay = 0.0f;
    std::uint32_t m_liveRobotCap = 0;

    // Live robots and swaps.
    Vector<ObjectHandle, MemoryBudgets::Game> m_liveRobots;
    std::int32_t m_liveRobotWeight = 0;
    struct RobotSwap {
        String name;
        String substitute;
    };
    Vector<RobotSwap, MemoryBudgets::Game> m_robotSwaps;

    // Online.
    Vector<std::uint64_t, MemoryBudgets::Game> m_missingTargets;

    // Scripted spawn schedules.
    struct ScheduledSpawn {
        String robotType;
        float time = 0.0f;
        std::uint32_t row = 0;
    };
    struct SpawnerRows {
        String spawnerName;
        Vector<ScheduledSpawn, MemoryBudgets::Game> spawns;
    };
    struct SpawnSchedule {
        FilePath file;
        Vector<SpawnerRows, MemoryBudgets::Game> spawners;
    };
    const SpawnSchedule* FindSchedule(const FilePath& file) const;
    Vector<SpawnSchedule, MemoryBudgets::Game> m_schedules;
    FilePath m_currentSchedule;
    Vector<ObjectHandle, MemoryBudgets::Game> m_startedSpawners;
    Vector<ObjectHandle, MemoryBudgets::Game> m_scriptedSpawnersThisFrame;
};

} // namespace Kestrum
