/*
 * Plays events and music from a small project held in memory and checks the recorded mix sample by
 * sample. The waves are constant levels or a plain sine, so a volume, layer, fade or pan shows
 * directly as a sample value and a pitch as a count of zero crossings. Each test gets a fresh
 * system, starts events, lets the recording pull the mix for a given time and compares it with
 * arithmetic on the project's numbers. The recording keeps growing through a test, so later checks
 * measure from a remembered start or an absolute time. Callbacks and instance counts are checked
 * after an Update.
 */
#include "platform/sound/EventSystem.h"
#include "tests/platform/sound/SoundLayerTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace Kestrum::Audio {
namespace {

using LayerTest::LevelStretch;
using LayerTest::MakeLevelWave;
using LayerTest::MakeSineWave;
using LayerTest::MemoryFiles;
using LayerTest::Recording;

constexpr std::uint32_t Rate = EventSystem::OutputRate;

// Each event isolates one way of shaping sound, so a failing test points at a single setting. The
// events under Test are 2D and untouched by distance; those under World are placed in space. The
// tests' expected values are worked out from these numbers, so changing one here means changing
// the checks too.
const char* const ShapingProject = "[Project]\n"
                                   "Name=Shaping\n"
                                   "[Event Test/Curves]\n"
                                   "Wave=level.wav\n"
                                   "Loop=1\n"
                                   "Mode=2D\n"
                                   "Parameter=Load,0,1\n"
                                   "Curve=Load,Volume,0:0.25,1:1\n"
                                   "Layer=layer.wav,Load,0.5,1\n"
                                   "[Event Test/Pitch]\n"
                                   "Wave=sine.wav\n"
                                   "Loop=1\n"
                                   "Mode=2D\n"
                                   "Parameter=Speed,0,1\n"
                                   "Curve=Speed,Pitch,0:1,1:2\n"
                                   "[Event Test/Sustain]\n"
                                   "Wave=sections.wav\n"
                                   "Mode=2D\n"
                                   "Parameter=Travel,0,1\n"
                                   "Parameter=Other,0,1\n"
                                   "Sustain=0.1,0.2,Travel\n"
                                   "[Event Test/Fade]\n"
                                   "Wave=level.wav\n"
                                   "Loop=1\n"
                                   "Mode=2D\n"
                                   "FadeOut=0.5\n"
                                   "[Event Test/Oldest]\n"
                                   "Wave=level.wav\n"
                                   "Loop=1\n"
                                   "Mode=2D\n"
                                   "MaxPlaybacks=2\n"
                                   "Steal=Oldest\n"
                                   "[Event Test/Quietest]\n"
                                   "Wave=level.wav\n"
                                   "Loop=1\n"
                                   "Mode=2D\n"
                                   "MaxPlaybacks=2\n"
                                   "Steal=Quietest\n"
                                   "[Event Test/Refuse]\n"
                                   "Wave=level.wav\n"
                                   "Loop=1\n"
                                   "Mode=2D\n"
                                   "MaxPlaybacks=2\n"
                                   "[Event World/Siren]\n"
                                   "Wave=sine.wav\n"
                                   "Loop=1\n"
                                   "MinDistance=1000\n"
                                   "MaxDistance=10000\n"
                                   "[Event World/Fall]\n"
                                   "Wave=level.wav\n"
                                   "Loop=1\n"
                                   "MinDistance=10\n"
                                   "MaxDistance=100\n"
                                   "RollOff=Linear\n"
                                   "[Music]\n"
                                   "Parameter=Intensity,0,1\n"
                                   "Cue=Title\n"
                                   "Segment=Title,low.wav,Intensity,0,0.5\n"
                                   "Segment=Title,high.wav,Intensity,0.5,1\n";

// Handed to an event by address as its user data, so it has to live as long as the event may still
// call back.
struct CallbackLog {
    int finished = 0;
    int stolen = 0;
};

void RecordCallback(Event*, const EventCallbackType type, void* const userData)
{
    CallbackLog& log = *static_cast<CallbackLog*>(userData);
    if (type == EventCallbackType::Finished)
        ++log.finished;
    if (type == EventCallbackType::Stolen)
        ++log.stolen;
}

// A system on the manual output whose mix the test records, with the shaping project loaded.
class EventShapingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file table is shared between tests, so what an earlier one left is removed first.
        MemoryFiles().clear();
        MemoryFiles()["media/level.wav"] = MakeLevelWave(Rate, {{1.0f, 0.5f}});
        MemoryFiles()["media/layer.wav"] = MakeLevelWave(Rate, {{1.0f, 0.25f}});
        MemoryFiles()["media/sine.wav"] = MakeSineWave(Rate, 1000.0f, 1.0f, 0.5f);
        // Three sections: 0.2 until 0.1 s, 0.4 until 0.2 s and 0.6 until 0.5 s. The different
        // levels tell which part of the wave is playing.
        MemoryFiles()["media/sections.wav"] = MakeLevelWave(Rate, {{0.1f, 0.2f}, {0.1f, 0.4f}, {0.3f, 0.6f}});
        MemoryFiles()["media/low.wav"] = MakeLevelWave(Rate, {{0.1f, 0.2f}});
        MemoryFiles()["media/high.wav"] = MakeLevelWave(Rate, {{0.1f, 0.6f}});
        ASSERT_EQ(EventSystem::Create(&m_system), Result::Ok);
        ASSERT_EQ(m_system->Init(32, OutputType::Manual), Result::Ok);
        ASSERT_EQ(m_system->SetFileSystem(LayerTest::MemoryFileCallbacks()), Result::Ok);
        // The file system and media path are in place before the project loads; the path plus a
        // wave's name in the project gives the keys used above.
        ASSERT_EQ(m_system->SetMediaPath("media/"), Result::Ok);
        EventProject* project = nullptr;
        ASSERT_EQ(m_system->Load(ShapingProject, static_cast<std::uint32_t>(std::strlen(ShapingProject)), &project),
                  Result::Ok);
        m_recording = new Recording(*m_system);
    }

    void TearDown() override
    {
        // The recording was built on the system, so it goes first.
        delete m_recording;
        if (m_system)
            m_system->Release();
    }

    // Fetches an instance without starting it, so a test can set its position or velocity before
    // the first sample is mixed. Returns null after a recorded failure; a fatal assertion cannot
    // be used in a function that returns a value.
    Event* Prepare(const char* name)
    {
        Event* event = nullptr;
        EXPECT_EQ(m_system->GetEvent(name, EventMode::Playable, &event), Result::Ok) << name;
        return event;
    }

    Event* Start(const char* name)
    {
        Event* const event = Prepare(name);
        if (event) {
            EXPECT_EQ(event->Start(), Result::Ok);
        }
        return event;
    }

    EventSystem* m_system = nullptr;
    Recording* m_recording = nullptr;
};

