#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "core/text/String.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/BlimpCarrier.h"
#include "game/ai/RobotGunnery.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotFiringSettings.h"

#include <cstdint>

namespace Kestrum {

class AerialPatrolRobot;
class BlimpRobotSettings;
class PlayerCharacter;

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

    // The base's, then the six gun angles, the turret flag, the overheat percentage, the path fraction, the move
    // target and whether the path point is steered to.
    void RegisterReplicatedVariables() override;
    // A client keeps the last good value of a replicated field that is not finite or outside its range.
    void HandleEvent(HString name) override;
    void InitializeAnimationControlParameters() override;
    // Host: a dead blimp explodes when it touches anything but a player or a projectile.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void OnPathBlocked() override {}
    void Tick(float dt) override;
    // The flight toward the path point or the move target in x and z, within the flight speed and
    // "AirAcceleration".
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    // Host: every gun chooses its target afresh; a client clears them. Always true.
    bool WantsAggroTarget() const override;
    // "MaxAggroSpeed" times the robot's time scale.
    float GetMoveSpeed() const override;
    // Host: the barrel kick of the round.
    void OnWeaponFired(Weapon& weapon) override;
    void SetMovementBounds(const Vector2D& range) override { m_vMovementRange = range; }
    // "BlimpMovementRangeFromSpawn".
    void GetMovementRange(Vector2D& range) const override;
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
    // The word with the bits past the spawn machine cleared and every field outside its table replaced by that
    // field of the last good word.
    // The four machines' names of any word, as the debug text gives them for the robot's own.
    static String DescribeState(std::int32_t word);
    static std::int32_t SanitizeWord(std::int32_t word, std::int32_t lastGood);
    // Fraction of the path a second: the speed, slowed toward 10 units a second over the last decelPercent of
    // either end of an open path once on it, over the path's length (0 for a path without length). A
    // decelPercent of 0 or less never slows.
    static float ComputePathSpeed(float speed, float fraction, bool looping, float decelPercent, float length);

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

    // The guns: the robot's weapons below both its weapon count and six.
    std::uint32_t GetGunCount() const;
    float GetGunAngle(std::uint32_t gun) const { return gun < MaxGuns ? m_afGunAngles[gun] : 0.0f; }
    // Host: the angle of gun i (what the kick and aim would set), for tests and tools.
    void SetGunAngle(std::uint32_t gun, float angle)
    {
        if (gun < MaxGuns)
            m_afGunAngles[gun] = angle;
    }
    float GetAimParameterValue(std::uint32_t gun) const { return gun < MaxGuns ? m_afAimValues[gun] : 0.0f; }
    // The player gun i aims at, or null (a target that died stays).
    PlayerCharacter* GetGunTarget(std::uint32_t gun) const;
    void SetGunTarget(Object* target, std::uint32_t gun);
    void ClearGunTargets() const;
    bool HasAnyGunTarget() const;
    // Rounds the behaviour asked of gun i (held-trigger pulls and pattern shots that passed the checks).
    std::uint32_t GetShotsRequested(std::uint32_t gun) const { return gun < MaxGuns ? m_auShotsRequested[gun] : 0; }
    std::uint32_t GetAllowedAngleCount(std::uint32_t gun) const
    {
        return gun < MaxGuns ? m_aAllowedAngles[gun].GetSize() : 0;
    }
    const RobotGunnery::Heat& GetHeat() const { return m_heat; }
    const RobotGunnery::Kick& GetKick() const { return m_kick; }
    float GetOverheatPercentage() const { return m_fOverheatPercentage; }
    bool IsTurretFacingForward() const { return m_bTurretFacingForward; }
    float GetAimTimer() const { return m_fAimTimer; }
    float GetSpinupTimer() const { return m_fSpinupTimer; }
    float GetSpindownTimer() const { return m_fSpindownTimer; }
    float GetFireTimer() const { return m_fFireTimer; }
    float GetIntroTimer() const { return m_fIntroTimer; }
    const Vector2D& GetMovementBounds() const { return m_vMovementRange; }
    const Vector3D& GetSpawnPosition() const { return m_vSpawnPosition; }
    const Vector3D& GetPathPoint() const { return m_vPathPoint; }
    float GetPathFraction() const { return m_fPathFraction; }
    bool UsesPathPoint() const { return m_bUsePathPoint; }
    bool IsRetreatPending() const { return m_bRetreatPending; }
    // Replicated values and state-word fields a client refused, in all.
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }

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
        Sound_RobotSpawn,
        Sound_EnterSpawnState,
        Sound_LeaveSpawnState,
        Sound_Intro,
        SoundCount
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
        Param_SpawnLeft,
        Param_SpawnRight,
        Param_Intro,
        Param_CarryingPayload,
        ParamCount
    };
    std::uint16_t GetParameterId(Parameter which) const { return m_auParameterIds[which]; }
    std::uint16_t GetAimParameterId(std::uint32_t gun) const { return m_auAimParameterIds[gun % MaxGuns]; }
    std::int32_t GetAimBone(std::uint32_t gun) const { return m_aiAimBones[gun % MaxGuns]; }
    SoundEvent& GetSound(Sound which) { return m_aSounds[which]; }
    void SetBool(Parameter which, bool value);
    void StartSound(Sound which);
    void StopSound(Sound which);
    const BlimpRobotSettings* GetBlimpSettings() const;

