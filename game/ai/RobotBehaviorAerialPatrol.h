#pragma once

#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class AerialPatrolRobot;

// The patrolling flyer: along its spawner's path curve, inside its "FlyerMovementVolume" box, or hovering at its
// spawn position; stops, turns, aims and fires a burst at a player it sees, then patrols on. Walls bounce it off
// and hurt it; a dead one falls and explodes on contact.
class RobotBehaviorAerialPatrol : public RobotBehavior {
public:
    enum State : std::int32_t {
        Patrolling = 0,
        Turning = 1,
        Shooting = 2,
        ShootingCooldown = 3,
        Dead = 4,
        Campfire = 5,
        StateCount = 6
    };

    explicit RobotBehaviorAerialPatrol(Robot& robot);
    ~RobotBehaviorAerialPatrol() override;

    // The aerial body, or null for a robot of another class.
    AerialPatrolRobot* GetAerialRobot() const { return m_pAerialRobot; }

private:
    AerialPatrolRobot* m_pAerialRobot;
};

} // namespace Kestrum
