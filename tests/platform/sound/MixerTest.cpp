/*
 * Checks how a single voice is mixed into a stereo buffer: distance attenuation, panning, looping,
 * pausing and resampling. The waves hold one constant value, so the peak of each output side
 * directly shows the gain that was applied. Most tests build a wave and a voice with the helpers,
 * mix one short block and compare the two peaks; those about the end of a wave or the cursor call
 * MixVoice themselves and look at single frames.
 */
#include "platform/sound/Mixer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace Kestrum::Audio {
namespace {

// Waves and output share this rate unless a test says otherwise, so one output frame uses up one
// wave frame.
constexpr std::uint32_t Rate = 8000;
constexpr std::uint32_t Frames = 64;

WaveData MakeConstantWave(const float value, const std::uint32_t frames)
{
    WaveData wave;
    wave.channels = 1;
    wave.sampleRate = Rate;
    wave.samples.assign(frames, value);
    return wave;
}

struct StereoPeak {
    float left = 0.0f;
    float right = 0.0f;
};

// Starts from a zeroed buffer, so the peaks come from this voice alone. The voice is passed by
// reference because mixing moves its cursor on; each measurement therefore uses a new voice.
StereoPeak MixOnce(Voice& voice, const ListenerState& listener)
{
    std::vector<float> out(Frames * 2, 0.0f);
    MixVoice(voice, listener, Spatial3DSettings(), Rate, out.data(), Frames);
    StereoPeak peak;
    for (std::uint32_t i = 0; i < Frames; ++i) {
        peak.left = std::max(peak.left, std::fabs(out[i * 2]));
        peak.right = std::max(peak.right, std::fabs(out[i * 2 + 1]));
    }
    return peak;
}

// The voice keeps a pointer to the wave, so the wave must outlive it and can't be a temporary.
Voice MakeVoice(const WaveData& wave, const Vec3& position)
{
    Voice voice;
    voice.wave = &wave;
    voice.position = position;
    voice.minDistance = 1.0f;
    voice.maxDistance = 100.0f;
    voice.rollOff = RollOff::Linear;
    return voice;
}

TEST(MixerTest, SilenceInGivesSilenceOut)
{
    const WaveData silence = MakeConstantWave(0.0f, Frames);
    Voice voice = MakeVoice(silence, Vec3{3.0f, 0.0f, 0.0f});
    const StereoPeak peak = MixOnce(voice, ListenerState());
    EXPECT_EQ(peak.left, 0.0f);
    EXPECT_EQ(peak.right, 0.0f);
}

TEST(MixerTest, AToneAtTheListenerPlaysAtFullVolumeOnBothSides)
{
    const WaveData tone = MakeConstantWave(0.5f, Frames);
    ListenerState listener;
    listener.position = Vec3{4.0f, 5.0f, 6.0f};
    // At distance zero there is no direction to pan toward, and the sound must come out full and
    // equal on both sides.
    Voice voice = MakeVoice(tone, listener.position);
    const StereoPeak peak = MixOnce(voice, listener);
    EXPECT_FLOAT_EQ(peak.left, 0.5f);
    EXPECT_FLOAT_EQ(peak.right, 0.5f);
}

TEST(MixerTest, FartherAwayIsQuieterUntilSilentAtTheMaximumDistance)
{
    const WaveData tone = MakeConstantWave(1.0f, Frames);
    // The list covers inside the minimum distance, exactly on it, in between, exactly on the
    // maximum and beyond it.
    const float distances[] = {0.5f, 1.0f, 10.0f, 50.0f, 90.0f, 100.0f, 200.0f};
    // Higher than any peak a wave of level 1 gives here, so the first comparison holds.
    float previous = 2.0f;
    for (const float distance : distances) {
        SCOPED_TRACE(distance);
        Voice voice = MakeVoice(tone, Vec3{0.0f, 0.0f, -distance}); // straight ahead
        const StereoPeak peak = MixOnce(voice, ListenerState());
        EXPECT_FLOAT_EQ(peak.left, peak.right);
        // Equal is allowed because the level is flat at both ends: 0.5 and 1 both give full
        // volume, 100 and 200 both give silence.
        EXPECT_LE(peak.left, previous);
        EXPECT_NEAR(peak.left, ComputeAttenuation(distance, 1.0f, 100.0f, RollOff::Linear), 1e-6f);
        previous = peak.left;
    }
    EXPECT_EQ(previous, 0.0f);
}

TEST(MixerTest, AttenuationFollowsTheRollOff)
{
    struct Case {
        float distance;
        RollOff rollOff;
        float expected;
    };
    // Between 10 and 100, linear at 55 gives (100 - 55) / 90 = 0.5 and inverse at 20 gives 10 / 20
    // = 0.5. Inverse at 150 would still give about 0.07, but beyond the maximum the result must be
    // zero.
    const Case cases[] = {
        {5.0f, RollOff::Linear, 1.0f},   {100.0f, RollOff::Linear, 0.0f}, {55.0f, RollOff::Linear, 0.5f},
        {20.0f, RollOff::Inverse, 0.5f}, {150.0f, RollOff::Inverse, 0.0f}, {10.0f, RollOff::Inverse, 1.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.distance);
        EXPECT_NEAR(ComputeAttenuation(test.distance, 10.0f, 100.0f, test.rollOff), test.expected, 1e-6f);
    }
}

TEST(MixerTest, PansTowardTheSideTheSoundIsOn)
{
    // The listener looks down -Z with +Y up, so +X is to its right.
    const WaveData tone = MakeConstantWave(1.0f, Frames);
    struct Case {
        const char* name;
        Vec3 position;
        float left;
        float right;
    };
    // A centred sound plays at full level on both sides, not at half on each, and a sound behind
    // is treated like one ahead.
    const Case cases[] = {
        {"right", {5.0f, 0.0f, 0.0f}, 0.0f, 1.0f},
        {"left", {-5.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
        {"ahead", {0.0f, 0.0f, -5.0f}, 1.0f, 1.0f},
        {"behind", {0.0f, 0.0f, 5.0f}, 1.0f, 1.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Voice voice = MakeVoice(tone, test.position);
        voice.maxDistance = 1000.0f;
        voice.minDistance = 10.0f; // no attenuation at 5 units
        const StereoPeak peak = MixOnce(voice, ListenerState());
        EXPECT_NEAR(peak.left, test.left, 1e-6f);
        EXPECT_NEAR(peak.right, test.right, 1e-6f);
    }
    // Half way to the right: the right side full, the left side reduced but audible.
    Voice voice = MakeVoice(tone, Vec3{5.0f, 0.0f, -5.0f});
    // The distance is the square root of 50, about 7.1, which is inside the minimum, so any
    // difference between the sides comes from panning.
    voice.minDistance = 10.0f;
    const StereoPeak peak = MixOnce(voice, ListenerState());
    EXPECT_FLOAT_EQ(peak.right, 1.0f);
    EXPECT_GT(peak.left, 0.1f);
    EXPECT_LT(peak.left, 0.9f);
}

TEST(MixerTest, HeadRelativeVoicesIgnoreDistanceAndPan)
{
    const WaveData tone = MakeConstantWave(1.0f, Frames);
    // At 500 units to the right, a positioned voice would be past the maximum distance of 100 and
    // silent.
    Voice voice = MakeVoice(tone, Vec3{500.0f, 0.0f, 0.0f});
    voice.positionMode = PositionMode::HeadRelative;
    voice.gain = 0.25f;
    const StereoPeak peak = MixOnce(voice, ListenerState());
    EXPECT_FLOAT_EQ(peak.left, 0.25f);
    EXPECT_FLOAT_EQ(peak.right, 0.25f);
}

TEST(MixerTest, AVoiceEndsWhenItRunsOutUnlessItLoops)
{
    // The wave has 32 frames and the buffer 64, so it runs out half way through the block.
    const WaveData tone = MakeConstantWave(1.0f, Frames / 2);
    Voice once = MakeVoice(tone, Vec3());
    std::vector<float> out(Frames * 2, 0.0f);
    MixVoice(once, ListenerState(), Spatial3DSettings(), Rate, out.data(), Frames);
    EXPECT_TRUE(once.finished);
    // Index 64 is the left sample of frame 32, the first one past the wave; the next check reads
    // frame 31, its last.
    EXPECT_EQ(out[(Frames / 2) * 2], 0.0f); // nothing after the end
    EXPECT_EQ(out[(Frames / 2 - 1) * 2], 1.0f);

    Voice looping = MakeVoice(tone, Vec3());
    looping.loop = true;
    std::vector<float> loopOut(Frames * 2, 0.0f);
    MixVoice(looping, ListenerState(), Spatial3DSettings(), Rate, loopOut.data(), Frames);
    // The 64 frames are exactly two passes of the wave, so the block ends right on the loop point
    // and the voice must still not count as finished.
    EXPECT_FALSE(looping.finished);
    EXPECT_EQ(loopOut[(Frames - 1) * 2], 1.0f);

    Voice paused = MakeVoice(tone, Vec3());
    paused.paused = true;
    std::vector<float> pausedOut(Frames * 2, 0.0f);
    MixVoice(paused, ListenerState(), Spatial3DSettings(), Rate, pausedOut.data(), Frames);
    // A paused voice keeps its place, so it can later go on from where it stopped.
    EXPECT_EQ(paused.cursor, 0.0);
    EXPECT_EQ(pausedOut[0], 0.0f);
}

TEST(MixerTest, ResamplesToTheOutputRate)
{
    const WaveData tone = MakeConstantWave(1.0f, Frames);
    Voice voice = MakeVoice(tone, Vec3());
    std::vector<float> out(Frames * 2, 0.0f);
    MixVoice(voice, ListenerState(), Spatial3DSettings(), Rate * 2, out.data(), Frames); // the output runs twice as fast
    // The cursor counts wave frames and moves by half a frame for each output frame: 64 * 0.5 =
    // 32. Half of the wave is left, so the voice isn't finished.
    EXPECT_DOUBLE_EQ(voice.cursor, Frames / 2.0);
    EXPECT_FALSE(voice.finished);
}

} // namespace
} // namespace Kestrum::Audio
