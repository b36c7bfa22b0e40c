#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/Component.h"
#include "core/objects/ObjectHandle.h"
#include "core/settings/IniFile.h"
#include "core/text/HString.h"
#include "core/text/String.h"
#include "game/services/ISpawn.h"
#include "game/settings/AttachmentSettings.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class AnimatedSpawnerComponent;
class IniSection;
class NurbsCurve;
class Object;
class Robot;
class SpawnList;

namespace Net {
class NetworkIDObject;
}

// A level's robot spawner. Made by the factory ("ObjectType" = "Spawn"), by level loading for "Spawn_<id>_<n>"
// objects (the spawn settings' section "Spawn_<id>"), or by a robot for its own payload (driven by its owner).
// Only the authority decides to spawn, at most one robot a frame across the level from the bidding (see
// ResetFrameBid). Each robot it makes is announced to the clients ("SpawnComponent::ClientSpawnRobot": type
// name, robot id), which make the same robot under the same id. The spawner answers remote calls as network
// sub-object 16 of its object's online component.
class SpawnComponent : public Component, public ISpawn {
public:
    enum class SpawnType : std::int32_t { None = 0, Robot = 1, SpawnList = 2, SpawnWaves = 3, Scripted = 4 };

    static constexpr std::int32_t NetworkSubObject = 16;
    static constexpr float DefaultActivateRadius = 2500.0f;
    static constexpr std::uint32_t AllPlayerCounts = 4;

    SpawnComponent();
    ~SpawnComponent() override;

    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;
    void PostTick(float seconds) override;
    void LoadSettings(const IniSection& section) override;
    void OnPostLoad() override;

    // Settings.
    SpawnType GetType() const { return m_type; }
    const String& GetSectionName() const { return m_sectionName; }
    const String& GetSubType() const { return m_subType; }
    const String& GetSpawnListName() const { return m_spawnListName; }
    std::uint32_t GetPoints() const { return m_points; }
    std::int32_t GetMax() const { return m_max; }
    std::int32_t GetMaxAlive() const { return m_maxAlive; }
    float GetInterval() const { return m_interval; }
    float GetInitialDelay() const { return m_initialDelay; }
    float GetActivateRadius() const { return m_activateRadius; }
    bool IsFacingLeft() const { return m_faceLeft; }
    bool IsKillboxMember() const { return m_killboxMember; }
    std::int32_t GetScriptedSpawnCost() const { return m_scriptedSpawnCost; }
    const Vector<String, MemoryBudgets::Game>& GetRobotTags() const { return m_robotTags; }
    const Vector<std::int32_t, MemoryBudgets::Game>& GetRelevantPlayers() const { return m_relevantPlayers; }

    struct Wave {
        Vector<std::int32_t, MemoryBudgets::Game> relevantPlayers;
        String spawnList;
        std::uint32_t points = 0;
        float initialDelay = 0.0f;
        float interval = 0.0f;
    };
    std::uint32_t GetWaveCount() const { return m_waves.GetSize(); }
    const Wave* GetWave(std::uint32_t index) const { return index < m_waves.GetSize() ? &m_waves[index] : nullptr; }

    // "Points": one value for every player count, or four of which the player count's is taken; anything else
    // (another count of values, a piece that is not an unsigned 32-bit number) leaves points unchanged.
    static bool ParsePoints(const String& text, std::uint32_t playerCount, std::uint32_t& points);
    // "RelevantPlayers": 32-bit integers; a piece that does not parse, or more than 16 pieces, gives 1,2,3,4.
    static void ParseRelevantPlayers(const String& text, Vector<std::int32_t, MemoryBudgets::Game>& out);

    // The throw from a catapult: the robot starts at the launch point (ground + offset) with the velocity that
    // takes it up to the apex height above the ground point and down onto the ground point. Gravity that does
    // not pull down, or a flight that never lands, puts the robot on the ground point without velocity.
    struct CatapultFlight {
        Vector3D position;
        Vector3D velocity;
        float flightTime = 0.0f;
        bool thrown = false;
    };
    static CatapultFlight ComputeCatapultFlight(const Vector3D& ground, const Vector3D& offset, float apexHeight,
                                                float gravityUp);

