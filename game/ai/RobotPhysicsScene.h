#pragma once

namespace Kestrum {

class PhysXScene;
class Robot;

// The physics scene of the level holding the robot, else the engine's; null without either.
PhysXScene* FindRobotPhysicsScene(const Robot& robot);

} // namespace Kestrum
