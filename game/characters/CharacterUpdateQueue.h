#pragma once

#include "core/containers/Vector.h"

#include <cstdint>

namespace Kestrum {

class Character;

// A first-in-first-out line of characters waiting for a heavy update, each with the seconds gathered since its
// last run; a character has at most one entry. Each engine frame at most the shared limit of runs happen per
// queue: every request adds its time, and while the frame has runs left the character at the head (not
// necessarily the one asking) runs with its gathered time, held to MaxRunSeconds. Main thread only.
//
// A character keeps the place of its entry (Character::UpdateQueueSlot), so a request finds it at once; entries
// that leave from the middle are blanked and skipped at the head, and the run-through front of the list is
// dropped now and then.
class UpdateQueue {
public:
    struct Entry {
        float seconds = 0.0f;
        Character* character = nullptr;
    };
    using Runner = void (Character::*)(float);

    // The longest time one run integrates: a character left waiting does not jump.
    static constexpr float MaxRunSeconds = 0.1f;

    // slot: which of the character's two queue places this queue uses (0 or 1).
    UpdateQueue(Runner runner, std::uint32_t slot) : m_runner(runner), m_slot(slot) {}

    // The counters start again when the frame number changes.
    void Request(float dt, Character& character, std::uint32_t frame, std::uint32_t limit);
    // Drops the character's entry and the time in it; false when it had none.
    bool Remove(Character* character);
    // Inspection by address (the character itself is not read).
    bool Contains(const Character* character) const;
    // The time gathered in the character's entry; negative without one.
    float GetQueuedSeconds(const Character* character) const;
    std::uint32_t GetSize() const { return m_live; }
    std::uint32_t GetRunsThisFrame() const { return m_runs; }
    std::uint32_t GetRequestsThisFrame() const { return m_requests; }

private:
    // Drops the blanked and run entries in front of the head once they are many.
    void Compact();

    Vector<Entry, MemoryBudgets::Game> m_entries;
    Runner m_runner;
    std::uint32_t m_slot;
    // The first entry still in line, the place number of m_entries[0], and the entries in line.
    std::uint32_t m_head = 0;
    std::uint32_t m_base = 0;
    std::uint32_t m_live = 0;
    std::uint32_t m_runs = 0;
    std::uint32_t m_requests = 0;
    std::uint32_t m_frame = 0;
};

// The queue of UpdateState and the queue of UpdatePostState.
UpdateQueue& GetUpdateStateQueue();
UpdateQueue& GetUpdatePostStateQueue();
// One request of the character in this engine frame with the shared limit.
void UpdateQueued(UpdateQueue& queue, float dt, Character* character);

// Runs per frame and queue: 12 until the level settings give half the live-robot cap. At least 1: a limit of 0
// would stop every time-sliced character.
void SetCharacterUpdatesPerFrame(std::uint32_t count);
std::uint32_t GetCharacterUpdatesPerFrame();

// The game's frame number, which the game's frame moves on once with AdvanceCharacterFrame; the queues count
// their runs per frame by it.
std::uint32_t GetCharacterFrameNumber();
void AdvanceCharacterFrame();

} // namespace Kestrum
