#pragma once

#include "core/containers/Vector.h"
#include "online/RPCArguments.h"

#include <cstdint>

namespace Kestrum {

// Action flags of a move record: the one-shot actions of one update.
enum PlayerMoveAction : std::uint16_t {
    MoveActionDropThrough = 0x0001,
    MoveActionJump = 0x0002,
    MoveActionDoubleJump = 0x0004,
    MoveActionWallJump = 0x0008,
    MoveActionWallJumpOtherSide = 0x0010,
    MoveActionSlide = 0x0020,
    MoveActionBodySlam = 0x0040,
    MoveActionCameraEdge = 0x0080,
    MoveActionMelee = 0x0100,
    MoveActionInteractPressed = 0x0200,
    MoveActionInteractHeld = 0x0400,
};

// A first-in first-out queue of move records over one buffer of fixed capacity, taken on the first push.
class PlayerMoveQueue {
public:
    explicit PlayerMoveQueue(std::uint32_t capacity) : m_capacity(capacity) {}

    std::uint32_t GetSize() const { return m_size; }
    std::uint32_t GetCapacity() const { return m_capacity; }
    bool IsEmpty() const { return m_size == 0; }
    bool IsFull() const { return m_size == m_capacity; }
    // False, adding nothing, when full.
    bool Push(const PlayerMove& move);
    void PopFront();
    PlayerMove& Front() { return At(0); }
    // The record index places from the front.
    PlayerMove& At(std::uint32_t index) { return m_moves[(m_front + index) % m_capacity]; }
    const PlayerMove& At(std::uint32_t index) const { return m_moves[(m_front + index) % m_capacity]; }
    void Clear()
    {
        m_front = 0;
        m_size = 0;
    }

private:
    Vector<PlayerMove, MemoryBudgets::Game> m_moves;
    std::uint32_t m_capacity;
    std::uint32_t m_front = 0;
    std::uint32_t m_size = 0;
};

// The rules of the move protocol that need no player.
namespace PlayerNetMoves {

// A client keeps at most this many moves that the host has not answered; one more empties the queue.
constexpr std::uint32_t MaxPendingMoves = 3600;
// The host keeps at most this many received moves waiting to be applied; later ones are refused.
constexpr std::uint32_t MaxQueuedServerMoves = 600;
// The host acknowledges once this many sequence numbers have passed since the last answer.
constexpr std::uint16_t AcknowledgeInterval = 60;
// The time of one move record is held in (0, MaxMoveSeconds].
constexpr float MaxMoveSeconds = 0.1f;
// The records the host applies in one frame add up to at most that frame's time plus this.
constexpr float ReplayMarginSeconds = 0.1f;
// A host result further than this (squared, in x and z) from the client's is corrected.
constexpr float MismatchDistanceSquared = 300.0f;
// So is a velocity further than this (squared) from the recorded one.
constexpr float MismatchSpeedSquared = 900.0f;
// The depth within which a correction leaves the position on the play plane.
constexpr float PlayPlaneTolerance = 0.1f;
// The owner's moves still made in a robot's hand that the host lets pass uncorrected after it let him go (a
// second of moves); a move in any other state ends the allowance.
constexpr std::uint32_t HeldMovesExcusedAfterRelease = 30;

// Whether the host takes a record: a later sequence, or one below 3600 while the last was above 61935.
bool IsNewerSequence(std::uint16_t sequence, std::uint16_t last);
// The sequence numbers from the last answer to this one, counted modulo 65536.
std::uint16_t GetAcknowledgementGap(std::uint16_t sequence, std::uint32_t lastAcknowledged);
bool IsMovementStateIndex(std::uint32_t index);
// Holds dt in (0, MaxMoveSeconds] and each component of the previous velocity within speedLimit; false for a
// record with a non-finite number (the record is then unusable).
bool SanitizeMove(PlayerMove& move, float speedLimit);

} // namespace PlayerNetMoves

} // namespace Kestrum
