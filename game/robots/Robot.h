#pragma once

#include "core/containers/NamedFactory.h"
#include "core/text/HString.h"

#include <memory>

namespace Kestrum {

class RobotBehavior;

// A robot of the level, of a class the level data names. The least the game application's factories need;
// the character, its damage and its death come with their owner.
class Robot {
public:
    virtual ~Robot();
    HString GetClassName() const { return m_className; }
    RobotBehavior* GetBehavior() const { return m_behavior.get(); }
    void SetBehavior(RobotBehavior* behavior);

protected:
    explicit Robot(HString className);

private:
    HString m_className;
    std::unique_ptr<RobotBehavior> m_behavior;
};

class AerialPatrolRobot : public Robot {
public:
    AerialPatrolRobot() : Robot(HString("AerialPatrolRobot")) {}
};

class GroundRobot : public Robot {
public:
    GroundRobot() : Robot(HString("GroundRobot")) {}
};

class StationaryRobot : public Robot {
public:
    StationaryRobot() : Robot(HString("StationaryRobot")) {}
};

class BrownTownRobot : public Robot {
public:
    BrownTownRobot() : Robot(HString("BrownTown")) {}
};

// Robots by class name (budget "Game").
class RobotFactory : public NamedFactory<Robot> {
public:
    static RobotFactory& GetInstance();
};

} // namespace Kestrum
