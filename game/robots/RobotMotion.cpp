/*
 * Lets an animation's root motion or a campfire sequence take over a robot's movement, with a true
 * result telling the caller who is in charge.
 */
#include "game/robots/RobotMotion.h"

#include "core/math/MathFunctions.h"
#include "core/math/Quaternion.h"
#include "core/objects/Object.h"
#include "game/robots/Robot.h"
#include "game/robots/RobotBehavior.h"
#include "world/animation/AnimationComponent.h"

#include <cmath>

namespace Kestrum::RobotMotion {

bool ApplyRootMotion(Robot& robot, Object& owner, AnimationComponent* const animation, const float dt)
{
    if (!animation || !animation->DrivesRoot())
        return false;
    // Still true without motion this frame, so the robot stays put instead of falling back to its
    // own movement.
    if (!animation->HasRootMotionThisFrame())
        return true;
    Vector3D delta;
    Quaternion turn;
    animation->GetRootMotionDelta(delta, turn);
    const Quaternion rotation = owner.GetRotation() * turn;
    owner.SetRotation(rotation);
    const Vector3D moved = rotation.Rotate(delta);
    robot.MoveBy(moved);
    // A move of 0.1 over a dt of 0.05 gives a speed of 2; a zero dt would divide by zero, so the
    // old velocity stays.
    if (std::isfinite(dt) && dt > FloatEpsilon)
        robot.SetVelocity(moved * (1.0f / dt));
    return true;
}

bool IsMovedByCampfire(const Robot& robot)
{
    constexpr std::uint32_t all = RobotBehavior::CampfireControlled | RobotBehavior::CampfireAnimationControl |
                                  RobotBehavior::CampfireMovementControl;
    const RobotBehavior* const behavior = robot.GetBehavior();
    // Comparing with the whole mask demands all three flags; a non-zero test would accept one.
    return behavior && (behavior->GetFlags() & all) == all;
}

} // namespace Kestrum::RobotMotion
