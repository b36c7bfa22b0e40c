#pragma once

#include "core/objects/ObjectHandle.h"
#include "game/characters/Character.h"

namespace Kestrum {

// A hazard of the level that takes damage and dies: a character; a robot's fuel tank or shield is one the robot
// owns, whose hits never hurt robots that take no damage from robots.
class HazardComponent : public Character {
public:
    ~HazardComponent() override;
    HString GetTypeName() const override;

    // Remembers the robot's object; on the host the object stops sending its position, which follows the robot.
    void AttachToRobot(Object& robot);
    bool IsAttachedToRobot() const { return m_bAttachedToRobot; }
    ObjectHandle GetOwnerRobot() const { return m_ownerRobot; }
    // Host: unless already dead, its health runs out.
    void KillWithOwner();

private:
    bool m_bAttachedToRobot = false;
    ObjectHandle m_ownerRobot;
};

} // namespace Kestrum
