// A frame of level scripting: 1,000 named events each heard by 50 listeners (member callbacks, in the order they
// were attached), through the engine's GameEventManager against a std::unordered_map of names to
// std::vector<std::function<void()>>. Events are fired by an id resolved at load, as level components keep them,
// and by name, as code that looks an event up when it fires does.

#include "RatioReporter.h"

#include "core/events/GameEventManager.h"
#include "core/text/String.h"

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

using namespace Kestrum;

// One benchmark iteration makes 1,000 x 50 = 50,000 callbacks. The ratio labels in main spell both
// numbers out as text, so a change here has to be carried over there.
constexpr std::int32_t EventCount = 1000;
constexpr std::int32_t ListenerCount = 50;

struct Listener {
    std::uint64_t heard = 0;
    void OnEvent() { ++heard; }
};

struct Fixture {
    // Given its full size before Open() hands out addresses of its elements. The manager's
    // callbacks and the baseline lambdas both point into this vector, so a later reallocation
    // would leave them dangling.
    std::vector<Listener> listeners = std::vector<Listener>(ListenerCount);
    std::vector<std::string> names;
    std::vector<String> engineNames;
    std::vector<std::int32_t> ids;
    std::unordered_map<std::string, std::vector<std::function<void()>>> baseline;
    // Points at the vectors inside baseline, in the order of names, so the baseline by id skips
    // hashing just as a resolved event id does. An unordered_map keeps its elements in place when
    // it rehashes, so the pointers hold while their entries stay in the map.
    std::vector<const std::vector<std::function<void()>>*> baselineLists;

    // Builds both sides in step, so event n has the same name and the same listener order in each.
    // It gives up with false at the first failure, and main then runs no benchmark.
    bool Open()
    {
        if (!GameEventManager::Create())
            return false;
        GameEventManager& events = *GameEventManager::GetInstance();
        for (std::int32_t event = 0; event < EventCount; ++event) {
            const std::string name = "Level.Scope.Event" + std::to_string(event);
            names.push_back(name);
            engineNames.emplace_back(name.c_str());
            const std::int32_t id = events.RegisterEvent(engineNames.back());
            if (id == GameEventManager::InvalidEventId)
                return false;
            ids.push_back(id);
            std::vector<std::function<void()>>& list = baseline[name];
            for (Listener& listener : listeners) {
                if (!events.AddCallback(id, &listener, &Listener::OnEvent))
                    return false;
                list.emplace_back([&listener] { listener.OnEvent(); });
            }
        }
        for (const std::string& name : names)
            baselineLists.push_back(&baseline.at(name));
        return true;
    }
    // The counters are not reset between benchmarks, so this is a running total: one iteration of
    // any of the four adds 50,000.
    std::uint64_t Heard() const
    {
        std::uint64_t total = 0;
        for (const Listener& listener : listeners)
            total += listener.heard;
        return total;
    }
};

// The benchmark functions take nothing but the state, so they reach the fixture through this
// pointer. They use it unchecked, which is why main sets it before running them.
Fixture* g_fixture = nullptr;

void BM_ById_GameEventManager(benchmark::State& state)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    for (auto _ : state) {
        for (const std::int32_t id : g_fixture->ids)
            events.TriggerEvent(id);
    }
    benchmark::DoNotOptimize(g_fixture->Heard());
    // The 64-bit iteration count comes first, so the whole product is computed in 64 bits: 100,000
    // iterations give 5,000,000,000 items.
    state.SetItemsProcessed(state.iterations() * EventCount * ListenerCount);
}
BENCHMARK(BM_ById_GameEventManager)->Unit(benchmark::kMicrosecond);

void BM_ById_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::vector<std::function<void()>>* list : g_fixture->baselineLists)
            for (const std::function<void()>& callback : *list)
                callback();
    }
    benchmark::DoNotOptimize(g_fixture->Heard());
    state.SetItemsProcessed(state.iterations() * EventCount * ListenerCount);
}
BENCHMARK(BM_ById_UnorderedMap)->Unit(benchmark::kMicrosecond);

void BM_ByName_GameEventManager(benchmark::State& state)
{
    GameEventManager& events = *GameEventManager::GetInstance();
    for (auto _ : state) {
        // The lookup is repeated for every firing, so the difference from the benchmark by id is
        // the cost of FindEvent.
        for (const String& name : g_fixture->engineNames)
            events.TriggerEvent(events.FindEvent(name));
    }
    benchmark::DoNotOptimize(g_fixture->Heard());
    state.SetItemsProcessed(state.iterations() * EventCount * ListenerCount);
}
BENCHMARK(BM_ByName_GameEventManager)->Unit(benchmark::kMicrosecond);

void BM_ByName_UnorderedMap(benchmark::State& state)
{
    for (auto _ : state) {
        for (const std::string& name : g_fixture->names) {
            const auto found = g_fixture->baseline.find(name);
            // Open() inserted each of these names, so the search finds them all and the branch
            // costs just the comparison.
            if (found == g_fixture->baseline.end())
                continue;
            for (const std::function<void()>& callback : found->second)
                callback();
        }
    }
    benchmark::DoNotOptimize(g_fixture->Heard());
    state.SetItemsProcessed(state.iterations() * EventCount * ListenerCount);
}
BENCHMARK(BM_ByName_UnorderedMap)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    Fixture fixture;
    if (!fixture.Open()) {
        std::fprintf(stderr, "bench_named_events: the events could not be set up\n");
        return 1;
    }
    g_fixture = &fixture;
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("Ratios (GameEventManager / unordered_map and vector<function>; below 1 the manager is faster):\n");
    reporter.PrintRatio("1,000 events x 50 listeners by id", "BM_ById_GameEventManager", "BM_ById_UnorderedMap");
    reporter.PrintRatio("1,000 events x 50 listeners by name", "BM_ByName_GameEventManager", "BM_ByName_UnorderedMap");
    // The fixture is still alive here, so the listeners outlast the manager that holds pointers to
    // them.
    GameEventManager::Destroy();
    return 0;
}
