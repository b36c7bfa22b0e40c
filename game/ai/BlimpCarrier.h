#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/GunnerMelee.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

class BlimpRobotSettings;
class Object;
class EffectSettings;
class IniSection;
class Robot;
class RobotBehaviorBlimp;
class SpawnComponent;

// The blimp's melee blow and robot delivery: the melee bits and the robot-spawn bits of the blimp's state word. The
// blow strikes close players after a charge. A spawner on the blimp's own object gives it one robot at a time; the
// blimp holds it under itself while it flies on and sets it down at the point it flies to. The host decides;
// clients replay the presentation from the state word and rebuild the carry links when they join late.
class BlimpCarrier {
public:
    enum MeleeState : std::int32_t {
        MeleeNone = 0,
        MeleeCharge = 1,
        MeleeAttack = 2,
        MeleeCooldown = 3,
        MeleeStateCount = 4
    };
    enum SpawnState : std::int32_t {
        SpawnNone = 0,
        SpawnRampUp = 1,
        SpawnRobot = 2,
        SpawnHoldRobot = 3,
        SpawnStateCount = 4
    };
    // The robot-spawn presentation flag of "Robot::ClientBehaviorPlayEffect".
    static constexpr std::uint32_t RobotSpawnEffect = 0x1;

    explicit BlimpCarrier(RobotBehaviorBlimp& owner);
    ~BlimpCarrier();
    BlimpCarrier(const BlimpCarrier&) = delete;
    BlimpCarrier& operator=(const BlimpCarrier&) = delete;

    // "Unknown Melee State" / "Unknown Robot Spawn State" past the tables.
    static const char* GetMeleeStateName(std::int32_t state);
    static const char* GetSpawnStateName(std::int32_t state);

    // Control parameter ids, melee and spawn timings, sounds from the blimp's settings.
    void InitializeAnimationControlParameters();
    // Makes the blimp's spawner from the user properties' section its settings name
    // ("BlimpSpawnUserPropSectionName"); nothing without it or when the object has a spawner already.
    void ReadUserProperties(const IniSection* properties, const String& name);
    // Host: the melee machine (the blimp calls it from its attack update, while alive, out of campfire control and
    // past its intro).
    void UpdateMelee(float dt);
    // Host: the robot-spawn machine.
    void UpdateSpawn(float dt);
    // Every peer: the transition actions of each machine (nothing when the state did not change).
    void OnMeleeStateChanged(std::int32_t newState, std::int32_t oldState);
    void OnSpawnStateChanged(std::int32_t newState, std::int32_t oldState);
    // Bit 0: the robot-spawn presentation; other bits mean nothing.
    void PlayEffect(std::uint32_t flags);
    // Host: the carried robot and spawner links for a client asking about the spawner's id.
    void OnNetworkValue(std::uint64_t networkId);
    void ResendSpawnInformation(std::uint64_t networkId, const Net::NetworkGuid& requester);
    // Client: the held robot the host's link names.
    void FixHeldRobotAndSpawner(Robot* other);
    // The blimp died: the carried robot is set down, the blow's and the charge's presentation end.
    void OnBlimpDied();
    void StopEffects();

    // Host: a spawn may begin (guns aiming, a spawner that is due and below its alive limit).
    bool CanSpawnRobot() const;
    // Host: one robot from the spawner, held when it is a robot and the blimp has an animation component; the
    // object made (also one that is not held), or null.
    Object* SpawnCarriedRobot();
    // Hangs the carried robot under the blimp (through its behaviour's carrying) and raises "CarryingPayload".
    void AttachCarriedRobot();
    // Sets the carried robot down (at the blimp's move target while the blimp lives) and clears the carry.
    void ReleaseCarriedRobot();
    // Where ReleaseCarriedRobot sets a robot down: a living blimp's move target, raised by how far the robot hangs
    // above (below) the blimp; otherwise where the robot is.
    static Vector3D GetDropPoint(bool blimpAlive, const Vector3D& moveTarget, float blimpZ, const Vector3D& carried);
    // A robot is held (the handle may name a robot that is gone).
    bool HasCarriedRobot() const { return m_carriedRobot.IsValid(); }
    ObjectHandle GetCarriedRobot() const { return m_carriedRobot; }
    // The first spawn component of the blimp's object; null until ReadUserProperties made it.
    SpawnComponent* GetSpawner() const;

    // What a test or the HUD follows.
    GunnerMelee& GetMelee() { return m_melee; }
    const GunnerMelee& GetMelee() const { return m_melee; }
    float GetRampUpTimer() const { return m_rampUpTimer; }
    float GetSpawnTimer() const { return m_spawnTimer; }
    float GetHoldTimer() const { return m_holdTimer; }
    // The states whose transition actions this machine applied last (a client keeps them for fields outside the
    // tables), and how many such fields it refused.
    std::int32_t GetLastGoodMeleeState() const { return m_lastGoodMelee; }
    std::int32_t GetLastGoodSpawnState() const { return m_lastGoodSpawn; }
    std::uint32_t GetRefusedStates() const { return m_refusedStates; }
    // Blows dealt (host), robot-spawn presentations played, links sent for late clients (host).
    std::uint32_t GetBlowCount() const { return m_blowCount; }
    std::uint32_t GetSpawnPresentationCount() const { return m_spawnPresentations; }
    std::uint32_t GetLinksSent() const { return m_linksSent; }
    // The control parameters as this machine set them last.
    bool IsCarryingPayload() const { return m_carryingPayload; }
    bool IsSpawnLeftSet() const { return m_spawnSidesSet; }
    bool IsSpawnRightSet() const { return m_spawnSidesSet; }
    // The last set-down point (host or a client that held the robot).
    const Vector3D& GetLastDropPoint() const { return m_lastDropPoint; }

private:
    Robot& GetRobot() const;
    const BlimpRobotSettings* GetSettings() const;
    void PerformMeleeBlow();
    void PlayRobotSpawn();
    void SetCarryingPayload(bool value);
    void SetSpawnSides(bool value);
    void StartSound(SoundEvent& sound);
    void StartEffect(const EffectSettings& effect) const;
    void StopEffect(const EffectSettings& effect) const;
    const char* GetOwnerName() const;

    RobotBehaviorBlimp* m_pOwner;
    ObjectHandle m_carriedRobot;
    SoundEvent m_meleeChargeSound;
    SoundEvent m_meleeAttackSound;
    SoundEvent m_robotSpawnSound;
    SoundEvent m_enterSpawnStateSound;
    SoundEvent m_leaveSpawnStateSound;
    std::uint16_t m_meleeChargingId = 0xFFFF;
    std::uint16_t m_meleeAttackId = 0xFFFF;
    std::uint16_t m_spawnLeftId = 0xFFFF;
    std::uint16_t m_spawnRightId = 0xFFFF;
    std::uint16_t m_carryingPayloadId = 0xFFFF;
    GunnerMelee m_melee;
    float m_rampUpTimer = 0.0f;
    float m_spawnTimer = 0.0f;
    float m_holdTimer = 0.0f;
    std::int32_t m_lastGoodMelee = MeleeNone;
    std::int32_t m_lastGoodSpawn = SpawnNone;
    std::uint32_t m_refusedStates = 0;
    std::uint32_t m_blowCount = 0;
    std::uint32_t m_spawnPresentations = 0;
    std::uint32_t m_linksSent = 0;
    bool m_carryingPayload = false;
    bool m_spawnSidesSet = false;
    Vector3D m_lastDropPoint;
};

} // namespace Kestrum
