// Loading a settings file of 2,000 sections through the "IniFile" content loader: the longest step it runs on the
// main thread (the section visitors; the parse runs on the file thread) against reading and parsing the same file
// on the main thread, and against parsing and visiting it there.

#include "core/content/ContentLoadManager.h"
#include "core/jobs/JobManager.h"
#include "core/settings/IniFile.h"
#include "core/threads/Thread.h"
#include "game/app/levelflow/GameDataRegistry.h"
#include "game/app/levelflow/IniFileContentLoader.h"

#include "bench/BenchConfigFolder.h"
#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>

namespace {

using namespace Kestrum;

// Compares how long the main thread is held up by three ways of loading one generated settings
// file. GetIniBenchWorld writes the file and sets up jobs, content and the registry once, before
// the first timed loop. TimedIniLoader wraps each step of the real loader and keeps the longest
// one that ran on the main thread. All three benchmarks report times they measured themselves, so
// setup, job pumping and checks stay out of the figures.
constexpr int SectionCount = 2000;

// Sections of plain numbers and names, as most tuning files hold, with the registry's own visitors.
Bench::ConfigFolder& GetIniBenchFolder()
{
    // The folder is static, so the file is written once and shared by all three benchmarks.
    // Section 57, for example, gets Health=107, Speed=1.5 and DisplayName=Piece 57.
    static Bench::ConfigFolder folder("ini_loader", nullptr, [](const std::filesystem::path& config) {
        std::string text;
        for (int index = 0; index < SectionCount; ++index) {
            text += "[Section" + std::to_string(index) + "]\n";
            text += "Health=" + std::to_string(100 + index % 50) + "\n";
            text += "Speed=" + std::to_string(index % 7) + ".5\n";
            text += "DisplayName=Piece " + std::to_string(index) + "\n";
            text += "Flags=(Armoured=1, Shielded=0)\n";
        }
        Bench::ConfigFolder::Write(config / "Big.ini", text);
    });
    return folder;
}

struct IniBenchWorld {
    IniBenchWorld()
    {
        // The folder comes first, so Big.ini exists before anything can ask for it.
        GetIniBenchFolder();
        // The main thread's id has to be set before a loader runs, since TimedIniLoader uses
        // IsMainThread() to decide which steps to time.
        SetMainThreadId(Thread::GetThisThreadId());
        jobs = new JobManager(2);
        content = new ContentLoadManager();
        GameDataRegistry::Create();
    }
    JobManager* jobs = nullptr;
    ContentLoadManager* content = nullptr;
};

IniBenchWorld& GetIniBenchWorld()
{
    static IniBenchWorld world;
    return world;
}

FilePath BigIniPath() { return FilePath::CreateConfigFilePath(String("Big.ini")); }

// The loader with the time of each step it runs on the main thread.
class TimedIniLoader : public IniFileContentLoader {
public:
    using IniFileContentLoader::IniFileContentLoader;
    // Waiting here, and not only in the base, keeps m_longest and the LoadContent override alive
    // until the last step has finished.
    ~TimedIniLoader() override { WaitForCompletion(); }
    double GetLongestMainThreadStep() const { return m_longest; }

protected:
    // Steps on other threads pass straight through without timing. Since m_longest is written only
    // on the main thread, which also reads it, it needs no lock. Steps of 2, 9 and 4 microseconds
    // would leave 9.
    ContentLoadStep LoadContent() override
    {
        if (!IsMainThread())
            return IniFileContentLoader::LoadContent();
        const auto start = std::chrono::steady_clock::now();
        const ContentLoadStep next = IniFileContentLoader::LoadContent();
        m_longest = std::max(m_longest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        return next;
    }

private:
    double m_longest = 0.0;
};

void LoadBigIni_LongestMainThreadStep(benchmark::State& state)
{
    IniBenchWorld& world = GetIniBenchWorld();
    for (auto _ : state) {
        // Each iteration gets a new loader, so the longest step starts again from zero.
        TimedIniLoader loader(BigIniPath());
        loader.Start();
        // This thread has to run pending jobs itself while it waits, because the loader's
        // main-thread steps are among them.
        while (loader.IsLoading())
            world.jobs->RunPendingJobs(Job::LowestPriority, false);
        // Loading can also end without success, so the final step code is checked before the time
        // is accepted.
        if (loader.GetStepCode() != ContentLoadStep::Done) {
            state.SkipWithError("the file did not load");
            break;
        }
        // The time reported is that of the longest single step, not of the whole load: it stands
        // for the worst hitch one frame would see.
        state.SetIterationTime(loader.GetLongestMainThreadStep());
    }
}

void LoadBigIni_ParseOnMainThread(benchmark::State& state)
{
    GetIniBenchWorld();
    for (auto _ : state) {
        IniFile file;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = file.Load(BigIniPath(), false, true);
        // The clock stops before the section count is checked, so the check is not part of the
        // parse time.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        // Requiring all 2,000 sections catches a file that opened but was only partly parsed.
        if (!loaded || file.GetSectionCount() != SectionCount) {
            state.SkipWithError("the file did not parse");
            break;
        }
    }
}

void LoadBigIni_ParseAndVisitOnMainThread(benchmark::State& state)
{
    GetIniBenchWorld();
    for (auto _ : state) {
        IniFile file;
        const auto start = std::chrono::steady_clock::now();
        const bool loaded = file.Load(BigIniPath(), false, true);
        // The visitors run inside the timed span on the file just parsed, which is the work the
        // loader splits into steps.
        GameDataRegistry::RunSectionVisitors(file);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (!loaded) {
            state.SkipWithError("the file did not parse");
            break;
        }
    }
}

} // namespace

// UseManualTime makes the library report the values given to SetIterationTime; otherwise it would
// time the whole loop body.
BENCHMARK(LoadBigIni_LongestMainThreadStep)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadBigIni_ParseOnMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(LoadBigIni_ParseAndVisitOnMainThread)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarksQuietly(argc, argv, reporter))
        return 1;
    std::printf("\n");
    reporter.PrintRatio("a 2,000-section ini: the loader's longest main-thread step vs parsing on the main thread",
                        "LoadBigIni_LongestMainThreadStep", "LoadBigIni_ParseOnMainThread");
    reporter.PrintRatio("the same step vs parsing and visiting on the main thread", "LoadBigIni_LongestMainThreadStep",
                        "LoadBigIni_ParseAndVisitOnMainThread");
    benchmark::Shutdown();
    return 0;
}
