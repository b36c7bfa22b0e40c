#pragma once

#include "core/containers/NamedFactory.h"
#include "core/text/HString.h"

#include <cstdint>

namespace Kestrum {

class Player;
class Robot;

// How a robot moves and attacks, made for the robot it belongs to. The least the game application's
// factories need; each kind's behaviour comes with its owner.
class RobotBehavior {
public:
    explicit RobotBehavior(Robot& robot) : m_robot(robot) {}
    virtual ~RobotBehavior() = default;
    RobotBehavior(const RobotBehavior&) = delete;
    RobotBehavior& operator=(const RobotBehavior&) = delete;

    Robot& GetRobot() const { return m_robot; }

    // Player movement.
    // The player this behaviour's robot held is free again; nothing in the base.
    virtual void OnHeldPlayerFreed(Player& player);
    // Online resends: a behaviour that spawns robots of its own sends their spawn calls for that id again.
    virtual void ResendSpawnInformation(std::uint64_t networkId) { (void)networkId; }

private:
    Robot& m_robot;
};

// Behaviours by class name, each made for its robot (budget "Game").
class RobotBehaviorFactory : public NamedFactory<RobotBehavior, Robot&> {
public:
    static RobotBehaviorFactory& GetInstance();
};

} // namespace Kestrum
