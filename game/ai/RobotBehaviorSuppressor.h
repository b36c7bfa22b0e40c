#pragma once

#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/GunnerMelee.h"
#include "game/ai/RobotGunnery.h"
#include "game/ai/RobotStateChecks.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class GroundRobot;
class Player;
class PhysXScene;
class SuppressorRobotSettings;

// The heavy turret-gun walker: walks to spots around its spawn, plants itself, fires volleys and melees players near it.
// Three machines share the state word: movement (bits 0-2), attack (3-5) and melee (6-8). The host decides; clients
// replay each change's sounds, effects and animation parameters.
class RobotBehaviorSuppressor : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Movement_Spawned = 0,
        Movement_Idle = 1,
        Movement_MoveToPosition = 2,
        Movement_Turret = 3,
        MovementStateCount = 4
    };
    enum AttackState : std::int32_t {
        Attack_Aim = 0,
        Attack_LongRange = 1,
        Attack_StationaryAim = 2,
        Attack_Spinup = 3,
        Attack_Spindown = 4,
        // Named, but no transition enters it.
        Attack_Overheat = 5,
        AttackStateCount = 6
    };
    enum MeleeState : std::int32_t {
        Melee_None = 0,
        Melee_Charge = 1,
        Melee_Attack = 2,
        Melee_Cooldown = 3,
        MeleeStateCount = 4
    };
    enum Parameter : std::uint32_t {
        Param_TurretFacingForward,
        Param_MovingForward,
        Param_Firing,
        Param_SpinningUp,
        Param_SpinningDown,
        Param_Overheating,
        Param_MeleeCharging,
        Param_MeleeAttack,
        Param_TurretMode,
        ParameterCount
    };
    enum Sound : std::uint32_t {
        Sound_Engine,
        Sound_Spinup,
        Sound_StationaryAim,
        Sound_Spindown,
        Sound_MeleeAttack,
        Sound_MeleeCharge,
        Sound_EnterTurretMode,
        Sound_ExitTurretMode,
        Sound_Fire,
        Sound_BarrelAiming,
        Sound_TurretRotation,
        SoundCount
    };

    explicit RobotBehaviorSuppressor(Robot& robot);
    ~RobotBehaviorSuppressor() override;

    static std::int32_t MovementOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 0, 0x7); }
    static std::int32_t AttackOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 3, 0x7); }
    static std::int32_t MeleeOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 6, 0x7); }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);
    static const char* GetMeleeStateName(std::int32_t state);
    static String GetDebugStateText(std::int32_t word);

    void RegisterReplicatedVariables() override;
    // On a client: a non-finite aim angle and an overheat percentage outside [0, 1] keep the last good value.
    void HandleEvent(HString name) override;
    void InitializeAnimationControlParameters() override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    // Host only.
    void SetState(std::int32_t value) override;
    // Decodes the three machines; a field outside its table keeps the state applied last.
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    bool WantsAggroTarget() const override;
    void OnWeaponFired(Weapon& weapon) override;
    void SetMovementBounds(const Vector2D& range) override { m_vMovementRange = range; }
    void SetAnchorPoint(const Vector3D& position) override { m_vMoveTarget = position; }
    void GetMovementRange(Vector2D& range) const override;
    void StopEffects() override;

    void SetMovementState(std::int32_t state);
    void SetAttackState(std::int32_t state);
    void SetMeleeState(std::int32_t state);
    std::int32_t GetMovementState() const { return m_iMovementState; }
    std::int32_t GetAttackState() const { return m_iAttackState; }
    std::int32_t GetMeleeState() const { return m_iMeleeState; }

    // Host steps of the update, open for tests.
    void UpdateMovement();
    void UpdateAim();
    void UpdateAttack(float dt);
    void UpdateMelee(float dt);
    // The weighted choice after a volley: stay and retarget, stay on the target, or walk to a new spot.
    void DecideAfterVolley();
    // A new spot in the half of the range the current move target is not in.
    void ChooseMoveTarget();

    float GetAimAngle() const { return m_fAimAngle; }
    void SetAimAngle(float radians) { m_fAimAngle = radians; }
    // The physics scene the shove asks instead of the robot's own (null: the robot's).
    void SetPhysicsScene(PhysXScene* scene) { m_pPhysicsScene = scene; }
    float GetAimValue() const { return m_fAimValue; }
    bool IsTurretFacingForward() const { return m_bTurretFacingForward; }
    const Vector3D& GetMoveTarget() const { return m_vMoveTarget; }
    const Vector2D& GetMovementBounds() const { return m_vMovementRange; }
    float GetHeat() const { return m_heat.heat; }
    float GetOverheatPercentage() const { return m_fOverheatPercentage; }
    float GetOverheatDamagePerSecond() const { return m_heat.damagePerSecond; }
    float GetKickTotal() const { return m_kick.total; }
    float GetFireTimer() const { return m_fFireTimer; }
    float GetStationaryAimTimer() const { return m_fStationaryAimTimer; }
    float GetSpinupTimer() const { return m_fSpinupTimer; }
    float GetSpindownTimer() const { return m_fSpindownTimer; }
    float GetMeleeChargeTimer() const { return m_melee.chargeTimer; }
    float GetMeleeCooldownTimer() const { return m_melee.cooldownTimer; }
    std::int32_t GetAimBone() const { return m_iAimBone; }
    std::uint16_t GetParameterId(Parameter parameter) const { return m_auParameterIds[parameter]; }
    const SoundEvent& GetSound(Sound sound) const { return m_aSounds[sound]; }
    // Shoves dealt in shove mode, melee blows dealt, and replicated values a client refused.
    std::uint32_t GetShoveCount() const { return m_uShoves; }
    std::uint32_t GetBlowCount() const { return m_uBlows; }
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }

