#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class EffectSettings;
class IniSection;
class Robot;
class RobotBehaviorSixPack;
class SpawnComponent;

// The six-pack's robot launcher: a spawner on the six-pack's own object, and the machine (the spawning bits of the
// six-pack's state word) that winds up, throws the spawner's robots out of a flank and cools down. The host runs
// the machine and makes the robots; clients replay the wind-up and cool-down from the state word and the launches
// from the six-pack's effect call.
class SixPackLauncher {
public:
    enum State : std::int32_t {
        SpawnNone = 0,
        SpawnRampUpLeft = 1,
        SpawnRampUpRight = 2,
        SpawnRampUpCenter = 3,
        SpawnRobotLeft = 4,
        SpawnRobotRight = 5,
        SpawnRobotCenter = 6,
        SpawnCooldown = 7,
        SpawnBeginProcess = 8,
        StateCount = 9
    };
    enum Side : std::int32_t { Left = 0, Right = 1 };
    // Launch presentation flags of "Robot::ClientBehaviorPlayEffect".
    static constexpr std::uint32_t LaunchLeft = 0x1;
    static constexpr std::uint32_t LaunchRight = 0x2;

    explicit SixPackLauncher(RobotBehaviorSixPack& owner);
    ~SixPackLauncher();
    SixPackLauncher(const SixPackLauncher&) = delete;
    SixPackLauncher& operator=(const SixPackLauncher&) = delete;

    // The state's name; "Unknown Robot Spawn State" past the table.
    static const char* GetStateName(std::int32_t state);

    // Animation ids, spawn bones, timings and sounds from the robot's settings.
    void InitializeAnimationControlParameters();
    // Makes the launcher's spawner from the section the six-pack's settings name ("SixPackSpawnUserPropSectionName"):
    // a section of the spawner's user properties of that name, else the level's spawn settings' section of that name.
    // Nothing without user properties, without such a section, or when the object has a spawner already.
    void ReadUserProperties(const IniSection* properties, const String& name);
    // The spawner from that section, on the robot's object: driven by the six-pack, activated, checking its
    // activation radius, with the six-pack's user properties and their name as its group. False when the robot has
    // no object or its object has a spawner already.
    bool CreateSpawner(const IniSection& section, const IniSection* properties, const String& name);
    // The spawning update of a live robot; the host decides.
    void Update(float dt);
    // The transition actions of a change of the spawning state, on every peer: the new state's, then the old
    // one's. A state outside the table changes nothing and the last good state stays.
    void OnStateChanged(std::int32_t newState, std::int32_t oldState);
    // The launch presentation of the flagged sides (bit 0 left, bit 1 right; other bits mean nothing).
    void PlayEffect(std::uint32_t flags);
    // The host answers a client asking about the launcher's spawner id: the link to that id, for the machine that
    // asked (unassigned: every client).
    void OnNetworkValue(std::uint64_t networkId);
    void ResendSpawnInformation(std::uint64_t networkId, const Net::NetworkGuid& requester);
    void StopEffects();
    void UpdateSoundPositions();
    // Launching holds the guns in stationary aim (every state but "Spawn None" and "Spawn Cooldown").
    static bool HoldsGuns(std::int32_t state) { return state != SpawnNone && state != SpawnCooldown; }
    // The first spawn component of the robot's object; null until ReadUserProperties made it.
    SpawnComponent* GetSpawner() const;

    // The rules, each on its own.
    // The wind-up of the players' sides: only in front "Spawn Ramp Up Left", only behind "Spawn Ramp Up Right",
    // both or none "Spawn Ramp Up Center".
    static std::int32_t ChooseWindUpState(bool playersInFront, bool playersBehind);
    // The wind-up for the living players within the robot's aggro radius (in front: on the side it faces).
    std::int32_t ChooseWindUpState() const;
    // A launch's velocity: the configured one mirrored by the six-pack's facing and, from a flank bone, mirrored
    // again so that left launches go along -x and right ones along +x.
    static Vector3D GetLaunchVelocity(const Vector3D& configured, bool sixPackFacesRight, Side side, bool fromBone);
    // The launched robot's facing from a flank bone: right (1) for the left flank of a six-pack facing right and
    // the right flank of one facing left, else left (0).
    static std::int32_t GetLaunchFacing(bool sixPackFacesRight, Side side);
    // The spawner has a robot to give; the machine may start (host, guns aiming, spawner ready and due).
    bool IsSpawnerReadyToGive() const;
    bool MayStart() const;

