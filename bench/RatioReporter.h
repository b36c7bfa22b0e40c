#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Kestrum::Bench {

// Console reporter that keeps the figures of every run, so that each executable can print engine/baseline
// ratios after the usual report: of wall-clock time and, beside it, of CPU time, which a loaded machine
// disturbs far less, with the spread of the repetitions.
//
// A run is known by its name without the options that do not change what it measures: the registered
// name, then its arguments and its thread count ("Alloc/64", "Read/small/threads:4"), without
// "/real_time", "/min_time:..." and the like. With repetitions the median stands for the run and the
// spread is the repetitions' standard deviation over their mean; without, its one run, with no spread.
// CPU time is the benchmark threads' own, or the whole process's where a benchmark asks for that
// (MeasureProcessCPUTime, for work done on other threads).
class RatioReporter : public benchmark::ConsoleReporter {
public:
    enum class Clock { Wall, Cpu };

    // Standard deviation / mean of the repetitions' times per iteration.
    struct Spread {
        double wall = 0.0;
        double cpu = 0.0;
        std::int64_t repetitions = 0;
    };

    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.error_occurred)
                continue;
            const std::string name = GetShortName(run);
            const bool isAggregate = run.run_type == Run::RT_Aggregate;
            const bool isMedian = isAggregate && run.aggregate_name == "median";
            const bool isSingle = run.run_type == Run::RT_Iteration && !m_fromMedian.count(name);
            if (isAggregate && (run.aggregate_name == "mean" || run.aggregate_name == "stddev")) {
                Figures& figures = m_figures[name];
                Times& times = run.aggregate_name == "mean" ? figures.mean : figures.deviation;
                times = {ToNanoseconds(run.GetAdjustedRealTime(), run), ToNanoseconds(run.GetAdjustedCPUTime(), run)};
                figures.repetitions = run.repetitions;
                continue;
            }
            if (!isMedian && !isSingle)
                continue;
            if (isMedian)
                m_fromMedian.insert(name);
            Figures& figures = m_figures[name];
            figures.time = {ToNanoseconds(run.GetAdjustedRealTime(), run), ToNanoseconds(run.GetAdjustedCPUTime(), run)};
            figures.ratesPerRealTime = !run.run_name.time_type.empty();
            figures.counters.clear();
            for (const auto& [counterName, counter] : run.counters)
                figures.counters[counterName] = {counter.value, (counter.flags & benchmark::Counter::kIsRate) != 0};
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

    // Time per iteration in nanoseconds: wall-clock by default.
    std::optional<double> TimeOf(const std::string& name, Clock clock = Clock::Wall) const
    {
        const Figures* const figures = Find(name);
        if (!figures || figures->time.wall < 0.0)
            return std::nullopt;
        return clock == Clock::Wall ? figures->time.wall : figures->time.cpu;
    }
    std::optional<double> CpuTimeOf(const std::string& name) const { return TimeOf(name, Clock::Cpu); }

    // A counter of the run as the benchmark library reports it, e.g. "frames" or "items_per_second" (rates are
    // per second of the run's measured time: real time where the run uses it, else CPU time).
    std::optional<double> CounterOf(const std::string& name, const std::string& counter) const
    {
        const Counter* const found = FindCounter(name, counter);
        if (!found)
            return std::nullopt;
        return found->value;
    }

    // A rate counter per second of the clock asked for; other counters as they are.
    std::optional<double> RateOf(const std::string& name, const std::string& counter, Clock clock) const
    {
        const Counter* const found = FindCounter(name, counter);
        const std::optional<double> time = TimeOf(name, clock);
        if (!found || !time)
            return std::nullopt;
        if (!found->isRate)
            return found->value;
        const Figures& figures = *Find(name);
        const double measured = figures.ratesPerRealTime ? figures.time.wall : figures.time.cpu;
        if (*time <= 0.0)
            return std::nullopt;
        return found->value * measured / *time;
    }

    // Engine time / baseline time: below 1, the engine is faster.
    std::optional<double> Ratio(const std::string& engine, const std::string& baseline, Clock clock = Clock::Wall) const
    {
        return Divide(TimeOf(engine, clock), TimeOf(baseline, clock));
    }
    std::optional<double> CpuRatio(const std::string& engine, const std::string& baseline) const
    {
        return Ratio(engine, baseline, Clock::Cpu);
    }

    // Engine rate / baseline rate of a counter: above 1, the engine is faster.
    std::optional<double> RateRatio(const std::string& engine, const std::string& baseline,
                                    const std::string& counter = "items_per_second", Clock clock = Clock::Wall) const
    {
        return Divide(RateOf(engine, counter, clock), RateOf(baseline, counter, clock));
    }

    // None without repetitions.
    std::optional<Spread> SpreadOf(const std::string& name) const
    {
        const Figures* const figures = Find(name);
        if (!figures || figures->repetitions < 2 || figures->mean.wall <= 0.0 || figures->mean.cpu <= 0.0)
            return std::nullopt;
        return Spread{figures->deviation.wall / figures->mean.wall, figures->deviation.cpu / figures->mean.cpu,
                      figures->repetitions};
    }

    // "cpu A ns vs B ns, ratio R; spread ..." for a caller that prints the wall figures its own way.
    std::string DescribeCpuRatio(const std::string& engine, const std::string& baseline) const
    {
        const std::optional<double> ratio = CpuRatio(engine, baseline);
        if (!ratio)
            return "cpu not measured";
        return "cpu " + FormatTime(*CpuTimeOf(engine)) + " vs " + FormatTime(*CpuTimeOf(baseline)) +
               Format(", ratio %.3f; ", *ratio) + DescribeSpread(engine, baseline);
    }

    // The same for a rate counter.
    std::string DescribeCpuRateRatio(const std::string& engine, const std::string& baseline,
                                     const std::string& counter = "items_per_second") const
    {
        const std::optional<double> ratio = RateRatio(engine, baseline, counter, Clock::Cpu);
        if (!ratio)
            return "cpu not measured";
        return Format("cpu %.4g vs %.4g %s, ratio %.3f; ", *RateOf(engine, counter, Clock::Cpu),
                      *RateOf(baseline, counter, Clock::Cpu), counter.c_str(), *ratio) +
               DescribeSpread(engine, baseline);
    }

    // "spread wall a% / b%, cpu c% / d% over n repetitions", or that there was one run each.
    std::string DescribeSpread(const std::string& engine, const std::string& baseline) const
    {
        const std::optional<Spread> first = SpreadOf(engine);
        const std::optional<Spread> second = SpreadOf(baseline);
        if (!first || !second)
            return "one repetition, no spread";
        return Format("spread wall %.1f%% / %.1f%%, cpu %.1f%% / %.1f%% over %lld repetitions", first->wall * 100.0,
                      second->wall * 100.0, first->cpu * 100.0, second->cpu * 100.0,
                      static_cast<long long>(std::min(first->repetitions, second->repetitions)));
    }

    void PrintRatio(const std::string& title, const std::string& engine, const std::string& baseline) const
    {
        const std::optional<double> ratio = Ratio(engine, baseline);
        if (!ratio) {
            PrintMissing(title, engine, baseline);
            return;
        }
        std::printf("  %s: wall %s vs %s, ratio %.3f; %s\n", title.c_str(), FormatTime(*TimeOf(engine)).c_str(),
                    FormatTime(*TimeOf(baseline)).c_str(), *ratio, DescribeCpuRatio(engine, baseline).c_str());
    }

    void PrintRateRatio(const std::string& title, const std::string& engine, const std::string& baseline,
                        const std::string& counter = "items_per_second") const
    {
        const std::optional<double> ratio = RateRatio(engine, baseline, counter);
        if (!ratio) {
            PrintMissing(title, engine, baseline);
            return;
        }
        std::printf("  %s: wall %.4g vs %.4g %s, ratio %.3f; %s\n", title.c_str(), *RateOf(engine, counter, Clock::Wall),
                    *RateOf(baseline, counter, Clock::Wall), counter.c_str(), *ratio,
                    DescribeCpuRateRatio(engine, baseline, counter).c_str());
    }