private:
    const SuppressorRobotSettings& GetSuppressorSettings() const;
    Vector3D GetObjectPosition() const;
    Vector3D GetMuzzlePosition() const;
    PhysXScene* GetPhysicsScene() const;
    void UpdatePresentation(float dt);
    void Fire();
    void MeleeBlow();
    void Shove();
    void OnMovementStateChanged(std::int32_t state, std::int32_t old);
    void OnAttackStateChanged(std::int32_t state, std::int32_t old);
    void SetParameter(Parameter parameter, bool value);
    void StartSound(Sound sound);
    void StopSound(Sound sound);
    // The spin-up sound runs out by itself when it has a sustain parameter; otherwise it stops.
    void ReleaseSpinupSound();
    void StopFiringEffects();

    GroundRobot* m_pGroundRobot = nullptr;
    PhysXScene* m_pPhysicsScene = nullptr;
    Vector3D m_vMoveTarget;
    Vector2D m_vMovementRange;
    float m_fAimAngle = 0.0f;
    float m_fAimValue = 0.5f;
    bool m_bTurretFacingForward = true;
    RobotGunnery::Kick m_kick;
    std::uint16_t m_auParameterIds[ParameterCount];
    float m_fStationaryAimTime = 0.0f;
    float m_fStationaryAimTimer = 0.0f;
    float m_fSpinupTime = 0.0f;
    float m_fSpinupTimer = 0.0f;
    float m_fSpindownTime = 0.0f;
    float m_fSpindownTimer = 0.0f;
    RobotGunnery::Heat m_heat;
    float m_fFireTime = 0.0f;
    float m_fFireTimer = 0.0f;
    float m_fMaxAimSpeed = 0.0f;
    float m_fStayAndRetargetWeight = 0.0f;
    float m_fStayAndKeepTargetWeight = 0.0f;
    float m_fMoveWeight = 0.0f;
    float m_fOverheatPercentage = 0.0f;
    std::int32_t m_iAimBone = -1;
    bool m_bBarrelAimingSoundOn = false;
    bool m_bMeleeEnabled = true;
    float m_fChanceToPickRandomTarget = 0.0f;
    SoundEvent m_aSounds[SoundCount];
    HString m_sSpinupSustainParameter;

    // The machines as applied last.
    std::int32_t m_iMovementState = Movement_Spawned;
    std::int32_t m_iAttackState = Attack_Aim;
    std::int32_t m_iMeleeState = Melee_None;
    // The client's last good replicated values.
    float m_fLastGoodAimAngle = 0.0f;
    float m_fLastGoodOverheatPercentage = 0.0f;
    std::uint32_t m_uRefusedValues = 0;
    std::uint32_t m_uShoves = 0;
    std::uint32_t m_uBlows = 0;
    GunnerMelee m_melee;
};

} // namespace Kestrum
