#pragma once

#include <cstdint>

namespace Kestrum {

class Player;

// The movement states of a player, as move records and replicated variables number them.
enum class MovementState : std::int32_t {
    Normal = 0,
    TacticalStance,
    Slide,
    HangTime,
    StunnedSlide,
    Stunned,
    StunnedPostTeleport,
    Melee,
    BodySlamHang,
    BodySlamFall,
    BodySlamLanded,
    HeldByRobot,
    ThrownByRobot,
    OnFire,
    Incapacitated,
    AttachedToObject,
};

// A player's movement-state machine. It holds Normal until the states themselves exist: every request
// to change state leaves it there.
class MovementStateManager {
public:
    explicit MovementStateManager(Player& player) : m_player(player) {}

    MovementState GetState() const { return m_state; }
    bool IsInState(MovementState state) const { return m_state == state; }
    // Only Normal is known so far; false for any other state.
    bool SetState(MovementState state)
    {
        if (state != MovementState::Normal)
            return false;
        m_state = state;
        return true;
    }
    Player& GetPlayer() const { return m_player; }

private:
    Player& m_player;
    MovementState m_state = MovementState::Normal;
};

} // namespace Kestrum
