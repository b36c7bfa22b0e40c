/*
 * Adds voices to an interleaved stereo buffer, with distance roll-off, panning, Doppler shift,
 * looping and fades. MixVoice works out the side gains and the cursor step once per call, then
 * writes frame by frame. What must last between calls, such as the cursor, envelope and finished
 * mark, lives in the Voice, so one block carries on where the last stopped. Nothing here locks;
 * the caller keeps other threads off the voice.
 */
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
    // The channel is held to the last one present, so a mono wave feeds both sides from channel 0.
    return wave.samples[static_cast<std::size_t>(frame) * wave.channels + std::min(channel, wave.channels - 1)];
}

bool HasSustain(const Voice& voice)
{
    return voice.sustainEnd > voice.sustainStart;
}

// The frame that follows the given one as the voice plays now.
std::uint32_t FollowingFrame(const Voice& voice, const std::uint32_t frame, const std::uint32_t sourceFrames)
{
    // Interpolation needs the frame heard next: at a seam that is the start of the section or
    // wave. At the end of a wave that does not loop it is the last frame again, which keeps the
    // read inside the samples.
    const std::uint32_t next = frame + 1;
    if (voice.held && HasSustain(voice) && next >= voice.sustainEnd)
        return static_cast<std::uint32_t>(voice.sustainStart);
    if (next >= sourceFrames)
        return voice.loop ? 0 : frame;
    return next;
}

} // namespace

void BeginFade(Voice& voice, const std::uint32_t frames)
{
    // Starting from the present envelope keeps a second fade from jumping: one begun at 0.4 falls
    // from 0.4, not from 1.
    voice.fadeFrom = voice.envelope;
    voice.fadeFrames = std::max<std::uint32_t>(frames, 1);
    voice.fadeRemaining = voice.fadeFrames;
}

float ComputeAttenuation(const float distance, const float minDistance, const float maxDistance, const RollOff rollOff,
                         const float rollOffScale)
{
    if (distance <= minDistance)
        return 1.0f;
    // With a minimum of 10, a distance of 30 and a scale of 0.5 this gives 20. The inverse
    // roll-off then answers 10 / 20 = 0.5; the linear one, with a maximum of 110, answers 0.9.
    const float scaled = minDistance + (distance - minDistance) * std::max(rollOffScale, 0.0f);
    if (scaled <= minDistance)
        return 1.0f;
    // Past this check maxDistance is above minDistance, so the linear branch does not divide by
    // zero.
    if (scaled >= maxDistance)
        return 0.0f;
    if (rollOff == RollOff::Linear)
        return 1.0f - std::clamp((scaled - minDistance) / (maxDistance - minDistance), 0.0f, 1.0f);
    return std::clamp(minDistance / scaled, 0.0f, 1.0f);
}

void ComputePanGains(const ListenerState& listener, const Vec3& position, float& left, float& right)
{
    const Vec3 toSource = Subtract(position, listener.position);
    const Vec3 rightAxis = Cross(listener.forward, listener.up);
    const float toSourceLengthSquared = Dot(toSource, toSource);
    const float rightLengthSquared = Dot(rightAxis, rightAxis);
    float pan = 0.0f;
    // Pan is the cosine of the angle between the two vectors; dividing by both lengths means the
    // listener's axes need not be unit vectors.
    if (toSourceLengthSquared > SmallLengthSquared && rightLengthSquared > SmallLengthSquared)
        pan = std::clamp(Dot(toSource, rightAxis) / std::sqrt(toSourceLengthSquared * rightLengthSquared), -1.0f, 1.0f);
    // Only the far side is turned down: a pan of 0.5 gives left 0.5 and right 1.
    left = std::min(1.0f, 1.0f - pan);
    right = std::min(1.0f, 1.0f + pan);
}

void ComputeVoiceGains(const Voice& voice, const ListenerState& listener, const Spatial3DSettings& settings,
                       float& left, float& right)
{
    if (voice.positionMode == PositionMode::HeadRelative) {
        left = voice.gain;
        right = voice.gain;
        return;
    }
    const float distance = Length(Subtract(voice.position, listener.position));
    const float gain = voice.gain * ComputeAttenuation(distance, voice.minDistance, voice.maxDistance, voice.rollOff,
                                                       settings.rollOffScale);
    ComputePanGains(listener, voice.position, left, right);
    left *= gain;
    right *= gain;
}

