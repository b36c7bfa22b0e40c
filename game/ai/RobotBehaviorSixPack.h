#pragma once

#include "game/ai/SixPackLauncher.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class GroundRobot;

// The heavy walker with up to six guns and a robot launcher: walks in, plants itself, aims each gun at a player on
// its side, fires volleys with heat and kick, launches robots between volleys, and can be carried.
// State word: movement bits 0-2, attack 3-5, melee 6-8, bit 9 always 0, robot spawning 10-13.
class RobotBehaviorSixPack : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Spawned = 0,
        Intro = 1,
        Idle = 2,
        MoveToPosition = 3,
        Turret = 4,
        Carried = 5,
        MovementStateCount = 6
    };
    enum AttackState : std::int32_t {
        Aim = 0,
        LongRange = 1,
        LongRangeStationaryAim = 2,
        LongRangeSpinup = 3,
        LongRangeSpindown = 4,
        Overheat = 5,
        AttackStateCount = 6
    };
    enum MeleeState : std::int32_t {
        MeleeNone = 0,
        MeleeCharge = 1,
        MeleeAttack = 2,
        MeleeCooldown = 3,
        MeleeStateCount = 4
    };
    static constexpr std::int32_t MaxWeapons = 6;

    explicit RobotBehaviorSixPack(Robot& robot);
    ~RobotBehaviorSixPack() override;

    void InitializeAnimationControlParameters() override;
    void Tick(float dt) override;
    void ReadUserProperties(const IniSection* properties, const String& name) override;
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    void PlayEffect(std::uint32_t flags) override;
    void OnNetworkValue(std::uint64_t networkId) override;
    void StopEffects() override;

    // The four machines of a state word, and the word with one of them replaced.
    static std::int32_t MovementOf(std::int32_t word) { return word & 0x7; }
    static std::int32_t AttackOf(std::int32_t word) { return (word >> 3) & 0x7; }
    static std::int32_t MeleeOf(std::int32_t word) { return (word >> 6) & 0x7; }
    static std::int32_t SpawnOf(std::int32_t word) { return (word >> 10) & 0xF; }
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
        return (word & ~(0xF << 10)) | ((state & 0xF) << 10);
    }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);
    static const char* GetMeleeStateName(std::int32_t state);

    std::int32_t GetMovementState() const { return MovementOf(GetState()); }
    std::int32_t GetAttackState() const { return AttackOf(GetState()); }
    std::int32_t GetMeleeState() const { return MeleeOf(GetState()); }
    std::int32_t GetSpawnState() const { return SpawnOf(GetState()); }
    // Host only, as every state change.
    void SetMovementState(std::int32_t state) { SetState(WithMovement(GetState(), state)); }
    void SetAttackState(std::int32_t state) { SetState(WithAttack(GetState(), state)); }
    void SetMeleeState(std::int32_t state) { SetState(WithMelee(GetState(), state)); }
    void SetSpawnState(std::int32_t state) { SetState(WithSpawn(GetState(), state)); }

    GroundRobot& GetGroundRobot() const { return *m_pGroundRobot; }
    SixPackLauncher& GetLauncher() { return m_launcher; }
    const SixPackLauncher& GetLauncher() const { return m_launcher; }

private:
    void OnMovementStateChanged(std::int32_t newState, std::int32_t oldState);
    void OnAttackStateChanged(std::int32_t newState, std::int32_t oldState);
    void OnMeleeStateChanged(std::int32_t newState, std::int32_t oldState);

    GroundRobot* m_pGroundRobot;
    SixPackLauncher m_launcher;
};

} // namespace Kestrum
