#pragma once

#include "core/math/Vector3D.h"
#include "core/objects/ObjectHandle.h"
#include "engine/sound/SoundEvent.h"
#include "game/robots/RobotBehavior.h"
#include "game/settings/RobotFiringSettings.h"

#include <cstdint>

namespace Kestrum {

class GorillaRobotSettings;
class GroundRobot;
class PhysXScene;
class Player;

// The heavy walker: patrols, picks the nearest player inside an aggro ellipse ahead of it, then by a weighted
// choice that depends on the distance either stands and fires or charges to grab him. Players who come close
// are swiped; a grabbed player is held and thrown. After every hit a shield rises for a while and absorbs hits
// from the front. Three state machines share the replicated state word: movement (bits 0-2), attack (bits 3-6)
// and block (bits 7-8). The host decides; clients replay the entry and exit actions of each change.
class RobotBehaviorGorilla : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Movement_Spawned = 0,
        Movement_Idle = 1,
        Movement_Chase = 2,
        Movement_Patrol = 3,
        Movement_Stunned = 4,
        MovementStateCount = 5,
    };
    enum AttackState : std::int32_t {
        Attack_None = 0,
        Attack_RangedAim = 1,
        Attack_RangedFire = 2,
        Attack_RangedCooldown = 3,
        Attack_MeleeGrab = 4,
        Attack_MeleeThrow = 5,
        Attack_MeleeSwipe = 6,
        Attack_MeleeCooldown = 7,
        Attack_AngeredAnim = 8,
        AttackStateCount = 9,
    };
    enum BlockState : std::int32_t {
        Block_None = 0,
        Block_Shield = 1,
        Block_Cooldown = 2,
        BlockStateCount = 3,
    };

    explicit RobotBehaviorGorilla(Robot& robot);
    ~RobotBehaviorGorilla() override;

    // The three fields of a state word, and the word with one field replaced.
    static std::int32_t GetMovementState(std::int32_t word) { return word & 0x7; }
    static std::int32_t GetAttackState(std::int32_t word) { return (word >> 3) & 0xF; }
    static std::int32_t GetBlockState(std::int32_t word) { return (word >> 7) & 0x3; }
    static std::int32_t MakeStateWord(std::int32_t movement, std::int32_t attack, std::int32_t block)
    {
        return (movement & 0x7) | ((attack & 0xF) << 3) | ((block & 0x3) << 7);
    }
    static const char* GetMovementStateName(std::int32_t state);
    static const char* GetAttackStateName(std::int32_t state);
    static const char* GetBlockStateName(std::int32_t state);
    // "Movement State: %s\nAttack State: %s\nBlock State: %s" for the word.
    static String GetDebugStateText(std::int32_t word);

    // The fields this machine last applied (a client keeps the last good value of a field outside its table).
    std::int32_t GetMovementState() const { return m_iMovementState; }
    std::int32_t GetAttackState() const { return m_iAttackState; }
    std::int32_t GetBlockState() const { return m_iBlockState; }
    void SetMovementState(std::int32_t state);
    void SetAttackState(std::int32_t state);
    void SetBlockState(std::int32_t state);

    // RobotBehavior.
    void RegisterReplicatedVariables() override;
    void HandleEvent(HString name) override;
    void InitializeAnimationControlParameters() override;
    void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t events,
                   const Vector3D& normal, const Vector3D& contactPoint, const Vector3D& friction) override;
    void OnPathBlocked() override;
    void Tick(float dt) override;
    void ComputeVelocity(Vector3D& acceleration, float dt) override;
    void OnRobotDied() override;
    void ReleaseHeldObject(Object* object) override;
    void OnOwnedHazardDamaged(ObjectHandle hazard, const DamageInfo& damage) override;
    void SetState(std::int32_t value) override;
    void OnStateChanged() override;
    void SyncReplicatedState() override;
    String GetDebugStateText() const override;
    void OnDamaged(const DamageInfo& damage) override;
    // Chooses, keeps or drops the target itself; always true.
    bool WantsAggroTarget() const override;
    void OnWeaponFired(Weapon& weapon) override;
    bool AbsorbsDamage(const DamageInfo& damage) const override;
    void OnThrowEnded() override;
    void ReceiveAggroTarget(Object* target) override;
    void StopEffects() override;
    void HandleAnimationEvent(HString name) override;

    // Shield time after each hit, and the hit-reaction request.
    void PlayHitReaction();

    // Targeting and decisions (host).
    bool IsInAggroEllipse(const Vector3D& point) const;
    void ChooseNextAction();
    void DecideAttack();
    void PickPatrolWaypoint();
    void CheckReachedWaypoint();
    void DropTarget();

    // Movement.
    Vector3D ComputeMoveAcceleration(float dt) const;
    Vector3D ChaseAcceleration(float dt) const;
    void UpdateTurning(float dt);
    bool AllowsTurning() const;
    bool IsTurning() const;
    Vector3D GetFacingVector() const;

    // Attacks.
    Vector3D GetAimOrigin() const;
    bool HasLineOfSight(const Vector3D& from, const Vector3D& to) const;
    void FindFiringPosition();
    void FireAtAngle(float angle, bool single);
    void FirePatternShots(float time, float previousTime);
    bool AnyPatternPointAfter(float time) const;
    float GetPatternAngle(float time) const;
    float MirrorAngleForFacing(float angle) const;
    void TakeSlideKnock(Player& player);
    Player* FindPlayerInSwipeBox() const;
    bool IsInSwipeBox(const Vector3D& point) const;
    void StartSwipe(Player& player, bool behind);
    void ApplySwipeDamage();
    bool IsInGrabRange(const Vector3D& point) const;
    void StartGrab(Object* target);
    void TryGrabPlayer();
    Vector3D GetThrowReleasePosition() const;
    // The squared reach of the grab and of the swipe from the hand bone, from this robot's own settings.
    float GetGrabDistanceSquared() const;
    float GetSwipeDistanceSquared() const;

    // State for tests and the log.
    const Vector3D& GetWaypoint() const { return m_vWaypoint; }
    bool IsAggroed() const { return m_bAggroed; }
    float GetAimAngle() const { return m_fAimAngle; }
    bool IsHoldingPlayer() const { return m_bHoldingPlayer; }
    ObjectHandle GetHeldPlayer() const { return m_hHeldPlayer; }
    bool IsOverridingAggroWaypoint() const { return m_bOverrideAggroWaypoint; }
    bool MayDecide() const { return m_bMayDecide; }
    std::int32_t GetPatrolSide() const { return m_iPatrolSide; }
    std::int32_t GetAimBasisBone() const { return m_iAimBasisBone; }
    std::int32_t GetMeleeBone() const { return m_iMeleeBone; }
    float GetBlockTimer() const { return m_fBlockTimer; }
    float GetChaseTimer() const { return m_fChaseTimer; }
    float GetGrabTimer() const { return m_fGrabTimer; }
    float GetThrowTimer() const { return m_fThrowTimer; }
    float GetMeleeCooldownTimer() const { return m_fMeleeCooldownTimer; }
    float GetFireTime() const { return m_fFireTime; }
    float GetAimParameter() const { return m_fAimParameter; }
    bool WasSlideKnocked() const { return m_bSlideKnocked; }
    // The gorilla part of the robot's settings; a record of defaults without settings.
    const GorillaRobotSettings& GetGorillaSettings() const;
    const RobotFiringSettings& GetFiringSettings() const { return m_firingSettings; }
    // Tests set the target change timer, the melee cooldown and the waypoint directly.
    void SetTargetChangeTimer(float seconds) { m_fTargetChangeTimer = seconds; }
    void SetMeleeCooldownTimer(float seconds) { m_fMeleeCooldownTimer = seconds; }
    void SetWaypoint(const Vector3D& waypoint) { m_vWaypoint = waypoint; }

