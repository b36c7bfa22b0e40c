// The HUD's robot health bars: asking for the bar of a robot whose bar is queued already, with 200 bars queued
// (the search of the queue for the robot's handle), against the same question of a std::unordered_set of the
// handles.
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "game/hud/HUD.h"

#include "bench/RatioReporter.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <unordered_set>
#include <vector>

namespace Kestrum {
namespace {

// Measures repeat requests for bars that are already queued. Both benchmarks take their handles
// from the one list in Robots() and walk it in the same circular order, so they differ only in the
// lookup. The list needs the handle table: main creates the table before any benchmark runs and
// empties the list before destroying it.
constexpr std::size_t QueuedBars = 200;

// The objects are made on the first call and kept, so later calls return the same handles.
std::vector<std::unique_ptr<Object>>& Robots()
{
    static std::vector<std::unique_ptr<Object>> robots;
    if (robots.empty()) {
        for (std::size_t index = 0; index < QueuedBars; ++index)
            robots.push_back(std::make_unique<Object>());
    }
    return robots;
}

void AddQueuedBar(benchmark::State& state)
{
    HUD hud;
    const auto& robots = Robots();
    // This untimed pass queues each robot once; every timed call below then finds its robot
    // present.
    for (const auto& robot : robots)
        hud.AddRobotHealthBar(robot->GetHandle(), Vector3D(0.0f, 50.0f, 0.0f), Vector2D(1.0f, 1.0f));
    std::size_t next = 0;
    for (auto _ : state) {
        hud.AddRobotHealthBar(robots[next]->GetHandle(), Vector3D(), Vector2D(1.0f, 1.0f));
        next = (next + 1) % QueuedBars;
    }
    benchmark::DoNotOptimize(hud.GetRobotHealthBarCount());
    // A count other than 200 means that a timed call added a bar, so the timing would be of
    // something else and the run is marked as an error.
    if (hud.GetRobotHealthBarCount() != QueuedBars)
        state.SkipWithError("a queued robot was queued again");
}

void AddQueuedHandleToSet(benchmark::State& state)
{
    std::unordered_set<std::uint32_t> handles;
    const auto& robots = Robots();
    for (const auto& robot : robots)
        handles.insert(robot->GetHandle().GetValue());
    std::size_t next = 0;
    for (auto _ : state) {
        // The handle is already in the set, so insert only looks it up and returns false.
        benchmark::DoNotOptimize(handles.insert(robots[next]->GetHandle().GetValue()).second);
        next = (next + 1) % QueuedBars;
    }
}

} // namespace
} // namespace Kestrum

int main(int argc, char** argv)
{
    Kestrum::HandleTable::Create();
    benchmark::RegisterBenchmark("HUDRobotBars/AddQueued/200", &Kestrum::AddQueuedBar);
    benchmark::RegisterBenchmark("HUDRobotBars/UnorderedSet/200", &Kestrum::AddQueuedHandleToSet);
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\nAsking for the bar of a queued robot, 200 bars queued: the HUD's queue / std::unordered_set:\n");
    reporter.PrintRatio("AddRobotHealthBar", "HUDRobotBars/AddQueued/200", "HUDRobotBars/UnorderedSet/200");
    benchmark::Shutdown();
    // The list is static and would otherwise outlive main, leaving its objects to be destroyed
    // after the handle table.
    Kestrum::Robots().clear();
    Kestrum::HandleTable::Destroy();
    return 0;
}
