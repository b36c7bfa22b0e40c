#pragma once

#include "game/player/MovementStateManager.h"

namespace Kestrum {

// Aiming on the spot: the player slows to a stop by its ground rules, at the stance's collision height.
class TacticalStanceState : public MovementState {
public:
    TacticalStanceState() : MovementState(MovementStateType::TacticalStance) {}
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    Vector3D Update(float dt, bool firstFrame) override;
};

// A robot carries the player. Where the authority decides (the host and the owner's machine), it lets go
// only by a throw or a teleport.
class HeldByRobotState : public MovementState {
public:
    HeldByRobotState() : MovementState(MovementStateType::HeldByRobot) {}
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;
    const Vector3D& GetEnterPosition() const { return m_vEnterPosition; }

private:
    Vector3D m_vEnterPosition;
};

// Falls under the scene's gravity until it touches the ground.
class ThrownByRobotState : public MovementState {
public:
    ThrownByRobotState() : MovementState(MovementStateType::ThrownByRobot) {}
    Vector3D Update(float dt, bool firstFrame) override;
};

class MeleeState : public MovementState {
public:
    MeleeState() : MovementState(MovementStateType::Melee) {}
    Vector3D Update(float dt, bool firstFrame) override;
};

class IncapacitatedState : public MovementState {
public:
    IncapacitatedState() : MovementState(MovementStateType::Incapacitated) {}
    Vector3D Update(float dt, bool firstFrame) override;
};

// The object the player is attached to places it; leaving puts it back at the depth it had.
class AttachedToObjectState : public MovementState {
public:
    AttachedToObjectState() : MovementState(MovementStateType::AttachedToObject) {}
    void Enter(MovementStateType previous) override;
    bool Exit(MovementStateType next) override;

private:
    Vector3D m_vEnterPosition;
};

} // namespace Kestrum
