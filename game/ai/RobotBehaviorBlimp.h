#pragma once

#include "game/ai/BlimpCarrier.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class AerialPatrolRobot;

// The airship: arrives with an intro, cruises between points of a range around its spawn (or along its spawner's
// path), hovers in turret mode while up to six guns aim and fire volleys, heats up, strikes close players with an
// area blow, carries robots from its own spawner and sets them down, and leaves by its retreat point when it has
// one. State word: movement bits 0-2, attack 3-5, melee 6-8, robot spawn 9-11.
class RobotBehaviorBlimp : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Spawned = 0,
        Intro = 1,
        Idle = 2,
        MoveToPosition = 3,
        Turret = 4,
        Retreat = 5,
        MovementStateCount = 6
    };
    enum AttackState : std::int32_t {
        Aim = 0,
        LongRange = 1,
        LongRangeSpinup = 2,
        LongRangeSpindown = 3,
        Overheat = 4,
        AttackStateCount = 5
    };
    static constexpr std::int32_t MaxGuns = 6;
    // Within this many units of the move target in x and z the blimp has arrived.
    static constexpr float ArrivalTolerance = 10.0f;

    explicit RobotBehaviorBlimp(Robot& robot);
    ~RobotBehaviorBlimp() override;

    void InitializeAnimationControlParameters() override;
    void Tick(float dt) override;
    void ReadUserProperties(const IniSection* properties, const String& name) override;
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    void PlayEffect(std::uint32_t flags) override;
    void OnNetworkValue(std::uint64_t networkId) override;
    void ResendSpawnInformation(std::uint64_t networkId, const Net::NetworkGuid& requester) override;
    void FixHeldRobotAndSpawner(Robot* other) override;
    void StopEffects() override;
    void SetAnchorPoint(const Vector3D& position) override { m_vMoveTarget = position; }
    void SetRetreatTarget(const Vector3D& point) override;

    // The four machines of a state word, and the word with one of them replaced.
    static std::int32_t MovementOf(std::int32_t word) { return word & 0x7; }
    static std::int32_t AttackOf(std::int32_t word) { return (word >> 3) & 0x7; }
    static std::int32_t MeleeOf(std::int32_t word) { return (word >> 6) & 0x7; }
    static std::int32_t SpawnOf(std::int32_t word) { return (word >> 9) & 0x7; }
    static std::int32_t WithMovement(std::int32_t word, std::int32_t state) { return (word & ~0x7) | (state & 0x7); }
    static std::int32_t WithAttack(std::int32_t word, std::int32_t state)
    {
        return (word & ~(0x7 << 3)) | ((state & 0x7) << 3);
    }
    static std::int32_t WithMelee(std::int32_t word, std::int32_t state)
    {
        return (word & ~(0x7 << 6)) | ((state & 0x7) << 6);
    }
    static std::int32_t WithSpawn(std::int32_t word, std::int32_t state)
    {
        return (word & ~(0x7 << 9)) | ((state & 0x7) << 9);
    }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);

    std::int32_t GetMovementState() const { return MovementOf(GetState()); }
    std::int32_t GetAttackState() const { return AttackOf(GetState()); }
    std::int32_t GetMeleeState() const { return MeleeOf(GetState()); }
    std::int32_t GetSpawnState() const { return SpawnOf(GetState()); }
    // Host only, as every state change.
    void SetMovementState(std::int32_t state) { SetState(WithMovement(GetState(), state)); }
    void SetAttackState(std::int32_t state) { SetState(WithAttack(GetState(), state)); }
    void SetMeleeState(std::int32_t state) { SetState(WithMelee(GetState(), state)); }
    void SetSpawnState(std::int32_t state) { SetState(WithSpawn(GetState(), state)); }

    // The aerial body, or null for a robot of another class.
    AerialPatrolRobot* GetAerialRobot() const { return m_pAerialRobot; }
    const Vector3D& GetMoveTarget() const { return m_vMoveTarget; }
    // Within ArrivalTolerance of the move target in x and z (y ignored).
    bool HasArrived() const;
    BlimpCarrier& GetCarrier() { return m_carrier; }
    const BlimpCarrier& GetCarrier() const { return m_carrier; }

private:
    void OnMovementStateChanged(std::int32_t newState, std::int32_t oldState);
    void OnAttackStateChanged(std::int32_t newState, std::int32_t oldState);

    AerialPatrolRobot* m_pAerialRobot;
    Vector3D m_vMoveTarget;
    Vector3D m_vRetreatTarget;
    bool m_bRetreatPending = false;
    bool m_bUsePathPoint = false;
    BlimpCarrier m_carrier;
};

} // namespace Kestrum
