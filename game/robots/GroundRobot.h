#pragma once

#include "game/robots/Robot.h"

#include <cstdint>

namespace Kestrum {

// The body of every robot that walks on the level: jumps, juggle physics, timed turns, the ledge probe and the
// animation values its behaviours drive.
class GroundRobot : public Robot {
public:
    GroundRobot();
    ~GroundRobot() override;

    // Animation values the behaviours set; each write with an id the network lacks does nothing.
    void SetAggro(bool aggro);
    void SetAttacking(bool attacking);
    void SetRecoveringFromStun(bool recovering);
    void SetTouchingFloor(bool touching);
    void SetBackingUp(bool backingUp);
    void SetMovementSpeed(float speed);
    // Inverse times; times at or below the float tolerance are ignored.
    void SetAttackTime(float seconds);
    void SetStunRecoveryTime(float seconds);
    // Starts the attack sound once the wind-up time is set.
    void SetWindUpTime(float seconds);
    void SetShootTime(float seconds);
    // Degrees from ahead toward up, mapped to 0 (down) .. 0.5 (ahead or behind) .. 1 (up).
    void SetAimAngleDegrees(float degrees);
    static float AimAngleParameter(float degrees);
    void SetAimAngle(float value);
    void PlayExpelCartridge();
    void PlayPrepareToAttackEffect();
    void StopPrepareToAttackEffect();
    void PlayHitWallEffect();
    // On the host also flags the sound for the clients.
    void PlayAttackHitSound();
    void SetJuggled(bool juggled);
    void StopJuggledSound();

    // Jumps: a preparation of "JumpPrepTime", then the impulse; one jump until the robot lands.
    void RequestJump(float verticalSpeed, float horizontalSpeed);
    void RequestQuickJump(float verticalSpeed, float horizontalSpeed);
    float GetJumpPrepTimer() const { return m_fJumpPrepTimer; }
    float GetJumpCooldown() const { return m_fJumpCooldown; }
    bool IsJumping() const { return m_bJumping; }

    void SetPassThroughPlayers(bool pass) { m_bPassThroughPlayers = pass; }
    bool IsPassThroughPlayers() const { return m_bPassThroughPlayers; }
    // While set, a sliding player's contact hurts the robot.
    void SetSlideVulnerable(bool vulnerable) { m_bSlideVulnerable = vulnerable; }
    bool IsSlideVulnerable() const { return m_bSlideVulnerable; }
    // Facing 0 becomes 1 and 1 becomes 0; the facing angle stays.
    void FlipFacing();

    // Juggle physics: after a slide, body slam or melee hit the robot flies with a gravity that depends on its
    // vertical speed until it lands.
    void SetJugglePhysicsMode(bool on);
    bool IsInJugglePhysicsMode() const { return m_bJugglePhysicsMode; }
    // The gravity a behaviour integrates into the robot's velocity.
    Vector3D GetGravity() const;

    // The ledge probe: 0 none, 1 a drop ahead moving toward -X, 2 toward +X.
    std::int32_t GetLedgeSide() const { return m_iLedgeSide; }
    bool IsAtLedge() const { return m_bAtLedge; }
    void CheckLedge(float dt);

    // The vertical position the next movement step snaps to.
    void SetSpawnParameters(const Vector3D& position);
    bool IsStunned() const override;

    void ApplyRobotSettings() override;
    void RegisterReplicatedVariables() override;
    void InitializeAnimationControlParameters() override;
    using Robot::TakeDamage;
    void TakeDamage(const DamageInfo& info) override;
    void Died() override;
    void UpdateState(float dt) override;
    void UpdatePostState(float dt) override;
    using Character::SetFacingDirection;
    void SetFacingDirection(std::int32_t facing, float step) override;
    bool IsCampfireControlled() const override;
    std::uint32_t GetMovementCollisionMask() const override;
    void ApplyPendingAcceleration(Vector3D& acceleration, float dt) override;
    void OnLanded() override;
    void OnSlideHit() override;
    void OnBodySlamHit() override;
    void OnMeleeHit() override;
    void ApplyNetFXFlags() override;
    virtual void UpdateAnimationParameters();
    void ApplyMovement(float dt);
    void BeginJuggle() override;
    void ResetVerticalVelocity() override;
    bool BeginCampfireControl() override;
    void EndCampfireControl() override;
    // The behaviour drives the robot's movement and animation in a campfire moment.
    bool IsCampfireMovementControlled() const;

