/*
 * Plays the event system's mix on the default SDL output device. Open starts the subsystem and the
 * device, and SDL's audio thread then calls FillBuffer, which passes the buffer on to Mix. Close
 * undoes whatever part of Open succeeded, so reopening, a failed open and the destructor share it.
 */
#include "platform/sound/AudioOutput.h"

#include "platform/sound/EventSystem.h"

#include <SDL.h>

#include <cstdio>

namespace Kestrum::Audio {

namespace {

constexpr int StereoChannels = 2;
// 1024 stereo float frames are 8192 bytes, about 21 ms at 48000 Hz.
constexpr Uint16 BufferFrames = 1024;

} // namespace

AudioOutput::~AudioOutput()
{
    Close();
}

bool AudioOutput::Open(EventSystem& system, const std::uint32_t rate)
{
    Close();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        std::fprintf(stderr, "Kestrum: no audio: %s\n", SDL_GetError());
        return false;
    }
    m_subsystemStarted = true;
    m_system = &system;

    SDL_AudioSpec wanted;
    SDL_zero(wanted);
    wanted.freq = static_cast<int>(rate);
    wanted.format = AUDIO_F32SYS;
    wanted.channels = StereoChannels;
    wanted.samples = BufferFrames;
    wanted.callback = &AudioOutput::FillBuffer;
    wanted.userdata = this;
    SDL_AudioSpec obtained;
    // No format changes are allowed, so SDL converts if needed and the callback sees the wanted
    // format.
    const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, 0, &wanted, &obtained, 0);
    if (device == 0) {
        std::fprintf(stderr, "Kestrum: no audio device: %s\n", SDL_GetError());
        Close();
        return false;
    }
    m_device = device;
    // SDL opens devices paused; this starts the callbacks.
    SDL_PauseAudioDevice(device, 0);
    return true;
}

void AudioOutput::Close()
{
    // The device is closed before m_system is cleared, since a running callback uses that pointer.
    if (m_device != 0) {
        SDL_CloseAudioDevice(m_device);
        m_device = 0;
    }
    if (m_subsystemStarted) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        m_subsystemStarted = false;
    }
    m_system = nullptr;
}

void AudioOutput::FillBuffer(void* const userData, std::uint8_t* const stream, const int length)
{
    AudioOutput* const output = static_cast<AudioOutput*>(userData);
    const std::uint32_t frames = static_cast<std::uint32_t>(length) / (sizeof(float) * StereoChannels);
    output->m_system->Mix(reinterpret_cast<float*>(stream), frames);
}

} // namespace Kestrum::Audio
