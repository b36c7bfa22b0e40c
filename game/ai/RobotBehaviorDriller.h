#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/RobotGunnery.h"
#include "game/ai/RobotStateChecks.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/AreaOfEffectDamageSettings.h"
#include "game/settings/EffectSettings.h"
#include "game/settings/RobotFiringSettings.h"

#include <cstdint>

namespace Kestrum {

class Character;
class DrillerRobotSettings;
class GroundRobot;

// The burrowing gunner: patrols underground over a stretch around its spawn, moves to a point near the players,
// emerges on their side, fires its bursts (a post-fire pause and a fresh choice of side after each), retracts and
// patrols again; above ground it hits players who come close with an area blow. Underground it cannot be hurt and
// players pass through it. Three machines share the replicated state word: movement (bits 0-2), attack (bits 3-6)
// and melee (bits 7-9). The host decides; clients replay the entry and exit actions of each change.
class RobotBehaviorDriller : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Movement_Spawned = 0,
        Movement_Idle = 1,
        Movement_Patrolling = 2,
        Movement_MoveToAttackingPosition = 3,
        Movement_Attacking = 4,
        MovementStateCount = 5,
    };
    enum AttackState : std::int32_t {
        Attack_Patrol = 0,
        Attack_FiringLeft = 1,
        Attack_FiringRight = 2,
        Attack_EmergeLeft = 3,
        Attack_EmergeRight = 4,
        Attack_PostEmergePause = 5,
        Attack_PreRetractPause = 6,
        Attack_Retract = 7,
        Attack_PostFirePauseLeft = 8,
        Attack_PostFirePauseRight = 9,
        AttackStateCount = 10,
    };
    enum MeleeState : std::int32_t {
        Melee_None = 0,
        Melee_RampUp = 1,
        Melee_Attack = 2,
        Melee_Cooldown = 3,
        MeleeStateCount = 4,
    };
    // The side of a burst: the "Left" states fire ahead of the robot, the "Right" states behind it.
    enum FiringSide : std::int32_t {
        Side_None = 0,
        Side_Left = 1,
        Side_Right = 2,
    };
    // The control parameters the driller writes, in this order.
    enum ControlParameter : std::uint32_t {
        Param_FiringLeft,
        Param_FiringRight,
        Param_Patrolling,
        Param_EmergeLeft,
        Param_EmergeRight,
        Param_PostEmergePause,
        Param_PostFirePauseLeft,
        Param_PostFirePauseRight,
        Param_PreRetractPause,
        Param_Retracting,
        Param_MeleeRampUp,
        Param_MeleeAttack,
        ControlParameterCount
    };
    // A step pattern's rounds and an unpatterned burst's presses.
    static constexpr std::int32_t FireMode = 2;

    explicit RobotBehaviorDriller(Robot& robot);
    ~RobotBehaviorDriller() override;

    // The three fields of a state word, and the word with one field replaced.
    static std::int32_t MovementOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 0, 0x7); }
    static std::int32_t AttackOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 3, 0xF); }
    static std::int32_t MeleeOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 7, 0x7); }
    static std::int32_t WithMovement(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 0, 0x7, state);
    }
    static std::int32_t WithAttack(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 3, 0xF, state);
    }
    static std::int32_t WithMelee(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 7, 0x7, state);
    }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);
    static const char* GetMeleeStateName(std::int32_t state);
    static const char* GetControlParameterName(ControlParameter parameter);
    // "Movement State: %s\nAttack State: %s\nMelee State: %s" of the word.
    static String GetDebugStateText(std::int32_t word);

    // The fields as this machine last applied them (a client keeps the last good value of a field outside its
    // table).
    std::int32_t GetMovementState() const { return m_iMovementState; }
    std::int32_t GetAttackState() const { return m_iAttackState; }
    std::int32_t GetMeleeState() const { return m_iMeleeState; }
    // Host only, as every state change.
    void SetMovementState(std::int32_t state) { SetState(WithMovement(GetState(), state)); }
    void SetAttackState(std::int32_t state) { SetState(WithAttack(GetState(), state)); }
    void SetMeleeState(std::int32_t state) { SetState(WithMelee(GetState(), state)); }

    // RobotBehavior.
    void RegisterReplicatedVariables() override;
    // "DisablePlayerCollision" swaps the ground sounds once collision is back; a non-finite or absurd
    // "AngleToAggroTarget" keeps the last good angle; every other name goes to the base (the damage stages).
    void HandleEvent(HString name) override;
    void InitializeAnimationControlParameters() override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void OnPathBlocked() override {}
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    // Only above ground (movement state Attacking), or once dead.
    bool CanTakeDamage(const DamageInfo& damage) const override;
    void OnRobotDied() override;
    void OnEnterDamageState() override {}
    void OnExitDamageState() override {}
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    // Chooses or keeps the target itself on the host, drops it on a client; always true.
    bool WantsAggroTarget() const override;
    void OnWeaponFired(Weapon& weapon) override;
    void SetMovementBounds(const Vector2D& range) override { m_vMovementRange = range; }
    void SetAnchorPoint(const Vector3D& position) override { m_vDestination = position; }
    void GetMovementRange(Vector2D& range) const override;
    void StopEffects() override;

    // The machines, their decisions and the gun.
    void UpdateMovement(float dt);
    void UpdateAttack(float dt);
    void UpdateMelee(float dt);
    void UpdateTargetAngle();
    void UpdateAim(float dt);
    bool IsTracking() const;
    Vector3D GetAimOrigin() const;
    // The right pattern in Firing_Right, the left one in every other state.
    const RobotFiringSettings& GetFiringSettings() const;
    void FirePattern(float t, float previous);
    void FireShot(float angle, bool singleRound);
    void ChooseDestination();
    bool HasReachedDestination() const;
    void ComputeDrive(Vector3D& acceleration, float dt) const;
    // Side_Left for players only ahead, Side_Right for players only behind, otherwise the other side than the
    // burst under way (a draw when none is).
    std::int32_t ChooseFiringSide() const;
    std::int32_t GetEmergeState() const;
    void SetDisablePlayerCollision(bool disable);
    bool CanStartMelee() const;
    void ApplyMeleeDamage();
    void EndMelee();
    void PauseEmergeStayEffect();
    void ResumeEmergeStayEffect();

    // State for tests and the log.
    GroundRobot* GetGroundRobot() const { return m_pGroundRobot; }
    std::int32_t GetFiringSide() const { return m_iFiringSide; }
    std::int32_t GetSideAfterEmergePause() const { return m_iSideAfterEmergePause; }
    const Vector3D& GetDestination() const { return m_vDestination; }
    const Vector2D& GetMovementBounds() const { return m_vMovementRange; }
    float GetTargetAngle() const { return m_fTargetAngle; }
    float GetWeaponAngle() const { return m_fWeaponAngle; }
    float GetKickTotal() const { return m_kick.total; }
    bool IsPlayerCollisionDisabled() const { return m_bPlayerCollisionDisabled; }
    bool IsEmergeStayEffectPaused() const { return m_bEmergeStayPaused; }
    std::uint32_t GetBurstsThisEmergence() const { return m_uBurstsThisEmergence; }
    std::uint32_t GetBurstsStarted() const { return m_uBurstsStarted; }
    float GetFireTimer() const { return m_fFireTimer; }
    float GetPatrolTimer() const { return m_fPatrolTimer; }
    float GetEmergeTimer() const { return m_fEmergeTimer; }
    float GetPauseCountdown() const { return m_fPauseCountdown; }
    float GetResumeCountdown() const { return m_fResumeCountdown; }
    std::int32_t GetAimBone() const { return m_iAimBone; }
    std::uint16_t GetControlParameterId(ControlParameter parameter) const { return m_auParameterIds[parameter]; }
    std::uint16_t GetOnFireRequestId() const { return m_uOnFireRequestId; }
    std::uint32_t GetOnFireNodeCount() const { return m_aOnFireNodes.GetSize(); }
    bool IsContinuousFireRunning() const { return m_bContinuousFireRunning; }
    // Replicated values a client refused, keeping its last good value instead.
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }
    // The driller part of the robot's settings; a record of defaults without settings.
    const DrillerRobotSettings& GetDrillerSettings() const;

