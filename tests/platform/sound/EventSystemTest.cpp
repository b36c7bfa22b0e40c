/*
 * Drives the event layer end to end through an output mode in which sound time moves when a test
 * calls Mix, so the results don't depend on a clock or a sound device. The fixture fills a shared
 * in-memory file table with small waves, creates a system over it, and each test then loads a
 * project text, looks up events, starts them and checks the playing records, callbacks and return
 * codes. Mix plays sounds forward, while Update is called before checking that ended instances
 * were reported and freed. The tests at the end work without the fixture, because they change
 * process-wide state: the SDL driver variable and the sound memory pool.
 */
#include "platform/sound/EventSystem.h"
#include "tests/platform/sound/SoundLayerTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace Kestrum::Audio {
namespace {

using LayerTest::MemoryFiles;

// Tests depend on these exact values, such as the 0.5 volume, the 10 to 100 distance range and the
// limit of two playbacks. World/Broken names a wave that SetUp never stores, so the project loads
// but that event's sound can't.
const char* const ProjectText = "[Project]\n"
                                "Name=Test\n"
                                "[Category sfx]\n"
                                "[Category music]\n"
                                "[Event UI/Click]\n"
                                "Category=sfx\n"
                                "Wave=click.wav\n"
                                "Mode=2D\n"
                                "Volume=0.5\n"
                                "[Event World/Hum]\n"
                                "Category=sfx\n"
                                "Wave=hum.wav\n"
                                "Loop=1\n"
                                "MinDistance=10\n"
                                "MaxDistance=100\n"
                                "RollOff=Linear\n"
                                "MaxPlaybacks=2\n"
                                "Parameter=Speed,0,10,1\n"
                                "[Event World/Broken]\n"
                                "Wave=missing.wav\n"
                                "[Music]\n"
                                "Category=music\n"
                                "Cue=Title,title.wav\n"
                                "Cue=Level,level.wav\n"
                                "Parameter=Intensity,0,1\n";

class EventSystemTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The file table outlives a single test, so entries left by an earlier one must go before
        // new ones are added.
        MemoryFiles().clear();
        // 800 samples at 8000 Hz last 100 ms, the length that the play-out test expects and mixes
        // past.
        MemoryFiles()["media/click.wav"] = EncodeWave(1, 8000, 16, std::vector<float>(800, 0.5f));
        MemoryFiles()["media/hum.wav"] = EncodeWave(1, 8000, 8, std::vector<float>(400, 0.25f));
        MemoryFiles()["media/title.wav"] = EncodeWave(2, 8000, 16, std::vector<float>(1600, 0.1f));
        MemoryFiles()["media/level.wav"] = EncodeWave(1, 8000, 16, std::vector<float>(800, 0.2f));
        ASSERT_EQ(EventSystem::Create(&m_system), Result::Ok);
        ASSERT_EQ(m_system->Init(16, OutputType::Manual), Result::Ok);
        ASSERT_EQ(m_system->SetFileSystem(LayerTest::MemoryFileCallbacks()), Result::Ok);
        // The path is put in front of the wave names from the project, so "click.wav" is found
        // under the key "media/click.wav".
        ASSERT_EQ(m_system->SetMediaPath("media/"), Result::Ok);
    }

    void TearDown() override
    {
        // GoogleTest runs TearDown even when an ASSERT in SetUp failed, so the system may still be
        // null here.
        if (m_system)
            m_system->Release();
    }

    // Returns what Load left in the pointer, which stays null if nothing was stored. A failure is
    // recorded with EXPECT, because ASSERT can't be used in a function that returns a value.
    EventProject* LoadProject(const char* text = ProjectText)
    {
        EventProject* project = nullptr;
        EXPECT_EQ(m_system->Load(text, static_cast<std::uint32_t>(std::strlen(text)), &project), Result::Ok);
        return project;
    }

    // Looks up a playable instance and starts it. The result can be null after a failed lookup, so
    // a caller that needs the event should check it.
    Event* StartEvent(const char* name)
    {
        Event* event = nullptr;
        EXPECT_EQ(m_system->GetEvent(name, EventMode::Playable, &event), Result::Ok);
        if (event) {
            EXPECT_EQ(event->Start(), Result::Ok);
        }
        return event;
    }

    // Tests index this list by position and rely on the order in which events were started: the
    // first one started is record 0.
    std::vector<PlayingEventRecord> Playing() const
    {
        std::vector<PlayingEventRecord> records;
        m_system->GetPlayingEvents(records);
        return records;
    }

    void MixFrames(std::uint32_t frames)
    {
        // The output is interleaved stereo, two floats for each frame.
        std::vector<float> out(frames * 2);
        m_system->Mix(out.data(), frames);
    }

    EventSystem* m_system = nullptr;
};

