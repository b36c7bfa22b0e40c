#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Bench {

// Console reporter that keeps the figures of every run, so that each executable can print engine/baseline
// ratios after the usual report.
//
// A run is known by its name without the options that do not change what it measures: the registered
// name, then its arguments and its thread count ("Alloc/64", "Read/small/threads:4"), without
// "/real_time", "/min_time:..." and the like. With repetitions the median stands for the run; without,
// its one run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = GetShortName(run);
            const bool isMedian = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            const bool isSingle = run.run_type == Run::RT_Iteration && !m_fromMedian.count(name);
            if (!isMedian && !isSingle)
                continue;
            if (isMedian)
                m_fromMedian.insert(name);
            Figures& figures = m_figures[name];
            figures.nanoseconds = run.GetAdjustedRealTime() * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
            figures.counters.clear();
            for (const auto& [counterName, counter] : run.counters)
                figures.counters[counterName] = counter.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // The names of the runs reported so far, sorted.
    std::vector<std::string> GetNames() const
    {
        std::vector<std::string> names;
        for (const auto& entry : m_figures)
            names.push_back(entry.first);
        return names;
    }

    // Wall-clock time per iteration in nanoseconds.
    std::optional<double> TimeOf(const std::string& name) const
    {
        const auto found = m_figures.find(name);
        if (found == m_figures.end())
            return std::nullopt;
        return found->second.nanoseconds;
    }

    // A counter of the run, e.g. "items_per_second" (as rate: per second of the run's time).
    std::optional<double> CounterOf(const std::string& name, const std::string& counter) const
    {
        const auto found = m_figures.find(name);
        if (found == m_figures.end())
            return std::nullopt;
        const auto value = found->second.counters.find(counter);
        if (value == found->second.counters.end())
            return std::nullopt;
        return value->second;
    }

    // Engine time / baseline time: below 1, the engine is faster.
    std::optional<double> Ratio(const std::string& engine, const std::string& baseline) const
    {
        return Divide(TimeOf(engine), TimeOf(baseline));
    }

    // Engine rate / baseline rate of a counter: above 1, the engine is faster.
    std::optional<double> RateRatio(const std::string& engine, const std::string& baseline,
                                    const std::string& counter = "items_per_second") const
    {
        return Divide(CounterOf(engine, counter), CounterOf(baseline, counter));
    }

    void PrintRatio(const std::string& title, const std::string& engine, const std::string& baseline) const
    {
        const std::optional<double> ratio = Ratio(engine, baseline);
        if (!ratio) {
            PrintMissing(title, engine, baseline);
            return;
        }
        std::printf("  %s: %.1f ns vs %.1f ns, ratio %.3f\n", title.c_str(), *TimeOf(engine), *TimeOf(baseline),
                    *ratio);
    }

    void PrintRateRatio(const std::string& title, const std::string& engine, const std::string& baseline,
                        const std::string& counter = "items_per_second") const
    {
        const std::optional<double> ratio = RateRatio(engine, baseline, counter);
        if (!ratio) {
            PrintMissing(title, engine, baseline);
            return;
        }
        std::printf("  %s: %.4g vs %.4g %s, ratio %.3f\n", title.c_str(), *CounterOf(engine, counter),
                    *CounterOf(baseline, counter), counter.c_str(), *ratio);
    }

private:
    struct Figures {
        double nanoseconds = 0.0;
        std::map<std::string, double> counters;
    };

    static std::string GetShortName(const Run& run)
    {
        std::string name = run.run_name.function_name;
        for (const std::string* part : {&run.run_name.args, &run.run_name.threads}) {
            if (!part->empty())
                name += "/" + *part;
        }
        return name;
    }

    static std::optional<double> Divide(std::optional<double> numerator, std::optional<double> denominator)
    {
        if (!numerator || !denominator || *denominator <= 0.0)
            return std::nullopt;
        return *numerator / *denominator;
    }

    static void PrintMissing(const std::string& title, const std::string& engine, const std::string& baseline)
    {
        std::printf("  %s: not measured (%s or %s missing)\n", title.c_str(), engine.c_str(), baseline.c_str());
    }

    std::map<std::string, Figures> m_figures;
    std::set<std::string> m_fromMedian;
};

// Takes the benchmark options from the command line and runs the registered benchmarks into the reporter;
// false when an argument is not understood (after saying so).
inline bool RunBenchmarks(int& argc, char** argv, RatioReporter& reporter)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return false;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    return true;
}

// RunBenchmarks with the process's own error output silenced for the run (log lines of the code measured would
// drown the report); the benchmark library reports to standard output.
inline bool RunBenchmarksQuietly(int& argc, char** argv, RatioReporter& reporter)
{
    std::fflush(stderr);
    const int savedError = ::dup(2);
    const int quiet = ::open("/dev/null", O_WRONLY);
    if (quiet >= 0) {
        ::dup2(quiet, 2);
        ::close(quiet);
    }
    const bool ran = RunBenchmarks(argc, argv, reporter);
    std::fflush(stderr);
    if (savedError >= 0) {
        ::dup2(savedError, 2);
        ::close(savedError);
    }
    return ran;
}

// For the benchmarks that draw: on the window system when there is one, else off-screen, with the software
// rasteriser drawing on the calling thread so its worker scheduling adds no noise. Settings already in the
// environment win.
inline void UseQuietDrawing()
{
    setenv("SDL_VIDEODRIVER", std::getenv("DISPLAY") ? "x11" : "offscreen", 0);
    setenv("LP_NUM_THREADS", "0", 0);
}

// The benchmark's one scene, opened on first use. A scene that cannot open ends the program with the
// message, since none of the runs could measure anything.
template <class Scene>
Scene& GetOpenedScene(const char* failure)
{
    static Scene scene;
    static const bool opened = scene.Open();
    if (!opened) {
        std::fprintf(stderr, "%s\n", failure);
        std::exit(1);
    }
    return scene;
}

} // namespace Kestrum::Bench
