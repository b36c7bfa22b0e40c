/*
 * Shares a limited number of heavy updates per frame among waiting characters. Each request adds
 * time to the asker's entry and may run the character at the head. Entries are found through place
 * numbers that keep counting up, so the list can be trimmed without touching the characters'
 * slots.
 */
#include "game/characters/CharacterUpdateQueue.h"

#include "engine/Engine.h"
#include "game/characters/Character.h"

#include <cmath>

namespace Kestrum {

namespace {

std::uint32_t g_characterUpdatesPerFrame = 12;
std::uint32_t g_fallbackFrame = 0;

} // namespace

void UpdateQueue::Request(const float dt, Character& character, const std::uint32_t frame, const std::uint32_t limit)
{
    if (frame != m_frame) {
        m_frame = frame;
        m_runs = 0;
        m_requests = 0;
    }
    ++m_requests;
    // A bad step adds no time, but the request still queues the character and can start a run.
    const float added = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    Character::UpdateQueueSlot& slot = character.GetUpdateQueueSlot(m_slot);
    if (slot.queued) {
        // The place less the base is the index: place 40 with base 32 is entry 8.
        m_entries[slot.place - m_base].seconds += added;
    } else {
        slot.place = m_base + m_entries.GetSize();
        slot.queued = true;
        m_entries.PushBack(Entry{added, &character});
        ++m_live;
    }
    if (m_runs >= limit || m_live == 0)
        return;
    ++m_runs;
    // Ends inside the list, because m_live above 0 means an entry that is not blank lies ahead.
    while (m_entries[m_head].character == nullptr)
        ++m_head;
    // Copied and taken out of line before the run, so the runner may queue or remove characters
    // without disturbing this entry.
    const Entry head = m_entries[m_head];
    ++m_head;
    --m_live;
    head.character->GetUpdateQueueSlot(m_slot).queued = false;
    Compact();
    (head.character->*m_runner)(head.seconds < MaxRunSeconds ? head.seconds : MaxRunSeconds);
}

void UpdateQueue::Compact()
{
    if (m_live == 0) {
        m_base += m_entries.GetSize();
        m_entries.Clear();
        m_head = 0;
        return;
    }
    // Waits until the front is at least half the list, which keeps erasing rare: a head of 40
    // stays among 100 entries but is cut from 70.
    if (m_head < 32 || m_head * 2 < m_entries.GetSize())
        return;
    m_entries.Erase(m_entries.begin(), m_entries.begin() + m_head);
    m_base += m_head;
    m_head = 0;
}

bool UpdateQueue::Remove(Character* const character)
{
    if (!character)
        return false;
    Character::UpdateQueueSlot& slot = character->GetUpdateQueueSlot(m_slot);
    if (!slot.queued)
        return false;
    slot.queued = false;
    // Blanked and not erased, as erasing would shift the entries behind it away from their stored
    // places.
    m_entries[slot.place - m_base].character = nullptr;
    --m_live;
    Compact();
    return true;
}

bool UpdateQueue::Contains(const Character* const character) const
{
    return GetQueuedSeconds(character) >= 0.0f;
}

float UpdateQueue::GetQueuedSeconds(const Character* const character) const
{
    if (!character)
        return -1.0f;
    for (std::uint32_t index = m_head; index < m_entries.GetSize(); ++index) {
        if (m_entries[index].character == character)
            return m_entries[index].seconds;
    }
    return -1.0f;
}

UpdateQueue& GetUpdateStateQueue()
{
    static UpdateQueue queue(&Character::UpdateState, 0);
    return queue;
}

UpdateQueue& GetUpdatePostStateQueue()
{
    static UpdateQueue queue(&Character::UpdatePostState, 1);
    return queue;
}

void UpdateQueued(UpdateQueue& queue, const float dt, Character* const character)
{
    if (character)
        queue.Request(dt, *character, GetCharacterFrameNumber(), g_characterUpdatesPerFrame);
}

void SetCharacterUpdatesPerFrame(const std::uint32_t count)
{
    g_characterUpdatesPerFrame = count > 0 ? count : 1;
}

std::uint32_t GetCharacterUpdatesPerFrame()
{
    return g_characterUpdatesPerFrame;
}

std::uint32_t GetCharacterFrameNumber()
{
    return g_fallbackFrame;
}

void AdvanceCharacterFrame()
{
    ++g_fallbackFrame;
}

} // namespace Kestrum