    // Run-time state.
    bool IsActivated() const { return m_activated; }
    bool IsDisabled() const { return m_disabled; }
    bool IsDrivenByOwner() const { return m_drivenByOwner; }
    bool RequiresTrigger() const { return m_requiresTrigger; }
    bool IsCatapultOn() const { return m_catapultOn; }
    const Vector3D& GetSpawnPosition() const { return m_spawnPosition; }
    const Vector3D& GetLaunchVelocity() const { return m_launchVelocity; }
    const Vector3D& GetCatapultGroundPoint() const { return m_groundPoint; }
    float GetSpawnTimer() const { return m_timer; }
    // Spawn attempts so far, failed ones and copies included; "Max" counts them without the copies.
    std::int32_t GetSpawnedCount() const { return m_totalSpawned; }
    bool IsMaxUsedUp() const;
    // Robots of this spawner that have not reported themselves gone.
    std::uint32_t GetAliveCount() const { return m_aliveCount; }
    std::uint32_t GetSpawnedObjectCount() const { return m_liveList.GetSize(); }
    Object* GetSpawnedObject(std::uint32_t index) const;
    std::uint32_t GetDuplicateCount() const { return m_duplicates.GetSize(); }

    void SetRequiresTrigger(bool required) { m_requiresTrigger = required; }
    void SetActivated(bool activated) { m_activated = activated; }
    // A spawner its owner drives (a robot's own payload) keeps its timer but spawns only when asked.
    void SetDrivenByOwner(bool driven) { m_drivenByOwner = driven; }
    // Ends all spawning for good.
    void DisablePermanently();
    // What every robot it makes reads as its user properties: a copy of that section, looked up under its own
    // name; null empties them.
    void SetRobotData(const IniSection* properties);
    const String& GetUserPropertiesName() const { return m_userPropertiesName; }
    void SetGroupName(const String& name) { m_groupName = name; }
    const String& GetGroupName() const { return m_groupName; }

    // The frame's bid: every due spawner bids how overdue it is in Tick; only the highest bid of the frame (the
    // first of equal ones) spawns, in the winner's PostTick, which resets the bid. A level load clears it.
    static void ResetFrameBid();
    static const SpawnComponent* GetFrameBidWinner();
    static float GetFrameBestOverdue();
    // The winning copy's place in the winner's queue; -1 for a regular spawn.
    static std::int32_t GetFrameBidDuplicate();
    // Whether the live-robot cap lets a winning bid spawn: no cap while no live robot is one the hard cap could
    // remove; above the cap never; at the cap only for a bid more than a whole interval late.
    static bool IsAllowedByLiveCap(std::uint32_t live, std::uint32_t cap, std::uint32_t hardCapRobots,
                                   float overdue, float interval);

    // Queries of the spawning rules and the owners.
    // The player count the level's spawning is set for: the application's, else the players in the game; 1-4.
    static std::uint32_t GetGameplayPlayerCount();
    bool IsRelevantForPlayerCount() const;
    bool CanStillSpawn() const;
    bool CanSpawn() const;
    bool IsAtMaxAlive() const;
    bool IsSpawnDue() const { return m_timer >= m_interval; }
    float GetOverdueTime() const { return m_timer - m_interval; }
    bool IsWaveRelevant() const;
    bool IsWaveReady() const;
    bool CanAdvanceWave() const { return !m_waves.IsEmpty() && m_aliveCount == 0; }
    void AdvanceWave();

    // Authority: one spawn of the spawner's kind, told to the clients; null when nothing was made.
    Robot* SpawnRobot();
    // Authority: a robot of that type (a swap list may replace it and ask for copies), told to the clients.
    Robot* SpawnRobotByName(const String& typeName, bool applySwap, std::int32_t cost);
    // Every machine: the robot itself, at the spawn position (or thrown by the catapult), handed to its behaviour,
    // tagged and listed. Counts as a spawn and restarts the timer even when nothing is made.
    Robot* CreateSpawnedRobot(const String& typeName, std::int32_t cost);
    // Copies a swap list asked for: the i-th after i × the spawn manager's delay; they never use up "Max".
    void QueueDuplicates(const String& typeName, std::uint32_t copies);

