#pragma once

#include "game/robots/Robot.h"

#include <cstdint>

namespace Kestrum {

// The body of robots that stay where they were placed and only turn, aim and animate (the turret and the room
// bosses). Its orientation replicates to the clients; facing changes are ignored.
class StationaryRobot : public Robot {
public:
    StationaryRobot() : Robot(HString("StationaryRobot")) {}
    ~StationaryRobot() override = default;

    // Host only: after a slide, body slam or melee hit the robot stops meeting players until it stands on the
    // ground again. A client's call changes nothing; it shows the host's "JugglePhysicsMode".
    void SetJugglePhysicsMode(bool on);
    bool IsInJugglePhysicsMode() const { return m_bJugglePhysicsMode; }
    // The physics scene's gravity when the settings' "UseGravity" is set, else zero.
    Vector3D GetGravity() const;

    void RegisterReplicatedVariables() override;
    // Also lets a received "OrientationCache" turn the object, so clients show the host's aim direction.
    void InitializeAnimationControlParameters() override;
    void ApplyRobotSettings() override;
    void Died() override;
    // Nothing at all without a behaviour.
    void UpdateState(float dt) override;
    void UpdatePostState(float dt) override;
    using Character::SetFacingDirection;
    void SetFacingDirection(std::int32_t facing, float step) override;
    bool IsCampfireControlled() const override;
    std::uint32_t GetMovementCollisionMask() const override;
    // Gravity alone: neither the behaviour's acceleration nor a hit's knock-back moves the robot.
    void ApplyPendingAcceleration(Vector3D& acceleration, float dt) override;
    // A hit's knock-back would set the velocity at once: a stationary robot takes none.
    void ApplyDamageAcceleration(const Vector3D& velocity) override { (void)velocity; }
    void OnLanded() override {}
    void OnSlideHit() override;
    void OnBodySlamHit() override;
    void OnMeleeHit() override;
    bool IsStunned() const override;
    void ApplyNetFXFlags() override;
    // Host: root motion or campfire placement, the facing reset, then the movement step.
    void ApplyMovement(float dt);

    bool WasJuggledLastFrame() const { return m_bJuggledLastFrame; }

private:
    bool IsOwnerActive() const;

    bool m_bJugglePhysicsMode = false;
    bool m_bJuggledLastFrame = false;
};

} // namespace Kestrum
