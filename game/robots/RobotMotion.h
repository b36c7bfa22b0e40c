#pragma once

namespace Kestrum {

class AnimationComponent;
class Object;
class Robot;

// The movement steps every robot body takes before its own: root motion and a campfire sequence that moves it.
namespace RobotMotion {

// When the animation drives the root, this frame's root motion (if any arrived) moves the robot: the turn is applied
// to the object, the delta moved along the new facing, and over a real step (a finite dt above the float epsilon)
// the velocity follows it. True when the animation drives the root: the body's own movement waits.
bool ApplyRootMotion(Robot& robot, Object& owner, AnimationComponent* animation, float dt);

// The behaviour is campfire controlled with its animation and its movement: the sequence places the robot.
bool IsMovedByCampfire(const Robot& robot);

} // namespace RobotMotion
} // namespace Kestrum
