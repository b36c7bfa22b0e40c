/*
 * Keeps a fixed table of named music cues in three parallel arrays: cue pointer, name and, for
 * cues made here, the owner. A null cue pointer marks a free slot, so the entries of one index are
 * set and cleared together. AddMusicCue makes cues the table owns, while RegisterMusicCue lists a
 * cue that stays its caller's.
 */
#include "game/app/spine/CorvaneGameApp.h"

#include "engine/sound/SoundManager.h"

#include <cstdio>

namespace Kestrum {

GameMusicCue* CorvaneGameApp::FindMusicCue(const HString name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        if (m_musicCues[index] && m_musicCueNames[index] == name)
            return m_musicCues[index];
    }
    return nullptr;
}

GameMusicCue* CorvaneGameApp::AddMusicCue(const HString name, const SoundEventRef& sound)
{
    SoundManager* const sounds = SoundManager::GetInstance();
    if (name.IsEmpty() || !sounds)
        return nullptr;
    SoundEvent loaded;
    // The sound loads before the name is looked up, so a failure leaves an existing cue's event as
    // it was.
    if (!sounds->PrepareSoundEvent(sound, loaded)) {
        std::fprintf(stderr, "Music: cue \"%s\": sound \"%s\" did not load\n", name.CStr(), sound.eventName.CStr());
        return nullptr;
    }
    if (GameMusicCue* const existing = FindMusicCue(name)) {
        // Only the event is replaced; pointers to the cue stay valid.
        existing->GetEvent() = loaded;
        return existing;
    }
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        if (!m_musicCues[index]) {
            m_ownedMusicCues[index] = std::make_unique<GameMusicCue>();
            m_ownedMusicCues[index]->GetEvent() = loaded;
            m_musicCueNames[index] = name;
            m_musicCues[index] = m_ownedMusicCues[index].get();
            return m_musicCues[index];
        }
    }
    std::fprintf(stderr, "Music: cue \"%s\" left out: the game keeps %u cues\n", name.CStr(),
                 static_cast<unsigned>(MaxMusicCues));
    return nullptr;
}

bool CorvaneGameApp::RegisterMusicCue(const HString name, GameMusicCue* const cue)
{
    // A name already in use is refused here, whereas AddMusicCue updates its cue.
    if (name.IsEmpty() || !cue || FindMusicCue(name))
        return false;
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        if (!m_musicCues[index]) {
            m_musicCueNames[index] = name;
            m_musicCues[index] = cue;
            return true;
        }
    }
    return false;
}

void CorvaneGameApp::UnregisterMusicCue(const GameMusicCue* const cue)
{
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        // Free slots hold null, so a null cue would otherwise match them.
        if (cue && m_musicCues[index] == cue) {
            m_musicCues[index] = nullptr;
            m_musicCueNames[index] = HString();
            m_ownedMusicCues[index].reset();
        }
    }
}

void CorvaneGameApp::DropLevelMusicCues()
{
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        // Registered cues have no owner entry and stay listed.
        if (!m_ownedMusicCues[index])
            continue;
        m_musicCues[index] = nullptr;
        m_musicCueNames[index] = HString();
        m_ownedMusicCues[index].reset();
    }
}

} // namespace Kestrum
