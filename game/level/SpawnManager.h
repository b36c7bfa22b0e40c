#pragma once

#include "core/containers/Vector.h"
#include "core/files/FilePath.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/level/ScriptedSpawnSchedule.h"
#include "game/player/PlayerSnapshot.h"
#include "game/services/MissingTargets.h"
#include "game/settings/RobotSpawnSwapList.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class CheckpointComponent;
class CSVTable;
class LevelSettings;
class Object;
class Robot;
class SpawnComponent;

// The level's spawn bookkeeping, one for the whole run: the player spawn points and which one a player takes,
// the checkpoints in level order with the players' respawn records of the last one reached, the live robots and
// their hard cap, the ids a client saw destroyed before they existed there, the robot swaps and the scripted
// spawn schedules.
class SpawnManager : public MissingTargets {
public:
    static constexpr std::uint32_t MaxPlayers = 4;
    // The live-robot cap without settings, and under congestion in a game mode that limits robots then.
    static constexpr std::uint32_t DefaultLiveRobotCap = 50;
    static constexpr std::uint32_t CongestedLiveRobotCap = 18;
    // Early-destroyed ids: at most this many (the oldest goes first), each forgotten after this much play time.
    static constexpr std::uint32_t MaxEarlyDestroyedIds = 256;
    static constexpr float EarlyDestroyedIdSeconds = 10.0f;

    // What a player carried: the kept entries of its inventory table and its two further item lists.
    struct RespawnLists {
        Vector<HString, MemoryBudgets::Game> keptInventory;
        Vector<HString, MemoryBudgets::Game> furtherItems[2];
    };
    // One player's place after a checkpoint: its spawn object's name and, when the player existed then, its
    // state and lists.
    struct RespawnRecord {
        std::int32_t playerIndex = -1;
        String spawnName;
        bool hasSnapshot = false;
        PlayerStateSnapshot snapshot;
        RespawnLists lists;
    };
    struct PlayerSnapshotRecord {
        std::int32_t playerIndex = -1;
        PlayerStateSnapshot snapshot;
    };

    SpawnManager();
    ~SpawnManager() override;
    SpawnManager(const SpawnManager&) = delete;
    SpawnManager& operator=(const SpawnManager&) = delete;

    static SpawnManager* GetInstance();

    void SetInitialized() { m_initialized = true; }
    bool IsInitialized() const { return m_initialized; }
    // Everything emptied; the manager is no longer initialised.
    void Shutdown();

    // Level lifecycle. ClearLevelLists when the level's settings are read: the checkpoints, player spawns, player
    // snapshots, live robots and scripted state of the last level go (the respawn records stay, so that a reload
    // starts at the last checkpoint). OnLevelLoaded once the level's objects are loaded: the checkpoints are put
    // in order and the player spawn points collected. Reset at the level's end: checkpoints, records, snapshots,
    // player spawns, schedules and live robots go.
    void ClearLevelLists();
    void OnLevelLoaded();
    void Reset();

    // Player spawn points. Each object is listed once; handles that no longer resolve are skipped.
    void AddPlayerSpawn(ObjectHandle object);
    void AddPlayerSpawnObject(const Object& object);
    std::uint32_t GetPlayerSpawnCount() const { return m_playerSpawns.GetSize(); }
    // Every level object whose own name (the text after the path) starts with "Spawn_Player": hidden and listed.
    void CollectPlayerSpawnObjects();
    // The first player spawn object of that full name, else the first whose own name it is; null without one.
    Object* FindPlayerSpawnObjectByName(const String& name) const;
    // The start checkpoint's spawn object for the player; without one (or when its name finds nothing)
    // "Spawn_Player0<i>", then "Spawn_Player". Null when none of them exists.
    Object* FindPlayerSpawnObject(std::int32_t playerIndex) const;
    // Once a checkpoint was reached, the spawn object its record names for the player, else the first that another
    // player's record names; without records (or when none of them finds one) FindPlayerSpawnObject.
    Object* GetPlayerSpawnObject(std::int32_t playerIndex) const;
    // For levels whose spawn points have none of those names: the player's listed point (in level order), else
    // the first; null without player spawn points.
    Object* GetListedPlayerSpawnObject(std::int32_t playerIndex) const;

