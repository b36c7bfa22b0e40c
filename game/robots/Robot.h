#pragma once

#include "core/containers/NamedFactory.h"
#include "game/player/Character.h"
#include "core/text/HString.h"

#include <memory>

namespace Kestrum {

class RobotBehavior;

// A robot of the level, of a class the level data names. The least the game application's factories need;
// the character, its damage and its death come with their owner.
class Robot : public Character {
public:
    virtual ~Robot();
    HString GetClassName() const { return m_className; }
    RobotBehavior* GetBehavior() const { return m_behavior.get(); }
    void SetBehavior(RobotBehavior* behavior);

    // Player abilities: juggling, slides, melee and body slams.
    bool IsBeingJuggled() const { return m_bJuggled; }
    // Knocked into the air by a slide, until it lands.
    virtual void BeginJuggle();
    void EndJuggle() { m_bJuggled = false; }
    bool CanBeSlidInto() const { return m_bCanBeSlidInto; }
    void SetCanBeSlidInto(bool can) { m_bCanBeSlidInto = can; }
    // "CanBeKnockedBackFromSlide" of the robot's damage settings.
    bool CanBeKnockedBackFromSlide() const { return m_bKnockedBackFromSlide; }
    void SetCanBeKnockedBackFromSlide(bool can) { m_bKnockedBackFromSlide = can; }
    virtual void OnMeleeHit() { ++m_uMeleeHits; }
    virtual void OnBodySlammed() { ++m_uBodySlams; }
    std::uint32_t GetMeleeHitCount() const { return m_uMeleeHits; }
    std::uint32_t GetBodySlamCount() const { return m_uBodySlams; }

protected:
    explicit Robot(HString className);

private:
    HString m_className;
    std::unique_ptr<RobotBehavior> m_behavior;

    // Player abilities.
    bool m_bJuggled = false;
    bool m_bCanBeSlidInto = true;
    bool m_bKnockedBackFromSlide = true;
    std::uint32_t m_uMeleeHits = 0;
    std::uint32_t m_uBodySlams = 0;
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
