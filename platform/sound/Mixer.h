#pragma once

#include "platform/sound/AudioTypes.h"
#include "platform/sound/WaveData.h"

#include <cstdint>

namespace Kestrum::Audio {

struct ListenerState {
    Vec3 position;
    Vec3 forward{0.0f, 0.0f, -1.0f};
    Vec3 up{0.0f, 1.0f, 0.0f};
};

// One sound being mixed: its samples and where it stands.
struct Voice {
    const WaveData* wave = nullptr;
    double cursor = 0.0; // in source frames
    bool loop = false;
    bool paused = false;
    bool finished = false;
    // Volume before distance attenuation (event and categories).
    float gain = 1.0f;
    PositionMode positionMode = PositionMode::World;
    Vec3 position;
    float minDistance = 1.0f;
    float maxDistance = 10000.0f;
    RollOff rollOff = RollOff::Inverse;
};

// The distance factor: 1 up to the minimum distance, 0 from the maximum on, between them the roll-off.
float ComputeAttenuation(float distance, float minDistance, float maxDistance, RollOff rollOff);

// Left and right gains from where the position lies across the listener: both 1 straight ahead, behind
// or at the listener; fully to one side, that side 1 and the other 0.
void ComputePanGains(const ListenerState& listener, const Vec3& position, float& left, float& right);

// The voice's gain for each side, attenuation and pan included (head-relative voices: gain, no pan).
void ComputeVoiceGains(const Voice& voice, const ListenerState& listener, float& left, float& right);

// Adds the voice into interleaved stereo output at the given rate and moves its cursor on; a voice
// that is not looping and runs out is marked finished. Paused and finished voices add nothing.
void MixVoice(Voice& voice, const ListenerState& listener, std::uint32_t outputRate, float* stereo,
              std::uint32_t frames);

} // namespace Kestrum::Audio
