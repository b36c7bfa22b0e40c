#pragma once

#include "core/containers/Vector.h"
#include "core/math/AABB.h"
#include "core/math/Vector3D.h"
#include "core/settings/IniFile.h"
#include "core/objects/Component.h"
#include "core/math/Vector2D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "game/settings/AttachmentSettings.h"
#include "game/services/ISpawn.h"
#include "platform/net/NetworkIDObject.h"

#include <cstdint>

namespace Kestrum {

class IniSection;
class NurbsCurve;
class Object;
class Robot;

// A level's spawner, made for a "Spawn_<type>_<n>" object from the spawn settings' section "Spawn_<type>".
// "Type" 1 (Robot) spawns robots of the type "Robot" on the host: the first when a player is within
// "ActivateRadius" (any distance for 0), then one every "Interval" seconds while fewer than "MaxAlive" of its
// robots live (no cap for 0), "MaxSpawnCount" in all (no limit for 0); "FaceLeft" turns them left,
// "KillboxMember" puts them in the killbox, and the spawner's keys are the robots' user properties. Each robot
// the host spawns is announced to the clients ("SpawnComponent::ClientSpawnRobot": type name, robot id), where
// the same robot is made under the same id. A robot's own spawner (the six-pack's launcher) lives on the robot's
// object as its network sub-object 16 and spawns only when its owner asks (SetDrivenByOwner).
class SpawnComponent : public Component, public ISpawn {
public:
    enum class SpawnType : std::int32_t { None = 0, Robot = 1, SpawnList = 2, SpawnWaves = 3, Scripted = 4 };

    SpawnComponent();
    ~SpawnComponent() override;

    void LoadSettings(const IniSection& section) override;
    bool NeedsTick() const override { return true; }
    void Tick(float seconds) override;

    const String& GetSectionName() const { return m_sectionName; }
    const String& GetSpawnList() const { return m_spawnList; }
    std::int32_t GetMaxSpawnCount() const { return m_maxSpawnCount; }
    SpawnType GetType() const { return m_type; }
    const String& GetRobotTypeName() const { return m_robotType; }
    bool IsKillboxMember() const { return m_killboxMember; }
    std::int32_t GetSpawnedCount() const { return m_spawnedCount; }
    std::uint32_t GetAliveCount() const;

    // Spawns one robot of the spawner's type on the host (or offline) and tells the clients; null when none
    // was made.
    Robot* SpawnRobot();
    // The handler of "SpawnComponent::ClientSpawnRobot": the host's robot, made here under its id.
    void ClientSpawnRobot(const char* typeName, std::uint16_t id);
    // ISpawn.
    void OnSpawnedRobotRemoved(Robot& robot) override;
    Robot* ClientSpawnRobotWithId(const String& typeName, std::uint16_t id) override;

    const Net::NetworkIDObject& GetNetworkObject() const { return m_networkObject; }
    static void BindRemoteCalls();

    // A spawner its owner drives (a robot's own launcher): its update keeps the interval timer and may activate
    // it, but only the owner asks for robots.
    void SetDrivenByOwner(bool driven) { m_drivenByOwner = driven; }
    bool IsDrivenByOwner() const { return m_drivenByOwner; }
    // Whether the update leaves out activating the spawner when a player comes within "ActivateRadius".
    void SetSkipsActivateRadius(bool skips) { m_skipsActivateRadius = skips; }
    // Activated: the interval counts from a full interval, so the first robot is due at once.
    void SetActivated(bool activated);
    bool IsActivated() const { return m_activated; }
    // The robots' user properties become a copy of that section (looked up under its own name); null empties them.
    void SetUserProperties(const IniSection* properties);
    const String& GetUserPropertiesName() const { return m_userPropertiesName; }
    void SetGroupName(const String& name) { m_groupName = name; }
    const String& GetGroupName() const { return m_groupName; }
    // Ends the set-up of a spawner made after the level loaded: a spawner on a robot's object answers the remote
    // calls through the robot's network sub-object 16.
    void FinishSetup();
    // The object the spawner's remote calls go through: the owner's sub-object 16 when it is bound to this
    // spawner, else the spawner's own.
    Net::NetworkIDObject* GetRemoteCallTarget();

    // What the owner asks before a spawn: a type to spawn, activated and not used up; the interval has passed;
    // as many of its robots live as "MaxAlive" allows (never for 0); the wave is ready (every type but waves).
    bool CanSpawn() const;
    bool IsIntervalDue() const { return m_timer >= m_interval; }
    bool IsAtAliveLimit() const;
    bool IsWaveReady() const { return m_type != SpawnType::SpawnWaves; }
    float GetInterval() const { return m_interval; }
    // The robots the spawner made on this machine and that are still in play, oldest first.
    std::uint32_t GetSpawnedObjectCount() const { return m_spawned.GetSize(); }
    Object* GetSpawnedObject(std::uint32_t index) const;