private:
    struct Times {
        double wall = -1.0;
        double cpu = -1.0;
    };

    struct Counter {
        double value = 0.0;
        bool isRate = false;
    };

    struct Figures {
        Times time;
        Times mean;
        Times deviation;
        std::int64_t repetitions = 1;
        bool ratesPerRealTime = false;
        std::map<std::string, Counter> counters;
    };

    const Figures* Find(const std::string& name) const
    {
        const auto found = m_figures.find(name);
        return found == m_figures.end() ? nullptr : &found->second;
    }

    const Counter* FindCounter(const std::string& name, const std::string& counter) const
    {
        const Figures* const figures = Find(name);
        if (!figures)
            return nullptr;
        const auto value = figures->counters.find(counter);
        return value == figures->counters.end() ? nullptr : &value->second;
    }

    static double ToNanoseconds(double time, const Run& run)
    {
        return time * 1e9 / benchmark::GetTimeUnitMultiplier(run.time_unit);
    }

    static std::string GetShortName(const Run& run)
    {
        std::string name = run.run_name.function_name;
        for (const std::string* part : {&run.run_name.args, &run.run_name.threads}) {
            if (!part->empty())
                name += "/" + *part;
        }
        return name;
    }

    // Nanoseconds in the unit that suits them.
    static std::string FormatTime(double nanoseconds)
    {
        if (nanoseconds < 1e4)
            return Format("%.1f ns", nanoseconds);
        if (nanoseconds < 1e7)
            return Format("%.2f us", nanoseconds / 1e3);
        if (nanoseconds < 1e10)
            return Format("%.3f ms", nanoseconds / 1e6);
        return Format("%.3f s", nanoseconds / 1e9);
    }

    template <class... Arguments>
    static std::string Format(const char* format, Arguments... arguments)
    {
        char text[256];
        std::snprintf(text, sizeof(text), format, arguments...);
        return text;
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

// Takes the benchmark options from the command line, after defaults of its own that the command line can
// override: three repetitions of every run, so that each ratio comes with its spread, displayed as their
// aggregates. False when an argument is not understood (after saying so).
inline bool InitializeBenchmarks(int& argc, char**& argv)
{
    static char repetitions[] = "--benchmark_repetitions=3";
    static char aggregatesOnly[] = "--benchmark_display_aggregates_only=true";
    static std::vector<char*> arguments;
    arguments.assign(argv, argv + argc);
    arguments.insert(arguments.begin() + (argc > 0 ? 1 : 0), {repetitions, aggregatesOnly});
    arguments.push_back(nullptr);
    argc = static_cast<int>(arguments.size()) - 1;
    argv = arguments.data();
    benchmark::Initialize(&argc, argv);
    return !benchmark::ReportUnrecognizedArguments(argc, argv);
}

// InitializeBenchmarks, then runs the registered benchmarks into the reporter; false when an argument is not
// understood (after saying so).
inline bool RunBenchmarks(int& argc, char** argv, RatioReporter& reporter)
{
    if (!InitializeBenchmarks(argc, argv))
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