private:
    void OnMovementStateChanged(std::int32_t newState, std::int32_t oldState);
    void OnAttackStateChanged(std::int32_t newState, std::int32_t oldState);
    void UpdateMovement(float dt);
    void UpdateMoveTarget(float dt);
    void FollowPath(float dt);
    void UpdateAttack(float dt);
    void UpdateGunAim();
    bool CanGunAim(std::uint32_t gun) const;
    void UpdateVolley(float dt);
    void FireGun(std::uint32_t gun, float angle, bool patternShot);
    void ChooseAfterVolley();
    void UpdateGunAnimation(float dt);
    Vector3D GetGunPosition(std::uint32_t gun) const;
    Vector3D GetObjectPosition() const;
    void StopSpinupSound();
    void StartEffectOnRobot(const EffectSettings& effect) const;
    void StopFiringEffects();
    void PublishOverheat();
    void LogStateChange(std::int32_t word, std::int32_t previous) const;

    AerialPatrolRobot* m_pAerialRobot;
    Vector3D m_vPathPoint;
    Vector3D m_vMoveTarget;
    Vector2D m_vMovementRange;
    Vector3D m_vSpawnPosition;
    Vector3D m_vRetreatTarget;
    bool m_bRetreatPending = false;
    bool m_bUsePathPoint = false;
    float m_fPathFraction = -1.0f;
    float m_fIntroTimer = 0.0f;
    float m_fIntroDuration = 0.0f;

    // The guns.
    float m_afGunAngles[MaxGuns] = {};
    float m_afAimValues[MaxGuns] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    float m_afMaxAimSpeeds[MaxGuns] = {};
    std::int32_t m_aiAimBones[MaxGuns] = {-1, -1, -1, -1, -1, -1};
    Vector<float, MemoryBudgets::Game> m_aAllowedAngles[MaxGuns];
    RobotFiringSettings m_aFiringSettings[MaxGuns];
    mutable ObjectHandle m_ahGunTargets[MaxGuns];
    std::uint32_t m_auShotsRequested[MaxGuns] = {};
    bool m_bTurretFacingForward = true;
    bool m_bBarrelAimingSoundOn = false;
    float m_fChanceToPickRandomTarget = 0.0f;

    // Volleys.
    RobotGunnery::Heat m_heat;
    RobotGunnery::Kick m_kick;
    float m_fOverheatPercentage = 0.0f;
    float m_fAimTime = 0.0f;
    float m_fAimTimer = 0.0f;
    float m_fSpinupTime = 0.0f;
    float m_fSpinupTimer = 0.0f;
    float m_fSpindownTime = 0.0f;
    float m_fSpindownTimer = 0.0f;
    float m_fFireTime = 0.0f;
    float m_fFireTimer = 0.0f;
    float m_fStayAndRetargetWeight = 0.0f;
    float m_fStayAndKeepTargetWeight = 0.0f;
    float m_fMoveWeight = 0.0f;

    // Presentation.
    std::uint16_t m_auParameterIds[ParamCount];
    std::uint16_t m_auAimParameterIds[MaxGuns];
    SoundEvent m_aSounds[SoundCount];
    HString m_spinupSustainParameter;

    // A client's last good replicated values.
    std::int32_t m_iLastGoodWord = 0;
    float m_afLastGoodGunAngles[MaxGuns] = {};
    float m_fLastGoodOverheatPercentage = 0.0f;
    float m_fLastGoodPathFraction = -1.0f;
    Vector3D m_vLastGoodMoveTarget;
    std::uint32_t m_uRefusedValues = 0;

    BlimpCarrier m_carrier;
};

} // namespace Kestrum
