/*
 * Builds a small sound world on disk and starts the engine parts needed to play it, so a test can
 * load events and music and then check which samples come out. SetUp writes the projects and
 * generated waves first, then starts core, jobs, content and sound; TearDown undoes this in
 * reverse. Loads go through the content manager, while PlayFor and Record pull samples from the
 * event system and then run the sound manager's listener update. Time moves on by the seconds
 * handed to those two helpers, so results do not depend on the machine's speed.
 */
#pragma once

#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundManager.h"
#include "platform/sound/EventSystem.h"
#include "platform/sound/WaveData.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

namespace Kestrum::SoundTest {

// A project of the events and music the sound tests play.
inline const char* const TestProjectText = "[Project]\n"
                                           "Name=Test\n"
                                           "[Category sfx]\n"
                                           "[Category music]\n"
                                           "[Event UI/Click]\n"
                                           "Category=sfx\n"
                                           "Wave=click.wav\n"
                                           "Mode=2D\n"
                                           "Volume=0.5\n"
                                           "MaxPlaybacks=4\n"
                                           "[Event World/Linear]\n"
                                           "Wave=tone.wav\n"
                                           "MinDistance=10\n"
                                           "MaxDistance=100\n"
                                           "RollOff=Linear\n"
                                           "Parameter=Speed,0,10\n"
                                           "Parameter=Load,0,1\n"
                                           "[Event World/Inverse]\n"
                                           "Wave=tone.wav\n"
                                           "MinDistance=10\n"
                                           "MaxDistance=100\n"
                                           "RollOff=Inverse\n"
                                           "[Event World/Hum]\n"
                                           "Wave=tone.wav\n"
                                           "Loop=1\n"
                                           "[Event World/Travel]\n"
                                           "Wave=sections.wav\n"
                                           "Mode=2D\n"
                                           "Parameter=duration,0,1\n"
                                           "Sustain=0.1,0.2,duration\n"
                                           "[Event World/Fade]\n"
                                           "Wave=level.wav\n"
                                           "Loop=1\n"
                                           "Mode=2D\n"
                                           "FadeOut=0.5\n"
                                           "Parameter=Load,0,1\n"
                                           "Curve=Load,Volume,0:0.5,1:1\n"
                                           "[Music]\n"
                                           "Category=music\n"
                                           "Cue=Title,title.wav\n"
                                           "Cue=Level,title.wav\n"
                                           "Parameter=Intensity,0,1\n";

// A second project whose event and cue names do not occur in the first, though it plays the same
// click.wav. With both loaded, a test can tell by name which project a playing event or cue came
// from.
inline const char* const OtherProjectText = "[Project]\n"
                                            "Name=Other\n"
                                            "[Event UI/Beep]\n"
                                            "Wave=click.wav\n"
                                            "[Music]\n"
                                            "Cue=Boss,click.wav\n";

// Creates the folders above the file first, since opening a stream does not make them. The stream
// closes on return, so the bytes can be read by whoever opens the file next.
inline void WriteBinaryFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    // Binary mode keeps a 0x0A byte in the samples from being widened to two bytes on Windows,
    // which would shift everything after it.
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The test thread as the main thread; core start-up on a temporary base folder holding sound projects
// under "Data/Content/Sound/"; a job manager, a content load manager and a sound manager on the manual
// output (nothing moves until the test mixes).
class SoundFixture : public ::testing::Test {
protected:
    static constexpr std::uint32_t WorkerCount = 2;

    void SetUp() override
    {
        // All files are written before any manager exists, so a load cannot meet a half-written
        // folder.
        const std::filesystem::path sound = m_folder.GetPath() / "Data" / "Content" / "Sound";
        Kestrum::Test::WriteTextFile(sound / "Test.fev", TestProjectText);
        Kestrum::Test::WriteTextFile(sound / "Other.fev", OtherProjectText);
        Kestrum::Test::WriteTextFile(sound / "Plain.fev", "[Project]\nName=Plain\n[Event Loop/Hum]\nWave=tone.wav\nLoop=1\n");
        // This event has no Wave line, unlike every other event in these projects.
        Kestrum::Test::WriteTextFile(sound / "Broken.fev", "[Project]\nName=Broken\n[Event A]\n");
        // 100 ms each at 8 kHz.
        WriteBinaryFile(sound / "click.wav", Audio::EncodeWave(1, 8000, 16, std::vector<float>(800, 0.5f)));
        // Stored with 8 bits per sample where the click has 16, so both widths get decoded.
        WriteBinaryFile(sound / "tone.wav", Audio::EncodeWave(1, 8000, 8, std::vector<float>(800, 0.25f)));
        // The 1600 samples are interleaved over two channels: 800 frames, which at 8000 per second
        // is again 100 ms.
        WriteBinaryFile(sound / "title.wav", Audio::EncodeWave(2, 8000, 16, std::vector<float>(1600, 0.1f)));
        // At the output's rate: 0.1 s at 0.2, 0.1 s at 0.4 (the sustain section), 0.3 s at 0.6.
        std::vector<float> sections(4800, 0.2f);
        // This section covers samples 4800 to 9599, the span from 0.1 s to 0.2 s that the Sustain
        // line of World/Travel names. The three levels differ, so a recorded value shows which
        // section was playing. Changing a length here means changing that line as well.
        sections.insert(sections.end(), 4800, 0.4f);
        sections.insert(sections.end(), 14400, 0.6f);
        WriteBinaryFile(sound / "sections.wav", Audio::EncodeWave(1, Audio::EventSystem::OutputRate, 16, sections));
        // One second at a constant 0.5, which World/Fade loops. With a flat wave, any change in
        // the recorded level comes from the fade or the volume curve and not from the sound
        // itself.
        WriteBinaryFile(sound / "level.wav",
                        Audio::EncodeWave(1, Audio::EventSystem::OutputRate, 16, std::vector<float>(48000, 0.5f)));

        SetMainThreadId(Thread::GetThisThreadId());
        // A failed assertion here skips the test body, but TearDown still runs; the manager
        // pointers are then null and deleting them does nothing.
        ASSERT_TRUE(CoreInitialize(String(m_folder.GetBaseFolder().c_str())));
        m_jobs = new JobManager(WorkerCount);
        m_content = new ContentLoadManager();
        m_sound = new SoundManager(SoundManager::Output::Manual);
        // The helpers below use the event system without checking it, so a null one has to stop
        // the test here.
        ASSERT_NE(m_sound->GetEventSystem(), nullptr);
    }