TEST_F(EventShapingTest, SettingAParameterMovesVolumeAndLayersFromTheNextSample)
{
    Event* const event = Start("Test/Curves");
    ASSERT_NE(event, nullptr);
    EventParameter* load = nullptr;
    ASSERT_EQ(event->GetParameter("Load", &load), Result::Ok);
    m_recording->Record(0.1f);
    // Load starts at 0, where the curve gives 0.25: a level of 0.125.
    EXPECT_NEAR(m_recording->Level(0.0f, 0.1f), 0.5f * 0.25f, 1e-4f); // layer silent below 0.5

    struct Case {
        float value;
        float expected; // (main + sounding layer) x volume curve
    };
    // The curve runs straight from 0.25 to 1, so a load of 0.5 gives 0.625 and 0.4 gives 0.55. The
    // layer sounds from exactly 0.5 upwards: 0.75 * 0.625 is 0.469, whereas at 0.4 only the main
    // wave plays, at 0.275.
    const Case cases[] = {
        {0.5f, (0.5f + 0.25f) * 0.625f},
        {1.0f, (0.5f + 0.25f) * 1.0f},
        {0.4f, 0.5f * 0.55f},
        {7.0f, (0.5f + 0.25f) * 1.0f}, // clamped to the range
        {-3.0f, 0.5f * 0.25f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.value);
        ASSERT_EQ(load->SetValue(test.value), Result::Ok);
        // Record returns the index of the first new sample. Checking that one and the last shows
        // that the value applies at once and in full, with no ramp.
        const std::size_t first = m_recording->Record(0.05f);
        EXPECT_NEAR(m_recording->Samples()[first], test.expected, 1e-4f);
        EXPECT_NEAR(m_recording->Samples().back(), test.expected, 1e-4f);
    }
    // NaN is refused and leaves the earlier value in place.
    EXPECT_EQ(load->SetValue(std::nanf("")), Result::InvalidParameter);
    float value = 0.0f;
    load->GetValue(value);
    EXPECT_FLOAT_EQ(value, 0.0f); // the last value set, -3 clamped
}

