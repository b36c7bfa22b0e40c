#pragma once

#include <cstdint>

namespace Kestrum {

namespace Audio {
class MusicPrompt;
class MusicSystem;
} // namespace Audio

// The music cue the sound manager plays: a cue id of the music system and the prompt that plays it.
// Copies take the id and flags, never the prompt.
class MusicCue {
public:
    static constexpr std::uint32_t NoCue = 0xFFFFFFFFu;

    enum Flags : std::uint32_t {
        StopOnRelease = 0x1,
    };

    MusicCue() = default;
    MusicCue(const MusicCue& other);
    MusicCue& operator=(const MusicCue& other);
    // With StopOnRelease, the cue is stopped; otherwise its music plays on.
    ~MusicCue();

    bool IsValid() const { return m_cueId != NoCue; }
    std::uint32_t GetCueId() const { return m_cueId; }
    bool HasPrompt() const { return m_prompt != nullptr; }

    // Forgets the prompt; the music it started plays on.
    void Release();
    // Ends the prompt's music, then Release.
    void Stop();
    // Stop, then the id is kept.
    void SetCue(std::uint32_t cueId);
    // Stop, then a new prompt of the music system for the cue begins; false when none could be made.
    bool Play(Audio::MusicSystem* music, bool stopOnRelease);

private:
    std::uint32_t m_cueId = NoCue;
    Audio::MusicPrompt* m_prompt = nullptr;
    std::uint32_t m_flags = 0;
};

} // namespace Kestrum