float ComputeDopplerFactor(const Voice& voice, const ListenerState& listener, const Spatial3DSettings& settings)
{
    if (voice.positionMode == PositionMode::HeadRelative || settings.dopplerScale <= 0.0f)
        return 1.0f;
    const Vec3 toListener = Subtract(listener.position, voice.position);
    const float distance = Length(toListener);
    if (distance * distance <= SmallLengthSquared)
        return 1.0f;
    const Vec3 direction{toListener.x / distance, toListener.y / distance, toListener.z / distance};
    const float speed = SpeedOfSound * settings.distanceFactor;
    // Positive: the source moves toward the listener; the listener's part is positive moving away.
    const float source = Dot(voice.velocity, direction) * settings.dopplerScale;
    const float receiver = Dot(listener.velocity, direction) * settings.dopplerScale;
    // A source closing in at 34 units per second on a still listener, with both scales at 1, gives
    // 340 / 306, about 1.11.
    const float numerator = speed - receiver;
    const float denominator = speed - source;
    if (!std::isfinite(numerator) || !std::isfinite(denominator))
        return 1.0f;
    if (denominator <= 0.0f)
        return MaxDopplerFactor;
    const float factor = numerator / denominator;
    return std::clamp(factor, 1.0f / MaxDopplerFactor, MaxDopplerFactor);
}

std::uint32_t MixVoice(Voice& voice, const ListenerState& listener, const Spatial3DSettings& settings,
                       const std::uint32_t outputRate, float* const stereo, const std::uint32_t frames)
{
    if (voice.finished)
        return 0;
    // A paused voice claims the whole block while its cursor and fade stand still, so a caller
    // that mixes until the block is covered does not spin.
    if (voice.paused || !voice.wave || outputRate == 0)
        return frames;
    const WaveData& wave = *voice.wave;
    const std::uint32_t sourceFrames = wave.GetFrameCount();
    if (sourceFrames == 0) {
        voice.finished = true;
        return 0;
    }
    float left = 0.0f;
    float right = 0.0f;
    ComputeVoiceGains(voice, listener, settings, left, right);
    const double step = static_cast<double>(wave.sampleRate) / outputRate *
                        std::max(voice.pitch, 0.0f) * ComputeDopplerFactor(voice, listener, settings);
    const bool sustained = voice.held && HasSustain(voice);
    const double sustainLength = voice.sustainEnd - voice.sustainStart;
    for (std::uint32_t i = 0; i < frames; ++i) {
        // The remainder keeps the overshoot, so the rate holds across the seam: in a section from
        // 100 to 200, a cursor of 250.5 goes to 150.5.
        if (sustained && voice.cursor >= voice.sustainEnd)
            voice.cursor = voice.sustainStart + std::fmod(voice.cursor - voice.sustainStart, sustainLength);
        if (voice.cursor >= sourceFrames) {
            if (!voice.loop) {
                voice.finished = true;
                return i;
            }
            voice.cursor = std::fmod(voice.cursor, static_cast<double>(sourceFrames));
        }
        const std::uint32_t frame = static_cast<std::uint32_t>(voice.cursor);
        const std::uint32_t next = FollowingFrame(voice, frame, sourceFrames);
        const float fraction = static_cast<float>(voice.cursor - frame);
        const float leftSample = ReadSample(wave, frame, 0) + (ReadSample(wave, next, 0) - ReadSample(wave, frame, 0)) * fraction;
        const float rightSample = ReadSample(wave, frame, 1) + (ReadSample(wave, next, 1) - ReadSample(wave, frame, 1)) * fraction;
        stereo[i * 2] += leftSample * left * voice.envelope;
        stereo[i * 2 + 1] += rightSample * right * voice.envelope;
        voice.cursor += step;
        if (voice.fadeFrames > 0) {
            --voice.fadeRemaining;
            // Worked out from the remaining count, not by repeated subtraction, so it ends at
            // exactly 0. A four-frame fade from 1 plays at 1, 0.75, 0.5 and 0.25.
            voice.envelope = voice.fadeFrom * static_cast<float>(voice.fadeRemaining) / static_cast<float>(voice.fadeFrames);
            if (voice.fadeRemaining == 0) {
                voice.finished = true;
                return i + 1;
            }
        }
    }
    // Catches a wave that ran out on the block's last frame, so the caller learns of it now and
    // not one call later. A held section is left out because its cursor wraps on the next frame
    // mixed.
    if (!voice.loop && !(voice.held && HasSustain(voice)) && voice.cursor >= sourceFrames)
        voice.finished = true;
    return frames;
}

} // namespace Kestrum::Audio