TEST_F(EventShapingTest, APitchCurveChangesTheRateOfZeroCrossings)
{
    Event* const event = Start("Test/Pitch");
    EventParameter* speed = nullptr;
    ASSERT_EQ(event->GetParameter("Speed", &speed), Result::Ok);
    // The wave is a 1000 Hz sine, and the curve multiplies its rate by 1 to 2: a speed of 0.5
    // gives 1.5, hence 1500 rising crossings in a second. Two are allowed for crossings at the
    // edges of the window.
    const float values[] = {0.0f, 1.0f, 0.5f};
    const std::uint32_t expected[] = {1000, 2000, 1500};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(values[i]);
        speed->SetValue(values[i]);
        const float start = m_recording->Seconds();
        m_recording->Record(1.0f);
        EXPECT_NEAR(static_cast<double>(m_recording->RisingZeroCrossings(start, start + 1.0f)), expected[i], 2.0);
    }
}

TEST_F(EventShapingTest, ASustainedSectionRepeatsUntilItsParameterIsKeyedOffThenPlaysToTheEnd)
{
    Event* const event = Start("Test/Sustain");
    CallbackLog log;
    event->SetCallback(&RecordCallback, &log);
    EventInfo info;
    event->GetInfo(info);
    EXPECT_EQ(info.lengthMilliseconds, -1); // held: no end until keyed off

    m_recording->Record(1.5f);
    EXPECT_NEAR(m_recording->At(0.05f), 0.2f, 1e-3f);
    // Without the sustain, 0.25 s would already be in the 0.6 section and 0.55 s past the end of
    // the wave.
    for (const float time : {0.15f, 0.25f, 0.55f, 1.0f, 1.45f})
        EXPECT_NEAR(m_recording->At(time), 0.4f, 1e-3f) << time; // the section from 0.1 to 0.2 s repeats

    // Keying off another parameter does not end the sustain.
    EventParameter* other = nullptr;
    ASSERT_EQ(event->GetParameter("Other", &other), Result::Ok);
    other->KeyOff();
    m_recording->Record(0.3f);
    EXPECT_NEAR(m_recording->Level(1.5f, 1.8f), 0.4f, 1e-3f);
    // Update comes before the count is read, so that a finish would have been reported by now.
    m_system->Update();
    EXPECT_EQ(log.finished, 0);

    EventParameter* travel = nullptr;
    ASSERT_EQ(event->GetParameter("Travel", &travel), Result::Ok);
    ASSERT_EQ(travel->KeyOff(), Result::Ok);
    const std::size_t keyOff = m_recording->Record(1.0f);
    // The rest of the section (at most 0.1 s), then the 0.3 s after it, then silence.
    const std::vector<float>& samples = m_recording->Samples();
    std::size_t released = 0;
    // The size stands for no silence found; the limit checked below then fails, as a whole second
    // was recorded after the key-off.
    std::size_t silentFrom = samples.size();
    for (std::size_t i = keyOff; i < samples.size(); ++i) {
        if (std::fabs(samples[i] - 0.6f) < 1e-3f)
            ++released;
        if (samples[i] == 0.0f && silentFrom == samples.size())
            silentFrom = i;
    }
    // The last section has to play once and in full: 0.3 s worth of samples at 0.6, give or take
    // two.
    EXPECT_NEAR(static_cast<double>(released), 0.3 * Rate, 2.0);
    // At most 0.1 s left of the repeating section plus the final 0.3 s, with two samples for
    // rounding.
    EXPECT_LE(silentFrom - keyOff, static_cast<std::size_t>(0.4 * Rate) + 2);
    for (std::size_t i = silentFrom; i < samples.size(); ++i)
        ASSERT_EQ(samples[i], 0.0f) << "sample " << i;
    m_system->Update();
    EXPECT_EQ(log.finished, 1);
    // The finished instance is gone after the Update, without a call to stop it.
    EXPECT_EQ(m_system->GetInstanceCount(), 0u);
}