    void TearDown() override
    {
        // Reverse order of creation: the sound manager goes while the content and job managers
        // still exist, and core shuts down after all three.
        delete m_sound;
        delete m_content;
        delete m_jobs;
        CoreShutdown();
    }

    // Takes a bare file name with its extension: "Test.fev" becomes "Sound\Test.fev" before it is
    // turned into a content path.
    static FilePath ProjectPath(const char* name)
    {
        return FilePath::CreateAlternateContentFilePath(String("Sound\\") + name);
    }

    // The content id pairs the project file with an event name, so two events of one project are
    // two separate pieces of content. Answers whether the load succeeded.
    bool LoadSound(const char* project, const char* event = "")
    {
        return m_content->LoadSync(HString("Sound"), ContentId(ProjectPath(project), HString(event)));
    }

    // Music is identified by its project alone; its cues are not loaded one by one.
    bool LoadMusic(const char* project)
    {
        return m_content->LoadSync(HString("Music"), ContentId(ProjectPath(project)));
    }

    // The list is filled at the moment of the call and does not follow later mixing, so ask again
    // after PlayFor or Record.
    std::vector<Audio::PlayingEventRecord> Playing() const
    {
        std::vector<Audio::PlayingEventRecord> records;
        m_sound->GetEventSystem()->GetPlayingEvents(records);
        return records;
    }

    // Keeps just the cue names, in the order the event system reports them, so a test can compare
    // against plain strings.
    std::vector<std::string> PlayingMusic() const
    {
        std::vector<Audio::PlayingMusicRecord> records;
        m_sound->GetEventSystem()->GetPlayingMusic(records);
        std::vector<std::string> cues;
        for (const Audio::PlayingMusicRecord& record : records)
            cues.push_back(record.cue);
        return cues;
    }

    // Mixes the given time, then the frame's listener update reports ended instances.
    void PlayFor(const float seconds)
    {
        // The cast drops any fraction of a frame. At 48000 frames per second, 0.1 s gives 4800
        // frames.
        const std::uint32_t frames = static_cast<std::uint32_t>(seconds * Audio::EventSystem::OutputRate);
        // Two floats per frame, left and right interleaved; Mix counts in frames, not in floats.
        std::vector<float> out(static_cast<std::size_t>(frames) * 2);
        m_sound->GetEventSystem()->Mix(out.data(), frames);
        m_sound->UpdateListener(seconds, m_camera);
    }

    // Mixes the given time as a device would, in blocks, then runs the frame's listener update; answers
    // the left channel.
    std::vector<float> Record(const float seconds)
    {
        // 0.1 s is 4800 frames: four full blocks of 1024 and a last one of 704.
        constexpr std::uint32_t BlockFrames = 1024;
        std::uint32_t remaining = static_cast<std::uint32_t>(seconds * Audio::EventSystem::OutputRate);
        std::vector<float> left;
        std::vector<float> block;
        while (remaining > 0) {
            const std::uint32_t frames = std::min(remaining, BlockFrames);
            // Resizes for a short last block and sets it to silence, so no sample of the previous
            // block can end up in the result.
            block.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
            m_sound->GetEventSystem()->Mix(block.data(), frames);
            for (std::uint32_t i = 0; i < frames; ++i)
                left.push_back(block[i * 2]);
            // Cannot wrap below zero, because a block is at most as long as what remains.
            remaining -= frames;
        }
        // Runs once with the whole time, not once per block, so a Record call counts as a single
        // frame for the sound manager.
        m_sound->UpdateListener(seconds, m_camera);
        return left;
    }

    // Destroyed after TearDown has deleted the managers, so the folder object outlives everything
    // that reads from it.
    Kestrum::Test::EngineContentFolder m_folder;
    // The three managers are owned by the fixture: made in SetUp, deleted in TearDown, and null if
    // SetUp stopped early.
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    SoundManager* m_sound = nullptr;
    // Handed to every listener update, so a change a test makes to it counts from the next PlayFor
    // or Record.
    FixedSoundCamera m_camera;
};

} // namespace Kestrum::SoundTest
