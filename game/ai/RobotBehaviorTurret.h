#pragma once

#include "core/containers/HashTable.h"
#include "core/math/Quaternion.h"
#include "core/math/Vector3D.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/RobotGunnery.h"
#include "game/ai/ScriptedAnimationParameters.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotFiringSettings.h"

#include <cstdint>

namespace Kestrum {

class StationaryRobot;

// The fixed gun turret on a stationary robot: picks a player, turns its barrel toward him at a limited rate and fires
// in a cycle of aim, spin-up, burst and spin-down, heating up as it fires. The host decides; clients follow the
// state word, the target and weapon angles and the heat, and replay each change's sounds and animation values.
class RobotBehaviorTurret : public RobotBehavior {
public:
    enum MovementState : std::int32_t { Spawned = 0, Idle = 1, EmergeRetract = 2, MovementStateCount = 3 };
    enum AttackState : std::int32_t {
        AttackIdle = 0,
        LongRange = 1,
        LongRangeStationaryAim = 2,
        LongRangeSpinup = 3,
        LongRangeSpindown = 4,
        Overheat = 5,
        AttackStateCount = 6
    };
    // The state word: movement in bits 0-2, attack in bits 3-5.
    static constexpr std::int32_t MovementMask = 0x7;
    static constexpr std::int32_t AttackShift = 3;
    static constexpr std::int32_t AttackMask = 0x38;
    static std::int32_t MovementOf(std::int32_t word) { return word & MovementMask; }
    static std::int32_t AttackOf(std::int32_t word) { return (word & AttackMask) >> AttackShift; }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);

    explicit RobotBehaviorTurret(Robot& robot);
    ~RobotBehaviorTurret() override;

    void RegisterReplicatedVariables() override;
    // On a client: a state-word field outside its table, a non-finite angle and a heat outside [0, 1] keep the
    // last good value.
    void HandleEvent(HString name) override;
    void ReadSettings() override;
    void InitializeAnimationControlParameters() override;
    void OnPathBlocked() override {}
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    bool CanTakeDamage(const DamageInfo& damage) const override;
    void OnRobotDied() override;
    void OnEnterDamageState() override {}
    void OnExitDamageState() override {}
    // Host only.
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    String GetDebugStateText() const override;
    // Host: keeps a living player within the aggro radius, else picks one; always true.
    bool WantsAggroTarget() const override;
    // The kick: each round lifts the aim toward straight up.
    void OnWeaponFired(Weapon& weapon) override;
    void SetSpawnOrientation(const Quaternion& rotation) override;
    void GetContactKnockback(Vector3D& push, const Vector3D& targetPosition) const override;
    using RobotBehavior::SetAttachedObject;
    void SetAttachedObject(ObjectHandle handle) override;
    void StopEffects() override;

    // The room-boss turret's controls.
    void Retract();
    void Emerge();
    void SetInvincible(bool invincible) { m_bInvincible = invincible; }
    bool IsInvincible() const { return m_bInvincible; }
    void AddBossControlParameter(HString name);
    void SelectBossControlParameter(HString name);
    void ClearBossControlParameters();
    std::uint32_t GetBossControlParameterCount() const { return m_bossParameters.GetSize(); }

    std::int32_t GetMovementState() const { return MovementOf(GetState()); }
    std::int32_t GetAttackState() const { return AttackOf(GetState()); }
    void SetMovementState(std::int32_t state);
    void SetAttackState(std::int32_t state);

    // The angles (radians) the barrel turns toward and points at.
    float GetTargetAngle() const { return m_fTargetAngle; }
    float GetWeaponAngle() const { return m_fWeaponAngle; }
    void SetWeaponAngle(float radians) { m_fWeaponAngle = radians; }
    float GetReplicatedTargetAngle() const { return m_fReplicatedTargetAngle; }
    float GetReplicatedWeaponAngle() const { return m_fReplicatedWeaponAngle; }
    const Vector3D& GetAimDirection() const { return m_vAimDirection; }
    const Vector3D& GetForward() const { return m_vForward; }
    const Vector3D& GetSide() const { return m_vSide; }
    float GetHeat() const { return m_heat.heat; }
    void SetHeat(float heat) { m_heat.heat = heat; }
    const RobotGunnery::Heat& GetHeatState() const { return m_heat; }
    float GetOverheatPercentage() const { return m_fOverheatPercentage; }
    // Health points a second the turret costs itself at the cap: "TurretOverheatDamagePerSec" percent of the
    // robot's maximum health as it is now.
    float GetOverheatDamagePerSecond() const;
    float GetKickTotal() const { return m_kick.total; }
    float GetFireTimer() const { return m_fFireTimer; }
    float GetStationaryAimTimer() const { return m_fStationaryAimTimer; }
    float GetSpoolUpTimer() const { return m_fSpoolUpTimer; }
    float GetSpoolDownTimer() const { return m_fSpoolDownTimer; }
    bool IsUsingPattern() const { return !m_firing.points.IsEmpty(); }
    const RobotFiringSettings& GetFiringSettings() const { return m_firing; }
    // Shots the turret fired itself (host), and the times its fire sound was started.
    std::uint32_t GetShotsFired() const { return m_uShotsFired; }
    std::uint32_t GetFireSoundStarts() const { return m_uFireSoundStarts; }
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }
    std::int32_t GetAimBoneIndex() const { return m_iAimBone; }
    StationaryRobot* GetStationaryRobot() const { return m_pStationaryRobot; }

    bool IsTracking() const;
    float GetPatternAngle(float t) const;
    bool IsPatternRunning(float t) const;
    Vector3D GetAimOrigin() const;

    // The animation ids the turret looked up, in this order.
    enum AnimationId : std::uint32_t {
        Anim_MovingForward,
        Anim_Firing,
        Anim_SpinningUp,
        Anim_SpinningDown,
        Anim_Overheating,
        Anim_AimAngle,
        Anim_EmergeRetract,
        Anim_OnFireRequest,
        Anim_OnFireNode,
        AnimationIdCount
    };
    std::uint16_t GetAnimationId(AnimationId which) const { return m_auAnimationIds[which]; }