TEST_F(EventShapingTest, AStopThatIsNotImmediateFadesOverTheEventsFadeOutTime)
{
    Event* const fading = Start("Test/Fade");
    CallbackLog log;
    fading->SetCallback(&RecordCallback, &log);
    m_recording->Record(0.1f);
    // A stop with false starts the fade; until it ends the event is still listed as playing,
    // marked as stopping.
    ASSERT_EQ(fading->Stop(false), Result::Ok);
    std::vector<PlayingEventRecord> playing;
    m_system->GetPlayingEvents(playing);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_TRUE(playing[0].stopping);

    m_recording->Record(0.7f);
    // A linear envelope from 0.5 down to 0 over 0.5 s.
    for (const float after : {0.0f, 0.125f, 0.25f, 0.375f, 0.49f})
        EXPECT_NEAR(m_recording->At(0.1f + after), 0.5f * (1.0f - after / 0.5f), 2e-3f) << after;
    // The fade began at 0.1 s and lasts 0.5, so the mix is exactly silent from 0.6 s on.
    EXPECT_EQ(m_recording->Level(0.6f, 0.8f), 0.0f);
    m_system->Update();
    EXPECT_EQ(log.finished, 1);

    // Stopped at once: the next sample is silent.
    Event* const cut = Start("Test/Fade");
    m_recording->Record(0.1f);
    EXPECT_NEAR(m_recording->Samples().back(), 0.5f, 1e-4f);
    ASSERT_EQ(cut->Stop(true), Result::Ok);
    // Record's result indexes the first sample after the stop. The samples are reached by
    // reference, so those just added are included.
    EXPECT_EQ(m_recording->Samples()[m_recording->Record(0.1f)], 0.0f);
    EXPECT_EQ(m_recording->Level(0.9f, 1.0f), 0.0f);

    // An immediate stop during a fade ends it at once.
    Event* const both = Start("Test/Fade");
    m_recording->Record(0.1f);
    both->Stop(false);
    m_recording->Record(0.1f);
    // A fifth of the fade has passed, so the event is still audible when the second stop arrives.
    EXPECT_GT(m_recording->Samples().back(), 0.0f);
    both->Stop(true);
    EXPECT_EQ(m_recording->Level(m_recording->Seconds() - 0.0f, 10.0f), 0.0f);
    EXPECT_EQ(m_recording->Samples()[m_recording->Record(0.05f)], 0.0f);
}

