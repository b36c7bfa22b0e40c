#include "game/characters/CharacterUpdateQueue.h"

#include "engine/Engine.h"
#include "engine/GameApp.h"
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
    const float added = std::isfinite(dt) && dt > 0.0f ? dt : 0.0f;
    bool found = false;
    for (Entry& entry : m_entries) {
        if (entry.character == &character) {
            entry.seconds += added;
            found = true;
            break;
        }
    }
    if (!found)
        m_entries.PushBack(Entry{added, &character});
    if (m_runs >= limit || m_entries.IsEmpty())
        return;
    ++m_runs;
    const Entry head = m_entries[0];
    m_entries.Erase(m_entries.begin());
    (head.character->*m_runner)(head.seconds < MaxRunSeconds ? head.seconds : MaxRunSeconds);
}

bool UpdateQueue::Remove(const Character* const character)
{
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->character == character) {
            m_entries.Erase(it);
            return true;
        }
    }
    return false;
}

bool UpdateQueue::Contains(const Character* const character) const
{
    return GetQueuedSeconds(character) >= 0.0f;
}

float UpdateQueue::GetQueuedSeconds(const Character* const character) const
{
    for (const Entry& entry : m_entries) {
        if (entry.character == character)
            return entry.seconds;
    }
    return -1.0f;
}

UpdateQueue& GetUpdateStateQueue()
{
    static UpdateQueue queue(&Character::UpdateState);
    return queue;
}

UpdateQueue& GetUpdatePostStateQueue()
{
    static UpdateQueue queue(&Character::UpdatePostState);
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
    const GameApp* const app = GameApp::GetInstance();
    return app ? app->GetEngine().GetFrameCount() : g_fallbackFrame;
}

void AdvanceCharacterFrame()
{
    ++g_fallbackFrame;
}

} // namespace Kestrum
