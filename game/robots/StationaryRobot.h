#pragma once

#include "game/robots/Robot.h"

namespace Kestrum {

// The body of robots that stay where they were placed and only turn, aim and animate (the turret and the room
// bosses). Its orientation replicates to the clients.
class StationaryRobot : public Robot {
public:
    StationaryRobot() : Robot(HString("StationaryRobot")) {}
};

} // namespace Kestrum
