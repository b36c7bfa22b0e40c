// Interning names that already exist, from 1, 4 and 8 threads: the engine's name table against a
// std::unordered_map<std::string, std::uint16_t> guarded by a std::mutex doing the same lookups.
// Prints the throughput ratio (engine / baseline; above 1 means the engine is faster).
#include "bench/RatioReporter.h"
#include "core/text/HString.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

// Also the point at which the timed loops wrap, so the list of texts must have exactly this many
// entries.
constexpr std::size_t NameCount = 1000;

// Built on the first call, which PrepareTables makes before any benchmark thread starts.
// Afterwards the threads only read it, so they need no lock.
const std::vector<std::string>& GetNameTexts()
{
    static const std::vector<std::string> texts = [] {
        std::vector<std::string> made;
        for (std::size_t i = 0; i < NameCount; ++i)
            made.push_back("Bench.HString.Name" + std::to_string(i));
        return made;
    }();
    return texts;
}

// The mutex guards the map during the timed lookups. PrepareTables fills the map without it, as no
// other thread is using the table yet.
struct BaselineTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint16_t> indices;
};

BaselineTable& GetBaselineTable()
{
    static BaselineTable table;
    return table;
}

// Interns each name once, so that the timed loops meet only names that exist already, and gives
// the baseline the same text-to-index pairs. It has to finish before the benchmarks run.
void PrepareTables()
{
    const std::vector<std::string>& texts = GetNameTexts();
    BaselineTable& baseline = GetBaselineTable();
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const Kestrum::HString name(texts[i].c_str());
        baseline.indices.emplace(texts[i], name.GetIndex());
    }
}

// Each thread starts at its own place in the name set.
std::size_t FirstNameOfThread(const benchmark::State& state)
{
    // Thread 1 starts at 131 and thread 7 at 917. The modulo keeps the start in range for higher
    // thread numbers: thread 8 would start at 48.
    return (static_cast<std::size_t>(state.thread_index()) * 131) % NameCount;
}

void BM_HStringInternExisting(benchmark::State& state)
{
    const std::vector<std::string>& texts = GetNameTexts();
    std::size_t next = FirstNameOfThread(state);
    for (auto _ : state) {
        // Constructing the name is the lookup being measured, since the text was interned
        // beforehand.
        const Kestrum::HString name(texts[next].c_str());
        benchmark::DoNotOptimize(name);
        if (++next == NameCount)
            next = 0;
    }
    // Each thread reports its own iterations and the library adds them up, so items per second is
    // the throughput of all threads together.
    state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMapUnderMutex(benchmark::State& state)
{
    const std::vector<std::string>& texts = GetNameTexts();
    BaselineTable& baseline = GetBaselineTable();
    std::size_t next = FirstNameOfThread(state);
    for (auto _ : state) {
        std::uint16_t index = 0;
        {
            // Held only for the search and the copying of the index, so the iterator is never used
            // once another thread may hold the table.
            const std::lock_guard<std::mutex> lock(baseline.mutex);
            const auto found = baseline.indices.find(texts[next]);
            if (found != baseline.indices.end())
                index = found->second;
        }
        benchmark::DoNotOptimize(index);
        if (++next == NameCount)
            next = 0;
    }
    state.SetItemsProcessed(state.iterations());
}

// Rates are taken over elapsed time and not CPU time, so time spent waiting for a lock counts
// against the throughput.
BENCHMARK(BM_HStringInternExisting)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_UnorderedMapUnderMutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

void PrintRatios(const Kestrum::Bench::RatioReporter& reporter)
{
    std::printf("\nHString intern of existing names vs std::unordered_map + std::mutex (%zu names)\n", NameCount);
    for (const int threads : {1, 4, 8}) {
        const std::string suffix = "/threads:" + std::to_string(threads);
        const std::string engine = "BM_HStringInternExisting" + suffix;
        const std::string baseline = "BM_UnorderedMapUnderMutex" + suffix;
        const std::optional<double> ratio = reporter.RateRatio(engine, baseline);
        // A pair without a ratio, such as one that was filtered out, is passed over; the rates
        // below are dereferenced without a further test.
        if (!ratio)
            continue;
        std::printf("  %d thread(s): wall %.1f M/s vs %.1f M/s, ratio %.2f (above 1: HString faster); %s\n", threads,
                    *reporter.RateOf(engine, "items_per_second", Kestrum::Bench::RatioReporter::Clock::Wall) / 1e6,
                    *reporter.RateOf(baseline, "items_per_second", Kestrum::Bench::RatioReporter::Clock::Wall) / 1e6,
                    *ratio, reporter.DescribeCpuRateRatio(engine, baseline).c_str());
    }
}

} // namespace

int main(int argc, char** argv)
{
    // Initializing and running are separate steps here so that PrepareTables can come between
    // them.
    if (!Kestrum::Bench::InitializeBenchmarks(argc, argv))
        return 1;
    PrepareTables();
    Kestrum::Bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    PrintRatios(reporter);
    benchmark::Shutdown();
    return 0;
}
