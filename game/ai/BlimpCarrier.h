#pragma once

#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "platform/net/NetTypes.h"

#include <cstdint>

namespace Kestrum {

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
    // Sets the carried robot down (at the blimp's move target while the blimp lives) and clears the carry.
    void ReleaseCarriedRobot();
    // A robot is held (the handle may name a robot that is gone).
    bool HasCarriedRobot() const { return m_carriedRobot.IsValid(); }
    ObjectHandle GetCarriedRobot() const { return m_carriedRobot; }
    // The first spawn component of the blimp's object; null until ReadUserProperties made it.
    SpawnComponent* GetSpawner() const;

private:
    RobotBehaviorBlimp* m_pOwner;
    ObjectHandle m_carriedRobot;
};

} // namespace Kestrum