    // Turns: seconds into the timed turn (-1 while none is timed) and its length.
    float GetTurnTimer() const { return m_fTurnTimer; }
    float GetTurnDuration() const { return m_fTurnDuration; }
    bool IsJumpImpulsePending() const { return m_bJumpImpulsePending; }
    // Ledge probes made so far.
    std::uint32_t GetLedgeProbeCount() const { return m_uLedgeProbes; }
    float GetLedgeTimer() const { return m_fLedgeTimer; }
    const SoundEvent& GetJumpSound() const { return m_jumpSound; }
    const SoundEvent& GetJuggledLoopSound() const { return m_juggledLoopSound; }
    const SoundEvent& GetLandedSound() const { return m_landedSound; }

    // The animation ids the robot looked up, in this order.
    enum AnimationId : std::uint32_t {
        Anim_ParentStateMachine,
        Anim_HitReactionState,
        Anim_JuggledState,
        Anim_NormalBehaviorState,
        Anim_CampfireEndState,
        Anim_CampfireEndNode,
        Anim_ExpelCartridgeNode,
        Anim_ExpelCartridgeRequest,
        Anim_InverseAttackTime,
        Anim_InverseAttackRecoveryTime,
        Anim_InverseStunRecoveryTime,
        Anim_InverseWindUpTime,
        Anim_IsAggro,
        Anim_IsAttacking,
        Anim_IsBeingJuggled,
        Anim_IsRecoveringFromStun,
        Anim_IsTouchingFloor,
        Anim_IsTurning,
        Anim_MovementSpeed,
        Anim_ShootScale,
        Anim_IsBackingUp,
        Anim_IsWalkTurning,
        Anim_WalkTurnTime,
        Anim_RunTurnTime,
        Anim_AimAngle,
        Anim_FacingLeft,
        Anim_IsBeingThrown,
        Anim_PlayAlerted,
        Anim_PlayHitReaction,
        Anim_PlayJumpPrep,
        Anim_IsElite,
        Anim_IsJumping,
        AnimationIdCount
    };
    std::uint16_t GetAnimationId(AnimationId which) const { return m_auAnimationIds[which]; }

private:
    // The robot's settings record, or the defaults for a robot made without one.
    const RobotSettings& GetSettingsOrDefaults() const;
    void UpdateJump(float dt);
    void UpdateTurning(float dt);
    bool IsOwnerActive() const;

    std::int32_t m_iLedgeSide = 0;
    float m_fJumpPrepTimer = -2.0f;
    float m_fJumpCooldown = 0.0f;
    float m_fJumpVerticalSpeed = 0.0f;
    float m_fJumpHorizontalSpeed = 0.0f;
    float m_fTurnTimer = 0.0f;
    float m_fTurnDuration = 0.0f;
    bool m_bWasTurning = false;
    bool m_bHeightSnapPending = false;
    float m_fSnapHeight = 0.0f;
    bool m_bJumpImpulsePending = false;
    bool m_bJumping = false;
    bool m_bPassThroughPlayers = false;
    bool m_bSlideVulnerable = true;
    bool m_bAtLedge = false;
    std::uint16_t m_auAnimationIds[AnimationIdCount];
    SoundEvent m_jumpSound;
    SoundEvent m_juggledLoopSound;
    SoundEvent m_landedSound;
    float m_fLedgeTimer = 0.0f;
    float m_fLedgeProbeInterval = 0.1f;
    bool m_bJugglePhysicsMode = false;
    bool m_bReplicatedJugglePhysicsMode = false;
    bool m_bJuggledLastFrame = false;
    bool m_bCancelHorizontalVelocityOnce = false;
    std::uint32_t m_uLedgeProbes = 0;
};

} // namespace Kestrum
