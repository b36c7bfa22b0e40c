// Campfire sounds: the audibility gate that 200 positioned sound tracks pass through when their windows open (the
// sound manager's audibility of each event heard from the camera, against the 0.001 threshold), against the same
// linear distance roll-off computed inline from the event's distances.
#include "bench/RatioReporter.h"
#include "core/content/ContentLoadManager.h"
#include "core/files/CoreStartup.h"
#include "core/files/FilePath.h"
#include "core/files/Path.h"
#include "core/jobs/JobManager.h"
#include "core/threads/Thread.h"
#include "engine/sound/SoundCamera.h"
#include "engine/sound/SoundEvent.h"
#include "engine/sound/SoundManager.h"
#include "game/level/campfire/CampfireSceneTracks.h"
#include "platform/sound/WaveData.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace Kestrum;

// Times how long it takes to decide which of 200 positioned sounds are loud enough to start. A
// static setting writes a small sound project to a temporary folder, starts a sound manager on it
// and prepares one event per position. ManagerGate asks the manager for each audibility, while
// InlineRollOff works it out from the same positions and camera. Both count the sounds that reach
// the same threshold, so their loops differ only in where the audibility comes from.
constexpr int SoundTrackCount = 200;
// These two distances repeat the ones written into the project text below; change them together,
// or the baseline follows another curve than the event.
constexpr float MinDistance = 10.0f;
constexpr float MaxDistance = 100.0f;

// Core on a temporary base folder with one project of a looping 3D event, a sound manager on the silent output,
// 200 sound events bound to it and their positions spread over a line through the camera's reach.
class SoundSetting {
public:
    SoundSetting()
    {
        m_folder = std::filesystem::temp_directory_path() / ("kestrum_bench_campfire_sounds_" + std::to_string(::getpid()));
        const std::filesystem::path sound = m_folder / "Data" / "Content" / "Sound";
        std::filesystem::create_directories(sound);
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before the sound manager can read it.
        std::ofstream(sound / "Bench.fev") << "[Project]\nName=Bench\n[Event Camp/Loop]\nWave=tone.wav\nLoop=1\n"
                                              "MinDistance=10\nMaxDistance=100\nRollOff=Linear\n";
        const std::vector<std::uint8_t> tone = Audio::EncodeWave(1, 8000, 8, std::vector<float>(800, 0.25f));
        std::ofstream(sound / "tone.wav", std::ios::binary)
            .write(reinterpret_cast<const char*>(tone.data()), static_cast<std::streamsize>(tone.size()));
        SetMainThreadId(Thread::GetThisThreadId());
        if (!CoreInitialize(Path::Normalize(String(m_folder.c_str())) + "\\"))
            std::abort();
        m_jobs = new JobManager(1);
        m_content = new ContentLoadManager();
        m_sound = new SoundManager(SoundManager::Output::Manual);
        // The project path and event name must match the file and the event section written above,
        // or preparing the events fails and the run aborts.
        const SoundEventRef reference = MakeSoundEventRef(String("(SoundProject=Sound\\Bench.fev, SoundName=Camp/Loop)"));
        for (int track = 0; track < SoundTrackCount; ++track) {
            events.emplace_back();
            if (!m_sound->PrepareSoundEvent(reference, events.back()))
                std::abort();
            // The x coordinate runs from -25 for track 0 to 199 * 0.75 - 25 = 124.25 for the last,
            // with y held at 30, so the distances to the camera vary along the line.
            positions.emplace_back(static_cast<float>(track) * 0.75f - 25.0f, 30.0f, 0.0f);
        }
    }

    // The events are cleared by hand because, as members, they would otherwise outlive the manager
    // they were prepared by. The rest is deleted in the reverse of its creation order, and core
    // goes last.
    ~SoundSetting()
    {
        events.clear();
        delete m_sound;
        delete m_content;
        delete m_jobs;
        CoreShutdown();
        std::error_code ignored;
        std::filesystem::remove_all(m_folder, ignored);
    }

    const SoundManager& GetSound() const { return *m_sound; }

    // Adding to the back of a deque does not move its elements, so events already prepared keep
    // their addresses as later ones are added.
    std::deque<SoundEvent> events;
    std::vector<Vector3D> positions;
    FixedSoundCamera camera;

private:
    std::filesystem::path m_folder;
    JobManager* m_jobs = nullptr;
    ContentLoadManager* m_content = nullptr;
    SoundManager* m_sound = nullptr;
};

SoundSetting& GetSoundSetting()
{
    static SoundSetting setting;
    return setting;
}

void ManagerGate(benchmark::State& state)
{
    SoundSetting& setting = GetSoundSetting();
    const SoundManager& sound = setting.GetSound();
    for (auto _ : state) {
        int started = 0;
        for (int track = 0; track < SoundTrackCount; ++track) {
            const auto index = static_cast<std::size_t>(track);
            if (sound.GetEventAudibility(setting.camera, setting.positions[index], setting.events[index]) >=
                Campfire_FxPlaySoundEffect::MinimumAudibility)
                ++started;
        }
        // Keeps the count observable, so the compiler cannot drop the loop that produces it.
        benchmark::DoNotOptimize(started);
    }
    state.SetItemsProcessed(state.iterations() * SoundTrackCount);
}

void InlineRollOff(benchmark::State& state)
{
    SoundSetting& setting = GetSoundSetting();
    // Read once before timing, so the loop holds only the distance and roll-off arithmetic.
    const Vector3D listener = setting.camera.GetCameraPosition();
    for (auto _ : state) {
        int started = 0;
        for (int track = 0; track < SoundTrackCount; ++track) {
            const float distance = (listener - setting.positions[static_cast<std::size_t>(track)]).Length();
            // Full volume up to 10 units, silence from 100, and a straight line between: at 55
            // units it is 1 - 45 / 90 = 0.5. With the threshold of 0.001, a sound stops counting
            // just short of the far limit, at about 99.91 units.
            float audibility = 1.0f;
            if (distance >= MaxDistance)
                audibility = 0.0f;
            else if (distance > MinDistance)
                audibility = 1.0f - std::clamp((distance - MinDistance) / (MaxDistance - MinDistance), 0.0f, 1.0f);
            if (audibility >= Campfire_FxPlaySoundEffect::MinimumAudibility)
                ++started;
        }
        benchmark::DoNotOptimize(started);
    }
    state.SetItemsProcessed(state.iterations() * SoundTrackCount);
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::RegisterBenchmark("Gate/sound_manager_200", &ManagerGate);
    benchmark::RegisterBenchmark("Gate/inline_rolloff_200", &InlineRollOff);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nCampfire sound gate time / baseline time, same run:\n");
    // The first name is divided by the second, so a result above 1 is the extra cost of going
    // through the manager.
    reporter.PrintRatio("audibility gate of 200 positioned sounds / inline roll-off", "Gate/sound_manager_200",
                        "Gate/inline_rolloff_200");
    benchmark::Shutdown();
    return 0;
}
