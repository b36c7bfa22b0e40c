#pragma once

#include "core/containers/Vector.h"
#include "core/math/Vector3D.h"
#include "core/memory/MemoryBudgets.h"
#include "core/text/String.h"

#include <cstdint>

namespace Kestrum {

class MovementStateManager;
class Object;
class Player;

// The movement states of a player, as move records and replicated variables number them.
enum class MovementStateType : std::int32_t {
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

constexpr std::int32_t MovementStateCount = 16;

// "Normal" ... "AttachedToObject"; "Invalid" for any other index.
const String& GetMovementStateName(std::int32_t index);
inline const String& GetMovementStateName(MovementStateType state)
{
    return GetMovementStateName(static_cast<std::int32_t>(state));
}

// One special way of moving. While it is current the player's movement step takes this state's
// acceleration instead of its own walking and air control.
class MovementState {
public:
    // The indices by the state class's name too, so that MovementState::Stunned reads as the table does.
    static constexpr MovementStateType Normal = MovementStateType::Normal;
    static constexpr MovementStateType TacticalStance = MovementStateType::TacticalStance;
    static constexpr MovementStateType Slide = MovementStateType::Slide;
    static constexpr MovementStateType HangTime = MovementStateType::HangTime;
    static constexpr MovementStateType StunnedSlide = MovementStateType::StunnedSlide;
    static constexpr MovementStateType Stunned = MovementStateType::Stunned;
    static constexpr MovementStateType StunnedPostTeleport = MovementStateType::StunnedPostTeleport;
    static constexpr MovementStateType Melee = MovementStateType::Melee;
    static constexpr MovementStateType BodySlamHang = MovementStateType::BodySlamHang;
    static constexpr MovementStateType BodySlamFall = MovementStateType::BodySlamFall;
    static constexpr MovementStateType BodySlamLanded = MovementStateType::BodySlamLanded;
    static constexpr MovementStateType HeldByRobot = MovementStateType::HeldByRobot;
    static constexpr MovementStateType ThrownByRobot = MovementStateType::ThrownByRobot;
    static constexpr MovementStateType OnFire = MovementStateType::OnFire;
    static constexpr MovementStateType Incapacitated = MovementStateType::Incapacitated;
    static constexpr MovementStateType AttachedToObject = MovementStateType::AttachedToObject;

    explicit MovementState(MovementStateType type) : m_eType(type) {}
    virtual ~MovementState() = default;
    MovementState(const MovementState&) = delete;
    MovementState& operator=(const MovementState&) = delete;

    // A contact of the player's collision with another object (null when none) while this state is current.
    virtual void OnContact(Object* other, const char* otherActorName, const char* ownActorName, std::uint32_t code,
                           const Vector3D& normal, const Vector3D& point, const Vector3D& extra);
    // The local player's move of this frame was cut at the camera's edge.
    virtual void OnBlockedByCameraEdge() {}
    virtual void Enter(MovementStateType previous);
    // False keeps the state.
    virtual bool Exit(MovementStateType next);
    virtual void Initialize(MovementStateManager& manager);
    // The player's acceleration for this frame, in units per second squared.
    virtual Vector3D Update(float dt, bool firstFrame);

    MovementStateType GetType() const { return m_eType; }

protected:
    MovementStateManager* m_pManager = nullptr;
    Player* m_pPlayer = nullptr;
    MovementStateType m_eType;
};

// A player's movement-state machine: one object per special state and the index of the current one.
// Normal has no object: the player walks and falls by its own rules.
class MovementStateManager {
public:
    // The player's settings must be bound already.
    explicit MovementStateManager(Player& player);
    ~MovementStateManager();
    MovementStateManager(const MovementStateManager&) = delete;
    MovementStateManager& operator=(const MovementStateManager&) = delete;

    MovementStateType GetState() const { return m_eCurrentState; }
    std::int32_t GetCurrentStateIndex() const { return static_cast<std::int32_t>(m_eCurrentState); }
    bool IsInState(MovementStateType state) const { return m_eCurrentState == state; }
    // The object of the current state; null in Normal and in the states without one.
    MovementState* GetCurrentState() const { return GetStateObject(m_eCurrentState); }
    MovementState* GetStateObject(MovementStateType state) const;

    // Asks the current state to exit (false when it refuses, nothing changed), then enters the new one.
    // Setting the current index again restarts it. An index outside 0-15 is refused.
    bool SetState(MovementStateType state);
    bool SetState(std::int32_t index);

    // The current state's acceleration; only while GetCurrentState is not null.
    Vector3D Update(float dt);
    bool IsFirstFrame() const { return m_bFirstFrame; }
    Player& GetPlayer() const { return *m_pPlayer; }

private:
    Vector<MovementState*, MemoryBudgets::Game> m_aStates;
    MovementStateType m_eCurrentState = MovementStateType::Normal;
    bool m_bFirstFrame = false;
    Player* m_pPlayer;
};

} // namespace Kestrum
