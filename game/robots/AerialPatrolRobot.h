#pragma once

#include "game/robots/Robot.h"
#include "render/device/Texture.h"

#include <cstdint>

namespace Kestrum {

// The body of the flying robots (the patrolling flyers and the blimp): no gravity while alive, turning at a set
// rate, a target choice that prefers a player in line of sight, an aim snapped to the allowed shooting angles, fire
// effects replayed on the clients, a jet while alive and smoke and damaged textures after death, and an area
// explosion.
class AerialPatrolRobot : public Robot {
public:
    // The net effect flag of a shot, replayed by the clients.
    static constexpr std::uint32_t NetEffectFire = 8u;
    // The groups the line-of-sight ray ignores: everything but the level's solid geometry and the players.
    static constexpr std::uint32_t LineOfSightIgnoredGroups =
        0x1u | 0x40u | 0x80u | 0x100u | 0x200u | 0x400u | 0x800u | 0x1000u | 0x2000u | 0x4000u | 0x10000u |
        0x40000u | 0x80000u | 0x100000u | 0x2000000u | 0x4000000u | 0x20000000u;
    static constexpr std::uint32_t LineOfSightGroups = ~LineOfSightIgnoredGroups;
    // The groups the explosion leaves out of the default area-of-effect mask.
    static constexpr std::uint32_t ExplosionExcludedGroups = 0x20u | 0x400000u;
    // The damage type of the explosion ("Explosive").
    static constexpr std::int32_t ExplosionDamageType = 4;

    // The animation ids the robot looks up, in this order. The attack time has no name in the network: it stays
    // invalid and its writes are skipped.
    enum AnimationId : std::uint32_t {
        Anim_IsAiming,
        Anim_ShootingAngle,
        Anim_TurnTime,
        Anim_AttackTime,
        Anim_NormalBehaviorState,
        Anim_ShootRequestNode,
        Anim_DeathState,
        Anim_ParentStateMachine,
        Anim_OnFireRequest,
        Anim_IsTurning,
        Anim_MovementSpeed,
        AnimationIdCount
    };

    AerialPatrolRobot();
    ~AerialPatrolRobot() override;

    // Starting to aim turns the robot to its target at once when it did not face it. While combat is paused only
    // stopping takes.
    void SetAiming(bool aiming);
    bool IsAiming() const { return m_bAiming; }
    // Whether the last start of aiming found the robot already facing its target.
    bool FacedTargetAtAimStart() const { return m_bFacedTargetAtAimStart; }
    // Seconds of a turn ("turnTime"); at or below the float tolerance nothing changes.
    void SetTurnTime(float seconds);
    void SetAttackTime(float seconds);
    // Host: faces the other way at once.
    virtual void TurnAround();
    // The physics scene's gravity once dead, zero while alive.
    Vector3D GetGravity() const;
    // The aim at the aggro target, snapped to "ValidShootAngles", to weapon 0 and the animation.
    void UpdateAimAngle();
    // The snapped shooting angle last given to the weapon, in degrees.
    float GetShootingAngle() const { return m_fShootingAngle; }
    // The entry of the allowed angles (degrees, 0 to 360) nearest the angle (degrees, -180 to 180); the first of
    // equally near ones; 0 for none.
    static float SnapShootingAngle(const float* allowed, std::uint32_t count, float degrees);
    // The network's "shootingAngle" of a snapped angle: -90..90 with the angles behind mirrored to the front
    // (outdated), else 0 (down) to 180 (up) on either side.
    static float ShootingAngleParameter(float degrees, bool outdated);
    // The movement step: root motion, campfire placement, or the behaviour's velocity without ground snapping.
    void ApplyMovement(float dt);
    // On the host the fire flag for the clients; the shoot effect and the network's fire request.
    void PlayFireEffects();
    std::uint16_t GetAnimationId(AnimationId which) const { return m_auAnimationIds[which]; }
    // Line-of-sight rays cast by the target choice (for the tests and the benchmark).
    std::uint32_t GetLineOfSightRayCount() const { return m_uLineOfSightRays; }
    // The benchmark's baseline: the nearest player within range, no ray.
    void SetLineOfSightEnabled(bool enabled) { m_bLineOfSight = enabled; }
    // The shots whose effects this robot played, its own and replayed ones.
    std::uint32_t GetFireEffectCount() const { return m_uFireEffects; }
    // Area damage the explosions of this robot dealt (calls, not targets).
    std::uint32_t GetExplosionAreaDamageCount() const { return m_uExplosionAreaDamage; }
    const TextureHandle& GetDamagedTexture() const { return m_hDamagedTexture; }
    const TextureHandle& GetDamagedEmissiveTexture() const { return m_hDamagedEmissiveTexture; }

    void InitializeAnimationControlParameters() override;
    void Died() override;
    void FireWeapon(std::int32_t mode) override;
    void UpdateState(float dt) override;
    void UpdatePostState(float dt) override;
    using Character::SetFacingDirection;
    void SetFacingDirection(std::int32_t facing, float step) override;
    bool IsCampfireControlled() const override;
    // A flyer's vertical speed is its own (its behaviour's flight, a wreck's fall): the movement step keeps it.
    void ResetVerticalVelocity() override;
    void MoveStep(float dt) override;
    void ApplyRobotSettings() override;
    void Explode(bool visual, const DamageInfo* damage) override;
    // Flyers are never juggled.
    void BeginJuggle() override {}
    bool IsInJugglePhysicsMode() const { return false; }
    // The host's word of where the flyer wants to be: positions held to the world's bounds and the velocity to
    // "MaxAirSpeed" before the behaviour hears of it; a value that is not a number drops the call.
    void ClientReceiveDesiredVolumeLocation(const Vector2D& desired, const Vector2D& objectPosition,
                                            const Vector2D& velocity) override;
    void UpdateAggroTarget() override;
    void ApplyNetFXFlags() override;
    bool BeginCampfireControl() override;
    void EndCampfireControl() override;

private:
    bool IsOwnerActive() const;

    bool m_bAiming = false;
    bool m_bFacedTargetAtAimStart = false;
    float m_fShootingAngle = 0.0f;
    bool m_bLineOfSight = true;
    std::uint32_t m_uLineOfSightRays = 0;
    std::uint32_t m_uFireEffects = 0;
    std::uint32_t m_uExplosionAreaDamage = 0;
    std::uint16_t m_auAnimationIds[AnimationIdCount];
    TextureHandle m_hDamagedTexture;
    TextureHandle m_hDamagedEmissiveTexture;
};

} // namespace Kestrum