    // What a test or the HUD follows.
    std::int32_t GetLastGoodState() const { return m_lastGoodState; }
    float GetLeadInTimer() const { return m_leadInTimer; }
    float GetRampUpTimer() const { return m_rampUpTimer; }
    float GetLaunchTimer() const { return m_launchTimer; }
    float GetCooldownTimer() const { return m_cooldownTimer; }
    std::int32_t GetLeftSpawnBone() const { return m_leftSpawnBone; }
    std::int32_t GetRightSpawnBone() const { return m_rightSpawnBone; }
    // The wind-up and lead-in flags as the presentation set them last.
    bool IsSpawnLeftSet() const { return m_spawnLeftSet; }
    bool IsSpawnRightSet() const { return m_spawnRightSet; }
    bool IsSpawnProcessBeginSet() const { return m_spawnProcessBeginSet; }
    // Launch presentations played on this machine, by side.
    std::uint32_t GetPresentationCount(Side side) const { return m_presentations[side]; }
    // Robots this machine launched (host), and the last one's side and velocity.
    std::uint32_t GetLaunchCount() const { return m_launchCount; }
    Side GetLastLaunchSide() const { return m_lastLaunchSide; }
    const Vector3D& GetLastLaunchVelocity() const { return m_lastLaunchVelocity; }
    // Links to the spawner's id this machine sent as the host.
    std::uint32_t GetLinksSent() const { return m_linksSent; }
    // The network id of the spawner's sub-object 16 on the robot's object: an id of the robot pool once the host
    // gave it (or, on a client, the host's link arrived); 0 without one.
    std::uint64_t GetSpawnerNetworkId() const;

private:
    Robot& GetRobot() const;
    void SetState(std::int32_t state);
    void UpdateHost(float dt);
    // Logs the spawner's id once it is one of the robot pool, and again whenever it changes.
    void ReportSpawnerLink();
    // One robot from the spawner, thrown out of the launch state's flank; false when the spawner made none.
    bool LaunchRobot(std::int32_t state);
    void PlayLaunchPresentation(Side side);
    void SetWindUpFlags(bool left, bool right);
    void SetSpawnProcessBegin(bool value);
    void StartSound(SoundEvent& sound);
    void StartEffect(const EffectSettings& effect) const;
    void StopEffect(const EffectSettings& effect) const;

    RobotBehaviorSixPack* m_pOwner;
    float m_rampUpTimer = 0.0f;
    float m_launchTimer = 0.0f;
    float m_cooldownTimer = 0.0f;
    float m_leadInTimer = 0.0f;
    std::int32_t m_leftSpawnBone = -1;
    std::int32_t m_rightSpawnBone = -1;
    Vector<std::uint16_t, MemoryBudgets::Game> m_leftRequestNodes;
    Vector<std::uint16_t, MemoryBudgets::Game> m_rightRequestNodes;
    std::uint16_t m_leftRequestId = 0xFFFF;
    std::uint16_t m_rightRequestId = 0xFFFF;
    std::uint16_t m_spawnProcessBeginId = 0xFFFF;
    std::uint16_t m_spawnLeftId = 0xFFFF;
    std::uint16_t m_spawnRightId = 0xFFFF;
    SoundEvent m_robotSpawnSound;
    SoundEvent m_enterSpawnStateSound;
    SoundEvent m_leaveSpawnStateSound;
    std::int32_t m_lastGoodState = SpawnNone;
    bool m_spawnLeftSet = false;
    bool m_spawnRightSet = false;
    bool m_spawnProcessBeginSet = false;
    std::uint32_t m_presentations[2] = {0, 0};
    std::uint32_t m_launchCount = 0;
    Side m_lastLaunchSide = Left;
    Vector3D m_lastLaunchVelocity;
    std::uint32_t m_linksSent = 0;
    std::uint64_t m_reportedSpawnerId = 0;
};

} // namespace Kestrum