private:
    void UpdateMovement();
    void UpdateAttack(float dt);
    void UpdateTargetAngle();
    void UpdateAim(float dt);
    void ApplyOrientation(const Quaternion& rotation);
    void FirePattern(float t, float previous);
    // The unpatterned burst: the rounds due by the burst's clock t that have not left yet.
    void FireBurst(float t);
    std::uint32_t GetBurstRoundsDue(float t) const;
    // The round leaves at the level angle w.
    void FireShot(float w, bool singleRound);
    void ChooseTargetAfterBurst();
    void ComputeBraking(Vector3D& acceleration, float dt) const;
    void OnMovementStateChanged(std::int32_t state, std::int32_t old);
    void OnAttackStateChanged(std::int32_t state, std::int32_t old);
    void ClearAggroTarget();
    void UpdateSoundPositions();
    void UpdateOverheatDisplay();
    void StopOverheatEffects();
    void StopHeatingUpEffect();
    void StartFiringEffects();
    void StopFiringEffects();
    void StartSpinUp();
    void StopSpinUp();
    void StartSpinDown();
    void StopSpinDown();
    void StartSound(SoundEvent& sound);
    void SetBool(AnimationId which, bool value);
    void LogStateChange(std::int32_t word, std::int32_t previous) const;

    StationaryRobot* m_pStationaryRobot;
    float m_fTargetAngle = 0.0f;
    float m_fReplicatedTargetAngle = 0.0f;
    float m_fWeaponAngle = 0.5f;
    float m_fReplicatedWeaponAngle = 0.0f;
    RobotGunnery::Kick m_kick;
    std::uint16_t m_auAnimationIds[AnimationIdCount];
    ScriptedAnimationParameters m_bossParameters;
    float m_fStationaryAimTime = 0.0f;
    float m_fSpoolUpTime = 0.0f;
    float m_fSpoolDownTime = 0.0f;
    float m_fStationaryAimTimer = 0.0f;
    float m_fSpoolUpTimer = 0.0f;
    float m_fSpoolDownTimer = 0.0f;
    RobotGunnery::Heat m_heat;
    float m_fOverheatDamagePercent = 0.0f;
    float m_fFireTime = 0.0f;
    float m_fFireTimer = 0.0f;
    std::uint32_t m_uBurstRounds = 0;
    float m_fMaxAimDelta = 0.0f;
    float m_fRetargetChance = 0.0f;
    float m_fKeepTargetChance = 0.0f;
    float m_fOverheatPercentage = 0.0f;
    std::int32_t m_iAimBone = -1;
    bool m_bBarrelAimingSoundOn = false;
    float m_fChanceToPickRandomTarget = 0.0f;
    bool m_bAttached = false;
    SoundEvent m_engineSound;
    SoundEvent m_spinupSound;
    SoundEvent m_stationaryAimSound;
    SoundEvent m_spindownSound;
    SoundEvent m_fireSound;
    SoundEvent m_barrelAimingSound;
    HString m_spinupSustainParameter;
    Vector3D m_vForward = Vector3D(0.0f, 0.0f, 1.0f);
    Vector3D m_vSide = Vector3D(1.0f, 0.0f, 0.0f);
    Vector3D m_vAimDirection = Vector3D(0.0f, 0.0f, 1.0f);
    RobotFiringSettings m_firing;
    bool m_bInvincible = false;
    bool m_bPlayOnFireAnimation = true;

    std::uint32_t m_uShotsFired = 0;
    std::uint32_t m_uFireSoundStarts = 0;
    // The client's last good replicated values.
    std::int32_t m_iLastGoodState = 0;
    float m_fLastGoodTargetAngle = 0.0f;
    float m_fLastGoodWeaponAngle = 0.0f;
    float m_fLastGoodOverheat = 0.0f;
    std::uint32_t m_uRefusedValues = 0;
    bool m_bHostAimLogged = false;
};

} // namespace Kestrum