TEST_F(EventShapingTest, ThePlaybackLimitStealsWhatTheEventSays)
{
    struct Case {
        const char* event;
        bool thirdStarts;
        float expectedLevel; // volumes 0.4, 0.1, then 0.2, on a 0.5 wave
        int stolenOfFirst;
        int stolenOfSecond;
    };
    // Dropping the oldest removes the 0.4 instance and leaves 0.15; dropping the quietest removes
    // the 0.1 one and leaves 0.3. An event that names no Steal keeps both, at 0.25.
    const Case cases[] = {
        {"Test/Oldest", true, (0.1f + 0.2f) * 0.5f, 1, 0},
        {"Test/Quietest", true, (0.4f + 0.2f) * 0.5f, 0, 1},
        {"Test/Refuse", false, (0.4f + 0.1f) * 0.5f, 0, 0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.event);
        const float volumes[] = {0.4f, 0.1f, 0.2f};
        // Local to the case, yet the events hold their addresses. That works because every
        // instance is gone before the case ends, as the last check confirms.
        CallbackLog logs[3];
        Event* instances[3] = {};
        for (int i = 0; i < 3; ++i) {
            Event* event = nullptr;
            const Result result = m_system->GetEvent(test.event, EventMode::Playable, &event);
            if (i == 2 && !test.thirdStarts) {
                // The refusal comes from GetEvent, so there is no third instance to set up or
                // start.
                EXPECT_EQ(result, Result::EventMaxPlaybacks);
                break;
            }
            ASSERT_EQ(result, Result::Ok);
            event->SetPropertyByIndex(EventProperty::Volume, volumes[i]);
            event->SetCallback(&RecordCallback, &logs[i]);
            event->Start();
            instances[i] = event;
        }
        const float start = m_recording->Seconds();
        m_recording->Record(0.05f);
        EXPECT_NEAR(m_recording->Level(start, start + 0.05f), test.expectedLevel, 1e-4f);
        m_system->Update();
        EXPECT_EQ(logs[0].stolen, test.stolenOfFirst);
        EXPECT_EQ(logs[1].stolen, test.stolenOfSecond);
        for (int i = 0; i < 3; ++i) {
            // A stolen instance has already lost its playback, so only the others are stopped. The
            // Update that follows clears them, so the next case starts with its whole limit free.
            if (instances[i] && logs[i].stolen == 0)
                instances[i]->Stop(true);
        }
        m_system->Update();
        ASSERT_EQ(m_system->GetInstanceCount(), 0u);
    }
}

TEST_F(EventShapingTest, VelocitiesAndTheDopplerAndDistanceSettingsShiftThePitch)
{
    struct Case {
        const char* name;
        Vec3 sourceVelocity;
        Vec3 listenerVelocity;
        float dopplerScale;
        float distanceFactor;
        double expectedCrossings; // 1000 Hz heard for one second
    };
    // The siren is 100 units ahead (-z) of the listener at the origin; sound travels 340 x factor units/s.
    const Case cases[] = {
        {"still", {}, {}, 1.0f, 1.0f, 1000.0},
        {"source closing in", {0.0f, 0.0f, 34.0f}, {}, 1.0f, 1.0f, 1000.0 * 340.0 / 306.0},
        {"source moving away", {0.0f, 0.0f, -34.0f}, {}, 1.0f, 1.0f, 1000.0 * 340.0 / 374.0},
        {"listener closing in", {}, {0.0f, 0.0f, -34.0f}, 1.0f, 1.0f, 1000.0 * 374.0 / 340.0},
        {"moving across", {34.0f, 0.0f, 0.0f}, {}, 1.0f, 1.0f, 1000.0},
        {"doppler off", {0.0f, 0.0f, 34.0f}, {}, 0.0f, 1.0f, 1000.0},
        {"doppler doubled", {0.0f, 0.0f, 34.0f}, {}, 2.0f, 1.0f, 1000.0 * 340.0 / 272.0},
        {"units of decimetres", {0.0f, 0.0f, 34.0f}, {}, 1.0f, 10.0f, 1000.0 * 3400.0 / 3366.0},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(m_system->Set3DSettings(test.dopplerScale, test.distanceFactor, 1.0f), Result::Ok);
        const Vec3 origin;
        m_system->Set3DListenerAttributes(0, &origin, &test.listenerVelocity, nullptr, nullptr);
        Event* const siren = Prepare("World/Siren");
        const Vec3 position{0.0f, 0.0f, -100.0f};
        // The position is set once and the velocity only shifts the pitch, so the source stays 100
        // units away. That is inside its minimum distance of 1000.
        siren->Set3DAttributes(&position, &test.sourceVelocity);
        siren->Start();
        // Earlier cases are still in the recording, so the window starts at its present end.
        const float start = m_recording->Seconds();
        m_recording->Record(1.0f);
        EXPECT_NEAR(static_cast<double>(m_recording->RisingZeroCrossings(start, start + 1.0f)), test.expectedCrossings,
                    2.0);
        // Stopped before the next case, whose crossings would otherwise mix with this siren's.
        siren->Stop(true);
    }
    // A distance factor of 0 and a negative doppler scale are refused, while a doppler scale of 0
    // is valid and turns the effect off.
    EXPECT_EQ(m_system->Set3DSettings(1.0f, 0.0f, 1.0f), Result::InvalidParameter);
    EXPECT_EQ(m_system->Set3DSettings(-1.0f, 1.0f, 1.0f), Result::InvalidParameter);
}