    // What the spawner hands its robots, looked up by name relative to the spawner's path the first time it makes
    // a robot: the "PatrolPath" curve, the "FlyerMovementVolume" object's world box (its depth centred on the play
    // plane), the "RetreatAnchor" object's position and the "MovementRangeAnchor" object, around which (or around
    // the spawner) robots other than the patrolling flyers keep to "MovementRangeFromSpawn". A name that finds
    // nothing is logged once and left out.
    void ResolveObjectNames();
    const String& GetPatrolPathName() const { return m_patrolPathName; }
    const String& GetFlyerMovementVolumeName() const { return m_flyerVolumeName; }
    const String& GetRetreatAnchorName() const { return m_retreatAnchorName; }
    const NurbsCurve* GetPatrolPath() const { return m_patrolPath; }
    bool HasFlyerMovementVolume() const { return m_hasFlyerVolume; }
    const AABB& GetFlyerMovementVolume() const { return m_flyerVolume; }
    bool HasRetreatAnchor() const { return m_hasRetreatAnchor; }
    const Vector3D& GetRetreatAnchor() const { return m_retreatAnchor; }

    // The object its robots ride on ("AttachTarget": "Object", found like the names above, and "Attachment",
    // the attachment settings); an empty handle until resolved or when it names nothing.
    const String& GetAttachTargetName() const { return m_attachTargetName; }
    ObjectHandle GetAttachTarget() const { return m_attachTarget; }
    const AttachedObjectSettings& GetAttachTargetSettings() const { return m_attachTargetSettings; }
    // Scripted spawners ("Type" 4) spawn the rows a spawn schedule hands them: each row is due at its time on the
    // spawner's own clock, counted from when it was handed over; the spawn manager steps the spawner once a frame,
    // which spawns at most one due row, in the order received.
    void AddScheduledSpawn(const String& robotType, float time);
    // The clock runs with the frame (on the host, while the level is on); a spawner with rows left asks the spawn
    // manager to step it.
    void TickScriptedClock(float seconds);
    void StepSchedule();
    float GetScriptedClock() const { return m_scriptedClock; }
    std::uint32_t GetScheduledSpawnCount() const { return m_scriptedQueue.GetSize(); }
    // Rows left to spawn and not disabled.
    bool CanStillSpawn() const { return !m_disabled && !m_scriptedQueue.IsEmpty(); }
    // A disabled spawner spawns nothing more, by its timer or by its schedule.
    void DisablePermanently() { m_disabled = true; }
    bool IsDisabled() const { return m_disabled; }
    // One robot of that type on the host, told to the clients as SpawnRobot does; null when none was made.
    Robot* SpawnRobotByName(const String& typeName);

private:
    Robot* MakeRobot(const String& typeName, std::uint16_t id);
    bool IsPlayerWithinActivateRadius() const;

    String m_sectionName;
    String m_spawnList;
    String m_robotType;
    SpawnType m_type = SpawnType::None;
    std::int32_t m_maxSpawnCount = 0;
    std::int32_t m_maxAlive = 0;
    std::int32_t m_spawnWeight = 1;
    float m_interval = 1.0f;
    float m_activateRadius = 0.0f;
    bool m_faceLeft = false;
    bool m_killboxMember = false;
    // Handed to every robot it makes ("FanIntro", "PatrolY").
    String m_initialState;
    // The spawner's own section, handed to every robot it makes.
    IniFile m_robotData;
    bool m_activated = false;
    float m_timer = 0.0f;
    std::int32_t m_spawnedCount = 0;
    Vector<ObjectHandle, MemoryBudgets::Game> m_spawned;
    Net::NetworkIDObject m_networkObject;
    bool m_drivenByOwner = false;
    bool m_skipsActivateRadius = false;
    String m_userPropertiesName;
    String m_groupName;

    // The flying robots' hand-over.
    void HandOverToBehavior(Robot& robot);
    String m_patrolPathName;
    String m_flyerVolumeName;
    String m_retreatAnchorName;
    bool m_namesResolved = false;
    const NurbsCurve* m_patrolPath = nullptr;
    bool m_hasFlyerVolume = false;
    AABB m_flyerVolume;
    bool m_hasRetreatAnchor = false;
    Vector3D m_retreatAnchor;
    // The stretch its robots keep to ("MovementRangeFromSpawn", "MovementRangeAnchor").
    bool m_hasMovementRange = false;
    Vector2D m_movementRange;
    String m_movementAnchorName;
    ObjectHandle m_movementAnchor;

    // The part its robots ride on.
    String m_attachTargetName;
    AttachedObjectSettings m_attachTargetSettings;
    ObjectHandle m_attachTarget;
    // Scripted spawning.
    struct QueuedSpawn {
        String robotType;
        float time = 0.0f;
    };
    Vector<QueuedSpawn, MemoryBudgets::Game> m_scriptedQueue;
    float m_scriptedClock = 0.0f;
    bool m_disabled = false;
};

} // namespace Kestrum
