#pragma once

#include "core/text/HString.h"
#include "game/robots/RobotBehavior.h"

#include <cstdint>

namespace Kestrum {

class StationaryRobot;

// The overlord: a boss sitting in its room, driven from outside by its room-boss part, which tells it when to
// emerge and which animation parameter to show. Hurt only while emerged; its death raises
// "global.Const_OverlordKilled". State word: movement bits 0-2, attack 3-5.
class RobotBehaviorOverlord : public RobotBehavior {
public:
    enum MovementState : std::int32_t {
        Movement_Spawned = 0,
        Movement_Idle = 1,
        Movement_Emerge = 2,
        MovementStateCount = 3
    };

    explicit RobotBehaviorOverlord(Robot& robot);
    ~RobotBehaviorOverlord() override;

    static std::int32_t MovementOf(std::int32_t word) { return word & 7; }
    static std::int32_t AttackOf(std::int32_t word) { return (word >> 3) & 7; }
    std::int32_t GetMovementState() const { return MovementOf(GetState()); }
    void SetMovementState(std::int32_t value);
    void SetAttackState(std::int32_t value);

    // Called by the room-boss overlord part.
    void Emerge();
    void ReturnToIdle();
    void RegisterAnimationParameter(HString name);
    void SelectAnimationParameter(HString name);
    void ClearAnimationParameters();

protected:
    StationaryRobot* m_pRobot = nullptr;
};

} // namespace Kestrum
