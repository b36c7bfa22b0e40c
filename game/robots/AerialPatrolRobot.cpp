#include "game/robots/AerialPatrolRobot.h"

namespace Kestrum {

void AerialPatrolRobot::SetAiming(const bool aiming)
{
    m_bAiming = aiming;
}

void AerialPatrolRobot::SetTurnTime(const float seconds)
{
    (void)seconds;
}

void AerialPatrolRobot::SetAttackTime(const float seconds)
{
    (void)seconds;
}

void AerialPatrolRobot::TurnAround() {}

Vector3D AerialPatrolRobot::GetGravity() const
{
    return Vector3D();
}

void AerialPatrolRobot::UpdateAimAngle() {}

} // namespace Kestrum
