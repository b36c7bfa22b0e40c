// The objective arrows' targets in a level of 5,000 objects: an Interact objective's positions found by walking
// every object and its components each frame, against the objects noted at activation. One object in ten carries
// an interaction component; twenty of them fire the objective's event.

#include "core/events/GameEventManager.h"
#include "core/objects/HandleTable.h"
#include "core/objects/Object.h"
#include "core/settings/IniFile.h"
#include "core/settings/IniSection.h"
#include "game/level/PlayerInteractionComponent.h"
#include "game/modes/Objective.h"
#include "world/scene/BasicSceneManager.h"

#include "bench/RatioReporter.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

namespace {

using namespace Kestrum;

// With these counts the indices 0, 10, 20 up to 4990 carry a component, 500 in all, and every 25th
// of those names the objective's event: indices 0, 250, 500 up to 4750, which makes twenty.
constexpr std::uint32_t ObjectCount = 5000;
constexpr std::uint32_t InteractionEvery = 10;
constexpr std::uint32_t TargetEvery = 25;

struct Level {
    BasicSceneManager scene;
    Objective objective;
    // Keeps what HandleTable::Create returned, so that the destructor destroys the table only if
    // this level's call reported true.
    bool ownsHandles = false;

    // The event is registered before a component can name it, and the objective is activated last,
    // after the flush, because what it notes at activation has to be in the scene by then.
    Level()
    {
        ownsHandles = HandleTable::Create();
        GameEventManager::Create();
        GameEventManager::GetInstance()->RegisterEvent(String("Lever"));
        IniFile file;
        file.ParseText(String("[Lever]\nTriggeredEvents = Lever\n[Other]\nTriggeredEvents = Other\n"),
                       String("bench"), false);
        for (std::uint32_t index = 0; index < ObjectCount; ++index) {
            Object* const object = scene.CreateObject(String(("Object" + std::to_string(index)).c_str()));
            object->SetPosition(Vector3D(static_cast<float>(index) * 10.0f, 0.0f, 0.0f));
            if (index % InteractionEvery != 0)
                continue;
            auto* const component =
                static_cast<PlayerInteractionComponent*>(PlayerInteractionComponent::CreateForLevelObject(*object));
            // Index 250 gives 25, whose remainder by 25 is 0, so it takes the Lever section; index
            // 260 gives 26, remainder 1, and takes Other.
            const bool target = (index / InteractionEvery) % TargetEvery == 0;
            component->LoadSettings(*file.GetSection(String(target ? "Lever" : "Other")));
        }
        scene.Flush(false);
        objective.Initialize(HString("lever"), ObjectiveVerb::Interact, ObjectiveType::Event, HString("Lever"), 0);
        objective.Activate();
    }
    // Runs the set-up backwards: the objective lets go while its objects still exist, and the
    // objects are flushed out before the managers are destroyed.
    ~Level()
    {
        objective.Deactivate();
        scene.DestroyAllObjects();
        scene.Flush(true);
        GameEventManager::Destroy();
        if (ownsHandles)
            HandleTable::Destroy();
    }
};

void ObjectiveTargets_Cached(benchmark::State& state)
{
    Level level;
    Objective::PositionList positions;
    std::uint64_t found = 0;
    for (auto _ : state) {
        level.objective.GetTargetPositions(positions);
        // Adds the list's whole size each time, so the counter is a count per call only while the
        // call replaces the list's contents instead of appending to them.
        found += positions.GetSize();
        benchmark::DoNotOptimize(found);
    }
    state.counters["targets"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

void ObjectiveTargets_WalkEveryObject(benchmark::State& state)
{
    Level level;
    Objective::PositionList positions;
    std::uint64_t found = 0;
    for (auto _ : state) {
        // Same level and same bookkeeping as the cached benchmark; only this call differs, so the
        // two target counters should agree.
        level.objective.FindTargetPositionsInLevel(positions);
        found += positions.GetSize();
        benchmark::DoNotOptimize(found);
    }
    state.counters["targets"] = static_cast<double>(found) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(ObjectiveTargets_Cached);
BENCHMARK(ObjectiveTargets_WalkEveryObject);

int main(int argc, char** argv)
{
    Kestrum::Bench::RatioReporter reporter;
    if (!Kestrum::Bench::RunBenchmarks(argc, argv, reporter))
        return 1;
    std::printf("\n");
    // The last two strings are look-up keys: they must equal the names BENCHMARK takes from the
    // functions.
    reporter.PrintRatio("an Interact objective's arrow targets among 5,000 level objects: noted objects vs a walk of "
                        "every object and component",
                        "ObjectiveTargets_Cached", "ObjectiveTargets_WalkEveryObject");
    benchmark::Shutdown();
    return 0;
}
