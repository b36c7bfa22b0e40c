#pragma once

#include "platform/sound/AudioTypes.h"

#include <cstdint>

namespace Kestrum::Audio {

class EventSystem;
struct MusicPlayback;

// A request to play one cue. Begin starts the cue (looping), End stops what it started, Release
// forgets the prompt and lets its music play on.
class MusicPrompt {
public:
    Result Begin();
    Result End();
    // The prompt is freed; do not use it afterwards.
    Result Release();

private:
    friend class MusicSystem;
    friend class EventSystem;
    MusicPrompt(EventSystem& system, std::uint32_t cueId)
        : m_system(system), m_cueId(cueId)
    {
    }

    EventSystem& m_system;
    const std::uint32_t m_cueId;
    MusicPlayback* m_playback = nullptr;
};

struct MusicEntryInfo {
    const char* name = nullptr;
    std::uint32_t id = 0;
};

// The music of the loaded projects: their cues and music parameters, ids unique across projects.
class MusicSystem {
public:
    // Decodes every cue's wave. Blocking only.
    Result LoadSoundData();
    // Stops all music and frees the decoded waves.
    Result FreeSoundData();
    bool IsSoundDataLoaded() const;

    std::uint32_t GetCueCount() const;
    Result GetCue(std::uint32_t index, MusicEntryInfo& cue) const;
    std::uint32_t GetParameterCount() const;
    Result GetParameter(std::uint32_t index, MusicEntryInfo& parameter) const;

    // A new prompt for the cue (CueNotFound for an unknown id); the caller releases it.
    Result PreparePrompt(std::uint32_t cueId, MusicPrompt** prompt);
    Result SetParameterValue(std::uint32_t parameterId, float value);
    Result GetParameterValue(std::uint32_t parameterId, float& value) const;

private:
    friend class EventSystem;
    explicit MusicSystem(EventSystem& system)
        : m_system(system)
    {
    }

    EventSystem& m_system;
};

} // namespace Kestrum::Audio
