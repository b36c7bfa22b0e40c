#pragma once

#include "core/text/HString.h"
#include "engine/sound/SoundEvent.h"

#include <cstdint>

namespace Kestrum {

// One of the game's music cues, kept by name in the game application: a sound event with two intensities,
// the one the level asked for and the combo meter's. Its "intensity" parameter is the larger of the two;
// other parameters pass straight to the event. (The sound manager's own MusicCue is the music system's
// prompt, a different thing.)
class GameMusicCue {
public:
    GameMusicCue() = default;
    GameMusicCue(const GameMusicCue&) = delete;
    GameMusicCue& operator=(const GameMusicCue&) = delete;

    SoundEvent& GetEvent() { return m_event; }
    const SoundEvent& GetEvent() const { return m_event; }

    float GetIntensity() const { return m_fIntensity; }
    void SetIntensity(float intensity) { m_fIntensity = intensity; }
    float GetComboRequest() const { return m_fComboRequest; }
    void SetComboRequest(float request) { m_fComboRequest = request; }
    // "intensity" = max(own intensity, combo request).
    void ApplyIntensity();
    // Sets the event's parameter (when an instance plays) and remembers the value.
    void SetParameter(HString name, float value);
    // The last value given to the parameter; -1 when none was.
    float GetParameter(HString name) const;
    // Starts the event anew at the origin, owned (a restart stops the previous instance), and gives the new
    // instance the parameters set so far; false when it did not start.
    bool Play();
    // Stops the event over its fade-out.
    void Stop();

private:
    static constexpr std::uint32_t MaxParameters = 8;

    SoundEvent m_event;
    float m_fIntensity = 0.0f;
    float m_fComboRequest = 0.0f;
    HString m_aNames[MaxParameters];
    float m_aValues[MaxParameters] = {};
    std::uint32_t m_uParameterCount = 0;
};

} // namespace Kestrum
