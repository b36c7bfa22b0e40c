#pragma once

#include "platform/sound/AudioTypes.h"
#include "platform/sound/WaveData.h"

#include <cstdint>

namespace Kestrum::Audio {

struct ListenerState {
    Vec3 position;
    Vec3 velocity; // units per second
    Vec3 forward{0.0f, 0.0f, -1.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
};

// The system's 3D settings, as Set3DSettings gives them.
struct Spatial3DSettings {
    // Scales both velocities' part in the Doppler shift (0: none).
    float dopplerScale = 1.0f;
    // Game units per metre: sound travels SpeedOfSound metres per second, that is
    // SpeedOfSound * distanceFactor units.
    float distanceFactor = 1.0f;
    // Scales the distance beyond the minimum distance before the roll-off (0: no attenuation).
    float rollOffScale = 1.0f;
};

constexpr float SpeedOfSound = 340.0f;
// The Doppler factor stays within [1 / MaxDopplerFactor, MaxDopplerFactor].
constexpr float MaxDopplerFactor = 4.0f;

// One sound being mixed: its samples and where it stands.
struct Voice {
    const WaveData* wave = nullptr;
    double cursor = 0.0; // in source frames
    bool loop = false;
    bool paused = false;
    bool finished = false;
    // Volume before distance attenuation (event, curves, layer and categories).
    float gain = 1.0f;
    // Playback rate factor before the Doppler shift (pitch curves).
    float pitch = 1.0f;
    PositionMode positionMode = PositionMode::World;
    Vec3 position;
    Vec3 velocity; // units per second
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    RollOff rollOff = RollOff::Inverse;
    // While held, source frames from sustainStart up to sustainEnd repeat; no section when sustainEnd is
    // not above sustainStart.
    double sustainStart = 0.0;
    double sustainEnd = 0.0;
    bool held = false;
    // Multiplies the output. While fading it falls in a straight line from fadeFrom to 0 over fadeFrames
    // output frames, and the voice finishes when it reaches 0.
    float envelope = 1.0f;
    float fadeFrom = 1.0f;
    std::uint32_t fadeFrames = 0; // 0: not fading
    std::uint32_t fadeRemaining = 0;
};

// Starts a fade of the voice from its envelope now to 0 over the given output frames (at least one).
void BeginFade(Voice& voice, std::uint32_t frames);

// The distance factor: 1 up to the minimum distance, 0 from the maximum on, between them the roll-off
// over the distance beyond the minimum scaled by rollOffScale.
float ComputeAttenuation(float distance, float minDistance, float maxDistance, RollOff rollOff,
                         float rollOffScale = 1.0f);

// Left and right gains from where the position lies across the listener: both 1 straight ahead, behind
// or at the listener; fully to one side, that side 1 and the other 0.
void ComputePanGains(const ListenerState& listener, const Vec3& position, float& left, float& right);

// The voice's gain for each side, attenuation and pan included (head-relative voices: gain, no pan);
// the envelope is not included.
void ComputeVoiceGains(const Voice& voice, const ListenerState& listener, const Spatial3DSettings& settings,
                       float& left, float& right);

// The Doppler factor on the voice's playback rate from the source's and the listener's velocities along
// the line between them: above 1 while they close in. 1 for head-relative voices.
float ComputeDopplerFactor(const Voice& voice, const ListenerState& listener, const Spatial3DSettings& settings);

// Adds the voice into interleaved stereo output at the given rate (samples interpolated linearly) and
// moves its cursor on. A voice that is not looping and runs out, or whose fade reaches 0, is marked
// finished. Paused and finished voices add nothing. Answers the output frames the voice covered: all
// of them unless it finished on the way.
std::uint32_t MixVoice(Voice& voice, const ListenerState& listener, const Spatial3DSettings& settings,
                       std::uint32_t outputRate, float* stereo, std::uint32_t frames);

} // namespace Kestrum::Audio