struct CallbackLog {
    int finished = 0;
    void* lastUserData = nullptr;
};

// The user data must point to a CallbackLog that is still alive when the event finishes. Other
// callback types are ignored, so the count covers finishes alone.
void RecordCallback(Event*, EventCallbackType type, void* userData)
{
    if (type == EventCallbackType::Finished)
        ++static_cast<CallbackLog*>(userData)->finished;
}

TEST_F(EventSystemTest, PlayingEventsShowInTheInspection)
{
    LoadProject();
    // Started before the click so that it takes record 0 below.
    Event* const hum = StartEvent("World/Hum");
    ASSERT_NE(hum, nullptr);
    const Vec3 position{0.0f, 0.0f, -55.0f};
    hum->Set3DAttributes(&position, nullptr);
    EventParameter* speed = nullptr;
    ASSERT_EQ(hum->GetParameter("Speed", &speed), Result::Ok);
    speed->SetValue(4.0f);
    StartEvent("Test/UI/Click"); // the project's name may lead

    const std::vector<PlayingEventRecord> records = Playing();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].event, "World/Hum");
    EXPECT_EQ(records[0].project, "Test");
    EXPECT_EQ(records[0].category, "sfx");
    EXPECT_FALSE(records[0].is2D);
    EXPECT_FLOAT_EQ(records[0].position.z, -55.0f);
    // The gain is (100 - 55) / (100 - 10) = 45 / 90 = 0.5. The sound lies straight ahead, so
    // panning takes nothing from the left side.
    EXPECT_NEAR(records[0].leftGain, 0.5f, 1e-6f); // linear roll-off half way from 10 to 100
    ASSERT_EQ(records[0].parameters.size(), 1u);
    EXPECT_EQ(records[0].parameters[0].first, "Speed");
    EXPECT_FLOAT_EQ(records[0].parameters[0].second, 4.0f);
    // The event was looked up with the project name in front, but the record carries the name
    // without it.
    EXPECT_EQ(records[1].event, "UI/Click");
    EXPECT_TRUE(records[1].is2D);
    EXPECT_FLOAT_EQ(records[1].volume, 0.5f);
}

TEST_F(EventSystemTest, AnInstanceThatPlaysOutIsReportedOnceAndFreed)
{
    LoadProject();
    Event* const click = StartEvent("UI/Click");
    CallbackLog log;
    // The log lives on the stack. The instance is gone before the test returns, so nothing can
    // report to the log after that.
    click->SetCallback(&RecordCallback, &log);
    EventInfo info;
    click->GetInfo(info);
    EXPECT_EQ(info.lengthMilliseconds, 100);
    EXPECT_EQ(info.instancesActive, 1u);

    // A twentieth of a second is 50 ms of the 100 ms wave, so the event must still be running at
    // the first Update.
    MixFrames(EventSystem::OutputRate / 20); // half of it
    m_system->Update();
    EXPECT_EQ(log.finished, 0);
    // Another 100 ms brings the total to 150 ms, well past the end of the wave.
    MixFrames(EventSystem::OutputRate / 10);
    m_system->Update();
    EXPECT_EQ(log.finished, 1);
    EXPECT_EQ(m_system->GetInstanceCount(), 0u);
    // A further Update with no instance left must not report the same finish again.
    m_system->Update();
    EXPECT_EQ(log.finished, 1);
}

TEST_F(EventSystemTest, StoppingEndsTheInstanceAtTheNextUpdate)
{
    LoadProject();
    Event* const hum = StartEvent("World/Hum");
    CallbackLog log;
    hum->SetCallback(&RecordCallback, &log);
    EventInfo info;
    hum->GetInfo(info);
    EXPECT_EQ(info.lengthMilliseconds, -1); // looping: no end
    // One second of output covers the 50 ms hum wave (400 samples at 8000 Hz) twenty times over,
    // so a loop that failed would show up as a finish.
    MixFrames(EventSystem::OutputRate);
    m_system->Update();
    EXPECT_EQ(log.finished, 0);
    hum->Stop(false);
    // The stopped event leaves the playing list at once, before Update has run. The callback and
    // the instance count are checked after it.
    EXPECT_TRUE(Playing().empty());
    m_system->Update();
    EXPECT_EQ(log.finished, 1);
    EXPECT_EQ(m_system->GetInstanceCount(), 0u);
}

