#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace Kestrum::Bench {

// Console reporter that keeps the time per iteration of every run, so that each executable can print
// engine/baseline ratios after the usual report. A ratio below 1 means the engine is faster.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
        }
        ConsoleReporter::ReportRuns(runs);
    }

    // Time per iteration of a run, by its full benchmark name (with arguments, e.g. "Alloc/64").
    std::optional<double> TimeOf(const std::string& name) const
    {
        const auto found = m_nanoseconds.find(name);
        if (found == m_nanoseconds.end())
            return std::nullopt;
        return found->second;
    }

    std::optional<double> Ratio(const std::string& engine, const std::string& baseline) const
    {
        const std::optional<double> engineTime = TimeOf(engine);
        const std::optional<double> baselineTime = TimeOf(baseline);
        if (!engineTime || !baselineTime || *baselineTime <= 0.0)
            return std::nullopt;
        return *engineTime / *baselineTime;
    }

    void PrintRatio(const std::string& title, const std::string& engine, const std::string& baseline) const
    {
        const std::optional<double> ratio = Ratio(engine, baseline);
        if (!ratio) {
            std::printf("  %s: not measured (%s or %s missing)\n", title.c_str(), engine.c_str(), baseline.c_str());
            return;
        }
        std::printf("  %s: %.1f ns vs %.1f ns, ratio %.3f\n", title.c_str(), *TimeOf(engine), *TimeOf(baseline),
                    *ratio);
    }

private:
    std::map<std::string, double> m_nanoseconds;
};

} // namespace Kestrum::Bench
