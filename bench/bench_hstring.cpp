// Interning names that already exist, from 1, 4 and 8 threads: the engine's name table against a
// std::unordered_map<std::string, std::uint16_t> guarded by a std::mutex doing the same lookups.
// Prints the throughput ratio (engine / baseline; above 1 means the engine is faster).
#include "core/text/HString.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace {

constexpr std::size_t NameCount = 1000;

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

struct BaselineTable {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint16_t> indices;
};

BaselineTable& GetBaselineTable()
{
    static BaselineTable table;
    return table;
}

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
    return (static_cast<std::size_t>(state.thread_index()) * 131) % NameCount;
}

void BM_HStringInternExisting(benchmark::State& state)
{
    const std::vector<std::string>& texts = GetNameTexts();
    std::size_t next = FirstNameOfThread(state);
    for (auto _ : state) {
        const Kestrum::HString name(texts[next].c_str());
        benchmark::DoNotOptimize(name);
        if (++next == NameCount)
            next = 0;
    }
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

BENCHMARK(BM_HStringInternExisting)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();
BENCHMARK(BM_UnorderedMapUnderMutex)->Threads(1)->Threads(4)->Threads(8)->UseRealTime();

// Keeps the throughput of every run so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // With repetitions, the mean of the repetitions stands for the run.
            const bool isMean = run.run_type == Run::RT_Aggregate && run.aggregate_name == "mean";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !isMean))
                continue;
            const auto rate = run.counters.find("items_per_second");
            if (rate != run.counters.end())
                m_rates[{run.run_name.function_name, run.threads}] = rate->second.value;
        }
    }

    void PrintRatios() const
    {
        std::printf("\nHString intern of existing names vs std::unordered_map + std::mutex (%zu names)\n", NameCount);
        for (const std::int64_t threads : {1, 4, 8}) {
            const auto engine = m_rates.find({"BM_HStringInternExisting", threads});
            const auto baseline = m_rates.find({"BM_UnorderedMapUnderMutex", threads});
            if (engine == m_rates.end() || baseline == m_rates.end() || baseline->second <= 0.0)
                continue;
            std::printf("  %lld thread(s): %.1f M/s vs %.1f M/s, ratio %.2f (above 1: HString faster)\n",
                        static_cast<long long>(threads), engine->second / 1e6, baseline->second / 1e6,
                        engine->second / baseline->second);
        }
    }

private:
    std::map<std::pair<std::string, std::int64_t>, double> m_rates;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    PrepareTables();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios();
    benchmark::Shutdown();
    return 0;
}
