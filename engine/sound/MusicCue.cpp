/*
 * Manages the life of one music prompt: Play prepares and begins it, Stop ends and releases it,
 * and Release alone lets go of it. Replacing the cue or playing again goes through Stop first.
 */
#include "engine/sound/MusicCue.h"

#include "platform/sound/MusicSystem.h"

namespace Kestrum {

// The prompt stays null here, so two cues never release the same one.
MusicCue::MusicCue(const MusicCue& other)
    : m_cueId(other.m_cueId), m_flags(other.m_flags)
{
}

MusicCue& MusicCue::operator=(const MusicCue& other)
{
    if (this != &other) {
        m_cueId = other.m_cueId;
        m_flags = other.m_flags;
    }
    return *this;
}

MusicCue::~MusicCue()
{
    if (m_flags & StopOnRelease)
        SetCue(NoCue);
    else
        Release();
}

void MusicCue::Release()
{
    if (!m_prompt)
        return;
    m_prompt->Release();
    m_prompt = nullptr;
}

void MusicCue::Stop()
{
    if (!m_prompt)
        return;
    // End needs the pointer that Release sets to null.
    m_prompt->End();
    Release();
}

void MusicCue::SetCue(const std::uint32_t cueId)
{
    Stop();
    m_cueId = cueId;
}

bool MusicCue::Play(Audio::MusicSystem* const music, const bool stopOnRelease)
{
    Stop();
    m_flags = stopOnRelease ? (m_flags | StopOnRelease) : (m_flags & ~StopOnRelease);
    if (IsValid() && music) {
        Audio::MusicPrompt* prompt = nullptr;
        if (music->PreparePrompt(m_cueId, &prompt) == Audio::Result::Ok)
            m_prompt = prompt;
    }
    if (!m_prompt)
        return false;
    // A prompt that fails to begin is still held until the next Release or Stop.
    return m_prompt->Begin() == Audio::Result::Ok;
}

} // namespace Kestrum
