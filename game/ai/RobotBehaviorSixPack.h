#pragma once

#include "core/math/Vector2D.h"
#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/sound/SoundEvent.h"
#include "game/ai/GunnerMelee.h"
#include "game/ai/RobotGunnery.h"
#include "game/ai/RobotStateChecks.h"
#include "game/ai/SixPackLauncher.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotFiringSettings.h"

#include <cstdint>

namespace Kestrum {

class GroundRobot;
class PlayerCharacter;
class SixPackRobotSettings;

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

    // The base's, then the per-weapon aim angles, the turret flag, the overheat percentage and the walking target.
    void RegisterReplicatedVariables() override;
    // A client keeps the last good value of a replicated field outside its range.
    void HandleEvent(HString name) override;
    void InitializeAnimationControlParameters() override;
    // Host: a bump into level geometry while on the ground makes the robot stop where it is.
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    void ReadUserProperties(const IniSection* properties, const String& name) override;
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    // The robot's own target update: each gun keeps a target that is still a living player on its side within the
    // aggro radius and picks one where it has none; a client clears them.
    bool WantsAggroTarget() const override;
    void OnWeaponFired(Weapon& weapon) override;
    void PlayEffect(std::uint32_t flags) override;
    // Taken up by a carrier (a robot id) or set down (Robot::NotCarried) at the position.
    void SetCarriedBy(std::uint16_t carrierId, const Vector3D& position) override;
    void SetMovementBounds(const Vector2D& range) override { m_vTargetPositionRange = range; }
    void SetAnchorPoint(const Vector3D& position) override { m_vTargetPosition = position; }
    void GetMovementRange(Vector2D& range) const override;
    void OnNetworkValue(std::uint64_t networkId) override;
    // The launcher's spawner link, sent to the machine that asked only.
    void ResendSpawnInformation(std::uint64_t networkId, const Net::NetworkGuid& requester) override;
    void StopEffects() override;
    // Host: a touching player takes the contact damage with the push when he can be hurt, else only the push.
    void ApplyContactKnockback(Character* player, const Vector3D& push) override;

    // The four machines of a state word, and the word with one of them replaced.
    static std::int32_t MovementOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 0, 0x7); }
    static std::int32_t AttackOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 3, 0x7); }
    static std::int32_t MeleeOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 6, 0x7); }
    static std::int32_t SpawnOf(std::int32_t word) { return RobotStateChecks::FieldOf(word, 10, 0xF); }
    static std::int32_t WithMovement(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 0, 0x7, state);
    }
    static std::int32_t WithAttack(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 3, 0x7, state);
    }
    static std::int32_t WithMelee(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 6, 0x7, state);
    }
    static std::int32_t WithSpawn(std::int32_t word, std::int32_t state)
    {
        return RobotStateChecks::WithField(word, 10, 0xF, state);
    }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);
    static const char* GetMeleeStateName(std::int32_t state);
    // The word with bit 9 and the bits past the spawning machine cleared and every field outside its table
    // replaced by that field of the last good word.
    static std::int32_t SanitizeWord(std::int32_t word, std::int32_t lastGood);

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

    // The robot's weapons that take part: those below both its weapon count and six.
    std::uint32_t GetWeaponCount() const;
    float GetAimAngle(std::uint32_t weapon) const { return weapon < MaxWeapons ? m_afAimAngles[weapon] : 0.0f; }
    float GetAimValue(std::uint32_t weapon) const { return weapon < MaxWeapons ? m_afAimValues[weapon] : 0.0f; }
    // The living player weapon i fires at; null without one.
    PlayerCharacter* GetWeaponTarget(std::uint32_t weapon) const;
    bool HasAnyWeaponTarget() const;
    // Shots the behaviour asked of weapon i (normal and pattern shots that passed the checks).
    std::uint32_t GetShotsRequested(std::uint32_t weapon) const
    {
        return weapon < MaxWeapons ? m_auShotsRequested[weapon] : 0;
    }
    std::uint32_t GetAllowedAngleCount(std::uint32_t weapon) const
    {
        return weapon < MaxWeapons ? m_aAllowedAngles[weapon].GetSize() : 0;
    }
    const RobotFiringSettings& GetFiringSettings(std::uint32_t weapon) const { return m_aFiringSettings[weapon % MaxWeapons]; }
    const RobotGunnery::Heat& GetHeat() const { return m_heat; }
    const RobotGunnery::Kick& GetKick() const { return m_kick; }
    float GetOverheatPercentage() const { return m_fOverheatPercentage; }
    float GetFireTimer() const { return m_fFireTimer; }
    float GetIntroTimer() const { return m_fIntroTimer; }
    float GetStationaryAimTimer() const { return m_fStationaryAimTimer; }
    float GetSpinupTimer() const { return m_fSpinupTimer; }
    float GetSpindownTimer() const { return m_fSpindownTimer; }
    float GetContactDamage() const { return m_fContactDamage; }
    bool IsTurretFacingForward() const { return m_bTurretFacingForward; }
    const Vector3D& GetTargetPositionValue() const { return m_vTargetPosition; }
    const Vector2D& GetTargetPositionRange() const { return m_vTargetPositionRange; }
    std::uint16_t GetCarrierId() const { return m_uCarrierId; }
    // Replicated values a client refused, in all.
    std::uint32_t GetRefusedValueCount() const { return m_uRefusedValues; }
    // Host: the choice after a volley (the attack machine has returned to "Aim"): one draw r times the sum of the
    // three weights; up to the retarget weight the guns pick afresh and stay, up to the keep weight they keep
    // their targets and stay, else the robot walks to a new spot. Weights summing to 0 always walk.
    void DecideAfterVolley();
    // Host: a new walking target in the other half of the range (on the ground only).
    void ChooseTargetPosition();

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
        Param_WeaponCount,
        Param_SpawnProcessBegin,
        ParamCount
    };
    std::uint16_t GetParameterId(Parameter which) const { return m_auParameterIds[which]; }
    std::uint16_t GetAimParameterId(std::uint32_t weapon) const { return m_auAimParameterIds[weapon % MaxWeapons]; }
    std::uint16_t GetFireRequestId(std::uint32_t weapon) const { return m_auFireRequestIds[weapon % MaxWeapons]; }
    std::uint16_t GetFireNodeId(std::uint32_t weapon) const { return m_auFireNodeIds[weapon % MaxWeapons]; }
    std::int32_t GetAimBone(std::uint32_t weapon) const { return m_aiAimBones[weapon % MaxWeapons]; }
    const SoundEvent& GetSound(Sound which) const { return m_aSounds[which]; }