private:
    enum Sound : std::uint32_t {
        Sound_Swipe,
        Sound_Grab,
        Sound_GrabStart,
        Sound_Throw,
        Sound_Alerted,
        Sound_Angered,
        Sound_Chase,
        Sound_ShieldHit,
        Sound_Aim,
        SoundCount
    };
    enum AnimationId : std::uint32_t {
        Anim_IsAiming,
        Anim_IsFiring,
        Anim_IsMeleeDistance,
        Anim_IsThrowing,
        Anim_IsSwipeDistance,
        Anim_IsSwipeTargetBehind,
        Anim_IsBlocking,
        Anim_IsAngered,
        Anim_HitRequest,
        Anim_HitNode,
        Anim_ReleasedPlayer,
        Anim_OnFireRequest,
        Anim_OnFireNode,
        AnimationIdCount
    };

    void SetStateField(std::int32_t word);
    void SetControlBool(AnimationId id, bool value);
    Player* GetTargetPlayer() const;
    void UpdateTarget();
    void UpdateMovementState(float dt);
    void UpdateAttackState(float dt);
    void UpdateBlockState(float dt);
    void UpdateAimParameter();
    void UpdateSoundPositions();
    void OnMovementStateChanged(std::int32_t state, std::int32_t old);
    void OnAttackStateChanged(std::int32_t state, std::int32_t old);
    void OnBlockStateChanged(std::int32_t state, std::int32_t old);
    void ReleaseHeldPlayer();
    void ThrowHeldPlayer();
    bool GetHandPosition(Vector3D& position) const;
    bool IsIgnoredContact(const Object* other) const;
    PhysXScene* GetPhysicsScene() const;
    void SendAggroTarget(std::uint16_t id) const;
    void StartSound(Sound sound);
    void StartSoundAt(Sound sound, const Vector3D& position);
    void StopSound(Sound sound);
    void StartEffectAtRobot(const EffectSettings& effect) const;
    void StartEffectAt(const EffectSettings& effect, const Vector3D& position, const Quaternion& rotation) const;
    void StartEffectOnRobot(const EffectSettings& effect) const;
    void StopEffect(const EffectSettings& effect) const;
    void StopAllEffects();
    void PlayGrabFailedEffect() const;

    GroundRobot* m_pGroundRobot;
    Vector3D m_vWaypoint;
    bool m_bAggroed = false;
    float m_fAimAngle = 0.0f;
    std::int32_t m_iAimBasisBone = -1;
    std::int32_t m_iMeleeBone = -1;
    std::uint16_t m_auAnimationIds[AnimationIdCount];
    std::int32_t m_iPatrolSide = 1;
    bool m_bMayDecide = true;
    bool m_bSwipeTargetBehind = false;
    bool m_bHoldingPlayer = false;
    ObjectHandle m_hHeldPlayer;
    bool m_bOverrideAggroWaypoint = false;
    bool m_bSlideKnocked = false;
    bool m_bAimingWithoutLineOfSight = false;
    float m_fAimTimer = 0.0f;
    float m_fFireTime = 0.0f;
    float m_fRangedCooldownTimer = 0.0f;
    float m_fChaseTimer = 0.0f;
    float m_fGrabTimer = 0.0f;
    float m_fThrowTimer = 0.0f;
    float m_fMeleeCooldownTimer = 0.0f;
    float m_fBlockTimer = 0.0f;
    float m_fAngeredTimer = 0.0f;
    float m_fGrabFailedEffectDelay = 0.0f;
    float m_fTargetChangeTimer = 0.0f;
    float m_fBlockCooldownTime = 0.0f;
    SoundEvent m_aSounds[SoundCount];
    RobotFiringSettings m_firingSettings;

    // The fields as last applied, the state word the last client tick saw, the last finite replicated values
    // and the aim animation value.
    std::int32_t m_iMovementState = Movement_Spawned;
    std::int32_t m_iAttackState = Attack_None;
    std::int32_t m_iBlockState = Block_None;
    std::int32_t m_iLastTickState = 0;
    float m_fLastGoodAimAngle = 0.0f;
    Vector3D m_vLastGoodWaypoint;
    float m_fAimParameter = 0.5f;
};

} // namespace Kestrum