TEST_F(EventSystemTest, CategoriesScalePauseAndMuteTheirEvents)
{
    LoadProject();
    StartEvent("UI/Click");
    EventCategory* master = nullptr;
    EventCategory* sfx = nullptr;
    // The project text declares no "master" category, yet the lookup must succeed, unlike the one
    // for the undeclared "voices" below.
    ASSERT_EQ(m_system->GetCategory("master", &master), Result::Ok);
    ASSERT_EQ(m_system->GetCategory("sfx", &sfx), Result::Ok);
    EventCategory* none = nullptr;
    EXPECT_EQ(m_system->GetCategory("voices", &none), Result::CategoryNotFound);

    master->SetVolume(0.5f);
    sfx->SetVolume(0.5f);
    // The event's own volume and both categories multiply: 0.5 * 0.5 * 0.5 = 0.125.
    EXPECT_FLOAT_EQ(Playing()[0].volume, 0.125f);
    EXPECT_EQ(sfx->SetVolume(2.0f), Result::InvalidParameter);

    // The click belongs to sfx, so this shows that a pause on master reaches events in the
    // categories below it.
    master->SetPaused(true);
    EXPECT_TRUE(Playing()[0].paused);
    std::vector<float> out(64);
    // 32 frames fill the 64 floats. The click wave has a constant non-zero level, so one that kept
    // playing would be heard here.
    m_system->Mix(out.data(), 32);
    for (const float sample : out)
        EXPECT_EQ(sample, 0.0f);
    master->SetPaused(false);
    EXPECT_FALSE(Playing()[0].paused);

    sfx->SetMute(true);
    // A muted event stays in the playing list and reports a volume of zero.
    EXPECT_FLOAT_EQ(Playing()[0].volume, 0.0f);
}

TEST_F(EventSystemTest, InformationOnlyLookupsStartNothingAndLoadNothing)
{
    LoadProject();
    Event* info = nullptr;
    ASSERT_EQ(m_system->GetEvent("World/Hum", EventMode::InfoOnly, &info), Result::Ok);
    EXPECT_FALSE(info->IsInstance());
    // An information-only event is a description and not an instance, so it can't be started.
    EXPECT_EQ(info->Start(), Result::InvalidParameter);
    EXPECT_EQ(m_system->GetInstanceCount(), 0u);
    float value = 0.0f;
    ASSERT_EQ(info->GetPropertyByIndex(EventProperty::MinDistance, value), Result::Ok);
    EXPECT_FLOAT_EQ(value, 10.0f);
    ASSERT_EQ(info->GetPropertyByIndex(EventProperty::RollOff, value), Result::Ok);
    // Properties come back as floats whatever their type, so the roll-off enum value is compared
    // after a cast.
    EXPECT_EQ(value, static_cast<float>(RollOff::Linear));

    EventInfo eventInfo;
    info->GetInfo(eventInfo);
    Event* byGuid = nullptr;
    ASSERT_EQ(m_system->GetEventByGuid(eventInfo.guid, EventMode::InfoOnly, &byGuid), Result::Ok);
    // Looking the event up by name or by guid must give the very same object, not a copy.
    EXPECT_EQ(byGuid, info);
    EXPECT_EQ(m_system->GetEventByGuid(Guid(), EventMode::InfoOnly, &byGuid), Result::EventNotFound);
    EXPECT_EQ(m_system->GetEvent("World/None", EventMode::InfoOnly, &byGuid), Result::EventNotFound);
}

TEST_F(EventSystemTest, AnEventWhoseWaveIsMissingReportsAnErrorState)
{
    LoadProject();
    Event* broken = nullptr;
    // Loading data for a missing wave still returns Ok and hands out the event. The failure shows
    // in its state.
    ASSERT_EQ(m_system->GetEvent("World/Broken", EventMode::LoadData, &broken), Result::Ok);
    std::uint32_t state = 0;
    broken->GetState(state);
    // The state is a set of bits, so the error flag is masked out instead of comparing the whole
    // value.
    EXPECT_NE(state & EventStateError, 0u);
    EXPECT_NE(m_system->GetEvent("World/Broken", EventMode::Playable, &broken), Result::Ok);
    // The pointer held a valid event from the first lookup, so this proves that a failed call
    // resets it to null.
    EXPECT_EQ(broken, nullptr);
}

