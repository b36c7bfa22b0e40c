#pragma once

#include "game/robots/Robot.h"

namespace Kestrum {

// The scripted fan robot: no behaviour; a fixed machine on the host flies it in, dashes it past the nearest player
// and leaves it open to damage only for a short window after each dash, which its light shows.
class BrownTownRobot : public Robot {
public:
    BrownTownRobot() : Robot(HString("BrownTown")) {}
    ~BrownTownRobot() override = default;
};

} // namespace Kestrum
