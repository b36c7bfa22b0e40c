#pragma once

#include "game/robots/RobotBehavior.h"

namespace Kestrum {

// The behaviours of the robot kinds, registered by name with RobotBehaviorFactory.
class RobotBehaviorBlimp : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorCharger : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorAerialPatrol : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorShooter : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorSuppressor : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorFatboy : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorSuicideChopper : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorPouncerChopper : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorGorilla : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorSixPack : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorTurret : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorDriller : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};
class RobotBehaviorOverlord : public RobotBehavior {
public:
    using RobotBehavior::RobotBehavior;
};

} // namespace Kestrum