TEST_F(EventShapingTest, PositionsAndVelocitiesThatAreNotFiniteAreRefusedAndKeepTheMixClean)
{
    ASSERT_EQ(m_system->Set3DSettings(1.0f, 1.0f, 1.0f), Result::Ok);
    Event* const fall = Prepare("World/Fall");
    const Vec3 ahead{0.0f, 0.0f, -55.0f};
    ASSERT_EQ(fall->Set3DAttributes(&ahead, nullptr), Result::Ok);
    fall->Start();
    const float nan = std::nanf("");
    const float infinity = std::numeric_limits<float>::infinity();
    // Covers each axis and each kind of bad value: NaN, infinity and negative infinity.
    const Vec3 bad[] = {{nan, 0.0f, 0.0f}, {0.0f, infinity, 0.0f}, {0.0f, 0.0f, -infinity}};
    for (const Vec3& value : bad) {
        // Passes one attribute at a time and null for the others, so each refusal is down to the
        // value under test.
        EXPECT_EQ(fall->Set3DAttributes(&value, nullptr), Result::InvalidParameter);
        EXPECT_EQ(fall->Set3DAttributes(nullptr, &value), Result::InvalidParameter);
        EXPECT_EQ(m_system->Set3DListenerAttributes(0, &value, nullptr, nullptr, nullptr), Result::InvalidParameter);
        EXPECT_EQ(m_system->Set3DListenerAttributes(0, nullptr, &value, nullptr, nullptr), Result::InvalidParameter);
        EXPECT_EQ(m_system->Set3DListenerAttributes(0, nullptr, nullptr, &value, nullptr), Result::InvalidParameter);
    }
    m_recording->Record(0.02f);
    // At 55 units the linear roll-off from 10 to 100 is half way, so the 0.5 wave sounds at 0.25.
    // Getting that level shows that the refused calls left the earlier position alone; a NaN let
    // into the gain would have spread to the samples.
    EXPECT_NEAR(m_recording->Level(0.0f, 0.02f), 0.25f, 1e-4f);
}

TEST_F(EventShapingTest, DistanceRollOffScaleAndPanShapeTheLevel)
{
    struct Case {
        const char* name;
        Vec3 position;
        float rollOffScale;
        float expectedLeft; // 0.5 wave, linear roll-off from 10 to 100
    };
    // The scale multiplies the loss, not the level. Half way out the loss is 0.5: halved it leaves
    // 0.75, at 0 it leaves the full level and doubled it leaves nothing. A source straight ahead
    // reaches the left channel undiminished by pan, and one to the right does not reach it.
    const Case cases[] = {
        {"half way ahead", {0.0f, 0.0f, -55.0f}, 1.0f, 0.5f * 0.5f},
        {"roll-off halved", {0.0f, 0.0f, -55.0f}, 0.5f, 0.5f * 0.75f},
        {"roll-off off", {0.0f, 0.0f, -55.0f}, 0.0f, 0.5f},
        {"roll-off doubled", {0.0f, 0.0f, -55.0f}, 2.0f, 0.0f},
        {"to the left", {-55.0f, 0.0f, 0.0f}, 1.0f, 0.5f * 0.5f},
        {"to the right", {55.0f, 0.0f, 0.0f}, 1.0f, 0.0f},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        ASSERT_EQ(m_system->Set3DSettings(1.0f, 1.0f, test.rollOffScale), Result::Ok);
        Event* const fall = Prepare("World/Fall");
        fall->Set3DAttributes(&test.position, nullptr);
        fall->Start();
        const float start = m_recording->Seconds();
        m_recording->Record(0.02f);
        EXPECT_NEAR(m_recording->Level(start, start + 0.02f), test.expectedLeft, 1e-4f);
        fall->Stop(true);
    }
}

