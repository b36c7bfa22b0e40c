#include "platform/sound/Mixer.h"

#include <algorithm>
#include <cmath>

namespace Kestrum::Audio {

namespace {

constexpr float SmallLengthSquared = 1.0e-12f;

Vec3 Subtract(const Vec3& a, const Vec3& b)
{
    return Vec3{a.x - b.x, a.y - b.y, a.z - b.z};
}

float Dot(const Vec3& a, const Vec3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

Vec3 Cross(const Vec3& a, const Vec3& b)
{
    return Vec3{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Length(const Vec3& v)
{
    return std::sqrt(Dot(v, v));
}

float ReadSample(const WaveData& wave, const std::uint32_t frame, const std::uint32_t channel)
{
    return wave.samples[static_cast<std::size_t>(frame) * wave.channels + std::min(channel, wave.channels - 1)];
}

} // namespace

float ComputeAttenuation(const float distance, const float minDistance, const float maxDistance, const RollOff rollOff)
{
    if (distance <= minDistance)
        return 1.0f;
    if (distance >= maxDistance)
        return 0.0f;
    if (rollOff == RollOff::Linear)
        return 1.0f - std::clamp((distance - minDistance) / (maxDistance - minDistance), 0.0f, 1.0f);
    return std::clamp(minDistance / distance, 0.0f, 1.0f);
}

void ComputePanGains(const ListenerState& listener, const Vec3& position, float& left, float& right)
{
    const Vec3 toSource = Subtract(position, listener.position);
    const Vec3 rightAxis = Cross(listener.forward, listener.up);
    const float toSourceLengthSquared = Dot(toSource, toSource);
    const float rightLengthSquared = Dot(rightAxis, rightAxis);
    float pan = 0.0f;
    if (toSourceLengthSquared > SmallLengthSquared && rightLengthSquared > SmallLengthSquared)
        pan = std::clamp(Dot(toSource, rightAxis) / std::sqrt(toSourceLengthSquared * rightLengthSquared), -1.0f, 1.0f);
    left = std::min(1.0f, 1.0f - pan);
    right = std::min(1.0f, 1.0f + pan);
}

void ComputeVoiceGains(const Voice& voice, const ListenerState& listener, float& left, float& right)
{
    if (voice.positionMode == PositionMode::HeadRelative) {
        left = voice.gain;
        right = voice.gain;
        return;
    }
    const float distance = Length(Subtract(voice.position, listener.position));
    const float gain = voice.gain * ComputeAttenuation(distance, voice.minDistance, voice.maxDistance, voice.rollOff);
    ComputePanGains(listener, voice.position, left, right);
    left *= gain;
    right *= gain;
}

void MixVoice(Voice& voice, const ListenerState& listener, const std::uint32_t outputRate, float* const stereo,
              const std::uint32_t frames)
{
    if (voice.paused || voice.finished || !voice.wave || outputRate == 0)
        return;
    const WaveData& wave = *voice.wave;
    const std::uint32_t sourceFrames = wave.GetFrameCount();
    if (sourceFrames == 0) {
        voice.finished = true;
        return;
    }
    float left = 0.0f;
    float right = 0.0f;
    ComputeVoiceGains(voice, listener, left, right);
    const double step = static_cast<double>(wave.sampleRate) / outputRate;
    for (std::uint32_t i = 0; i < frames; ++i) {
        if (voice.cursor >= sourceFrames) {
            if (!voice.loop) {
                voice.finished = true;
                return;
            }
            voice.cursor = std::fmod(voice.cursor, static_cast<double>(sourceFrames));
        }
        const std::uint32_t frame = static_cast<std::uint32_t>(voice.cursor);
        stereo[i * 2] += ReadSample(wave, frame, 0) * left;
        stereo[i * 2 + 1] += ReadSample(wave, frame, 1) * right;
        voice.cursor += step;
    }
    if (!voice.loop && voice.cursor >= sourceFrames)
        voice.finished = true;
}

} // namespace Kestrum::Audio