TEST_F(EventSystemTest, MaxPlaybacksLimitsInstances)
{
    LoadProject();
    StartEvent("World/Hum");
    StartEvent("World/Hum");
    Event* third = nullptr;
    // The project sets MaxPlaybacks=2 for this event. The refusal comes from the lookup itself,
    // before there is anything to start.
    EXPECT_EQ(m_system->GetEvent("World/Hum", EventMode::Playable, &third), Result::EventMaxPlaybacks);
}

TEST_F(EventSystemTest, ProjectsAreFoundByNameReleasedWhenIdleAndRefusedOnAConflict)
{
    EventProject* const project = LoadProject();
    ASSERT_NE(project, nullptr);
    EventProject* found = nullptr;
    ASSERT_EQ(m_system->GetProject("Test", &found), Result::Ok);
    EXPECT_EQ(found, project);
    // The events are UI/Click, World/Hum and World/Broken; one with a missing wave still counts.
    EXPECT_EQ(project->GetEventCount(), 3u);

    EventProject* second = nullptr;
    // Loading the same text again repeats the same events, and their guids clash with those
    // already loaded.
    EXPECT_EQ(m_system->Load(ProjectText, static_cast<std::uint32_t>(std::strlen(ProjectText)), &second),
              Result::EventGuidConflict);
    EXPECT_EQ(second, nullptr);
    const char* const broken = "[Project]\nName=X\n[Event A]\n";
    EXPECT_EQ(m_system->Load(broken, static_cast<std::uint32_t>(std::strlen(broken)), &second), Result::ProjectFormat);
    // Neither failed load may leave a project behind.
    EXPECT_EQ(m_system->GetProjectCount(), 1u);

    Event* const hum = StartEvent("World/Hum");
    // A project with a live instance refuses to be released. The event must be stopped and an
    // Update run first, as the next lines do.
    EXPECT_EQ(project->Release(), Result::InvalidParameter);
    hum->Stop(true);
    m_system->Update();
    EXPECT_EQ(project->Release(), Result::Ok);
    EXPECT_EQ(m_system->GetProject("Test", &found), Result::ProjectNotFound);
}

TEST_F(EventSystemTest, MusicCuesPlayThroughPrompts)
{
    MusicSystem* music = nullptr;
    // There is no music system to get until a project with a [Music] section is loaded.
    EXPECT_EQ(m_system->GetMusicSystem(&music), Result::MusicNotFound);
    LoadProject();
    ASSERT_EQ(m_system->GetMusicSystem(&music), Result::Ok);
    ASSERT_EQ(music->GetCueCount(), 2u);
    ASSERT_EQ(music->GetParameterCount(), 1u);
    MusicEntryInfo title;
    MusicEntryInfo level;
    MusicEntryInfo intensity;
    music->GetCue(0, title);
    music->GetCue(1, level);
    music->GetParameter(0, intensity);
    EXPECT_STREQ(title.name, "Title");
    // Cues and parameters are addressed by these ids, which the project text doesn't give, so the
    // tests read them from the entry info.
    EXPECT_NE(title.id, level.id);
    // The music's waves are loaded before a prompt is prepared and begun.
    ASSERT_EQ(music->LoadSoundData(), Result::Ok);

    MusicPrompt* prompt = nullptr;
    EXPECT_EQ(music->PreparePrompt(9999, &prompt), Result::CueNotFound);
    ASSERT_EQ(music->PreparePrompt(title.id, &prompt), Result::Ok);
    ASSERT_EQ(prompt->Begin(), Result::Ok);
    std::vector<PlayingMusicRecord> playing;
    m_system->GetPlayingMusic(playing);
    ASSERT_EQ(playing.size(), 1u);
    EXPECT_EQ(playing[0].cue, "Title");
    std::vector<float> out(200);
    m_system->Mix(out.data(), 100);
    // The title wave has a constant level of 0.1. The tolerance leaves room for rounding to 16
    // bits.
    EXPECT_NEAR(out[0], 0.1f, 1e-3f);

    EXPECT_EQ(music->SetParameterValue(intensity.id, 0.75f), Result::Ok);
    float value = 0.0f;
    music->GetParameterValue(intensity.id, value);
    EXPECT_FLOAT_EQ(value, 0.75f);
    // A cue's id isn't accepted where a parameter's id is wanted.
    EXPECT_EQ(music->SetParameterValue(title.id, 1.0f), Result::ParameterNotFound);

    // Ending a prompt takes its music off the playing list straight away, with no Update in
    // between.
    prompt->End();
    m_system->GetPlayingMusic(playing);
    EXPECT_TRUE(playing.empty());

    // A released prompt's music plays on until the music's data is freed.
    prompt->Begin();
    prompt->Release();
    m_system->GetPlayingMusic(playing);
    EXPECT_EQ(playing.size(), 1u);
    music->FreeSoundData();
    m_system->GetPlayingMusic(playing);
    EXPECT_TRUE(playing.empty());
}

