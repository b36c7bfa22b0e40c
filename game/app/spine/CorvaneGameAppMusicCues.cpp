#include "game/app/spine/CorvaneGameApp.h"

namespace Kestrum {

MusicCueEventComponent* CorvaneGameApp::FindMusicCue(const HString name) const
{
    if (name.IsEmpty())
        return nullptr;
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        if (m_musicCues[index] && m_musicCueNames[index] == name)
            return m_musicCues[index];
    }
    return nullptr;
}

bool CorvaneGameApp::RegisterMusicCue(const HString name, MusicCueEventComponent* const cue)
{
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

void CorvaneGameApp::UnregisterMusicCue(const MusicCueEventComponent* const cue)
{
    for (std::uint32_t index = 0; index < MaxMusicCues; ++index) {
        if (m_musicCues[index] == cue) {
            m_musicCues[index] = nullptr;
            m_musicCueNames[index] = HString();
        }
    }
}

} // namespace Kestrum