    // Checkpoints: each object listed once; ordered when the level has loaded.
    void AddCheckpoint(CheckpointComponent& checkpoint);
    std::uint32_t GetCheckpointCount() const { return m_checkpoints.GetSize(); }
    CheckpointComponent* GetCheckpoint(std::uint32_t index) const;
    // Level order: objects with a checkpoint first; among them those with an order override, ascending, then
    // those without, by ascending x. Ties keep the order the checkpoints were listed in.
    struct CheckpointOrderKey {
        bool isCheckpoint = false;
        std::int32_t orderOverride = -1;
        float x = 0.0f;
    };
    static CheckpointOrderKey GetCheckpointOrderKey(const Object* object);
    static bool CheckpointOrder(const CheckpointOrderKey& a, const CheckpointOrderKey& b);
    // The first checkpoint marked "BeginLevel", else the first in order; null without checkpoints.
    CheckpointComponent* GetStartCheckpoint() const;
    // The checkpoint reached (null: none, at a mission's start and end): the respawn records are made again, one
    // per player index with the checkpoint's spawn name and, for a player that exists, its snapshot. True when
    // something changed: null, or a record that was missing or named another spawn object.
    bool SetActiveCheckpoint(CheckpointComponent* checkpoint);
    Object* GetActiveCheckpoint() const { return m_activeCheckpoint.GetPtr(); }
    bool HasRespawnRecords() const { return !m_respawnRecords.IsEmpty(); }
    const RespawnRecord* GetRespawnRecord(std::int32_t playerIndex) const;
    // Copies of a record's snapshot and lists; false (out unchanged) without one.
    bool GetRespawnSnapshot(std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const;
    bool GetRespawnLists(std::int32_t playerIndex, RespawnLists& lists) const;

    // A player's snapshot while its object is gone within the level; false without one.
    void StorePlayerSnapshot(std::int32_t playerIndex, const PlayerStateSnapshot& snapshot);
    bool GetPlayerSnapshot(std::int32_t playerIndex, PlayerStateSnapshot& snapshot) const;

    // Level settings.
    void SetMaxScriptedLiveRobotCount(std::int32_t count) { m_maxScriptedLiveRobotCount = count; }
    std::int32_t GetMaxScriptedLiveRobotCount() const { return m_maxScriptedLiveRobotCount; }
    void SetSpawnSwapListDuplicateSpawnDelay(float seconds) { m_duplicateSpawnDelay = seconds; }
    float GetSpawnSwapListDuplicateSpawnDelay() const { return m_duplicateSpawnDelay; }
    float GetDuplicateSpawnDelay() const { return m_duplicateSpawnDelay; }

    // Live robots. Every peer counts the spawn costs of the robots alive on it; the authority also lists them,
    // in spawn order, for the hard cap. A robot is counted once until it is removed.
    void AddLiveRobot(Robot& robot);
    void RemoveLiveRobot(Robot& robot);
    std::int32_t GetLiveCost() const { return m_liveCost; }
    std::uint32_t GetLiveRobotCount() const { return m_liveRobots.GetSize(); }
    // Set when a robot is added; cleared when a schedule starts or is cleared.
    bool HasRobotSpawned() const { return m_robotSpawned; }
    // The configured cap ("GlobalRobotCountHardCap"; 50 without settings or for 0).
    void SetLiveRobotCap(std::uint32_t cap) { m_liveRobotCap = cap > 0 ? cap : DefaultLiveRobotCap; }
    // The game mode caps live robots lower while the network is congested (survival).
    void SetLimitsLiveRobotsWhenCongested(bool limits) { m_limitsWhenCongested = limits; }
    // The cap in force: the configured one, or 18 while the network manager reports congestion and the game mode
    // limits robots then.
    std::uint32_t GetLiveRobotCap() const;
    static std::uint32_t ComputeLiveRobotCap(std::uint32_t configured, bool congested, bool limitsWhenCongested);
    // The listed robots the hard cap may remove: entries that no longer resolve or are no robot, and robots whose
    // settings let the hard cap kill them.
    std::uint32_t CountHardCapRobots() const;
    // The authority, once a frame, with more live robots than the cap: the first listed entry that is gone, no
    // robot, dead or shutting down leaves the list and nobody dies this frame; else the robot the hard cap may
    // kill whose nearest player is farthest away dies without reward. At most one robot a frame.
    void EnforceHardCap();
    // The robot EnforceHardCap would kill with the players at these points: for each killable robot the
    // squared distance to its nearest player, the largest of those (the earlier robot on a tie), when above 0.
    Robot* FindHardCapVictim(const Vector3D* players, std::uint32_t playerCount) const;

    // Early-destroyed network ids (clients only; the authority keeps none): the 64-bit network id of the target
    // of a call that ends an object this machine does not have yet. Remembering an id listed already renews it.
    void RememberEarlyDestroyedNetworkId(std::uint64_t networkId);
    // True, and the entry forgotten, when the id is remembered.
    bool IsEarlyDestroyedNetworkId(std::uint64_t networkId) override;
    // Every peer, once a frame, with the play time: ids remembered 10 s or more ago are forgotten.
    void ForgetOldNetworkIds(float playTime);
    std::uint32_t GetEarlyDestroyedIdCount() const { return m_earlyDestroyedIds.GetSize(); }

    // Robot swaps: one robot spawn swap list per robot type (its lower-case name, compared ignoring case). A
    // list registered under a name stays; the settings' lists are taken once each, at the first level load or
    // swap. Cursors are saved when a checkpoint becomes active, reset when it is cleared and restored each
    // time a level has loaded.
    bool AddSwapList(const String& name, const CSVTable& table);
    bool AddSwapList(const RobotSpawnSwapList& list);
    void AddSwapLists(const LevelSettings& settings);
    // A list of one row that always hands out the substitute (replacing the type's list).
    void SetRobotSwap(const String& robotName, const String& substitute);
    const RobotSpawnSwapList* FindSwapList(const String& robotName) const;
    std::uint32_t GetSwapListCount() const { return m_swapLists.GetSize(); }
    // The next substitute of the type's list for the current difficulty rating, and the copies it asks for;
    // the type itself and 1 without a list. The spawner's name plays no part.
    String GetSwappedRobotName(const String& robotType, const String& spawnerName, std::uint32_t& count);
    String GetRobotSwap(const String& robotName);
    // What the type's list would hand out next, advancing nothing (content prefetch); false without a list.
    bool PeekSwappedRobotName(const String& robotType, String& name, std::uint32_t& count) const;
    // The robot types the type's list may hand out at the current rating; false without a list.
    bool CollectSwapAlternatives(const String& robotType, Vector<String, MemoryBudgets::Game>& names) const;
    // The rating the swap rows are chosen by: the level service's, 0 without one.
    static std::int32_t GetSwapDifficultyRating();

    // Every spawn component of the object of that name, found relative to the context's path (the name alone
    // without a context), appended to out; FindSpawners does it for each name in order.
    void FindSpawners(const Vector<String, MemoryBudgets::Game>& names, const Object* context,
                      Vector<SpawnComponent*, MemoryBudgets::Game>& out) const;
    void FindSpawnersByName(const String& name, const Object* context,
                            Vector<SpawnComponent*, MemoryBudgets::Game>& out) const;
    // Every spawner is disabled for good and every living robot dies (the authority decides the deaths).
    void DisableSpawnersAndKillRobots();
    // Authority: the living robots of every spawner announced to a machine that joins the level in progress,
    // the level's spawners first, then those on robots already announced (a robot's own payload); the number.
    std::uint32_t SendSpawnedRobotsTo(Net::NetworkGuid machine) const;

    // Scripted spawn schedules (ScriptedSpawnSchedule): one registered per file until the level ends; one at a time
    // is current. A file registered already is not read again: its table stays as first loaded, and a caller that
    // merges more rows into a running schedule starts the further file, whose rows join the spawners' queues on
    // their running clocks.
    // Registers and loads the file unless it is registered already; a file that does not load is not registered.
    void AddScheduledSpawns(const FilePath& file);
    // The same for the file's text, registered under the path; true when it was registered now.
    bool AddScheduledSpawnsFromText(const FilePath& file, const char* text, std::uint32_t size);
    bool HasSchedule(const FilePath& file) const;
    const ScriptedSpawnSchedule* FindSchedule(const FilePath& file) const;
    // Makes the schedule current and hands each scripted spawner it names (found relative to the context's path)
    // its rows, in order of time and then of row; an unknown schedule clears the current one.
    void StartSchedule(Object* context, const FilePath& file);
    // Finished without a current schedule, else when no spawner it started has a row left or a robot alive.
    bool IsScheduleFinished() const;
    bool IsCurrentScheduleDone() const { return IsScheduleFinished(); }
    // No schedule is current (the spawners keep what they were handed): every group is ready.
    void ClearCurrentSchedule();
    void StopSchedule() { ClearCurrentSchedule(); }
    // The invalid path without a current schedule.
    const FilePath& GetCurrentSchedule() const { return m_currentSchedule; }
    // Ready without a current schedule, else when the current schedule lets the group start.
    bool IsScheduleGroupReady(HString group);
    // A scripted spawner with rows queued asks to be stepped this frame; StepScriptedSpawners, once a frame from
    // the game's frame, lets each spawn at most one robot. While no robot lives after one spawned since the
    // schedule started, the spawners' clocks skip ahead so that the next row comes 1.5 s later.
    void RegisterScriptedSpawner(const Object& spawner);
    void StepScriptedSpawners();
    static constexpr float ScriptedSkipLeadSeconds = 1.5f;
    // Ascending scripted clock; equal clocks put the larger handle value first; spawners that are gone go last.
    struct ScriptedSpawnerKey {
        SpawnComponent* spawner = nullptr;
        float clock = 0.0f;
        // The time of the spawner's next row; -1 without one.
        float nextTime = -1.0f;
        std::uint32_t handle = 0;
    };
    static ScriptedSpawnerKey GetScriptedSpawnerKey(ObjectHandle handle);
    static bool ScriptedSpawnerOrder(const ScriptedSpawnerKey& a, const ScriptedSpawnerKey& b);
    static bool ScriptedSpawnerOrder(ObjectHandle a, ObjectHandle b);
    // The clock skip of a frame's step while no robot lives: over the spawners with a next row (a next time above
    // 2^-23), the smallest wait for it less 1.5 s when that wait is longer; else 0.
    static float ComputeScriptedSkip(const ScriptedSpawnerKey* keys, std::uint32_t count);

private:
    struct EarlyDestroyedId {
        std::uint64_t networkId = 0;
        float playTime = 0.0f;
    };
    struct LiveRobot {
        ObjectHandle object;
        std::int32_t cost = 0;
    };
    using LiveRobotList = Vector<LiveRobot, MemoryBudgets::Game>;

    static LiveRobotList::Iterator FindLiveRobot(LiveRobotList& list, ObjectHandle object);
    void SortCheckpoints();
    // The record of the player index; null past the records.
    const RespawnRecord* FindRespawnRecord(std::int32_t playerIndex) const;
    void ClearLiveRobots();

    Vector<EarlyDestroyedId, MemoryBudgets::Game> m_earlyDestroyedIds;
    float m_playTime = 0.0f;
    bool m_initialized = false;
    Vector<ObjectHandle, MemoryBudgets::Game> m_checkpoints;
    Vector<ObjectHandle, MemoryBudgets::Game> m_playerSpawns;
    Vector<RespawnRecord, MemoryBudgets::Game> m_respawnRecords;
    PlayerSnapshotRecord m_playerSnapshots[MaxPlayers];
    ObjectHandle m_activeCheckpoint;
    std::int32_t m_maxScriptedLiveRobotCount = -1;
    float m_duplicateSpawnDelay = 0.0f;

    // Live robots: listed on the authority, counted only elsewhere.
    LiveRobotList m_liveRobots;
    LiveRobotList m_countedRobots;
    std::int32_t m_liveCost = 0;
    std::uint32_t m_liveRobotCap = DefaultLiveRobotCap;
    bool m_limitsWhenCongested = false;
    bool m_robotSpawned = false;

    RobotSpawnSwapList* FindSwapList(const String& robotName);
    void TakeSettingsSwapLists();
    Vector<RobotSpawnSwapList, MemoryBudgets::Game> m_swapLists;
    bool m_settingsSwapListsTaken = false;

    // Scripted spawn schedules.
    ScriptedSpawnSchedule* FindSchedule(const FilePath& file);
    Vector<ScriptedSpawnSchedule, MemoryBudgets::Game> m_schedules;
    FilePath m_currentSchedule;
    Vector<ObjectHandle, MemoryBudgets::Game> m_scriptedSpawnersThisFrame;
    Vector<ScriptedSpawnerKey, MemoryBudgets::Game> m_scriptedStep;
};

} // namespace Kestrum