    // Authority: each living robot of this spawner announced to that machine alone (a machine joining a level
    // in progress), so that it makes them under the same ids; the number announced, their objects appended to
    // `sent` when given.
    std::uint32_t SendLiveRobotsTo(Net::NetworkGuid machine, Vector<const Object*, MemoryBudgets::Game>* sent = nullptr);
    // The handler of "SpawnComponent::ClientSpawnRobot" (clients, from the host alone).
    void ClientSpawnRobot(const char* typeName, std::uint16_t id);
    // ISpawn.
    void OnSpawnedRobotRemoved(Robot& robot) override;
    Robot* ClientSpawnRobotWithId(const String& typeName, std::uint16_t id) override;
    // Calls of "SpawnComponent::ClientSpawnRobot" dropped as forged or invalid, process-wide.
    static std::uint32_t GetRefusedClientSpawnCount();
    static void ResetRefusedClientSpawnCount();
    static void BindRemoteCalls();

    // The sub-object 16 the remote calls go through; null before the spawner has one.
    Net::NetworkIDObject* GetRemoteCallTarget();
    // A spawner made after its object's online component (a robot's own): joins it as sub-object 16.
    void FinishSetup();

    // Names in the settings, found relative to the context path (the spawner's parent path): a name that finds
    // nothing is logged and its feature left out.
    void ResolveObjectNames();
    const String& GetPatrolPathName() const { return m_patrolPathName; }
    const String& GetFlyerMovementVolumeName() const { return m_flyerVolumeName; }
    const String& GetRetreatAnchorName() const { return m_retreatAnchorName; }
    const NurbsCurve* GetPatrolPath() const { return m_patrolPath; }
    bool HasFlyerMovementVolume() const { return m_hasFlyerVolume; }
    const AABB& GetFlyerMovementVolume() const { return m_flyerVolume; }
    bool HasRetreatAnchor() const { return m_retreatAnchor.GetPtr() != nullptr; }
    Vector3D GetRetreatAnchor() const;
    const String& GetAttachTargetName() const { return m_attachTargetName; }
    ObjectHandle GetAttachTarget() const { return m_attachTarget; }
    const AttachedObjectSettings& GetAttachTargetSettings() const { return m_attachTargetSettings; }

    // Scripted spawners ("Scripted") spawn the rows a schedule hands them, each due at its time on the spawner's
    // own clock; the spawn manager steps the spawner once a frame, which spawns at most one due row, and only
    // while the row's group is ready. The rows wait in order of time (a row handed over later that is due earlier
    // goes before those due later).
    // A row due that many seconds from the clock now; nothing for other types or a time that is not finite.
    void AddScheduledSpawn(const String& robotType, float time, HString group = HString(), std::int32_t cost = 1);
    // The frame's time on the clock; with rows queued the spawner asks the spawn manager for this frame's step.
    void TickScriptedClock(float seconds);
    // The clock time of the next row; -1 without one.
    float GetNextScheduledTime() const;
    float GetScriptedClock() const { return m_scriptedClock; }
    void AdvanceScriptedClock(float seconds);
    // While the first row's group is not ready, the clock holds at the moment its animated spawner would start to
    // open (the row's time less the lead time and 0.1 s); once ready and due, the row spawns. The animated spawner
    // is open while a row is due within the lead time.
    void StepSchedule();
    std::uint32_t GetScheduledSpawnCount() const { return m_scriptedQueue.GetSize(); }
    static constexpr float ScriptedHoldSeconds = 0.1f;
    // The animated spawner (a door that opens before a robot comes out): whether it is open, and how long before
    // a spawn it starts to open.
    void SetAnimatedSpawnerOpen(bool open);
    bool IsAnimatedSpawnerOpen() const { return m_animatedSpawnerOpen; }
    void SetAnimatedSpawnerLeadTime(float seconds);
    float GetAnimatedSpawnerLeadTime() const { return m_animatedSpawnerLeadTime; }
    // The door "AnimatedSpawnerObjectName" names, once resolved to an object whose game component is one; null
    // otherwise.
    AnimatedSpawnerComponent* GetAnimatedSpawner() const;
    // Spawners that are not scripted keep their door open while a spawn is due within its lead time (authority).
    void UpdateAnimatedSpawnerForRegularSpawns();

private:
    Robot* CreateSpawnedRobotWithId(const String& typeName, std::int32_t cost, std::uint16_t id);
    // The level settings' spawn list of that name; null without one.
    static const SpawnList* FindSpawnList(const String& name);
    // A robot drawn from the list, its cost paid out of the points; null when nothing was drawn or affordable.
    Robot* SpawnFromList(const String& listName, std::uint32_t& points);
    bool IsPlayerWithinActivateRadius(const Vector3D& here) const;
    void HandOverToBehavior(Robot& robot);
    void JoinOnlineComponent();
    void ComputeSpawnPosition();
    void PlayAnimatedSpawner(const Robot& robot);
    void RefuseClientSpawn(const char* why) const;
    static bool ContainsPlayerCount(const Vector<std::int32_t, MemoryBudgets::Game>& counts);
    void ReadWaves(const IniSection& section);
    // Regular work of the spawner's kind: a wave left, points that buy something, a robot type to make.
    bool HasRegularWorkLeft() const;
    void Bid(float overdue, std::int32_t duplicate);
    bool IsAllowedByLiveCap(float overdue) const;
    void SpawnFrameWinner(float overdue, std::int32_t duplicate);

