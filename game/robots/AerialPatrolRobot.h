#pragma once

#include "game/robots/Robot.h"

#include <cstdint>

namespace Kestrum {

// The body of the flying robots (the patrolling flyers and the blimp): no gravity while alive, turning at a set
// rate, a target choice that prefers a player in line of sight, an aim snapped to the allowed shooting angles, fire
// effects replayed on the clients, a jet while alive and smoke and damaged textures after death, and an area
// explosion.
class AerialPatrolRobot : public Robot {
public:
    AerialPatrolRobot() : Robot(HString("AerialPatrolRobot")) {}
    ~AerialPatrolRobot() override = default;

    // Starting to aim turns the robot to its target at once when it did not face it.
    void SetAiming(bool aiming);
    bool IsAiming() const { return m_bAiming; }
    // Whether the last start of aiming found the robot already facing its target.
    bool FacedTargetAtAimStart() const { return m_bFacedTargetAtAimStart; }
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

private:
    bool m_bAiming = false;
    bool m_bFacedTargetAtAimStart = false;
    float m_fShootingAngle = 0.0f;
};

} // namespace Kestrum