private:
    enum Sound : std::uint32_t {
        Sound_Engine,
        Sound_Spinup,
        Sound_StationaryAim,
        Sound_Spindown,
        Sound_Fire,
        Sound_BarrelAiming,
        Sound_TurretRotation,
        Sound_MeleeAttack,
        Sound_Underground,
        Sound_AboveGround,
        Sound_Emerge,
        Sound_Retract,
        SoundCount
    };

    void OnMovementStateChanged(std::int32_t state, std::int32_t old);
    void OnAttackStateChanged(std::int32_t state, std::int32_t old);
    void OnMeleeStateChanged(std::int32_t state, std::int32_t old);
    void EnterFiring(std::int32_t state);
    void SetParameter(ControlParameter parameter, bool value);
    void StartSound(Sound sound);
    void StopSound(Sound sound);
    void KeyOffSpinup();
    void StartEffect(const EffectSettings& effect) const;
    void StopEffect(const EffectSettings& effect) const;
    void StartUndergroundVisuals();
    void StopUndergroundVisuals();
    void StartEmergeVisuals(std::int32_t state);
    void StartRetractVisuals();
    void StopRetractVisuals();
    void StartFiring(std::int32_t side);
    void StopFiring(std::int32_t side);
    void StartMeleeAttack();
    void StartContinuousFire();
    void StopContinuousFire();
    bool FiresContinuously() const;
    void UpdateSoundPositions();
    void UpdateEmergeStayCountdowns(float dt);
    void PushOverlappingPlayers();
    void TriggerGameEvent(const char* name) const;
    float GetObjectX() const;

    GroundRobot* m_pGroundRobot;
    std::int32_t m_iFiringSide = Side_None;
    std::int32_t m_iSideAfterEmergePause = 0;
    Vector3D m_vDestination;
    Vector2D m_vMovementRange;
    float m_fTargetAngle = 0.0f;
    float m_fWeaponAngle = 0.5f;
    RobotGunnery::Kick m_kick;
    std::uint16_t m_auParameterIds[ControlParameterCount];
    std::uint16_t m_uOnFireRequestId;
    Vector<std::uint16_t, MemoryBudgets::Game> m_aOnFireNodes;
    float m_fEmergeTime = 0.0f;
    float m_fEmergeTimer = 0.0f;
    float m_fEnablePlayerCollisionTime = 0.0f;
    float m_fPostEmergePauseTime = 0.0f;
    float m_fPostEmergePauseTimer = 0.0f;
    float m_fPreRetractPauseTime = 0.0f;
    float m_fPreRetractPauseTimer = 0.0f;
    float m_fPostFirePauseTime = 0.0f;
    float m_fPostFirePauseTimer = 0.0f;
    float m_fPatrolTime = 0.0f;
    float m_fPatrolTimer = 0.0f;
    float m_fFireTime = 0.0f;
    float m_fFireTimer = 0.0f;
    float m_fRetractTime = 0.0f;
    float m_fRetractTimer = 0.0f;
    float m_fPauseDelay = 0.0f;
    float m_fPauseCountdown = 0.0f;
    float m_fResumeDelay = 0.0f;
    float m_fResumeCountdown = 0.0f;
    bool m_bEmergeStayPaused = false;
    float m_fMaxAimDelta = 0.0f;
    std::int32_t m_iAimBone = -1;
    bool m_bBarrelAimingSoundOn = false;
    float m_fChanceToPickRandomTarget = 0.0f;
    std::uint32_t m_uBurstsThisEmergence = 0;
    std::uint32_t m_uBurstsPerEmergence = 0;
    std::uint32_t m_uBurstsStarted = 0;
    bool m_bPlayerCollisionDisabled = false;
    bool m_bContinuousFireRunning = false;
    RobotFiringSettings m_leftFiring;
    RobotFiringSettings m_rightFiring;
    EffectSettings m_patrollingEffect;
    EffectSettings m_emergeEffect;
    EffectSettings m_emergeStayEffect;
    EffectSettings m_retractEffect;
    EffectSettings m_meleeAttackEffect;
    SoundEvent m_aSounds[SoundCount];
    HString m_sSpinupSustainParameter;
    AreaOfEffectDamageSettings m_meleeDamage;
    float m_fMeleeRampUpTime = 0.0f;
    float m_fMeleeRampUpTimer = 0.0f;
    float m_fMeleeAttackTime = 0.0f;
    float m_fMeleeAttackTimer = 0.0f;
    float m_fMeleeCoolDownTime = 0.0f;
    float m_fMeleeCoolDownTimer = 0.0f;

    // The fields as last applied, and the client's last good replicated angle.
    std::int32_t m_iMovementState = Movement_Spawned;
    std::int32_t m_iAttackState = Attack_Patrol;
    std::int32_t m_iMeleeState = Melee_None;
    float m_fLastGoodTargetAngle = 0.0f;
    std::uint32_t m_uRefusedValues = 0;
};

} // namespace Kestrum