TEST_F(EventSystemTest, NoSoundOutputMovesSoundsOnInUpdate)
{
    // This is a second system, alive next to the one the fixture made. It has no project, so
    // Update runs with nothing playing.
    EventSystem* system = nullptr;
    ASSERT_EQ(EventSystem::Create(&system), Result::Ok);
    ASSERT_EQ(system->Init(8, OutputType::NoSound), Result::Ok);
    EXPECT_EQ(system->GetOutputType(), OutputType::NoSound);
    EXPECT_EQ(system->Update(), Result::Ok);
    system->Release();
}

TEST(EventSystemOutputTest, OpensTheDummyDeviceAndFailsWithoutAnyDriver)
{
    struct Case {
        const char* driver;
        Result expected;
    };
    // SDL chooses its audio driver by name from this variable. "dummy" is a driver built into SDL
    // that needs no sound hardware.
    const Case cases[] = {{"dummy", Result::Ok}, {"kestrum-no-such-driver", Result::OutputInitFailed}};
    const char* const previous = std::getenv("SDL_AUDIODRIVER");
    // The text is copied because a later setenv may invalidate the pointer from getenv. The
    // pointer itself is used afterwards just to tell an unset variable from an empty one.
    const std::string saved = previous ? previous : "";
    for (const Case& test : cases) {
        SCOPED_TRACE(test.driver);
        // Must be set before Init, which opens the device.
        setenv("SDL_AUDIODRIVER", test.driver, 1);
        EventSystem* system = nullptr;
        ASSERT_EQ(EventSystem::Create(&system), Result::Ok);
        EXPECT_EQ(system->Init(8, OutputType::Device), test.expected);
        // The system is released after a failed Init as well.
        system->Release();
    }
    if (previous)
        setenv("SDL_AUDIODRIVER", saved.c_str(), 1);
    else
        unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioMemoryTest, BlocksComeFromThePoolOnceItIsSet)
{
    // The pool is process-wide, so a test that sets it must start without one and shut it down at
    // the end.
    ASSERT_FALSE(HasMemoryPool());
    std::vector<std::uint8_t> pool(64 * 1024);
    ASSERT_TRUE(InitializeMemory(pool.data(), pool.size(), 0));
    // A second call is refused while a pool is in place.
    EXPECT_FALSE(InitializeMemory(pool.data(), pool.size()));
    void* const a = Allocate(1000);
    void* const b = Allocate(2000);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_GE(static_cast<std::uint8_t*>(a), pool.data());
    EXPECT_LT(static_cast<std::uint8_t*>(b), pool.data() + pool.size());
    // Blocks must be aligned to 16 bytes even though the requested sizes, 1000 and 2000, aren't
    // both multiples of 16.
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % 16, 0u);
    EXPECT_GE(GetMemoryUsed(), 3000u);
    EXPECT_EQ(Allocate(pool.size()), nullptr); // too large for the pool
    Free(a);
    Free(b);
    EXPECT_EQ(GetMemoryUsed(), 0u);
    // Freed neighbours merge: the whole pool can be taken again.
    void* const large = Allocate(60 * 1024);
    EXPECT_NE(large, nullptr);
    Free(large);
    ShutdownMemory();
    EXPECT_FALSE(HasMemoryPool());
}

