#pragma once

#include <cstdint>

namespace Kestrum::Audio {

class EventSystem;

// The audio device the event system's mix is played on (SDL2). Opening starts SDL's audio subsystem,
// which honours SDL_AUDIODRIVER ("dummy" plays into nothing at real-time pace).
class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();

    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Interleaved float stereo at the given rate; the device's thread calls system.Mix. False (with
    // the reason on stderr) when no device opens.
    bool Open(EventSystem& system, std::uint32_t rate);
    void Close();
    bool IsOpen() const { return m_device != 0; }

private:
    static void FillBuffer(void* userData, std::uint8_t* stream, int length);

    EventSystem* m_system = nullptr;
    std::uint32_t m_device = 0;
    bool m_subsystemStarted = false;
};

} // namespace Kestrum::Audio