TEST_F(EventShapingTest, TheMusicParameterPicksTheSegmentThatFollowsAtTheSegmentsEnd)
{
    MusicSystem* music = nullptr;
    ASSERT_EQ(m_system->GetMusicSystem(&music), Result::Ok);
    ASSERT_EQ(music->LoadSoundData(), Result::Ok);
    MusicEntryInfo title;
    MusicEntryInfo intensity;
    // Cues and parameters are looked up by index, but the prompt and the parameter setter take the
    // id found in the entry.
    ASSERT_EQ(music->GetCue(0, title), Result::Ok);
    ASSERT_EQ(music->GetParameter(0, intensity), Result::Ok);
    MusicPrompt* prompt = nullptr;
    ASSERT_EQ(music->PreparePrompt(title.id, &prompt), Result::Ok);
    ASSERT_EQ(prompt->Begin(), Result::Ok);

    // Low (0.2) segments of 0.1 s repeat while the intensity stays low.
    m_recording->Record(0.25f);
    EXPECT_NEAR(m_recording->Level(0.0f, 0.25f), 0.2f, 1e-4f);
    // Set halfway through the third low segment, which runs from 0.2 to 0.3 s, so the change has
    // to wait for its end.
    ASSERT_EQ(music->SetParameterValue(intensity.id, 0.9f), Result::Ok);
    m_recording->Record(0.25f);
    // The low segment in play ends at 0.3 s; the high (0.6) one follows, and repeats.
    EXPECT_NEAR(m_recording->Level(0.25f, 0.3f), 0.2f, 1e-4f);
    // The last low sample and the first high one are neighbours, so the segments join without a
    // gap or a blend.
    EXPECT_NEAR(m_recording->At(0.3f - 1.0f / Rate), 0.2f, 1e-4f);
    EXPECT_NEAR(m_recording->At(0.3f), 0.6f, 1e-4f);
    EXPECT_NEAR(m_recording->Level(0.3f, 0.5f), 0.6f, 1e-4f);
    std::vector<PlayingMusicRecord> playing;
    m_system->GetPlayingMusic(playing);
    ASSERT_EQ(playing.size(), 1u);
    // Segments count from 0 in the order the project lists them, so 1 is the high one.
    EXPECT_EQ(playing[0].segment, 1u);
    EXPECT_EQ(playing[0].wave, "high.wav");

    EXPECT_EQ(music->SetParameterValue(intensity.id, std::nanf("")), Result::InvalidParameter);
    // Set at 0.5 s, exactly where one high segment ends. The segment starting there is still
    // expected to be high, and the low one comes only at 0.6 s: the successor at that boundary
    // does not yet reflect the new value.
    ASSERT_EQ(music->SetParameterValue(intensity.id, 0.1f), Result::Ok);
    m_recording->Record(0.2f);
    EXPECT_NEAR(m_recording->Level(0.5f, 0.6f), 0.6f, 1e-4f);
    EXPECT_NEAR(m_recording->Level(0.6f, 0.7f), 0.2f, 1e-4f);
    // The prompt is released before the sound data it plays from.
    prompt->Release();
    music->FreeSoundData();
}

} // namespace
} // namespace Kestrum::Audio