TEST(AudioMemoryTest, AFullPoolRefusesLoadsWithAMessageAndKeepsWhatPlays)
{
    // This test has no fixture to clear the table. It also sets no media path, so the keys below
    // have no folder in front.
    LayerTest::MemoryFiles().clear();
    // 2 s of 16-bit samples: 192 KB of file and 384 KB decoded, more than the pool holds.
    LayerTest::MemoryFiles()["big.wav"] = LayerTest::MakeLevelWave(EventSystem::OutputRate, {{2.0f, 0.5f}});
    // A two-hundredth of the big wave's length: about 960 bytes of file and 1920 decoded, which
    // fits easily.
    LayerTest::MemoryFiles()["small.wav"] = LayerTest::MakeLevelWave(EventSystem::OutputRate, {{0.01f, 0.5f}});
    std::vector<std::uint8_t> pool(512 * 1024);
    const std::size_t reserve = 64 * 1024;
    // With 64 KB of the 512 KB held back as a reserve, ordinary blocks may use up to 448 KB. The
    // pool must be set before the system is created, because the system is itself allocated from
    // it.
    ASSERT_TRUE(InitializeMemory(pool.data(), pool.size(), reserve));
    const auto inPool = [&pool](const void* block) {
        return static_cast<const std::uint8_t*>(block) >= pool.data() &&
               static_cast<const std::uint8_t*>(block) < pool.data() + pool.size();
    };
    EventSystem* system = nullptr;
    ASSERT_EQ(EventSystem::Create(&system), Result::Ok);
    EXPECT_TRUE(inPool(system));
    ASSERT_EQ(system->Init(8, OutputType::Manual), Result::Ok);
    system->SetFileSystem(LayerTest::MemoryFileCallbacks());
    const char* const text = "[Project]\nName=P\n[Event Big]\nWave=big.wav\n[Event Small]\nWave=small.wav\nMode=2D\n";
    EventProject* project = nullptr;
    ASSERT_EQ(system->Load(text, static_cast<std::uint32_t>(std::strlen(text)), &project), Result::Ok);

    Event* small = nullptr;
    ASSERT_EQ(system->GetEvent("Small", EventMode::Playable, &small), Result::Ok);
    EXPECT_TRUE(inPool(small));
    // Started before the pool runs short, so that the mix near the end can show that the refused
    // loads didn't disturb it.
    small->Start();

    ::testing::internal::CaptureStderr();
    Event* big = nullptr;
    EXPECT_EQ(system->GetEvent("Big", EventMode::Playable, &big), Result::OutOfMemory);
    EXPECT_EQ(big, nullptr);
    // This call also ends the capture, which must happen before another one can begin further
    // down.
    std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("sound memory pool is full"), std::string::npos) << message;
    EXPECT_NE(message.find("big.wav"), std::string::npos) << message;
    // Nothing from the refused load may have eaten into the reserve.
    EXPECT_LE(GetMemoryUsed() + reserve, pool.size());

    // A pool filled to its reserve refuses a project, and takes it once there is room again.
    void* const filler = Allocate(GetMemoryFree() - reserve - 256);
    ASSERT_NE(filler, nullptr);
    // The filler leaves about 256 bytes above the reserve. The 1024 bytes would fit into the
    // reserve, but Allocate must not touch it.
    EXPECT_EQ(Allocate(1024), nullptr);
    const char* const other = "[Project]\nName=Q\n[Event Other]\nWave=small.wav\n";
    EventProject* second = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(system->Load(other, static_cast<std::uint32_t>(std::strlen(other)), &second), Result::OutOfMemory);
    message = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(message.find("sound memory pool is full"), std::string::npos) << message;
    EXPECT_EQ(system->GetProjectCount(), 1u);

    // What was loaded still plays.
    std::vector<float> out(200, 0.0f);
    system->Mix(out.data(), 100);
    // Small is 2D and has a constant level of 0.5, so no distance or panning changes the first
    // sample.
    EXPECT_NEAR(out[0], 0.5f, 1e-4f);

    Free(filler);
    // The same text loads now, so the refused attempt left nothing behind that would clash with
    // it.
    EXPECT_EQ(system->Load(other, static_cast<std::uint32_t>(std::strlen(other)), &second), Result::Ok);
    system->Release();
    // Releasing the system must return every block, including those of both projects and the
    // started event. The pool is shut down after that, while its vector still exists.
    EXPECT_EQ(GetMemoryUsed(), 0u);
    ShutdownMemory();
}

} // namespace
} // namespace Kestrum::Audio