    // Settings.
    String m_sectionName;
    SpawnType m_type = SpawnType::None;
    String m_spawnListName;
    std::uint32_t m_points = 0;
    String m_subType;
    float m_interval = 0.0f;
    float m_initialDelay = 0.0f;
    std::int32_t m_max = -1;
    std::int32_t m_maxAlive = -1;
    bool m_faceLeft = true;
    float m_activateRadius = DefaultActivateRadius;
    Vector<String, MemoryBudgets::Game> m_robotTags;
    Vector<std::int32_t, MemoryBudgets::Game> m_relevantPlayers;
    String m_patrolPathName;
    String m_initialState;
    bool m_hasMovementRange = false;
    Vector2D m_movementRange;
    String m_movementAnchorName;
    String m_retreatAnchorName;
    String m_catapultObjectName;
    bool m_hasCatapultOffset = false;
    Vector3D m_catapultOffset;
    bool m_hideCatapultObject = false;
    bool m_hasApexOffset = false;
    float m_apexOffset = 0.0f;
    String m_flyerVolumeName;
    bool m_killboxMember = false;
    Vector<Wave, MemoryBudgets::Game> m_waves;
    String m_attachTargetName;
    AttachedObjectSettings m_attachTargetSettings;
    String m_animatedSpawnerName;
    std::int32_t m_scriptedSpawnCost = 1;

    // Run-time state.
    float m_timer = 0.0f;
    std::int32_t m_totalSpawned = 0;
    std::int32_t m_copiesSpawned = 0;
    std::uint32_t m_aliveCount = 0;
    bool m_activated = false;
    bool m_requiresTrigger = false;
    bool m_drivenByOwner = false;
    bool m_disabled = false;
    bool m_catapultOn = false;
    bool m_animatedSpawnerOpen = false;
    Vector3D m_spawnPosition;
    Vector3D m_launchVelocity;
    Vector3D m_groundPoint;
    Vector<ObjectHandle, MemoryBudgets::Game> m_liveList;
    struct Duplicate {
        String robotType;
        float secondsLeft = 0.0f;
    };
    Vector<Duplicate, MemoryBudgets::Game> m_duplicates;

    // Resolved names.
    bool m_namesResolved = false;
    const NurbsCurve* m_patrolPath = nullptr;
    ObjectHandle m_movementAnchor;
    ObjectHandle m_retreatAnchor;
    bool m_hasFlyerVolume = false;
    AABB m_flyerVolume;
    ObjectHandle m_attachTarget;
    ObjectHandle m_animatedSpawner;

    // What every robot reads as its user properties.
    IniFile m_robotData;
    String m_userPropertiesName;
    String m_groupName;

    // Scripted spawning.
    struct QueuedSpawn {
        String robotType;
        float time = 0.0f;
        HString group;
        std::int32_t cost = 1;
    };
    Vector<QueuedSpawn, MemoryBudgets::Game> m_scriptedQueue;
    float m_scriptedClock = 0.0f;
    float m_animatedSpawnerLeadTime = 0.0f;
};

} // namespace Kestrum