private:
    void OnMovementStateChanged(std::int32_t newState, std::int32_t oldState);
    void OnAttackStateChanged(std::int32_t newState, std::int32_t oldState);
    void UpdateMovement(float dt);
    void UpdateAttack(float dt);
    void UpdateAim();
    void UpdateVolley(float dt);
    void UpdateMelee(float dt);
    void UpdatePresentation(float dt);
    void FireNormal(std::uint32_t weapon, float angle);
    void FirePattern(std::uint32_t weapon, float pointAngle);
    bool IsWeaponLive(std::uint32_t weapon) const;
    Vector3D GetMuzzle(std::uint32_t weapon) const;
    void ClearWeaponTargets() const;
    // Host: every gun picks afresh (the behaviour's own choices: entering "Turret" or "Move To Position", the
    // decision after a volley).
    void RetargetWeapons();
    void PickWeaponTargets(bool keepValid) const;
    const SixPackRobotSettings* GetSixPackSettings() const;
    void SetBool(Parameter which, bool value);
    void StartSound(Sound which);
    void StopSound(Sound which);
    void StopSpinupSound();
    void StartEffectOnRobot(const EffectSettings& effect) const;
    void StopFiringEffects();
    void PublishOverheat();
    void LogStateChange(std::int32_t word, std::int32_t previous) const;
    // Each gun's aim as a volley begins, on every peer.
    void LogVolleyAims() const;

    GroundRobot* m_pGroundRobot;
    SixPackLauncher m_launcher;

    // Walking.
    Vector3D m_vTargetPosition;
    Vector2D m_vTargetPositionRange;
    Vector2D m_vMovementRangeFromSpawn;
    float m_fMaxAggroSpeed = 0.0f;
    float m_fIntroTimer = 0.0f;
    float m_fIntroDuration = 0.0f;
    std::uint16_t m_uCarrierId = 0xFFFF;

    // The guns.
    float m_afAimAngles[MaxWeapons] = {};
    float m_afAimValues[MaxWeapons] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    float m_afMaxAimSpeeds[MaxWeapons] = {};
    bool m_abMirror[MaxWeapons] = {};
    std::int32_t m_aiAimBones[MaxWeapons] = {-1, -1, -1, -1, -1, -1};
    Vector<float, MemoryBudgets::Game> m_aAllowedAngles[MaxWeapons];
    RobotFiringSettings m_aFiringSettings[MaxWeapons];
    mutable ObjectHandle m_ahWeaponTargets[MaxWeapons];
    std::uint32_t m_auShotsRequested[MaxWeapons] = {};
    bool m_bTurretFacingForward = true;
    bool m_bBarrelAimingSoundOn = false;
    float m_fChanceToPickRandomTarget = 0.0f;

    // Volleys.
    RobotGunnery::Heat m_heat;
    RobotGunnery::Kick m_kick;
    float m_fOverheatPercentage = 0.0f;
    float m_fStationaryAimTime = 0.0f;
    float m_fStationaryAimTimer = 0.0f;
    float m_fSpinupTime = 0.0f;
    float m_fSpinupTimer = 0.0f;
    float m_fSpindownTime = 0.0f;
    float m_fSpindownTimer = 0.0f;
    float m_fFireTime = 0.0f;
    float m_fFireTimer = 0.0f;
    float m_fStayAndRetargetWeight = 0.0f;
    float m_fStayAndKeepTargetWeight = 0.0f;
    float m_fMoveWeight = 0.0f;

    // Melee.
    bool m_bMeleeEnabled = true;
    float m_fContactDamage = 0.0f;

    // Presentation.
    std::uint16_t m_auParameterIds[ParamCount];
    std::uint16_t m_auAimParameterIds[MaxWeapons];
    std::uint16_t m_auFireRequestIds[MaxWeapons];
    std::uint16_t m_auFireNodeIds[MaxWeapons];
    SoundEvent m_aSounds[SoundCount];
    HString m_spinupSustainParameter;

    // A client's last good replicated values.
    std::int32_t m_iLastGoodWord = 0;
    float m_afLastGoodAimAngles[MaxWeapons] = {};
    float m_fLastGoodOverheatPercentage = 0.0f;
    Vector3D m_vLastGoodTargetPosition;
    Vector2D m_vLastGoodTargetPositionRange;
    std::uint32_t m_uRefusedValues = 0;

    GunnerMelee m_melee;
};

} // namespace Kestrum
